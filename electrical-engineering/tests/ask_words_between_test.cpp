// Words said of a value with small words between them ("0.4 V with reversed
// polarity", "a reversed current of 4 A", "Vin = up to 0.4 V"), a stated
// value of an optional input's kind that is not placed ("sitting 1 V below
// zero"), and a clause whose verb says it of the circuit ("b = 0.0001 runs in
// reverse"). Each value is read with its meaning or is absent from the form
// and named as needed; an optional input the question speaks of is needed,
// not left at its default; a value no word is said of keeps its place. Plain
// twins keep their answers, over the everyday magnitudes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/text.h"

namespace ee::words_between_test {
namespace {

// The value an input holds on the form, as JSON; empty when it holds none.
std::string between_held(const vo::Json& r, const std::string& input) {
    const vo::Json* request = r.find("request");
    for (const vo::Json* inputs : {r.find("inputs"), request ? request->find("inputs") : nullptr})
        if (const vo::Json* v = inputs ? inputs->find(input) : nullptr) return v->dump();
    return "";
}

bool between_needs(const vo::Json& r, const std::string& input) {
    const vo::Json* needs = r.find("needs");
    return needs && needs->is_array() && std::any_of(needs->as_array().begin(), needs->as_array().end(),
                                                     [&](const vo::Json& n) { return n.as_string() == input; });
}

std::string between_message(const vo::Json& r) {
    const vo::Json* message = r.find("message");
    return message && message->is_string() ? message->as_string() : "";
}

bool near_value(std::optional<double> got, double want) {
    return got && std::abs(*got - want) <= 1e-9 * std::abs(want);
}

// A worded question ({0} for the value) and what its card must quote; with
// nothing to quote it is answered with the meaning of its words.
struct Worded {
    std::string question;
    std::string said;
};

struct Twins {
    std::string plain;
    std::string input;
    std::string output;
    double (*plain_value)(double);
    double (*meant_value)(double);  // the worded questions' value, where they are answered
    std::vector<Worded> worded;
};

double inverting_vout(double v) { return -4.7 * v; }
double load_reactive(double x) {
    const double vp = 400.0 / std::sqrt(3.0);
    return 3.0 * vp * vp * x / (30.0 * 30.0 + x * x);
}
double load_reactive_capacitive(double x) { return load_reactive(-x); }
double flux_linkage(double i) { return 0.03 * i; }
double divider_vout(double v) { return v * 2.0 / 3.0; }
double average_below_zero(double o) { return -o; }
double triangle_rms(double o) { return std::sqrt(o * o + 3.0); }
double sine_rms(double o) { return std::sqrt(o * o + 50.0); }

// Each worded question leaves its value out of the form, names the input as
// needed and quotes the words it could not place; the plain twin is answered.
TEST(AskWordsBetween, AWordSaidOfAValueAcrossSmallWordsLeavesItOut) {
    const std::string amp = "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm";
    const std::string load = "A balanced three-phase load has VL = 400 V, R = 30 ohm and ";
    const std::string reactive = ", wye connected. What is the reactive power?";
    const std::string inductor = "What is the flux linkage of an inductor of L = 30 mH that carries ";
    const std::string divider = "A voltage divider has Vin = {0} V";
    const std::string divider_rest = ", R1 = 1 kohm and R2 = 2 kohm. Find the output voltage.";
    const std::vector<Twins> twins = {
        {amp + ", Vin = {0} V.",
         "Vin",
         "Vout",
         inverting_vout,
         inverting_vout,
         {{amp + ", Vin = {0} V with reversed polarity.", "'reversed polarity' may be said of {0} V"},
          {amp + " and Vin = {0} V of reversed polarity.", "'reversed polarity' may be said of {0} V"},
          {amp + ", Vin = {0} V in the negative direction.", "'negative direction' may be said of {0} V"},
          {amp + ", Vin = up to {0} V.", "'up' is said of {0} V"}}},
        {load + "X = {0} ohm per phase" + reactive,
         "X",
         "Q",
         load_reactive,
         load_reactive_capacitive,
         {{load + "X = {0} ohm from a capacitor bank" + reactive, "'capacitor bank' may be said of {0} ohm"},
          {load + "X = {0} ohm per phase with a capacitive sign" + reactive, "'sign' may be said of {0} ohm"},
          // A sign word the input's meaning gives a sign is read with it.
          {load + "a reactance of {0} ohm per phase that is capacitive" + reactive, ""}}},
        {inductor + "a current of {0} A?",
         "I",
         "flux_linkage",
         flux_linkage,
         flux_linkage,
         {{inductor + "a reversed current of {0} A?", "'reversed' is said of {0} A"},
          {"An inductor of L = 30 mH carries a reversed current of {0} A. What is the flux linkage?",
           "'reversed' is said of {0} A"},
          {"An inductor of L = 30 mH carries a current of {0} A in reverse. What is the flux linkage?",
           "'reverse' may be said of {0} A"}}},
        {divider + divider_rest,
         "Vin",
         "Vout",
         divider_vout,
         divider_vout,
         {{divider + " with a reversed battery" + divider_rest, "'reversed battery' may be said of {0} V"},
          {divider + " from a battery" + divider_rest, "'battery' may be said of {0} V"},
          // Without a "with" list before it, the value may be the verb's subject.
          {"A voltage divider has R1 = 1 kohm, R2 = 2 kohm and Vin = {0} V reverses in polarity. Find the output "
           "voltage.",
           "'reverses in polarity' is said of {0} V"}}},
        // A stated value of the offset's kind that is not placed: the offset
        // is needed, not taken as 0.
        {"What is the average value of a sawtooth wave with amplitude = 4 V and offset = -{0} V?",
         "offset",
         "average",
         average_below_zero,
         average_below_zero,
         {{"What is the average value of a sawtooth wave with amplitude = 4 V sitting {0} V below zero?",
           "{0} V may be the optional input offset"}}},
        {"What is the rms value of a triangle wave with amplitude = 3 V and offset = {0} V?",
         "offset",
         "rms",
         triangle_rms,
         triangle_rms,
         {{"A triangle wave of amplitude 3 V is lifted by {0} V. What is its rms value?",
           "{0} V may be the optional input offset"}}},
        {"What is the rms value of a sine wave with amplitude = 10 V and offset = {0} V?",
         "offset",
         "rms",
         sine_rms,
         sine_rms,
         {{"A sine wave of amplitude 10 V sits {0} V above ground. What is its rms value?",
           "{0} V may be the optional input offset"}}},
    };
    for (const Twins& t : twins)
        for (const double v : {0.05, 0.4, 2.5, 12.0, 75.0}) {
            const std::string value = fmt::format("{}", v);
            const std::string plain = fmt::format(fmt::runtime(t.plain), value);
            const vo::Json p = vo::ask_question(model(), plain);
            EXPECT_TRUE(near_value(ask_test::answered_value(p, t.output), t.plain_value(v))) << plain << "\n" << p.dump();
            for (const Worded& w : t.worded) {
                const std::string question = fmt::format(fmt::runtime(w.question), value);
                const vo::Json r = vo::ask_question(model(), question);
                const std::string dump = r.dump();
                if (w.said.empty()) {
                    EXPECT_TRUE(near_value(ask_test::answered_value(r, t.output), t.meant_value(v))) << question << "\n" << dump;
                    continue;
                }
                EXPECT_EQ(r.find("outcome")->as_string(), "NEEDS_INPUT") << question << "\n" << dump;
                EXPECT_EQ(between_held(r, t.input), "") << question << "\n" << dump;
                EXPECT_TRUE(between_needs(r, t.input)) << t.input << " is not needed in " << question << "\n" << dump;
                const std::string said = fmt::format(fmt::runtime(w.said), value);
                EXPECT_NE(between_message(r).find(said), std::string::npos) << question << "\n" << dump;
            }
        }
}

// The steady speed of the DC motor with T = 0: Kt V / (R b + Kt Ke).
double motor_speed(double b) { return 0.05 * -12.0 / (1.0 * b + 0.05 * 0.05); }

// A clause whose verb says what the motor does is not said of the last value
// before it: b keeps its place, the card says nothing false of it, and the
// form computes the motor's speed. Values a verb or a destination leads to
// ("driven by a 0.25 V input", "into a star") keep theirs too.
TEST(AskWordsBetween, AClauseOfTheCircuitKeepsTheValueBeforeIt) {
    const std::string motor = "A DC motor with V = -12 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0 N*m, b = {0}";
    const std::vector<std::pair<std::string, std::string>> clauses = {
        {motor + " runs in reverse. Find its speed.", ""},
        {motor + " runs in reverse. Find its steady-state speed.", "'runs in reverse'"},
        {motor + " spins in the opposite direction. Find its steady-state speed.", "'spins in the opposite direction'"},
        {"Find the steady-state speed of a DC motor with V = -12 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0 N*m and "
         "b = {0} that runs in reverse.",
         ""},
        {"A DC motor has V = -12 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0 N*m and b = {0} and runs in reverse. Find "
         "its steady-state speed.",
         "'runs in reverse'"},
    };
    for (const double b : {0.0001, 0.002, 0.05}) {
        const std::string value = fmt::format("{}", b);
        const std::string plain = fmt::format(fmt::runtime(motor + ". Find its steady-state speed."), value);
        const vo::Json p = vo::ask_question(model(), plain);
        EXPECT_TRUE(near_value(ask_test::answered_value(p, "speed"), motor_speed(b))) << plain << "\n" << p.dump();
        for (const auto& [clause, said] : clauses) {
            const std::string question = fmt::format(fmt::runtime(clause), value);
            const vo::Json r = vo::ask_question(model(), question);
            const std::string dump = r.dump();
            const std::string message = between_message(r);
            EXPECT_EQ(between_held(r, "b"), vo::parse_json(value)->dump()) << question << "\n" << dump;
            EXPECT_FALSE(between_needs(r, "b")) << question << "\n" << dump;
            EXPECT_EQ(message.find("said of"), std::string::npos) << question << "\n" << message;
            EXPECT_NE(message.find(said), std::string::npos) << question << "\n" << message;
            EXPECT_TRUE(near_value(ask_test::form_computed(r, "speed"), motor_speed(b))) << question << "\n" << dump;
        }
    }
    // The input and the value it keeps, as JSON.
    const std::vector<std::tuple<std::string, std::string, std::string>> kept = {
        {"A non-inverting amplifier with Rg = 2 kohm and Rf = 10 kohm is driven by a 0.3 V input. Find the output "
         "voltage.",
         "Vin", "\"0.3 V\""},
        {"A Wheatstone bridge is supplied with 9 V and has R1 = 2 kohm, R2 = 2 kohm, R3 = 2 kohm and R4 = 2.2 kohm. "
         "Find the output voltage.",
         "Vs", "\"9 V\""},
        {"Transform the delta Rab = 10 ohm, Rbc = 20 ohm, Rca = 30 ohm into a star. Find Ra.", "Rca", "\"30 ohm\""},
        {"Find the rms value of a square wave of amplitude 5 V with no offset.", "amplitude", "\"5 V\""},
        {"A 20 mA current is fed into two parallel resistors, R1 = 2 kohm and R2 = 3 kohm. How much current flows "
         "through R1?",
         "I", "\"20 mA\""},
        {"A voltage divider has Vin = 12 V, R1 = 1 kohm and R2 = 2 kohm in series. What is the output voltage?", "R2",
         "\"2 kohm\""},
        {"Find the resonant frequency of an RLC circuit with R = 10 ohm, L = 10 mH and C = 1 uF in series.", "C",
         "\"1 uF\""},
        {"Find the current divider's I1 for I = 2 A into R1 = 10 ohm and R2 = 30 ohm in parallel.", "R2", "\"30 ohm\""},
    };
    for (const auto& [question, input, value] : kept) {
        const vo::Json r = vo::ask_question(model(), question);
        EXPECT_EQ(between_held(r, input), value) << question << "\n" << r.dump();
    }
}

}  // namespace
}  // namespace ee::words_between_test
