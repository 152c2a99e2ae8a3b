#include "search_words.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>

#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::ask {
namespace {

// "what's" cannot match a word whose apostrophes were removed; it stays all the same.
constexpr auto STOP_WORDS = word_table<110>(
    "a an the of in on at to for and or is are was were be been by with from as that this these those it its "
    "what which who whom find compute calculate determine given give using use how does do if when where "
    "there then than into per has have had will would can could should must we you your our i me my they "
    "their he she his her them so such each any all some about after before over under between through during "
    "out up down off not no only also very just please evaluate obtain get whats what's let suppose assume "
    "consider value result answer");

using text::is_white_space;

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A letter for words: ASCII, or alphabetic from U+00AA on.
bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && text::is_alphabetic(c)); }
bool is_word_start(char32_t c) { return c == '_' || is_letter(c); }
bool is_numeric_mark(char32_t c) {
    if (c < 0xB2) return false;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The text's first characters with look-alike punctuation made plain.
std::vector<char32_t> pre_pass(std::string_view input) {
    std::vector<char32_t> out;
    std::size_t pos = 0;
    for (std::size_t read = 0; read < kMaxTextChars && pos < input.size(); ++read) {
        const char32_t c = text::next_scalar(input, pos);
        switch (c) {
            case 0x00A0: out.push_back(' '); break;
            case 0x00B7: case 0x00D7: case 0x22C5: out.push_back('*'); break;
            // The minus sign, the figure, en and em dashes, and the small and full-width hyphen-minus.
            case 0x2212: case 0x2012: case 0x2013: case 0x2014: case 0xFE63: case 0xFF0D: out.push_back('-'); break;
            case 0x2018: case 0x2019: out.push_back('\''); break;
            case 0x201C: case 0x201D: out.push_back('"'); break;
            case 0x2264: out.push_back('<'); out.push_back('='); break;
            case 0x2265: out.push_back('>'); out.push_back('='); break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string utf8(const std::vector<char32_t>& chars, std::size_t begin, std::size_t end) {
    std::string out;
    for (std::size_t k = begin; k < end; ++k) text::append_utf8(out, chars[k]);
    return out;
}

bool number_list_piece(std::string_view piece) {
    if (piece.empty()) return false;
    bool digit = false;
    for (char c : piece) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view("+-.eE").find(c) == std::string_view::npos)
            return false;
    }
    return digit && text::parse_decimal_literal(piece).has_value();
}

// "(1,2 , 3)" as the text "(1, 2, 3)", or nothing when the brackets at j hold no number list.
std::optional<std::pair<std::string, std::size_t>> number_list_at(const std::vector<char32_t>& chars, std::size_t j) {
    std::size_t close = 0;
    bool found = false;
    for (std::size_t k = j + 1, seen = 0; k < chars.size() && seen < 4000; ++k, ++seen) {
        if (chars[k] == '(') return std::nullopt;
        if (chars[k] == ')') {
            close = k;
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    const std::string inside = utf8(chars, j + 1, close);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = inside.find(',', start);
        const std::string_view piece = std::string_view(inside).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        pieces.emplace_back(text::trim(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (pieces.size() < 2 || pieces.size() > 2000) return std::nullopt;
    std::string out = "(";
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!number_list_piece(pieces[k])) return std::nullopt;
        if (k > 0) out += ", ";
        out += pieces[k];
    }
    out += ')';
    return std::pair{std::move(out), close + 1};
}

// The end of a number that starts at j (its sign included).
std::size_t number_end(const std::vector<char32_t>& chars, std::size_t j) {
    const std::size_t n = chars.size();
    auto digit_at = [&](std::size_t k) { return k < n && is_ascii_digit(chars[k]); };
    std::size_t k = j;
    if (chars[k] == '+' || chars[k] == '-') ++k;
    while (digit_at(k)) ++k;
    if (k < n && chars[k] == '.' && digit_at(k + 1)) {
        ++k;
        while (digit_at(k)) ++k;
    }
    if (k < n && (chars[k] == 'e' || chars[k] == 'E')) {
        std::size_t e = k + 1;
        if (e < n && (chars[e] == '+' || chars[e] == '-')) ++e;
        if (digit_at(e)) {
            while (digit_at(e)) ++e;
            // "3e5x" keeps its exponent apart: the letters make a word.
            if (!(e < n && is_letter(chars[e]))) k = e;
        }
    }
    return k;
}

bool sign_starts_number(const std::vector<char32_t>& chars, std::size_t j) {
    const std::size_t n = chars.size();
    if (chars[j] != '+' && chars[j] != '-') return false;
    if (j + 1 >= n) return false;
    const char32_t next = chars[j + 1];
    const bool digit_follows = is_ascii_digit(next) || (next == '.' && j + 2 < n && is_ascii_digit(chars[j + 2]));
    if (!digit_follows) return false;
    if (j == 0) return true;
    const char32_t before = chars[j - 1];
    // "10∠-30°": the sign after the angle mark is the angle's.
    return is_white_space(before) || std::u32string_view(U"([{,=:;<>\u2220").find(before) != std::u32string_view::npos;
}

// The start of the number after a sign set apart from it by blanks, as in
// "Vin = - 0.5 V" or "an offset of - 2 V", or 0 when none follows. The sign
// is the number's only right after "=", ":", "of", "is" or "equals"; a dash
// anywhere else ("10 - 20 V", "R1 - 10 kohm") is left as a symbol.
std::size_t spaced_sign_number(const std::vector<char32_t>& chars, std::size_t j,
                               const std::vector<QuestionToken>& before) {
    const std::size_t n = chars.size();
    if ((chars[j] != '-' && chars[j] != '+') || before.empty()) return 0;
    std::size_t k = j + 1;
    while (k < n && is_white_space(chars[k])) ++k;
    if (k == j + 1 || k >= n) return 0;
    if (!(is_ascii_digit(chars[k]) || (chars[k] == '.' && k + 1 < n && is_ascii_digit(chars[k + 1])))) return 0;
    const QuestionToken& last = before.back();
    const bool link = (last.kind == TokenKind::Symbol && (last.raw == "=" || last.raw == ":")) ||
                      (last.kind == TokenKind::Word && (last.text == "of" || last.text == "is" || last.text == "equals"));
    return link ? k : 0;
}

std::size_t word_end(const std::vector<char32_t>& chars, std::size_t j) {
    const std::size_t n = chars.size();
    std::size_t k = j + 1;
    while (k < n) {
        const char32_t c = chars[k];
        if (is_ascii_digit(c) || is_word_start(c) || is_numeric_mark(c)) {
            ++k;
        } else if ((c == '-' || c == '\'') && k + 1 < n && is_letter(chars[k + 1])) {
            k += 2;
        } else {
            break;
        }
    }
    return k;
}

QuestionToken make_token(std::string raw, TokenKind kind, bool space_before) {
    QuestionToken token{text::to_lower(raw), std::move(raw), std::numeric_limits<double>::quiet_NaN(), space_before,
                        kind};
    return token;
}

}  // namespace

std::vector<QuestionToken> tokenize_question(std::string_view input) {
    const std::vector<char32_t> chars = pre_pass(input);
    const std::size_t n = chars.size();
    std::vector<QuestionToken> tokens;
    std::size_t j = 0;
    while (j < n && tokens.size() < kMaxTokens) {
        const char32_t c = chars[j];
        if (is_white_space(c)) {
            ++j;
            continue;
        }
        const bool space_before = j == 0 || is_white_space(chars[j - 1]);
        if (c == '(' && j + 1 < n) {
            if (auto list = number_list_at(chars, j)) {
                QuestionToken token{list->first, list->first, std::numeric_limits<double>::quiet_NaN(), space_before,
                                    TokenKind::Group};
                tokens.push_back(std::move(token));
                j = list->second;
                continue;
            }
        }
        if (c == '[') {
            int depth = 0;
            std::size_t close = 0;
            bool found = false;
            for (std::size_t k = j, seen = 0; k < n && seen < 4001; ++k, ++seen) {
                if (chars[k] == '[') ++depth;
                if (chars[k] == ']' && --depth == 0) {
                    close = k;
                    found = true;
                    break;
                }
            }
            if (found) {
                tokens.push_back(make_token(utf8(chars, j, close + 1), TokenKind::Group, space_before));
                j = close + 1;
                continue;
            }
        }
        const std::size_t digits = spaced_sign_number(chars, j, tokens);
        const bool number = digits > 0 || is_ascii_digit(c) || (c == '.' && j + 1 < n && is_ascii_digit(chars[j + 1])) ||
                            sign_starts_number(chars, j);
        if (number) {
            const std::size_t end = number_end(chars, digits > 0 ? digits : j);
            // A sign set apart is written against its digits.
            std::string raw = digits > 0 ? utf8(chars, j, j + 1) + utf8(chars, digits, end) : utf8(chars, j, end);
            QuestionToken token = make_token(std::move(raw), TokenKind::Number, space_before);
            token.value = text::parse_decimal_literal(token.raw).value_or(std::numeric_limits<double>::quiet_NaN());
            tokens.push_back(std::move(token));
            j = end;
            continue;
        }
        if (is_word_start(c)) {
            const std::size_t end = word_end(chars, j);
            tokens.push_back(make_token(utf8(chars, j, end), TokenKind::Word, space_before));
            j = end;
            continue;
        }
        tokens.push_back(make_token(utf8(chars, j, j + 1), TokenKind::Symbol, space_before));
        ++j;
    }
    return tokens;
}

bool is_stop_word(std::string_view word) { return in_table(STOP_WORDS, word); }

std::string normalize_word(std::string_view word) {
    std::size_t pos = 0;
    if (!word.empty()) {
        const char32_t first = text::next_scalar(word, pos);
        if (pos == word.size()) {
            switch (first) {
                case 0x03C3: return "sigma";
                case 0x03BC: case 0x00B5: return "mu";
                case 0x03BB: return "lambda";
                case 0x03B1: return "alpha";
                case 0x03B2: return "beta";
                case 0x03C1: return "rho";
                case 0x03B8: return "theta";
                case 0x03C9: return "omega";
                case 0x03B4: case 0x0394: return "delta";
                case 0x03C0: return "pi";
                default: break;
            }
        }
    }
    if (word == "times") return std::string(word);
    const std::size_t chars = text::count_scalars(word);
    if (chars > 4 && word.ends_with("ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
    if (chars >= 4 && word.ends_with('s') && !word.ends_with("ss") && !word.ends_with("us") && !word.ends_with("is"))
        return std::string(word.substr(0, word.size() - 1));
    return std::string(word);
}

std::vector<std::string> content_words(std::string_view input) {
    std::vector<std::string> out;
    for (const QuestionToken& token : tokenize_question(input)) {
        if (token.kind != TokenKind::Word) continue;
        const std::string w = text::replace_all(token.text, "'", "");
        std::string normal = normalize_word(w);
        if (!is_stop_word(w) && !is_stop_word(normal)) out.push_back(std::move(normal));
        if (w.find('-') == std::string::npos) continue;
        for (std::string_view piece : dash_pieces(w))
            if (!piece.empty() && !is_stop_word(piece)) out.push_back(normalize_word(piece));
    }
    return out;
}

std::vector<std::string_view> dash_pieces(std::string_view word) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= word.size()) {
        const std::size_t dash = std::min(word.find('-', start), word.size());
        pieces.push_back(word.substr(start, dash - start));
        start = dash + 1;
    }
    return pieces;
}

std::string first_chars(std::string_view input, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < n && pos < input.size(); ++count) (void)text::next_scalar(input, pos);
    return std::string(input.substr(0, pos));
}

std::vector<char32_t> first_char_list(std::string_view input, std::size_t n) {
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (out.size() < n && pos < input.size()) out.push_back(text::next_scalar(input, pos));
    return out;
}

bool word_set_insert(WordSet& set, std::string word) { return !set.insert(std::move(word)).second; }

}  // namespace vo::ask
