/*
 * Turns question tokens into values with units, signs and lists, and decides whether two such
 * values agree. Units are read by trying ever longer runs of tokens; unit_tokens marks the tokens
 * found that way, and value_beside_sign and written_value need those marks for the same token
 * list. Lists go through read_number_list, first as JSON and then with a scanner of its own.
 * Numbers are compared relative to their size, more loosely in values_agree than in numbers_agree.
 * No state is kept between calls.
 */
#include "ask_values.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "vo/text.h"
#include "vo/utf8.h"

namespace vo::ask {
namespace {

// A list read as JSON nests at most three levels of brackets.
bool is_number_list_element(int depth, const Json& value) {
    if (value.is_number()) return true;
    // Items of the outer list come in at depth 0. Arrays at depths 0 and 1 pass, which with the
    // outer one makes three levels.
    if (!value.is_array() || depth + 1 > 2 || value.as_array().size() > kMaxListElements) return false;
    return std::all_of(value.as_array().begin(), value.as_array().end(),
                       [&](const Json& e) { return is_number_list_element(depth + 1, e); });
}

bool is_run_char(char32_t c) { return (c >= '0' && c <= '9') || (c != 0 && std::u32string_view(U"+-.eE").find(c) != std::u32string_view::npos); }

// Reads lists that standard JSON refuses, such as "[1, 2,]" with its trailing comma. p starts on
// the opening bracket and on success ends just past the closing one, which is how a nested call
// hands the position back. After a failure p must not be relied on.
std::optional<Json> scan_number_list(const std::u32string& chars, std::size_t& p, int depth) {
    if (depth > 3 || p >= chars.size() || chars[p] != U'[') return std::nullopt;
    ++p;
    Json::Array list;
    auto skip_space = [&] {
        while (p < chars.size() && text::is_white_space(chars[p])) ++p;
        return p < chars.size();
    };
    for (;;) {
        if (!skip_space()) return std::nullopt;
        if (chars[p] == U']') {
            ++p;
            return Json::array(std::move(list));
        }
        if (chars[p] == U'[') {
            auto nested = scan_number_list(chars, p, depth + 1);
            if (!nested) return std::nullopt;
            list.push_back(std::move(*nested));
        } else {
            std::string run;
            while (p < chars.size() && is_run_char(chars[p])) run += static_cast<char>(chars[p++]);
            const std::optional<double> x = run.empty() ? std::nullopt : text::parse_decimal_literal(run);
            if (!x || !std::isfinite(*x)) return std::nullopt;
            list.push_back(Json::number(*x));
        }
        if (list.size() > kMaxListElements) return std::nullopt;
        if (!skip_space()) return std::nullopt;
        // An item must be followed by a comma or the closing bracket, so "[1 2]" is refused.
        if (chars[p] == U',') ++p;
        else if (chars[p] != U']') return std::nullopt;
    }
}

std::u32string scalars(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out += text::next_scalar(s, i);
    return out;
}

// A string read as a list, or else as the list of its bracketed text ("5" is [5]).
std::optional<Json> string_as_list(const std::string& s) {
    if (auto list = read_number_list(s)) return list;
    return read_number_list("[" + s + "]");
}

// Objects agree whatever the order of their members: equal sizes, and each member of a matched in
// b. Other values, arrays included, are left to Json's own ==.
bool json_equal_loose(const Json& a, const Json& b) {
    if (!a.is_object() || !b.is_object()) return a == b;
    const auto& ma = a.as_object();
    const auto& mb = b.as_object();
    if (ma.size() != mb.size()) return false;
    return std::all_of(ma.begin(), ma.end(), [&](const Json::Member& m) {
        const Json* other = b.find(m.first);
        return other && json_equal_loose(m.second, *other);
    });
}

}  // namespace

bool close_enough(double a, double b, double tolerance) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    // The gap allowed grows with the larger number: at 1000 and a tolerance of 1e-9 it is about
    // 1e-6. Zero therefore agrees with 0 but not with 1e-12.
    return std::fabs(a - b) <= std::max({std::fabs(a), std::fabs(b), 1e-300}) * tolerance;
}

