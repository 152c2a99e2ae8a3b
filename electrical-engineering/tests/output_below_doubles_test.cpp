// An output that is not 0 but lies below the normal doubles is taken by one
// rule, in the engine, naming the output with its unit: whether its double
// came out subnormal or the procedure knows that a 0 lost its value there.
// The answer is refused by that name where the output is the one asked for
// (the primary one, or a target), and otherwise may stand without it.
// Each case's exact value, worked out on the decimals typed, lies below the
// smallest normal double; its twin, moved back into range, is answered.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "../../vo-engine/tests/big_float.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "procedures/dc/networks.h"
#include "procedures/wrapper.h"

namespace ee {
namespace {

struct BelowCase {
    const char* request;   // the inputs, "{}" where the scale goes
    const char* below;     // the scale that puts the output below the doubles
    const char* in_range;  // the scale that keeps it in range
    const char* output;
    const char* unit;
    // The output's exact value at the scale typed.
    mpq_class (*exact)(const mpq_class& scale);
};

mpq_class decimal_scale(const std::string& text) {
    const std::size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(exponent)));
    mpq_class q = mpq_class(mpz_class(text.substr(0, e), 10));
    if (exponent >= 0) return q * ten;
    q /= ten;
    q.canonicalize();
    return q;
}

// The phase margin of 4/(1e100 s^2 + c s) in degrees, atan(c/(1e100 w)) at
// the w where |G| = 1, w^2 = 32/(c^2 + sqrt(c^4 + 64e200)), to 320 bits.
mpq_class phase_margin_of(const mpq_class& c) {
    using Big = vo::testing::Big;
    const auto big = [](const mpq_class& q) {
        Big x;
        mpfr_set_q(x.get(), q.get_mpq_t(), MPFR_RNDN);
        return x;
    };
    const Big c1 = big(decimal_scale("1e100"));
    const Big c2 = big(c);
    const Big a(4.0);
    const Big squared = c2 * c2;
    const Big w = (Big(2.0) * a * a / (squared + (squared * squared + Big(4.0) * c1 * c1 * a * a).map(mpfr_sqrt)))
                      .map(mpfr_sqrt);
    Big pi;
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    const Big degrees = (c2 / (c1 * w)).map(mpfr_atan) * Big(180.0) / pi;
    mpq_class q;
    mpfr_get_q(q.get_mpq_t(), degrees.get());
    return q;
}

