#pragma once
// Internal: the word layer of search and question reading. A text becomes
// typed tokens, content words and normalised single words. Everything here is
// a pure function of its arguments; over-long texts are cut, never refused.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vo::ask {

enum class TokenKind : std::uint8_t { Word = 0, Number = 1, Group = 2, Symbol = 3 };

struct QuestionToken {
    std::string text;   // lower-cased (a number list keeps its canonical text)
    std::string raw;    // the span after the character pre-pass
    double value;       // a Number's decimal value; NaN for every other kind
    bool space_before;  // first in the text or after white space
    TokenKind kind;
    // A number written with characters this reader does not know (another
    // script's digit, a dash of another kind, "±", "<", a direction mark) is
    // no Number: it is a Symbol holding the whole number as written, and this
    // holds the characters that leave it unread. Empty for every other token.
    std::string unread = {};
    // The span as the question typed it, before look-alike characters were
    // made plain ("2·R2" has the raw "*" and the typed "·"): what a doubt
    // quotes. A number list keeps its canonical spacing here too.
    std::string typed = {};
};

// At most this many input characters are read, and this many tokens made.
inline constexpr std::size_t kMaxTextChars = 2000;
inline constexpr std::size_t kMaxTokens = 400;

std::vector<QuestionToken> tokenize_question(std::string_view text);

// A number written with characters this reader does not know.
inline bool is_unread_number(const QuestionToken& token) { return !token.unread.empty(); }
// The sign that gives a symbol its value: "R1 = 4 ohm", "R1: 4 ohm".
inline bool is_assignment_sign(const QuestionToken& token) {
    return token.kind == TokenKind::Symbol && (token.raw == "=" || token.raw == ":");
}

// The normalised words of the text that are not stop words, in token order,
// duplicates kept; a hyphenated word also gives its pieces.
std::vector<std::string> content_words(std::string_view text);

// The pieces of a word between its "-" signs, in order, empty ones included.
std::vector<std::string_view> dash_pieces(std::string_view word);

// Plural endings and Greek letter names; letter case is left alone.
std::string normalize_word(std::string_view word);

bool is_stop_word(std::string_view word);

// The first n Unicode scalars of the text (the whole text when shorter).
std::string first_chars(std::string_view text, std::size_t n);
std::vector<char32_t> first_char_list(std::string_view text, std::size_t n);

// A closed class of words, written as one text of blank-separated words the
// way the classes are listed; a count that does not match stops the build.
template <std::size_t N>
consteval std::array<std::string_view, N> word_table(std::string_view words) {
    std::array<std::string_view, N> table{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < words.size()) {
        const std::size_t blank = std::min(words.find(' ', start), words.size());
        if (blank > start) {
            if (count == N) throw "more words than the table holds";
            table[count++] = words.substr(start, blank - start);
        }
        start = blank + 1;
    }
    if (count != N) throw "fewer words than the table holds";
    return table;
}

template <std::size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

using WordSet = std::unordered_set<std::string>;
// True when the word was there already.
bool word_set_insert(WordSet& set, std::string word);

}  // namespace vo::ask
