// Valid inputs at the edges of the everyday range: a depletion MOSFET at
// VGS = 0, a difference amplifier whose input currents cancel, a sharply
// tuned tank at resonance, a motor whose friction carries its load, a load
// far from unity power factor, phases of many turns, a Zener at the edge of
// regulation. Each has an answer, which is compared with its closed form in
// long double; and each self-check that was made to measure against its own
// rounding still refuses an answer that is wrong.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/ac/phasor.h"
#include "procedures/ac/power.h"
#include "procedures/ac/rlc.h"
#include "procedures/control/response.h"
#include "procedures/opamp/opamp.h"
#include "procedures/semiconductor/semiconductor.h"
#include "procedures/wrapper.h"

namespace ee {
namespace {

using namespace proc_test;
using vo::Value;

// The inputs of a dispatch as the dict a check receives.
Value edge_inputs_dict(const std::vector<In>& inputs) {
    std::vector<vo::ValuePair> pairs;
    for (const In& in : inputs) pairs.emplace_back(Value(in.name), Value(in.number));
    return vo::new_dict(std::move(pairs));
}

// The outputs of a solved dispatch as the dict a check receives, with one
// output scaled by (1 + error) when `wrong` names it.
Value edge_outputs_dict(const vo::NativeResult& r, const std::string& wrong = "", double error = 0.0) {
    std::vector<vo::ValuePair> pairs;
    for (const auto& [name, v] : solved(r).outputs) {
        double x = output(r, name);
        if (name == wrong) x = x == 0.0 ? error : x * (1.0 + error);
        pairs.emplace_back(Value(name), Value(x));
    }
    return vo::new_dict(std::move(pairs));
}

vo::NativeResult edge_phasors(std::vector<double> amplitudes, std::vector<double> phases) {
    vo::InputMap args;
    args.emplace("amplitudes", vo::CoercedArg::vector(std::move(amplitudes)));
    args.emplace("phases_deg", vo::CoercedArg::vector(std::move(phases)));
    return native_dispatch("phasor_sum", args);
}

double edge_relative(long double got, long double want) {
    if (want == 0.0L) return std::fabs(static_cast<double>(got));
    return static_cast<double>(std::fabs((got - want) / want));
}

// A run that must pass its own check, and its check again with one output wrong.
struct EdgeCase {
    const char* what;
    const char* key;
    std::vector<In> inputs;
    Check check;
    const char* wrong;  // the output made wrong by one part in a million
};

std::vector<EdgeCase> edge_cases() {
    return {
        {"depletion MOSFET at VGS = 0", "mosfet_saturation",
         {{"kn", 0.002}, {"WL", 1.0}, {"VGS", 0.0}, {"VTH", -2.0}, {"VDS", 5.0}}, mosfet_saturation_check, "VOV"},
        {"MOSFET at VGS = 0, VTH = -1 V", "mosfet_saturation",
         {{"kn", 0.001}, {"WL", 2.0}, {"VGS", 0.0}, {"VTH", -1.0}, {"VDS", 5.0}}, mosfet_saturation_check, "ID"},
        {"difference amplifier whose input currents cancel", "difference_amplifier",
         {{"V1", 0.8245614}, {"V2", 1.0}, {"R1", 10000.0}, {"R2", 47000.0}, {"R3", 10000.0}, {"R4", 47000.0}},
         difference_amplifier_check, "Vout"},
        {"parallel tank at resonance, Q 2.5e7", "parallel_rlc_impedance",
         {{"R", 8e6}, {"L", 1e-6}, {"C", 1e-5}, {"f", 50329.21210448704}}, parallel_rlc_impedance_check, "real"},
        {"series loop at resonance, Q 3e9", "series_rlc_impedance",
         {{"R", 1e-10}, {"L", 1e-6}, {"C", 1e-5}, {"f", 50329.21210448704}}, series_rlc_impedance_check, "real"},
        {"rectangular -1 - 0j", "rectangular_to_polar", {{"real", -1.0}, {"imag", -0.0}},
         rectangular_to_polar_check, "magnitude"},
        {"motor with R 1e30", "dc_motor",
         {{"V", 12.0}, {"R", 1e30}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.02}, {"b", 0.0001}}, dc_motor_check,
         "current"},
        {"motor with R 1e120", "dc_motor",
         {{"V", 12.0}, {"R", 1e120}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.02}, {"b", 0.0001}}, dc_motor_check,
         "current"},
        {"motor at V = 0", "dc_motor",
         {{"V", 0.0}, {"R", 1.0}, {"Kt", 0.05}, {"Ke", 0.05}, {"T", 0.02}, {"b", 0.0001}}, dc_motor_check, "speed"},
        {"power factor 1e-9 corrected", "power_factor_correction",
         {{"P", 10000.0}, {"V", 230.0}, {"f", 50.0}, {"pf_initial", 1e-9}, {"pf_target", 0.95}},
         power_factor_correction_check, "C"},
        {"Zener at the edge of regulation", "zener_regulator",
         {{"Vin", 15.715807560137458}, {"R", 2486.0}, {"Vz", 7.6}, {"RL", 2328.0}}, zener_regulator_check, "IR"},
    };
}

