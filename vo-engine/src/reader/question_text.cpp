#include "question_text.h"

#include <unicode/uchar.h>

#include "vo/printing.h"
#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::ask {
namespace {

CharClass ascii_class(char32_t c) {
    if (c >= '0' && c <= '9') return CharClass::Digit;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return CharClass::Letter;
    switch (c) {
        case '+': case '-': return CharClass::Sign;
        case '.': return CharClass::Point;
        case '_': return CharClass::Underscore;
        case ',': case ';': case ':': case '!': case '?': return CharClass::Punctuation;
        case '(': case '[': case '{': return CharClass::Open;
        case ')': case ']': case '}': return CharClass::Close;
        default: break;
    }
    if (text::is_white_space(c)) return CharClass::Blank;
    return text::is_printing(c) ? CharClass::Symbol : CharClass::Hidden;
}

// One look at ICU per character outside ASCII.
CharClass class_of(char32_t c) {
    if (c < 0x80) return ascii_class(c);
    if (text::is_white_space(c)) return CharClass::Blank;
    if (!text::is_printing(c)) return CharClass::Hidden;
    const auto type = u_charType(static_cast<UChar32>(c));
    const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
    // Letters are alphabetic from U+00AA on.
    if (c >= 0xAA && text::is_alphabetic(c)) return mark ? CharClass::WordMark : CharClass::Letter;
    if (mark) return CharClass::Mark;
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) return CharClass::Numeral;
    if (c == 0xB0 || c == 0x2220) return CharClass::Symbol;
    return CharClass::Other;
}

void push_plain(QuestionText& out, char32_t plain, char32_t typed) {
    out.chars.push_back(QuestionChar{plain, typed, class_of(plain)});
}

}  // namespace

std::string QuestionText::plain(std::size_t begin, std::size_t end) const {
    std::string out;
    for (std::size_t k = begin; k < end; ++k) text::append_utf8(out, chars[k].plain);
    return out;
}

std::string QuestionText::typed(std::size_t begin, std::size_t end) const {
    std::string out;
    for (std::size_t k = begin; k < end; ++k)
        if (chars[k].typed != kMadeFromOne) text::append_utf8(out, chars[k].typed);
    return out;
}

QuestionText decode_question(std::string_view input, std::size_t max_chars) {
    QuestionText out;
    std::size_t pos = 0;
    for (std::size_t read = 0; read < max_chars && pos < input.size(); ++read) {
        const char32_t c = text::next_scalar(input, pos);
        switch (c) {
            case 0x00A0: push_plain(out, ' ', c); break;
            case 0x00B7: case 0x00D7: case 0x22C5: push_plain(out, '*', c); break;
            // The minus sign, the figure, en and em dashes, the small and
            // full-width hyphen-minus, the hyphens a word processor puts for
            // "-" and the heavy minus sign. A raised or lowered minus, a bar,
            // a bullet or a soft hyphen is no sign, and stays unknown.
            case 0x2212: case 0x2012: case 0x2013: case 0x2014: case 0xFE63: case 0xFF0D:
            case 0x2010: case 0x2011: case 0x2796: push_plain(out, '-', c); break;
            case 0x2018: case 0x2019: push_plain(out, '\'', c); break;
            case 0x201C: case 0x201D: push_plain(out, '"', c); break;
            case 0x2126: push_plain(out, 0x03A9, c); break;
            case 0x2264: push_plain(out, '<', c); push_plain(out, '=', kMadeFromOne); break;
            case 0x2265: push_plain(out, '>', c); push_plain(out, '=', kMadeFromOne); break;
            default: push_plain(out, c, c);
        }
    }
    return out;
}

std::optional<LexedNumber> lex_number(const QuestionText& text, std::size_t j, SpacedSign spaced) {
    auto starts_digits = [&](std::size_t k) {
        return text.is(k, CharClass::Digit) || (text.is(k, CharClass::Point) && text.is(k + 1, CharClass::Digit));
    };
    LexedNumber number{std::nullopt, j, j};
    if (text.is(j, CharClass::Sign)) {
        std::size_t k = j + 1;
        if (spaced == SpacedSign::Belongs)
            while (text.is(k, CharClass::Blank)) ++k;
        if (!starts_digits(k)) return std::nullopt;
        if (k == j + 1 && j > 0) {
            const CharClass before = text.cls(j - 1);
            const bool separates = before == CharClass::Blank || before == CharClass::Open ||
                                   std::u32string_view(U",=:;<>\u2220").find(text[j - 1]) != std::u32string_view::npos;
            if (!separates) return std::nullopt;
        }
        number.sign = j;
        number.digits = k;
    } else if (!starts_digits(j)) {
        return std::nullopt;
    }
    std::size_t k = number.digits;
    while (text.is(k, CharClass::Digit)) ++k;
    if (text.is(k, CharClass::Point) && text.is(k + 1, CharClass::Digit)) {
        ++k;
        while (text.is(k, CharClass::Digit)) ++k;
    }
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        std::size_t e = k + 1;
        if (text.is(e, CharClass::Sign)) ++e;
        if (text.is(e, CharClass::Digit)) {
            while (text.is(e, CharClass::Digit)) ++e;
            if (!is_letter(text.cls(e))) k = e;
        }
    }
    number.end = k;
    return number;
}

}  // namespace vo::ask
