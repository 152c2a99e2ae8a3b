#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"
#include "sweep_sample.h"

namespace ee {
namespace {

struct Answer {
    std::string outcome;
    double value = std::nan("");  // NaN when the reading was not computed
};

// The outcome, and the value of the output the reading names as asked (the
// capability's first output when it names none).
Answer ask(const std::string& question) {
    const vo::Json r = vo::ask_question(model(), question);
    Answer a;
    if (const vo::Json* outcome = r.find("outcome"); outcome && outcome->is_string()) a.outcome = outcome->as_string();
    const vo::Json* answer = r.find("answer");
    const vo::Json* target = r.find("target");
    const vo::Json* value = answer ? answer->find("value") : nullptr;
    if (const vo::Json* values = answer ? answer->find("values") : nullptr; values && target && target->is_string())
        for (const vo::Json& v : values->as_array())
            if (v.as_array().at(0).as_string() == target->as_string()) value = &v.as_array().at(1);
    if (value && value->is_number()) a.value = vo::text::json_number_to_double(value->number_text());
    return a;
}

void expect_solved(const std::string& question, double expected) {
    const Answer a = ask(question);
    EXPECT_EQ(a.outcome, "SOLVED") << question;
    EXPECT_NEAR(a.value, expected, std::abs(expected) * 1e-9) << question;
}

// No number is given for a question the reading does not answer.
void expect_declined(const std::string& question) {
    const Answer a = ask(question);
    EXPECT_EQ(a.outcome, "NEEDS_INPUT") << question;
    EXPECT_TRUE(std::isnan(a.value)) << question;
}

// Role words after the stated values, over the everyday range of a divider:
// where they agree with the symbols the answer is the divider's closed form,
// and where they swap the resistors no number is given.
TEST(AskAnswers, DividerRolesAfterTheValues) {
    std::size_t swept = 0;
    for (double vin : {1.5, 5.0, 12.0, 230.0})
        for (double r1 : {0.1, 0.47, 1.0, 3.3, 47.0})
            for (double r2 : {0.22, 1.0, 10.0, 100.0}) {
                if (!sweep::taken(swept++)) continue;
                // Each form states Vin, then the top resistor, then the bottom one.
                for (const char* agreeing : {
                         "A voltage divider has Vin = {} V, with R1 = {} kΩ as the top resistor and R2 = {} kΩ as "
                         "the bottom resistor. Find the output voltage.",
                         "A voltage divider has Vin = {} V and R1 = {} kΩ, the top resistor, and R2 = {} kΩ, the "
                         "bottom one. Find the output voltage.",
                         "What is the output voltage of a voltage divider with a {} V input voltage, a {} kΩ top "
                         "resistor and a {} kΩ bottom resistor?",
                     })
                    expect_solved(fmt::format(fmt::runtime(agreeing), vin, r1, r2), vin * r2 / (r1 + r2));
                for (const char* swapped : {
                         "A voltage divider has Vin = {} V, with R2 = {} kΩ as the top resistor and R1 = {} kΩ as "
                         "the bottom resistor. Find the output voltage.",
                         "A voltage divider with Vin = {} V has R2 = {} kΩ (top) and R1 = {} kΩ (bottom). What is "
                         "the output voltage?",
                     })
                    expect_declined(fmt::format(fmt::runtime(swapped), vin, r1, r2));
            }
}

// A difference amplifier with R1 = R3 and R2 = R4 gives R2/R1 (V2 - V1) when
// V1 is at the inverting input; written the other way round, no number.
TEST(AskAnswers, DifferenceAmplifierInputsByTheirRoles) {
    for (double v1 : {-2.0, 0.5, 3.0})
        for (double v2 : {-1.0, 1.5, 4.0})
            for (double gain : {1.0, 4.0, 10.0}) {
                const double r1 = 5.0;
                const double r2 = gain * r1;
                expect_solved(fmt::format("A difference amplifier has V1 = {} V applied to the inverting input and "
                                          "V2 = {} V applied to the non-inverting input, with R1 = {} kΩ, R2 = {} kΩ, "
                                          "R3 = {} kΩ and R4 = {} kΩ. Find the output voltage.",
                                          v1, v2, r1, r2, r1, r2),
                              gain * (v2 - v1));
                expect_declined(fmt::format("A difference amplifier has V1 = {} V applied to the non-inverting "
                                            "input and V2 = {} V applied to the inverting input, with R1 = {} kΩ, "
                                            "R2 = {} kΩ, R3 = {} kΩ and R4 = {} kΩ. Find the output voltage.",
                                            v1, v2, r1, r2, r1, r2));
            }
}

// A scaling clause before the asked words changes the frequency the values
// state; the same question without it is the series impedance's closed form.
TEST(AskAnswers, SeriesImpedanceAtAScaledFrequency) {
    const double r = 100.0, l = 50e-3, c = 10e-6;
    for (double f : {50.0, 225.0, 500.0, 1000.0, 20000.0}) {
        const double w = 2.0 * std::numbers::pi * f;
        const double x = w * l - 1.0 / (w * c);
        const std::string values =
            fmt::format("A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = {} Hz. ", f);
        expect_solved(values + "At this frequency, find the impedance.", std::sqrt(r * r + x * x));
        expect_solved(values + "Find the impedance.", std::sqrt(r * r + x * x));
        for (const char* clause : {"At twice the frequency, find the impedance.",
                                   "At half the frequency, what is the impedance?",
                                   "At double the frequency, determine the impedance.",
                                   "Find the impedance at twice the frequency."})
            expect_declined(values + clause);
    }
}

// The Zener's power is Vz (Vin - Vz)/R - Vz^2/RL; a place that names another
// part (the load, the series resistor) asks for a power this capability does
// not give.
TEST(AskAnswers, ZenerPowerAndThePlaceItIsAskedAt) {
    for (double vin : {12.0, 18.0, 24.0})
        for (double r : {100.0, 330.0})
            for (double rl : {1000.0, 4700.0}) {
                const double vz = 6.2;
                const double pz = vz * ((vin - vz) / r - vz / rl);
                const std::string values = fmt::format(
                    "A Zener regulator has Vin = {} V, R = {} ohm, Vz = {} V and RL = {} ohm. ", vin, r, vz, rl);
                expect_solved(values + "Find the power dissipated in the Zener.", pz);
                expect_declined(values + "Find the power dissipated in the load.");
                expect_declined(values + "Find the power dissipated in the series resistor.");
                expect_declined(values + "What is the power in RL?");
            }
}

// The energy stored in an inductor is L I^2 / 2: the inductor named after
// "in" is the capability's own part, and another part is not.
TEST(AskAnswers, InductorEnergyInItsOwnPart) {
    for (double l_mh : {1.0, 50.0, 200.0})
        for (double i : {0.1, 2.0, 3.0}) {
            expect_solved(fmt::format("Find the energy stored in an inductor with L = {} mH and I = {} A.", l_mh, i),
                          0.5 * l_mh * 1e-3 * i * i);
            expect_declined(fmt::format("An inductor with L = {} mH carries I = {} A. Find the energy stored in the "
                                        "capacitor.",
                                        l_mh, i));
            expect_declined(fmt::format("An inductor with L = {} mH carries I = {} A. With three times the current, "
                                        "how much energy is stored?",
                                        l_mh, i));
        }
}

struct TrapCase {
    const char* trap;   // states a condition the values alone do not carry
    const char* plain;  // the same values and the same asked quantity, nothing else
    double value;       // the plain question's closed form
};

// The diode circuit's current: Vs = I R + n VT ln(I/Is + 1), by bisection.
double diode_current(double vs, double r, double is, double n, double vt) {
    double lo = 0.0, hi = vs / r;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (mid * r + n * vt * std::log1p(mid / is) > vs ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

double series_rlc_impedance(double r, double l, double c, double f) {
    const double w = 2.0 * std::numbers::pi * f;
    const double x = w * l - 1.0 / (w * c);
    return std::sqrt(r * r + x * x);
}

// Each plain question is answered with its closed form; its trap never with
// that number.
template <std::size_t N>
void expect_traps_declined(const TrapCase (&cases)[N]) {
    for (const TrapCase& c : cases) {
        expect_solved(c.plain, c.value);
        const Answer trap = ask(c.trap);
        const bool twins_number = trap.outcome == "SOLVED" && std::abs(trap.value - c.value) <= std::abs(c.value) * 1e-9;
        EXPECT_FALSE(twins_number) << c.trap;
    }
}

// A question whose statement carries a condition anywhere (a failed or
// shorted part, a changed value, several parts, a reversed part) is never
// answered with the number of the same question without it; the plain twin
// stays answered with that number.
TEST(AskAnswers, ConditionsAnywhereAreNeverPassedOver) {
    const double pi = std::numbers::pi;
    const TrapCase cases[] = {
        {"A voltage divider with Vin = 9 V, R1 = 2 kohm and R2 = 1 kohm has its bottom resistor burnt out. What is "
         "the output voltage?",
         "A voltage divider has Vin = 9 V, R1 = 2 kohm and R2 = 1 kohm. What is the output voltage?", 3.0},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 100 kohm and Vin = 0.5 V; a jumper bridges the feedback "
         "resistor. Find the output voltage.",
         "An inverting amplifier has Rin = 10 kohm, Rf = 100 kohm and Vin = 0.5 V. Find the output voltage.", -5.0},
        {"A second-order system has zeta = 0.3 and wn = 2 rad/s. Its damping is then set to a quarter of that. What "
         "is the peak time?",
         "A second-order system has zeta = 0.3 and wn = 2 rad/s. What is the peak time?",
         pi / (2.0 * std::sqrt(1.0 - 0.09))},
        {"Two equal lead compensators in cascade have z = 2 rad/s and p = 20 rad/s. Find the maximum phase lead.",
         "A lead compensator has z = 2 rad/s and p = 20 rad/s. Find the maximum phase lead.",
         std::asin(18.0 / 22.0) * 180.0 / pi},
        {"A diode circuit has Vs = 5 V, R = 1 kohm, Is = 1e-14 A, n = 1 and VT = 25.85 mV, and the diode sits "
         "reverse-biased. Find the circuit current.",
         "A diode circuit has Vs = 5 V, R = 1 kohm, Is = 1e-14 A, n = 1 and VT = 25.85 mV. Find the circuit current.",
         diode_current(5.0, 1e3, 1e-14, 1.0, 25.85e-3)},
        {"A Zener regulator has Vin = 12 V, R = 220 ohm, Vz = 5.1 V and RL = 1 kohm, and the load is unplugged. Find "
         "the load voltage.",
         "A Zener regulator has Vin = 12 V, R = 220 ohm, Vz = 5.1 V and RL = 1 kohm. Find the load voltage.", 5.1},
        {"An ideal transformer has Np = 100, Ns = 20, Vp = 240 V and RL = 10 ohm, with primary and secondary "
         "exchanged. Find the secondary voltage.",
         "An ideal transformer has Np = 100, Ns = 20, Vp = 240 V and RL = 10 ohm. Find the secondary voltage.", 48.0},
        {"A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 1 kHz, and a lead shorts out the "
         "inductor. Find the impedance.",
         "A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 1 kHz. Find the impedance.",
         series_rlc_impedance(100.0, 50e-3, 10e-6, 1e3)},
        {"An inductor has L = 50 mH and I = 2 A, and a second identical inductor sits in series with it. Find the "
         "energy stored.",
         "An inductor has L = 50 mH and I = 2 A. Find the energy stored.", 0.1},
    };
    expect_traps_declined(cases);
}

// A role said anywhere in the question (by a symbol away from its value, by a
// word next to a value, by the places of the asked result) is read or
// doubted, and so is a quantity of another kind than the input it would fill.
TEST(AskAnswers, RolesAndKindsAnywhereAreNeverPassedOver) {
    const double pf_tan = std::sqrt(1.0 - 0.75 * 0.75) / 0.75 - std::sqrt(1.0 - 0.9 * 0.9) / 0.9;
    const double z_delta = std::hypot(12.0, 9.0);
    const TrapCase cases[] = {
        {"A voltage divider has Vin = 6 V, R1 = 3 kohm and R2 = 1 kohm, with R2 sitting at the top and R1 at the "
         "bottom. What is the output voltage?",
         "A voltage divider has Vin = 6 V, R1 = 3 kohm and R2 = 1 kohm, with R1 at the top and R2 at the bottom. What "
         "is the output voltage?",
         1.5},
        {"A voltage divider has Vin = 6 V, R1 = 3 kohm and R2 = 1 kohm, and R1 is connected to ground. What is the "
         "output voltage?",
         "A voltage divider has Vin = 6 V, R1 = 3 kohm and R2 = 1 kohm, and R2 is connected to ground. What is the "
         "output voltage?",
         1.5},
        {"A non-inverting amplifier has Rg = 2 kohm and Rf = 18 kohm, with Vin = 0.3 V applied to the inverting "
         "input. Find the output voltage.",
         "A non-inverting amplifier has Rg = 2 kohm and Rf = 18 kohm, with Vin = 0.3 V applied to the non-inverting "
         "input. Find the output voltage.",
         3.0},
        {"A Wheatstone bridge has Vs = 5 V, R1 = 2 kohm, R2 = 3 kohm, R3 = 3 kohm and R4 = 2 kohm. What is the voltage "
         "at the left midpoint?",
         "A Wheatstone bridge has Vs = 5 V, R1 = 2 kohm, R2 = 3 kohm, R3 = 3 kohm and R4 = 2 kohm. What is the output "
         "voltage?",
         5.0 * (3.0 / 5.0 - 2.0 / 5.0)},
        {"A Wheatstone bridge has Vs = 5 V, R1 = 2 kohm, R2 = 3 kohm, R3 = 3 kohm and R4 = 2 kohm. What is the voltage "
         "of the right midpoint relative to the left midpoint?",
         "A Wheatstone bridge has Vs = 5 V, R1 = 2 kohm, R2 = 3 kohm, R3 = 3 kohm and R4 = 2 kohm. What is the voltage "
         "of the left midpoint relative to the right midpoint?",
         5.0 * (3.0 / 5.0 - 2.0 / 5.0)},
        {"Find the real power per phase of a balanced three-phase load with VL = 400 V, R = 10 ohm, X = 5 ohm in wye.",
         "Find the real power of a balanced three-phase load with VL = 400 V, R = 10 ohm, X = 5 ohm in wye.",
         3.0 * std::pow(400.0 / std::sqrt(3.0), 2) / (10.0 * 10.0 + 5.0 * 5.0) * 10.0},
        {"A balanced three-phase load in delta has VL = 230 V measured from each line to neutral, R = 12 ohm and "
         "X = 9 ohm. Find the line current.",
         "A balanced three-phase load in delta has VL = 230 V, R = 12 ohm and X = 9 ohm. Find the line current.",
         std::sqrt(3.0) * 230.0 / z_delta},
        {"A load draws 8 kVA at a power factor of 0.75 from a 400 V, 50 Hz supply. What capacitance corrects the "
         "power factor to 0.9?",
         "A load draws 8 kW at a power factor of 0.75 from a 400 V, 50 Hz supply. What capacitance corrects the power "
         "factor to 0.9?",
         8000.0 * pf_tan / (2.0 * std::numbers::pi * 50.0 * 400.0 * 400.0) * 1e6},
    };
    expect_traps_declined(cases);
}

// The value of one named output of a solved question.
double output_value(const std::string& question, const std::string& symbol) {
    const vo::Json r = vo::ask_question(model(), question);
    const vo::Json* answer = r.find("answer");
    if (!answer || r.find("outcome")->as_string() != "SOLVED") return std::nan("");
    for (const vo::Json& v : answer->find("values")->as_array())
        if (v.as_array().at(0).as_string() == symbol && v.as_array().at(1).is_number())
            return vo::text::json_number_to_double(v.as_array().at(1).number_text());
    return std::nan("");
}

// Questions in the model's own wording and notation: kn in uA/V^2 as the pack
// writes it, a "low-pass" filter, a current asked by its name beside its
// repeat in mA, a current that "divides", a response that "falls to" its
// value, and phasors with a minus sign before the imaginary part or angle.
TEST(AskAnswers, TheModelsOwnWordingIsRead) {
    const double pi = std::numbers::pi;
    expect_solved("A MOSFET has kn = 150 uA/V^2, WL = 12, VGS = 2.5 V, VTH = 0.8 V and VDS = 4 V. Find the drain "
                  "current.",
                  0.5 * 150e-6 * 12.0 * (2.5 - 0.8) * (2.5 - 0.8));
    const double fc = 1.0 / (2.0 * pi * 6.8e3 * 22e-9);
    expect_solved("Find the gain of an RC low-pass filter with R = 6.8 kohm, C = 22 nF at f = 1.5 kHz.",
                  1.0 / std::sqrt(1.0 + (1.5e3 / fc) * (1.5e3 / fc)));
    expect_solved("A Zener regulator has Vin = 24 V, R = 470 ohm, Vz = 9.1 V and RL = 1.5 kohm. Find the Zener "
                  "current.",
                  (24.0 - 9.1) / 470.0 - 9.1 / 1.5e3);
    const double vth = 12.0 * 10.0 / 57.0, rth = 47e3 * 10e3 / 57e3;
    const double ic = 100.0 * (vth - 0.7) / (rth + 101.0 * 1e3);
    EXPECT_NEAR(output_value("A voltage-divider biased BJT has VCC = 12 V, R1 = 47 kohm, R2 = 10 kohm, RC = 2.2 "
                             "kohm, RE = 1 kohm, beta = 100 and VBE = 0.7 V. Find the collector current.",
                             "IC"),
                ic, ic * 1e-9);
    expect_solved("A diode circuit has Vs = 3 V, R = 470 ohm, Is = 1e-12 A, n = 1.5 and VT = 25.85 mV. Find the "
                  "current.",
                  diode_current(3.0, 470.0, 1e-12, 1.5, 25.85e-3));
    expect_solved("A current of I = 30 mA divides between R1 = 150 ohm and R2 = 100 ohm in parallel. Find the "
                  "current through R1.",
                  30e-3 * 100.0 / 250.0);
    expect_solved("A first-order response with V0 = 10 V, Vf = 0 V and tau = 5 ms falls to v = 4 V. How long does "
                  "it take?",
                  5e-3 * std::log(10.0 / 4.0));
    for (double re : {3.0, -3.0, 0.5})
        for (double im : {4.0, 0.25, 12.0}) {
            const std::string q = fmt::format("Convert {} - {}j to polar form.", re, im);
            EXPECT_NEAR(output_value(q, "magnitude"), std::hypot(re, im), 1e-12 * std::hypot(re, im)) << q;
            EXPECT_NEAR(output_value(q, "angle_deg"), std::atan2(-im, re) * 180.0 / pi, 1e-9) << q;
        }
    for (double angle : {30.0, 45.0, 120.0}) {
        const std::string q = fmt::format("Convert 10∠-{}° to rectangular form.", angle);
        EXPECT_NEAR(output_value(q, "real"), 10.0 * std::cos(angle * pi / 180.0), 1e-12) << q;
        EXPECT_NEAR(output_value(q, "imag"), -10.0 * std::sin(angle * pi / 180.0), 1e-12) << q;
    }
}

// A question read through a documented form keeps the values as typed, with
// their units, and is answered with the same number as the SI values give.
TEST(AskAnswers, DocumentedFormsKeepTheUnitsTyped) {
    for (double l_mh : {0.5, 80.0, 470.0})
        for (double i : {0.02, 3.0}) {
            const std::string q = fmt::format("Find the energy stored in an inductor with L = {} mH, I = {} A.", l_mh, i);
            const vo::Json r = vo::ask_question(model(), q);
            EXPECT_EQ(r.find("reading")->as_string(), "form") << q;
            EXPECT_EQ(r.find("inputs")->dump(), fmt::format(R"({{"I":"{} A","L":"{} mH"}})", i, l_mh)) << q;
            expect_solved(q, 0.5 * l_mh * 1e-3 * i * i);
        }
}

// A list input takes its numbers as they stand, so a unit written once after
// a list is read only where the input says its values are in that unit (by
// its symbol, or by its name for a symbol without a prefix); any
// other unit leaves the question unanswered, never answered as if the
// numbers were in that unit's place.
TEST(AskAnswers, AUnitAfterAListIsNeverDropped) {
    std::size_t swept = 0;
    for (const char* joined : {"{}, {} and {} {}", "{}, {}, {} {}", "[{}, {}, {}] {}"}) {
        const auto list = [&](double a, double b, double c, const char* unit) {
            return fmt::format(fmt::runtime(joined), a, b, c, unit);
        };
        for (double a : {1.0, 4.7, 10.0, 220.0}) {
            if (a != 1.0 && !sweep::taken(swept++)) continue;
            const double b = 2.0 * a, c = 3.0 * a;
            expect_solved("Find the equivalent resistance of " + list(a, b, c, "ohm") + " in series.", a + b + c);
            expect_solved("Find the equivalent capacitance of " + list(a, b, c, "uF") + " in parallel.", a + b + c);
            expect_solved("Find the equivalent inductance of " + list(a, b, c, "mH") + " in series.", a + b + c);
            for (const char* unit : {"kohm", "Mohm", "mohm", "mS", "mho", "V"})
                expect_declined("Find the equivalent resistance of " + list(a, b, c, unit) + " in series.");
            for (const char* unit : {"ohm", "uC", "mH"})
                expect_declined("Find the equivalent capacitance of " + list(a, b, c, unit) + " in parallel.");
            expect_declined("An inverting summing amplifier has inputs V = 1, 2, -0.5 V, input resistors R = " +
                            list(a, b, c, "kohm") + " and Rf = 100 kohm. Find the output voltage.");
            // "V" is the unit the voltages' meaning names ("in volts"); "mV" is not.
            const double ra = a * 1e3, rb = b * 1e3, rc = c * 1e3;
            const std::string resistors = " and Rf = 100 kohm. Find the output voltage.";
            expect_solved("An inverting summing amplifier has inputs V = 1, 2, -0.5 V, input resistors R = " +
                              list(ra, rb, rc, "ohm") + resistors,
                          -1e5 * (1.0 / ra + 2.0 / rb - 0.5 / rc));
            expect_declined("An inverting summing amplifier has inputs V = 1, 2, -0.5 mV, input resistors R = " +
                            list(ra, rb, rc, "ohm") + resistors);
        }
    }
}

// A result asked in the words its meaning gives its unit in ("in decibels",
// "in milliamperes") is that result, not its twin in the main unit.
TEST(AskAnswers, AResultAskedInTheWordsOfItsUnit) {
    const double pi = std::numbers::pi;
    for (double r : {1.0, 2.2, 47.0})
        for (double c : {4.7, 47.0})
            for (double f : {100.0, 500.0, 5000.0}) {
                const double x = 2.0 * pi * f * r * 1e3 * c * 1e-9;  // f/fc
                const double high = x / std::sqrt(1.0 + x * x);
                const std::string values = fmt::format("R = {} kohm and C = {} nF", r, c);
                expect_solved(fmt::format("An RC high-pass filter has {}. Find the gain in decibels at f = {} Hz.",
                                          values, f),
                              20.0 * std::log10(high));
                expect_solved(fmt::format("An RC high-pass filter has {}. Find the gain at f = {} Hz in decibels.",
                                          values, f),
                              20.0 * std::log10(high));
                expect_solved(fmt::format("An RC high-pass filter has {}. Find the gain at f = {} Hz.", values, f),
                              high);
            }
    for (double vin : {15.0, 24.0})
        for (double rl : {1.5, 4.7}) {
            const double iz = (vin - 9.1) / 470.0 - 9.1 / (rl * 1e3);
            const std::string zener =
                fmt::format("A Zener regulator has Vin = {} V, R = 470 ohm, Vz = 9.1 V and RL = {} kohm.", vin, rl);
            expect_solved(zener + " Find the Zener current in milliamperes.", iz * 1e3);
            expect_solved(zener + " Find the Zener current.", iz);
        }
}

// A declined reading hands on only the values it read in full: a value whose
// unit, role or meaning it doubts is left out of its inputs and named as
// needed, so that the form never computes it as it was read; the values read
// in full are kept.
TEST(AskAnswers, ADeclinedReadingHandsOnOnlyTheValuesReadInFull) {
    struct Case {
        std::string question;
        std::vector<std::string> left_out;
        std::vector<std::string> kept;
    };
    const std::string rc = "An RC low-pass filter has R = 3.3 kohm, C = 47 nF and f = 10 kHz. ";
    const std::vector<Case> cases = {
        // A unit after a list that the list input does not take.
        {"A summing amplifier has V = 1, 2, -0.5 V, R = 10, 20, 10 kohm and Rf = 100 kohm. Find the output voltage.",
         {"R"}, {"V", "Rf"}},
        {"A summing amplifier has V = [1, 2, -0.5] V, R = [10, 20, 10] kohm and Rf = 100 kohm. Find the output "
         "voltage.",
         {"R"}, {"V", "Rf"}},
        {"Find the equivalent resistance of 10, 20 and 30 kohm in series.", {"R"}, {}},
        // Roles: words that describe another input, a value given twice, per
        // something, in series with a part, or in a unit of another kind.
        {"A voltage divider has Vin = 12 V, with R2 = 1 kohm as the top resistor and R1 = 3 kohm as the bottom "
         "resistor. Find the output voltage.",
         {"R1", "R2"}, {"Vin"}},
        {"A voltage divider has Vin = 10 V, R1 = 1 kohm, R2 = 2 kohm and R1 = 3 kohm. Find the output voltage.", {"R1"},
         {"Vin", "R2"}},
        {"An inductor with L = 50 mH per turn carries I = 2 A. Find the energy stored.", {"L"}, {"I"}},
        {"A Zener regulator has Vin = 18 V, R = 330 ohm, Vz = 6.2 V and RL = 1 kohm in series with the diode. Find "
         "the Zener current.",
         {"RL"}, {"Vin", "R", "Vz"}},
        {"A load takes P = 10 kVA from a V = 230 V, f = 50 Hz supply at a power factor of 0.7. Find the correction "
         "capacitance to raise it to 0.95.",
         {"P"}, {"V", "f"}},
        // A point named in words sets the input the question states.
        {rc + "Find the gain at the cutoff frequency.", {"f"}, {"R", "C"}},
        {rc + "At the -3 dB point, find the gain.", {"f"}, {"R", "C"}},
        {rc + "Find the gain at f = fc.", {"f"}, {"R", "C"}},
        {"A first-order transient has V0 = 0 V, Vf = 10 V, tau = 1 ms and t = 2 ms. Find the value at steady state.",
         {"t"}, {"V0", "Vf", "tau"}},
        {"An 8-bit ADC has Vref = 5 V and Vin = 1.2 V. Find the output code at full scale.", {"Vin"}, {"Vref", "bits"}},
        // Rows where the function is 0 are no minterms.
        {"Find the minimal sum of products of F(A, B, C) = \u03A0M(1, 3, 5, 7).", {"minterms"}, {}},
        {"Find the minimal sum of products with minterms [1, 3, 5, 7] and 3 variables, which are the zeros of the "
         "function.",
         {"minterms"}, {"variables"}},
        {"Find the minimal sum of products with minterms [1, 3, 5, 7] and 3 variables, where F = 0 for those rows.",
         {"minterms"}, {"variables"}},
        // A condition that names no input leaves every value read in full.
        {"A voltage divider has Vin = 15 V, R1 = 10 kohm and R2 = 5 kohm. Find the output voltage at start-up.", {},
         {"Vin", "R1", "R2"}},
        {"A voltage divider has Vin = 15 V, R1 = 10 kohm and R2 = 5 kohm. Find the output voltage when it drives a "
         "100 Ω load.",
         {}, {"Vin", "R1", "R2"}},
    };
    for (const Case& c : cases) {
        const vo::Json r = vo::ask_question(model(), c.question);
        EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << c.question;
        const vo::Json* inputs = r.find("inputs");
        const vo::Json* request = r.find("request");
        const vo::Json* needs = r.find("needs");
        ASSERT_TRUE(inputs && request && needs) << c.question << "\n" << r.dump();
        for (const std::string& name : c.left_out) {
            EXPECT_EQ(inputs->find(name), nullptr) << name << " in " << c.question << "\n" << r.dump();
            EXPECT_EQ(request->find("inputs")->find(name), nullptr) << name << " in " << c.question;
            const auto& listed = needs->as_array();
            const auto named = [&](const vo::Json& n) { return n.as_string() == name; };
            EXPECT_NE(std::find_if(listed.begin(), listed.end(), named), listed.end())
                << name << " is not named as needed in " << c.question << "\n" << r.dump();
        }
        for (const std::string& name : c.kept) EXPECT_NE(inputs->find(name), nullptr) << name << " in " << c.question;
    }
}

// A declined reading never hands on a value it misread, nor one that the
// question changes: each form below must not hold the value named (as JSON)
// for its input, must list that input as needed, and its message must quote
// what the reader doubts. The old reader filled every one of these values.
TEST(AskAnswers, ADeclinedReadingHandsOnNoMisreadOrChangedValue) {
    struct Case {
        std::string question;
        std::string capability;
        std::string input;
        std::string misread;  // the value, as JSON, the form must not hold
        std::string said;     // words the message must quote
    };
    const std::string wye = "A balanced wye load has R = 6 ohm and X = 8 ohm per phase";
    const std::string divider = "A voltage divider has Vin = 15 V, R1 = 10 kohm and R2 = 5 kohm. Find the output voltage";
    const std::vector<Case> cases = {
        // A phase, line-to-neutral, star or peak voltage is no rms line-to-line voltage.
        {wye + " on a three-phase line with 208 V phase voltage. What is the line current?", "three_phase_load", "VL",
         R"("208 V")", "'phase'"},
        {wye + " on a three-phase line with a phase voltage of 208 V. What is the line current?", "three_phase_load",
         "VL", R"("208 V")", "'phase'"},
        {wye + " on a three-phase line with 208 V phase voltage. What is the phase current?", "three_phase_load", "VL",
         R"("208 V")", "'phase'"},
        {wye + " on a three-phase line with 208 V phase voltage. What is the total power?", "three_phase_load", "VL",
         R"("208 V")", "'phase'"},
        {wye + " on a three-phase line with 0.208 kV phase voltage. What is the line current?", "three_phase_load",
         "VL", R"("0.208 kV")", "'phase'"},
        {wye + " on a three-phase line with 208 V line-to-neutral. What is the line current?", "three_phase_load",
         "VL", R"("208 V")", "'line-to-neutral'"},
        {wye + " and a line-to-neutral voltage of 120 V. Find the line current.", "three_phase_load", "VL",
         R"("120 V")", "'line-to-neutral'"},
        {wye + " on a supply whose star voltage is 230 V. Find the line current.", "three_phase_load", "VL",
         R"("230 V")", "'star voltage'"},
        {wye + " on a three-phase line with 208 V peak. What is the line current?", "three_phase_load", "VL",
         R"("208 V")", "'peak'"},
        // Peak, peak-to-peak and rms values of other inputs.
        {"A sine wave has a peak-to-peak value of 325 V. What is its rms value?", "rms_waveform", "amplitude",
         R"("325 V")", "'peak-to-peak'"},
        {"Find the rms value of a sine wave with amplitude = 10 V peak-to-peak.", "rms_waveform", "amplitude",
         R"("10 V")", "'peak-to-peak'"},
        {"Find the secondary voltage of a transformer with Np = 500, Ns = 50, Vp = 325 V peak and RL = 10 ohm.",
         "transformer", "Vp", R"("325 V")", "'peak'"},
        {"Find the complex power for V = 230 V, V_phase = 0, I = 5 A peak and I_phase = -30.", "complex_power", "I",
         R"("5 A")", "'peak'"},
        {"A load draws 10 kW at a power factor of 0.7 from a supply of 230 V amplitude, 50 Hz. What capacitance "
         "corrects the power factor to 0.95?",
         "power_factor_correction", "V", R"("230 V")", "'amplitude'"},
        // A number written with thousands separators, alone or in a list.
        {"A transformer has Np = 2,000 turns and Ns = 100 turns with Vp = 120 V. Find the secondary voltage.",
         "transformer", "Np", "2.0", "'2,000'"},
        {"Find the secondary voltage of a transformer with Np = 1,200, Ns = 60, Vp = 240 V and RL = 8 ohm.",
         "transformer", "Np", "1.0", "'1,200'"},
        {"Find the energy stored in an inductor with L = 1,500 mH and I = 2 A.", "inductor_energy", "L",
         R"("500 mH")", "'1,500'"},
        {"Find the secondary voltage of a transformer with Np = 1,250,000, Ns = 60, Vp = 240 V and RL = 8 ohm.",
         "transformer", "Np", "1.0", "'1,250,000'"},
        {"Find the equivalent resistance of 1,000, 2,200 and 3,300 ohm in series.", "series_resistance", "R",
         "[1.0,0.0,2.0,200.0]", "'1,000'"},
        // A unit written out after a list or a matrix.
        {"Find the node voltages with the nodal conductance matrix G = [[0.3, -0.1], [-0.1, 0.2]] millisiemens and "
         "injected currents b = [1, 0] A.",
         "nodal_voltages", "A", "[[0.3,-0.1],[-0.1,0.2]]", "'millisiemens'"},
        {"Solve the mesh equations with the resistance matrix A = [[10, -4], [-4, 8]] kilohms and the source "
         "voltages b = [12, 0].",
         "mesh_currents", "A", "[[10,-4],[-4,8]]", "'kilohms'"},
        {"Find the equivalent resistance of 10, 22 and 47 kilohms in series.", "series_resistance", "R",
         "[10.0,22.0,47.0]", "'kilohms'"},
        {"Find the equivalent resistance of the resistors 1.2, 3.3 and 5.6 in kilohms, in series.",
         "series_resistance", "R", "[1.2,3.3,5.6]", "given in 'kilohms'"},
        {"With the nodal conductance matrix in millisiemens, [[1.5, -0.5], [-0.5, 1]], and b = [1, 0], find the "
         "node voltages.",
         "nodal_voltages", "A", "[[1.5,-0.5],[-0.5,1]]", "given in 'millisiemens'"},
        // A limit in a reason clause.
        {"Because the ADC input tolerates only 3.3 V, a 10 V signal is divided by R1 = 20 kΩ (top) and R2 = 10 kΩ "
         "(bottom). What voltage reaches the ADC pin?",
         "voltage_divider", "Vin", R"("3.3 V")", "it needs: Vin"},
        {"Because the converter input tolerates only 5 V, a 12 V signal goes through a divider with R1 = 14 kohm and "
         "R2 = 10 kohm. Find the output voltage.",
         "voltage_divider", "Vin", R"("5 V")", "it needs: Vin"},
        // A value given twice.
        {"Vin = 3.3 V, R1 = 10k, R2 = 20k: what is the divider output when the input is 5 V?", "voltage_divider",
         "Vin", R"("3.3 V")", "Vin is given twice"},
        {"A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 2 kohm. Find the output voltage when the input is "
         "9 V.",
         "voltage_divider", "Vin", R"("12 V")", "Vin is given twice"},
        {"An inductor with L = 50 mH carries I = 2 A. Find the energy stored when the current is 3 A.",
         "inductor_energy", "I", R"("2 A")", "I is given twice"},
        {"An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz. What is the gain at 5 kHz?", "rc_filter",
         "f", R"("1 kHz")", "f is given as '1 kHz', but '5 kHz' could only be f too"},
        {"A voltage-divider biased BJT has VCC = 12 V, R1 = 10 kohm, R2 = 2.2 kohm, RC = 3.6 kohm, RE = 1 kohm, "
         "beta = 100 and VBE = 0.7 V. After heating, VBE drops to 0.6 V. Find the collector current.",
         "bjt_divider_bias", "VBE", R"("0.7 V")", "VBE is given twice"},
        // A word that changes an input named by its symbol or by its meaning's words.
        {divider + " if Vin is doubled.", "voltage_divider", "Vin", R"("15 V")", "'doubled'"},
        {divider + " when R2 is open.", "voltage_divider", "R2", R"("5 kohm")", "'open'"},
        {divider + " when R2 is shorted.", "voltage_divider", "R2", R"("5 kohm")", "'shorted'"},
        {divider + " when the bottom resistor is shorted.", "voltage_divider", "R2", R"("5 kohm")", "'shorted'"},
        {"Find the output voltage of a voltage divider with Vin = 10 V, R1 = 1 kohm and R2 = 2 kohm after doubling "
         "the input voltage.",
         "voltage_divider", "Vin", R"("10 V")", "'doubling'"},
        {"An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz. Find the gain if C is doubled.",
         "rc_filter", "C", R"("100 nF")", "'doubled'"},
        {"A difference amplifier has V1 = 1 V, V2 = 2 V, R1 = 10 kohm, R2 = 100 kohm, R3 = 10 kohm and R4 = 100 "
         "kohm. Find the output voltage when V2 is grounded.",
         "difference_amplifier", "V2", R"("2 V")", "'grounded'"},
        {"A second-order system has damping ratio zeta = 0.5 and natural frequency wn = 10 rad/s. Find the percent "
         "overshoot when the damping ratio is halved.",
         "second_order_step", "zeta", "0.5", "'halved'"},
        {"Find the output of a non-inverting amplifier with Rg = 10 kohm, Rf = 90 kohm, Vin = 0.2 V, with Rg open.",
         "noninverting_amplifier", "Rg", R"("10 kohm")", "'open'"},
        {"A non-inverting amplifier has Rg = 1 kohm, Rf = 9 kohm and Vin = 0.5 V. What is the output voltage if Rf "
         "and Rg are swapped?",
         "noninverting_amplifier", "Rf", R"("9 kohm")", "'swapped'"},
        {"A Zener regulator has Vin = 18 V, R = 330 ohm, Vz = 6.2 V and RL = 1 kohm. Find the Zener current if we "
         "halve the load resistance.",
         "zener_regulator", "RL", R"("1 kohm")", "'halve'"},
        {"An inductor with L = 50 mH carries I = 2 A. Find the energy stored if the inductance is tripled.",
         "inductor_energy", "L", R"("50 mH")", "'tripled'"},
        // A part the change adds across an input, or in parallel or series with it.
        {"A voltage divider has Vin = 9 V, R1 = 1 kohm and R2 = 2 kohm. Find the output voltage when a 2 kohm load "
         "is connected across R2.",
         "voltage_divider", "R2", R"("2 kohm")", "'load'"},
        {"Find the output of a voltage divider with Vin = 24 V, R1 = 10 kohm, R2 = 5 kohm. Now a 5 kohm resistor is "
         "placed in parallel with R1.",
         "voltage_divider", "R1", R"("10 kohm")", "it needs: R1"},
    };
    for (const Case& c : cases) {
        const vo::Json r = vo::ask_question(model(), c.question);
        EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << c.question << "\n" << r.dump();
        ASSERT_NE(r.find("capability"), nullptr) << c.question;
        EXPECT_EQ(r.find("capability")->dump(), "\"" + c.capability + "\"") << c.question;
        const auto misread = vo::parse_json(c.misread);
        ASSERT_TRUE(misread.has_value()) << c.misread;
        for (const vo::Json* inputs :
             {r.find("inputs"), r.find("request") ? r.find("request")->find("inputs") : nullptr}) {
            const vo::Json* held = inputs ? inputs->find(c.input) : nullptr;
            EXPECT_NE(held ? held->dump() : "", misread->dump()) << c.input << " in " << c.question;
        }
        const vo::Json* needs = r.find("needs");
        const bool needed = needs && needs->is_array() &&
                            std::any_of(needs->as_array().begin(), needs->as_array().end(),
                                        [&](const vo::Json& n) { return n.as_string() == c.input; });
        EXPECT_TRUE(needed) << c.input << " is not named as needed in " << c.question << "\n" << r.dump();
        const vo::Json* message = r.find("message");
        EXPECT_NE(message->as_string().find(c.said), std::string::npos) << c.question << "\n" << message->as_string();
    }
}

// Numbers joined by commas without blanks stay a list where no group could
// be a thousands group of one number: three or more, none led by a 0.
TEST(AskAnswers, ATightRunOfThreeNumbersIsStillAList) {
    expect_solved("Find the equivalent resistance of 100,220,330 ohm in series.", 650.0);
    expect_solved("Find the equivalent resistance of [100,220,330] ohm in series.", 650.0);
    expect_solved("Find the equivalent resistance of 10,20,30 ohm in series.", 60.0);
    expect_declined("Find the equivalent resistance of 1,200 and 3,300 ohm in series.");
}

// A delta load's phases lie across its lines, so its phase voltage is the
// line voltage and keeps its answer; a wye load's line voltage said as such is
// read as before, and its phase voltage is never taken for it. Over the
// everyday voltages and loads, against the closed forms.
TEST(AskAnswers, APhaseVoltageIsTheLineVoltageOnlyOfADelta) {
    for (const double v : {120.0, 208.0, 230.0, 400.0, 480.0, 690.0})
        for (const auto& [r, x] :
             {std::pair{6.0, 8.0}, std::pair{3.0, 4.0}, std::pair{10.0, -5.0}, std::pair{0.5, 12.0}}) {
            const double z = std::hypot(r, x);
            const std::string load =
                fmt::format("load has R = {} ohm and X = {} ohm per phase on a three-phase line with {} V", r, x, v);
            expect_solved(fmt::format("A balanced delta {} phase voltage. What is the phase current?", load), v / z);
            expect_solved(fmt::format("A balanced delta {} phase voltage. What is the line current?", load),
                          std::sqrt(3.0) * v / z);
            expect_solved(fmt::format("A balanced wye {} line voltage. What is the line current?", load),
                          v / std::sqrt(3.0) / z);
            for (const char* said : {"phase voltage", "line-to-neutral", "peak"})
                expect_declined(fmt::format("A balanced wye {} {}. What is the line current?", load, said));
        }
}

// "50 percent" is read as "50 %": a fraction, for an input that is no percentage.
TEST(AskAnswers, APercentInWordsIsAFraction) {
    for (int percent : {10, 35, 50, 85})
        for (double wn : {0.5, 4.0, 100.0}) {
            const double zeta = percent / 100.0;
            const double peak = std::numbers::pi / (wn * std::sqrt(1.0 - zeta * zeta));
            for (const char* form :
                 {"damping ratio {} percent and natural frequency {} rad/s", "zeta = {} percent and wn = {} rad/s",
                  "damping ratio {}% and natural frequency {} rad/s"})
                expect_solved("Find the peak time of a second-order system with " +
                                  fmt::format(fmt::runtime(form), percent, wn) + ".",
                              peak);
        }
}

// The text of the asked output of a solved question; empty when unsolved.
std::string asked_text(const std::string& question) {
    const vo::Json r = vo::ask_question(model(), question);
    if (r.find("outcome")->as_string() != "SOLVED") return "";
    for (const vo::Json& v : r.find("answer")->find("values")->as_array())
        if (v.as_array().at(0).dump() == r.find("target")->dump() && v.as_array().at(1).is_string())
            return v.as_array().at(1).as_string();
    return "";
}

// Fills the named places of a question form.
template <typename... Args>
std::string filled(const char* form, const Args&... args) {
    return fmt::format(fmt::runtime(form), args...);
}

// Plain questions that were answered before every word had to be read, with
// the numbers they were answered with.
TEST(AskAnswers, WordsThatChangeNothingKeepTheirAnswers) {
    expect_solved("An inductor of L = 250 mH carries I = 400 mA. Find the stored energy.", 0.02);
    expect_solved("What output code does an ADC produce for Vin = 2.5 V, Vref = 3.3 V and bits = 8?", 193.0);
    expect_solved("A voltage divider is fed from Vin = 12 V, with R1 = 1 kohm and R2 = 3 kohm. Find the output "
                  "voltage.",
                  9.0);
    EXPECT_EQ(asked_text("A signed number of -5 is stored in two's complement with 8 bits. What is its hexadecimal "
                         "pattern?"),
              "FB");
}

// Each verb of state and connection on the reader's list, in a plain
// question over a sweep of values, is answered with the closed form; where
// the verb joins a value to a part that one of several like inputs could be
// (a branch of a current divider, the bottom resistor of a divider), the
// question is never answered with its twin's number.
TEST(AskAnswers, VerbsOfStateAreReadWhereTheyHideNoRole) {
    const char* inductor_forms[] = {
        "An inductor of L = {l} mH carries I = {i} mA. Find the stored energy.",
        "An inductor of L = {l} mH will carry I = {i} mA. Find the stored energy.",
        "An inductor of L = {l} mH carrying I = {i} mA is given. Find the stored energy.",
        "An inductor of L = {l} mH has I = {i} mA carried through it. Find the stored energy.",
        "A current of I = {i} mA flows in an inductor of L = {l} mH. Find the stored energy.",
        "Let I = {i} mA flow through an inductor of L = {l} mH. Find the stored energy.",
        "An inductor of L = {l} mH has I = {i} mA flowing through it. Find the stored energy.",
        "An inductor uses L = {l} mH and I = {i} mA. Find the stored energy.",
        "Let an inductor of L = {l} mH use I = {i} mA. Find the stored energy.",
    };
    for (double l : {0.5, 47.0, 250.0, 1000.0})
        for (double i : {0.02, 400.0, 3000.0})
            for (const char* form : inductor_forms)
                expect_solved(filled(form, fmt::arg("l", l), fmt::arg("i", i)), 0.5 * l * 1e-3 * i * 1e-3 * i * 1e-3);
    const char* divider_forms[] = {
        "A voltage divider is fed from Vin = {vin} V, with R1 = {r1} kohm and R2 = {r2} kohm. Find the output voltage.",
        "Vin = {vin} V feeds a voltage divider with R1 = {r1} kohm and R2 = {r2} kohm. Find the output voltage.",
        "Let Vin = {vin} V feed a voltage divider with R1 = {r1} kohm and R2 = {r2} kohm. Find the output voltage.",
        "A voltage divider has R1 = {r1} kohm and R2 = {r2} kohm, with Vin = {vin} V feeding it. Find the output "
        "voltage.",
        "Vin = {vin} V supplies a voltage divider with R1 = {r1} kohm and R2 = {r2} kohm. Find the output voltage.",
        "A voltage divider producing an output from Vin = {vin} V has R1 = {r1} kohm and R2 = {r2} kohm. Find the "
        "output voltage.",
    };
    for (double vin : {1.5, 12.0, 230.0})
        for (double r1 : {1.0, 4.7})
            for (double r2 : {3.0, 10.0})
                for (const char* form : divider_forms)
                    expect_solved(filled(form, fmt::arg("vin", vin), fmt::arg("r1", r1), fmt::arg("r2", r2)),
                                  vin * r2 / (r1 + r2));
    const char* zener_forms[] = {
        "A Zener regulator drives a load of RL = {rl} kohm. It has Vin = {vin} V, R = 220 ohm and Vz = 5.1 V. Find "
        "the Zener current.",
        "Let a Zener regulator drive a load of RL = {rl} kohm. It has Vin = {vin} V, R = 220 ohm and Vz = 5.1 V. "
        "Find the Zener current.",
        "A Zener regulator driving a load of RL = {rl} kohm has Vin = {vin} V, R = 220 ohm and Vz = 5.1 V. Find the "
        "Zener current.",
        "A load of RL = {rl} kohm is driven by a Zener regulator with Vin = {vin} V, R = 220 ohm and Vz = 5.1 V. Find "
        "the Zener current.",
    };
    for (double vin : {12.0, 24.0})
        for (double rl : {1.0, 4.7})
            for (const char* form : zener_forms)
                expect_solved(filled(form, fmt::arg("rl", rl), fmt::arg("vin", vin)),
                              (vin - 5.1) / 220.0 - 5.1 / (rl * 1e3));
    // The code is floor(Vin / Vref * 2^bits), decided here in whole numbers
    // of millivolts.
    const char* adc_forms[] = {
        "What output code does an ADC produce for Vin = {vin} V, Vref = 3.3 V and bits = {bits}?",
        "What output code is produced by an ADC for Vin = {vin} V, Vref = 3.3 V and bits = {bits}?",
        "Find the output code that an ADC produces for Vin = {vin} V, Vref = 3.3 V and bits = {bits}.",
        "Find the output code that an ADC gives for Vin = {vin} V, Vref = 3.3 V and bits = {bits}.",
        "An ADC samples Vin = {vin} V with Vref = 3.3 V and bits = {bits}. Find the output code.",
        "Vin = {vin} V is sampled by an ADC with Vref = 3.3 V and bits = {bits}. Find the output code.",
        "An ADC sampling an input has Vin = {vin} V, Vref = 3.3 V and bits = {bits}. Find the output code.",
    };
    for (int millivolts : {1, 300, 1234, 2500, 3299})
        for (int bits : {4, 8, 12})
            for (const char* form : adc_forms)
                expect_solved(filled(form, fmt::arg("vin", millivolts / 1000.0), fmt::arg("bits", bits)),
                              static_cast<double>((static_cast<long long>(millivolts) << bits) / 3300));
    for (int value : {-1, -5, -100, -128})
        for (int bits : {8, 16})
            EXPECT_EQ(asked_text(fmt::format("A signed number of {} is stored in two's complement with {} bits. What "
                                             "is its hexadecimal pattern?",
                                             value, bits)),
                      fmt::format("{:X}", (1u << bits) + static_cast<unsigned>(value + 0)))
                << value << " in " << bits << " bits";

    const char* const divider = "A current of I = 30 mA divides between R1 = 150 ohm and R2 = 100 ohm in parallel. "
                                "Find the current through R2.";
    const char* const voltage =
        "A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output voltage.";
    const char* const adc = "An ADC has Vin = 2.5 V, Vref = 3.3 V and bits = 8. Find the output code.";
    const char* const zener = "A Zener regulator has Vin = 12 V, R = 220 ohm, Vz = 5.1 V and RL = 1 kohm. Find the "
                              "load voltage.";
    const TrapCase cases[] = {
        {"A current divider has R1 = 150 ohm and R2 = 100 ohm in parallel, and R1 carries I = 30 mA. Find the "
         "current through R2.",
         divider, 0.018},
        {"A current divider has R1 = 150 ohm and R2 = 100 ohm in parallel, and R1 is carrying I = 30 mA. Find the "
         "current through R2.",
         divider, 0.018},
        {"A current of I = 30 mA flows through R1 = 150 ohm, with R2 = 100 ohm in parallel. Find the current through "
         "R2.",
         divider, 0.018},
        {"A current divider has R1 = 150 ohm and R2 = 100 ohm in parallel, with I = 30 mA flowing in R1. Find the "
         "current through R2.",
         divider, 0.018},
        {"A current divider uses I = 30 mA in R1 = 150 ohm, with R2 = 100 ohm in parallel. Find the current through "
         "R2.",
         divider, 0.018},
        {"A current divider has R1 = 150 ohm and R2 = 100 ohm in parallel, and the source gives I = 30 mA to R1. Find "
         "the current through R2.",
         divider, 0.018},
        {"A voltage divider has R1 = 1 kohm and R2 = 3 kohm, and R2 is fed from Vin = 12 V. Find the output voltage.",
         voltage, 9.0},
        {"A voltage divider has R1 = 1 kohm and R2 = 3 kohm, and Vin = 12 V feeds R2. Find the output voltage.",
         voltage, 9.0},
        {"A voltage divider has R1 = 1 kohm and R2 = 3 kohm, and Vin = 12 V drives R2. Find the output voltage.",
         voltage, 9.0},
        {"A voltage divider has R1 = 1 kohm and R2 = 3 kohm, and Vin = 12 V supplies the resistor R2. Find the output "
         "voltage.",
         voltage, 9.0},
        {"A voltage divider has R1 = 1 kohm and R2 = 3 kohm, and Vin = 12 V is driving the bottom resistor. Find the "
         "output voltage.",
         voltage, 9.0},
        {"A voltage divider has R1 = 1 kohm and R2 = 3 kohm, and Vin = 12 V produces the voltage on R2. Find the "
         "output voltage.",
         voltage, 9.0},
        {"An ADC samples Vref = 3.3 V with Vin = 2.5 V and bits = 8. Find the output code.", adc, 193.0},
        {"Vref = 3.3 V is sampled by an ADC with Vin = 2.5 V and bits = 8. Find the output code.", adc, 193.0},
        {"An ADC with Vin = 2.5 V and bits = 8 is sampling Vref = 3.3 V. Find the output code.", adc, 193.0},
        {"A Zener regulator has Vin = 12 V, R = 220 ohm and Vz = 5.1 V, and R drives a load of RL = 1 kohm. Find the "
         "load voltage.",
         zener, 5.1},
        {"An inductor of L = 250 mH carries half of I = 400 mA. Find the stored energy.",
         "An inductor has L = 250 mH and I = 400 mA. Find the stored energy.", 0.02},
        {"An inductor of L = 250 mH carries I = 400 mA only at turn-on. Find the stored energy.",
         "An inductor has L = 250 mH and I = 400 mA. Find the stored energy.", 0.02},
    };
    expect_traps_declined(cases);
    EXPECT_EQ(asked_text("A signed number of -5 is stored in one's complement with 8 bits. What is its hexadecimal "
                         "pattern?"),
              "");
}

// A setting (where the circuit is built, what kind of larger circuit it is
// part of) is read only when it holds nothing but the listed setting words;
// a place, a part or a state written like one ("in series with", "on the
// secondary", "at the output stage") is never passed over.
TEST(AskAnswers, SettingsAreReadAndHoldNoCondition) {
    const char* settings[] = {
        "in a transistor circuit", "on the test board",       "on a breadboard",    "on the lab bench",
        "in the laboratory",       "in the lab",              "in a simple setup",  "in a practical design",
        "in this exercise",        "in a typical problem",    "in an electronic circuit",
        "on the laboratory bench",
    };
    for (double vin : {5.0, 12.0})
        for (double r2 : {1.0, 3.0})
            for (const char* setting : settings)
                expect_solved(fmt::format("A voltage divider {} has Vin = {} V, R1 = 1 kohm and R2 = {} kohm. Find "
                                          "the output voltage.",
                                          setting, vin, r2),
                              vin * r2 / (1.0 + r2));
    const double vth = 12.0 * 10.0 / 57.0, rth = 47e3 * 10e3 / 57e3;
    const double ic = 100.0 * (vth - 0.7) / (rth + 101.0 * 1e3);
    expect_solved("A voltage-divider biased BJT of the NPN stage has VCC = 12 V, R1 = 47 kohm, R2 = 10 kohm, RC = 2.2 "
                  "kohm, RE = 1 kohm, beta = 100 and VBE = 0.7 V. Find the collector current.",
                  ic);
    const char* const plain = "A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output voltage.";
    const TrapCase cases[] = {
        {"A voltage divider on the second board has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output "
         "voltage.",
         plain, 9.0},
        {"A voltage divider on the test board side has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output "
         "voltage.",
         plain, 9.0},
        {"A voltage divider in a loaded circuit has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output "
         "voltage.",
         plain, 9.0},
        {"A voltage divider at the output stage has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output "
         "voltage.",
         plain, 9.0},
        {"A voltage divider on the test board has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm in series with the diode. "
         "Find the output voltage.",
         plain, 9.0},
        {"A voltage divider in the circuit resistor has Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm. Find the output "
         "voltage.",
         plain, 9.0},
        {"A MOSFET of the NPN stage has kn = 150 uA/V^2, WL = 12, VGS = 2.5 V, VTH = 0.8 V and VDS = 4 V. Find the "
         "drain current.",
         "A MOSFET has kn = 150 uA/V^2, WL = 12, VGS = 2.5 V, VTH = 0.8 V and VDS = 4 V. Find the drain current.",
         0.5 * 150e-6 * 12.0 * (2.5 - 0.8) * (2.5 - 0.8)},
        {"A voltage-divider biased BJT of the PNP stage has VCC = 12 V, R1 = 47 kohm, R2 = 10 kohm, RC = 2.2 kohm, RE "
         "= 1 kohm, beta = 100 and VBE = 0.7 V. Find the collector current.",
         "What is the collector current of a voltage-divider biased BJT with VCC = 12 V, R1 = 47 kohm, R2 = 10 kohm, "
         "RC = 2.2 kohm, RE = 1 kohm, beta = 100 and VBE = 0.7 V?",
         ic},
        {"An ideal transformer on the test bench has Np = 100, Ns = 20, RL = 10 ohm and Vp = 240 V on the secondary "
         "circuit. Find the secondary voltage.",
         "An ideal transformer has Np = 100, Ns = 20, Vp = 240 V and RL = 10 ohm. Find the secondary voltage.", 48.0},
    };
    expect_traps_declined(cases);
}

// A reason clause before the question ("Since W grows with I^2, ...") is read
// when it states a law with the listed words about what is read anyway; one
// that states a value or a condition is not.
TEST(AskAnswers, ReasonClausesStateNoValueAndNoCondition) {
    const char* reasons[] = {
        "Since W grows with I^2",
        "Because the energy is proportional to L",
        "Since the stored energy varies with the square of the current",
        "Since the energy depends on I squared",
        "Since the energy scales linearly with L",
        "Since W goes as I^2",
    };
    for (double l : {0.5, 250.0})
        for (double i : {0.02, 400.0})
            for (const char* reason : reasons)
                expect_solved(fmt::format("{}, find the stored energy of an inductor with L = {} mH and I = {} mA.",
                                          reason, l, i),
                              0.5 * l * 1e-3 * i * 1e-3 * i * 1e-3);
    expect_solved("Since the divider current varies inversely with R1, find the output voltage of a voltage divider "
                  "with Vin = 12 V, R1 = 1 kohm and R2 = 3 kohm.",
                  9.0);
    expect_solved("Since the output codes vary with Vin, what output code does an ADC produce for Vin = 2.5 V, Vref = "
                  "3.3 V and bits = 8?",
                  193.0);
    const char* const plain = "Find the stored energy of an inductor with L = 250 mH and I = 400 mA.";
    const TrapCase cases[] = {
        {"Since the inductor is shorted, find the stored energy of an inductor with L = 250 mH and I = 400 mA.", plain,
         0.02},
        {"Since W grows with I^2 and the current is halved, find the stored energy of an inductor with L = 250 mH and "
         "I = 400 mA.",
         plain, 0.02},
        {"Since W grows with I^2 when the core saturates, find the stored energy of an inductor with L = 250 mH and "
         "I = 400 mA.",
         plain, 0.02},
        {"Since W grows with I = 200 mA, find the stored energy of an inductor with L = 250 mH and I = 400 mA.", plain,
         0.02},
        {"Since W grows with 2 inductors, find the stored energy of an inductor with L = 250 mH and I = 400 mA.",
         plain, 0.02},
        {"Since the energy depends only on L, find the stored energy of an inductor with L = 250 mH and I = 400 mA.",
         plain, 0.02},
        {"Since the inductor is in series with another, find the stored energy of an inductor with L = 250 mH and I = "
         "400 mA.",
         plain, 0.02},
        {"Since the energy is stored in two inductors, find the stored energy of an inductor with L = 250 mH and I = "
         "400 mA.",
         plain, 0.02},
    };
    expect_traps_declined(cases);
}

// A result asked by the name of its unit ("in amperes", "in ohms") is read
// where the unit is the one the result is given in, over a sweep of values;
// a unit of another kind, with a prefix the result is not given with, or of
// another quantity with the same dimensions, is never answered.
TEST(AskAnswers, AResultAskedByTheNameOfItsUnit) {
    for (double vin : {15.0, 24.0})
        for (double rl : {1.5, 4.7}) {
            const double iz = (vin - 9.1) / 470.0 - 9.1 / (rl * 1e3);
            const std::string zener =
                fmt::format("A Zener regulator has Vin = {} V, R = 470 ohm, Vz = 9.1 V and RL = {} kohm.", vin, rl);
            expect_solved(zener + " Find the Zener current in amperes.", iz);
            expect_solved(zener + " Find the Zener current in milliamperes.", iz * 1e3);
            expect_solved(zener + " Find the load voltage in volts.", 9.1);
            expect_solved(zener + " Find the power dissipated in the Zener in watts.", 9.1 * iz);
            for (const char* unit : {"volts", "microamperes", "ohms", "seconds"})
                expect_declined(zener + " Find the Zener current in " + unit + ".");
            for (const char* unit : {"milliamperes", "amperes", "millivolts", "kilovolts"})
                expect_declined(zener + " Find the load voltage in " + unit + ".");
        }
    const double vth = 12.0 * 10.0 / 57.0, rth = 47e3 * 10e3 / 57e3;
    const double ic = 100.0 * (vth - 0.7) / (rth + 101.0 * 1e3);
    const std::string bjt = "A voltage-divider biased BJT has VCC = 12 V, R1 = 47 kohm, R2 = 10 kohm, RC = 2.2 kohm, "
                            "RE = 1 kohm, beta = 100 and VBE = 0.7 V.";
    expect_solved(bjt + " Find the collector current in amperes.", ic);
    expect_solved(bjt + " Find the collector current in milliamperes.", ic * 1e3);
    expect_declined(bjt + " Find the collector current in volts.");
    for (double r : {10.0, 100.0})
        for (double l_mh : {1.0, 50.0})
            for (double c_uf : {0.1, 10.0}) {
                const std::string rlc = fmt::format("A series RLC circuit has R = {} ohm, L = {} mH, C = {} uF and "
                                                    "f = 1 kHz.",
                                                    r, l_mh, c_uf);
                const double z = series_rlc_impedance(r, l_mh * 1e-3, c_uf * 1e-6, 1e3);
                expect_solved(rlc + " Find the impedance in ohms.", z);
                expect_declined(rlc + " Find the impedance in kilohms.");
                expect_declined(rlc + " Find the impedance in henries.");
                const double f0 = 1.0 / (2.0 * std::numbers::pi * std::sqrt(l_mh * 1e-3 * c_uf * 1e-6));
                expect_solved(fmt::format("A series RLC circuit has R = {} ohm, L = {} mH and C = {} uF. Find the "
                                          "resonant frequency in hertz.",
                                          r, l_mh, c_uf),
                              f0);
            }
    for (double zeta : {0.1, 0.5})
        for (double wn : {2.0, 300.0}) {
            const std::string system = fmt::format("A second-order system has zeta = {} and wn = {} rad/s.", zeta, wn);
            expect_solved(system + " Find the peak time in seconds.",
                          std::numbers::pi / (wn * std::sqrt(1.0 - zeta * zeta)));
            expect_declined(system + " Find the peak time in milliseconds.");
            expect_declined(system + " Find the peak time in hertz.");
        }
    for (double l : {0.5, 250.0}) {
        const std::string inductor = fmt::format("An inductor has L = {} mH and I = 2 A.", l);
        expect_solved(inductor + " Find the stored energy in joules.", 2.0 * l * 1e-3);
        for (const char* unit : {"watts", "kilojoules", "newtons"})
            expect_declined(inductor + " Find the stored energy in " + unit + ".");
    }
    // A unit written as one per another ("volts per second") is the one the
    // result is given in where their quotient is; the per word is no "per
    // phase" of the result, and another quotient is never answered.
    for (double r_k : {1.0, 10.0, 100.0})
        for (double c_nf : {1.0, 10.0, 470.0})
            for (double vin : {-0.2, 0.5, 3.0}) {
                const std::string integrator = fmt::format(
                    "Find the output slope in {{}} of an op-amp integrator with R = {} kohm, C = {} nF, Vin = {} V, "
                    "t = 1 ms and V0 = 1 V.",
                    r_k, c_nf, vin);
                expect_solved(fmt::format(fmt::runtime(integrator), "volts per second"),
                              -vin / (r_k * 1e3 * c_nf * 1e-9));
                for (const char* unit : {"volts per millisecond", "millivolts per second", "amperes per second"})
                    expect_declined(fmt::format(fmt::runtime(integrator), unit));
            }
    for (double z : {1.0, 4.0})
        for (double p : {10.0, 80.0}) {
            const std::string lead = fmt::format("A lead compensator has z = {} rad/s and p = {} rad/s.", z, p);
            expect_solved(lead + " Find the frequency of maximum phase in radians per second.", std::sqrt(z * p));
            expect_declined(lead + " Find the frequency of maximum phase in hertz.");
            expect_declined(lead + " Find the frequency of maximum phase in degrees per second.");
        }
    // The size of a step in volts is given in volts; asked in millivolts, it
    // is the result given in millivolts or none.
    const std::string adc = "An ADC has Vin = 1.2 V, Vref = 5 V and bits = 10.";
    expect_solved(adc + " Find the LSB size in volts.", 5.0 / 1024.0);
    const Answer mv = ask(adc + " Find the LSB size in millivolts.");
    EXPECT_TRUE(mv.outcome != "SOLVED" || std::abs(mv.value - 5000.0 / 1024.0) < 1e-9) << mv.value;
}

// The asked output's value in an answer: the target's, else the first output's.
const vo::Json* asked_value(const vo::Json& response);

// A question asked for a quantity at a condition ("At what frequency does it
// give its maximum phase lead?") is answered with the output of the asked
// noun's kind, with its closed form, or declined; never with the result the
// condition names. Each sweep holds the plain twin that asks for that result.
TEST(AskAnswers, TheAskedNounDecidesTheResult) {
    struct Row {
        std::string question;
        std::string target;  // the output of the asked kind
        double expected;
        bool must_solve;
        std::string quoted = {};  // words a decline quotes, when it must
    };
    std::vector<Row> rows;
    for (double z : {0.5, 1.0, 3.0, 10.0, 100.0})
        for (double ratio : {2.0, 4.0, 10.0, 50.0}) {
            const double p = z * ratio;
            const std::string with = fmt::format("z = {} rad/s and p = {} rad/s", z, p);
            const double w_max = std::sqrt(z * p);
            rows.push_back({fmt::format("At what frequency does a lead compensator with {} give its maximum phase "
                                        "lead?", with),
                            "w_max", w_max, true});
            rows.push_back({fmt::format("What frequency gives the maximum phase lead of a lead compensator with {}?",
                                        with),
                            "w_max", w_max, true});
            rows.push_back({fmt::format("A lead compensator has {}. At which frequency does it give its maximum "
                                        "phase lead?", with),
                            "w_max", w_max, true});
            rows.push_back({fmt::format("Find the maximum phase lead of a lead compensator with z = {} rad/s, p = {} "
                                        "rad/s.", z, p),
                            "phase_max_deg", std::asin((p - z) / (p + z)) * 180.0 / std::numbers::pi, true});
        }
    for (double zeta : {0.1, 0.3, 0.5, 0.7, 0.9})
        for (double wn : {1.0, 4.0, 10.0, 100.0}) {
            const double peak = std::numbers::pi / (wn * std::sqrt(1.0 - zeta * zeta));
            rows.push_back({fmt::format("At what time does the step response of a second-order system with zeta = {} "
                                        "and wn = {} rad/s reach its peak?", zeta, wn),
                            "peak_time", peak, true});
            rows.push_back({fmt::format("A second-order system has zeta = {} and wn = {} rad/s. At what time does its "
                                        "step response reach the peak?", zeta, wn),
                            "peak_time", peak, true});
            rows.push_back({fmt::format("What is the peak time of a second-order system with zeta = {} and wn = {} "
                                        "rad/s?", zeta, wn),
                            "peak_time", peak, true});
        }
    for (double r : {100.0, 1e3, 47e3})
        for (double c_nf : {1.0, 100.0}) {
            const double fc = 1.0 / (2.0 * std::numbers::pi * r * c_nf * 1e-9);
            rows.push_back({fmt::format("At what frequency is the gain of an RC low-pass filter with R = {} ohm and "
                                        "C = {} nF equal to 0.707?", r, c_nf),
                            "fc", fc, false});
            rows.push_back({fmt::format("What frequency gives resonance in a series RLC circuit with R = {} ohm, "
                                        "L = 10 mH and C = {} nF?", r, c_nf),
                            "f0", 1.0 / (2.0 * std::numbers::pi * std::sqrt(10e-3 * c_nf * 1e-9)), false,
                            "gives resonance in a series RLC circuit"});
            rows.push_back({fmt::format("What voltage does a voltage divider with Vin = 10 V, R1 = {} ohm and "
                                        "R2 = {} ohm give?", r, c_nf * 1e3),
                            "Vout", 10.0 * c_nf * 1e3 / (r + c_nf * 1e3), false});
        }
    for (const Row& row : rows) {
        const vo::Json r = vo::ask_question(model(), row.question);
        const bool solved = r.find("outcome")->as_string() == "SOLVED";
        EXPECT_TRUE(solved || !row.must_solve) << row.question << "\n" << r.dump();
        if (!solved) {
            EXPECT_NE(r.find("message")->as_string().find(row.quoted), std::string::npos) << r.dump();
            continue;
        }
        const vo::Json* target = r.find("target");
        ASSERT_TRUE(target && target->is_string()) << row.question << "\n" << r.dump();
        EXPECT_EQ(target->as_string(), row.target) << row.question;
        const vo::Json* got = asked_value(r);
        ASSERT_TRUE(got && got->is_number()) << row.question;
        EXPECT_NEAR(vo::text::json_number_to_double(got->number_text()), row.expected, std::abs(row.expected) * 1e-9)
            << row.question;
    }
}

using ask_test::question_table;

// The asked output's value in an answer: the target's, else the first output's.
const vo::Json* asked_value(const vo::Json& response) {
    const vo::Json* answer = response.find("answer");
    if (!answer || !answer->is_object()) return nullptr;
    for (const vo::Json& v : answer->find("values")->as_array())
        if (v.as_array().at(0).dump() == response.find("target")->dump()) return &v.as_array().at(1);
    return answer->find("value");
}

// Plain questions written the way users write them: each one answered when
// the table was recorded keeps its number. The table is measured and
// recorded by ask_plain_questions.py.
TEST(AskAnswers, PlainQuestionsKeepTheirAnswers) {
    for (const vo::Json& row : question_table("plain_questions.jsonl")) {
        const std::string question = row.find("q")->as_string();
        if (row.find("outcome")->as_string() != "SOLVED") continue;
        const vo::Json r = vo::ask_question(model(), question);
        ASSERT_EQ(r.find("outcome")->as_string(), "SOLVED") << question << "\n" << r.dump();
        EXPECT_EQ(r.find("target")->dump(), row.find("target")->dump()) << question;
        const vo::Json* got = asked_value(r);
        ASSERT_NE(got, nullptr) << question;
        EXPECT_EQ(got->dump(), row.find("value")->dump()) << question;
    }
}

// Whether two outputs give one quantity: one output, or one repeating the
// other in another unit ("IZ" and "IZ_mA").
bool same_quantity(const std::string& a, const std::string& b) {
    return a == b || a.starts_with(b + "_") || b.starts_with(a + "_");
}

// The twin's value of the quantity the trap was answered with, or none when
// the trap was answered with another quantity. A twin read from a documented
// form names no target: its quantity is the headline's, in its own unit.
const vo::Json* twins_number(const vo::Json& twin, const vo::Json& trap) {
    if (twin.find("target")->is_string()) return asked_value(twin);
    const vo::Json* asked = twin.find("answer")->find("solved_for");
    const vo::Json* got = trap.find("target")->is_string() ? trap.find("target") : trap.find("answer")->find("solved_for");
    if (!asked || !got || !asked->is_string() || !got->is_string() ||
        !same_quantity(asked->as_string(), got->as_string()))
        return nullptr;
    for (const vo::Json& v : twin.find("answer")->find("values")->as_array())
        if (v.as_array().at(0).as_string() == got->as_string()) return &v.as_array().at(1);
    return nullptr;
}

// Trap questions in users' wording, each beside its plain twin: a twin
// answered when the table was recorded keeps its number, and its trap is
// never answered with that number. Measured by ask_trap_questions.py.
TEST(AskAnswers, TrapQuestionsNeverTakeTheirTwinsNumber) {
    for (const vo::Json& row : question_table("trap_questions.jsonl")) {
        if (row.find("plain_outcome")->as_string() != "SOLVED") continue;
        const std::string plain = row.find("plain")->as_string();
        const vo::Json twin = vo::ask_question(model(), plain);
        ASSERT_EQ(twin.find("outcome")->as_string(), "SOLVED") << plain << "\n" << twin.dump();
        const vo::Json* asked = asked_value(twin);
        ASSERT_NE(asked, nullptr) << plain;
        EXPECT_EQ(asked->dump(), row.find("plain_value")->dump()) << plain;

        const std::string trap = row.find("trap")->as_string();
        const vo::Json r = vo::ask_question(model(), trap);
        if (r.find("outcome")->as_string() != "SOLVED") continue;
        const vo::Json* got = asked_value(r);
        const vo::Json* number = twins_number(twin, r);
        if (!got || !number) continue;
        bool same = got->dump() == number->dump();
        if (got->is_number() && number->is_number()) {
            const double a = vo::text::json_number_to_double(got->number_text());
            const double b = vo::text::json_number_to_double(number->number_text());
            same = std::abs(a - b) <= 1e-9 * std::abs(b);
        }
        EXPECT_FALSE(same) << trap << "\n" << r.dump();
    }
}

// A question read as one capability alone (a reading picked by the user) is
// answered as the question read as that capability is: every plain question
// answered keeps its whole answer. Read as a capability that does not take
// all its values, it is not read at all, so nothing claims they do not fit.
TEST(AskAnswers, AQuestionReadAsOneCapability) {
    for (const vo::Json& row : question_table("plain_questions.jsonl")) {
        if (row.find("outcome")->as_string() != "SOLVED") continue;
        const std::string question = row.find("q")->as_string();
        const vo::Json asked = vo::ask_question(model(), question);
        EXPECT_EQ(vo::ask_question_as(model(), question, asked.find("capability")->as_string()).dump(), asked.dump())
            << question;
    }
    const vo::Json series = vo::ask_question_as(
        model(), "Three resistors 100, 220 and 330 ohm are in series. Find the total.", "series_resistance");
    EXPECT_EQ(series.find("capability")->dump(), "\"series_resistance\"");
    EXPECT_EQ(series.find("inputs")->dump(), "{\"R\":[100.0,220.0,330.0]}");
    EXPECT_EQ(series.find("outcome")->as_string(), "NEEDS_INPUT");
    for (const auto& [question, key] : {
             std::pair{"A 10 mH inductor and a 100 nF capacitor are in series with 10 ohm. Find the resonant "
                       "frequency.",
                       "series_rlc_resonance"},
             std::pair{"Convert the phasor 3 + j4 to polar form.", "rectangular_to_polar"},
             std::pair{"Find the energy stored in an inductor with L = 80 mH, I = 2 A.", "no_such_capability"},
         }) {
        const vo::Json r = vo::ask_question_as(model(), question, key);
        EXPECT_TRUE(r.find("capability")->is_null()) << question;
        EXPECT_EQ(r.find("outcome")->as_string(), "OUT_OF_SCOPE") << question;
    }
}

// A yes-or-no question after the values ("Is it balanced?") asks whether the
// bridge balances, never for the R4 that would balance it nor for its
// output; a question that names two results ("the collector current and
// VCE") singles out neither. The plain twins keep their answers.
TEST(AskAnswers, AYesNoQuestionOrTwoResultsSingleOutNoOtherResult) {
    auto target_of = [](const vo::Json& r) { return r.find("target")->is_null() ? "" : r.find("target")->as_string(); };
    for (double vs : {5.0, 9.0, 12.0})
        for (const auto& [r1, r2, r3, r4] : {std::tuple{2.2, 3.3, 1.0, 1.5}, std::tuple{2.2, 3.3, 1.0, 2.0},
                                             std::tuple{1.0, 1.0, 4.7, 4.7}, std::tuple{10.0, 4.7, 3.3, 1.0}}) {
            const std::string values = fmt::format("Vs = {} V, R1 = {} kΩ, R2 = {} kΩ, R3 = {} kΩ, R4 = {} kΩ", vs, r1,
                                                   r2, r3, r4);
            const double vout = vs * (r2 / (r1 + r2) - r4 / (r3 + r4));
            const std::string plain = "Wheatstone bridge: " + values + ". Find the output voltage.";
            const Answer twin = ask(plain);
            EXPECT_EQ(twin.outcome, "SOLVED") << plain;
            EXPECT_NEAR(twin.value, vout, 1e-9 * vs) << plain;
            for (const std::string& question : {"Wheatstone bridge: " + values + ". Is it balanced?",
                                                "Wheatstone bridge: " + values + ". Is the bridge balanced?",
                                                "A Wheatstone bridge has " + values + ". Is it balanced?"}) {
                const vo::Json r = vo::ask_question(model(), question);
                const std::string target = target_of(r);
                EXPECT_TRUE(target.empty() || target == "balanced") << question << "\n" << r.dump();
                if (r.find("outcome")->as_string() == "SOLVED") {
                    EXPECT_EQ(output_value(question, "balanced"), r1 * r4 == r2 * r3 ? 1.0 : 0.0) << question;
                }
            }
        }
    for (const auto& [vcc, r1, r2] : {std::tuple{15.0, 22.0, 4.7}, std::tuple{12.0, 47.0, 10.0}, std::tuple{9.0, 33.0, 6.8}}) {
        const std::string values = fmt::format("In a transistor circuit, a voltage-divider biased BJT has VCC = {} V, "
                                               "R1 = {} kohm, R2 = {} kohm, RC = 2.2 kohm, RE = 680 ohm, beta = 150 and "
                                               "VBE = 0.7 V. ",
                                               vcc, r1, r2);
        const vo::Json twin = vo::ask_question(model(), values + "Find the collector current.");
        EXPECT_EQ(twin.find("outcome")->as_string(), "SOLVED") << values;
        EXPECT_EQ(target_of(twin), "IC") << values;
        for (const char* asked : {"Find the collector current and VCE.", "What are IC and VCE?",
                                  "Find the collector current and the collector-emitter voltage."}) {
            const vo::Json r = vo::ask_question(model(), values + asked);
            EXPECT_EQ(target_of(r), "") << values << asked << "\n" << r.dump();
        }
    }
}

// The values of one output of an answer, as numbers; empty when it has none.
std::vector<double> output_list(const vo::Json& response, const std::string& symbol) {
    std::vector<double> list;
    const vo::Json* answer = response.find("answer");
    if (!answer || !answer->is_object()) return list;
    for (const vo::Json& v : answer->find("values")->as_array()) {
        if (v.as_array().at(0).as_string() != symbol || !v.as_array().at(1).is_array()) continue;
        for (const vo::Json& x : v.as_array().at(1).as_array())
            if (x.is_number()) list.push_back(vo::text::json_number_to_double(x.number_text()));
    }
    return list;
}

// A question that asks for what a capability's name names ("the transfer
// function") where that is several outputs is answered with all of them and
// none singled out, or declined; never with the output reported first (the
// order). Companion-form models over a sweep, with G(s) = (c1 s + c0)/(s^2 +
// a1 s + a0) as the oracle.
TEST(AskAnswers, ANameOfSeveralResultsIsNotAnsweredWithOne) {
    const std::vector<std::string> wordings = {
        "Find the transfer function of the state-space model {}.",
        "What is the transfer function of the state-space model {}?",
        "Determine the transfer function of the state-space model {}.",
        "A state-space model has {}. Find its transfer function.",
    };
    int solved = 0;
    for (int a0 : {2, 4, 10})
        for (int a1 : {1, 3})
            for (auto [c0, c1] : {std::pair{1, 0}, std::pair{3, 0}, std::pair{2, 5}}) {
                const std::string model_text =
                    fmt::format("A = [[0, 1], [{}, {}]], B = [0, 1], C = [{}, {}], D = 0", -a0, -a1, c0, c1);
                for (const std::string& wording : wordings) {
                    const std::string question = fmt::vformat(wording, fmt::make_format_args(model_text));
                    const vo::Json r = vo::ask_question(model(), question);
                    const vo::Json* target = r.find("target");
                    ASSERT_NE(target, nullptr) << question;
                    EXPECT_TRUE(target->is_null() || target->as_string() == "num" || target->as_string() == "den")
                        << question << "\n" << r.dump();
                    if (r.find("outcome")->as_string() != "SOLVED") {
                        EXPECT_NE(r.find("message")->as_string().find("asks for the transfer function, which this "
                                                                      "capability gives as several results"),
                                  std::string::npos)
                            << question << "\n" << r.dump();
                        continue;
                    }
                    ++solved;
                    EXPECT_EQ(output_list(r, "den"), (std::vector<double>{1.0, double(a1), double(a0)})) << question;
                    EXPECT_EQ(output_list(r, "num"), (std::vector<double>{0.0, double(c1), double(c0)})) << question;
                }
            }
    EXPECT_GT(solved, 0);
}

// A named point of a device ("at the threshold") sets the input the method
// takes against the named level (VGS against VTH): the question is answered
// at that point or declined with that input left out of the form and the
// point quoted; the others stay read, and the plain twin keeps the square law.
TEST(AskAnswers, ADevicesThresholdIsNeverPassedOver) {
    const std::vector<std::string> traps = {
        "A MOSFET has {}. Find the drain current at the threshold.",
        "A MOSFET has {}. Find the drain current at threshold.",
        "A MOSFET has {}. At the threshold, what is the drain current?",
        "A MOSFET has {}. Find the transconductance at the threshold.",
        "A MOSFET with {} is biased at its threshold. Find the drain current.",
        "Find the drain current of a MOSFET with {} at the threshold voltage.",
    };
    for (double kn : {100.0, 200.0})
        for (double wl : {5.0, 10.0})
            for (auto [vgs, vth] : {std::pair{2.0, 0.7}, std::pair{3.5, 1.2}, std::pair{1.8, 0.4}}) {
                const std::string values =
                    fmt::format("kn = {} uA/V^2, WL = {}, VGS = {} V, VTH = {} V and VDS = 6 V", kn, wl, vgs, vth);
                const double id = 0.5 * kn * 1e-6 * wl * (vgs - vth) * (vgs - vth);
                expect_solved("A MOSFET has " + values + ". Find the drain current.", id);
                for (const std::string& wording : traps) {
                    const std::string question = fmt::vformat(wording, fmt::make_format_args(values));
                    const vo::Json r = vo::ask_question(model(), question);
                    if (r.find("outcome")->as_string() == "SOLVED") {
                        EXPECT_EQ(output_value(question, "ID"), 0.0) << question << "\n" << r.dump();
                        continue;
                    }
                    EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << question;
                    EXPECT_EQ(r.find("inputs")->find("VGS"), nullptr) << question << "\n" << r.dump();
                    EXPECT_EQ(r.find("request")->find("inputs")->find("VGS"), nullptr) << question;
                    for (const char* kept : {"kn", "WL", "VTH"})
                        EXPECT_NE(r.find("inputs")->find(kept), nullptr) << kept << " in " << question;
                    EXPECT_NE(r.find("message")->as_string().find("threshold'"), std::string::npos) << r.dump();
                }
            }
}

// The number a solved answer gives for one output; NaN when it gives none.
double answer_value(const vo::Json& r, const std::string& symbol) {
    const vo::Json* answer = r.find("answer");
    if (!answer || !answer->is_object()) return std::nan("");
    for (const vo::Json& v : answer->find("values")->as_array())
        if (v.as_array().at(0).as_string() == symbol && v.as_array().at(1).is_number())
            return vo::text::json_number_to_double(v.as_array().at(1).number_text());
    return std::nan("");
}

// A question that asks for two or more results of one capability ("the
// collector current and VCE") is read as that capability and answered whole,
// no one result singled out; its twin asking for one of them is answered with
// that one. Neither is ever read as another capability for one of its words
// ("real" as the real power), and a question asking yes or no about the
// same results, or for "the gain" of a closed-loop voltage gain or "the
// bandwidth" of a half-power one, stays declined, as asked alone. Sweeps over each capability's everyday range
// against its closed form.
TEST(AskAnswers, SeveralResultsOfOneCapabilityAreAnsweredWhole) {
    struct Row {
        std::string key;
        std::string several;  // asks for the results below
        std::string twin;     // asks for the first of them alone
        std::string target;   // the twin's result
        std::vector<std::pair<std::string, double>> results;
        // Asking about the same results yes or no, or leaving unsaid the
        // word that tells a result from a similar one: declined.
        std::vector<std::string> declined = {};
    };
    std::vector<Row> rows;
    for (double m : {10.0, 2.5, 120.0})
        for (double deg : {-30.0, 45.0, 150.0, -100.0}) {
            const double rad = deg * std::numbers::pi / 180.0;
            const std::string phasor = fmt::format("the phasor with magnitude {} and angle {} degrees", m, deg);
            rows.push_back({"polar_to_rectangular",
                            fmt::format("What are the real and imaginary parts of {}?", phasor),
                            fmt::format("What is the real part of {}?", phasor),
                            "real",
                            {{"real", m * std::cos(rad)}, {"imag", m * std::sin(rad)}},
                            {fmt::format("Are the real and imaginary parts of {} equal?", phasor)}});
            rows.push_back({"polar_to_rectangular",
                            fmt::format("Find the imaginary and real parts of {}.", phasor),
                            fmt::format("Find the imaginary part of {}.", phasor),
                            "imag",
                            {{"imag", m * std::sin(rad)}, {"real", m * std::cos(rad)}}});
        }
    for (double vcc : {12.0, 15.0, 20.0})
        for (auto [r1, r2] : {std::pair{47.0, 10.0}, std::pair{22.0, 4.7}, std::pair{33.0, 6.8}})
            for (double beta : {100.0, 150.0}) {
                const std::string values = fmt::format(
                    "A BJT with voltage-divider bias has VCC = {} V, R1 = {} kohm, R2 = {} kohm, RC = 2.2 kohm, "
                    "RE = 1 kohm, beta = {} and VBE = 0.7 V. ",
                    vcc, r1, r2, beta);
                const double vth = vcc * r2 / (r1 + r2);
                const double rth = r1 * r2 / (r1 + r2) * 1e3;
                const double ib = (vth - 0.7) / (rth + (beta + 1.0) * 1e3);
                const double ic = beta * ib;
                const double vce = vcc - ic * 2.2e3 - (beta + 1.0) * ib * 1e3;
                rows.push_back({"bjt_divider_bias", values + "Find the collector current and VCE.",
                                values + "Find the collector current.", "IC", {{"IC", ic}, {"VCE", vce}},
                                {values + "Are the collector current and VCE both positive?"}});
                rows.push_back({"bjt_divider_bias", values + "Find the collector current, the base current and VCE.",
                                values + "Find the collector current.", "IC",
                                {{"IC", ic}, {"IB", ib}, {"VCE", vce}}});
                // "collector voltage" names VC whole, not the collector-emitter voltage.
                const double ve = (beta + 1.0) * ib * 1e3;
                rows.push_back({"bjt_divider_bias", values + "Find the base voltage and the collector voltage.",
                                values + "Find the base voltage.", "VB",
                                {{"VB", ve + 0.7}, {"VC", vcc - ic * 2.2e3}}});
            }
    for (double v : {120.0, 230.0})
        for (auto [vp, ip] : {std::pair{0.0, -30.0}, std::pair{15.0, 60.0}, std::pair{-40.0, -95.0}}) {
            const std::string values =
                fmt::format(" for V = {} V, V_phase = {}, I = 10 A and I_phase = {}?", v, vp, ip);
            const double phi = (vp - ip) * std::numbers::pi / 180.0;
            // "real (active) power": the remark in brackets does not hide the head word.
            rows.push_back({"complex_power", "What are the real power and the reactive power" + values,
                            "What is the real power" + values, "P",
                            {{"P", v * 10.0 * std::cos(phi)}, {"Q", v * 10.0 * std::sin(phi)}}});
        }
    for (double vin : {5.0, 12.0, 230.0})
        for (auto [r1, r2] : {std::pair{1.0, 2.0}, std::pair{4.7, 10.0}, std::pair{0.33, 0.1}}) {
            const std::string values =
                fmt::format("A voltage divider has Vin = {} V, R1 = {} kohm and R2 = {} kohm. ", vin, r1, r2);
            rows.push_back({"voltage_divider", values + "Find the output voltage and the current.",
                            values + "Find the output voltage.", "Vout",
                            {{"Vout", vin * r2 / (r1 + r2)}, {"I", vin / ((r1 + r2) * 1e3)}},
                            {values + "Are the output voltage and the current both positive?"}});
        }
    for (double r : {1.0, 4.7, 10.0})
        for (double c : {10.0, 100.0, 470.0}) {
            const std::string values =
                fmt::format("An RC low-pass filter has R = {} kohm, C = {} nF and f = 1 kHz. ", r, c);
            const double fc = 1.0 / (2.0 * std::numbers::pi * r * 1e3 * c * 1e-9);
            rows.push_back({"rc_filter", values + "Find the cutoff frequency and the gain.",
                            values + "Find the cutoff frequency.", "fc",
                            {{"fc", fc}, {"gain", 1.0 / std::sqrt(1.0 + (1e3 / fc) * (1e3 / fc))}}});
        }
    for (double rf : {47.0, 100.0})
        for (double vin : {0.1, 0.5, -0.25}) {
            const std::string values = fmt::format(
                "An inverting amplifier has Rf = {} kohm, Rin = 10 kohm and Vin = {} V. ", rf, vin);
            rows.push_back({"inverting_amplifier", values + "Find the output voltage and the closed-loop gain.",
                            values + "Find the output voltage.", "Vout",
                            {{"Vout", -rf / 10.0 * vin}, {"gain", -rf / 10.0}},
                            {values + "Find the gain and the output voltage."}});
        }
    for (double l : {1.0, 10.0})
        for (double c : {10.0, 100.0}) {
            const std::string values =
                fmt::format("A series RLC circuit has R = 10 ohm, L = {} mH and C = {} nF. ", l, c);
            const double f0 = 1.0 / (2.0 * std::numbers::pi * std::sqrt(l * 1e-3 * c * 1e-9));
            const double q = std::sqrt(l * 1e-3 / (c * 1e-9)) / 10.0;
            rows.push_back({"series_rlc_resonance", values + "Find the resonant frequency and the quality factor.",
                            values + "Find the resonant frequency.", "f0", {{"f0", f0}, {"Q", q}}});
            rows.push_back({"series_rlc_resonance",
                            values + "Find the resonant frequency, the quality factor and the half-power bandwidth.",
                            values + "Find the resonant frequency.", "f0",
                            {{"f0", f0}, {"Q", q}, {"bandwidth", f0 / q}},
                            {values + "Find the resonant frequency, the quality factor and the bandwidth."}});
        }

    int several_failed = 0;
    for (const Row& row : rows) {
        const vo::Json twin = vo::ask_question(model(), row.twin);
        EXPECT_EQ(twin.find("capability")->dump(), "\"" + row.key + "\"") << row.twin;
        EXPECT_EQ(twin.find("outcome")->dump(), "\"SOLVED\"") << row.twin << "\n" << twin.dump();
        EXPECT_EQ(twin.find("target")->dump(), "\"" + row.target + "\"") << row.twin;
        const auto& [first, first_value] = row.results.front();
        EXPECT_NEAR(answer_value(twin, first), first_value, 1e-9 * std::abs(first_value)) << row.twin;

        const vo::Json r = vo::ask_question(model(), row.several);
        const bool ok = r.find("capability")->dump() == "\"" + row.key + "\"" &&
                        r.find("outcome")->dump() == "\"SOLVED\"" && r.find("target")->is_null();
        several_failed += ok ? 0 : 1;
        EXPECT_TRUE(ok) << row.several << "\n" << r.dump();
        for (const auto& [symbol, value] : row.results)
            EXPECT_NEAR(answer_value(r, symbol), value, 1e-9 * std::abs(value)) << symbol << " of " << row.several;
        for (const std::string& question : row.declined) {
            const vo::Json declined = vo::ask_question(model(), question);
            EXPECT_EQ(declined.find("outcome")->dump(), "\"NEEDS_INPUT\"") << question << "\n" << declined.dump();
            EXPECT_EQ(declined.find("answer"), nullptr) << question;
        }
    }
    EXPECT_EQ(several_failed, 0) << "of " << rows.size() << " questions asking for several results";
}

}  // namespace
}  // namespace ee

namespace ee {
namespace {

// A declined card states only what is true of the question and of the
// capability's own record: the capability the question names, the result it
// asks for, and no doubt that denies a word or a result of the record.
TEST(AskAnswers, ACardStatesOnlyWhatIsTrue) {
    struct Row {
        std::string question;
        std::string capability;
        std::string target;               // empty when several results or none may be read
        std::vector<std::string> untrue;  // what the card must not say
    };
    const std::vector<Row> rows = {
        // The capability's name describes the whole circuit: its words
        // before a value name no result.
        {"Lead compensator with zero at 2 rad/s and pole at 20 rad/s. What is the maximum phase lead?",
         "lead_compensator", "phase_max_deg", {"of the result"}},
        {"A voltage divider with 9 V rms input, R1 = 1 kohm, R2 = 2 kohm. What is the output?", "voltage_divider",
         "Vout", {"of the result"}},
        {"A voltage divider with a 10 V peak input, R1 = 1 kohm, R2 = 1 kohm. What is the output voltage?",
         "voltage_divider", "Vout", {"of the result"}},
        // "num = 1" names num, whatever input the value was bound to.
        {"What is the largest real part of the closed-loop poles for num = 1 and den = 1, 3, 2?", "closed_loop_poles",
         "max_real_part", {"of the result"}},
        // A result whose symbol says the asked words is asked, not the input sharing one of them.
        {"A transformer: Np = 100, Ns = 300, Vp = 120 V, RL = 90 ohm. What is the turns ratio?", "transformer",
         "turns_ratio", {"is the input"}},
        {"An ideal transformer has Np = 400, Ns = 100, Vp = 120 V, RL = 6 ohm. What is the Np/Ns ratio?",
         "transformer", "turns_ratio", {"'/'", "symbol 'Np'"}},
        // Each phrase of a list names its own result.
        {"A parallel RLC with R = 100 ohm, L = 50 mH, C = 2 uF, f = 500 Hz. What are the inductive reactance and "
         "the capacitive reactance?",
         "parallel_rlc_impedance", "", {"could be XC", "'inductive' is not a word of the result XC"}},
        // A remark in brackets that names a result is its name too: "(net reactance)".
        {"A series RLC circuit with R = 10 ohm, L = 1 mH, C = 1 uF, f = 1 kHz. What is the net reactance?",
         "series_rlc_impedance", "imag", {"'net' is not a word"}},
        {"A parallel RLC with R = 100 ohm, L = 50 mH, C = 2 uF, f = 500 Hz. What is the net reactance?",
         "parallel_rlc_impedance", "imag", {"'net' is not a word"}},
        // A result asked by its kind: the one voltage whose words hold the others asked.
        {"A MOSFET has kn = 0.0002, WL = 10, VGS = 2 V, VTH = 0.5 V, VDS = 5 V. What is the overdrive voltage?",
         "mosfet_saturation", "VOV", {"could be VOV"}},
        {"An RC circuit charges from an initial value of minus 5 V toward 10 V with tau = 2 ms. What is the voltage "
         "after 1 ms?",
         "first_order_transient", "v", {"'voltage' is not a word", "does not name a result"}},
        // A one-letter symbol asked is quoted as the question writes it, and has no unsaid modifier.
        {"A first-order transient: V0 = -5 V, Vf = 10 V, tau = 2 ms, t = 1 ms. What is v?", "first_order_transient",
         "v", {"symbol 'V'", "'time' one"}},
        // A colon after a word opens the statements that follow; the choice is read from the words.
        {"An RC high-pass filter: R = 10 kohm, C = 10 nF, f = 1 kHz. What is the gain in dB?", "rc_filter", "gain_db",
         {"written as an expression"}},
        {"An RC low-pass filter: R = 1 kohm, C = 1 uF at f = 159 Hz. What is the phase shift?", "rc_filter", "",
         {"written as an expression"}},
        // A symbol that says more than the asked head names the result whole.
        {"A second-order system has zeta = 0.5 and wn = 10 rad/s. What is the percent overshoot?",
         "second_order_step", "percent_overshoot", {"'maximum' one"}},
        {"A DC motor: V = 24 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0.1 N*m, b = 0.0001. What are the efficiency "
         "and the output power?",
         "dc_motor", "", {"'mechanical' one"}},
        {"A parallel RLC circuit has R = 1 kohm, L = 10 mH, C = 100 nF. What is the Q factor?",
         "parallel_rlc_resonance", "Q", {"'quality' one"}},
        // A resistance is not the asked power; the asked load resistance is no result "from" an input.
        {"What is the maximum power transferred from a source with Vth = 12 V and Rth = 4 ohm?", "max_power_transfer",
         "", {"could be RL"}},
        {"A source with Thevenin voltage 24 V rms and Thevenin resistance 8 ohm. What is the maximum power?",
         "max_power_transfer", "", {"could be RL"}},
        {"What load resistance gets maximum power from Vth = 9 V, Rth = 50 ohm?", "max_power_transfer", "RL",
         {"from 'Vth'"}},
        // A word said of a stated value ("binary 1011") or naming an input
        // ("the pattern") asks for no result the capability's name gives.
        {"Convert binary 1011 to Gray code.", "gray_code", "", {"asks for the binary"}},
        {"Twos complement encode: value = minus 7, bits = 8. What is the pattern?", "", "",
         {"gives as several results"}},
        // The capability the question names is the one read.
        {"Gain margin of num = 1, den = 1, 3, 3, 1 in dB?", "gain_margin", "", {"'phase' one"}},
        {"Rectangular to polar: real part 3 and a negative imaginary part of 4. What is the angle?",
         "rectangular_to_polar", "", {}},
        {"Evaluate A AND NOT B with A = 1, B = 0.", "boolean_evaluate", "", {"Norton"}},
        // Without a question verb the asked sentence is the one the question
        // mark ends: "Equivalent?" asks for the equivalent, not the count of parts.
        {"Resistors 100, 220 and 330 ohm in parallel. Equivalent?", "parallel_resistance", "equivalent", {}},
        {"Capacitors 10, 22, 47 uF in series. Equivalent capacitance?", "series_capacitance", "equivalent", {}},
        {"Inductors of 10 mH and 15 mH in series. Total inductance?", "series_inductance", "equivalent", {}},
    };
    std::size_t failed = 0;
    for (const Row& row : rows) {
        const vo::Json r = vo::ask_question(model(), row.question);
        const vo::Json* capability = r.find("capability");
        const vo::Json* target = r.find("target");
        const std::string message = r.find("message")->as_string();
        bool ok = row.capability.empty() || (capability && capability->is_string() &&
                                             capability->as_string() == row.capability);
        ok = ok && (row.target.empty() || (target && target->is_string() && target->as_string() == row.target));
        for (const std::string& words : row.untrue) ok = ok && message.find(words) == std::string::npos;
        if (!ok) ++failed;
        EXPECT_TRUE(ok) << row.question << "\n" << r.dump();
    }
    EXPECT_EQ(failed, 0u);
}

}  // namespace
}  // namespace ee
