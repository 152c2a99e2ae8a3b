#pragma once
// Files carried inside the executable. Nothing is read from disk at run time.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tembro {
// The bytes of an embedded file; an empty span when no file has that name.
std::span<const std::byte> embedded(std::string_view name);
// The same bytes seen as text (the pack, the index and the catalogue are UTF-8 JSON).
std::string_view embedded_text(std::string_view name);
std::vector<std::string_view> embedded_names();
// Gives the file's pages back to the system once its bytes have been used up
// (read into a copy of their own); a later read fetches them again.
void release_embedded(std::string_view name);
}
