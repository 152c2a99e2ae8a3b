/*
 * Puts the questions documented in the shipped pack, and variations of them, through
 * ask_question() and compares the JSON that comes back with what the pack records. Each result is
 * examined for the way it was read, the capability chosen, the inputs and the output asked for.
 * Documented forms must be recognised as such, while a check question may also be read by the
 * general reader, or by neither, as long as it is not computed as something else. The later tests
 * pin single questions with their exact expected fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ask_values.h"
#include "shipped_pack.h"
#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/pack.h"
#include "vo/text.h"
#include "vo/units.h"

namespace {

// Gives one text for each case, so a comparison does not crash on a missing field: a string
// without its quotes, another value as its JSON dump, and "<absent>" when there is no such key. A
// JSON null therefore reads as "null", which the target tests rely on.
std::string text_of(const vo::Json& j, std::string_view key) {
    const vo::Json* v = j.find(key);
    return v && v->is_string() ? v->as_string() : (v ? v->dump() : "<absent>");
}

// A value as the engine reads it: "11 kohm" is 11000; anything else as it is.
vo::Json in_si(const vo::Json& value) {
    if (!value.is_string()) return value;
    const std::string& t = value.as_string();
    // Splits at the first blank: "11 kohm" becomes 11 and kohm, then 11 * 1000 + 0 = 11000. The
    // offset counts for units whose zero lies elsewhere, such as degrees Celsius. If there is no
    // blank, or either part cannot be read, the value is returned unchanged, so expressions and
    // lists pass through.
    const std::size_t blank = t.find(' ');
    if (blank == std::string::npos) return value;
    const auto number = vo::text::parse_decimal_literal(t.substr(0, blank));
    const auto unit = vo::parse_unit(t.substr(blank + 1));
    if (!number || !unit) return value;
    return vo::Json::number(*number * unit->scale + unit->offset);
}

// Every documented input is read, with a value that agrees, and nothing else.
void expect_inputs(const vo::Json& read, const vo::Json& documented, const std::string& question) {
    const vo::Json* inputs = read.find("inputs");
    ASSERT_NE(inputs, nullptr) << question;
    // Equal counts together with every documented name being found rule out an extra input, as
    // names within an object are unique.
    EXPECT_EQ(inputs->as_object().size(), documented.as_object().size()) << question << "\n" << inputs->dump();
    for (const auto& [name, value] : documented.as_object()) {
        const vo::Json* got = inputs->find(name);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next check or
        // question.
        ASSERT_NE(got, nullptr) << question << ": " << name;
        EXPECT_TRUE(vo::ask::values_agree(value, in_si(*got), false))
            << question << ": " << name << " " << value.dump() << " vs " << got->dump();
    }
}

// The target is one of the capability's outputs, or null.
void expect_target_of(const vo::Capability& cap, const vo::Json& result, const std::string& question) {
    const vo::Json* target = result.find("target");
    // The field must be present even when no output could be named. A null is accepted, since a
    // question may fit several outputs equally well.
    ASSERT_NE(target, nullptr) << question;
    if (target->is_null()) return;
    ASSERT_TRUE(target->is_string()) << question;
    const bool known = std::any_of(cap.outputs.begin(), cap.outputs.end(),
                                   [&](const vo::OutputSpec& o) { return o.symbol == target->as_string(); });
    EXPECT_TRUE(known) << question << ": " << target->dump();
}

// Documented questions without a key whose refused value a keyed form of the
// same wording reads through its slot: both match, and as one capability is
// the only choice, no choice is offered: it is refused as documented.
const std::map<std::string, std::string>& refusals_a_slot_reads() {
    // Looked up by the full question text, so an entry must repeat the pack's wording to the
    // character, including signs such as the angle mark. If the wording differs, the question is
    // still checked for its outcome, but no longer for the absence of alternatives.
    static const std::map<std::string, std::string> table = {
        {"Find the output of a non-inverting amplifier with Rg = 0 kohm, Rf = 90 kohm, Vin = 0.2 V.",
         "noninverting_amplifier"},
        {"A Zener regulator has an input voltage of 15 V, a series resistor of 1 kohm, a Zener voltage of 12 V and a load resistance of 1 kohm. Find the Zener current.",
         "zener_regulator"},
        {"Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V, VDS = 0.5 V.",
         "mosfet_saturation"},
        {"Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = 10, VGS = 0.5 V, VTH = 0.7 V, VDS = 5 V.",
         "mosfet_saturation"},
        {"Find the first-order transient value with V0 = 0 V, Vf = 10 V, tau = 0 ms, t = 2 ms.",
         "first_order_transient"},
        {"How long does a first-order response with V0 = 0 V, Vf = 10 V, tau = 2 ms take to reach v = 12 V?",
         "first_order_time_to_value"},
        {"A series RLC circuit with R = 0 ohm, L = 0.1 H and C = 100 uF is connected to a 12 V step. Find the capacitor voltage at t = 5 ms.",
         "series_rlc_step"},
        {"Find the impedance of a series RLC circuit with R = 100 ohm, L = 0 mH and C = 10 uF at 1 kHz.",
         "series_rlc_impedance"},
        {"Convert -3∠45° to rectangular form.",
         "polar_to_rectangular"},
        {"Convert 0 + 0j to polar form.",
         "rectangular_to_polar"},
        {"Find the secondary voltage of a transformer with Np = 500, Ns = 0, Vp = 230 V, RL = 10 ohm.",
         "transformer"},
        {"A load draws 10 kW at a power factor of 0.9 from a 230 V, 50 Hz supply. What capacitance corrects the power factor to 0.8?",
         "power_factor_correction"},
        {"Write 200 in 8-bit two's complement.",
         "twos_complement_encode"},
        {"Convert a wye with Ra = 5 ohm, Rb = 0 ohm, Rc = 20 ohm to a delta.",
         "wye_to_delta"},
        {"Find the maximum phase lead of a lead compensator with z = 10 rad/s, p = 1 rad/s.",
         "lead_compensator"},
    };
    return table;
}

TEST(PackQuestions, EveryDocumentedQuestionReadsAsDocumented) {
    for (const vo::Json& form : pack_engine().forms) {
        const std::string q = form.find("q")->as_string();
        const std::string outcome = form.find("outcome")->as_string();
        const vo::Json result = vo::ask_question(pack_engine(), q);
        // This holds for refusals too: a documented question that cannot be solved must still be
        // recognised as a form, not handed to the general reader.
        EXPECT_EQ(text_of(result, "reading"), "form") << q;
        if (outcome != "SOLVED") {
            const auto ambiguous = refusals_a_slot_reads().find(q);
            if (ambiguous == refusals_a_slot_reads().end()) {
                EXPECT_EQ(text_of(result, "outcome"), outcome) << q;
            } else {
                // Without the model's procedures here, the documented refusal stands.
                EXPECT_EQ(text_of(result, "outcome"), outcome) << q;
                EXPECT_EQ(text_of(result, "alternatives"), "<absent>") << q;
            }
            // The key, the inputs and the target are compared for solved forms only. A refused
            // form may have no key, so the lookup below must not be reached for it.
            continue;
        }
        const std::string key = form.find("key")->as_string();
        const vo::Capability* cap = vo::find_capability(pack_engine().procedures, key);
        ASSERT_NE(cap, nullptr) << key;
        EXPECT_EQ(text_of(result, "capability"), key) << q;
        expect_inputs(result, *form.find("inputs"), q);
        expect_target_of(*cap, result, q);
    }
}

// A check question reads as documented through its form, or through the
// general reader; where neither reads it, it is never computed as anything else.
TEST(PackQuestions, EveryCheckQuestionReadsAsDocumentedOrIsNotComputed) {
    for (const vo::Json& form : pack_engine().forms) {
        const vo::Json* checks = form.find("checks");
        if (!checks) continue;
        const std::string key = form.find("key")->as_string();
        const vo::Capability* cap = vo::find_capability(pack_engine().procedures, key);
        for (const vo::Json& check : checks->as_array()) {
            const std::string q = check.find("q")->as_string();
            const vo::Json read = vo::ask_question(pack_engine(), q);
            // Skipped only when both hold: no form matched and nothing was solved. A question that
            // is solved by any route, or matched by a form, must have the documented capability
            // and inputs.
            if (text_of(read, "reading") != "form" && text_of(read, "outcome") != "SOLVED") continue;
            EXPECT_EQ(text_of(read, "capability"), key) << q;
            expect_inputs(read, *check.find("inputs"), q);
            expect_target_of(*cap, read, q);
        }
    }
}

TEST(PackQuestions, CheckQuestionsTheGeneralReaderComputes) {
    // Each of these must be left to the general reader, with no form matching, and must come back
    // with an answer. The numbers in the answer are not compared.
    for (std::string_view q : {
             "A difference amplifier has R1 = 11 kohm, R2 = 100 kohm, R3 = 10 kohm, R4 = 100 kohm, V1 = 1 V and "
             "V2 = 1.5 V. Find the output voltage.",
             "A voltage divider has Vin = 5 V, R1 = 22 kohm and R2 = 10 kohm. What is the output voltage?",
             "Find the steady-state speed of a DC motor with V = 12 V, R = 1 ohm, Kt = 0.169, Ke = 0.05, "
             "T = 0.02 N*m, b = 0.0001.",
         }) {
        const vo::Json read = vo::ask_question(pack_engine(), q);
        EXPECT_EQ(text_of(read, "reading"), "reader") << q;
        EXPECT_NE(read.find("answer"), nullptr) << q;
    }
}

TEST(PackQuestions, DocumentedReadingsNameTheAskedOutput) {
    struct Case { std::string_view question, target; };
    // The target is the symbol of the output the question asks for. Where two outputs fit equally
    // well it stays null instead of one being picked, and text_of() shows that as "null".
    const std::vector<Case> cases = {
        {"An 8-bit ADC with a 5 V reference converts an input of 1.2 V. Find the output code.", "code"},
        {"A voltage-divider biased BJT has VCC = 12 V, R1 = 10 kohm, R2 = 2.2 kohm, RC = 3.6 kohm, RE = 1 kohm, "
         "beta = 100 and VBE = 0.7 V. Find the collector current.", "null"},  // IC and IC_mA tie
        {"Find the gain margin of G(s) = 10/(s(s+1)(s+5)).", "null"},         // as a ratio or in decibels
        {"What is the phase margin of G(s) = 4/(s(s+2))?", "phase_margin"},
        {"Find the energy stored in an inductor with L = 50 mH, I = 2 A.", "energy"},
        {"Find the steady-state error of G(s) = 10/((s+1)(s+2)) for a step input.", "steady_state_error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(vo::ask_question(pack_engine(), c.question), "target"), c.target) << c.question;
}

// The analog-to-digital form reads its two confirmed values and keeps bits
// fixed; the unit and the other words must stand as documented.
TEST(PackQuestions, TheAnalogToDigitalForm) {
    struct Case { std::string_view question; std::optional<std::string> inputs; };
    // The inputs show where each value came from: Vin and Vref carry the question's own number and
    // unit as text, while bits is the 8.0 recorded in the form. A question asking for 10 bits must
    // therefore not match, or it would be computed with 8.
    const std::vector<Case> cases = {
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8.", R"({"Vin":"2.5 V","Vref":"3.3 V","bits":8.0})"},
        {"find the ADC output code for vin = 2.5 V, vref = 3.3 V, bits = 8.", R"({"Vin":"2.5 V","Vref":"3.3 V","bits":8.0})"},
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8", R"({"Vin":"2.5 V","Vref":"3.3 V","bits":8.0})"},
        {"Find the adc output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8.", std::nullopt},
        {"Find the ADC output code for Vin = 2.5 v, Vref = 3.3 V, bits = 8.", std::nullopt},
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 10.", std::nullopt},
        {"Find the ADC output code for Vin = 2.5 mV, Vref = 3.3 V, bits = 8.", std::nullopt},
    };
    for (const Case& c : cases) {
        const vo::Json r = vo::ask_question(pack_engine(), c.question);
        if (c.inputs) {
            EXPECT_EQ(text_of(r, "reading"), "form") << c.question;
            EXPECT_EQ(text_of(r, "inputs"), *c.inputs) << c.question;
        } else {
            // An empty expectation says only that the form does not match; the question may still
            // be read in another way.
            EXPECT_NE(text_of(r, "reading"), "form") << c.question;
        }
    }
    // A form without checks reads nothing from the question: every input is fixed.
    const vo::Json eq = vo::ask_question(pack_engine(), "Is (A\u00b7B)' equivalent to A' + B'?");
    EXPECT_EQ(text_of(eq, "capability"), "boolean_equivalence");
    EXPECT_EQ(text_of(eq, "inputs"), "{\"expression1\":\"(A\u00b7B)'\",\"expression2\":\"A' + B'\"}");
    EXPECT_NE(text_of(vo::ask_question(pack_engine(), "Is (A\u00b7C)' equivalent to A' + C'?"), "reading"), "form");
}

}  // namespace
