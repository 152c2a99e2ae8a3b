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

}  // namespace vo
