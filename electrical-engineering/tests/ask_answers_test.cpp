#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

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
    for (double vin : {1.5, 5.0, 12.0, 230.0})
        for (double r1 : {0.1, 0.47, 1.0, 3.3, 47.0})
            for (double r2 : {0.22, 1.0, 10.0, 100.0}) {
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

}  // namespace
}  // namespace ee
