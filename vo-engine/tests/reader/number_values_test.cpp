#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_steps.h"
#include "binding_support.h"

namespace {

using namespace vo::ask;
using binding_support::In;
using binding_support::output;
using binding_support::StepCase;

// The number step marks no token used, so every case expects none.
void run_number_step(const StepCase& c, binding_support::Before before = {}, FactorMap idf = {}) {
    AskIndex index;
    index.idf = std::move(idf);
    binding_support::run_step(
        c,
        [&](Reading& reading, BindingState& state, const vo::Capability& cap,
            const std::vector<QuestionToken>& tokens) {
            bind_numbers(reading, state, binding_support::kinds_engine(), cap, index, tokens);
        },
        std::move(before));
}

const In kMass{"m", "number", "mass", "mass of the object"};
const In kSpeed{"v", "number", "speed", "speed of the object"};
const In kVa{"Va", "number", "voltage", "first voltage"};
const In kVb{"Vb", "number", "voltage", "second voltage"};
const In kBits{"bits", "integer", "number", "resolution in bits"};
const In kSamples{"N", "number", "number", "the number of samples"};

TEST(NumberValues, UnitsAndWordsDecide) {
    const std::vector<StepCase> cases = {
        // The unit decides where the words are weak; each pair still needs a word.
        {"A 3 kg object moves at 4 m/s.", {kMass, kSpeed}, {"m=\"3 kg\"", "v=\"4 m/s\""}, {}, 0, {}},
        {"Va is 1 V and Vb is 2 V", {kVa, kVb}, {"Va=\"1 V\"", "Vb=\"2 V\""}, {}, 0, {}},
        {"1 V and 2 V", {kVa, kVb}, {}, {}, 2, {}},
        {"the voltage is 5 s", {kVa, kVb}, {}, {}, 1, {}},
        // A unit-free number never goes to an input with a dimension.
        {"Va is 5", {kVa}, {}, {}, 1, {}},
        // The number after "^" is an exponent, not a value.
        {"x^2 + 3", {}, {}, {}, 1, {}},
        {"efficiency 85 %", {{"eta", "number", "number", "efficiency"}}, {"eta=0.85"}, {}, 0, {}},
        {"efficiency 85 %", {{"eta", "number", "number", "efficiency in percent"}}, {"eta=85.0"}, {}, 0, {}},
        {"bits 8", {kBits}, {"bits=8"}, {}, 0, {}},
        {"bits 8.5", {kBits}, {}, {}, 1, {}},
        {"bits 8 %", {kBits}, {}, {}, 1, {}},
        {"bits -9223372036854775808", {kBits}, {"bits=-9223372036854775808"}, {}, 0, {}},
    };
    for (const StepCase& c : cases) run_number_step(c);
}

TEST(NumberValues, APairMustClearlyBeatItsRivals) {
    const std::vector<In> inputs = {{"X", "number", "number", "alpha"}, {"Y", "number", "number", "beta"}};
    struct Rival {
        const char* rule;
        float alpha, beta;  // the factors of the two near words
        std::vector<std::string> bound;
        std::uint64_t unread;
    };
    const std::vector<Rival> cases = {
        {"1.5 x 0.7 = 1.05 is more than 1.0: refused", 1.0f, 0.7f, {}, 1},
        {"1.5 x 0.6 = 0.9 is less than 1.0: taken", 1.0f, 0.6f, {"X=5.0"}, 0},
        {"1.5 x 1.0 equals 1.5, which is not greater: taken", 1.5f, 1.0f, {"X=5.0"}, 0},
    };
    for (const Rival& r : cases) {
        SCOPED_TRACE(r.rule);
        run_number_step({"alpha beta 5", inputs, r.bound, {}, r.unread, {}}, {}, {{"alpha", r.alpha}, {"beta", r.beta}});
    }
}

TEST(NumberValues, OneLeftoverNumberFillsTheOneGenericInputLeft) {
    const std::vector<StepCase> cases = {
        {"take 12", {kSamples}, {"N=12.0"}, {}, 0, {}},
        {"take 12", {{"N", "number", "number", "the number of turns"}}, {}, {}, 1, {}},
        {"take 12", {{"N", "integer", "number", "the number of samples"}}, {"N=12"}, {}, 0, {}},
        {"take 12.5", {{"N", "integer", "number", "the number of samples"}}, {}, {}, 1, {}},
        {"take 12 s", {kSamples}, {}, {}, 1, {}},
        {"take 12", {{"N", "number", "ratio", "the number of samples", false}}, {}, {}, 1, {}},
        {"take 12", {kSamples, {"M", "number", "number", "the count of items"}}, {}, {}, 1, {}},
        {"take 12 and 13", {kSamples}, {}, {}, 2, {}},
    };
    for (const StepCase& c : cases) run_number_step(c);
    // Words near the number that name an output keep it unread.
    run_number_step({"take 12 for the mean", {kSamples}, {}, {}, 1, {}}, {{output("mu", "mean of the samples")}, {}, {}});
}

TEST(NumberValues, WordsThatDescribeAResultAreDoubted) {
    const In load{"R", "number", "resistance", "load resistance"};
    run_number_step({"power dissipated in load 5 ohm", {load}, {"R=\"5 ohm\""}, {"'dissipated' and 'power' near 5 are words of the result P, not of R"},
         0, {}},
        {{output("P", "power dissipated in the load")}, {}, {}});
    // An output that scores only as much as the input is no reason to doubt.
    run_number_step({"load 5 ohm", {load}, {"R=\"5 ohm\""}, {}, 0, {}}, {{output("P", "power in the load")}, {}, {}});
}

TEST(NumberValues, ValuesBeyondWhatTheInputHolds) {
    const std::vector<StepCase> cases = {
        // Never saturated or wrapped: the float as read, which the engine refuses for an integer input.
        {"bits 1e300", {kBits}, {"bits=1e+300"}, {}, 0, {}},
        {"bits 9223372036854775808", {kBits}, {"bits=9.223372036854776e+18"}, {}, 0, {}},
        // A number that reads as no finite float is kept as written, never null.
        {"ratio 1e400", {{"r", "number", "number", "ratio"}}, {"r=\"1e400\""}, {}, 0, {}},
    };
    for (const StepCase& c : cases) run_number_step(c);
}

TEST(NumberValues, UsedNumbersAreNotCounted) {
    run_number_step({"bits 8 and 9", {kBits}, {"bits=8"}, {}, 0, {3}}, {{}, {}, {3}});
}

}  // namespace
