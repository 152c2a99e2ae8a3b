// A sign is never punctuation, and nothing set apart between a symbol and
// its value is passed over. Signs are drawn from every dash of Unicode and
// every character named a minus, blanks from every White_Space character,
// brackets from every opening and closing pair; each is put in every place
// between a statement's sign and its value, and each case is judged by the
// grammar of a value written here: the value read with its meaning and sign,
// or absent from the form with the card naming what stands there.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/printing.h"
#include "vo/text.h"

#include "../../vo-engine/tests/unread_characters.h"
#include "sweep_sample.h"

namespace ee::signs_apart_test {
namespace {

using vo::testing::utf8_char;

// A question whose statement of one input is written as "{}" ("Vin = 0.45 V"
// is "Vin" then "{}"), the value's magnitude, and the asked result as a
// closed form of the value in SI.
struct SignFixture {
    std::string question;
    std::string input;
    std::string magnitude;  // as written: "0.45 V"
    double si;              // its value in SI
    std::string output;
    std::function<double(double)> closed_form;
};

const std::vector<SignFixture>& sign_fixtures() {
    static const std::vector<SignFixture> table = {
        {"An inverting amplifier has Vin{} and Rin = 10 kohm, Rf = 33 kohm. Find the output voltage.", "Vin",
         "0.45 V", 0.45, "Vout", [](double v) { return -3.3 * v; }},
        {"A voltage divider has Vin{} and R1 = 1 kohm, R2 = 2 kohm. What is the output voltage?", "Vin", "12 V", 12.0,
         "Vout", [](double v) { return v * 2.0 / 3.0; }},
        {"A second-order system has zeta{} and wn = 10 rad/s. Find the percent overshoot.", "zeta", "0.35", 0.35,
         "percent_overshoot",
         [](double z) { return 100.0 * std::exp(-z * std::numbers::pi / std::sqrt(1.0 - z * z)); }},
    };
    return table;
}

// The characters a sign is drawn from: every dash, and every character whose
// name says it is a minus.
std::vector<char32_t> sign_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto u = static_cast<UChar32>(c);
        if (u_charType(u) == U_DASH_PUNCTUATION) {
            out.push_back(c);
            continue;
        }
        char name[128];
        UErrorCode status = U_ZERO_ERROR;
        u_charName(u, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
        if (U_SUCCESS(status) && std::string_view(name).find("MINUS") != std::string_view::npos) out.push_back(c);
    }
    return out;
}

std::vector<char32_t> blank_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) out.push_back(c);
    return out;
}

// Every opening bracket with the closing one it pairs with.
std::vector<std::pair<char32_t, char32_t>> bracket_pairs() {
    std::vector<std::pair<char32_t, char32_t>> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto u = static_cast<UChar32>(c);
        if (u_charType(u) != U_START_PUNCTUATION) continue;
        const auto close = static_cast<char32_t>(u_getBidiPairedBracket(u));
        if (close != c && u_charType(static_cast<UChar32>(close)) == U_END_PUNCTUATION) out.emplace_back(c, close);
    }
    return out;
}

// The sign a character gives a value when the grammar gives it one: a minus
// read as the ASCII one, or none when it is no sign this reader knows.
bool reads_as_minus(char32_t c) {
    const auto look = vo::testing::read_as_ascii().find(c);
    return c == '-' || (look != vo::testing::read_as_ascii().end() && look->second == "-");
}

// The brackets a value may be written in, glued around it.
bool value_bracket(char32_t open) { return open == '(' || open == '{'; }

// The one true reading of a statement: the value in SI, or none (absent),
// with the characters of which the card must name one.
struct TrueReading {
    std::optional<double> value;
    std::vector<char32_t> named;
};

struct SignCase {
    std::string statement;  // after the symbol: " = - (0.45 V)"
    TrueReading truth;
};