std::optional<double> finite_number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const std::optional<double> x = text::parse_decimal_literal(value.number_text());
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// Keeps the longest run that parses. For "5 m/s" it takes "m", passes over "m/" because it ends in
// an operator, and then takes "m/s" with a count of 3 tokens. If a longer run fails, the shorter
// one stands.
std::optional<UnitReading> read_unit_after(const std::vector<QuestionToken>& tokens, std::size_t k) {
    std::optional<UnitReading> found;
    std::string buffer;
    for (std::size_t i = 1; i <= kMaxUnitTokens && k + i < tokens.size(); ++i) {
        const QuestionToken& t = tokens[k + i];
        // A space may part the number from its unit, but inside the unit it ends the reading.
        if (i >= 2 && t.space_before) break;
        if (t.kind == TokenKind::Group) break;
        if (t.kind == TokenKind::Symbol) {
            if (i == 1 ? (t.text != "%" && t.text != "°")
                       : std::string_view("/^*()°%-").find(t.text) == std::string_view::npos)
                break;
        }
        // A number right after the number is no unit; further on it can be an exponent, as in
        // "m^2".
        if (t.kind == TokenKind::Number && i == 1) break;
        buffer += t.raw;
        if (std::string_view("(*-/^").find(buffer.back()) != std::string_view::npos) continue;
        if (auto unit = parse_unit(buffer)) found = UnitReading{buffer, i, *unit};
    }
    return found;
}

std::optional<UnitReading> second_unit_after(const std::vector<QuestionToken>& tokens, std::size_t k,
                                             const UnitReading& first) {
    auto second = read_unit_after(tokens, k + first.tokens);
    if (second && second->unit.dim == first.unit.dim) return second;
    return std::nullopt;
}

// k is the token to test, not the number before it; an index past the end gives false.
bool is_percent_after(const std::vector<QuestionToken>& tokens, std::size_t k) {
    return k < tokens.size() && (tokens[k].raw == "%" || tokens[k].text == "percent");
}

// Callers add the unit's offset themselves, as read_slot does.
double typed_in_si(const QuestionToken& number, const Unit& unit) {
    return scaled_to_si(unit, number.value, number.raw);
}

double typed_percent(const QuestionToken& number) {
    // "%" is a unit of the table, so a percentage is read as any unit is.
    return typed_in_si(number, parse_unit("%").value());
}

