#pragma once
// Internal: one reading of a question with one capability, and how a chosen
// reading becomes the answer object.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vo/json.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::ask {

struct Reading {
    std::string key;
    std::vector<Input> inputs;       // bound inputs, in the capability's input order
    std::vector<std::string> needs;  // required inputs without a value
    std::vector<std::string> doubts;
    std::optional<std::string> target;
    std::uint64_t unread = 0;        // values of the question this reading does not take
    float score = 0.0f;
    float fit = 0.0f;

    bool complete() const { return needs.empty() && doubts.empty() && unread == 0; }
};

// (name, "formula" | "procedure" | "") of a key, relations first.
std::pair<std::string, std::string> capability_display(const Engine& engine, std::string_view key);

// {"capability", "name"} per key, in the given order.
Json alternatives_json(const Engine& engine, const std::vector<std::string>& keys);

Json base_ask_result(std::string_view outcome, std::string message);

// The reading shape; computes the reading once when it is complete.
Json build_ask_answer(const Engine& engine, const Reading& reading, std::string_view label, const Json& alternatives);

struct AskIndex;
struct RankedCapability;
struct QuestionToken;

// The decision among the readings of a ranked question: ordered, doubted for
// meaning-changing words, traced under VO_ASK_DEBUG=1, then answered with the
// best complete reading, or AMBIGUOUS, NEEDS_INPUT or OUT_OF_SCOPE. `notes`
// are those of the question context.
Json decide_readings(const Engine& engine, const AskIndex& index, const std::vector<RankedCapability>& ranked,
                     std::vector<Reading> candidates, const std::vector<std::string>& notes,
                     const std::vector<QuestionToken>& tokens);

}  // namespace vo::ask
