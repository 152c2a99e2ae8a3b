// Typed characters that a message shows by their code point.
#include "vo/printing.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::text {

bool is_printing(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return true;
    if (c > 0x10FFFF) return false;
    const auto u = static_cast<UChar32>(c);
    switch (u_charType(u)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return false;
    default: break;
    }
    // Fillers and variation selectors are letters or marks that show nothing.
    return !u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string code_point_name(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

std::string shown_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = next_char(s, i);
        if (!is_printing(c)) {
            out += '<';
            out += code_point_name(c);
            out += '>';
        } else if (c == 0xFFFD) {
            append_utf8(out, c);  // an ill-formed byte is shown as the replacement it reads as
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

std::optional<char32_t> first_hidden_character(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = next_char(s, i);
        if (!is_printing(c) && !is_white_space(c)) return c;
    }
    return std::nullopt;
}

}  // namespace vo::text