// Finds the number a sign belongs to, looking after the sign first and then before it. In the
// result, first to last spans the sign with its brackets, value is the number's index, and before
// is true when the sign stands in front. s must be a valid index and in_unit as long as tokens.
std::optional<SignBeside> value_beside_sign(const std::vector<QuestionToken>& tokens,
                                            const std::vector<std::uint8_t>& in_unit, std::size_t s) {
    const std::size_t n = tokens.size();
    auto symbol = [&](std::size_t k, std::string_view set) {
        return k < n && tokens[k].kind == TokenKind::Symbol && tokens[k].raw.size() == 1 &&
               set.find(tokens[k].raw[0]) != std::string_view::npos;
    };
    // A math sign or dash this reader does not know ("±", "∓", "⸺") is one
    // too; a look-alike it reads as another ("×" as "*") is not.
    auto other_sign = [&](std::size_t k) {
        if (tokens[k].kind != TokenKind::Symbol || tokens[k].typed.size() < 2 || tokens[k].raw != tokens[k].typed)
            return false;
        std::size_t pos = 0;
        const auto c = static_cast<UChar32>(text::next_scalar(tokens[k].typed, pos));
        return pos == tokens[k].typed.size() && (u_charType(c) == U_MATH_SYMBOL || u_charType(c) == U_DASH_PUNCTUATION);
    };
    if (!symbol(s, "+-") && !other_sign(s)) return std::nullopt;
    SignBeside beside{s, s, 0, true};
    const bool bracketed = s > 0 && ((symbol(s - 1, "(") && symbol(s + 1, ")")) || (symbol(s - 1, "{") && symbol(s + 1, "}")));
    // A sign in tight brackets, "(-)" or "{-}", is taken as one piece with them.
    if (bracketed && !tokens[s].space_before && !tokens[s + 1].space_before) {
        beside.first = s - 1;
        beside.last = s + 1;
    }
    std::size_t k = beside.last + 1;
    while (symbol(k, "({[")) ++k;
    if (k < n && tokens[k].kind == TokenKind::Number) {
        // A plus directly before a number leaves its value unchanged, so there is nothing to
        // report.
        if (tokens[s].raw == "+" && k == s + 1) return std::nullopt;
        beside.value = k;
        return beside;
    }
    // A sign joined to the following word with no space on either side is a hyphen, as in
    // "low-pass".
    if (k < n && k == s + 1 && tokens[k].kind == TokenKind::Word && !tokens[k].space_before && !tokens[s].space_before)
        return std::nullopt;
    // "- R2 = 2 kohm": a dash that opens a statement parts it from the one before.
    if (k + 1 < n && tokens[k].kind == TokenKind::Word && symbol(k + 1, "=:")) return std::nullopt;
    // "Vin = 2.2 V — what is the code?": a dash set apart before a word goes
    // on the sentence. A minus sign is no dash of prose.
    if (k == s + 1 && k < n && tokens[k].kind == TokenKind::Word && tokens[s].space_before && tokens[k].space_before) {
        std::size_t pos = 0;
        const char32_t typed = text::next_scalar(tokens[s].typed, pos);
        if (u_charType(static_cast<UChar32>(typed)) == U_DASH_PUNCTUATION) return std::nullopt;
    }
    // Looking back, closing brackets and then unit tokens are stepped over: from the sign in "(5
    // V) -" the search reaches 5.
    std::size_t b = beside.first;
    while (b > 0 && symbol(b - 1, ")}]")) --b;
    while (b > 0 && in_unit[b - 1]) --b;
    if (b == 0 || tokens[b - 1].kind != TokenKind::Number) return std::nullopt;
    beside.value = b - 1;
    beside.before = false;
    return beside;
}

bool is_operator_sign(const QuestionToken& token) {
    return token.kind == TokenKind::Symbol &&
           (token.raw == "/" || token.raw == "+" || token.raw == "*" || token.raw == "|");
}

std::vector<std::uint8_t> unit_tokens(const std::vector<QuestionToken>& tokens) {
    std::vector<std::uint8_t> in_unit(tokens.size(), 0);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == TokenKind::Number) {
            if (const auto unit = read_unit_after(tokens, k))
                std::fill_n(in_unit.begin() + static_cast<std::ptrdiff_t>(k + 1), unit->tokens, 1);
        } else if (is_operator_sign(tokens[k]) && k > 0 && k + 1 < tokens.size() && !tokens[k].space_before &&
                   !tokens[k + 1].space_before && tokens[k - 1].kind == TokenKind::Word &&
                   tokens[k + 1].kind == TokenKind::Word) {
            // Covers a unit written without a number, as in "speed in km/h". This branch marks
            // only the operator and leaves the words on both sides as they are.
            if (parse_unit(tokens[k - 1].raw + tokens[k].raw + tokens[k + 1].raw)) in_unit[k] = 1;
        }
    }
    return in_unit;
}

std::string written_value(const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& in_unit,
                          std::size_t t) {
    std::string out = tokens[t].typed;
    // Tokens are joined with spaces, so "5 m/s" comes out as "5 m / s". The first unmarked token
    // ends the value.
    for (std::size_t q = t + 1; q < tokens.size() && in_unit[q]; ++q) out += " " + tokens[q].typed;
    return out;
}

