#pragma once
// Internal: a question decoded once into its characters, each with the class
// the reader reads it by, and the one lexer of numbers over them. Look-alike
// punctuation is made plain while decoding ("−" is "-", "≤" is "<="), and
// each character keeps the one typed, which is what a doubt quotes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vo::ask {

// Every character falls in one class. The classes up to Symbol are the
// characters the reader knows; one of the others next to or inside a number
// leaves that number unread.
enum class CharClass : std::uint8_t {
    Blank,        // Unicode White_Space
    Digit,        // an ASCII decimal digit: the only digits a number is written with
    Sign,         // "+" or "-" (the minus signs and dashes of other prints are made "-")
    Point,        // "."
    Letter,       // a letter of any script that is no mark ("e" and "Ⅳ" too)
    Underscore,   // "_": starts and goes on a word like a letter
    Punctuation,  // "," ";" ":" "!" "?": ends a clause ("." is a Point)
    Open,         // "(" "[" "{"
    Close,        // ")" "]" "}"
    Symbol,       // any other printable ASCII character, the degree sign, the angle mark
    WordMark,     // a mark that is also a letter: it goes on a word
    Mark,         // any other mark drawn over or beside the character before it
    Numeral,      // another script's digit, a superscript, a fraction, another numeral: goes on a word
    Hidden,       // a character that does not print and is no blank
    Other,        // every other character
    End,          // past the last character; never stored
};

constexpr bool is_known(CharClass c) { return c <= CharClass::Symbol; }
// A letter as words are made of it, a mark that is a letter included.
constexpr bool is_letter(CharClass c) { return c == CharClass::Letter || c == CharClass::WordMark; }
constexpr bool starts_word(CharClass c) { return c == CharClass::Letter || c == CharClass::Underscore; }
constexpr bool goes_on_word(CharClass c) {
    return starts_word(c) || c == CharClass::Digit || c == CharClass::WordMark || c == CharClass::Numeral;
}

struct QuestionChar {
    char32_t plain;  // after look-alikes were made plain
    char32_t typed;  // as typed; kMadeFromOne for the second of two made from one ("≤" gives "<=")
    CharClass cls;
};

// No character: a typed NUL is a character like any other.
inline constexpr char32_t kMadeFromOne = 0x110000;

struct QuestionText {
    std::vector<QuestionChar> chars;

    std::size_t size() const { return chars.size(); }
    char32_t operator[](std::size_t k) const { return chars[k].plain; }
    CharClass cls(std::size_t k) const { return k < chars.size() ? chars[k].cls : CharClass::End; }
    bool is(std::size_t k, CharClass c) const { return cls(k) == c; }
    // The plain characters and the typed ones over [begin, end), as UTF-8.
    std::string plain(std::size_t begin, std::size_t end) const;
    std::string typed(std::size_t begin, std::size_t end) const;
};

// The first `max_chars` characters of the text, decoded and classed.
QuestionText decode_question(std::string_view input, std::size_t max_chars);

// A number the lexer read: an optional sign, digits with an optional point
// and an exponent where digits follow its "e". The sign may stand apart from
// the digits by blanks; `digits` is where the digits (or the point) start.
struct LexedNumber {
    std::optional<std::size_t> sign;
    std::size_t digits;
    std::size_t end;
};

// Whether a sign set apart from its digits by blanks belongs to them: only
// right after "=", ":", "of", "is" or "equals" ("Vin = - 0.5 V").
enum class SpacedSign : bool { Apart, Belongs };

// The number that starts at j, or none. A sign glued to its digits starts
// a number at the start of the text or after a blank, an opening bracket,
// clause punctuation, "=", "<", ">" or the angle mark ("10∠-30°"); an
// exponent followed by a letter is left to the word ("3e5x").
std::optional<LexedNumber> lex_number(const QuestionText& text, std::size_t j, SpacedSign spaced);

}  // namespace vo::ask
