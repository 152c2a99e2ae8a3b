// A value in a worded question is read by one grammar, whole, or left out:
// an optional sign, digits with an optional point and exponent, and an
// optional unit of the input's kind, touched on each side only by a blank,
// the end, "=" or clause punctuation followed by a blank. Each case puts one
// character, drawn from all of Unicode, ASCII letters, digits, marks and
// blanks included, into or over every place of a value, and judges the
// answer against the value's one true reading, worked out here from the
// grammar alone: the value read with its meaning, or absent from the form.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

#include "ask_support.h"
#include "../../vo-engine/tests/unread_characters.h"
#include "sweep_sample.h"

namespace ee::value_grammar_test {
namespace {

// The unit a fixture's value is written in: its names and their scale to SI.
struct GrammarUnit {
    std::vector<std::u32string> names;  // none: the input takes a pure number
};

// A question with one value written as "{}", its input, and the asked result
// as a closed form of the value in SI.
struct GrammarFixture {
    std::string question;
    std::string input;
    std::u32string value;  // the value as a plain question writes it
    GrammarUnit unit;
    std::string output;
    std::function<double(double)> closed_form;
};

const std::vector<GrammarFixture>& grammar_fixtures() {
    static const std::vector<GrammarFixture> table = {
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = {}. Find the output voltage.", "Vin",
         U"-0.45 V", {{U"V"}}, "Vout", [](double v) { return -33.0 / 10.0 * v; }},
        {"Find the output of a voltage divider with Vin = 12 V, R1 = {} and R2 = 2 kohm.", "R1", U"1.5 kohm",
         {{U"ohm", U"\u03a9"}}, "Vout", [](double r) { return 12.0 * 2000.0 / (r + 2000.0); }},
        {"Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = {}, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.", "WL",
         U"12", {}, "ID", [](double w) { return 0.5 * 200e-6 * w * 1.3 * 1.3; }},
    };
    return table;
}

bool grammar_blank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool grammar_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The SI prefixes, longest first.
const std::vector<std::pair<std::u32string, double>>& grammar_prefixes() {
    static const std::vector<std::pair<std::u32string, double>> table = {
        {U"da", 1e1}, {U"y", 1e-24}, {U"z", 1e-21}, {U"a", 1e-18}, {U"f", 1e-15}, {U"p", 1e-12},
        {U"n", 1e-9}, {U"u", 1e-6}, {U"\u00b5", 1e-6}, {U"\u03bc", 1e-6}, {U"m", 1e-3}, {U"c", 1e-2},
        {U"d", 1e-1}, {U"h", 1e2}, {U"k", 1e3}, {U"M", 1e6}, {U"G", 1e9}, {U"T", 1e12},
        {U"P", 1e15}, {U"E", 1e18}, {U"Z", 1e21}, {U"Y", 1e24}, {U"", 1.0},
    };
    return table;
}

std::string grammar_utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) vo::text::append_utf8(out, c);
    return out;
}

// The one true reading of a value written as `s` and followed in the
// question by `tail`: its value in SI, or none when it is no whole value.
// Characters that look like ASCII text are read as that text.
std::optional<double> true_reading(const std::u32string& written, const std::u32string& tail, const GrammarUnit& unit) {
    std::u32string s;
    for (char32_t c : written) {
        if (const auto look = vo::testing::read_as_ascii().find(c); look != vo::testing::read_as_ascii().end())
            for (char a : look->second) s += static_cast<char32_t>(a);
        else
            s += c == 0x2126 ? char32_t{0x03A9} : c;
    }
    s += tail;
    std::size_t p = 0;
    while (p < s.size() && grammar_blank(s[p])) ++p;
    std::u32string number;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
        number += s[p++];
        while (p < s.size() && grammar_blank(s[p])) ++p;
    }
    const std::size_t digits_from = p;
    while (p < s.size() && grammar_digit(s[p])) number += s[p++];
    if (p + 1 < s.size() && s[p] == '.' && grammar_digit(s[p + 1])) {
        number += s[p++];
        while (p < s.size() && grammar_digit(s[p])) number += s[p++];
    }
    if (p == digits_from) return std::nullopt;
    if (p + 1 < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t e = p + 1;
        if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
        if (e < s.size() && grammar_digit(s[e])) {
            while (e < s.size() && grammar_digit(s[e])) ++e;
            number += s.substr(p, e - p);
            p = e;
        }
    }
    const std::optional<double> x = vo::text::parse_decimal_literal(grammar_utf8(number));
    if (!x) return std::nullopt;
    double si = *x;
    std::size_t q = p;
    while (q < s.size() && grammar_blank(s[q])) ++q;
    if (unit.names.empty()) {
        // A pure number may be a percentage.
        if (q < s.size() && s[q] == '%') {
            si *= 0.01;
            p = q + 1;
        }
    } else {
        std::size_t end = q;
        while (end < s.size() && !grammar_blank(s[end]) && std::u32string_view(U",;:.!?").find(s[end]) == std::u32string::npos)
            ++end;
        const std::u32string word = s.substr(q, end - q);
        std::optional<double> factor;
        for (const auto& [prefix, scale] : grammar_prefixes())
            for (const std::u32string& name : unit.names)
                if (!factor && word == prefix + name) factor = scale;
        if (!factor) return std::nullopt;
        si *= *factor;
        p = end;
    }
    // What may follow the value before the question's own text: blanks, and
    // one clause punctuation mark followed by a blank.
    const std::size_t own_end = s.size() - tail.size();
    bool punctuated = false;
    for (std::size_t k = p; k < own_end; ++k) {
        if (grammar_blank(s[k])) continue;
        const bool punct = std::u32string_view(U",;:.!?").find(s[k]) != std::u32string::npos;
        if (!punct || punctuated || !(k + 1 < s.size() && grammar_blank(s[k + 1]))) return std::nullopt;
        punctuated = true;
    }
    // The question's own text goes on with a separator (", ", ". ", " and").
    if (p == own_end && !(grammar_blank(s[p]) || (p + 1 < s.size() && grammar_blank(s[p + 1])))) return std::nullopt;
    return si;
}