std::optional<Json> read_number_list(std::string_view input) {
    std::string t(text::trim(input));
    // Round brackets become square ones, so that "(1, 2)" reads as a list.
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        t.front() = '[';
        t.back() = ']';
    }
    // Once the text parses as JSON the result is final: [1, "a"] is refused here and does not go
    // on to the scanner. A bare "5" is refused too, which is why string_as_list tries again with
    // brackets.
    if (auto parsed = parse_json(t)) {
        const Json& v = *parsed;
        if (!v.is_array() || v.as_array().size() > kMaxListElements) return std::nullopt;
        for (const Json& e : v.as_array())
            if (!is_number_list_element(0, e)) return std::nullopt;
        return v;
    }
    const std::u32string chars = scalars(text::trim(t));
    std::size_t p = 0;
    auto list = scan_number_list(chars, p, 0);
    if (!list || p != chars.size()) return std::nullopt;
    return list;
}

bool numbers_agree(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        const auto x = finite_number(a);
        const auto y = finite_number(b);
        return x && y && close_enough(*x, *y, 1e-9);
    }
    if (a.is_array() && b.is_array()) {
        const auto& la = a.as_array();
        const auto& lb = b.as_array();
        if (la.size() != lb.size()) return false;
        for (std::size_t i = 0; i < la.size(); ++i)
            if (!numbers_agree(la[i], lb[i])) return false;
        return true;
    }
    return false;
}

bool same_dimension(const Unit& a, const Unit& b) { return a.dim == b.dim; }

bool is_dimensionless(const Unit& u) {
    return std::all_of(u.dim.begin(), u.dim.end(), [](const Frac& f) { return f.num == 0; });
}

Json input_value_to_json(const InputValue& value) {
    if (value.is_text()) return Json::string(value.as_text());
    if (value.is_int()) return Json::number(value.as_int());
    if (value.is_float()) return Json::number(value.as_float());
    return value.as_json();
}

// Looks only as far as the shorter list, so values_agree compares the sizes first. Numbers agree
// by value, "1.0" with "1"; other tokens need the same raw text.
bool tokens_agree(const std::vector<QuestionToken>& a, const std::vector<QuestionToken>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].kind == TokenKind::Number && b[i].kind == TokenKind::Number) {
            if (!close_enough(a[i].value, b[i].value, 1e-9)) return false;
        } else if (a[i].raw != b[i].raw) {
            return false;
        }
    }
    return true;
}

// Compares documented inputs at 1e-6, looser than the 1e-9 used to locate them. In SI mode only
// the "si" members count, and a side without one disagrees.
bool values_agree(const Json& a, const Json& b, bool si_mode) {
    if (si_mode) {
        const Json* sa = a.is_object() ? a.find("si") : nullptr;
        const Json* sb = b.is_object() ? b.find("si") : nullptr;
        if (!sa || !sb) return false;
        const auto x = finite_number(*sa);
        const auto y = finite_number(*sb);
        return x && y && close_enough(*x, *y, 1e-6);
    }
    if (a.is_number() && b.is_number()) {
        const auto x = finite_number(a);
        const auto y = finite_number(b);
        return x && y && close_enough(*x, *y, 1e-6);
    }
    if (a.is_string() && b.is_string()) {
        // Lists are tried first, so "1, 2" agrees with "[1, 2]". Text that is no list, such as "5
        // km", is compared token by token.
        const auto la = string_as_list(a.as_string());
        const auto lb = string_as_list(b.as_string());
        if (la && lb) return values_agree(*la, *lb, false);
        const auto ta = tokenize_question(a.as_string());
        const auto tb = tokenize_question(b.as_string());
        return ta.size() == tb.size() && tokens_agree(ta, tb);
    }
    if (a.is_array() && b.is_array()) {
        const auto& la = a.as_array();
        const auto& lb = b.as_array();
        if (la.size() != lb.size()) return false;
        for (std::size_t i = 0; i < la.size(); ++i)
            if (!values_agree(la[i], lb[i], false)) return false;
        return true;
    }
    if (a.is_string() && b.is_array()) {
        const auto la = string_as_list(a.as_string());
        return la && values_agree(*la, b, false);
    }
    // Swapped so that the case above handles both orders.
    if (a.is_array() && b.is_string()) return values_agree(b, a, false);
    return json_equal_loose(a, b);
}

}  // namespace vo::ask
