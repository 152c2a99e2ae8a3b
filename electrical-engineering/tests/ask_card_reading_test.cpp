// A declined question's card is judged against an independent reading of the
// question written here: the values it states (each input with its value) and
// the one result it asks. Where the question asks one result, no statement may
// doubt which result it asks; every stated value is read; and the answer, or
// Compute on the form handed back, gives the asked result's exact value.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"

namespace ee::card_reading_test {
namespace {

using ask_test::answered_value;
using ask_test::form_computed;
using ask_test::text_field;

// A word of the question this reader cannot read, as typed, and what it is.
struct UnreadWord {
    std::string typed;
    std::string what;  // a word the card's clause quoting it must use ("unit")
};

struct IndependentReading {
    std::string question;
    std::string capability;
    std::vector<std::string> stated;  // the inputs the question gives a value
    std::string asked;                // the one result it asks
    double exact;                     // that result's exact value
    bool whole = false;               // every word says what the capability reads: answered outright
    std::vector<UnreadWord> unread = {};  // words it cannot read; then nothing is computed
};

// The card's clauses, split at "; " inside its parenthesis, that quote a word.
std::vector<std::string> quoting_clauses(const std::string& message) {
    std::vector<std::string> clauses;
    for (std::size_t from = 0; from <= message.size();) {
        const std::size_t cut = std::min(message.find("; ", from), message.size());
        if (const std::string clause = message.substr(from, cut - from); clause.find('\'') != std::string::npos)
            clauses.push_back(clause);
        from = cut + 2;
    }
    return clauses;
}

// What the card says of the words it cannot read: each is quoted as typed
// in a clause that says what it is, and no other word is quoted.
std::string unread_faults(const IndependentReading& q, const std::string& message) {
    std::string found;
    for (const std::string& clause : quoting_clauses(message)) {
        const auto word = std::find_if(q.unread.begin(), q.unread.end(), [&](const UnreadWord& w) {
            return clause.find("'" + w.typed + "'") != std::string::npos;
        });
        if (word == q.unread.end())
            found += " quotes another word: '" + clause + "';";
        else if (clause.find(word->what) == std::string::npos)
            found += " does not say '" + word->typed + "' is a " + word->what + ";";
    }
    for (const UnreadWord& w : q.unread)
        if (message.find("'" + w.typed + "'") == std::string::npos) found += " does not quote '" + w.typed + "';";
    return found;
}

// Statements that say the asked result is not known: each is false of a
// question that asks one result of the capability.
const std::vector<std::string> kResultDoubts = {
    "could be", "does not name a result", "no one result of that kind fits", "which this reader does not read as the "
                                                                            "asked one"};

// What is wrong with the reading of one question; empty when it holds.
std::string faults(const IndependentReading& q) {
    const vo::Json r = vo::ask_question(model(), q.question);
    const std::string message = text_field(r, "message");
    std::string found;
    if (text_field(r, "capability") != q.capability) found += " opens '" + text_field(r, "capability") + "';";
    if (text_field(r, "target") != q.asked) found += " reads the result '" + text_field(r, "target") + "';";
    for (const std::string& doubt : kResultDoubts)
        if (message.find(doubt) != std::string::npos) found += " says '" + doubt + "';";
    const vo::Json* needs = r.find("needs");
    for (const std::string& input : q.stated)
        if (needs && needs->is_array())
            for (const vo::Json& n : needs->as_array())
                if (n.is_string() && n.as_string() == input) found += " needs the stated " + input + ";";
    if (!q.unread.empty()) {
        found += unread_faults(q, message);
        return found.empty() ? "" : q.question + "\n" + message + "\n" + found;
    }
    if (q.whole && text_field(r, "outcome") != "SOLVED") found += " is not answered;";
    const std::optional<double> got =
        text_field(r, "outcome") == "SOLVED" ? answered_value(r, q.asked) : form_computed(r, q.asked);
    if (!got || std::abs(*got - q.exact) > 1e-9 * std::max(1.0, std::abs(q.exact)))
        found += " gives " + (got ? fmt::format("{}", *got) : std::string("nothing")) + ";";
    return found.empty() ? "" : q.question + "\n" + message + "\n" + found;
}

std::vector<IndependentReading> readings() {
    std::vector<IndependentReading> rows;
    // The maximum phase lead of (s + z)/(s + p): asin((p - z)/(p + z)).
    for (const auto& [z, p] : std::vector<std::pair<double, double>>{{2, 20}, {1, 4}, {0.5, 50}, {10, 11}, {300, 9000}})
        rows.push_back({fmt::format("What maximum phase lead does a lead compensator with z = {} rad/s and p = {} "
                                    "rad/s give?",
                                    z, p),
                        "lead_compensator",
                        {"z", "p"},
                        "phase_max_deg",
                        std::asin((p - z) / (p + z)) * 180.0 / std::numbers::pi});
    // An n-bit code of Vin against Vref: the whole part of Vin / Vref * 2^n.
    for (const auto& [bits, vref, vin] : std::vector<std::tuple<int, double, double>>{
             {8, 5, 1}, {12, 3.3, 1.2}, {10, 2.5, 0.7}, {16, 10, 3.3}, {4, 1, 0.3}})
        rows.push_back({fmt::format("A {}-bit ADC has Vref = {} V. What code does Vin = {} V give?", bits, vref, vin),
                        "adc_conversion",
                        {"Vref", "Vin", "bits"},
                        "code",
                        std::floor(vin / vref * std::ldexp(1.0, bits))});
    // The share of I through one of two parallel branches.
    for (const auto& [i, r1, r2] : std::vector<std::tuple<double, double, double>>{
             {6, 4, 2}, {0.01, 1000, 3300}, {2.5, 47, 47}, {100, 0.1, 0.22}}) {
        const std::string circuit = fmt::format("A current divider has I = {} A, R1 = {} ohm and R2 = {} ohm. ", i, r1, r2);
        rows.push_back({circuit + "How much current flows through R1?", "current_divider", {"I", "R1", "R2"}, "I1",
                        i * r2 / (r1 + r2)});
        rows.push_back({circuit + "How much current flows through R2?", "current_divider", {"I", "R1", "R2"}, "I2",
                        i * r1 / (r1 + r2)});
    }
    // A first-order response reaches v after tau ln((Vf - V0)/(Vf - v)); the
    // unit of V0 is no word said of Vf.
    for (const auto& [v0, vf, tau_ms, v] : std::vector<std::tuple<double, double, double, double>>{
             {0, 12, 22, 9}, {1, 5, 0.5, 4.5}, {-3, 3, 100, 0}, {10, 0, 2, 1}})
        rows.push_back({fmt::format("A capacitor charges from V0 = {} V toward Vf = {} V with tau = {} ms. How long "
                                    "does it take to reach v = {} V?",
                                    v0, vf, tau_ms, v),
                        "first_order_time_to_value",
                        {"V0", "Vf", "tau", "v"},
                        "t",
                        tau_ms * 1e-3 * std::log((vf - v0) / (vf - v))});
    // A current that splits between two resistors is the divider's total
    // current, the symbol after it naming its own value; the divider's two
    // resistors may be said to be in parallel with each other.
    for (const auto& [i, r1, r2] : std::vector<std::tuple<double, double, double>>{
             {6, 4, 2}, {0.5, 100, 300}, {12, 1.5, 1.5}, {0.02, 220, 330}}) {
        rows.push_back({fmt::format("A current of {} A splits between R1 = {} ohm and R2 = {} ohm. What is the "
                                    "current through R1?",
                                    i, r1, r2),
                        "current_divider", {"I", "R1", "R2"}, "I1", i * r2 / (r1 + r2)});
        rows.push_back({fmt::format("A current divider has I = {} A and R1 = {} ohm in parallel with R2 = {} ohm. "
                                    "What is the current through R2?",
                                    i, r1, r2),
                        "current_divider", {"I", "R1", "R2"}, "I2", i * r1 / (r1 + r2)});
    }
    // A verb of flow after the asked current is the asking sentence's verb,
    // no word of the quantity asked; "splits" is a word this reader does not
    // read, and the card says so of it alone.
    for (const auto& [i, r1, r2] : std::vector<std::tuple<double, double, double>>{
             {6, 4, 2}, {0.5, 100, 300}, {12, 1.5, 1.5}, {0.02, 220, 330}}) {
        for (const char* verb : {"flows", "goes", "passes"}) {
            rows.push_back({fmt::format("A current divider has I = {} A, R1 = {} ohm and R2 = {} ohm. How much current "
                                        "{} through R1?",
                                        i, r1, r2, verb),
                            "current_divider", {"I", "R1", "R2"}, "I1", i * r2 / (r1 + r2), true});
            rows.push_back({fmt::format("A current of {} A splits between R1 = {} ohm and R2 = {} ohm. What current "
                                        "{} through R2?",
                                        i, r1, r2, verb),
                            "current_divider", {"I", "R1", "R2"}, "I2", 0.0, false, {{"splits", "does not read"}}});
        }
        rows.push_back({fmt::format("A current of {} A splits between R1 = {} ohm and R2 = {} ohm. How much current "
                                    "flows through R1?",
                                    i, r1, r2),
                        "current_divider", {"I", "R1", "R2"}, "I1", 0.0, false, {{"splits", "does not read"}}});
    }
    // Values that each carry one same unit, joined by commas and "and", are
    // the list of the capability's one list input, two being a list already;
    // the result is in their unit.
    for (const auto& [values, unit] : std::vector<std::pair<std::vector<double>, std::string>>{
             {{15, 33}, "nF"}, {{4.7, 10}, "uF"}, {{0.1, 0.22, 0.47}, "uF"}, {{1, 2.2, 3.3, 4.7}, "nF"}}) {
        std::string list = fmt::format("{} {}", values.front(), unit);
        for (std::size_t k = 1; k < values.size(); ++k)
            list += fmt::format("{} {} {}", k + 1 == values.size() ? " and" : ",", values[k], unit);
        double sum = 0;
        for (double v : values) sum += v;
        rows.push_back({"What capacitance do " + list + " give in parallel?", "parallel_capacitance", {"C"},
                        "equivalent", sum, true});
        rows.push_back({"Capacitors of " + list + " are in parallel. What is the total capacitance?",
                        "parallel_capacitance", {"C"}, "equivalent", sum, true});
    }
    for (const auto& [r1, r2] : std::vector<std::pair<double, double>>{{100, 220}, {4.7, 10}, {1e3, 3.3e3}})
        rows.push_back({fmt::format("What resistance do {} ohm and {} ohm give in series?", r1, r2),
                        "series_resistance", {"R"}, "equivalent", r1 + r2, true});
    // A motor's verb after its list of values is said of the motor, not of
    // the last value: speed (V - R T/Kt)/(R b/Kt + Ke).
    for (const auto& [v, r, k, t, b, verb] : std::vector<std::tuple<double, double, double, double, double, std::string>>{
             {12, 1, 0.05, 0.02, 0.0001, "runs forward"},
             {24, 0.5, 0.12, 0.5, 0.001, "spins freely"},
             {48, 0.8, 0.2, 1, 0.002, "turns smoothly"}})
        rows.push_back({fmt::format("A DC motor with V = {} V, R = {} ohm, Kt = {}, Ke = {}, T = {} N*m and b = {} "
                                    "{}. Find its steady-state speed.",
                                    v, r, k, k, t, b, verb),
                        "dc_motor",
                        {"V", "R", "Kt", "Ke", "T", "b"},
                        "speed",
                        (v - r * t / k) / (r * b / k + k)});
    // The load that takes the most power is the source's own resistance; a
    // Thevenin source is its voltage in series with its resistance, and gives
    // at most Vth^2 / (4 Rth).
    for (const auto& [vth, rth] : std::vector<std::pair<double, double>>{{9, 1500}, {5, 50}, {230, 0.5}, {1.5, 1e6}}) {
        rows.push_back({fmt::format("Which load resistance takes the most power from a source with Vth = {} V and "
                                    "Rth = {} ohm?",
                                    vth, rth),
                        "max_power_transfer", {"Vth", "Rth"}, "RL", rth, true});
        // "draws" ends the asked noun as "takes" does: the load resistance is asked, not the power.
        for (const char* opening : {"Which", "What"})
            rows.push_back({fmt::format("{} load resistance draws the most power from a source with Vth = {} V and "
                                        "Rth = {} ohm?",
                                        opening, vth, rth),
                            "max_power_transfer", {"Vth", "Rth"}, "RL", rth, true});
        rows.push_back({fmt::format("A source with Vth = {} V in series with Rth = {} ohm feeds a load. What is the "
                                    "maximum power?",
                                    vth, rth),
                        "max_power_transfer", {"Vth", "Rth"}, "Pmax", vth * vth / (4 * rth), true});
        rows.push_back({fmt::format("A Thevenin voltage of {} V in series with a Thevenin resistance of {} ohm feeds a "
                                    "load. What is the maximum power?",
                                    vth, rth),
                        "max_power_transfer", {"Vth", "Rth"}, "Pmax", vth * vth / (4 * rth), true});
    }
    // A balanced load fed at a line-to-line voltage written as words apart:
    // P = k VL^2 R / (R^2 + X^2), k = 1 for wye and 3 for delta.
    for (const auto& [vl, r, x] : std::vector<std::tuple<double, double, double>>{
             {400, 8, 6}, {208, 10, 0}, {11000, 30, -40}, {480, 0.5, 2}})
        for (const auto& [connection, k] : std::vector<std::pair<std::string, double>>{{"wye", 1}, {"delta", 3}})
            rows.push_back({fmt::format("A balanced {} load with R = {} ohm and X = {} ohm per phase is fed at {} V "
                                        "line to line. What is the total real power?",
                                        connection, r, x, vl),
                            "three_phase_load", {"VL", "R", "X", "connection"}, "P",
                            k * vl * vl * r / (r * r + x * x), true});
    // A step applied at t = 0 is what the step voltage means; the time asked
    // at is the later one. Underdamped: vC = V (1 - e^(-a t) (cos wd t + a/wd sin wd t)).
    for (const auto& [r, l, c_uf, v, t_ms] : std::vector<std::tuple<double, double, double, double, double>>{
             {10, 0.1, 100, 12, 5}, {20, 0.5, 10, 5, 2}, {1, 0.001, 1, 10, 0.1}, {50, 2, 47, 24, 30}}) {
        const double a = r / (2 * l);
        const double wd = std::sqrt(1 / (l * c_uf * 1e-6) - a * a);
        const double t = t_ms * 1e-3;
        rows.push_back({fmt::format("A series RLC circuit with R = {} ohm, L = {} H and C = {} uF has a {} V step "
                                    "applied at t = 0. Find the capacitor voltage at t = {} ms.",
                                    r, l, c_uf, v, t_ms),
                        "series_rlc_step", {"R", "L", "C", "V", "t"}, "vC",
                        v * (1 - std::exp(-a * t) * (std::cos(wd * t) + a / wd * std::sin(wd * t))), true});
    }
    // Raising the power factor to a target is what the correction capacitor
    // does: C = P (tan acos pf1 - tan acos pf2) / (2 pi f V^2).
    for (const auto& [p_kw, v, f, pf1, pf2] : std::vector<std::tuple<double, double, double, double, double>>{
             {10, 230, 50, 0.7, 0.95}, {50, 400, 50, 0.6, 0.9}, {1, 120, 60, 0.8, 1}, {250, 11000, 60, 0.75, 0.98}})
        rows.push_back({fmt::format("P = {} kW, V = {} V, f = {} Hz, pf_initial = {}. What capacitance raises the "
                                    "power factor to pf_target = {}?",
                                    p_kw, v, f, pf1, pf2),
                        "power_factor_correction", {"P", "V", "f", "pf_initial", "pf_target"}, "C",
                        p_kw * 1e3 * (std::tan(std::acos(pf1)) - std::tan(std::acos(pf2))) /
                            (2 * std::numbers::pi * f * v * v),
                        true});
    // "How long until" asks the time; the value to reach is stated after it.
    for (const auto& [v0, vf, tau_ms, v] : std::vector<std::tuple<double, double, double, double>>{
             {0, 12, 22, 9}, {1, 5, 0.5, 4.5}, {-3, 3, 100, 0}, {10, 0, 2, 1}})
        rows.push_back({fmt::format("A capacitor charges from V0 = {} V toward Vf = {} V with tau = {} ms. How long "
                                    "until it reaches v = {} V?",
                                    v0, vf, tau_ms, v),
                        "first_order_time_to_value", {"V0", "Vf", "tau", "v"}, "t",
                        tau_ms * 1e-3 * std::log((vf - v0) / (vf - v))});
    // "amps" stands where the current's unit would, and is no unit this
    // reader knows; the inductance is read all the same.
    for (const char* current : {"-2.5", "2.5", "0.1"})
        rows.push_back({std::string("Find the energy stored in an inductor with L = 50 mH and I = ") + current + " amps.",
                        "inductor_energy", {"L"}, "energy", 0.0, false, {{"amps", "unit"}}});
    rows.push_back({"A current divider has I = -2.5 amps, R1 = 4 ohm and R2 = 2 ohm. What is the current through R1?",
                    "current_divider", {"R1", "R2"}, "I1", 0.0, false, {{"amps", "unit"}}});
    return rows;
}

TEST(AskCardReading, CardsAgreeWithAnIndependentReading) {
    for (const IndependentReading& q : readings()) EXPECT_EQ(faults(q), "");
}

// The judge fails on a reading of another result, a value not read, or a
// wrong number.
TEST(AskCardReading, TheJudgeFindsAFalseReading) {
    IndependentReading q = readings().front();
    ASSERT_EQ(faults(q), "");
    q.exact *= 1 + 1e-6;
    EXPECT_NE(faults(q), "");
    q = readings().front();
    q.asked = "w_max";
    EXPECT_NE(faults(q), "");
    q = readings().back();
    q.question = "A current divider has R1 = 0.1 ohm and R2 = 0.22 ohm. How much current flows through R2?";
    EXPECT_NE(faults(q), "");
}

// An unread word's clause must say what the word is, and the card quote
// no other word; a question read whole must be answered.
TEST(AskCardReading, TheJudgeFindsAFalseStatementOfAWord) {
    const std::vector<IndependentReading> rows = readings();
    const auto amps = std::find_if(rows.begin(), rows.end(), [](const IndependentReading& q) {
        return !q.unread.empty() && q.unread.front().typed == "amps";
    });
    ASSERT_NE(amps, rows.end());
    EXPECT_EQ(unread_faults(*amps, "(it needs: I; 'amps' after the value of I is not a unit this reader knows)"), "");
    EXPECT_NE(unread_faults(*amps, "(it needs: I; the question asks about 'amps', which this capability does not "
                                   "mention)"),
              "");
    EXPECT_NE(unread_faults(*amps, "(it needs: I; 'amps' after the value of I is not a unit this reader knows; the "
                                   "result is the 'stored' one, which the question does not say)"),
              "");
    EXPECT_NE(unread_faults(*amps, "(it needs: I)"), "");
    const auto whole = std::find_if(rows.begin(), rows.end(), [](const IndependentReading& q) {
        return q.whole && q.question.find("in series with Rth") != std::string::npos;
    });
    ASSERT_NE(whole, rows.end());
    IndependentReading parallel = *whole;
    parallel.question.replace(parallel.question.find("series"), 6, "parallel");
    EXPECT_NE(faults(parallel), "");
}

}  // namespace
}  // namespace ee::card_reading_test