const BelowCase kBelowCases[] = {
    {R"({{"key": "current_divider", "inputs": {{"I": "1e-200 A", "R1": "{} ohm", "R2": "1 ohm"}}}})", "1e120",
     "1e100", "I1", "A", [](const mpq_class& s) { return mpq_class(1 / (decimal_scale("1e200") * (s + 1))); }},
    {R"({{"key": "voltage_divider", "inputs": {{"Vin": "1e-200 V", "R1": "{} ohm", "R2": "1 ohm"}}}})", "1e200",
     "1e100", "Vout", "V", [](const mpq_class& s) { return mpq_class(1 / (decimal_scale("1e200") * (s + 1))); }},
    {R"({{"key": "voltage_divider", "inputs": {{"Vin": "1e-300 V", "R1": "1 ohm", "R2": "{} ohm"}}}})", "1e100",
     "1e-5", "I", "A", [](const mpq_class& s) { return mpq_class(1 / (decimal_scale("1e300") * (s + 1))); }},
    {R"({{"key": "wheatstone_bridge", "inputs": {{"Vs": "10 V", "R1": "{} ohm", "R2": "1e-200 ohm", "R3": "1 ohm",
        "R4": "1 ohm"}}}})",
     "1e200", "1e100", "R4_balance", "ohm",
     [](const mpq_class& s) { return mpq_class(1 / (decimal_scale("1e200") * s)); }},
    {R"({{"key": "delta_to_wye", "inputs": {{"Rab": "1e-200 ohm", "Rbc": "{} ohm", "Rca": "1 ohm"}}}})", "1e200",
     "1e100", "Ra", "ohm", [](const mpq_class& s) {
         const mpq_class Rab = 1 / decimal_scale("1e200");
         return mpq_class(Rab / (Rab + s + 1));
     }},
    {R"({{"key": "max_power_transfer", "inputs": {{"Vth": "{} V", "Rth": "1 ohm"}}}})", "1e-160", "1e-150", "Pmax",
     "W", [](const mpq_class& s) { return mpq_class(s * s / 4); }},
    {R"({{"key": "inductor_energy", "inputs": {{"L": "1 H", "I": "{} A"}}}})", "1e-160", "1e-150", "energy", "J",
     [](const mpq_class& s) { return mpq_class(s * s / 2); }},
    {R"({{"key": "transformer", "inputs": {{"Np": "{}", "Ns": 1, "Vp": "1e-100 V", "RL": "1 ohm"}}}})", "1e110",
     "1e100", "Ip", "A", [](const mpq_class& s) { return mpq_class(1 / (decimal_scale("1e100") * s * s)); }},
    {R"({{"key": "complex_power", "inputs": {{"V": "{} V", "V_phase": 0, "I": "1e-200 A", "I_phase": 0}}}})",
     "1e-130", "1e-100", "P", "W", [](const mpq_class& s) { return mpq_class(s / decimal_scale("1e200")); }},
    // A sum of two amplitudes that nearly cancel.
    {R"({{"key": "phasor_sum", "inputs": {{"amplitudes": "1e-300, {}", "phases_deg": "0, 180"}}}})",
     "100000001e-308", "10001e-304", "amplitude", "",
     [](const mpq_class& s) { return mpq_class(s - 1 / decimal_scale("1e300")); }},
    {R"({{"key": "rc_filter", "inputs": {{"R": "1e-100 ohm", "C": "1e-100 F", "f": "{} Hz", "filter": "highpass"}}}})",
     "1e-200", "1e-100", "gain", "", nullptr},
    {R"({{"key": "rc_filter", "inputs": {{"R": "1e160 ohm", "C": "{} F", "f": "1e-300 Hz", "filter": "lowpass"}}}})",
     "1e160", "1e140", "fc", "Hz", nullptr},
    {R"({{"key": "inverting_amplifier", "inputs": {{"Rin": "{} ohm", "Rf": "1e-200 ohm", "Vin": "1 V"}}}})", "1e120",
     "1e100", "gain", "", [](const mpq_class& s) { return mpq_class(-1 / (decimal_scale("1e200") * s)); }},
    {R"({{"key": "difference_amplifier", "inputs": {{"V1": "0 V", "V2": "1e200 V", "R1": "1 ohm", "R2": "1 ohm",
        "R3": "{} ohm", "R4": "1e-200 ohm"}}}})",
     "1e120", "1e100", "gain_noninverting", "", [](const mpq_class& s) {
         const mpq_class R4 = 1 / decimal_scale("1e200");
         return mpq_class(2 * R4 / (s + R4));
     }},
    {R"({{"key": "opamp_integrator", "inputs": {{"R": "{} ohm", "C": "1 F", "Vin": "1e-200 V", "t": "1 s",
        "V0": "1 V"}}}})",
     "1e200", "1e100", "slope", "", [](const mpq_class& s) { return mpq_class(-1 / (decimal_scale("1e200") * s)); }},
    {R"({{"key": "opamp_integrator", "inputs": {{"R": "{} ohm", "C": "1 F", "Vin": "1e-200 V", "t": "1 s",
        "V0": "0 V"}}}})",
     "1e200", "1e100", "Vout", "V", [](const mpq_class& s) { return mpq_class(-1 / (decimal_scale("1e200") * s)); }},
    // The diode's current and voltage are roots of the loop equation: no
    // closed form, but far below or inside the doubles at these scales.
    {R"({{"key": "diode_circuit", "inputs": {{"Vs": "{} V", "R": "1000 ohm", "Is": "1e-14 A", "n": 1,
        "VT": "0.02585 V"}}}})",
     "1e-300", "1e-280", "I", "A", nullptr},
    {R"({{"key": "diode_circuit", "inputs": {{"Vs": "5 V", "R": "1000 ohm", "Is": "1e-14 A", "n": "{0}",
        "VT": "{0} V"}}}})",
     "1e-200", "1e-150", "VD", "V", nullptr},
    {R"({{"key": "zener_regulator", "inputs": {{"Vin": "20 V", "R": "1000 ohm", "Vz": "1e-200 V", "RL": "{} ohm"}}}})",
     "1e200", "1e100", "IL", "A", [](const mpq_class& s) { return mpq_class(1 / (decimal_scale("1e200") * s)); }},
    {R"({{"key": "mosfet_saturation", "inputs": {{"kn": 1, "WL": 1, "VGS": "{} V", "VTH": "0 V", "VDS": "1 V"}}}})",
     "1e-160", "1e-150", "ID", "A", [](const mpq_class& s) { return mpq_class(s * s / 2); }},
    // A current in range whose transconductance 2 ID / VOV lies below the
    // doubles, once answered 0 and then withheld by its check.
    {R"({{"key": "mosfet_saturation", "inputs": {{"kn": "1e-300", "WL": "2e-150", "VGS": "{} V", "VTH": "0 V",
        "VDS": "1e300 V"}}}})",
     "1e100", "1e150", "gm", "", [](const mpq_class& s) { return mpq_class(2 * s / decimal_scale("1e450")); }},
    // A collector current below the doubles beside a base current and
    // voltages in range, once refused in the procedure's own words.
    {R"({{"key": "bjt_divider_bias", "inputs": {{"VCC": "10 V", "R1": "9000 ohm", "R2": "1000 ohm", "RC": "100 ohm",
        "RE": "100 ohm", "beta": "{}", "VBE": "0.7 V"}}}})",
     "1e-306", "1e-300", "IC", "A",
     [](const mpq_class& s) { return mpq_class(s * mpq_class(3, 10) / (900 + (s + 1) * 100)); }},
    // A gain of the list below the doubles, once given as 0.
    {R"({{"key": "summing_amplifier", "inputs": {{"V": "1, 1", "R": "{}, 1", "Rf": "1e-200 ohm"}}}})", "1e200",
     "1e100", "entry 1 of gains", "", [](const mpq_class& s) { return mpq_class(-1 / (decimal_scale("1e200") * s)); }},
    // Four resistances at the bottom of the doubles: their reciprocals' sum
    // once passed the largest double.
    {R"({{"key": "parallel_resistance", "inputs": {{"R": "{0}, {0}, {0}, {0}"}}}})", "22250738585072014e-324",
     "1e-300", "equivalent", "ohm", [](const mpq_class& s) { return mpq_class(s / 4); }},
    {R"({{"key": "three_phase_load", "inputs": {{"VL": "400 V", "R": "8 ohm", "X": "{} ohm", "connection": "wye"}}}})",
     "-1e300", "-1e100", "P", "W", [](const mpq_class& s) { return mpq_class(160000 * 8 / (64 + s * s)); }},
    {R"({{"key": "three_phase_load", "inputs": {{"VL": "400 V", "R": "{} ohm", "X": "-6 ohm", "connection": "delta"}}}})",
     "1e200", "1e100", "Q", "var", [](const mpq_class& s) { return mpq_class(3 * 160000 * -6 / (36 + s * s)); }},
    // The input power V^2/2, which once underflowed to a solved 0, beside
    // a speed and a current in range and no output power.
    {R"({{"key": "dc_motor", "inputs": {{"V": "{} V", "R": "1 ohm", "Kt": "1", "Ke": "1", "T": "0 N*m",
        "b": "1"}}}})",
     "1e-160", "1e-150", "input_power", "W", [](const mpq_class& V) { return mpq_class(V * V / 2); }},
    // The control outputs below the doubles: |G(jw)|, an error constant, a
    // pole whose K num underflowed on the way, and a gain margin.
    {R"({{"key": "bode_point", "inputs": {{"num": "{}", "den": "1e200", "w": "1 rad/s"}}}})", "1e-120", "1e-100",
     "magnitude", "", [](const mpq_class& s) { return mpq_class(s / decimal_scale("1e200")); }},
    {R"({{"key": "steady_state_error", "inputs": {{"num": "{}", "den": "1, 3, 2e200", "input": "step"}}}})", "1e-120",
     "1e-100", "error_constant", "", [](const mpq_class& s) { return mpq_class(s / (2 * decimal_scale("1e200"))); }},
    {R"({{"key": "closed_loop_poles", "inputs": {{"num": "1e-200", "den": "1, 3, 0", "K": "{}"}}}})", "1e-130",
     "1e-100", "entry 2 of poles", "", nullptr},
    // A coefficient of den + K num below the doubles: subnormal, or lost to
    // 0 inside the list.
    {R"({{"key": "closed_loop_poles", "inputs": {{"num": "1e-200", "den": "1, 3, 0", "K": "{}"}}}})", "1e-110",
     "1e-100", "entry 3 of characteristic", "", [](const mpq_class& s) { return mpq_class(s / decimal_scale("1e200")); }},
    {R"({{"key": "closed_loop_poles", "inputs": {{"num": "1e-200, 0", "den": "1, 0, 1", "K": "{}"}}}})", "-1e-130",
     "-1e-100", "entry 2 of characteristic", "", [](const mpq_class& s) { return mpq_class(s / decimal_scale("1e200")); }},
    {R"({{"key": "gain_margin", "inputs": {{"num": "{}", "den": "1e-200, 6e-200, 5e-200, 0"}}}})", "1e120", "1e100",
     "gain_margin", "", [](const mpq_class& s) { return mpq_class(30 * decimal_scale("1e-200") / s); }},
    // A phase a hair from 180 degrees: the imaginary part of D(jw) falls
    // below the doubles, and with it the margin, on either side of 180.
    {R"({{"key": "phase_margin", "inputs": {{"num": "4", "den": "1e100, {}, 0"}}}})", "2e-300", "2e40",
     "phase_margin", "", phase_margin_of},
    {R"({{"key": "phase_margin", "inputs": {{"num": "4", "den": "1e100, {}, 0"}}}})", "-2e-300", "-2e40",
     "phase_margin", "", phase_margin_of},
    {R"({{"key": "series_rlc_resonance", "inputs": {{"R": "1e150 ohm", "L": "1 H", "C": "{} F"}}}})", "1e200", "1e100",
     "f_low", "Hz", nullptr},
    // A rate with a few digits below the doubles beside a Q just inside
    // them: the bandwidth is refused, not Q.
    {R"({{"key": "series_rlc_resonance", "inputs": {{"R": "{} ohm", "L": "1e300 H", "C": "2e-271 F"}}}})", "1.383e-23",
     "1e-5", "bandwidth", "Hz", nullptr},
    // 1 / (w C) where w C overflows: the reactance itself, and the
    // parallel circuit's Z beside a susceptance past the doubles.
    {R"({{"key": "series_rlc_impedance", "inputs": {{"R": "1 ohm", "L": "1e-300 H", "C": "{} F", "f": "1e200 Hz"}}}})",
     "1e120", "1e100", "XC", "ohm", nullptr},
    {R"({{"key": "parallel_rlc_impedance", "inputs": {{"R": "1e-300 ohm", "L": "1 H", "C": "{} F", "f": "1e200 Hz"}}}})",
     "1e110", "1e100", "impedance", "ohm", nullptr},
    // vC about V (omega0 t)^2 / 2 just after the step.
    {R"({{"key": "series_rlc_step", "inputs": {{"R": "10 ohm", "L": "0.1 H", "C": "1e-4 F", "V": "12 V", "t": "{} s"}}}})",
     "1e-170", "1e-150", "vC", "V", nullptr},
    // A current C V w0 sin(w0 t) below the doubles beside a voltage in
    // them, once given as 0 and then withheld by the check.
    {R"({{"key": "series_rlc_step", "inputs": {{"R": "10 ohm", "L": "5e258 H", "C": "4.7e-279 F", "V": "{} V",
        "t": "5e-11 s"}}}})",
     "6e-216", "1e-30", "i", "A", nullptr},
    {R"({{"key": "series_rlc_step", "inputs": {{"R": "{} ohm", "L": "1e300 H", "C": "1e-4 F", "V": "12 V", "t": "0.005 s"}}}})",
     "1e-30", "1e-5", "alpha", "", [](const mpq_class& s) { return mpq_class(s / (2 * decimal_scale("1e300"))); }},
    // The power of a netlist's source, once a solved 0, and a Norton current
    // Vth / Rth whose quotient lost its value below the doubles.
    {R"({{"key": "dc_node_voltages", "inputs": {{"netlist": "V1 1 0 {}; R1 1 0 1"}}}})", "1e-200", "1e-150",
     "power_delivered", "W", [](const mpq_class& s) { return mpq_class(s * s); }},
    {R"({{"key": "norton_equivalent", "inputs": {{"netlist": "V1 1 0 {}; R2 1 2 100; R3 2 0 100; R4 1 3 1e200; )"
     R"(R5 3 0 1.0000000000000001e+200", "node_a": "2", "node_b": "3"}}}})",
     "1e-200", "1e-50", "In", "A", nullptr},
};