// Every case is solved and passes its check; with one output wrong by one
// part in a million the same check fails.
TEST(EdgeInputs, SolvedAndAWrongAnswerStillFails) {
    for (const EdgeCase& c : edge_cases()) {
        SCOPED_TRACE(c.what);
        const vo::NativeResult r = dispatch(c.key, c.inputs);
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
        EXPECT_LE(residual(r), RESIDUAL_TOLERANCE);
        const Value in = edge_inputs_dict(c.inputs);
        EXPECT_LE(run_check(c.check, in, edge_outputs_dict(r)), RESIDUAL_TOLERANCE);
        EXPECT_GT(run_check(c.check, in, edge_outputs_dict(r, c.wrong, 1e-6)), RESIDUAL_TOLERANCE);
    }
}

// The answers themselves against their closed forms.
TEST(EdgeInputs, AnswersMatchTheirClosedForms) {
    const auto mos = dispatch("mosfet_saturation", {{"kn", 0.002}, {"WL", 1.0}, {"VGS", 0.0}, {"VTH", -2.0},
                                                    {"VDS", 5.0}});
    EXPECT_EQ(output(mos, "ID"), 0.004);
    const auto polar = dispatch("rectangular_to_polar", {{"real", -1.0}, {"imag", -0.0}});
    EXPECT_EQ(output(polar, "magnitude"), 1.0);
    EXPECT_EQ(output(polar, "angle_deg"), 180.0);
    const auto zener = dispatch("zener_regulator", {{"Vin", 15.715807560137458}, {"R", 2486.0}, {"Vz", 7.6},
                                                    {"RL", 2328.0}});
    EXPECT_EQ(output(zener, "IZ"), 3.84282566565205e-19);
    EXPECT_EQ(output(zener, "VL"), 7.6);
    // 1e9 degrees is 280 degrees: two unit phasors there sum to 2 at -80 degrees.
    const auto sum = edge_phasors({1.0, 1.0}, {1e9, 1e9});
    EXPECT_LE(edge_relative(output(sum, "amplitude"), 2.0L), 1e-15);
    EXPECT_LE(std::fabs(output(sum, "phase_deg") + 80.0), 1e-12);
}

// A motor whose friction carries the load: the current is far below
// (T + b w) / Kt's two terms, and must still have its digits.
TEST(EdgeInputs, MotorCurrentOverResistances) {
    std::mt19937_64 gen(40);
    std::uniform_real_distribution<double> decade(-3.0, 200.0);
    for (int k = 0; k < 400; ++k) {
        const double R = std::pow(10.0, decade(gen));
        const double V = 12.0, Kt = 0.05, Ke = 0.04, T = 0.02, b = 1e-4;
        const auto r = dispatch("dc_motor", {{"V", V}, {"R", R}, {"Kt", Kt}, {"Ke", Ke}, {"T", T}, {"b", b}});
        SCOPED_TRACE(R);
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
        EXPECT_LE(residual(r), RESIDUAL_TOLERANCE);
        const long double den = static_cast<long double>(Kt) * Ke + static_cast<long double>(R) * b;
        const long double I = (static_cast<long double>(Ke) * T + static_cast<long double>(b) * V) / den;
        const long double w = (static_cast<long double>(Kt) * V - static_cast<long double>(R) * T) / den;
        EXPECT_LE(edge_relative(output(r, "current"), I), 1e-14);
        EXPECT_LE(edge_relative(output(r, "speed"), w), 1e-14);
    }
}

// Loads from pf 1e-12 to 0.99: the capacitance against P (tan phi1 - tan
// phi2) / (2 pi f V^2), tan phi = sqrt(1 - pf^2) / pf.
TEST(EdgeInputs, CorrectionCapacitanceOverPowerFactors) {
    std::mt19937_64 gen(41);
    std::uniform_real_distribution<double> decade(-12.0, std::log10(0.99));
    const auto tan_phi = [](long double pf) { return std::sqrt((1.0L - pf) * (1.0L + pf)) / pf; };
    for (int k = 0; k < 400; ++k) {
        const double pf = std::pow(10.0, decade(gen));
        const double target = 0.995;
        const auto r = dispatch("power_factor_correction",
                                {{"P", 10000.0}, {"V", 230.0}, {"f", 50.0}, {"pf_initial", pf}, {"pf_target", target}});
        SCOPED_TRACE(pf);
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
        EXPECT_LE(residual(r), RESIDUAL_TOLERANCE);
        const long double w = 2.0L * static_cast<long double>(3.141592653589793) * 50.0L;
        const long double C = 10000.0L * (tan_phi(pf) - tan_phi(target)) / (w * 230.0L * 230.0L);
        EXPECT_LE(edge_relative(output(r, "C"), C), 1e-13);
    }
}

