// A number typed as digits whose value lies past the largest double is
// refused by the input's name, with the number as typed, past the largest
// double: never shown as "inf" or "nan", never called not finite. The words
// "inf" and "nan" are still not finite numbers. A worded question refuses it
// as a request does.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "procedure_support.h"
#include "vo/ask.h"
#include "vo/response.h"

namespace ee {
namespace {

constexpr const char* kBeyond = "is beyond the largest number";

struct TypedTop {
    const char* text;
    bool past;  // past the largest double as typed
};

// The numbers at the upper edge of the doubles, as typed.
const TypedTop kTopNumbers[] = {
    {"1e309", true},
    {"-1e309", true},
    {"1.8e308", true},
    {"1e400", true},
    {"1.7976931348623157e308", false},  // the largest double
    {"1e308", false},
};


struct TopForm {
    const char* what;
    const char* request;
    const char* name;
};

const TopForm kTopForms[] = {
    {"with a unit", R"({{"key": "zener_regulator", "inputs": {{"Vin": "20 V", "R": "1 kohm", "Vz": "12 V",
       "RL": "{} ohm"}}}})",
     "RL"},
    {"a JSON number with a unit", R"({{"key": "zener_regulator", "inputs": {{"Vin": "20 V", "R": "1 kohm",
       "Vz": "12 V", "RL": {}}}}})",
     "RL"},
    {"without a unit", R"({{"key": "mosfet_saturation", "inputs": {{"kn": 0.0002, "WL": "{}", "VGS": "2 V",
       "VTH": "0.7 V", "VDS": "5 V"}}}})",
     "WL"},
    {"a JSON number", R"({{"key": "mosfet_saturation", "inputs": {{"kn": 0.0002, "WL": {}, "VGS": "2 V",
       "VTH": "0.7 V", "VDS": "5 V"}}}})",
     "WL"},
    {"in a vector text", R"({{"key": "parallel_resistance", "inputs": {{"R": "10, {}"}}}})", "R"},
    {"in a JSON list", R"({{"key": "parallel_resistance", "inputs": {{"R": [10, {}]}}}})", "R"},
};

TEST(BeyondDoublesInput, RefusedByNameAsTypedInEveryForm) {
    for (const TopForm& form : kTopForms)
        for (const TypedTop& n : kTopNumbers) {
            const vo::Response r = proc_test::compute_request(fmt::format(fmt::runtime(form.request), n.text));
            SCOPED_TRACE(fmt::format("{}: {}", form.what, n.text));
            EXPECT_EQ(r.message.find("inf"), std::string::npos) << r.message;
            EXPECT_EQ(r.message.find("nan"), std::string::npos) << r.message;
            EXPECT_EQ(r.message.find("not a finite number"), std::string::npos) << r.message;
            if (!n.past) continue;
            EXPECT_EQ(r.outcome, "INVALID_INPUT") << r.message;
            EXPECT_TRUE(r.message.starts_with(fmt::format("{}: ", form.name))) << r.message;
            EXPECT_NE(r.message.find(n.text), std::string::npos) << r.message;
            EXPECT_NE(r.message.find(kBeyond), std::string::npos) << r.message;
        }
}

// The words are not numbers typed past the doubles.
TEST(BeyondDoublesInput, TheWordsInfAndNanAreNotFinite) {
    for (const char* word : {"inf", "-inf", "nan", "Infinity"}) {
        const vo::Response r = proc_test::compute_request(fmt::format(
            R"({{"key": "zener_regulator", "inputs": {{"Vin": "20 V", "R": "1 kohm", "Vz": "12 V", "RL": "{} ohm"}}}})",
            word));
        EXPECT_EQ(r.message, fmt::format("RL: '{} ohm' is not a finite number.", word));
    }
}

// A worded question read by a documented form, with a unit and without, and
// by its statements, refuses the value as the request of its form does.
TEST(BeyondDoublesInput, AWordedQuestionRefusesItAsTheFormDoes) {
    struct Asked {
        std::string question;
        std::string request;
    };
    for (const TypedTop& n : kTopNumbers) {
        const std::vector<Asked> asked = {
            {fmt::format("A Zener regulator has an input voltage of 20 V, a series resistor of 1 kohm, a Zener "
                         "voltage of 12 V and a load resistance of {} kohm. Find the Zener current.",
                         n.text),
             fmt::format(R"({{"key": "zener_regulator", "inputs": {{"Vin": "20 V", "R": "1 kohm", "Vz": "12 V",
                            "RL": "{} kohm"}}}})",
                         n.text)},
            {fmt::format("Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = {}, VGS = 2 V, VTH = 0.7 V, "
                         "VDS = 5 V.",
                         n.text),
             fmt::format(R"({{"key": "mosfet_saturation", "inputs": {{"kn": 0.0002, "WL": "{}", "VGS": "2 V",
                            "VTH": "0.7 V", "VDS": "5 V"}}}})",
                         n.text)},
        };
        for (const Asked& a : asked) {
            const vo::Json answer = vo::ask_question(model(), a.question);
            const std::string text = answer.dump();
            SCOPED_TRACE(a.question);
            EXPECT_EQ(text.find("not a finite number"), std::string::npos) << text;
            const vo::Response form = proc_test::compute_request(a.request);
            if (!n.past || form.outcome != "INVALID_INPUT") continue;
            const vo::Json* message = answer.find("message");
            ASSERT_NE(message, nullptr) << text;
            EXPECT_EQ(message->as_string(), form.message) << text;
        }
    }
}

}  // namespace
}  // namespace ee