// The places a sign takes around a value, for one sign, blank and bracket pair.
std::vector<SignCase> sign_cases(const SignFixture& f, char32_t sign, char32_t blank, std::pair<char32_t, char32_t> br) {
    const std::string s = utf8_char(sign), b = utf8_char(blank), o = utf8_char(br.first), c = utf8_char(br.second);
    const std::string m = f.magnitude;
    const bool minus = reads_as_minus(sign);
    // A bracket that is no value's own breaks the value too, and may be named instead.
    std::vector<char32_t> around = {sign};
    if (!value_bracket(br.first)) around.insert(around.end(), {br.first, br.second});
    std::vector<SignCase> out = {
        // Apart from a bracketed value: no sign of it.
        {" = " + s + b + o + m + c, {std::nullopt, around}},
        // In brackets of its own, apart or glued: no sign of the value.
        {" = " + o + s + c + b + m, {std::nullopt, around}},
        {" = " + o + s + c + m, {std::nullopt, around}},
        // Apart from its digits right after "=": the value's sign when it is a minus.
        {" = " + s + b + m, minus ? TrueReading{-f.si, {}} : TrueReading{std::nullopt, {sign}}},
    };
    // After the value, set apart before a word ("0.45 V - and"): a dash of
    // prose that is known goes on the sentence; a minus sign is no dash, and
    // an unknown one breaks the value.
    const bool prose = minus && u_charType(static_cast<UChar32>(sign)) == U_DASH_PUNCTUATION;
    out.push_back({" = " + m + b + s, prose ? TrueReading{f.si, {}} : TrueReading{std::nullopt, {sign}}});
    return out;
}

std::optional<double> form_si(const vo::Json& value) {
    if (value.is_number()) return vo::text::json_number_to_double(value.number_text());
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.as_string();
    const std::size_t blank = text.find(' ');
    return vo::text::parse_decimal_literal(text.substr(0, blank));
}

bool close_to(double got, double expected) { return std::abs(got - expected) <= 1e-9 * std::abs(expected); }

// How a card may name a character: quoted as it stands, or by its code point.
bool card_names(const std::string& message, char32_t c) {
    return message.find(utf8_char(c)) != std::string::npos ||
           message.find(vo::text::code_point_name(c)) != std::string::npos;
}

// The fault of the answer to `question` against its one true reading, or empty.
std::string judge(const std::string& question, const std::string& input, const TrueReading& truth,
                  const std::string& output, const std::function<double(double)>& closed_form) {
    const vo::Json r = vo::ask_question(model(), question);
    const std::string outcome = ask_test::text_field(r, "outcome");
    const std::string message = ask_test::text_field(r, "message");
    std::optional<double> held;
    bool holds = false;
    for (const vo::Json* inputs : ask_test::handed_back_inputs(r))
        if (const vo::Json* v = inputs->find(input)) {
            holds = true;
            held = form_si(*v);
        }
    if (truth.value) {
        const std::optional<double> got = ask_test::answered_value(r, output);
        if (outcome == "SOLVED" && !(got && close_to(*got, closed_form(*truth.value))))
            return fmt::format("answered {} for {}\n{}", got.value_or(NAN), *truth.value, r.dump());
        if (holds && !(held && close_to(*held, *truth.value)))
            return fmt::format("the form holds {} for {}\n{}", held.value_or(NAN), *truth.value, r.dump());
        if (outcome != "SOLVED" && !holds) return "the value is not read\n" + r.dump();
        return "";
    }
    if (outcome == "SOLVED" || holds) return "the value is read\n" + r.dump();
    if (!truth.named.empty() &&
        std::none_of(truth.named.begin(), truth.named.end(), [&](char32_t c) { return card_names(message, c); }))
        return "the card does not name what stands there: " + message;
    return "";
}

std::string with_statement(const std::string& question, const std::string& statement) {
    return fmt::format(fmt::runtime(question), statement);
}

