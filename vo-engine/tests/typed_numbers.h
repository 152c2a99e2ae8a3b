#pragma once
// The true reading of a number typed in a box, worked out apart from the
// readers: each character the questions read as a minus written "-", Unicode
// White_Space dropped at the ends, the text matched against the decimal
// grammar and read by strtod. And the texts the tests type: characters drawn
// from all of Unicode, put at every place of a number.
#include <unicode/uchar.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "unread_characters.h"

namespace vo::testing {

inline bool is_blank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

inline bool reads_as_minus(char32_t c) {
    const auto& table = vo::testing::read_as_ascii();
    const auto it = table.find(c);
    return c == '-' || (it != table.end() && it->second == "-");
}

// A number as typed, one code point at a time.
using Typed = std::u32string;

inline std::string utf8(const Typed& t) {
    std::string out;
    for (const char32_t c : t) out += utf8_char(c);
    return out;
}

// The decimal grammar of a typed number: "_" between two digits, and with
// `grouped` a whole part in thousands after commas.
inline std::optional<double> ascii_reading(const std::string& t, bool grouped) {
    static const std::regex plain(R"([+-]?(\d(_?\d)*(\.(\d(_?\d)*)?)?|\.\d(_?\d)*)([eE][+-]?\d(_?\d)*)?)");
    static const std::regex groups(R"([+-]?[1-9]\d{0,2}(,\d{3})+(\.(\d(_?\d)*)?)?([eE][+-]?\d(_?\d)*)?)");
    if (!std::regex_match(t, plain) && !(grouped && std::regex_match(t, groups))) return std::nullopt;
    std::string digits;
    for (const char c : t)
        if (c != '_' && c != ',') digits += c;
    return std::strtod(digits.c_str(), nullptr);
}

// The typed text trimmed and written in ASCII; none when a character that is
// neither ASCII nor a minus stays.
inline std::optional<std::string> as_ascii(const Typed& typed, const std::function<bool(char32_t)>& blank) {
    std::size_t begin = 0;
    std::size_t end = typed.size();
    while (begin < end && blank(typed[begin])) ++begin;
    while (end > begin && blank(typed[end - 1])) --end;
    std::string out;
    for (std::size_t k = begin; k < end; ++k) {
        const char32_t c = typed[k];
        if (reads_as_minus(c)) out += '-';
        else if (c < 0x80) out += static_cast<char>(c);
        else return std::nullopt;
    }
    return out;
}

inline std::optional<double> true_reading(const Typed& typed, bool grouped, const std::function<bool(char32_t)>& blank = is_blank) {
    const auto ascii = as_ascii(typed, blank);
    if (!ascii) return std::nullopt;
    return ascii_reading(*ascii, grouped);
}

// Every ASCII character, every blank and dash, every seventh digit, numeral,
// math symbol and format character, and every 2003rd code point of the rest.
inline std::vector<char32_t> sampled_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        const bool listed = type == U_DECIMAL_DIGIT_NUMBER || type == U_OTHER_NUMBER || type == U_MATH_SYMBOL ||
                            type == U_FORMAT_CHAR || type == U_LETTER_NUMBER;
        if (c < 0x80 || is_blank(c) || type == U_DASH_PUNCTUATION || reads_as_minus(c) || (listed && c % 7 == 0) ||
            c % 2003 == 0)
            out.push_back(c);
    }
    return out;
}

// The typed texts: the character put at every place in the number, and put
// for each of its characters.
inline std::vector<Typed> texts_with(const Typed& number, char32_t c) {
    std::vector<Typed> out;
    for (std::size_t k = 0; k <= number.size(); ++k) {
        Typed t = number;
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(k), c);
        out.push_back(t);
    }
    for (std::size_t k = 0; k < number.size(); ++k) {
        Typed t = number;
        t[k] = c;
        out.push_back(t);
    }
    return out;
}

}  // namespace vo::testing
