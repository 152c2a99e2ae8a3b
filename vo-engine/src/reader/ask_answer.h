#pragma once
// Internal: how the chosen reading of a question becomes the answer object.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reading.h"
#include "vo/json.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::ask {

// (name, "formula" | "procedure" | "") of a key, relations first.
std::pair<std::string, std::string> capability_display(const Engine& engine, std::string_view key);

// {"capability", "name"} per key, in the given order.
Json alternatives_json(const Engine& engine, const std::vector<std::string>& keys);

// The engine's response to a complete reading. It runs as the compute worker
// runs it, on a 64 MiB stack where a defect becomes INTERNAL_ERROR, and is
// joined at once, so the caller still waits for it.
Response compute_reading(const Engine& engine, const Reading& reading, const std::optional<std::string>& target);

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
