// A worded question with a character the reader does not know in or beside
// a value: the value is read with the character's meaning (a minus sign in
// another print is a minus) or left out of the form, the card naming the
// character; never answered as if the character were not there.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

#include "ask_support.h"
#include "../../vo-engine/tests/unread_characters.h"
#include "sweep_sample.h"

namespace ee::unread_characters_test {
namespace {

// A question with one value written as "{}", the input it goes to, the
// value as typed and the asked result as a closed form of that value.
struct Fixture {
    std::string question;
    std::string input;
    std::string value;   // plain ASCII, at least two digits
    std::string output;
    std::function<double(double)> closed_form;
};

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> table = {
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = {} V. Find the output voltage.", "Vin", "0.4",
         "Vout", [](double v) { return -33.0 / 10.0 * v; }},
        {"Find the output of a voltage divider with Vin = {} V, R1 = 1 kohm, R2 = 2 kohm.", "Vin", "12", "Vout",
         [](double v) { return v * 2.0 / 3.0; }},
        {"How long does a first-order response with V0 = {} V, Vf = 10 V, tau = 2 ms take to reach v = 5 V?", "V0",
         "2.5", "t", [](double v) { return 2e-3 * std::log((10.0 - v) / 5.0); }},
    };
    return table;
}

struct Asked {
    std::string outcome;
    std::string form;  // the inputs handed back, as JSON
    bool holds_input = false;
    double value = std::nan("");
    std::string message;
    std::string dump;
};

Asked ask_fixture(const Fixture& f, const std::string& written) {
    const vo::Json r = vo::ask_question(model(), fmt::format(fmt::runtime(f.question), written));
    Asked a;
    a.dump = r.dump();
    a.outcome = ask_test::text_field(r, "outcome");
    a.message = ask_test::text_field(r, "message");
    for (const vo::Json* inputs : ask_test::handed_back_inputs(r)) {
        a.form += inputs->dump();
        a.holds_input = a.holds_input || inputs->find(f.input) != nullptr;
    }
    a.value = ask_test::answered_value(r, f.output).value_or(std::nan(""));
    return a;
}

bool close_to(double got, double expected) { return std::abs(got - expected) <= 1e-9 * std::abs(expected); }

// One character before the value and one after its first digit, in each
// fixture in turn: the answer is the closed form of the value read with the
// character's meaning, or the value is out of the form and the card names
// the character by its code point.
TEST(AskUnreadCharacters, ACharacterInOrBesideAValueIsReadOrNamed) {
    // Every character of the listed classes, every 127th of the rest.
    const std::vector<char32_t> characters = vo::testing::characters_beside_numbers(127, 8191);
    ASSERT_GT(characters.size(), 2500u);
    std::size_t failures = 0, k = 0;
    for (char32_t c : sweep::sampled(characters)) {
        const Fixture& f = fixtures()[k++ % fixtures().size()];
        const std::string ch = vo::testing::utf8_char(c);
        for (const std::string& written : {ch + f.value, f.value.substr(0, 1) + ch + f.value.substr(1)}) {
            const Asked a = ask_fixture(f, written);
            std::string fault;
            if (const auto look = vo::testing::read_as_ascii().find(c); look != vo::testing::read_as_ascii().end()) {
                const std::string twin_written = vo::text::replace_all(written, ch, look->second);
                const Asked twin = ask_fixture(f, twin_written);
                if (a.outcome != twin.outcome || a.form != twin.form || !(a.value == twin.value || std::isnan(a.value + twin.value)))
                    fault = "is not read as its twin " + twin_written + "\n" + twin.dump;
                // A minus before the value is the value's sign.
                const double minus = -vo::text::json_number_to_double(f.value);
                if (look->second == "-" && written.starts_with(ch) &&
                    (a.outcome != "SOLVED" || !close_to(a.value, f.closed_form(minus))))
                    fault = fmt::format("is not the closed form {} of {}", f.closed_form(minus), minus);
            } else if (a.outcome == "SOLVED" || a.holds_input) {
                fault = "is read as if the character were not there";
            } else if (!vo::testing::is_known_symbol(c) &&
                       a.message.find(fmt::format("U+{:04X}", static_cast<std::uint32_t>(c))) == std::string::npos) {
                fault = "does not name the character";
            }
            if (!fault.empty() && ++failures <= 12)
                ADD_FAILURE() << fmt::format("U+{:04X} in '{}': {}\n{}", static_cast<std::uint32_t>(c), written, fault,
                                             a.dump);
        }
    }
    EXPECT_EQ(failures, 0u);
}