// V1 brought to within 1e-k of the non-inverting input's voltage: the
// output stays right and the check passes.
TEST(EdgeInputs, DifferenceAmplifierNearBalance) {
    for (const double R2 : {4.7e4, 1e6, 1e9})
        for (int k = 3; k <= 16; ++k) {
            const double R1 = 1e4, R3 = 1e4, R4 = 4.7e4, V2 = 1.0;
            const double V1 = V2 * R4 / (R3 + R4) * (1.0 + std::pow(10.0, -k));
            const auto r = dispatch("difference_amplifier",
                                    {{"V1", V1}, {"V2", V2}, {"R1", R1}, {"R2", R2}, {"R3", R3}, {"R4", R4}});
            SCOPED_TRACE(testing::Message() << R2 << " " << k);
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
            EXPECT_LE(residual(r), RESIDUAL_TOLERANCE);
            const long double want = (static_cast<long double>(R4) / (R3 + R4)) * (1.0L + static_cast<long double>(R2) / R1) * V2 -
                                     (static_cast<long double>(R2) / R1) * V1;
            // The output is a difference of gains times the inputs: its
            // error is measured against the size of those terms.
            const long double size = (1.0L + static_cast<long double>(R2) / R1) * V2;
            EXPECT_LE(static_cast<double>(std::fabs(output(r, "Vout") - want) / size), 1e-15);
        }
}

// Parallel and series circuits tuned to their resonance with Q up to 1e12,
// and detuned by a few parts in 1e12: the impedance against its closed form.
TEST(EdgeInputs, SharpResonanceOverQ) {
    const double L = 1e-6, C = 1e-5;
    const double f0 = 1.0 / (2.0 * 3.141592653589793 * std::sqrt(L * C));
    for (const double detune : {0.0, 1e-13, 5e-13, 3e-12, 1e-9})
        for (int q = 3; q <= 12; ++q) {
            const double f = f0 * (1.0 + detune);
            const long double w = 2.0L * static_cast<long double>(3.141592653589793) * f;
            const long double B = w * C - 1.0L / (w * L);
            const double Rp = std::pow(10.0, q) * std::sqrt(L / C);
            const auto par = dispatch("parallel_rlc_impedance", {{"R", Rp}, {"L", L}, {"C", C}, {"f", f}});
            SCOPED_TRACE(testing::Message() << "Q 1e" << q << " detune " << detune);
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(par)) << refusal(par);
            EXPECT_LE(residual(par), RESIDUAL_TOLERANCE);
            // Detuned, the net susceptance is a difference of two large ones:
            // the frequency's own rounding moves it by about 2^-53 of their
            // sum, and the answer may carry that much, relative to |Y|.
            const long double G = 1.0L / Rp;
            const long double Y = std::sqrt(G * G + B * B);
            const long double par_condition = (w * C + 1.0L / (w * L)) / Y;
            EXPECT_LE(edge_relative(output(par, "impedance"), 1.0L / Y), 1e-15 + 8 * 0x1p-53 * par_condition);
            const double Rs = std::sqrt(L / C) / std::pow(10.0, q);
            const auto ser = dispatch("series_rlc_impedance", {{"R", Rs}, {"L", L}, {"C", C}, {"f", f}});
            ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(ser)) << refusal(ser);
            EXPECT_LE(residual(ser), RESIDUAL_TOLERANCE);
            const long double X = w * L - 1.0L / (w * C);
            const long double Z = std::sqrt(Rs * static_cast<long double>(Rs) + X * X);
            const long double ser_condition = (w * L + 1.0L / (w * C)) / Z;
            EXPECT_LE(edge_relative(output(ser, "impedance"), Z), 1e-15 + 8 * 0x1p-53 * ser_condition);
        }
}