TEST(AskSignsApart, ASignIsTheValuesOrLeavesItOutNamed) {
    const std::vector<char32_t> signs = sign_characters();
    const std::vector<char32_t> blanks = blank_characters();
    std::vector<std::pair<char32_t, char32_t>> brackets = bracket_pairs();
    ASSERT_GT(signs.size(), 30u);
    ASSERT_GE(blanks.size(), 20u);
    ASSERT_GT(brackets.size(), 50u);
    std::size_t failures = 0, cases = 0, turn = 0, seen = 0;
    for (char32_t sign : signs)
        for (char32_t blank : blanks) {
            // Every sign meets round and curly brackets and, in turn, every
            // other pair; the places with no bracket or no blank in them are
            // asked once for each blank or each bracket.
            const std::pair<char32_t, char32_t> round{'(', ')'}, curly{'{', '}'};
            const std::vector<std::pair<char32_t, char32_t>> pairs = {round, curly, brackets[turn % brackets.size()]};
            for (std::size_t bi = 0; bi < pairs.size(); ++bi) {
                const SignFixture& f = sign_fixtures()[(turn + turn / pairs.size()) % sign_fixtures().size()];
                ++turn;
                const std::vector<SignCase> placed = sign_cases(f, sign, blank, pairs[bi]);
                for (std::size_t fi = 0; fi < placed.size(); ++fi) {
                    const bool glued = fi == 2, unbracketed = fi >= 3;
                    if ((glued && blank != blanks.front()) || (unbracketed && bi != 0)) continue;
                    const SignCase& c = placed[fi];
                    if (!sweep::taken(seen++)) continue;
                    ++cases;
                    const std::string q = with_statement(f.question, c.statement);
                    const std::string fault = judge(q, f.input, c.truth, f.output, f.closed_form);
                    if (!fault.empty() && ++failures <= 25)
                        ADD_FAILURE() << fmt::format("sign U+{:04X}, blank U+{:04X}: '{}': {}",
                                                     static_cast<std::uint32_t>(sign), static_cast<std::uint32_t>(blank),
                                                     vo::text::shown_text(q), fault);
                }
            }
        }
    EXPECT_EQ(failures, 0u) << "of " << cases << " cases";
}

// Every ASCII character but the blanks, the characters read as ASCII text,
// and every 997th code point of the rest.
std::vector<char32_t> gap_characters() {
    std::vector<char32_t> out;
    for (char32_t c = 0x21; c < 0x7F; ++c) out.push_back(c);
    for (const auto& [c, text] : vo::testing::read_as_ascii()) out.push_back(c);
    for (char32_t c = 0x80; c <= 0x10FFFF; c += 997)
        if (!u_isUWhiteSpace(static_cast<UChar32>(c)) && !(c >= 0xD800 && c <= 0xDFFF)) out.push_back(c);
    return out;
}

// What the grammar makes of one character x set apart in a statement: after
// "=" before the value it is the value's sign when it is one ("Vin = - 0.45
// V"); anywhere else between the symbol and the value it is a word there,
// and the value is absent. A digit makes another number, which is no value
// of the input either.
std::vector<SignCase> gap_cases(const SignFixture& f, char32_t x) {
    const std::string s = utf8_char(x), m = f.magnitude;
    const bool sign = x == '+' || reads_as_minus(x);
    const TrueReading word{std::nullopt, {}};
    // "Vin : = 0.45 V" is two statements' signs: the card may name either.
    const TrueReading named{std::nullopt, x == ':' || x == '=' ? std::vector<char32_t>{':', '='} : std::vector<char32_t>{x}};
    const bool digit = x >= '0' && x <= '9';
    return {
        {" " + s + " = " + m, digit ? word : named},
        {" = " + s + " " + m, sign ? TrueReading{x == '+' ? f.si : -f.si, {}} : digit ? word : named},
        {" =" + s + " " + m, sign ? TrueReading{x == '+' ? f.si : -f.si, {}} : word},
    };
}

