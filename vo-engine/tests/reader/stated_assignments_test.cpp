#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_steps.h"
#include "binding_support.h"

namespace {

using namespace vo::ask;
using binding_support::In;
using binding_support::StepCase;

void run(const StepCase& c, const AskIndex& index) {
    binding_support::run_step(c, [&](Reading& reading, BindingState& state, const vo::Capability& cap,
                                     const std::vector<QuestionToken>& tokens) {
        bind_stated_assignments(reading, state, binding_support::kinds_engine(), cap, index, tokens);
    });
}

const In kR1{"R1", "number", "resistance"};
const In kGain{"gain", "number", "ratio"};
const In kShape{"shape", "choice", "number", "", true, {"sine", "square"}};

TEST(StatedAssignments, SymbolEqualsValue) {
    AskIndex index;
    index.input_symbols = {"r1", "c", "gain"};
    const std::vector<StepCase> cases = {
        {"r1 = 470 ohm", {kR1}, {"R1=\"470 ohm\""}, {}, 0, {0, 1, 2, 3}},
        {"R1: 470 ohm", {kR1}, {"R1=\"470 ohm\""}, {}, 0, {0, 1, 2, 3}},
        // A number needs a unit of its input's kind; it stays free for the number step.
        {"R1 = 470", {kR1}, {}, {"R1 needs a unit of its kind"}, 0, {}},
        {"R1 = 470 V", {kR1}, {}, {"R1 needs a unit of its kind, not 'V'"}, 0, {}},
        {"gain = 20 %", {kGain}, {"gain=0.2"}, {}, 0, {0, 1, 2, 3}},
        {"gain = 20 V", {kGain}, {}, {"gain is a pure number, but the unit 'V' is written after it"}, 0, {}},
        // An input of a kind the engine does not know is dimensionless.
        {"g = 2", {{"g", "number", "no_such_kind"}}, {"g=2.0"}, {}, 0, {0, 1, 2}},
        // An integer input gets the float: the engine's coercion decides.
        {"n = 3", {{"n", "integer"}}, {"n=3.0"}, {}, 0, {0, 1, 2}},
        {"shape = square.", {kShape}, {"shape=\"square\""}, {}, 0, {0, 1, 2}},
        {"shape = Square and f = 5", {kShape}, {"shape=\"Square\""}, {}, 0, {0, 1, 2}},
        {"shape = square wave", {kShape}, {}, {"shape is written as an expression this reader does not read"}, 0, {}},
        {"expr = AB", {{"expr", "text"}}, {"expr=\"AB\""}, {}, 0, {0, 1, 2}},
        // A word is no value of a number input, and raises nothing.
        {"gain = big", {kGain}, {}, {}, 0, {}},
        {"A = [[2, 1], [1, 3]]", {{"A", "matrix"}}, {"A=[[2,1],[1,3]]"}, {}, 0, {0, 1, 2}},
        {"A = [[2, 1], [1, 3]]", {{"A", "number"}}, {}, {}, 0, {}},
        {"A = [a, b]", {{"A", "vector"}}, {}, {}, 0, {}},
        {"R1 = 1 ohm, R1 = 2 ohm", {kR1}, {"R1=\"2 ohm\""}, {"R1 is given twice"}, 0, {0, 1, 2, 3, 5, 6, 7, 8}},
        // Another capability's symbol takes its value away from this one.
        {"C = 10", {kGain}, {}, {}, 1, {2}},
        {"C = [1, 2]", {kGain}, {}, {}, 1, {2}},
        {"C = big", {kGain}, {}, {}, 0, {}},
        {"D = 10", {kGain}, {}, {}, 0, {}},
        {"gain = 5", {kGain}, {"gain=5.0"}, {}, 0, {0, 1, 2}},
        // Two tokens are never read.
        {"gain =", {kGain}, {}, {}, 0, {}},
        {"gain = %", {kGain}, {}, {}, 0, {}},
        // The question's symbol is matched lower-cased, the pack's exactly: the first input in order wins.
        {"v = 5", {{"V"}, {"v"}}, {"V=5.0"}, {}, 0, {0, 1, 2}},
    };
    for (const StepCase& c : cases) run(c, index);
}

TEST(StatedAssignments, ValuesBeyondWhatTheInputHolds) {
    AskIndex index;
    const std::vector<StepCase> cases = {
        // Never saturated to the 64-bit range: the float as read, which the engine refuses.
        {"bits = 1e300", {{"bits", "integer"}}, {"bits=1e+300"}, {}, 0, {0, 1, 2}},
        // A number that reads as no finite float is kept as written, never null.
        {"x = 1e400", {{"x"}}, {"x=\"1e400\""}, {}, 0, {0, 1, 2}},
        {"x = -1e400 %", {{"x"}}, {"x=\"-1e400\""}, {}, 0, {0, 1, 2, 3}},
    };
    for (const StepCase& c : cases) run(c, index);
}

}  // namespace