// The output a part is of: "entry 2 of poles" is of poles, and which entry.
std::pair<std::string, std::optional<std::size_t>> output_of_part(const std::string& part) {
    const std::size_t of = part.find(" of ");
    if (!part.starts_with("entry ") || of == std::string::npos) return {part, std::nullopt};
    return {part.substr(of + 4), std::stoul(part.substr(6, of - 6)) - 1};
}

TEST(OutputBelowDoubles, RefusedByTheOutputsNameAndUnit) {
    const mpq_class smallest_normal = [] {
        mpq_class q(1);
        mpz_class two_1022;
        mpz_ui_pow_ui(two_1022.get_mpz_t(), 2, 1022);
        q /= two_1022;
        q.canonicalize();
        return q;
    }();
    for (const BelowCase& c : kBelowCases) {
        SCOPED_TRACE(c.request);
        if (c.exact) {
            EXPECT_LT(abs(c.exact(decimal_scale(c.below))), smallest_normal) << c.below;
            EXPECT_GE(abs(c.exact(decimal_scale(c.in_range))), smallest_normal) << c.in_range;
        }
        const vo::Response below = proc_test::compute_request(fmt::format(fmt::runtime(c.request), c.below));
        const std::string unit = std::string(c.unit).empty() ? "" : std::string(" ") + c.unit;
        const std::string words = fmt::format(
            ": {} is below the smallest normal double (about 2.2e-308{}), where too few of its digits are kept", c.output,
            unit);
        const auto [output, entry] = output_of_part(c.output);
        const bool primary = below.solved_for == std::optional<std::string>(output);
        // Where it is not the primary output, its answer may stand beside it.
        if (below.outcome == "SOLVED" && !primary) {
            EXPECT_NE(below.message.find(words + ": it is not 0, and is not shown"), std::string::npos)
                << below.message;
            for (const vo::OutputValue& v : below.values) {
                if (v.name != output) continue;
                // An entry of a list is left out alone.
                if (entry) EXPECT_TRUE(v.value.is_array() && v.value.as_array().at(*entry).is_null()) << v.name;
                else EXPECT_TRUE(v.value.is_null()) << v.name;
            }
        } else {
            // The refusal names the output asked for, the primary one, where
            // that lies below the doubles too.
            EXPECT_EQ(below.outcome, "OUT_OF_SCOPE") << below.message;
            const bool names_primary =
                below.solved_for &&
                below.message.find(": " + *below.solved_for + " is below the smallest normal double") != std::string::npos;
            EXPECT_TRUE(below.message.find(words + ".") != std::string::npos || names_primary) << below.message;
        }
        // Asked for by name, it is refused by that name.
        const std::string asked_request = fmt::format(fmt::runtime(c.request), c.below);
        const vo::Response asked = proc_test::compute_request(
            asked_request.substr(0, asked_request.size() - 1) + fmt::format(R"(, "target": "{}"}})", output));
        EXPECT_EQ(asked.outcome, "OUT_OF_SCOPE") << asked.message;
        EXPECT_NE(asked.message.find(words + "."), std::string::npos) << asked.message;
        const vo::Response kept = proc_test::compute_request(fmt::format(fmt::runtime(c.request), c.in_range));
        EXPECT_EQ(kept.outcome, "SOLVED") << kept.message;
    }
}

}  // namespace
}  // namespace ee

