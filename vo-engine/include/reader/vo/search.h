#pragma once
// Capability search: ranks the loaded model's capabilities for a typed query.
// The first call builds the shared reading index; later calls reuse it.
#include <cstddef>
#include <string>
#include <string_view>

#include "vo/records.h"

namespace vo {

// Compact JSON text of an array of at most `limit` hits, best first, each
// {"key","name","kind","topic","score","snippet"}; "[]" when nothing matches.
// The caller has loaded the engine; nothing here fails.
std::string search_capabilities(const Engine& engine, std::string_view query, std::size_t limit);

}  // namespace vo
