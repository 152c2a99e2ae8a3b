// Every worked example of the pack with its numbers moved to other everyday
// values: each numeric input, and each group of inputs of one kind together,
// times a factor from 1e-6 to 1e6. No such request may end in an internal
// error, show an internal text or be refused without a cause that the
// computation established, and where a capability has a closed form
// every value it reports as solved must agree with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ee/model.h"
#include "vo/engine.h"
#include "vo/records.h"
#include "vo/response.h"
#include "worked_examples.h"

namespace ee {
namespace {

using namespace examples;

// The factor 1 is absent because the example as written is a case of its own, so each group of
// inputs yields fifteen scaled cases.
constexpr double kFactors[] = {1e-6, 1e-4, 1e-3, 0.01, 0.1, 0.3, 0.5, 2, 3, 10, 30, 100, 1e3, 1e4, 1e6};

// One request of the sweep. The label does more than describe a failure: it is the exact text
// looked up in known_issues, so a change to its wording also changes which entries match.
struct Case {
    std::string key;
    std::string label;  // "key: R1 x 1e-06"
    std::vector<vo::Input> inputs;
};

// Builds the sweep from the pack itself. An example with n scalable inputs and k kinds shared by
// two or more of them gives 1 + 15 * (n + k) cases: three scalable inputs, two of one kind, make
// four groups and 61 cases.
std::vector<Case> scaled_cases() {
    std::vector<Case> cases;
    for (const vo::Capability& cap : model().procedures) {
        const auto ex = read_example(cap);
        // A non-fatal check, since gtest's fatal assertions need a function that returns void. An
        // example that cannot be read is reported and skipped, and the other capabilities are
        // still swept.
        EXPECT_TRUE(ex.has_value()) << cap.key << ": " << cap.structured_example;
        if (!ex) continue;
        // Each scalable input alone, then each kind that two or more share.
        std::vector<std::vector<std::string>> groups;
        std::map<std::string, std::vector<std::string>> by_kind;
        for (const ExampleArg& arg : ex->args) {
            if (!scalable(arg)) continue;
            groups.push_back({arg.name});
            by_kind[arg.spec->kind].push_back(arg.name);
        }
        // A kind with a single name is left out because its group would repeat the one already
        // made for that input alone.
        for (const auto& [kind, names] : by_kind)
            if (names.size() > 1) groups.push_back(names);
        // The example as written too: it holds the closed forms to the pack.
        Case as_written{cap.key, cap.key + ": as written", {}};
        for (const ExampleArg& arg : ex->args) as_written.inputs.push_back(as_input(arg, arg.text));
        cases.push_back(std::move(as_written));
        for (const auto& group : groups)
            for (const double f : kFactors) {
                Case c{cap.key, cap.key + ":", {}};
                for (const std::string& n : group) c.label += " " + n;
                c.label += " x " + shortest(f);
                for (const ExampleArg& arg : ex->args) {
                    // Inputs outside the group keep the text of the example unchanged, so a fault
                    // can be laid to the names in the label.
                    const bool in_group = std::find(group.begin(), group.end(), arg.name) != group.end();
                    c.inputs.push_back(as_input(arg, in_group ? scaled_text(arg, f) : arg.text));
                }
                cases.push_back(std::move(c));
            }
    }
    return cases;
}

// ---------------------------------------------------------------- closed forms

// What a closed form reads: the SI values of the numeric inputs and the texts
// of the others.
struct Given {
    std::map<std::string, double> si;
    std::map<std::string, std::string> text;
    // A name that is not among the SI values throws std::out_of_range instead of reading as zero.
    // A form with an optional input must therefore ask si.contains first, as rms_waveform does for
    // its offset.
    double operator[](const std::string& name) const { return si.at(name); }
};

// One expected output: its value and the size it is compared against (the
// value itself when the scale is 0), so that a value that is a small
// difference of large terms is held to the terms' own rounding.
struct Expected {
    std::string name;
    double value;
    // The comparison uses the larger of this and the size of the value, so a scale can only loosen
    // the tolerance, never tighten it.
    double scale = 0.0;
};

using ClosedForm = std::function<std::vector<Expected>(const Given&)>;

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
double degrees(double radians) { return radians * 180.0 / 3.14159265358979323846; }

// The half-power frequencies of a resonance with damping rate a, each in the
// form that does not cancel.
std::pair<double, double> half_power(double a, double w0) {
    // The two angular frequencies are root - a and root + a, and their product is w0 squared. The
    // lower one is taken from that product, as root - a would lose its digits when a is much
    // larger than w0. With a = 3 and w0 = 4, root is 5, high is 8 and low is 16 / 8 = 2.
    const double root = std::hypot(a, w0);
    const double high = a + root;
    return {w0 * w0 / high / kTwoPi, high / kTwoPi};
}

std::vector<Expected> resonance(const Given& g, bool series) {
    const double R = g["R"], L = g["L"], C = g["C"];
    const double w0 = 1.0 / std::sqrt(L * C);
    // The damping rate is half the bandwidth in radians per second. Hence Q is w0 / (2a), and the
    // bandwidth in hertz is 2a / (2 pi), written below as a / (kTwoPi / 2).
    const double a = series ? R / (2 * L) : 1.0 / (2 * R * C);
    const auto [low, high] = half_power(a, w0);
    return {{"f0", w0 / kTwoPi}, {"Q", w0 / (2 * a)}, {"bandwidth", a / (kTwoPi / 2)}, {"f_low", low}, {"f_high", high}};
}

std::vector<Expected> impedance(const Given& g, bool series) {
    const double R = g["R"], L = g["L"], C = g["C"], w = kTwoPi * g["f"];
    const double XL = w * L, XC = 1.0 / (w * C);
    double re, im;
    if (series) {
        re = R;
        im = XL - XC;
    } else {
        // The parallel circuit is solved as an admittance G + jB and then inverted: the impedance
        // is (G - jB) / (G * G + B * B). G = 1 and B = 1 give d = 2, so re = 0.5 and im = -0.5.
        const double G = 1.0 / R, B = w * C - 1.0 / (w * L);
        const double d = G * G + B * B;
        re = G / d;
        im = -B / d;
    }
    const double size = std::hypot(re, im);
    // Near resonance the two reactive terms almost cancel, and what remains carries their
    // rounding. In series the larger reactance is the scale. In parallel the larger susceptance is
    // multiplied by size squared, which equals 1 / d, to turn an error in B into one in the
    // imaginary part.
    const double net_scale = series ? std::max(XL, XC) : size * size * std::max(w * C, 1.0 / (w * L));
    return {{"impedance", size},
            {"phase_deg", degrees(std::atan2(im, re)), 180.0 * net_scale / std::max(size, 1e-300) * 1e-6},
            {"real", re, series ? 0.0 : size},
            {"imag", im, net_scale},
            {"XL", XL},
            {"XC", XC}};
}

// The series RLC step response, each regime in a form that does not cancel.
std::vector<Expected> rlc_step(const Given& g) {
    const double R = g["R"], L = g["L"], C = g["C"], V = g["V"], t = g["t"];
    const double a = R / (2 * L), w0 = 1.0 / std::sqrt(L * C), zeta = a / w0;
    double vC, i;
    // The other two regimes divide by wd or by s, and both go to zero as zeta nears 1. This narrow
    // band uses the limit form instead, which has no such divisor.
    if (std::fabs(zeta - 1) <= 1e-9) {
        vC = -V * std::expm1(-a * t) - V * a * t * std::exp(-a * t);
        i = V / L * t * std::exp(-a * t);
    } else if (zeta < 1) {
        // The product of difference and sum replaces w0 * w0 - a * a, whose rounded squares would
        // lose digits when a is close to w0.
        const double wd = std::sqrt((w0 - a) * (w0 + a));
        const double e = std::exp(-a * t);
        vC = V * (1 - e * (std::cos(wd * t) + a / wd * std::sin(wd * t)));
        i = V / (wd * L) * e * std::sin(wd * t);
    } else {
        const double s = std::sqrt((a - w0) * (a + w0));
        // The slow root is -a + s, which cancels under heavy damping, so it is taken from s1 * s2
        // = w0 * w0. With a = 5 and w0 = 4, s is 3, s1 is -16 / 8 = -2 and s2 is -8.
        const double s1 = -w0 * w0 / (a + s), s2 = -a - s;
        // Using exp(x) - 1 takes in the constant 1 of the step response, because the leftover
        // terms add up to s1 - s2. Early times then keep their digits, and at t = 0 both voltage
        // and current are exactly zero.
        const double e1m = std::expm1(s1 * t), e2m = std::expm1(s2 * t);
        vC = V * (s2 * e1m - s1 * e2m) / (s1 - s2);
        i = V / (L * (s1 - s2)) * (e1m - e2m);
    }
    // The current passes through zero as it rings, so it is measured against V divided by the
    // characteristic impedance sqrt(L / C) and not against its own momentary size.
    const double current_scale = std::fabs(V) * std::sqrt(C / L);
    return {{"vC", vC, std::fabs(V)}, {"i", i, current_scale}, {"alpha", a}, {"omega0", w0}, {"zeta", zeta}};
}

// The expected outputs by capability key, built once on first use. A capability without an entry
// is still swept for faults but its numbers are not compared, and outputs that a form does not
// list go unchecked. Names must match those in the response, or the output counts as missing.
const std::map<std::string, ClosedForm>& closed_forms() {
    static const std::map<std::string, ClosedForm> forms{
        {"voltage_divider",
         [](const Given& g) {
             const double sum = g["R1"] + g["R2"];
             return std::vector<Expected>{{"Vout", g["Vin"] * (g["R2"] / sum)}, {"I", g["Vin"] / sum}};
         }},
        {"current_divider",
         [](const Given& g) {
             const double sum = g["R1"] + g["R2"];
             return std::vector<Expected>{{"I1", g["I"] * (g["R2"] / sum)}, {"I2", g["I"] * (g["R1"] / sum)}};
         }},
        {"delta_to_wye",
         [](const Given& g) {
             const double S = g["Rab"] + g["Rbc"] + g["Rca"];
             return std::vector<Expected>{{"Ra", g["Rab"] * (g["Rca"] / S)},
                                          {"Rb", g["Rab"] * (g["Rbc"] / S)},
                                          {"Rc", g["Rbc"] * (g["Rca"] / S)}};
         }},
        {"wye_to_delta",
         [](const Given& g) {
             const double a = g["Ra"], b = g["Rb"], c = g["Rc"];
             return std::vector<Expected>{{"Rab", a + b + a * (b / c)}, {"Rbc", b + c + b * (c / a)},
                                          {"Rca", c + a + c * (a / b)}};
         }},
        {"wheatstone_bridge",
         [](const Given& g) {
             // The bridge voltage is the difference of two divider ratios and vanishes at balance,
             // so it is held to the supply voltage. R4_balance is the value that makes the ratios
             // equal: R1 = 100, R2 = 200 and R3 = 300 give 600.
             const double left = g["R2"] / (g["R1"] + g["R2"]), right = g["R4"] / (g["R3"] + g["R4"]);
             return std::vector<Expected>{{"Vout", g["Vs"] * (left - right), std::fabs(g["Vs"])},
                                          {"R4_balance", g["R2"] * (g["R3"] / g["R1"])}};
         }},
        {"max_power_transfer",
         [](const Given& g) {
             return std::vector<Expected>{{"RL", g["Rth"]}, {"Pmax", g["Vth"] * g["Vth"] / (4 * g["Rth"])}, {"efficiency", 0.5}};
         }},
        {"inductor_energy",
         [](const Given& g) {
             return std::vector<Expected>{{"energy", 0.5 * g["L"] * g["I"] * g["I"]}, {"flux_linkage", g["L"] * g["I"]}};
         }},
        {"series_rlc_resonance", [](const Given& g) { return resonance(g, true); }},
        {"parallel_rlc_resonance", [](const Given& g) { return resonance(g, false); }},
        {"series_rlc_impedance", [](const Given& g) { return impedance(g, true); }},
        {"parallel_rlc_impedance", [](const Given& g) { return impedance(g, false); }},
        {"first_order_transient",
         [](const Given& g) {
             // For t much shorter than tau, 1 - exp(x) would round away the progress made; expm1
             // keeps it.
             const double x = -g["t"] / g["tau"];
             const double scale = std::max(std::fabs(g["V0"]), std::fabs(g["Vf"]));
             return std::vector<Expected>{{"v", g["Vf"] + (g["V0"] - g["Vf"]) * std::exp(x), scale},
                                          {"fraction_complete", -std::expm1(x)}};
         }},
        {"first_order_time_to_value",
         [](const Given& g) {
             // Solves v = Vf + (V0 - Vf) * exp(-k) for k, in time constants. V0 = 0, Vf = 10 and v
             // = 5 give -log1p(-0.5), about 0.693. A target beyond Vf makes the logarithm NaN,
             // which the comparison counts as a miss.
             const double k = -std::log1p(-(g["v"] - g["V0"]) / (g["Vf"] - g["V0"]));
             return std::vector<Expected>{{"t", g["tau"] * k}, {"time_constants", k}};
         }},
        {"series_rlc_step", rlc_step},
        {"inverting_amplifier",
         [](const Given& g) {
             const double gain = -g["Rf"] / g["Rin"];
             return std::vector<Expected>{{"gain", gain}, {"Vout", gain * g["Vin"]}};
         }},
        {"noninverting_amplifier",
         [](const Given& g) {
             const double gain = 1 + g["Rf"] / g["Rg"];
             return std::vector<Expected>{{"gain", gain}, {"Vout", gain * g["Vin"]}};
         }},
        {"difference_amplifier",
         [](const Given& g) {
             const double inverting = -g["R2"] / g["R1"];
             // Each input's gain is found with the other at zero and the two contributions are
             // added. Four equal resistors give gains of -1 and 0.5 * 2 = 1, so Vout is V2 - V1;
             // the larger contribution is the scale, as the two may cancel.
             const double noninverting = g["R4"] / (g["R3"] + g["R4"]) * (1 + g["R2"] / g["R1"]);
             const double a = noninverting * g["V2"], b = inverting * g["V1"];
             return std::vector<Expected>{{"Vout", a + b, std::max(std::fabs(a), std::fabs(b))},
                                          {"gain_inverting", inverting},
                                          {"gain_noninverting", noninverting}};
         }},
        {"opamp_integrator",
         [](const Given& g) {
             const double slope = -g["Vin"] / (g["R"] * g["C"]);
             const double ramp = slope * g["t"];
             return std::vector<Expected>{{"Vout", g["V0"] + ramp, std::max(std::fabs(g["V0"]), std::fabs(ramp))},
                                          {"slope", slope}};
         }},
        {"rc_filter",
         [](const Given& g) {
             const double fc = 1.0 / (kTwoPi * g["R"] * g["C"]), x = g["f"] / fc;
             // Any text other than lowpass takes the highpass branch. At f = fc both gains are 1 /
             // sqrt(2), with phases of -45 and +45 degrees.
             const bool low = g.text.at("filter") == "lowpass";
             const double gain = (low ? 1.0 : x) / std::hypot(1.0, x);
             const double phase = low ? -degrees(std::atan(x)) : degrees(std::atan2(1.0, x));
             return std::vector<Expected>{{"fc", fc},
                                          {"gain", gain},
                                          {"gain_db", 20 * std::log10(gain), 1.0},
                                          {"phase_deg", phase, 180.0}};
         }},
        {"rms_waveform",
         [](const Given& g) {
             // The mean square of each shape at unit amplitude. The offset adds to it in squares,
             // hence the hypot below: a square wave without offset has rms equal to A and a crest
             // factor of 1. A shape not listed here throws.
             const std::map<std::string, double> k{{"sine", 0.5}, {"square", 1.0}, {"triangle", 1.0 / 3}, {"sawtooth", 1.0 / 3}};
             const double share = k.at(g.text.at("shape"));
             const double A = g["amplitude"], offset = g.si.contains("offset") ? g["offset"] : 0.0;
             const double rms = std::hypot(offset, std::sqrt(share) * A);
             return std::vector<Expected>{{"rms", rms},
                                          {"average", offset},
                                          {"ac_rms", A * std::sqrt(share)},
                                          {"crest_factor", (std::fabs(offset) + A) / rms}};
         }},
        {"transformer",
         [](const Given& g) {
             // Voltage falls by n and current rises by n, so the load seen from the primary grows
             // by n squared: n = 2 halves the voltage and makes Rin four times RL.
             const double n = g["Np"] / g["Ns"];
             const double Vs = g["Vp"] / n, Is = Vs / g["RL"];
             return std::vector<Expected>{
                 {"Vs", Vs}, {"Is", Is}, {"Ip", Is / n}, {"Rin", g["RL"] * n * n}, {"turns_ratio", n}};
         }},
        {"three_phase_load",
         [](const Given& g) {
             // Any connection other than wye is treated as delta. The factor sqrt(3) falls on the
             // voltage in wye and on the current in delta; the powers use phase quantities and so
             // share one formula. R = 3 and X = 4 give Z = 5 and a power factor of 0.6.
             const bool wye = g.text.at("connection") == "wye";
             const double Z = std::hypot(g["R"], g["X"]);
             const double Vph = wye ? g["VL"] / std::sqrt(3.0) : g["VL"];
             const double Iph = Vph / Z, IL = wye ? Iph : Iph * std::sqrt(3.0);
             return std::vector<Expected>{{"phase_voltage", Vph}, {"phase_current", Iph}, {"line_current", IL},
                                          {"P", 3 * Iph * Iph * g["R"]}, {"Q", 3 * Iph * Iph * g["X"]},
                                          {"S", 3 * Vph * Iph}, {"power_factor", g["R"] / Z}};
         }},
        {"complex_power",
         [](const Given& g) {
             const double S = g["V"] * g["I"];
             const double phi = (g["V_phase"] - g["I_phase"]) * 3.14159265358979323846 / 180.0;
             // P and Q each vanish at some angle where rounding in the angle still shows, so both
             // are held to the apparent power S.
             return std::vector<Expected>{{"P", S * std::cos(phi), S}, {"Q", S * std::sin(phi), S}, {"S", S},
                                          {"power_factor", std::cos(phi), 1.0}};
         }},
        {"polar_to_rectangular",
         [](const Given& g) {
             const double m = g["magnitude"], a = g["angle_deg"] * 3.14159265358979323846 / 180.0;
             return std::vector<Expected>{{"real", m * std::cos(a), std::fabs(m)}, {"imag", m * std::sin(a), std::fabs(m)}};
         }},
        {"rectangular_to_polar",
         [](const Given& g) {
             return std::vector<Expected>{{"magnitude", std::hypot(g["real"], g["imag"])},
                                          {"angle_deg", degrees(std::atan2(g["imag"], g["real"])), 180.0}};
         }},
        {"power_factor_correction",
         [](const Given& g) {
             // Reactive power is P times the tangent of the power angle, with the sine written as
             // a product so that it stays accurate near unity. A power factor of 0.6 gives 0.8 /
             // 0.6, or about 1.333 P. The correction is a difference of two such values and is
             // held to the initial one.
             const auto q = [&](double pf) { return g["P"] * std::sqrt((1 - pf) * (1 + pf)) / pf; };
             const double Qi = q(g["pf_initial"]), Qf = q(g["pf_target"]);
             const double C = (Qi - Qf) / (kTwoPi * g["f"] * g["V"] * g["V"]);
             return std::vector<Expected>{{"C", C, Qi / (kTwoPi * g["f"] * g["V"] * g["V"])},
                                          {"C_uF", C * 1e6, 1e6 * Qi / (kTwoPi * g["f"] * g["V"] * g["V"])},
                                          {"Qc", Qi - Qf, Qi},
                                          {"Q_initial", Qi},
                                          {"Q_final", Qf}};
         }},
        {"zener_regulator",
         [](const Given& g) {
             const double IR = (g["Vin"] - g["Vz"]) / g["R"], IL = g["Vz"] / g["RL"];
             // The zener takes what the load leaves of the resistor current. The two may nearly
             // cancel, so IZ and the outputs derived from it are held to the larger of them.
             const double IZ = IR - IL;
             return std::vector<Expected>{{"VL", g["Vz"]}, {"IR", IR, std::fabs(g["Vin"]) / g["R"]}, {"IL", IL},
                                          {"IZ", IZ, std::max(std::fabs(IR), IL)},
                                          {"IZ_mA", 1000 * IZ, 1000 * std::max(std::fabs(IR), IL)},
                                          {"PZ", g["Vz"] * IZ, g["Vz"] * std::max(std::fabs(IR), IL)}};
         }},
        {"mosfet_saturation",
         [](const Given& g) {
             const double k = g["kn"] * g["WL"], vov = g["VGS"] - g["VTH"];
             // The overdrive is a small difference when VGS is close to VTH. Its error is of the
             // order of the larger voltage, and the scales of ID and gm carry that error through
             // their own formulas.
             const double vscale = std::max(std::fabs(g["VGS"]), std::fabs(g["VTH"]));
             return std::vector<Expected>{{"ID", 0.5 * k * vov * vov, k * vscale * std::fabs(vov)},
                                          {"ID_mA", 500 * k * vov * vov, 1000 * k * vscale * std::fabs(vov)},
                                          {"VOV", vov, vscale},
                                          {"gm", k * vov, k * vscale}};
         }},
        {"bjt_divider_bias",
         [](const Given& g) {
             const double R1 = g["R1"], R2 = g["R2"], beta = g["beta"];
             const double Vth = g["VCC"] * (R2 / (R1 + R2)), Rth = R1 * (R2 / (R1 + R2));
             // The divider is replaced by its Thevenin source, and the emitter resistor appears in
             // the base loop multiplied by beta + 1, because it carries that many times the base
             // current.
             const double IB = (Vth - g["VBE"]) / (Rth + (beta + 1) * g["RE"]);
             const double IC = beta * IB, IE = (beta + 1) * IB;
             const double VE = IE * g["RE"], VC = g["VCC"] - IC * g["RC"];
             const double V = std::fabs(g["VCC"]);
             return std::vector<Expected>{{"IC", IC}, {"IC_mA", 1000 * IC}, {"IB", IB}, {"IE", IE},
                                          {"VB", VE + g["VBE"], V}, {"VE", VE, V}, {"VC", VC, V},
                                          {"VCE", VC - VE, V}};
         }},
    };
    return forms;
}

// Takes the SI values from the response, not from the request, so a closed form is evaluated on
// the numbers the engine reports having used. It tests the computation, not the reading of units.
Given given_of(const vo::Response& r) {
    Given g;
    for (const auto& [name, x] : r.si) g.si[name] = x;
    for (const vo::InputUsed& u : r.inputs_used)
        if (!u.text.empty()) g.text[u.name] = u.text;
    return g;
}

// The first output that misses its closed form by more than 1e-9 of its
// scale, described; empty when all agree.
std::string closed_form_miss(const std::string& key, const vo::Response& r) {
    const auto form = closed_forms().find(key);
    // No closed form gives the same empty answer as full agreement; callers that need the
    // difference must look in closed_forms first.
    if (form == closed_forms().end()) return {};
    const std::vector<Expected> expected = form->second(given_of(r));
    for (const Expected& e : expected) {
        const vo::OutputValue* got = nullptr;
        for (const vo::OutputValue& v : r.values)
            if (v.name == e.name) got = &v;
        if (got == nullptr) return e.name + " missing";
        // An output whose closed form lies below the normal doubles may be
        // left out of the answer, named in its message.
        const bool named = r.message.find(e.name + " is below the smallest normal double") != std::string::npos;
        // An output may be absent only when three things hold: its value is null, the message
        // names it, and the closed form itself lies below the normal range. A null for any other
        // reason is a miss.
        if (got->value.is_null() && named && std::fabs(e.value) < std::numeric_limits<double>::min()) continue;
        if (!got->value.is_number()) return e.name + " is not a number";
        const double x = std::strtod(std::string(got->value.number_text()).c_str(), nullptr);
        const double scale = std::max(std::fabs(e.value), std::fabs(e.scale));
        // Written as a negated comparison so that a NaN on either side fails it and is reported; a
        // plain greater-than test would let NaN pass.
        if (!(std::fabs(x - e.value) <= 1e-9 * scale))
            return e.name + " = " + shortest(x) + ", closed form " + shortest(e.value);
    }
    return {};
}

// Requests the sweep still gets wrong, each with its reason, reported apart so
// that they stay in sight. None is known at present.
const std::map<std::string, std::string>& known_issues() {
    // Keys are full labels, such as "key: R1 x 1e-06" from the sweep or "key: R1 = 1e-300" from
    // the edge test. A listed fault is printed without failing the test, and while the map is
    // empty every fault fails.
    static const std::map<std::string, std::string> known{
    };
    return known;
}

TEST(ScaledExamples, NoInternalErrorNoInternalTextAndClosedFormsHold) {
    const std::vector<Case> cases = scaled_cases();
    // A floor on the size of the sweep, so that a pack with few readable examples cannot pass by
    // testing almost nothing.
    EXPECT_GT(cases.size(), 3000u);
    std::vector<std::string> failures, known_failing;
    for (const Case& c : cases) {
        const vo::Response r = vo::engine_compute(model(), c.key, c.inputs, std::nullopt);
        std::string fault = fault_of(r);
        // Only a solved answer without another fault is compared; a refusal has passed once
        // fault_of finds nothing in it.
        if (fault.empty() && r.outcome == vo::outcome::kSolved) {
            const std::string miss = closed_form_miss(c.key, r);
            if (!miss.empty()) fault = "wrong answer: " + miss;
        }
        if (fault.empty()) continue;
        if (known_issues().contains(c.label))
            known_failing.push_back(c.label + " -> " + fault);
        else
            failures.push_back(c.label + " -> " + fault);
    }
    for (const std::string& k : known_failing) std::printf("[ KNOWN    ] %s\n", k.c_str());
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The edges of the float range in place of one number of an example at a
// time: refused in words that name a cause or answered, never an internal
// error or text.
TEST(ScaledExamples, EdgesOfTheFloatRangeAreAnsweredOrRefusedInWords) {
    std::vector<std::string> failures;
    for (const vo::Capability& cap : model().procedures) {
        const auto ex = read_example(cap);
        if (!ex) continue;
        for (const ExampleArg& arg : ex->args) {
            if (arg.spec->type != vo::InputType::Number) continue;
            // From the smallest subnormal double to just below the largest finite one. Products
            // and squares of such inputs can underflow or overflow even though each input is
            // itself a valid double.
            for (const double edge : {5e-324, 1e-300, 1e-200, 1e200, 1e300, 1.7e308}) {
                std::vector<vo::Input> inputs;
                for (const ExampleArg& other : ex->args) {
                    std::string text = other.text;
                    // Both loops walk the same argument list, so comparing addresses picks out
                    // exactly the one argument under test.
                    if (&other == &arg) text = scaled_text(other, 1.0, edge);
                    inputs.push_back(as_input(other, text));
                }
                // No closed form is consulted here, since the forms can overflow or underflow on
                // these inputs themselves; only the manner of the answer is judged.
                const vo::Response r = vo::engine_compute(model(), cap.key, inputs, std::nullopt);
                const std::string fault = fault_of(r);
                const std::string label = cap.key + ": " + arg.name + " = " + shortest(edge);
                if (fault.empty()) continue;
                if (known_issues().contains(label))
                    std::printf("[ KNOWN    ] %s -> %s\n", label.c_str(), fault.c_str());
                else
                    failures.push_back(label + " -> " + fault);
            }
        }
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The closed forms are a test of the answers only if they refuse a wrong
// one: each numeric output of each worked example, moved by a part in 1e8
// of its scale, misses its form.
TEST(ScaledExamples, ClosedFormsRejectAWrongValue) {
    for (const vo::Capability& cap : model().procedures) {
        if (!closed_forms().contains(cap.key)) continue;
        const auto ex = read_example(cap);
        ASSERT_TRUE(ex.has_value()) << cap.key;
        std::vector<vo::Input> inputs;
        for (const ExampleArg& arg : ex->args) inputs.push_back(as_input(arg, arg.text));
        const vo::Response r = vo::engine_compute(model(), cap.key, inputs, std::nullopt);
        ASSERT_EQ(r.outcome, vo::outcome::kSolved) << cap.key;
        // The untouched response must agree first; otherwise a miss after the change below would
        // prove nothing.
        EXPECT_EQ(closed_form_miss(cap.key, r), "") << cap.key;
        for (const Expected& e : closed_forms().at(cap.key)(given_of(r))) {
            // A fresh copy for each output keeps the earlier changes out, so the miss can come
            // only from the output named.
            vo::Response wrong = vo::response_clone(r);
            for (vo::OutputValue& v : wrong.values)
                if (v.name == e.name) {
                    const double x = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
                    // The shift is ten times the tolerance of closed_form_miss: an output of 2
                    // without a scale moves by 2e-8 where 2e-9 is allowed. The floor of 1e-300
                    // makes an output of exactly zero move as well.
                    const double moved = x + 1e-8 * std::max({std::fabs(x), std::fabs(e.scale), 1e-300});
                    v.value = vo::Json::number(moved);
                }
            EXPECT_NE(closed_form_miss(cap.key, wrong), "") << cap.key << " " << e.name;
        }
    }
}

}  // namespace
}  // namespace ee