namespace ee {
namespace {

// What an answer does with an output, not the asked one, below the doubles
// while others stand: it keeps the others, or refuses whole (README: where
// the check confirms the others only through that output, which depends on
// the inputs, and any answer with a 0 beside it).
enum class Beside { Kept, RefusedByCheck, RefusedByZero };

struct BesideCase {
    const char* request;
    const char* output;  // the one below the doubles
    Beside beside;
};

const BesideCase kBesideCases[] = {
    {R"({"key": "voltage_divider", "inputs": {"Vin": "12e-300 V", "R1": "1000 ohm", "R2": "2000e80 ohm"}})", "I",
     Beside::Kept},
    {R"({"key": "current_divider", "inputs": {"I": "6e-300 A", "R1": "4e-300 ohm", "R2": "2 ohm"}})", "I2",
     Beside::Kept},
    {R"({"key": "second_order_step", "inputs": {"zeta": "0.999995", "wn": "2 rad/s"}})", "percent_overshoot",
     Beside::Kept},
    {R"({"key": "bode_point", "inputs": {"num": "10", "den": "1e160, 1", "w": "1 rad/s"}})", "real", Beside::Kept},
    {R"({"key": "complex_power", "inputs": {"V": "230e-300 V", "V_phase": 0, "I": "10 A", "I_phase": "-30e-300"}})",
     "Q", Beside::Kept},
    {R"({"key": "dc_motor", "inputs": {"V": "12e-300 V", "R": "1 ohm", "Kt": "0.05e80", "Ke": "0.05", )"
     R"("T": "0.02 N*m", "b": "0.0001"}})",
     "input_power", Beside::Kept},
    {R"({"key": "delta_to_wye", "inputs": {"Rab": "10e-300 ohm", "Rbc": "20e-300 ohm", "Rca": "30 ohm"}})", "Rb",
     Beside::Kept},
    {R"({"key": "difference_amplifier", "inputs": {"V1": "1 V", "V2": "1.5 V", "R1": "10000e80 ohm", )"
     R"("R2": "100000e-300 ohm", "R3": "10000 ohm", "R4": "100000 ohm"}})",
     "gain_inverting", Beside::Kept},
    {R"({"key": "diode_circuit", "inputs": {"Vs": "5e-200 V", "R": "1000e-300 ohm", "Is": "1e-14 A", "n": 1, )"
     R"("VT": "0.02585 V"}})",
     "VR", Beside::Kept},
    {R"({"key": "first_order_transient", "inputs": {"V0": "1 V", "Vf": "10 V", "tau": "1e80 ms", "t": "2e-300 ms"}})",
     "fraction_complete", Beside::Kept},
    {R"({"key": "parallel_rlc_impedance", "inputs": {"R": "1000e-300 ohm", "L": "0.01 H", "C": "1e-06 F", )"
     R"("f": "1000 Hz"}})",
     "imag", Beside::Kept},
    {R"({"key": "polar_to_rectangular", "inputs": {"magnitude": "10e-200", "angle_deg": "30e-120"}})", "imag",
     Beside::Kept},
    {R"({"key": "rc_filter", "inputs": {"R": "1000e-300 ohm", "C": "1e-07 F", "f": "1591.55 Hz", )"
     R"("filter": "lowpass"}})",
     "gain_db", Beside::Kept},
    {R"({"key": "series_rlc_impedance", "inputs": {"R": "100 ohm", "L": "0.05e-300 H", "C": "1e-05 F", )"
     R"("f": "1000e-300 Hz"}})",
     "XL", Beside::Kept},
    {R"({"key": "series_rlc_step", "inputs": {"R": "10 ohm", "L": "0.1 H", "C": "0.0001 F", "V": "12 V", )"
     R"("t": "0.005e80 s"}})",
     "i", Beside::Kept},
    {R"({"key": "summing_amplifier", "inputs": {"V": "1, 2, -0.5", "R": "10000e80, 20000, 10000", )"
     R"("Rf": "100000e-300 ohm"}})",
     "entry 1 of gains", Beside::Kept},
    {R"({"key": "three_phase_load", "inputs": {"VL": "400 V", "R": "8e160 ohm", "X": "6 ohm", )"
     R"("connection": "wye"}})",
     "Q", Beside::Kept},
    // Refused whole with these inputs: their checks confirm the other
    // results through the output left out, whose digits are lost.
    {R"({"key": "bjt_divider_bias", "inputs": {"VCC": "12 V", "R1": "10000 ohm", "R2": "2200 ohm", )"
     R"("RC": "3600 ohm", "RE": "1000e80 ohm", "beta": "100e-300", "VBE": "0.7 V"}})",
     "IC", Beside::RefusedByCheck},
    {R"({"key": "bode_point", "inputs": {"num": "10e-300", "den": "1e80, 1", "w": "1 rad/s"}})", "magnitude",
     Beside::RefusedByCheck},
    {R"({"key": "diode_circuit", "inputs": {"Vs": "5e-300 V", "R": "1000e80 ohm", "Is": "1e-14 A", "n": 1, )"
     R"("VT": "0.02585 V"}})",
     "I", Beside::RefusedByCheck},
    {R"({"key": "inverting_amplifier", "inputs": {"Rin": "10000e80 ohm", "Rf": "47000e-300 ohm", "Vin": "0.5 V"}})",
     "gain", Beside::RefusedByCheck},
    {R"({"key": "opamp_integrator", "inputs": {"R": "10000e80", "C": "1e244", "Vin": "0.5", "t": "1", "V0": "1"}})",
     "slope", Beside::RefusedByCheck},
    {R"({"key": "parallel_rlc_resonance", "inputs": {"R": "10e-200 ohm", "L": "0.01e160 H", "C": "1e-06 F"}})",
     "f_low", Beside::RefusedByCheck},
    {R"({"key": "power_factor_correction", "inputs": {"P": "10000 W", "V": "230e160 V", "f": "50 Hz", )"
     R"("pf_initial": 0.7, "pf_target": 0.95}})",
     "C", Beside::RefusedByCheck},
    {R"({"key": "rc_filter", "inputs": {"R": "1000e80 ohm", "C": "1e-07 F", "f": "1591.55e250 Hz", )"
     R"("filter": "lowpass"}})",
     "gain", Beside::RefusedByCheck},
    {R"({"key": "series_rlc_impedance", "inputs": {"R": "100 ohm", "L": "0.05 H", "C": "1e75 F", )"
     R"("f": "1000e250 Hz"}})",
     "XC", Beside::RefusedByCheck},
    {R"({"key": "series_rlc_resonance", "inputs": {"R": "10e-200 ohm", "L": "0.01e160 H", "C": "1e-06 F"}})",
     "bandwidth", Beside::RefusedByCheck},
    {R"({"key": "three_phase_load", "inputs": {"VL": "400e-300 V", "R": "8 ohm", "X": "6 ohm", )"
     R"("connection": "wye"}})",
     "P", Beside::RefusedByCheck},
    {R"({"key": "transformer", "inputs": {"Np": "500e-300", "Ns": 50, "Vp": "230e-300 V", "RL": "10 ohm"}})", "Rin",
     Beside::RefusedByCheck},
    {R"({"key": "wheatstone_bridge", "inputs": {"Vs": "10 V", "R1": "100e80 ohm", "R2": "200e-300 ohm", )"
     R"("R3": "150 ohm", "R4": "250 ohm"}})",
     "R4_balance", Beside::RefusedByCheck},
    {R"({"key": "zener_regulator", "inputs": {"Vin": "20e-300 V", "R": "1000 ohm", "Vz": "12e-300 V", )"
     R"("RL": "2000 ohm"}})",
     "PZ", Beside::RefusedByCheck},
    // A 0 beside it, here from a supply typed as 0, may be a loss the
    // procedure did not hand on: refused whole.
    {R"({"key": "dc_motor", "inputs": {"V": "0 V", "R": "1 ohm", "Kt": "0.05", "Ke": "0.05", )"
     R"("T": "0.02e-300 N*m", "b": "0.0001"}})",
     "output_power", Beside::RefusedByZero},
    {R"({"key": "difference_amplifier", "inputs": {"V1": "0", "V2": "0", "R1": "1000e80", "R2": "1000e-300", )"
     R"("R3": "1000", "R4": "1000"}})",
     "gain_inverting", Beside::RefusedByZero},
};

TEST(OutputBelowDoubles, BesideOthersEachCapabilityKeepsThemOrIsListed) {
    for (const BesideCase& c : kBesideCases) {
        SCOPED_TRACE(c.request);
        const vo::Response r = proc_test::compute_request(c.request);
        const auto [output, entry] = output_of_part(c.output);
        EXPECT_NE(r.solved_for, std::optional<std::string>(output)) << "the output below is not the asked one";
        const std::string named = ": " + std::string(c.output) + " is below the smallest normal double";
        EXPECT_NE(r.message.find(named), std::string::npos) << r.message;
        if (c.beside == Beside::Kept) {
            EXPECT_EQ(r.outcome, "SOLVED") << r.message;
            if (r.outcome != "SOLVED") continue;
            bool others = false;
            for (const vo::OutputValue& v : r.values) {
                if (v.name == output && entry) EXPECT_TRUE(v.value.is_array() && v.value.as_array().at(*entry).is_null());
                else if (v.name == output) EXPECT_TRUE(v.value.is_null());
                else others = others || !v.value.is_null();
            }
            EXPECT_TRUE(others);
        } else {
            EXPECT_EQ(r.outcome, "OUT_OF_SCOPE") << r.message;
        }
    }
}

}  // namespace
}  // namespace ee

