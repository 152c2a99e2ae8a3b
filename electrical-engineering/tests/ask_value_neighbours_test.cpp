// Questions whose values a user may mistype: a known character where the
// grammar of a value does not give it, a second unit, a unit or a prefix after
// an input that takes a pure number, a decimal comma, a blank in the digits.
// Each value is read with its meaning or is absent from the form, and the
// card names what it could not read; plain values keep their answers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

namespace ee::value_neighbours_test {
namespace {

struct NeighbourCase {
    std::string question;
    std::string input;                // the input whose value is judged
    std::optional<std::string> form;  // its value in the form as JSON, or none: absent
    std::string said;                 // what the card says of it (empty: any)
    std::optional<std::pair<std::string, double>> answer = std::nullopt;  // a result when it is answered
};

std::string neighbour_form(const vo::Json& r, const std::string& input) {
    const vo::Json* request = r.find("request");
    for (const vo::Json* inputs : {r.find("inputs"), request ? request->find("inputs") : nullptr})
        if (const vo::Json* v = inputs ? inputs->find(input) : nullptr) return v->dump();
    return "";
}

TEST(AskValueNeighbours, EachValueIsReadWithItsMeaningOrLeftOut) {
    const std::vector<NeighbourCase> cases = {
        // A mark between the minus and the digits.
        {"Find the output of an inverting amplifier with Rin = 4.7 kohm, Rf = 22 kohm, Vin = -(0.35 V).", "Vin",
         std::nullopt, "'-(0.35 V)' is written with '('"},
        {"Find the output of an inverting amplifier with Rin = 4.7 kohm, Rf = 22 kohm, Vin = -\u20190.35 V.", "Vin",
         std::nullopt, "\u2019"},
        {"Find the output of an inverting amplifier with Rin = 4.7 kohm, Rf = 22 kohm, Vin = -\u00b00.75 V.", "Vin",
         std::nullopt, "\u00b0"},
        {"Find the output of an inverting amplifier with Rin = 4.7 kohm, Rf = 22 kohm, Vin = -*0.35 V.", "Vin",
         std::nullopt, "'*'"},
        // A letter before the decimal point.
        {"A voltage divider has Vin = 12 V, R1 = l.5 kohm and R2 = 2 kohm. What is the output voltage?", "R1",
         std::nullopt, "'l.5' is written with 'l'"},
        {"A voltage divider has Vin = 12 V, R1 = O.5 kohm and R2 = 2 kohm. What is the output voltage?", "R1",
         std::nullopt, "'O'"},
        {"A voltage divider has Vin = 12 V, R1 = \u041e.5 kohm and R2 = 2 kohm. What is the output voltage?", "R1",
         std::nullopt, "\u041e"},
        {"A voltage divider has Vin = 12 V, R1 = \u2160.5 kohm and R2 = 2 kohm. What is the output voltage?", "R1",
         std::nullopt, "\u2160"},
        // A mark glued before a number.
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = %0.4 V. Find the output voltage.", "Vin",
         std::nullopt, "'%'"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = \u201c0.4 V. Find the output voltage.",
         "Vin", std::nullopt, "\u201c"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = =0.4 V. Find the output voltage.", "Vin",
         std::nullopt, "'='"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = /0.4 V. Find the output voltage.", "Vin",
         std::nullopt, "'/'"},
        // After a value: an exponent, a second unit, a mark on the unit.
        {"A second-order system has zeta = 0.3^5 and wn = 10 rad/s. Find the percent overshoot.", "zeta",
         std::nullopt, "'^'"},
        {"A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 56 \u03a9 kohm. What is the output voltage?", "R2",
         std::nullopt, "two units"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = 9.5 mV V. Find the output voltage.", "Vin",
         std::nullopt, "two units"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = 0.4 V\u00b1. Find the output voltage.",
         "Vin", std::nullopt, "\u00b1"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = 0.4 V%. Find the output voltage.", "Vin",
         std::nullopt, "'%'"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = 0.4 V\u20d2. Find the output voltage.",
         "Vin", std::nullopt, "U+20D2"},
        // A unit or a prefix after an input that takes a pure number: read
        // where the input's record writes that unit, else left out.
        {"Find the drain current of a MOSFET with kn = 200 (uA/V^2), WL = 10, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.", "kn",
         "0.0002", "", std::pair<std::string, double>{"ID", 1.69e-3}},
        {"Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = 10 u, VGS = 2 V, VTH = 0.7 V, VDS = 5 V.", "WL",
         std::nullopt, "'u'"},
        {"A transformer has Np = 500 k, Ns = 50 and Vp = 120 V. Find the secondary voltage.", "Np", std::nullopt,
         "'k'"},
        // Fragments: a decimal comma, a blank in the digits, a letter inside.
        {"A second-order system has zeta = 0,35 and wn = 10 rad/s. Find the percent overshoot.", "zeta", std::nullopt,
         "','"},
        {"A second-order system has zeta = 0.3a5 and wn = 10 rad/s. Find the percent overshoot.", "zeta",
         std::nullopt, "'a'"},
        {"Convert the phasor 7.5 at -36,87 degrees to rectangular form.", "angle_deg", std::nullopt, "','"},
        // The magnitude stays the magnitude when the angle is not read.
        {"Convert the phasor 7.5 at \u00b136.87 degrees to rectangular form.", "angle_deg", std::nullopt, "\u00b1"},
        // A character inside a unit, the ohm sign, a control character.
        {"A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 56 k\u00adohm. What is the output voltage?", "R2",
         std::nullopt, "U+00AD"},
        {"A voltage divider has Vin = 12 V, R1 = 1 k\u2126 and R2 = 2 k\u2126. What is the output voltage?", "R1",
         "\"1 k\u03a9\"", "", std::pair<std::string, double>{"Vout", 8.0}},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = \u00010.4 V. Find the output voltage.",
         "Vin", std::nullopt, "U+0001"},
        {"An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and Vin = -\u03fc0.75 V. Find the output voltage.",
         "Vin", std::nullopt, "\u03fc"},
        // Plain values, in brackets and glued to their units, keep their answers.
        {"Find the output of an inverting amplifier with Rin = 4.7 kohm, Rf = 22 kohm, Vin = -0.35 V.", "Vin",
         "\"-0.35 V\"", "", std::pair<std::string, double>{"Vout", 22.0 / 4.7 * 0.35}},
        {"An inverting amplifier has Rin=10kohm, Rf=33kohm and Vin=-0.4V. Find the output voltage.", "Vin",
         "\"-0.4 V\"", "", std::pair<std::string, double>{"Vout", 1.32}},
    };
    for (const NeighbourCase& c : cases) {
        const vo::Json r = vo::ask_question(model(), c.question);
        const std::string outcome = r.find("outcome") ? r.find("outcome")->as_string() : "";
        const std::string message = r.find("message") && r.find("message")->is_string() ? r.find("message")->as_string() : "";
        const std::string form = neighbour_form(r, c.input);
        if (c.form) {
            EXPECT_EQ(form, *c.form) << c.question << "\n" << r.dump();
        } else {
            EXPECT_NE(outcome, "SOLVED") << c.question << "\n" << r.dump();
            EXPECT_EQ(form, "") << c.question << "\n" << r.dump();
        }
        if (!c.said.empty()) {
            EXPECT_NE(message.find(c.said), std::string::npos) << c.question << "\n" << message;
        }
        if (c.answer) {
            const std::optional<double> got = ask_test::answered_value(r, c.answer->first);
            EXPECT_TRUE(got && std::abs(*got - c.answer->second) <= 1e-9 * std::abs(c.answer->second))
                << c.question << "\n" << r.dump();
        }
    }
}

}  // namespace
}  // namespace ee::value_neighbours_test