// The same characters in a value written in a prefixed unit: a value left
// out of the form hands back that unit for its input, so that the form keeps
// it for the number typed again; a value read keeps it in the form.
TEST(AskUnreadCharacters, AValueLeftOutKeepsItsUnit) {
    struct Prefixed { std::string question, input, value, unit; };
    const std::vector<Prefixed> table = {
        {"A voltage divider has Vin = 8 V, R1 = 1 kohm and R2 = {} kohm. What is the output voltage?", "R2", "22", "kohm"},
        {"Find the energy stored in an inductor with L = 80 mH, I = {} mA.", "I", "250", "mA"},
        {"Find the first-order transient value with V0 = 0 V, Vf = 10 V, tau = {} \u00b5s, t = 2 ms.", "tau", "4.7",
         "\u00b5s"},
    };
    const std::vector<char32_t> characters = vo::testing::characters_beside_numbers(127, 8191);
    std::size_t failures = 0, k = 0;
    for (char32_t c : sweep::sampled(characters)) {
        // "2∠50 mA" is a phasor, whose unit follows its angle.
        if (c == U'\u2220') continue;
        const Prefixed& f = table[k++ % table.size()];
        const std::string ch = vo::testing::utf8_char(c);
        for (const std::string& written : {ch + f.value, f.value.substr(0, 1) + ch + f.value.substr(1)}) {
            const vo::Json r = vo::ask_question(model(), fmt::format(fmt::runtime(f.question), written));
            const vo::Json* request = r.find("request");
            const vo::Json* inputs = request ? request->find("inputs") : nullptr;
            const vo::Json* held = inputs ? inputs->find(f.input) : nullptr;
            const vo::Json* units = r.find("units");
            const vo::Json* unit = units ? units->find(f.input) : nullptr;
            std::string fault;
            if (held && unit)
                fault = "hands back a unit for a value it read";
            else if (held && !(held->is_string() && held->as_string().ends_with(" " + f.unit)))
                fault = "reads the value without its unit";
            else if (!held && !(unit && unit->is_string() && unit->as_string() == f.unit))
                fault = "leaves the value out without its unit";
            if (!fault.empty() && ++failures <= 12)
                ADD_FAILURE() << fmt::format("U+{:04X} in '{}': {}\n{}", static_cast<std::uint32_t>(c), written, fault,
                                             r.dump());
        }
    }
    EXPECT_EQ(failures, 0u);
}

// Signs written two ways at once, bounds and a direction mark before a
// value: the value stays out, the stated input is needed, the card names
// what was written.
TEST(AskUnreadCharacters, BoundsAndDoubleSignsLeaveTheValueOut) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\u00b1", "'\u00b10.4' is written with '\u00b1' (U+00B1)"},
        {"\u2213", "'\u22130.4' is written with '\u2213' (U+2213)"},
        {"-+", "'-+0.4' is written with '-+'"},
        {"+/-", "'+/-0.4' is written with '+/-'"},
        {"\u2264 ", "'\u2264 0.4' is written with '\u2264' (U+2264)"},
        {"\u2265", "'\u22650.4' is written with '\u2265' (U+2265)"},
        {"< ", "'< 0.4' is written with '<'"},
        {"\u202e ", "'0.4' is written with the invisible character U+202E"},
        {"\u00ad", "'0.4' is written with the invisible character U+00AD"},
        {"\u207b", "'\u207b0.4' is written with '\u207b' (U+207B)"},
        {"\uff11", "'\uff110.4' is written with '\uff11' (U+FF11)"},
        // ASCII marks that say nothing of a number glued after them, and an
        // operator with nothing before it to act on.
        {"#", "'#0.4' is written with '#'"},
        {"~", "'~0.4' is written with '~'"},
        {"@", "'@0.4' is written with '@'"},
        {"$", "'$0.4' is written with '$'"},
        {"&", "'&0.4' is written with '&'"},
        {"|", "'|0.4' is written with '|'"},
        {"\\", "'\\0.4' is written with '\\'"},
        {"`", "'`0.4' is written with '`'"},
        {"*", "'*0.4' is written with '*'"},
    };
    const Fixture& f = fixtures().front();
    for (const auto& [before, said] : cases) {
        const Asked a = ask_fixture(f, before + f.value);
        EXPECT_EQ(a.outcome, "NEEDS_INPUT") << before << "\n" << a.dump;
        EXPECT_FALSE(a.holds_input) << before << "\n" << a.dump;
        EXPECT_NE(a.message.find(said + ", which this reader does not read"), std::string::npos)
            << before << "\n" << a.message;
    }
    // "Vin > 0.4 V" states a bound, not the input voltage.
    const Asked bound = ask_fixture(Fixture{"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin {} V. Find the "
                                            "output voltage.", "Vin", "0.4", "Vout", nullptr},
                                    "> 0.4");
    EXPECT_EQ(bound.outcome, "NEEDS_INPUT") << bound.dump;
    EXPECT_FALSE(bound.holds_input) << bound.dump;
    EXPECT_NE(bound.message.find("'> 0.4' is written with '>'"), std::string::npos) << bound.message;
}

}  // namespace
}  // namespace ee::unread_characters_test
