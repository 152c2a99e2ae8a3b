// What the question reader says of a question, on its card or by the
// capability it opens, is true of that question: each question here once drew
// a statement that was false of it. Each row says what must hold of the
// outcome instead (the right reading, or the true reason it is declined) and
// which statement must be gone; plain twins keep their answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/text.h"

namespace ee {
namespace {

struct StatementRow {
    std::string question;
    std::string capability;                 // the capability the question opens
    std::string outcome;                    // the outcome of the reading
    std::optional<std::string> target;      // the result it is read as asking, when it names one
    std::vector<std::string> gone;          // statements the card must not make
    std::vector<std::string> said;          // true reasons the message gives
    std::optional<double> value;            // the answered value of the target, or of the headline
};

std::string text_field(const vo::Json& r, std::string_view key) {
    const vo::Json* v = r.find(key);
    return v && v->is_string() ? v->as_string() : "";
}

// The answered value of the reading's target, or the answer's headline value.
std::optional<double> answered_value(const vo::Json& r) {
    const vo::Json* answer = r.find("answer");
    if (!answer || !answer->is_object()) return std::nullopt;
    const vo::Json* value = answer->find("value");
    if (const std::string target = text_field(r, "target"); !target.empty())
        for (const vo::Json& v : answer->find("values")->as_array())
            if (v.as_array().at(0).as_string() == target) value = &v.as_array().at(1);
    if (!value || !value->is_number()) return std::nullopt;
    return vo::text::json_number_to_double(value->number_text());
}

const std::string kPfc = "A load draws 10 kW at a lagging power factor of 0.7 from a 230 V, 50 Hz supply. ";
const std::string kMotor = "A 50 kW induction motor on a 400 V, 50 Hz supply runs at a lagging power factor of 0.7. ";
const std::string kThreePhase =
    "A balanced three-phase load with R = 8 ohm and X = 6 ohm per phase is fed at 400 V, wye-connected. ";
const std::string kZener =
    "A Zener regulator has an input voltage of 20 V, a series resistor of 1 kohm, a Zener voltage of 12 V and a "
    "load resistance of 2 kohm. ";
const std::string kZenerRl =
    "A Zener regulator has an input voltage of 20 V, a series resistor of 1 kohm, a Zener voltage of 12 V and "
    "RL = 2 kohm. ";

const std::vector<StatementRow>& statement_rows() {
    static const std::vector<StatementRow> rows = {
        // "capacitor" names the correction capacitance C, the part the
        // capability is named for; the values it cannot place are still said.
        {kPfc + "What capacitor is needed to raise the power factor to 0.95?", "power_factor_correction",
         "NEEDS_INPUT", "C", {"'reactive' one", "'correction' one", "the asked quantity is the input"},
         {"could not be placed"}, std::nullopt},
        {kMotor + "What capacitor raises the power factor to 0.95 lagging?", "power_factor_correction", "NEEDS_INPUT",
         "C", {"does not name a result", "next to f", "the asked 'raises'"}, {"could not be placed"}, std::nullopt},
        // The words of "a lagging power factor of 0.7" name 0.7, not the
        // frequency stated before them.
        {"P = 50 kW, V = 400 V, f = 50 Hz, the motor runs at a lagging power factor of 0.7. What capacitor raises the "
         "power factor to 0.95 lagging?",
         "power_factor_correction", "NEEDS_INPUT", "C", {"next to f"}, {"could not be placed"}, std::nullopt},
        {"A motor draws 50 kW from a 400 V, 50 Hz supply at power factor 0.7. What capacitor raises the power factor "
         "to 0.95 lagging?",
         "power_factor_correction", "NEEDS_INPUT", "C", {"next to f"}, {}, std::nullopt},
        // "power" of "power factor" is no word of the power P.
        {"A motor draws 50 kW from a 400 V, 50 Hz supply at unity power factor. What capacitance corrects the power "
         "factor to 0.95?",
         "power_factor_correction", "NEEDS_INPUT", "C", {"'power' next to f", "'correction' one"}, {}, std::nullopt},
        // "corrects" says the correction its result is.
        {"P = 10 kW, V = 230 V, f = 50 Hz, power factor 0.7. What capacitance corrects the power factor to 0.95?",
         "power_factor_correction", "NEEDS_INPUT", "C", {"'correction' one"}, {"could not be placed"}, std::nullopt},
        // Plain twins keep their answers.
        {"A load draws 10 kW at a power factor of 0.7 from a 230 V, 50 Hz supply. What capacitance corrects the "
         "power factor to 0.95?",
         "power_factor_correction", "SOLVED", std::nullopt, {}, {}, std::nullopt},
        {"A motor draws 5 kW at a lagging power factor of 0.75 from a 400 V, 50 Hz supply. What capacitance in "
         "microfarads raises the power factor to 0.95?",
         "power_factor_correction", "NEEDS_INPUT", "C_uF", {"next to f"}, {}, std::nullopt},
        // "delivered or absorbed" asks which of two, not yes or no.
        {kThreePhase + "Is the reactive power delivered or absorbed, and how much?", "three_phase_load", "NEEDS_INPUT",
         std::nullopt, {"asks yes or no"},
         {"the question asks whether it is 'delivered' or 'absorbed', which this reader does not answer"},
         std::nullopt},
        {"Is the bridge with Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm, R4 = 250 ohm balanced?",
         "wheatstone_bridge", "NEEDS_INPUT", "balanced", {"asks whether it is"},
         {"the question asks yes or no, which this reader does not answer"}, std::nullopt},
        // An ADC takes in a voltage and gives out a code: its code needs no "output".
        {"What digital code does a 12-bit ADC with a 5 V reference produce for an input of 0.8 V?", "adc_conversion",
         "NEEDS_INPUT", "code", {"'output' one"}, {"could not be placed"}, std::nullopt},
        {"What digital code does a 12-bit ADC with a 5 V reference produce for an input voltage of 0.8 V?",
         "adc_conversion", "SOLVED", "code", {}, {}, 655.0},
        {"A 12-bit ADC with Vref = 5 V converts Vin = 0.8 V. What digital code does it produce?", "adc_conversion",
         "SOLVED", "code", {}, {}, 655.0},
        {"An 8-bit ADC with a 5 V reference converts an input of 1.2 V. Find the output code.", "adc_conversion",
         "SOLVED", std::nullopt, {}, {}, 61.0},
        // The capacitance of capacitors in parallel is their equivalent, as
        // the capability's name says; two values with one unit each are its list.
        {"What capacitance do 15 nF and 33 nF give in parallel?", "parallel_capacitance", "SOLVED", "equivalent",
         {"which the question does not say"}, {}, 48.0},
        {"What resistance do 15 ohm and 33 ohm give in parallel?", "parallel_resistance", "SOLVED", "equivalent",
         {"which the question does not say"}, {}, 15.0 * 33.0 / 48.0},
        // Raising the power factor is its correction; only the values not given are needed.
        {"What capacitance raises the power factor to pf_target = 0.95?", "power_factor_correction", "NEEDS_INPUT",
         "C", {"which the question does not say"}, {"it needs: P, V, f, pf_initial)"}, std::nullopt},
        // "applied at t = 0" is what the step means; the asked time is read,
        // and an RC circuit has no inductance to give.
        {"An RC circuit with R = 1 kohm and C = 1 uF has a 10 V step applied at t = 0. Find the capacitor voltage at "
         "t = 4 ms.",
         "series_rlc_step", "NEEDS_INPUT", "vC", {"could not be placed"}, {"it needs: L;"}, std::nullopt},
        // "400 V line to line" is the line-to-line voltage VL.
        {"A balanced three-phase load draws 10 kW at a power factor of 0.8 at 400 V line to line. What is the line "
         "current?",
         "three_phase_load", "NEEDS_INPUT", "line_current", {}, {"it needs: R, X, connection;"}, std::nullopt},
        // "stability" asks whether it is stable.
        {"Find the Routh-Hurwitz stability of s^3 + 6s^2 + 11s + 6.", "routh_hurwitz", "NEEDS_INPUT", "stable",
         {"does not name a result", "the asked quantity is the input"}, {"could not be placed"}, std::nullopt},
        // One capability reads the documented refusal: no choice of one.
        {"Convert 0 + 0j to polar form.", "rectangular_to_polar", "INVALID_INPUT", std::nullopt, {"choose one"},
         {"the phasor 0 has no angle"}, std::nullopt},
        {"Convert 3 + 4j to polar form.", "rectangular_to_polar", "SOLVED", std::nullopt, {}, {}, 5.0},
        // Asked as its documented question asks, the bridge gives its whole answer.
        {"Find the output of a Wheatstone bridge with Vs = 10 V, R1 = 100 ohm, R2 = 330 \u03A9, R3 = 150 ohm, "
         "R4 = 250 ohm.",
         "wheatstone_bridge", "SOLVED", std::nullopt, {"several results"}, {}, 10.0 * (330.0 / 430.0 - 250.0 / 400.0)},
        {"Find the output of a Wheatstone bridge with Vs = 10 V, R1 = 100 ohm, R2 = 330 ohm, R3 = 150 ohm, "
         "R4 = 250 ohm.",
         "wheatstone_bridge", "SOLVED", std::nullopt, {}, {}, 10.0 * (330.0 / 430.0 - 250.0 / 400.0)},
        // "the current" of a Zener regulator singles out none of its currents.
        {kZener + "Find the current.", "zener_regulator", "NEEDS_INPUT", std::nullopt, {},
         {"the asked 'current' could be IR, IL or IZ"}, std::nullopt},
        {"A Zener regulator has Vin = 20 V, R = 1 kohm, Vz = 12 V and RL = 2 kohm. Find the current.",
         "zener_regulator", "NEEDS_INPUT", std::nullopt, {}, {"the asked 'current' could be IR, IL or IZ"},
         std::nullopt},
        {kZener + "Find the Zener current.", "zener_regulator", "SOLVED", std::nullopt, {}, {}, std::nullopt},
        {kZenerRl + "What is the current in R?", "zener_regulator", "SOLVED", "IR", {}, {}, 0.008},
        {kZenerRl + "What is the current in the series resistor?", "zener_regulator", "SOLVED", "IR", {}, {}, 0.008},
        {kZenerRl + "What is the current in RL?", "zener_regulator", "SOLVED", "IL", {}, {}, 0.006},
        // Writing or representing a number in two's complement encodes it: the
        // signed whole number is any whole number typed. A sign word this
        // reader does not read leaves the number out, and says so.
        {"Write -1 as a 16-bit two's complement number.", "twos_complement_encode", "SOLVED", std::nullopt, {}, {},
         65535.0},
        {"Write -300 as a 16-bit two's complement number.", "twos_complement_encode", "SOLVED", std::nullopt, {}, {},
         65236.0},
        {"Represent -1000 in 16-bit two's complement.", "twos_complement_encode", "SOLVED", std::nullopt, {}, {},
         64536.0},
        {"Represent -5 in 8-bit two's complement.", "twos_complement_encode", "SOLVED", std::nullopt, {}, {}, 251.0},
        {"Represent negative 128 in 8-bit two's complement.", "twos_complement_encode", "NEEDS_INPUT", std::nullopt,
         {"does not name a result"}, {"it needs: value;", "'negative' gives 128 a sign"}, std::nullopt},
        {"Write -1 in 16-bit two's complement.", "twos_complement_encode", "SOLVED", std::nullopt, {}, {}, 65535.0},
        {"What is the value of the two's complement pattern 11111011?", "twos_complement_decode", "SOLVED",
         std::nullopt, {}, {}, -5.0},
    };
    return rows;
}

// What is wrong with one row's reading; empty when all of it holds.
std::string statement_faults(const StatementRow& row) {
    const vo::Json r = vo::ask_question(model(), row.question);
    const std::string message = text_field(r, "message");
    std::string faults;
    auto fault = [&](const std::string& what) { faults += "  " + what + "\n"; };
    if (text_field(r, "capability") != row.capability) fault("opens '" + text_field(r, "capability") + "'");
    if (text_field(r, "outcome") != row.outcome) fault("outcome " + text_field(r, "outcome"));
    if (row.target && text_field(r, "target") != *row.target) fault("target '" + text_field(r, "target") + "'");
    if (r.find("alternatives") && row.outcome != "NEEDS_INPUT") fault("offers alternatives");
    for (const std::string& gone : row.gone)
        if (message.find(gone) != std::string::npos) fault("still says '" + gone + "'");
    for (const std::string& said : row.said)
        if (message.find(said) == std::string::npos) fault("does not say '" + said + "'");
    if (row.value) {
        const std::optional<double> got = answered_value(r);
        if (!got || std::abs(*got - *row.value) > 1e-9 * std::max(1.0, std::abs(*row.value)))
            fault("answers " + (got ? std::to_string(*got) : std::string("nothing")));
    }
    return faults.empty() ? "" : row.question + "\n" + message + "\n" + faults;
}

TEST(AskCardStatements, EachQuestionGetsOnlyTrueStatements) {
    for (const StatementRow& row : statement_rows()) EXPECT_EQ(statement_faults(row), "");
}

// The judge fails on a reading that keeps a false statement or loses an answer.
TEST(AskCardStatements, TheJudgeFindsAWrongReading) {
    StatementRow wrong = statement_rows().front();
    wrong.gone = {"could not be placed"};
    EXPECT_NE(statement_faults(wrong), "");
    const auto polar = std::find_if(statement_rows().begin(), statement_rows().end(),
                                    [](const StatementRow& r) { return r.question == "Convert 3 + 4j to polar form."; });
    ASSERT_NE(polar, statement_rows().end());
    StatementRow answer = *polar;
    answer.value = 5.0 + 1e-6;
    EXPECT_NE(statement_faults(answer), "");
    answer.value = 5.0;
    answer.target = "angle_deg";
    EXPECT_NE(statement_faults(answer), "");
}

}  // namespace
}  // namespace ee