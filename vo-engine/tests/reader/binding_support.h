#pragma once
// Test helpers for the binding steps: small capabilities, an engine that only
// knows a few quantity kinds, and the bound inputs written as sorted lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ask_values.h"
#include "reading.h"
#include "search_index.h"
#include "search_words.h"
#include "value_context.h"
#include "vo/records.h"
#include "vo/units.h"

#include "../test_pack.h"

namespace binding_support {

struct In {
    In(std::string symbol_, std::string type_ = "number", std::string kind_ = "number", std::string meaning_ = "",
       bool required_ = true, std::vector<std::string> choices_ = {})
        : symbol(std::move(symbol_)), type(std::move(type_)), kind(std::move(kind_)), meaning(std::move(meaning_)),
          required(required_), choices(std::move(choices_)) {}
    std::string symbol;
    std::string type;
    std::string kind;  // "number" is no kind: dimensionless
    std::string meaning;
    bool required;
    std::vector<std::string> choices;
};

inline vo::Capability capability(const std::vector<In>& inputs, std::vector<vo::OutputSpec> outputs = {}) {
    vo::Capability cap;
    cap.key = "k";
    for (const In& in : inputs) {
        vo::InputSpec spec;
        spec.symbol = in.symbol;
        spec.type = vo::input_type_of(in.type);
        spec.type_name = in.type;
        spec.kind = in.kind;
        spec.meaning = in.meaning;
        spec.required = in.required;
        spec.choices = in.choices;
        cap.inputs.push_back(std::move(spec));
    }
    cap.outputs = std::move(outputs);
    return cap;
}

inline vo::OutputSpec output(std::string symbol, std::string meaning) {
    vo::OutputSpec out;
    out.symbol = std::move(symbol);
    out.meaning = std::move(meaning);
    return out;
}

// A few quantity kinds; "number" is none of them, so an input of that kind is dimensionless.
inline const vo::Engine& kinds_engine() {
    // "ratio" is a kind whose exponents are all 0.
    static const vo::Engine engine = vo::testing::load_test_pack(vo::testing::pack_json({
        {"resistance", "ohm"}, {"voltage", "V"}, {"mass", "kg"}, {"speed", "m/s"}, {"time", "s"}, {"ratio", "1"}}));
    return engine;
}

// "symbol=json" per bound input, sorted.
inline std::vector<std::string> bound_lines(const vo::ask::BindingState& state) {
    std::vector<std::string> lines;
    for (const auto& [symbol, value] : state.bound)
        lines.push_back(symbol + "=" + vo::ask::input_value_to_json(value).dump());
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::size_t> used_positions(const vo::ask::BindingState& state) {
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < state.used.size(); ++i)
        if (state.used[i]) used.push_back(i);
    return used;
}

// One question read by one step with one capability, and what the step leaves.
struct StepCase {
    const char* question;
    std::vector<In> inputs;
    std::vector<std::string> bound;  // "symbol=json", sorted
    std::vector<std::string> doubts;
    std::uint64_t unread;
    std::vector<std::size_t> used;   // token positions
};

// What a step finds before it starts, besides the question.
struct Before {
    std::vector<vo::OutputSpec> outputs;  // of the capability
    vo::ask::BoundInputs bound;           // by earlier steps
    std::vector<std::size_t> used;        // tokens taken by earlier steps
};

// Runs step(reading, state, capability, tokens) on a fresh reading and a
// state as `before` says, and checks what it left.
template <typename Step>
void run_step(const StepCase& c, Step step, Before before = {}) {
    const auto tokens = vo::ask::tokenize_question(c.question);
    const vo::Capability cap = capability(c.inputs, std::move(before.outputs));
    vo::ask::Reading reading = vo::ask::new_reading(cap.key);
    vo::ask::BindingState state(tokens.size());
    state.bound = std::move(before.bound);
    for (std::size_t k : before.used) state.used.at(k) = 1;
    step(reading, state, cap, tokens);
    EXPECT_EQ(bound_lines(state), c.bound) << c.question;
    EXPECT_EQ(reading.doubts, c.doubts) << c.question;
    EXPECT_EQ(reading.unread, c.unread) << c.question;
    EXPECT_EQ(used_positions(state), c.used) << c.question;
}

}  // namespace binding_support
