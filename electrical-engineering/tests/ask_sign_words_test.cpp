#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/text.h"
#include "sweep_sample.h"

namespace ee::sign_words_test {
namespace {

// The outcome, and the value the answer gives for one named output.
struct Answer {
    std::string outcome;
    double value = std::nan("");
    std::string dump;
};

Answer ask_for(const std::string& question, const std::string& output) {
    const vo::Json r = vo::ask_question(model(), question);
    Answer a;
    a.dump = r.dump();
    if (const vo::Json* outcome = r.find("outcome"); outcome && outcome->is_string()) a.outcome = outcome->as_string();
    const vo::Json* answer = r.find("answer");
    if (const vo::Json* values = answer ? answer->find("values") : nullptr; values && values->is_array())
        for (const vo::Json& v : values->as_array())
            if (v.as_array().at(0).as_string() == output && v.as_array().at(1).is_number())
                a.value = vo::text::json_number_to_double(v.as_array().at(1).number_text());
    return a;
}

void expect_value(const std::string& question, const std::string& output, double expected) {
    const Answer a = ask_for(question, output);
    EXPECT_EQ(a.outcome, "SOLVED") << question << "\n" << a.dump;
    EXPECT_NEAR(a.value, expected, std::abs(expected) * 1e-9) << question << "\n" << a.dump;
}

// A declined question whose form leaves one input out, names it as needed,
// and whose message quotes the word that was not applied. `misread` is the
// value (as JSON) the form must not hold; empty when it must hold none.
struct LeftOut {
    std::string question;
    std::string capability;
    std::string input;
    std::string misread;
    std::string said;
};

void expect_left_out(const LeftOut& c) {
    const vo::Json r = vo::ask_question(model(), c.question);
    const std::string dump = r.dump();
    EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << c.question << "\n" << dump;
    ASSERT_NE(r.find("capability"), nullptr) << c.question;
    EXPECT_EQ(r.find("capability")->dump(), "\"" + c.capability + "\"") << c.question << "\n" << dump;
    for (const vo::Json* inputs : {r.find("inputs"), r.find("request") ? r.find("request")->find("inputs") : nullptr}) {
        const vo::Json* held = inputs ? inputs->find(c.input) : nullptr;
        if (c.misread.empty()) {
            EXPECT_EQ(held, nullptr) << c.input << " = " << held->dump() << " in " << c.question;
        } else if (held) {
            const auto misread = vo::parse_json(c.misread);
            ASSERT_TRUE(misread.has_value()) << c.misread;
            EXPECT_NE(held->dump(), misread->dump()) << c.input << " in " << c.question;
        }
    }
    const vo::Json* needs = r.find("needs");
    const bool needed = needs && needs->is_array() &&
                        std::any_of(needs->as_array().begin(), needs->as_array().end(),
                                    [&](const vo::Json& n) { return n.as_string() == c.input; });
    EXPECT_TRUE(needed) << c.input << " is not named as needed in " << c.question << "\n" << dump;
    const vo::Json* message = r.find("message");
    ASSERT_NE(message, nullptr) << c.question;
    EXPECT_NE(message->as_string().find(c.said), std::string::npos) << c.question << "\n" << message->as_string();
}

// A balanced load's total reactive power: three phases of Vp^2 X / |Z|^2.
double load_q(double vl, double r, double x, bool delta) {
    const double vp = delta ? vl : vl / std::sqrt(3.0);
    return 3.0 * vp * vp * x / (r * r + x * x);
}

// The three-phase load takes its reactance as "positive inductive, negative
// capacitive": a reactance said to be capacitive, in any of the ways users
// write it, is read as negative, and one said to be inductive as positive,
// over the everyday voltages and loads, against the closed form.
TEST(AskSignWords, AReactanceSaidCapacitiveIsReadNegative) {
    const std::string asked = " What is the reactive power?";
    std::size_t swept = 0;
    for (const double vl : {208.0, 400.0, 690.0})
        for (const auto& [r, x] : {std::pair{30.0, 40.0}, std::pair{3.0, 4.0}, std::pair{10.0, 0.5}, std::pair{0.2, 12.0}})
            for (const bool delta : {false, true}) {
                if (!sweep::taken(swept++)) continue;
                const char* connected = delta ? "delta" : "wye";
                const std::string has = fmt::format("A balanced three-phase load has VL = {} V, R = {} ohm and", vl, r);
                for (const auto& [word, sign] : {std::pair{"capacitive", -1.0}, std::pair{"inductive", 1.0}}) {
                    const double q = load_q(vl, r, sign * x, delta);
                    expect_value(fmt::format("{} a {} reactance of {} ohm per phase, {} connected.{}", has, word, x,
                                             connected, asked),
                                 "Q", q);
                    expect_value(fmt::format("{} X = {} ohm {} per phase, {} connected.{}", has, x, word, connected,
                                             asked),
                                 "Q", q);
                    expect_value(fmt::format("A balanced three-phase {} load has VL = {} V, R = {} ohm and X = {} ohm "
                                             "per phase, {} connected.{}",
                                             word, vl, r, x, connected, asked),
                                 "Q", q);
                }
                expect_value(fmt::format("A balanced three-phase {} load has VL = {} V, R = {} ohm and a {} "
                                         "reactance of {} ohm per phase, {} connected.{}",
                                         "capacitive", vl, r, "capacitive", x, connected, asked),
                             "Q", load_q(vl, r, -x, delta));
                // The RLC impedances' records call XC the capacitive and XL
                // the inductive reactance, however the symbol is written.
                for (const auto& [symbol, sign] : {std::pair{"Xc", -1.0}, std::pair{"X_C", -1.0}, std::pair{"XC", -1.0},
                                                   std::pair{"XL", 1.0}, std::pair{"X_L", 1.0}})
                    expect_value(fmt::format("{} {} = {} ohm per phase, {} connected.{}", has, symbol, x, connected,
                                             asked),
                                 "Q", load_q(vl, r, sign * x, delta));
                // A negative reactance said to be capacitive says it twice.
                expect_value(fmt::format("{} X = -{} ohm capacitive per phase, {} connected.{}", has, x, connected,
                                         asked),
                             "Q", load_q(vl, r, -x, delta));
            }
}

// A phase angle said to lag is a negative angle, one said to lead a positive
// one: a current lagging the voltage gives a positive (inductive) reactive
// power, over the everyday angles and magnitudes, against the closed form.
TEST(AskSignWords, APhaseSaidLaggingIsANegativeAngle) {
    for (const double v : {120.0, 230.0, 400.0})
        for (const double i : {0.5, 10.0})
            for (const double theta : {10.0, 30.0, 45.0, 60.0, 89.0}) {
                const double q = v * i * std::sin(theta * std::numbers::pi / 180.0);
                const std::string head = fmt::format("Complex power: V = {} V, ", v);
                const std::string asked = ". What is the reactive power?";
                expect_value(fmt::format("{}V_phase = 0, I = {} A, I_phase = {} degrees lagging{}", head, i, theta,
                                         asked),
                             "Q", q);
                expect_value(fmt::format("{}V_phase = 0, I = {} A, I_phase = {} degrees leading{}", head, i, theta,
                                         asked),
                             "Q", -q);
                expect_value(fmt::format("{}V_phase = {} degrees lagging, I = {} A, I_phase = 0{}", head, theta, i,
                                         asked),
                             "Q", -q);
                expect_value(fmt::format("{}V_phase = 0, I = {} A, I_phase = -{} degrees lagging{}", head, i, theta,
                                         asked),
                             "Q", q);
            }
}

// A sign word that no input's meaning gives a sign to, or one that
// contradicts the sign typed or the input's own meaning, leaves its value out
// of the form: Compute must never give the value with the opposite sign.
TEST(AskSignWords, ASignWordNotReadLeavesItsValueOut) {
    std::vector<LeftOut> cases;
    for (const char* v : {"0.15", "2", "12", "0.25"}) {
        const std::string divider = "A voltage divider has R1 = 1 kohm and R2 = 2 kohm";
        const std::string inverting = "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm";
        const std::vector<std::pair<std::string, std::string>> said = {
            {fmt::format("Vin = minus {} V", v), "'minus'"},
            {fmt::format("Vin = {} V below ground", v), "'below ground'"},
            {fmt::format("a negative input voltage of {} V", v), "'negative'"},
            {fmt::format("Vin = {} V negative", v), "'negative'"},
        };
        for (const auto& [value, word] : said) {
            cases.push_back({fmt::format("{} and {}. Find the output voltage.", divider, value), "voltage_divider",
                             "Vin", "", word});
            cases.push_back({fmt::format("{} and {}.", inverting, value), "inverting_amplifier", "Vin", "", word});
        }
        cases.push_back({fmt::format("A non-inverting amplifier has Rg = 1 kohm, Rf = 9 kohm and Vin = minus {} V. "
                                     "What is the output voltage?",
                                     v),
                         "noninverting_amplifier", "Vin", "", "'minus'"});
        cases.push_back({fmt::format("A first-order transient has V0 = minus {} V, Vf = 10 V, tau = 1 ms and t = 2 ms. "
                                     "Find the value at time t.",
                                     v),
                         "first_order_transient", "V0", "", "'minus'"});
    }
    // A sign word against the sign typed, against the input's own meaning or
    // against another sign word, or one that could be said of several inputs.
    const std::vector<LeftOut> contradicted = {
        {"A balanced three-phase load has VL = 400 V, R = 30 ohm and X = -40 ohm inductive per phase, "
         "wye connected. What is the reactive power?",
         "three_phase_load", "X", "", "'inductive'"},
        {"Complex power: V = 230 V, V_phase = 0, I = 10 A, I_phase = -30 degrees leading. What is the "
         "reactive power?",
         "complex_power", "I_phase", "", "'leading'"},
        {"Complex power: V = 230 V, V_phase = 0, I = 10 A, I_phase = 30 degrees, lagging. What is the "
         "reactive power?",
         "complex_power", "I_phase", "", "'lagging'"},
        {"A balanced three-phase capacitive load has VL = 400 V, R = 30 ohm and an inductive reactance of 40 "
         "ohm per phase, wye connected. What is the reactive power?",
         "three_phase_load", "X", "", "'capacitive'"},
        {"Find the correction capacitance for P = 10 kW, V = 230 V, f = 50 Hz, pf_initial = 0.7 leading "
         "and pf_target = 0.95.",
         "power_factor_correction", "pf_initial", "", "'leading'"},
    };
    cases.insert(cases.end(), contradicted.begin(), contradicted.end());
    for (const LeftOut& c : cases) expect_left_out(c);
}

// A sign word that is part of the capability's own words ("unity negative
// feedback"), or that the input's meaning names itself ("present (lagging)
// power factor"), and a sign typed with the number keep the value read.
TEST(AskSignWords, ASignWordOfTheCapabilityKeepsTheValue) {
    struct Kept {
        std::string question;
        std::string input;
        std::string value;  // as JSON
    };
    const std::vector<Kept> cases = {
        {"Find the closed-loop poles with negative feedback K = 2 for G(s) = 1/(s(s+2)).", "K", "2.0"},
        {"Find the closed-loop poles with unity negative feedback K = 4 for G(s) = 1/(s(s+2)).", "K", "4.0"},
        {"Find the correction capacitance for P = 10 kW, V = 230 V, f = 50 Hz, pf_initial = 0.7 lagging and "
         "pf_target = 0.95.",
         "pf_initial", "0.7"},
        {"Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm, Vin = -0.25 V.", "Vin",
         R"("-0.25 V")"},
    };
    for (const Kept& c : cases) {
        const vo::Json r = vo::ask_question(model(), c.question);
        const vo::Json* inputs = r.find("inputs");
        const vo::Json* held = inputs ? inputs->find(c.input) : nullptr;
        if (!held) {
            ADD_FAILURE() << c.input << " is not held in " << c.question << "\n" << r.dump();
            continue;
        }
        EXPECT_EQ(held->dump(), vo::parse_json(c.value)->dump()) << c.question;
        EXPECT_EQ(r.find("message")->as_string().find("gives"), std::string::npos) << c.question << "\n" << r.dump();
    }
}

// A declined form holds only what was read in full: an angle in radians or
// written with pi is no angle in degrees, a list after "den =" or
// "denominator" is no numerator, a peak or peak-to-peak value is no plain
// value, and a stated offset that is not placed keeps the form incomplete.
TEST(AskSignWords, AQualifierNotAppliedLeavesItsValueOut) {
    std::vector<LeftOut> cases = {
        {"What is the real part of a phasor of magnitude 100 at an angle of \u03C0/3 radians?", "polar_to_rectangular",
         "angle_deg", "", "'\u03C0'"},
        {"What is the real part of a phasor of magnitude 100 at an angle of 1.2 radians?", "polar_to_rectangular",
         "angle_deg", "", "radians"},
        {"What is the largest real part of the closed-loop poles for num = 4, den = 1, 2, 0?", "closed_loop_poles",
         "num", "", "num"},
        {"What is the largest real part of the closed-loop poles for numerator 1, denominator 1, 3, 0?",
         "closed_loop_poles", "num", "", "num"},
        {"Find the maximum power delivered to the load for a Thevenin voltage of 20 V peak and a Thevenin resistance "
         "of 50 ohm.",
         "max_power_transfer", "Vth", "", "'peak'"},
        {"Find the energy stored in an inductor with L = 50 mH and I = 2 A peak-to-peak.", "inductor_energy", "I", "",
         "'peak-to-peak'"},
        {"Find the energy stored in an inductor with L = 50 mH and a peak current of 2 A.", "inductor_energy", "I", "",
         "'peak'"},
        {"A triangle wave with 3 V amplitude rides on a 1 V DC offset. What is its rms value?", "rms_waveform",
         "offset", "", "offset"},
        {"Find the rms value of a sine wave with amplitude = 7.07 V rms.", "rms_waveform", "amplitude", "", "'rms'"},
    };
    for (const char* v : {"0.5", "48", "325"}) {
        cases.push_back({fmt::format("Find the maximum power delivered to the load for a Thevenin voltage of {} V peak "
                                     "and a Thevenin resistance of 50 ohm.",
                                     v),
                         "max_power_transfer", "Vth", "", "'peak'"});
        cases.push_back({fmt::format("Find the energy stored in an inductor with L = 50 mH and I = {} A pk-pk.", v),
                         "inductor_energy", "I", "", "'pk-pk'"});
    }
    for (const LeftOut& c : cases) expect_left_out(c);
}


// Questions of one capability whose word for a value's sign or role is not
// read, beside their plain twin. `plain_value` is the twin's closed form for
// the value v as typed, `meant_value` the worded questions'; each worded
// question (with {0} for the value) is given with the word its card quotes.
struct WordedTwins {
    std::string plain;
    std::vector<std::pair<std::string, std::string>> worded;
    std::string input;
    std::string output;
    double (*plain_value)(double);
    double (*meant_value)(double);
};

double inverting_out(double vin) { return -3.3 * vin; }
double inverting_out_negated(double vin) { return 3.3 * vin; }
double load_q_of(double x) { return load_q(400.0, 30.0, x, false); }
double load_q_capacitive(double x) { return load_q(400.0, 30.0, -x, false); }
double power_q(double i_phase) { return 2300.0 * std::sin(-i_phase * std::numbers::pi / 180.0); }
double power_q_lagging(double i_phase) { return 2300.0 * std::sin(i_phase * std::numbers::pi / 180.0); }
double divider_out(double vin) { return vin * 5.0 / 15.0; }
double divider_out_negated(double vin) { return -vin * 5.0 / 15.0; }
double noninverting_out(double vin) { return 10.0 * vin; }
double noninverting_out_negated(double vin) { return -10.0 * vin; }
double offset_average(double offset) { return offset; }
double offset_average_negated(double offset) { return -offset; }
// R1 = R2 = r, and R1 = 2 R2 = r, across 12 V.
double divider_equal(double r) { return 12.0 * r / (r + r); }
double divider_halved(double r) { return 12.0 * (r / 2.0) / (r + r / 2.0); }

// The plain twin gives its closed form; the worded question either gives the
// closed form of what its word means or leaves the value out of its form,
// names it as needed and quotes the word. A complete form never computes the
// value as typed. Over the everyday magnitudes, words nobody listed included.
TEST(AskSignWords, AValueWhoseWordIsNotReadIsLeftOut) {
    const std::string load = "A balanced three-phase load has VL = 400 V, R = 30 ohm and ";
    const std::string each = " per phase, wye connected. What is the reactive power?";
    const std::string amp = "An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = {0} V";
    const std::string find = " Find the output voltage.";
    const std::string power = "Complex power: V = 230 V, V_phase = 0, I = 10 A, I_phase = {0} degrees";
    const std::string asked = " What is the reactive power?";
    const std::string divider = "A voltage divider has Vin = 12 V, R1 = {} kohm. What is Vout?";
    const std::string vdiv = "A voltage divider has Vin = {0} V";
    const std::string vdiv_rest = " R1 = 10 kohm and R2 = 5 kohm. What is Vout?";
    const std::string noninv = "A non-inverting amplifier has Rg = 1 kohm, Rf = 9 kohm and Vin = {0} V";
    const std::string noninv_asked = " What is the output voltage?";
    const std::string wave = "A sine wave of amplitude 50 V with an offset of {0} V";
    const std::string wave_asked = " What is the average value?";
    const std::vector<WordedTwins> twins = {
        {load + "X = {0} ohm" + each,
         {{load + "X = {0} ohm per phase, leading, wye connected." + asked, "'leading'"},
          {load + "X = {0} ohm per phase and takes a leading current, wye connected." + asked, "'leading'"},
          {load + "X = {0} ohm per phase at a leading power factor, wye connected." + asked, "'leading'"},
          {"A balanced three-phase load takes a leading current. It has VL = 400 V, R = 30 ohm and X = {0} ohm" + each,
           "'leading'"},
          {load + "Xc = {0} ohm" + each, "'Xc'"},
          {load + "X_C = {0} ohm" + each, "'X_C'"},
          {load + "XC = {0} ohm" + each, "'XC'"},
          {load + "X = {0} ohm per phase (a capacitor bank), wye connected." + asked, "'capacitor bank'"}},
         "X", "Q", load_q_of, load_q_capacitive},
        // The RLC impedances' records call XL the inductive reactance.
        {load + "X = {0} ohm" + each, {{load + "XL = {0} ohm" + each, "'XL'"}}, "X", "Q", load_q_of, load_q_of},
        {amp + "." + find,
         {{amp + ", negative." + find, "'negative'"},
          {amp + " (negative polarity)." + find, "'negative"},
          {amp + " below zero." + find, "'below zero'"},
          {amp + " reversed." + find, "'reversed'"},
          {amp + " inverted." + find, "'inverted'"},
          {amp + ", opposite polarity." + find, "'opposite polarity'"}},
         "Vin", "Vout", inverting_out, inverting_out_negated},
        {power + "." + asked,
         {{power + " behind." + asked, "'behind'"},
          {power + " lag." + asked, "'lag'"},
          {power + " below the voltage." + asked, "'below'"},
          {power + " trailing." + asked, "'trailing'"}},
         "I_phase", "Q", power_q, power_q_lagging},
        {vdiv + "," + vdiv_rest,
         {{vdiv + " below zero," + vdiv_rest, "'below zero'"}, {vdiv + ", flipped," + vdiv_rest, "'flipped'"}},
         "Vin", "Vout", divider_out, divider_out_negated},
        {noninv + "." + noninv_asked,
         {{noninv + " backwards." + noninv_asked, "'backwards'"}, {noninv + ", reversed." + noninv_asked, "'reversed'"}},
         "Vin", "Vout", noninverting_out, noninverting_out_negated},
        {wave + "." + wave_asked,
         {{wave + " below zero." + wave_asked, "'below zero'"}, {wave + ", sinking." + wave_asked, "'sinking'"}},
         "offset", "average", offset_average, offset_average_negated},
        {fmt::format(fmt::runtime(divider), "{0} kohm and R2 = {0}"),
         {{fmt::format(fmt::runtime(divider), "2 R2 = {0}"), "R2"},
          {fmt::format(fmt::runtime(divider), "2*R2 = {0}"), "R2"}},
         "R2", "Vout", divider_equal, divider_halved},
    };
    std::size_t swept = 0;
    for (const WordedTwins& c : twins)
        for (const double v : {0.05, 0.5, 4.0, 12.0, 30.0, 75.0}) {
            if (v != 0.05 && !sweep::taken(swept++)) continue;
            const std::string value = fmt::format("{}", v);
            const std::string plain = fmt::format(fmt::runtime(c.plain), value);
            expect_value(plain, c.output, c.plain_value(v));
            const std::string capability = vo::ask_question(model(), plain).find("capability")->dump();
            const double meant = c.meant_value(v);
            for (const auto& [question, word] : c.worded) {
                const std::string worded = fmt::format(fmt::runtime(question), value);
                const vo::Json r = vo::ask_question(model(), worded);
                const std::string dump = r.dump();
                EXPECT_EQ(r.find("capability")->dump(), capability) << worded << "\n" << dump;
                if (r.find("outcome")->as_string() == "SOLVED") {
                    const Answer a = ask_for(worded, c.output);
                    EXPECT_NEAR(a.value, meant, std::abs(meant) * 1e-9) << worded << "\n" << dump;
                    continue;
                }
                if (const std::optional<double> computed = ask_test::form_computed(r, c.output)) {
                    EXPECT_NEAR(*computed, meant, std::abs(meant) * 1e-9) << "the form of " << worded << "\n" << dump;
                    continue;
                }
                const vo::Json* needs = r.find("needs");
                const bool needed = needs && needs->is_array() &&
                                    std::any_of(needs->as_array().begin(), needs->as_array().end(),
                                                [&](const vo::Json& n) { return n.as_string() == c.input; });
                const vo::Json* held = r.find("inputs") ? r.find("inputs")->find(c.input) : nullptr;
                EXPECT_TRUE(needed && !held) << c.input << " is not left out of the form of " << worded << "\n" << dump;
                EXPECT_NE(r.find("message")->as_string().find(word), std::string::npos) << worded << "\n" << dump;
            }
        }
}

// The value an input holds on the form, as JSON; empty when it holds none.
std::string held_value(const std::string& question, const std::string& input) {
    const vo::Json r = vo::ask_question(model(), question);
    const vo::Json* inputs = r.find("inputs");
    const vo::Json* held = inputs ? inputs->find(input) : nullptr;
    return held ? held->dump() : "";
}

// A minus sign is read with its number however it is typed: with a blank
// after it, as a Unicode minus, dash or full-width sign, over the everyday
// magnitudes, against each capability's closed form. A dropped sign gives
// the answer of the opposite sign.
TEST(AskSignWords, AMinusSignInAnyFormIsRead) {
    const std::vector<std::string> forms = {"- ",      "\u2212 ", "\u2013 ", "\u2014 ", "\u2012", "\uFE63",
                                            "\uFF0D",  "-",       "\u2212",  "\u2013",  "\u2212\u00A0"};
    const double deg = std::numbers::pi / 180.0;
    std::size_t swept = 0;
    for (const std::string& minus : forms)
        for (const double v : {0.05, 0.5, 2.0, 12.5}) {
            // Each form is read once whole, its other values sampled.
            if (v != 0.05 && !sweep::taken(swept++)) continue;
            const std::string m = minus + fmt::format("{}", v);
            expect_value(fmt::format("An inverting amplifier has Rin = 10 kohm, Rf = 20 kohm and Vin = {} V. What is "
                                     "Vout?",
                                     m),
                         "Vout", 2.0 * v);
            expect_value(fmt::format("A voltage divider has Vin = {} V, R1 = 10 kohm and R2 = 5 kohm. What is Vout?", m),
                         "Vout", -v * 5.0 / 15.0);
            expect_value(fmt::format("A balanced three-phase load has VL = 400 V, R = 30 ohm and X = {} ohm, wye "
                                     "connected. What is the reactive power?",
                                     minus + fmt::format("{}", 8 * v)),
                         "Q", load_q(400.0, 30.0, -8 * v, false));
            expect_value(fmt::format("Complex power: V = 230 V, V_phase = 0, I = 10 A, I_phase = {} degrees. What is "
                                     "the reactive power?",
                                     minus + fmt::format("{}", 6 * v)),
                         "Q", 2300.0 * std::sin(6 * v * deg));
            expect_value(fmt::format("Rectangular to polar: real = 1, imag = {}. What is the angle in degrees?", m),
                         "angle_deg", -std::atan(v) / deg);
            expect_value(fmt::format("A Wheatstone bridge: Vs = {} V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm, R4 = "
                                     "250 ohm. What is Vout?",
                                     m),
                         "Vout", -v * (200.0 / 300.0 - 250.0 / 400.0));
            expect_value(fmt::format("An op-amp integrator has R = 10 kohm, C = 1 uF, Vin = {} V, t = 1 ms and V0 = 0 "
                                     "V. What is the output voltage?",
                                     m),
                         "Vout", v * 0.1);
            expect_value(fmt::format("A sine wave of amplitude 50 V with an offset of {} V. What is the average value?",
                                     m),
                         "average", -v);
            // Declined for the asked word, but the form holds the value as typed.
            const std::string v0 = held_value(
                fmt::format("A first-order transient: V0 = {} V, Vf = 10 V, tau = 2 ms, t = 1 ms. What is the value "
                            "at t?",
                            m),
                "V0");
            if (!v0.empty()) {
                EXPECT_EQ(v0, fmt::format("\"-{} V\"", v)) << minus;
            }
        }
}

// A dash between two values or after a name is no sign: where it is not
// clear, the value after it is left out and the card names the dash.
TEST(AskSignWords, ADashThatIsNoSignLeavesItsValueOut) {
    const std::vector<LeftOut> cases = {
        {"A voltage divider has Vin = 12 V, R1 - 10 kohm and R2 = 5 kohm. What is Vout?", "voltage_divider", "R1", "",
         "'-'"},
        {"A voltage divider has Vin = 12 V, R1 \u2013 10 kohm and R2 = 5 kohm. What is Vout?", "voltage_divider", "R1",
         "", "'\u2013'"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 20 kohm and an input, - 0.5 V. What is Vout?",
         "inverting_amplifier", "Vin", "", "'-'"},
    };
    for (const LeftOut& c : cases) expect_left_out(c);
    for (const std::string dash : {"-", " - ", " \u2013 "}) {
        const std::string q = fmt::format("A voltage divider has Vin = 10{}20 V, R1 = 10 kohm and R2 = 5 kohm. What is "
                                          "Vout?",
                                          dash);
        const vo::Json r = vo::ask_question(model(), q);
        EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << q << "\n" << r.dump();
        const std::string vin = held_value(q, "Vin");
        EXPECT_TRUE(vin.empty()) << q << " holds Vin = " << vin;
    }
}

// An optional input whose stated value is left out for its sign word is
// needed: its default is not what the question says, and Compute would
// otherwise answer with it.
TEST(AskSignWords, AnOptionalValueLeftOutIsNeeded) {
    // The offset as written, and the word the card must name.
    const std::vector<std::pair<std::string_view, std::string>> offsets = {
        {"A sawtooth of 2 V amplitude with a DC offset of minus {} V. What is the rms?", "'minus'"},
        {"A sine wave of amplitude 10 V with a negative offset of {} V. What is the rms value?", "'negative'"},
        {"A square wave, amplitude 2 V, offset {} V negative. What is the average value?", "'negative'"},
    };
    std::vector<LeftOut> cases;
    for (const char* v : {"0.5", "1", "3"})
        for (const auto& [question, word] : offsets)
            cases.push_back({fmt::format(fmt::runtime(question), v), "rms_waveform", "offset", "", word});
    for (const LeftOut& c : cases) expect_left_out(c);
}

// A value said of a sign word but not placed is named with the word.
TEST(AskSignWords, AnUnplacedValueNamesItsSignWord) {
    for (const char* x : {"0.5", "15", "120"})
        expect_left_out({fmt::format("Three-phase delta load, 400 V line, each phase has 20 ohm resistance and {} ohm "
                                     "of capacitive reactance. Find Q.",
                                     x),
                         "three_phase_load", "X", "", "'capacitive'"});
}

// An rms, peak or average value is left out for an input whose meaning names
// no measure: the reader does not convert it, and the input is needed.
TEST(AskSignWords, AnRmsValueForAPlainInputIsLeftOut) {
    // The question with its value's place, and what the form must leave out.
    const std::vector<LeftOut> measured = {
        {"A diode with Vs = {} V rms, R = 1 kohm, Is = 1e-14 A, n = 1, VT = 25.85 mV. What is the current?",
         "diode_circuit", "Vs", "", "'rms'"},
        {"An inverting amplifier with Rin = 10 kohm, Rf = 100 kohm and Vin = {} V rms. What is Vout?",
         "inverting_amplifier", "Vin", "", "'rms'"},
        {"A source with Thevenin voltage {} V rms and Thevenin resistance 8 ohm. What is the maximum power?",
         "max_power_transfer", "Vth", "", "'rms'"},
        {"A voltage divider has Vin = {} V average, R1 = 10 kohm and R2 = 5 kohm. What is Vout?", "voltage_divider",
         "Vin", "", "'average'"},
    };
    std::vector<LeftOut> cases;
    for (const char* v : {"0.1", "5", "24"})
        for (LeftOut c : measured) {
            c.question = fmt::format(fmt::runtime(c.question), v);
            cases.push_back(std::move(c));
        }
    for (const LeftOut& c : cases) expect_left_out(c);
}

// A value stated with its own symbol or meaning word keeps it when the next
// value's words follow it: "magnitude 100 at an angle of 60 degrees" is a
// magnitude of 100, "Rf = 47 kohm has an input of -0.3 V" an Rf of 47 kohm.
TEST(AskSignWords, AValueKeepsItsWordsBeforeTheNextValue) {
    const double deg = std::numbers::pi / 180.0;
    for (const double m : {0.5, 100.0, 2500.0})
        for (const double a : {-150.0, 30.0, 60.0})
            expect_value(fmt::format("What is the real part of a phasor of magnitude {} at an angle of {} degrees?", m,
                                     a),
                         "real", m * std::cos(a * deg));
    for (const double rf : {4.7, 47.0, 470.0})
        for (const double vin : {-0.3, 0.02, 1.5})
            expect_value(fmt::format("An inverting amplifier with Rin = 4.7 kohm and Rf = {} kohm has an input of {} V. "
                                     "What is Vout?",
                                     rf, vin),
                         "Vout", -rf / 4.7 * vin);
}

}  // namespace
}  // namespace ee::sign_words_test