struct GrammarAsked {
    std::string outcome;
    bool holds_input = false;
    std::optional<double> form_value;  // the input's value in the form, in SI
    double value = std::nan("");
    std::string message;
    std::string dump;
};

// A form value "-0.45 V" or "1.5 kohm" or a number, in SI as the oracle reads it.
std::optional<double> grammar_form_si(const vo::Json& value, const GrammarUnit& unit) {
    if (value.is_number()) return vo::text::json_number_to_double(value.number_text());
    if (!value.is_string()) return std::nullopt;
    std::u32string s;
    const std::string& text = value.as_string();
    for (std::size_t pos = 0; pos < text.size();) s += vo::text::next_scalar(text, pos);
    return true_reading(s, U" ", unit);
}

GrammarAsked ask_grammar(const GrammarFixture& f, const std::string& written) {
    const vo::Json r = vo::ask_question(model(), fmt::format(fmt::runtime(f.question), written));
    GrammarAsked a;
    a.dump = r.dump();
    a.outcome = ask_test::text_field(r, "outcome");
    a.message = ask_test::text_field(r, "message");
    for (const vo::Json* inputs : ask_test::handed_back_inputs(r)) {
        if (const vo::Json* v = inputs->find(f.input)) {
            a.holds_input = true;
            a.form_value = grammar_form_si(*v, f.unit);
        }
    }
    a.value = ask_test::answered_value(r, f.output).value_or(std::nan(""));
    return a;
}

bool grammar_close(double got, double expected) { return std::abs(got - expected) <= 1e-9 * std::abs(expected); }

// Every ASCII character, and from the rest of Unicode every character that
// reads as ASCII text, a few that a value's neighbours meet, and every 9973rd code point.
std::vector<char32_t> grammar_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0; c < 0x80; ++c) out.push_back(c);
    for (const auto& [c, text] : vo::testing::read_as_ascii()) out.push_back(c);
    for (char32_t c : {0xA0u, 0xADu, 0xB0u, 0xB1u, 0xB2u, 0xB5u, 0x2126u, 0x03A9u, 0x03BCu, 0x0301u, 0x20D2u, 0x2248u,
                       0x200Bu, 0x202Eu, 0x0661u, 0xFF11u, 0x2160u, 0x041Eu, 0x0456u, 0x03FCu, 0x2220u, 0x2030u})
        out.push_back(c);
    for (char32_t c = 0x80; c <= 0x10FFFF; c += 9973) out.push_back(c);
    return out;
}

// Where a character goes: before each character of the value and after the
// last (put in), and over each character (put for it).
std::vector<std::u32string> grammar_placements(const std::u32string& value, char32_t c) {
    std::vector<std::u32string> out;
    for (std::size_t k = 0; k <= value.size(); ++k) out.push_back(value.substr(0, k) + c + value.substr(k));
    for (std::size_t k = 0; k < value.size(); ++k) {
        std::u32string over = value;
        over[k] = c;
        out.push_back(over);
    }
    return out;
}

// The template's text right after the value.
std::u32string grammar_tail(const GrammarFixture& f) {
    const std::string after = f.question.substr(f.question.find("{}") + 2, 2);
    std::u32string out;
    for (std::size_t pos = 0; pos < after.size();) out += vo::text::next_scalar(after, pos);
    return out;
}

TEST(AskValueGrammar, AValueIsReadWholeOrLeftOut) {
    const std::vector<char32_t> characters = sweep::sampled(grammar_characters());
    std::size_t failures = 0, cases = 0, k = 0;
    for (char32_t c : characters) {
        // Each character goes into one fixture, in turn.
        for (std::size_t fi = 0; fi < grammar_fixtures().size(); ++fi) {
            if (fi != k % grammar_fixtures().size()) continue;
            const GrammarFixture& f = grammar_fixtures()[fi];
            for (const std::u32string& placed : grammar_placements(f.value, c)) {
                ++cases;
                const std::optional<double> truth = true_reading(placed, grammar_tail(f), f.unit);
                const std::string written = grammar_utf8(placed);
                const GrammarAsked a = ask_grammar(f, written);
                std::string fault;
                if (truth) {
                    if (a.outcome == "SOLVED" && !grammar_close(a.value, f.closed_form(*truth)))
                        fault = fmt::format("answered {} for the closed form {} of {}", a.value, f.closed_form(*truth), *truth);
                    else if (a.holds_input && !(a.form_value && grammar_close(*a.form_value, *truth)))
                        fault = fmt::format("the form holds another value than {}", *truth);
                } else if (a.outcome == "SOLVED" || a.holds_input) {
                    fault = "is no whole value, yet it is read";
                }
                if (!fault.empty() && ++failures <= 25)
                    ADD_FAILURE() << fmt::format("U+{:04X} in '{}' of '{}': {}\n{}", static_cast<std::uint32_t>(c),
                                                 written, f.question, fault, a.dump);
            }
        }
        ++k;
    }
    EXPECT_EQ(failures, 0u) << "of " << cases << " cases";
}

}  // namespace
}  // namespace ee::value_grammar_test
