// Cuts normalised math text into tokens of a whole expression language; the
// parser and builder decide what is accepted. Also reads number literals.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "vo/symparse.h"

namespace vo {

namespace {

using Chars = std::vector<UChar32>;

// Later indexes count code points, not bytes. An ill-formed sequence becomes a negative value,
// which matches no token class, so outside strings and comments it makes the tokenizer refuse the
// text.
Chars decode(std::string_view text) {
    Chars out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out.push_back(c);
    }
    return out;
}

std::string encode(const Chars& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        uint8_t buf[4];
        int32_t len = 0;
        UBool error = false;
        U8_APPEND(buf, len, 4, chars[i], error);
        if (error) continue;  // a value that is no code point writes nothing
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

bool ascii_letter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(UChar32 c) { return c >= '0' && c <= '9'; }
bool alphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
// Beyond decimal digits this takes letter and other numbers, so a name may continue with a
// superscript two, though it cannot start with one.
bool numeric(UChar32 c) {
    const auto t = u_charType(c);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
bool is_quote(UChar32 c) { return c == '"' || c == '\''; }
// The range test must come before the cast: code point 0x172 would otherwise shrink to 0x72, which
// is 'r'.
bool prefix_letter(UChar32 c) { return c < 128 && std::string_view("rRbBuUfF").find(static_cast<char>(c)) != std::string_view::npos; }

// The tables are tried from longest to shortest, so "**=" is not cut into "**" and "=". Order
// inside one table does not matter, since its entries have equal length.
constexpr std::array<std::string_view, 5> kOps3 = {"**=", "//=", ">>=", "<<=", "..."};
constexpr std::array<std::string_view, 19> kOps2 = {"**", "//", "<<", ">>", "<=", ">=", "==", "!=", "->", ":=",
                                                    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "@="};
constexpr std::string_view kOps1 = "+-*/%@&|^~<>()[]{},:.;=";

bool ascii_run_is(const Chars& s, std::size_t i, std::string_view op) {
    if (i + op.size() > s.size()) return false;
    for (std::size_t k = 0; k < op.size(); ++k)
        if (s[i + k] != static_cast<unsigned char>(op[k])) return false;
    return true;
}

// The position after a string literal that opens at q, or nothing.
std::optional<std::size_t> skip_string(const Chars& s, std::size_t q) {
    const std::size_t n = s.size();
    const UChar32 Q = s[q];
    // Tested before the single-quote form, which would read the first two quotes as an empty
    // string.
    if (q + 2 < n && s[q + 1] == Q && s[q + 2] == Q) {
        // Opening and closing quotes take six characters, q to q + 5, so a shorter rest cannot be
        // closed.
        if (!(q + 5 < n)) return std::nullopt;
        std::size_t i = q + 3;
        while (i + 3 <= n) {
            if (s[i] == Q && s[i + 1] == Q && s[i + 2] == Q) return i + 3;
            // A backslash also skips the character after it, so an escaped quote does not close
            // the string. A final backslash moves i past the end and the literal counts as
            // unclosed.
            i += s[i] == '\\' ? 2 : 1;
        }
        return std::nullopt;
    }
    for (std::size_t i = q + 1; i < n;) {
        if (s[i] == Q) return i + 1;
        // A one-line string may not contain a bare newline; one after a backslash is skipped below
        // and never reaches this test.
        if (s[i] == '\n') return std::nullopt;
        i += s[i] == '\\' ? 2 : 1;
    }
    return std::nullopt;
}

// After a line break at depth 0 only blank and comment lines may follow.
bool only_blank_or_comment_lines(const Chars& s, std::size_t from) {
    std::string rest = encode(s, from, s.size());
    std::size_t start = 0;
    // The <= lets an empty last line be looked at; start then becomes size + 1 and the loop ends.
    while (start <= rest.size()) {
        std::size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        std::string_view line = std::string_view(rest).substr(start, end - start);
        // '\r' counts as blank, so lines ending in "\r\n" pass.
        const auto first = line.find_first_not_of(" \t\f\r\v");
        if (first != std::string_view::npos && line[first] != '#') return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<std::vector<MathToken>> tokenize_math_text(std::string_view text) {
    using K = MathToken::Kind;
    const Chars s = decode(text);
    const std::size_t n = s.size();
    std::vector<MathToken> out;
    // Counts round parentheses only. Inside them line breaks are ignored; square and curly
    // brackets do not have that effect.
    long depth = 0;
    std::size_t i = 0;
    while (i < n) {
        const UChar32 c = s[i];
        if (c == ' ' || c == '\t' || c == '\f') {
            ++i;
        } else if (c == '\n' || c == '\r') {
            if (depth > 0) {
                ++i;
                continue;
            }
            if (!only_blank_or_comment_lines(s, i)) return std::nullopt;
            // Nothing but blanks and comments is left, so scanning stops and goes on to the depth
            // check and the End token.
            break;
        } else if (c == '#') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '\\') {
            if (i + 1 < n && (s[i + 1] == '\n' || s[i + 1] == '\r')) {
                i += 2;
            } else {
                return std::nullopt;
            }
        } else if (ascii_digit(c) || (c == '.' && i + 1 < n && ascii_digit(s[i + 1]))) {
            // Takes letters and dots greedily and leaves judgement to read_number_literal: "2x"
            // becomes one NumberLit, which is refused there, not a 2 followed by x. A sign belongs
            // to the run only right after an e, so "1e+5" is one token and "1+5" is three.
            std::size_t j = i + 1;
            while (j < n) {
                const UChar32 d = s[j];
                if (ascii_letter(d) || ascii_digit(d) || d == '.' || d == '_' ||
                    ((d == '+' || d == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E')))
                    ++j;
                else
                    break;
            }
            out.push_back({K::NumberLit, encode(s, i, j)});
            i = j;
        } else if (ascii_letter(c) || c == '_' || (c >= 128 && alphabetic(c))) {
            std::size_t j = i + 1;
            while (j < n && (ascii_letter(s[j]) || ascii_digit(s[j]) || s[j] == '_' ||
                             (s[j] >= 128 && (alphabetic(s[j]) || numeric(s[j])))))
                ++j;
            const std::size_t len = j - i;
            const bool prefix = len <= 2 && std::all_of(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j), prefix_letter);
            // The letters are a string prefix only when a quote follows directly; otherwise "f" in
            // "f(x)" stays a name.
            if (prefix && j < n && is_quote(s[j])) {
                auto after = skip_string(s, j);
                if (!after) return std::nullopt;
                // The contents are dropped, as atom() turns any string into a constant without
                // reading its text.
                out.push_back({K::StringLit, {}});
                i = *after;
            } else {
                out.push_back({K::Ident, encode(s, i, j)});
                i = j;
            }
        } else if (is_quote(c)) {
            auto after = skip_string(s, i);
            if (!after) return std::nullopt;
            out.push_back({K::StringLit, {}});
            i = *after;
        } else {
            std::string_view op;
            for (std::string_view o : kOps3)
                if (op.empty() && ascii_run_is(s, i, o)) op = o;
            for (std::string_view o : kOps2)
                if (op.empty() && ascii_run_is(s, i, o)) op = o;
            // The view points into kOps1, which is static, so it stays valid after this statement.
            // A lone "!" is in no table and is refused below.
            if (op.empty() && c < 128 && kOps1.find(static_cast<char>(c)) != std::string_view::npos)
                op = kOps1.substr(kOps1.find(static_cast<char>(c)), 1);
            if (op.empty()) return std::nullopt;
            if (op == "(") ++depth;
            // Refuses ")" before its "(" at once; a final count alone would accept ")(".
            if (op == ")" && --depth < 0) return std::nullopt;
            out.push_back({K::Op, std::string(op)});
            i += op.size();
        }
    }
    if (depth != 0) return std::nullopt;
    // Added on every successful path, so the result is never empty, as the parser's peek()
    // requires.
    out.push_back({K::End, {}});
    return out;
}

std::optional<std::string> strip_number_underscores(std::string_view text) {
    if (text.empty()) return std::string();
    // Refusing an underscore at either end also keeps text[i - 1] and text[i + 1] below within
    // bounds.
    if (text.front() == '_' || text.back() == '_') return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '_') {
            out += text[i];
            continue;
        }
        // Each underscore needs a hexadecimal digit on both sides: "1_000" gives "1000", while
        // "1__0" is refused.
        if (!std::isxdigit(static_cast<unsigned char>(text[i - 1])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return std::nullopt;
    }
    return out;
}

// Gives an exact BigInt for plain digits, a double for a point or exponent, and a marker for a
// trailing j. Lowercasing first lets "1E5" and "2J" take the same paths as "1e5" and "2j".
std::optional<NumberValue> read_number_literal(std::string_view given) {
    std::string text(given);
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (!text.empty() && text.back() == 'j') {
        // What precedes the j must be a literal itself, so a bare "j" fails on the empty rest.
        if (!read_number_literal(std::string_view(text).substr(0, text.size() - 1))) return std::nullopt;
        // Made in place: g++ 12 takes a moved variant's other members for read unset.
        return std::optional<NumberValue>(std::in_place, ImaginaryMarker{});
    }
    auto stripped = strip_number_underscores(text);
    if (!stripped) return std::nullopt;
    const std::string& t = *stripped;
    if (!t.empty() && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // Leading zeros are allowed only when every digit is zero: "000" reads as 0, "007" is
        // refused.
        if (t.size() >= 2 && t[0] == '0' && t.find_first_not_of('0') != std::string::npos) return std::nullopt;
        return NumberValue(BigInt(t, 10));
    }
    const std::size_t e = t.find('e');
    const std::string mantissa = t.substr(0, e);
    if (e != std::string::npos) {
        std::string_view exp = std::string_view(t).substr(e + 1);
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
        // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
        if (exp.empty() || !std::all_of(exp.begin(), exp.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return std::nullopt;
    }
    // Allows only digits and one point, so "0x1f" and "1.2.3" are refused before strtod, which
    // would accept hexadecimal input.
    if (mantissa.empty() || mantissa == "." || std::count(mantissa.begin(), mantissa.end(), '.') > 1 ||
        !std::all_of(mantissa.begin(), mantissa.end(), [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; }))
        return std::nullopt;
    if (mantissa.find('.') == std::string::npos && e == std::string::npos) return std::nullopt;
    // strtod rounds correctly, overflows to infinity and underflows to zero.
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // strtod follows the decimal point of the C locale. Where that is not '.', it stops early and
    // the literal is refused instead of being cut short.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return NumberValue(d);
}

}  // namespace vo
