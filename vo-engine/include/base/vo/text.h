#pragma once
// The small Unicode text readers that input handling, figures and the reader
// share. Every function takes any bytes: invalid UTF-8 decodes to U+FFFD one
// byte at a time, never out of bounds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vo::text {

// Decodes the scalar at s[i] and advances i past it, as next_char (vo/utf8.h) does.
char32_t next_scalar(std::string_view s, std::size_t& i);

// An ASCII decimal digit: what number texts are written with.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Unicode White_Space.
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);

// Trims White_Space from both ends.
std::string_view trim(std::string_view s);
// Removes every White_Space character.
std::string remove_whitespace(std::string_view s);
// Number of Unicode scalar values.
std::size_t count_scalars(std::string_view s);
// Full Unicode lower-case mapping.
std::string to_lower(std::string_view s);
// Every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
// A name as messages write it, underscores as spaces: "phase angle".
std::string spaced(std::string_view name);
// The parts with `sep` between each two.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// A word or number that, read aloud, starts with a vowel sound and so takes
// "an": "angular frequency", "inductance", "underdamped", "8", "11", "18000";
// not "unity", "one", "resistance", "110".
bool takes_an(std::string_view word);
// The word after its indefinite article: "an inductance", "a resistance".
std::string with_article(std::string_view word);

// A decimal literal, exactly: optional sign, digits with an optional fraction
// ("1.", ".5") and exponent, or inf / infinity / nan in any letter case. No
// white space. Out-of-range values read as the infinity or zero they round to.
// A shift multiplies the decimal by 10^shift before the one rounding, so "86"
// shifted by -3 is the double nearest 0.086 (86 * 0.001 is one ulp above it).
std::optional<double> parse_decimal_literal(std::string_view s, int shift = 0);

// The number typed at the start of s at i, in the grammar of every box (see
// vo/typed_number.h): read as parse_decimal_literal reads the same literal
// in ASCII; i is moved past it. None, i unmoved, when no digit comes first.
std::optional<double> read_leading_decimal(std::string_view s, std::size_t& i, int shift = 0);

// A decimal literal as parse_decimal_literal reads it, held exactly: the
// value is digits * 10^exponent, negated when `negative`. None for any other
// text, for inf and nan, and for an exponent of 100000 or more in size.
struct DecimalDigits {
    bool negative = false;
    std::string digits;  // the ASCII digits, point left out
    long exponent = 0;
};
std::optional<DecimalDigits> decimal_literal_digits(std::string_view s);

// An optional sign ("+" or "-") and ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view s);

// JSON number text read as a double (overflow gives an infinity).
double json_number_to_double(std::string_view s);
// JSON number text as a signed 64-bit integer when it is one ("-0" is 0).
std::optional<std::int64_t> json_number_to_i64(std::string_view s);

}  // namespace vo::text

namespace vo {

// The decimal text reader: "  -1_000.5e-3 " is -1.0005, "Infinity" is inf;
// "1__0", "0x10", "1e" and "" give none.
std::optional<double> parse_float_text(std::string_view text);

}  // namespace vo
