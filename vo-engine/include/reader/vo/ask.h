#pragma once
// The question reader: a worded question read into one capability with its
// inputs, computed through the engine when the reading is complete, or an
// outcome with a message that says why it was not read.
#include <string_view>

#include "vo/json.h"
#include "vo/records.h"

namespace vo {

// The reading as a JSON object, keys in their documented order. The caller has
// loaded the engine; nothing here fails. Runs at most one computation.
Json ask_question(const Engine& engine, std::string_view question);

// The question read as the one procedure `key`, as a worded question that the
// reader takes for it is answered (the reading shape, computed when the
// reading is complete), when that reading places every value the question
// states and hands none back as doubted; otherwise the outcome-only shape
// with OUT_OF_SCOPE. What the user picks among a question's other readings.
Json ask_question_as(const Engine& engine, std::string_view question, std::string_view key);

}  // namespace vo