// Phases of many whole turns land where they were typed.
TEST(EdgeInputs, PhasesOfManyTurns) {
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> decade(0.0, 15.0);
    for (int k = 0; k < 200; ++k) {
        const double a = std::round(std::pow(10.0, decade(gen)));
        const double b = -std::round(std::pow(10.0, decade(gen)));
        const auto r = edge_phasors({3.0, 4.0}, {a, b});
        SCOPED_TRACE(testing::Message() << a << " " << b);
        ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
        EXPECT_LE(residual(r), RESIDUAL_TOLERANCE);
        const long double pa = std::fmod(static_cast<long double>(a), 360.0L) * 3.141592653589793238L / 180.0L;
        const long double pb = std::fmod(static_cast<long double>(b), 360.0L) * 3.141592653589793238L / 180.0L;
        const long double re = 3.0L * std::cos(pa) + 4.0L * std::cos(pb);
        const long double im = 3.0L * std::sin(pa) + 4.0L * std::sin(pb);
        EXPECT_LE(std::fabs(output(r, "real") - re), 1e-13);
        EXPECT_LE(std::fabs(output(r, "imag") - im), 1e-13);
    }
}


// Inputs far beyond the everyday range: each has an ordinary double for an
// answer, which is given; no failure is put down to the size of the inputs.
TEST(EdgeInputs, ExtremeSizesAreAnswered) {
    struct Case {
        const char* key;
        std::vector<vo::Input> inputs;
        const char* output;
        double value;
    };
    const Case cases[] = {
        {"dc_motor",
         {text_input("V", "12 V"), text_input("R", "1e120 ohm"), text_input("Kt", "0.05"), text_input("Ke", "0.05"),
          text_input("T", "0.02 N*m"), text_input("b", "0.0001")},
         "current", 2.2e-119},
        {"difference_amplifier",
         {text_input("V1", "1 V"), text_input("V2", "1.5 V"), text_input("R1", "1e120 ohm"),
          text_input("R2", "1e121 ohm"), text_input("R3", "1e120 ohm"), text_input("R4", "1e121 ohm")},
         "Vout", 5.0},
        {"power_factor_correction",
         {text_input("P", "1e150 W"), text_input("V", "230 V"), text_input("f", "50 Hz"),
          text_input("pf_initial", "0.6"), text_input("pf_target", "1")},
         "Qc", 1e150 * (4.0 / 3.0)},
        {"three_phase_load",
         {text_input("VL", "400 V"), text_input("R", "1e200 ohm"), text_input("X", "1e100 ohm"),
          text_input("connection", "wye")},
         "P", 400.0 * 400.0 / 1e200},
        {"wheatstone_bridge",
         {text_input("Vs", "10 V"), text_input("R1", "1e200 ohm"), text_input("R2", "1000 ohm"),
          text_input("R3", "1000 ohm"), text_input("R4", "1000 ohm")},
         "R4_balance", 1e-194},
        {"max_power_transfer", {text_input("Vth", "12 V"), text_input("Rth", "1e-200 ohm")}, "Pmax", 3.6e201},
        {"complex_power",
         {text_input("V", "1e-200 V"), text_input("V_phase", "0"), text_input("I", "10 A"),
          text_input("I_phase", "0")},
         "P", 1e-199},
    };
    for (const Case& c : cases) {
        const vo::Response r = compute(c.key, c.inputs);
        SCOPED_TRACE(c.key);
        ASSERT_EQ(r.outcome, "SOLVED") << r.message;
        bool found = false;
        for (const vo::OutputValue& v : r.values) {
            if (v.name != c.output) continue;
            found = true;
            const double x = std::strtod(std::string(v.value.number_text()).c_str(), nullptr);
            EXPECT_LE(edge_relative(x, c.value), 1e-12) << x;
        }
        EXPECT_TRUE(found);
    }
}

// Where the answer itself leaves the doubles, the refusal says which value
// did.
TEST(EdgeInputs, ValuesBeyondTheDoublesAreNamed) {
    struct Case {
        const char* key;
        std::vector<vo::Input> inputs;
        const char* message;
    };
    const Case cases[] = {
        {"complex_power",
         {text_input("V", "1e-200 V"), text_input("V_phase", "0"), text_input("I", "1e-200 A"),
          text_input("I_phase", "0")},
         "P is below the smallest normal double (about 2.2e-308 W), where too few of its digits are kept."},
        {"power_factor_correction",
         {text_input("P", "10 kW"), text_input("V", "1e-200 V"), text_input("f", "50 Hz"),
          text_input("pf_initial", "0.7"), text_input("pf_target", "0.95")},
         "the capacitance is beyond the largest number double precision holds (about 1.8e308)."},
        {"series_rlc_step",
         {text_input("R", "10 ohm"), text_input("L", "0.1 H"), text_input("C", "1e-200 F"), text_input("V", "12 V"),
          text_input("t", "5 ms")},
         "the time is too long to follow the oscillation."},
    };
    for (const Case& c : cases) {
        const vo::Response r = compute(c.key, c.inputs);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(r.outcome, "OUT_OF_SCOPE");
        EXPECT_TRUE(r.message.ends_with(c.message)) << r.message;
    }
}

}  // namespace
}  // namespace ee
