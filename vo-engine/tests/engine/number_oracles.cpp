#include "number_oracles.h"

#include <cmath>
#include <limits>
#include <regex>
#include <string>

#include "vo/text.h"
#include "vo/typed_number.h"

namespace vo {

std::optional<double> float_text_by_grammar(std::string_view text) {
    static const std::regex special("([+-]?)(inf|infinity|nan)", std::regex::icase);
    static const std::regex number(
        "[+-]?([0-9](_?[0-9])*(\\.([0-9](_?[0-9])*)?)?|\\.[0-9](_?[0-9])*)([eE][+-]?[0-9](_?[0-9])*)?");
    const std::string t(text::trim(text));
    std::smatch parts;
    if (std::regex_match(t, parts, special)) {
        if (parts[2].length() == 3 && (t.back() | 0x20) == 'n') return std::numeric_limits<double>::quiet_NaN();
        return parts[1] == "-" ? -HUGE_VAL : HUGE_VAL;
    }
    if (!std::regex_match(t, number)) return std::nullopt;
    std::string digits;
    for (const char c : t)
        if (c != '_') digits.push_back(c);
    return text::parse_decimal_literal(digits);
}

namespace {

// A literal as a box reads it: any minus sign, "_" between digits, or the
// words inf and nan.
std::optional<double> typed_literal(std::string_view t) {
    if (const auto d = text::parse_typed_decimal(t)) return d;
    return text::parse_decimal_literal(t);
}

}  // namespace

// White space only at the ends and around the "/": the text with it removed
// there must hold none, or digits apart would be joined.
std::optional<double> plain_number_by_steps(std::string_view text) {
    const std::string t = text::remove_whitespace(text);
    const auto spaced = [](std::string_view part) { return text::remove_whitespace(part).size() != part.size(); };
    const std::string_view trimmed = text::trim(text);
    if (const std::size_t slash = t.find('/'); slash != std::string::npos) {
        const std::size_t typed_slash = trimmed.find('/');
        if (spaced(text::trim(trimmed.substr(0, typed_slash))) || spaced(text::trim(trimmed.substr(typed_slash + 1))))
            return std::nullopt;
        const auto top = typed_literal(std::string_view(t).substr(0, slash));
        const auto bottom = typed_literal(std::string_view(t).substr(slash + 1));
        if (top && bottom && *bottom != 0.0) return *top / *bottom;
        return std::nullopt;
    }
    if (spaced(trimmed)) return std::nullopt;
    for (std::size_t i = 0; i < t.size();) {
        const char32_t c = text::next_scalar(t, i);
        if (text::is_alphabetic(c) && c != 'e' && c != 'E') return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    return typed_literal(t);
}

}  // namespace vo
