#pragma once
// The one grammar of a number typed in a box, shared by the engine's inputs,
// the window's value boxes, the netlist and the questions' signs.
#include <optional>
#include <string>
#include <string_view>

namespace vo::text {

// The characters a typed number's sign reads as a minus, in a question and in
// every box: the hyphen-minus, the minus sign U+2212, the figure, en and em
// dashes, the hyphens a word processor puts for "-", the small and full-width
// hyphen-minus and the heavy minus sign.
bool is_minus_sign(char32_t c);

// A typed number, as read_leading_decimal (vo/text.h) reads one at the start
// of a text: an optional sign ("+" or any minus sign), digits with an
// optional fraction (or a fraction alone) and an exponent where digits follow
// its 'e', its sign written as the number's may be; "_" may stand between two
// digits. No inf or nan. Read as parse_decimal_literal reads the same literal
// in ASCII, so a shift multiplies it by 10^shift before the one rounding.

// The whole of s as such a number, untrimmed.
std::optional<double> parse_typed_decimal(std::string_view s, int shift = 0);
// The whole of a box's text, trimmed, as such a number whose whole part may
// also be written in thousands after commas ("-12,345.5", never "3,2"), or
// the words inf, infinity and nan in any letter case after a sign.
std::optional<double> parse_typed_number(std::string_view typed);
// A box's text, trimmed, that is such a number written without a point or an
// exponent: its sign ("-" or none) and digits in ASCII ("−1,000" gives
// "-1000"); none for any other text.
std::optional<std::string> typed_whole_number(std::string_view typed);

}  // namespace vo::text