namespace ee::proc_test {
namespace {

// A divider's check that skips the law through a current left out below the
// doubles still fails a wrong result beside it: the loop, or the sum of the
// branches, confirms it.
TEST(OutputBelowDoubles, ADividersCheckBesideALeftOutCurrentStillFailsAWrongAnswer) {
    const double lost = 4.9406564584124654e-324;
    const vo::Value divider = floats({{"Vin", 12e-300}, {"R1", 1000.0}, {"R2", 2e83}});
    const double vout = 12e-300 * (2e83 / (1000.0 + 2e83));
    EXPECT_LE(run_check(voltage_divider_check, divider, floats({{"Vout", vout}, {"I", lost}})), RESIDUAL_TOLERANCE);
    for (const double wrong : {vout * (1 + 1e-6), vout / 2, -vout, 0.0})
        EXPECT_GT(run_check(voltage_divider_check, divider, floats({{"Vout", wrong}, {"I", lost}})), RESIDUAL_TOLERANCE)
            << wrong;
    const vo::Value branches = floats({{"I", 6e-300}, {"R1", 4e-300}, {"R2", 2.0}});
    EXPECT_LE(run_check(current_divider_check, branches, floats({{"I1", 6e-300}, {"I2", lost}})), RESIDUAL_TOLERANCE);
    for (const double wrong : {6e-300 * (1 + 1e-6), 3e-300, -6e-300, 0.0})
        EXPECT_GT(run_check(current_divider_check, branches, floats({{"I1", wrong}, {"I2", lost}})),
                  RESIDUAL_TOLERANCE)
            << wrong;
}

}  // namespace
}  // namespace ee::proc_test
