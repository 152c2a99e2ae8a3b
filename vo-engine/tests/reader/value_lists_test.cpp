#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_steps.h"
#include "binding_support.h"

namespace {

using namespace vo::ask;
using binding_support::In;
using binding_support::StepCase;

void read_lists(Reading& reading, BindingState& state, const vo::Capability& cap, const std::vector<QuestionToken>& tokens) {
    bind_lists(reading, state, cap, AskIndex{}, tokens);
}

const In kR{"R", "vector", "number", "the resistance values"};
const In kAmplitudes{"amplitudes", "vector", "number", "amplitudes (non-negative)"};
const In kPhases{"phases_deg", "vector", "number", "phase angles in degrees"};
const std::string kPairs = "points written as pairs are read only by a documented form";
const std::string kNotNumbers = "a list that is not a list of numbers";
const std::string kWhichList = "which list is which is not clear from the words before them";

TEST(ValueLists, ListsAreFoundAndPlaced) {
    const std::vector<StepCase> cases = {
        // The number after "and" ends a run.
        {"resistors of 10, 22, 47 and 100 ohm", {kR}, {"R=[10.0,22.0,47.0,100.0]"}, {}, 0, {2, 4, 6, 8}},
        {"10, 22, 47", {kR}, {"R=[10.0,22.0,47.0]"}, {}, 0, {0, 2, 4}},
        // A comma after the number that follows "and" stops the run before that number.
        {"10, 22 and 47, then 5", {kR}, {}, {}, 0, {}},
        {"1 and 2 and 3", {kR}, {}, {}, 0, {}},
        {"10, 22, 47, 5 V", {kR}, {"R=[10.0,22.0,47.0,5.0]"}, {}, 0, {0, 2, 4, 6}},
        // Runs are read only for a capability with a list input.
        {"10, 22, 47", {{"x"}}, {}, {}, 0, {}},
        {"[10, 22, 47]", {kR}, {"R=[10,22,47]"}, {}, 0, {0}},
        // Groups are read whatever the inputs; one that fits no input is unread.
        {"[10, 22, 47]", {{"x"}}, {}, {}, 1, {0}},
        {"(1, 2) and (3, 4)", {kR}, {"R=[1,2]"}, {kPairs, kPairs}, 1, {0, 2}},
        {"(1, 2) and 5", {kR}, {"R=[1,2]"}, {}, 0, {0}},
        {"[a, b]", {kR}, {}, {kNotNumbers}, 0, {0}},
        // By shape: the flat list to the vector, the nested one to the matrix.
        {"[1, 2] and [[1, 0], [0, 1]]", {{"v", "vector"}, {"M", "matrix"}}, {"M=[[1,0],[0,1]]", "v=[1,2]"}, {}, 0,
         {0, 2}},
        // A required input that a list does not fit keeps its place for the next list.
        {"[[1, 0], [0, 1]] and [1, 2]", {{"v", "vector"}, {"M", "matrix"}}, {"v=[1,2]"}, {}, 1, {0, 2}},
        // An optional one is passed over, for good.
        {"[[1, 0], [0, 1]]", {{"v", "vector", "number", "", false}, {"M", "matrix"}}, {"M=[[1,0],[0,1]]"}, {}, 0, {0}},
        {"[[1, 0], [0, 1]] and [1, 2]", {{"v", "vector", "number", "", false}, {"M", "matrix"}}, {"M=[[1,0],[0,1]]"},
         {}, 1, {0, 2}},
        {"edges [[1, 2], [2, 3]]", {{"E", "edges"}}, {"E=[[1,2],[2,3]]"}, {}, 0, {1}},
        {"[[[1]]]", {{"v", "vector"}, {"M", "matrix"}}, {}, {}, 1, {0}},
        {"[1] [2] [3]", {kR, kAmplitudes}, {"R=[1]", "amplitudes=[2]"}, {}, 1, {0, 1, 2}},
        // The words before each list decide between two list inputs.
        {"amplitudes [1, 2] and phases [0, 90]", {kAmplitudes, kPhases}, {"amplitudes=[1,2]", "phases_deg=[0,90]"}, {},
         0, {1, 4}},
        {"phases [0, 90] and amplitudes [1, 2]", {kAmplitudes, kPhases}, {"amplitudes=[1,2]", "phases_deg=[0,90]"}, {},
         0, {1, 4}},
        // Words that name both inputs alike decide nothing: a doubt, then the order.
        {"phases [0, 90] and phases [1, 2]", {kPhases, {"phases_rad", "vector", "number", "phase angles"}},
         {"phases_deg=[0,90]", "phases_rad=[1,2]"}, {kWhichList}, 0, {1, 4}},
        // A run whose number reads as no finite float keeps it as written.
        {"1e400, 2, 3", {kR}, {"R=[\"1e400\",2.0,3.0]"}, {}, 0, {0, 2, 4}},
    };
    for (const StepCase& c : cases) binding_support::run_step(c, read_lists);
}

// A list whose words name one of two list inputs, by its symbol or by a
// word only that input's meaning has, goes to that input and never to the
// first one in order; one naming an input it does not fit is not placed.
TEST(ValueLists, AListNamedForAnInputGoesToIt) {
    const In num{"num", "vector", "number", "numerator coefficients of G(s), highest power of s first"};
    const In den{"den", "vector", "number", "denominator coefficients of G(s), highest power of s first"};
    const In matrix{"A", "matrix", "number", "the state matrix"};
    const std::vector<StepCase> cases = {
        {"num = 4, den = 1, 2, 0", {num, den}, {"den=[1.0,2.0,0.0]"}, {}, 0, {6, 8, 10}},
        {"numerator 1, denominator 1, 3, 0", {num, den}, {"den=[1.0,3.0,0.0]"}, {}, 0, {4, 6, 8}},
        {"a denominator of 1, 3, 0", {num, den}, {"den=[1.0,3.0,0.0]"}, {}, 0, {3, 5, 7}},
        {"den = [1, 3, 0]", {num, den}, {"den=[1,3,0]"}, {}, 0, {2}},
        {"A = [1, 2, 3]", {num, matrix}, {}, {}, 1, {2}},
        // A word both meanings have names neither.
        {"coefficients 1, 3, 0", {num, den}, {"num=[1.0,3.0,0.0]"}, {}, 0, {1, 3, 5}},
    };
    for (const StepCase& c : cases) binding_support::run_step(c, read_lists);
}

QuestionToken number_token() { return QuestionToken{"1", "1", 1.0, true, TokenKind::Number}; }

TEST(ValueLists, ARunHoldsAtMost2000Numbers) {
    std::vector<QuestionToken> tokens;
    for (int i = 0; i < 2001; ++i) {
        if (i > 0) tokens.push_back(QuestionToken{",", ",", 0.0, false, TokenKind::Symbol});
        tokens.push_back(number_token());
    }
    const vo::Capability cap = binding_support::capability({kR});
    Reading reading = new_reading(cap.key);
    BindingState state(tokens.size());
    read_lists(reading, state, cap, tokens);
    ASSERT_TRUE(state.bound.contains("R"));
    EXPECT_EQ(state.bound.at("R").as_json().as_array().size(), 2000u);
    EXPECT_EQ(state.used[2 * 1999], 1) << "the 2000th number is in the list";
    EXPECT_EQ(state.used[2 * 2000], 0) << "the 2001st number stays free";
    EXPECT_EQ(reading.unread, 0u);
}

TEST(ValueLists, UsedTokensAreNoLongerFree) {
    // A used group is passed over, and a run neither starts at nor runs through a used number.
    binding_support::run_step({"[1, 2] and 3, 4, 5", {kR}, {}, {}, 0, {0, 4}}, read_lists, {{}, {}, {0, 4}});
}

}  // namespace
