// The README's rule for outputs below and beyond the doubles, held to what
// the engine does: each of its examples is run, and capabilities probed
// with an output pushed below or past the doubles answer by that one rule.
// A solved answer shows no number below the normal doubles, names every
// output or list entry it leaves out, and keeps the one asked for; a
// refusal names an output of the capability, or an entry of one.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "vo/response.h"

namespace ee::proc_test {
namespace {

std::string readme_paragraph() {
    std::ifstream in(std::string(TEMBRO_TEST_DATA) + "/../../../README.md");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::size_t at = text.find("- An output below the smallest normal double");
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

bool below_normal(const vo::Json& v) {
    if (v.is_array())
        for (const vo::Json& e : v.as_array())
            if (below_normal(e)) return true;
    if (v.is_object())
        for (const auto& [k, e] : v.as_object())
            if (below_normal(e)) return true;
    if (!v.is_number()) return false;
    const double x = std::strtod(std::string(v.number_text()).c_str(), nullptr);
    return x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min();
}

const char* const kBelow = " is below the smallest normal double";

// What the README's rule requires of one response.
std::string rule_fault(const vo::Response& r) {
    if (r.outcome == vo::outcome::kSolved) {
        for (const vo::OutputValue& v : r.values) {
            if (below_normal(v.value)) return v.name + " shown below the doubles";
            if (v.value.is_null() && r.message.find(v.name + kBelow) == std::string::npos)
                return v.name + " left out unnamed";
            if (v.value.is_array())
                for (std::size_t k = 0; k < v.value.as_array().size(); ++k)
                    if (v.value.as_array()[k].is_null() &&
                        r.message.find("entry " + std::to_string(k + 1) + " of " + v.name + kBelow) ==
                            std::string::npos)
                        return "an entry of " + v.name + " left out unnamed";
            if (r.solved_for && v.name == *r.solved_for && v.value.is_null()) return "the asked output left out";
        }
        return {};
    }
    if (r.outcome != vo::outcome::kOutOfScope) return "neither answered nor refused beside the doubles: " + r.message;
    return {};
}

// The README's examples, each as it says.
TEST(ReadmeDoublesRule, TheParagraphsExamplesHold) {
    const std::string paragraph = readme_paragraph();
    ASSERT_FALSE(paragraph.empty());
    struct Example {
        const char* words;  // as the README has them
        const char* request;
        std::string_view outcome;
        const char* message;  // a part of the message
    };
    const Example examples[] = {
        {"gives its settling, rise and peak times and leaves out its overshoot",
         R"({"key": "second_order_step", "inputs": {"zeta": "0.999995", "wn": "2"}})", vo::outcome::kSolved,
         "overshoot is below the smallest normal double"},
        {"a divider of 12e-300 V over 1000 Ω and 2e83 Ω gives Vout and leaves out I",
         R"({"key": "voltage_divider", "inputs": {"Vin": "12e-300 V", "R1": "1000 ohm", "R2": "2e83 ohm"}})",
         vo::outcome::kSolved, "Voltage divider: I is below the smallest normal double (about 2.2e-308 A)"},
        {"`state_space_to_tf` of a diagonal A of 1e-160 and 1e-160 is refused, naming entry 3 of den",
         R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e-160, 0], [0, 1e-160]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
         vo::outcome::kOutOfScope, "entry 3 of den is below the smallest normal double"},
        {"`phase_margin` names gain_crossover past 1.8e308 rad/s",
         R"({"key": "phase_margin", "inputs": {"num": "1e308", "den": "1e-84, 1e-183"}})", vo::outcome::kOutOfScope,
         "gain_crossover is beyond the largest number double precision holds (about 1.8e308 rad/s)"},
    };
    for (const Example& e : examples) {
        EXPECT_NE(paragraph.find(e.words), std::string::npos) << e.words;
        const vo::Response r = compute_request(e.request);
        EXPECT_EQ(r.outcome, e.outcome) << e.request << ": " << r.message;
        EXPECT_NE(r.message.find(e.message), std::string::npos) << e.request << ": " << r.message;
        EXPECT_EQ(rule_fault(r), "") << e.request;
    }
    // The rule the paragraph states: an entry of a list is an output too.
    EXPECT_NE(paragraph.find("each entry of a list output is an output of its own"), std::string::npos);
}

// Capabilities probed with an output pushed below the doubles, and past
// them: each answer keeps what stands and names what it leaves out, or is
// refused naming it. `left_out` is the part a solved answer leaves out, or
// the part a refusal names.
TEST(ReadmeDoublesRule, ProbesFollowTheOneRule) {
    struct Probe {
        const char* request;
        std::string_view outcome;
        const char* named;
    };
    const Probe probes[] = {
        // Vout is normal beside a current below the doubles: it stands.
        {R"({"key": "voltage_divider", "inputs": {"Vin": "1e-250 V", "R1": "1e100 ohm", "R2": "1e100 ohm"}})",
         vo::outcome::kSolved, "I"},
        {R"({"key": "voltage_divider", "inputs": {"Vin": "1e-300 V", "R1": "1 ohm", "R2": "1e100 ohm"}})",
         vo::outcome::kSolved, "I"},
        {R"({"key": "current_divider", "inputs": {"I": "1e-200 A", "R1": "1e120 ohm", "R2": "1 ohm"}})",
         vo::outcome::kOutOfScope, "I1"},
        // One pole below the doubles beside one at -1e200: the entry is named.
        {R"({"key": "closed_loop_poles", "inputs": {"num": "1e-200", "den": "1, 1e200, 0"}})",
         vo::outcome::kOutOfScope, "entry 2 of poles"},
        {R"({"key": "state_space_to_tf", "inputs": {"A": "[[1e-160, 0], [0, 1e-160]]", "B": "[1, 0]", "C": "[1, 0]", "D": "0"}})",
         vo::outcome::kOutOfScope, "entry 3 of den"},
        {R"({"key": "second_order_step", "inputs": {"zeta": "0.999995", "wn": "2"}})", vo::outcome::kSolved,
         "overshoot"},
        {R"({"key": "phase_margin", "inputs": {"num": "1e300", "den": "1e-100, 1"}})", vo::outcome::kOutOfScope,
         "gain_crossover"},
    };
    for (const Probe& p : probes) {
        const vo::Response r = compute_request(p.request);
        EXPECT_EQ(r.outcome, p.outcome) << p.request << ": " << r.message;
        EXPECT_EQ(rule_fault(r), "") << p.request << ": " << r.message;
        const std::string said = std::string(p.named) + kBelow;
        const std::string past = std::string(p.named) + " is beyond the largest number";
        EXPECT_TRUE(r.message.find(said) != std::string::npos || r.message.find(past) != std::string::npos)
            << p.request << ": " << r.message;
    }
}

}  // namespace
}  // namespace ee::proc_test
