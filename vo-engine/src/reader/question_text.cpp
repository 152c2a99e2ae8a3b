/*
 * Decodes UTF-8 question text into classed characters and finds the numbers written in them.
 * decode_question swaps look-alikes for plain characters and classes each one by its plain form,
 * so later readers meet a single spelling, while typed() can still give back the original one.
 * lex_number works on that decoded text: it scans the plain characters, then asks the classes of
 * the neighbours whether a sign or an exponent may belong to the number. Positions are indexes
 * into the decoded characters, not bytes of the input.
 */
#include "question_text.h"

#include <unicode/uchar.h>

#include "vo/decimal_scan.h"
#include "vo/printing.h"
#include "vo/text.h"
#include "vo/typed_number.h"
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
    // White space is asked before printing, so a tab is a Blank although it is a control
    // character. What is left is a Symbol if it prints, such as "%", and Hidden if not.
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
    // These two would otherwise end as Other, which is_known refuses; as symbols they may stand
    // beside a number.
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
    // A range that holds both halves of a "≤" gives it back once, and one that holds the second
    // half alone gives nothing for it.
    for (std::size_t k = begin; k < end; ++k)
        if (chars[k].typed != kMadeFromOne) text::append_utf8(out, chars[k].typed);
    return out;
}

QuestionText decode_question(std::string_view input, std::size_t max_chars) {
    QuestionText out;
    std::size_t pos = 0;
    // The limit counts characters read, not stored: a "≤" fills two places, so the result can be
    // longer than max_chars.
    for (std::size_t read = 0; read < max_chars && pos < input.size(); ++read) {
        const char32_t c = text::next_scalar(input, pos);
        switch (c) {
            case 0x00A0: push_plain(out, ' ', c); break;
            case 0x00B7: case 0x00D7: case 0x22C5: push_plain(out, '*', c); break;
            case 0x2018: case 0x2019: push_plain(out, '\'', c); break;
            case 0x201C: case 0x201D: push_plain(out, '"', c); break;
            case 0x2126: push_plain(out, 0x03A9, c); break;
            case 0x2264: push_plain(out, '<', c); push_plain(out, '=', kMadeFromOne); break;
            case 0x2265: push_plain(out, '>', c); push_plain(out, '=', kMadeFromOne); break;
            // Every box reads the same characters as a minus. A raised or
            // lowered minus, a bar, a bullet or a soft hyphen is no sign, and
            // stays unknown.
            default: push_plain(out, text::is_minus_sign(c) ? U'-' : c, c);
        }
    }
    return out;
}

std::optional<LexedNumber> lex_number(const QuestionText& text, std::size_t j, SpacedSign spaced) {
    // The plain characters, as every reader of a number reads them.
    struct PlainChars {
        const QuestionText& text;
        std::size_t size() const { return text.size(); }
        char32_t operator[](std::size_t k) const { return text[k]; }
    };
    const auto scan = [&](std::size_t at) { return text::scan_decimal<text::NumberForm::Prose>(PlainChars{text}, at); };
    text::DecimalScan number = scan(j);
    LexedNumber lexed{std::nullopt, j, j};
    if (number.count == 0) {
        // No number was found from j itself, so what may remain is a sign, blanks and then digits:
        // in "= - 0.5" with j at the sign, the second scan starts two places on, at the 0.
        if (spaced == SpacedSign::Apart || !text.is(j, CharClass::Sign)) return std::nullopt;
        std::size_t k = j + 1;
        while (text.is(k, CharClass::Blank)) ++k;
        if (k == j + 1) return std::nullopt;
        number = scan(k);
        // A second sign is no number's.
        if (number.count == 0 || number.mantissa_begin != k) return std::nullopt;
        lexed.sign = j;
    } else if (number.mantissa_begin > j) {
        // In "5-3" the sign follows a digit, so no number starts at it; at the start of the text
        // there is nothing before it to check.
        if (j > 0) {
            const CharClass before = text.cls(j - 1);
            const bool separates = before == CharClass::Blank || before == CharClass::Open ||
                                   std::u32string_view(U",=:;<>\u2220").find(text[j - 1]) != std::u32string_view::npos;
            if (!separates) return std::nullopt;
        }
        lexed.sign = j;
    }
    lexed.digits = number.mantissa_begin;
    // An exponent followed by a letter is left to the word.
    lexed.end = number.end > number.mantissa_end && is_letter(text.cls(number.end)) ? number.mantissa_end : number.end;
    return lexed;
}

}  // namespace vo::ask
