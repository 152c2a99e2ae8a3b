#pragma once
// The characters the question reader's tests put in and beside a number,
// and what each should be read as, for the tests of the tokenizer and of
// whole questions.
#include <unicode/uchar.h>

#include <map>
#include <string>
#include <vector>

#include "vo/utf8.h"

namespace vo::testing {

inline std::string utf8_char(char32_t c) {
    std::string out;
    vo::text::append_utf8(out, c);
    return out;
}

// The characters read as the ASCII text they look like: the minus signs of
// other prints, the multiplication signs, the bounds and the curly quotes.
inline const std::map<char32_t, std::string>& read_as_ascii() {
    static const std::map<char32_t, std::string> table = {
        {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2212, "-"},
        {0x2796, "-"}, {0xFE63, "-"}, {0xFF0D, "-"}, {0x00B7, "*"}, {0x00D7, "*"}, {0x22C5, "*"},
        {0x2264, "<="}, {0x2265, ">="}, {0x2018, "'"}, {0x2019, "'"}, {0x201C, "\""}, {0x201D, "\""},
    };
    return table;
}

// The degree sign and the angle mark stand as symbols of their own.
inline bool is_known_symbol(char32_t c) { return c == 0xB0 || c == 0x2220; }

// Letters make words and blanks part them: neither is part of a number.
inline bool is_letter_or_blank(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    const auto type = u_charType(u);
    const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
    return u_isUWhiteSpace(u) || (u_hasBinaryProperty(u, UCHAR_ALPHABETIC) && !mark) || type == U_SURROGATE;
}

// Every non-ASCII dash, math symbol, decimal digit, other numeral and format
// character, and every `step`th of the rest (every `rare_step`th of the
// unassigned and private ones), letters and blanks left out.
inline std::vector<char32_t> characters_beside_numbers(char32_t step, char32_t rare_step) {
    std::vector<char32_t> out;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (is_letter_or_blank(c)) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        const bool listed = type == U_DASH_PUNCTUATION || type == U_MATH_SYMBOL || type == U_DECIMAL_DIGIT_NUMBER ||
                            type == U_OTHER_NUMBER || type == U_FORMAT_CHAR;
        const bool rare = type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR;
        if (listed || c % (rare ? rare_step : step) == 0) out.push_back(c);
    }
    return out;
}

}  // namespace vo::testing
