#pragma once
// Which typed characters a message may show as they stand. A character that
// prints nothing, moves the text around it or breaks the line (a control, a
// direction override, a line separator, a zero-width or other format
// character, a space other than U+0020, a private-use or unassigned code
// point, a lone surrogate) is shown by its code point instead, as "U+202E".
#include <optional>
#include <string>
#include <string_view>

namespace vo::text {

// Whether the character shows as itself: not of the general categories
// Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs (U+0020 aside), and not default ignorable.
bool is_printing(char32_t c);

// "U+202E": at least four upper-case hexadecimal digits.
std::string code_point_name(char32_t c);

// The text with every character that does not print written "<U+202E>";
// every other character copied as it stands.
std::string shown_text(std::string_view s);

// The first character of the text that neither prints nor is White_Space.
std::optional<char32_t> first_hidden_character(std::string_view s);

}  // namespace vo::text
