#pragma once
// The model pack reader: one JSON document in, the Engine out. Pure; the same
// text always gives the same result. Unknown keys are ignored and most missing
// or mistyped ones fall back to defaults: only what the engine cannot do
// without fails the load.
#include <expected>
#include <string>
#include <string_view>

#include "vo/records.h"

namespace vo {

// The Engine with an empty dispatcher slot, or why the pack cannot be used.
std::expected<Engine, std::string> load_pack(std::string_view text);

}  // namespace vo
