// A number typed as not zero whose double is 0 or subnormal is refused where
// it is read, by the input's name, in every form an input takes: with a unit
// and without, as a JSON number, in a list, a vector text or a matrix, and in
// a worded question. Zero typed as zero, and the smallest normal double, are
// left to the procedures.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procedure_support.h"
#include "vo/ask.h"
#include "vo/response.h"

namespace ee {
namespace {



constexpr const char* kBelow = "is below the smallest normal double (about 2.2e-308";

struct Typed {
    const char* text;
    bool lost;  // 0 or subnormal as a double, though not 0 as typed
};

// The numbers at the lower edge of the doubles, as typed.
const Typed kNumbers[] = {
    {"1e-400", true},
    {"-1e-400", true},
    {"3e-324", true},
    {"4e-324", true},
    {"1e-310", true},
    {"2.2250738585072009e-308", true},  // the largest subnormal
    {"2.2250738585072014e-308", false},  // the smallest normal double
    {"1e-300", false},
    {"0", false},
    {"-0", false},
    {"0e-400", false},
};


// Each form of input, the number put where "{}" stands, and the input named.
struct Form {
    const char* what;
    const char* request;
    const char* name;
};

const Form kForms[] = {
    {"with a unit", R"({{"key": "wheatstone_bridge", "inputs": {{"Vs": "10 V", "R1": "{} ohm", "R2": "1 ohm",
       "R3": "1 ohm", "R4": "1 ohm"}}}})",
     "R1"},
    {"a JSON number with a unit", R"({{"key": "wheatstone_bridge", "inputs": {{"Vs": "10 V", "R1": {}, "R2": "1 ohm",
       "R3": "1 ohm", "R4": "1 ohm"}}}})",
     "R1"},
    {"without a unit", R"({{"key": "second_order_step", "inputs": {{"zeta": "{}", "wn": "4 rad/s"}}}})", "zeta"},
    {"a JSON number", R"({{"key": "second_order_step", "inputs": {{"zeta": {}, "wn": "4 rad/s"}}}})", "zeta"},
    {"in a vector text", R"({{"key": "parallel_resistance", "inputs": {{"R": "10, {}"}}}})", "R"},
    {"in a JSON list", R"({{"key": "parallel_resistance", "inputs": {{"R": [10, {}]}}}})", "R"},
    {"in a matrix text", R"({{"key": "nodal_voltages", "inputs": {{"A": "[[2, {}], [0, 1]]", "b": "1, 1"}}}})", "A"},
    {"in a JSON matrix", R"({{"key": "nodal_voltages", "inputs": {{"A": [[2, {}], [0, 1]], "b": "1, 1"}}}})", "A"},
};

TEST(BelowDoublesInput, RefusedByNameInEveryForm) {
    for (const Form& form : kForms)
        for (const Typed& n : kNumbers) {
            const std::string request = fmt::format(fmt::runtime(form.request), n.text);
            const vo::Response r = proc_test::compute_request(request);
            SCOPED_TRACE(fmt::format("{}: {}", form.what, n.text));
            if (n.lost) {
                EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
                EXPECT_TRUE(r.message.starts_with(fmt::format("{}: ", form.name))) << r.message;
                EXPECT_NE(r.message.find(n.text), std::string::npos) << r.message;
                EXPECT_NE(r.message.find(kBelow), std::string::npos) << r.message;
            } else {
                EXPECT_EQ(r.message.find(kBelow), std::string::npos) << r.message;
            }
        }
}

// A unit can take a number below the doubles that is not below them as
// typed; an offset can take a number to 0 without losing it.
TEST(BelowDoublesInput, TheUnitDecides) {
    const vo::Response pico = proc_test::compute(
        "wheatstone_bridge", {proc_test::text_input("Vs", "10 V"), proc_test::text_input("R1", "1e-300 pohm"),
                              proc_test::text_input("R2", "1 ohm"), proc_test::text_input("R3", "1 ohm"),
                              proc_test::text_input("R4", "1 ohm")});
    EXPECT_EQ(pico.outcome, "INVALID_INPUT");
    EXPECT_EQ(pico.message,
              "R1: '1e-300 pohm' is below the smallest normal double (about 2.2e-308 ohm), where too few of its digits "
              "are kept.");
    const vo::Response kilo = proc_test::compute(
        "wheatstone_bridge", {proc_test::text_input("Vs", "10 V"), proc_test::text_input("R1", "1e-310 kohm"),
                              proc_test::text_input("R2", "1 ohm"), proc_test::text_input("R3", "1 ohm"),
                              proc_test::text_input("R4", "1 ohm")});
    EXPECT_EQ(kilo.message.find(kBelow), std::string::npos) << kilo.message;
}

// The bridge of 3e-324 and 4e-324 ohm, one double apart from neither, is no
// longer called balanced, and 1e-400 ohm is not called 0.
TEST(BelowDoublesInput, TheBridgeOfTheIssue) {
    const vo::Response tiny = proc_test::compute_request(
        R"({"key": "wheatstone_bridge", "inputs": {"Vs": "10 V", "R1": "3e-324 ohm", "R2": "4e-324 ohm",
           "R3": "1 ohm", "R4": "1 ohm"}})");
    EXPECT_EQ(tiny.message,
              "R1: '3e-324 ohm' is below the smallest normal double (about 2.2e-308 ohm), where too few of its digits "
              "are kept.");
    const vo::Response zero = proc_test::compute_request(
        R"({"key": "wheatstone_bridge", "inputs": {"Vs": "10 V", "R1": "1e-400 ohm", "R2": "1 ohm",
           "R3": "1 ohm", "R4": "1 ohm"}})");
    EXPECT_EQ(zero.message,
              "R1: '1e-400 ohm' is below the smallest normal double (about 2.2e-308 ohm), where too few of its digits "
              "are kept.");
}

// A netlist's values are read the same way.
TEST(BelowDoublesInput, NetlistValues) {
    for (const Typed& n : kNumbers) {
        const std::string netlist = fmt::format("V1 1 0 12; R1 1 2 1000; R2 2 0 2000; I1 0 2 {}", n.text);
        const vo::Response r = proc_test::compute("dc_node_voltages", {{"netlist", vo::InputValue::text(netlist)}});
        SCOPED_TRACE(netlist);
        EXPECT_EQ(r.message.find(kBelow) != std::string::npos, n.lost) << r.message;
        if (n.lost) {
            EXPECT_NE(r.message.find(fmt::format("element 'I1': {} is below", n.text)), std::string::npos);
        }
    }
}

// A worded question does not turn such a number into 0.
TEST(BelowDoublesInput, AWordedQuestionKeepsTheNumber) {
    for (const Typed& n : kNumbers) {
        const std::string question =
            fmt::format("Find the step response specifications of a second-order system with damping ratio {} and "
                        "natural frequency 4 rad/s.",
                        n.text);
        const std::string answer = vo::ask_question(model(), question).dump();
        SCOPED_TRACE(question);
        EXPECT_EQ(answer.find(kBelow) != std::string::npos, n.lost) << answer;
    }
}

}  // namespace
}  // namespace ee