TEST(AskSignsApart, ACharacterBetweenASymbolAndItsValueIsAWord) {
    std::size_t failures = 0, cases = 0, turn = 0;
    for (char32_t x : sweep::sampled(gap_characters())) {
        const SignFixture& f = sign_fixtures()[turn++ % sign_fixtures().size()];
        for (const SignCase& c : gap_cases(f, x)) {
            ++cases;
            const std::string q = with_statement(f.question, c.statement);
            const std::string fault = judge(q, f.input, c.truth, f.output, f.closed_form);
            if (!fault.empty() && ++failures <= 25)
                ADD_FAILURE() << fmt::format("U+{:04X}: '{}': {}", static_cast<std::uint32_t>(x),
                                             vo::text::shown_text(q), fault);
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << cases << " cases";
}


// A declined form holds only values read whole: a decimal split by a blank,
// a unit in brackets of another kind after a pure number, a count in
// percent and a value stated of a name written with a hidden character are
// each absent, with the card naming what broke them, and the values before
// them keep their places.
struct WholeCase {
    std::string question;
    std::string input;                  // absent from the form
    std::string said;                   // a text the card says
    std::string kept_input = {};        // an input before it that keeps its value
    std::string kept_value = {};        // that value as JSON
};

std::string form_value(const vo::Json& r, const std::string& input) {
    for (const vo::Json* inputs : ask_test::handed_back_inputs(r))
        if (const vo::Json* v = inputs->find(input)) return v->dump();
    return "";
}

TEST(AskWholeValues, AValueBrokenApartIsAbsentAndNamed) {
    std::vector<WholeCase> cases = {
        {"A second-order system has zeta = 0 .35 and wn = 10 rad/s. Find the percent overshoot.", "zeta", "'0 .35'"},
        {"A second-order system has zeta = 0. 35 and wn = 10 rad/s. Find the percent overshoot.", "zeta", "'0. 35'"},
        {"A second-order system has zeta = 0.5 0.35 and wn = 10 rad/s. Find the percent overshoot.", "zeta",
         "'0.5 0.35'"},
        {"A BJT voltage-divider bias circuit has VCC = 12 V, R1 = 10 kohm, R2 = 2.2 kohm, RC = 1 kohm, RE = 220 ohm and "
         "beta = 1 .5. Find the collector current.",
         "beta", "'1 .5'"},
        {"A DC motor with V = 12 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0 N*m, b = 0 .0001. Find the steady-state "
         "speed.",
         "b", "'0 .0001'"},
        {"Find the drain current of a MOSFET with kn = 200 [uA/V^2], WL = 10, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.", "kn",
         "'[uA/V^2]'"},
        {"Find the drain current of a MOSFET with kn = 200 {uA/V^2}, WL = 10, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.", "kn",
         "'{uA/V^2}'"},
        {"A transformer has Np = 500 % and Ns = 50, Vp = 120 V, RL = 10 ohm. Find the secondary voltage.", "Np", "'%'"},
        {"A transformer has Np = 500 percent and Ns = 50, Vp = 120 V, RL = 10 ohm. Find the secondary voltage.", "Np",
         "'percent'"},
    };
    // A hidden or combining character after a later name.
    for (char32_t c : {0x200Bu, 0x00ADu, 0x2060u, 0xFEFFu, 0x0301u, 0x202Eu})
        cases.push_back({"An inverting amplifier has Rin = 10 kohm, Rf" + utf8_char(c) +
                             " = 47 kohm and Vin = 0.5 V. What is the output voltage?",
                         "Rf", vo::text::code_point_name(c), "Rin", "\"10 kohm\""});
    for (const WholeCase& c : cases) {
        const vo::Json r = vo::ask_question(model(), c.question);
        const std::string message = ask_test::text_field(r, "message");
        const std::string shown = vo::text::shown_text(c.question);
        EXPECT_NE(ask_test::text_field(r, "outcome"), "SOLVED") << shown << "\n" << r.dump();
        EXPECT_EQ(form_value(r, c.input), "") << shown << "\n" << r.dump();
        EXPECT_NE(message.find(c.said), std::string::npos) << shown << "\n" << message;
        if (!c.kept_input.empty()) {
            EXPECT_EQ(form_value(r, c.kept_input), c.kept_value) << shown << "\n" << r.dump();
            // No word of the broken name is said of the value before it.
            EXPECT_EQ(message.find("describes"), std::string::npos) << shown << "\n" << message;
        }
    }
}

// The same statements written whole are read.
TEST(AskWholeValues, TheSameValuesWrittenWholeAreRead) {
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {"A second-order system has zeta = 0.35 and wn = 10 rad/s. Find the percent overshoot.", {"zeta", "0.35"}},
        {"A DC motor with V = 12 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0 N*m, b = 0.0001. Find the steady-state "
         "speed.",
         {"b", "0.0001"}},
        {"Find the drain current of a MOSFET with kn = 200 (uA/V^2), WL = 10, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.",
         {"kn", "0.0002"}},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 47 kohm and Vin = 0.5 V. What is the output voltage?",
         {"Rf", "\"47 kohm\""}},
        {"A 6-bit ADC, Vref = 5 V, Vin = 2.2 V \u2014 what is the output code?", {"Vin", "\"2.2 V\""}},
    };
    for (const auto& [question, held] : cases) {
        const vo::Json r = vo::ask_question(model(), question);
        EXPECT_EQ(form_value(r, held.first), held.second) << question << "\n" << r.dump();
    }
}

}  // namespace
}  // namespace ee::signs_apart_test
