#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_steps.h"
#include "binding_support.h"

namespace {

using namespace vo::ask;
using binding_support::In;
using binding_support::StepCase;

// The choice step takes no token and counts nothing unread.
void run_choice_step(const StepCase& c, BoundInputs already = {}) {
    binding_support::run_step(
        c,
        [](Reading& reading, BindingState& state, const vo::Capability& cap, const std::vector<QuestionToken>& tokens) {
            bind_choices(reading, state, cap, tokens);
        },
        binding_support::Before{{}, std::move(already), {}});
}

In choice(std::string symbol, std::vector<std::string> labels) {
    return In{std::move(symbol), "choice", "number", "", true, std::move(labels)};
}

TEST(ChoiceWords, TheOneLabelWrittenIsTheValue) {
    const In wave = choice("wave", {"square wave", "sine wave"});
    const In shape = choice("shape", {"sine", "square", "triangle"});
    const In filter = choice("filter", {"low-pass", "high-pass"});
    const std::vector<StepCase> cases = {
        {"the rms value of a square wave of amplitude 5 V", {wave}, {"wave=\"square wave\""}, {}, 0, {}},
        // A label of several words is written only as one run, in order.
        {"a square and wave", {wave}, {}, {}, 0, {}},
        {"a wave square", {wave}, {}, {}, 0, {}},
        {"a low-pass filter", {filter}, {"filter=\"low-pass\""}, {}, 0, {}},
        {"a low pass filter", {filter}, {"filter=\"low-pass\""}, {}, 0, {}},
        {"sine or square", {shape}, {}, {"several values of shape are written"}, 0, {}},
        // The same label twice is still one label.
        {"a square wave, then another square", {shape}, {"shape=\"square\""}, {}, 0, {}},
        {"a Delta load", {choice("connection", {"wye", "Delta"})}, {"connection=\"Delta\""}, {}, 0, {}},
        {"a DELTA load", {choice("connection", {"wye", "Delta"})}, {"connection=\"Delta\""}, {}, 0, {}},
        // A label of digits has no words, so it is never written.
        {"in base 16", {choice("base", {"2", "8", "10", "16"})}, {}, {}, 0, {}},
        // Label words split at "_", question words do not: a label is written in words.
        {"convert to_gray", {choice("direction", {"to_gray", "to_binary"})}, {}, {}, 0, {}},
        {"convert to gray", {choice("direction", {"to_gray", "to_binary"})}, {"direction=\"to_gray\""}, {}, 0, {}},
        // An empty label, or one longer than the question, is never written.
        {"sine", {choice("x", {"", "sine wave form"})}, {}, {}, 0, {}},
        {"nothing chosen here", {shape}, {}, {}, 0, {}},
        {"a sine into a low-pass", {shape, filter}, {"filter=\"low-pass\"", "shape=\"sine\""}, {}, 0, {}},
        {"a square wave", {{"shape", "text", "number", "", true, {"square"}}}, {}, {}, 0, {}},
    };
    for (const StepCase& c : cases) run_choice_step(c);
}

TEST(ChoiceWords, ABoundChoiceIsNotLookedAt) {
    BoundInputs already;
    already.emplace("shape", vo::InputValue::text("sine"));
    run_choice_step({"shape = sine, and a square", {choice("shape", {"sine", "square"})}, {"shape=\"sine\""}, {}, 0, {}}, already);
}

}  // namespace
