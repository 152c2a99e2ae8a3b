// Complex power, power-factor correction and balanced three-phase loads
// through the dispatcher (body, wrapper and self-check together), through
// the checks alone, and through the engine.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/ac/power.h"
#include "procedures/wrapper.h"
#include "vo/engine.h"
#include "vo/pyboundary.h"

namespace ee::proc_test {
namespace {

using vo::Value;

// Returns a new dict and leaves the one passed in as it was: the pairs are copied out, the new one
// is appended and the copy is wrapped. It lets a text entry such as "nature" or "connection" join
// the numbers that floats() builds. It does not look for the key first, so pass only a key the
// dict does not yet hold.
Value with(const Value& dict, const char* key, Value value) {
    std::vector<vo::ValuePair> pairs = *dict.as_dict().read();
    pairs.emplace_back(Value(key), std::move(value));
    return vo::new_dict(std::move(pairs));
}

// Finds the text output by a linear search through the solved outputs, as the other outputs are
// compared as numbers. If it is absent, the failure is recorded and "" returned, so the calling
// test runs on and its comparison fails too.
std::string nature(const vo::NativeResult& r) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == "nature") return v.as_string();
    ADD_FAILURE() << "no nature";
    return "";
}

// ---------------------------------------------------------------- complex_power

vo::NativeResult power(double V, double V_phase, double I, double I_phase) {
    return dispatch("complex_power", {{"V", V}, {"V_phase", V_phase}, {"I", I}, {"I_phase", I_phase}});
}

TEST(ComplexPower, PowersAndNature) {
    struct Case {
        double V, V_phase, I, I_phase, P, Q, S, pf;
        const char* nature;
    };
    // The angle that counts is V_phase minus I_phase. In the first row it is 0 - (-30) = 30
    // degrees, so S = 230 * 10 = 2300, P = 2300 cos 30 = 1991.86 and Q = 2300 sin 30 = 1150. A
    // positive Q is "lagging". In the second row 10 - 40 = -30 turns Q negative, which is
    // "leading", and equal phases give "unity".
    const Case cases[] = {
        // The sine of 30 degrees is exactly 1/2, and 330 degrees is the
        // point at -30.
        {230, 0, 10, -30, 1991.858428704209, 1150.0, 2300.0, 0.8660254037844387, "lagging"},
        {120, 10, 5, 40, 519.6152422706631, -300.0, 599.9999999999999, 0.8660254037844386, "leading"},
        {230, 10, 10, 10, 2300.0, 0.0, 2300.0, 1.0, "unity"},
        {230, 0, 10, 30, 1991.858428704209, -1150.0, 2300.0, 0.8660254037844387, "leading"},
        {230, 0, 10, 330, 1991.858428704209, 1150.0, 2300.0, 0.8660254037844387, "lagging"},
    };
    for (const Case& c : cases) {
        const auto r = power(c.V, c.V_phase, c.I, c.I_phase);
        // Comparing whole vectors holds the order in which the outputs are reported, not just
        // their presence.
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"P", "Q", "S", "power_factor", "nature"}));
        // These comparisons are exact, with no tolerance, so a reordering of the arithmetic that
        // moves the last digit fails here. The second row shows how tight this is: its S is
        // 599.9999999999999, not 600.
        EXPECT_EQ(output(r, "P"), c.P) << c.I_phase;
        EXPECT_EQ(output(r, "Q"), c.Q) << c.I_phase;
        EXPECT_EQ(output(r, "S"), c.S) << c.I_phase;
        EXPECT_EQ(output(r, "power_factor"), c.pf) << c.I_phase;
        EXPECT_EQ(nature(r), c.nature) << c.I_phase;
        EXPECT_LE(residual(r), 1e-15) << c.I_phase;
    }
}

TEST(ComplexPower, OneMessageForBothMagnitudes) {
    const char* message = "the rms voltage and current must be positive";
    // Zero, negative and NaN magnitudes, in either the voltage or the current, end in the same
    // words. The NaN row holds only if the guard is written so that a failed comparison refuses.
    EXPECT_EQ(refusal(power(0, 0, 10, -30)), message);
    EXPECT_EQ(refusal(power(-230, 0, 10, -30)), message);
    EXPECT_EQ(refusal(power(230, 0, 0, -30)), message);
    EXPECT_EQ(refusal(power(kNaN, 0, 10, -30)), message);
}

TEST(ComplexPower, NonFiniteValuesReachRectAndGiveNoAnswer) {
    // Infinity is greater than zero, so the refusal of non-positive magnitudes does not stop it,
    // and a NaN phase is not a magnitude at all. Both must still end without an answer.
    EXPECT_TRUE(no_answer(power(kInf, 0, 10, -30)));
    EXPECT_TRUE(no_answer(power(230, kNaN, 10, -30)));
}

TEST(ComplexPower, PowersBelowTheDoublesAreHandedOn) {
    // V I is about 1e-400 VA although both are positive: P and S are handed
    // on below the doubles for the engine to refuse by name, and Q, exactly 0
    // for equal phases, is 0.
    const auto r = power(1e-200, 0, 1e-200, 0);
    ASSERT_TRUE(std::holds_alternative<vo::ProcOutput>(r)) << refusal(r);
    // A plain product of 1e-200 and 1e-200 rounds to 0, which would pass for a true zero. The
    // smallest positive double keeps P and S distinguishable from Q, which really is 0.
    EXPECT_EQ(output(r, "P"), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(output(r, "S"), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(output(r, "Q"), 0.0);
}

TEST(ComplexPower, ApparentPowerBeyondTheDoublesIsRefusedByName) {
    const auto r = power(1e200, 0, 1e200, -30);
    // This has to be an ASSERT: std::get on the next line throws if the result holds another
    // alternative. The product here is 1e400, above the largest double.
    ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r));
    EXPECT_TRUE(std::get<vo::NativeError>(r).unreliable);
    EXPECT_EQ(refusal(r), "the apparent power S is beyond the largest number double precision holds (about 1.8e308 VA)");
}

TEST(ComplexPower, NatureTakesNoPartInTheCheck) {
    // Q is positive here, so the right word would be "lagging"; the outputs say "leading" on
    // purpose, and the residual must stay small all the same. Q is also a last digit below 1150, a
    // relative error of about 2e-16, which fits under the 1e-15 limit.
    const Value in = floats({{"V", 230.0}, {"I", 10.0}, {"V_phase", 0.0}, {"I_phase", -30.0}});
    const Value out = with(floats({{"P", 1991.858428704209},
                                   {"Q", 1149.9999999999998},
                                   {"S", 2300.0},
                                   {"power_factor", 0.8660254037844387}}),
                           "nature", Value("leading"));
    EXPECT_LE(run_check(complex_power_check, in, out), 1e-15);
}

// ---------------------------------------------------------------- power_factor_correction

vo::NativeResult correction(double P, double V, double f, double pf1, double pf2) {
    return dispatch("power_factor_correction",
                    {{"P", P}, {"V", V}, {"f", f}, {"pf_initial", pf1}, {"pf_target", pf2}});
}

TEST(PowerFactorCorrection, Capacitors) {
    struct Case {
        double P, V, f, pf1, pf2, C, C_uF, Qc, Q_initial, Q_final;
    };
    // First row: Q_initial = P tan(acos 0.7) = 10000 * 1.0202 = 10202 var and Q_final = 10000 *
    // 0.32868 = 3287 var. The capacitor supplies the difference, Qc = 6915 var, so C = Qc / (2 pi
    // f V^2) = 6915 / (314.16 * 52900) = 4.161e-4 F, or 416.1 uF.
    const Case cases[] = {
        {10000, 230, 50, 0.7, 0.95, 0.0004161013960328995, 416.1013960328995, 6915.199560415441, 10202.040612204073,
         3286.8410517886323},
        // A target of 1 needs no reactive power at all.
        {1000, 120, 60, 0.6, 1.0, 0.0002456094800800854, 245.60948008008543, 1333.3333333333335, 1333.3333333333335,
         0.0},
    };
    for (const Case& c : cases) {
        const auto r = correction(c.P, c.V, c.f, c.pf1, c.pf2);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"C", "C_uF", "Qc", "Q_initial", "Q_final"}));
        EXPECT_EQ(output(r, "C"), c.C) << c.P;
        EXPECT_EQ(output(r, "C_uF"), c.C_uF) << c.P;
        EXPECT_EQ(output(r, "Qc"), c.Qc) << c.P;
        EXPECT_EQ(output(r, "Q_initial"), c.Q_initial) << c.P;
        EXPECT_EQ(output(r, "Q_final"), c.Q_final) << c.P;
        EXPECT_LE(residual(r), 1e-14) << c.P;
    }
}

TEST(PowerFactorCorrection, RefusalsInOrder) {
    struct Case {
        double P, V, f, pf1, pf2;
        const char* message;
    };
    const char* range = "power factors must be between 0 and 1";
    const char* order = "the target power factor must be higher than the present one";
    // Several rows break more than one rule, and the message expected shows which is tested first.
    // P = 0 wins over bad power factors, and the range wins over the order: 0.7 to 1.2 does rise,
    // yet is refused for its range. Equal factors count as not higher.
    const Case cases[] = {
        {10000, 230, 50, 0.9, 0.8, order},
        {10000, 230, 50, 0.8, 0.8, order},
        {10000, 230, 50, 0.7, 1.2, range},
        {10000, 230, 50, 0.7, 0.0, range},
        {10000, 230, 50, -0.5, 0.95, range},
        {10000, 230, 50, 0.0, 0.95, range},
        {10000, 230, 50, kNaN, 0.95, range},
        {10000, 230, 50, 1.0, 1.0, order},  // 1 is in range, but no target is above it
        {10000, 230, 50, 1.0, 1.1, range},
        {0, 230, 50, 1.5, 2.0, "P must be positive"},  // before the power factors
        {10000, 0, 50, 0.7, 0.95, "V must be positive"},
        {10000, 230, -50, 0.7, 0.95, "f must be positive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(correction(c.P, c.V, c.f, c.pf1, c.pf2)), c.message) << c.pf1 << " " << c.pf2;
}

TEST(PowerFactorCorrection, CheckTerms) {
    const Value in = floats({{"P", 10000.0}, {"V", 230.0}, {"f", 50.0}, {"pf_initial", 0.7}, {"pf_target", 0.95}});
    // Only the two outputs under test vary; the other three stay at their right values, so a
    // change in the residual can be traced to one of them.
    const auto out = [](double C_uF, double Q_final) {
        return floats({{"C", 0.0004161013960328995},
                       {"C_uF", C_uF},
                       {"Qc", 6915.199560415441},
                       {"Q_initial", 10202.040612204073},
                       {"Q_final", Q_final}});
    };
    const double base = run_check(power_factor_correction_check, in, out(416.1013960328995, 3286.8410517886323));
    EXPECT_LE(base, 1e-14);
    // A wrong Q_final alone changes nothing; a wrong C_uF alone raises only its own term.
    EXPECT_EQ(run_check(power_factor_correction_check, in, out(416.1013960328995, 1.0)), base);
    // The doubled C_uF differs from the right one by 416.1, and 416.1 / 832.2 = 0.5, so the error
    // is measured against the larger value; against the right one it would be 1. Subtracting base
    // works because the terms add up.
    EXPECT_NEAR(run_check(power_factor_correction_check, in, out(832.202792065799, 3286.8410517886323)) - base, 0.5,
                1e-12);
    // The power-factor term is absolute: a target that is missed by 1e-6 fails.
    const Value near_target =
        floats({{"P", 10000.0}, {"V", 230.0}, {"f", 50.0}, {"pf_initial", 0.7}, {"pf_target", 0.950001}});
    // Q_final is 0 here without harm, since it has no term of its own. The capacitor still reaches
    // 0.95, which is 1e-6 short of the target asked for.
    EXPECT_GT(run_check(power_factor_correction_check, near_target, out(416.1013960328995, 0.0)), 9e-7);
    // A missing output makes the residual NaN.
    EXPECT_TRUE(std::isnan(run_check(power_factor_correction_check, in, floats({{"C", 0.0004161013960328995}}))));
    // A tiny load on a huge supply, where both currents lie below the
    // doubles: the right capacitor passes, one a tenth too large does not.
    const Value tiny = floats({{"P", 1e-300}, {"V", 6.9e132}, {"f", 1e-300}, {"pf_initial", 0.7}, {"pf_target", 0.95}});
    // C_uF is scaled together with C, so the two always agree and the microfarad term cannot be
    // what exposes a wrong capacitor.
    const auto capacitor = [](double C) {
        return floats({{"C", C},
                       {"C_uF", C * 1e6},
                       {"Qc", 6.915199560415441e-301},
                       {"Q_initial", 1.0202040612204073e-300},
                       {"Q_final", 3.286841051788632e-301}});
    };
    EXPECT_LE(run_check(power_factor_correction_check, tiny, capacitor(2.3116744224049973e-267)), 1e-14);
    // A tenth more capacitance supplies 7.607e-301 var instead of 6.915e-301, leaving 2.595e-301
    // var. The power factor is then about 0.968, some 0.018 from the target and so above the
    // limit.
    EXPECT_GT(run_check(power_factor_correction_check, tiny, capacitor(2.3116744224049973e-267 * 1.1)), 0.01);
}

// ---------------------------------------------------------------- three_phase_load

vo::NativeResult load(double VL, double R, double X, const char* connection) {
    return dispatch("three_phase_load", {{"VL", VL}, {"R", R}, {"X", X}, {"connection", connection}});
}

TEST(ThreePhaseLoad, WyeAndDelta) {
    struct Case {
        double R, X;
        const char* connection;
        double Vph, Iph, IL, P, Q, S, pf;
    };
    // With R = 8 and X = 6 the phase impedance is 10 ohm. In wye each phase sees 400 / sqrt(3) =
    // 230.94 V and carries 23.09 A, which is also the line current, so P = 3 * 23.09^2 * 8 = 12800
    // W. In delta each phase sees the full 400 V and carries 40 A, the line carries 40 sqrt(3) =
    // 69.28 A, and P is three times as large.
    const Case cases[] = {
        {8, 6, "wye", 230.94010767585033, 23.094010767585033, 23.094010767585033, 12800.000000000002,
         9600.000000000002, 16000.000000000004, 0.8},
        {8, 6, "delta", 400.0, 40.0, 69.28203230275508, 38400.0, 28800.0, 48000.0, 0.8},
        // Purely reactive, capacitive: Q takes the sign of X, the power factor does not.
        {0, -5, "wye", 230.94010767585033, 46.188021535170066, 46.188021535170066, 0.0, -32000.000000000004,
         32000.000000000007, 0.0},
        {8, 0, "wye", 230.94010767585033, 28.86751345948129, 28.86751345948129, 20000.000000000004, 0.0,
         20000.000000000004, 1.0},
        // Any text but exactly "wye" is a delta.
        {8, 6, "Wye", 400.0, 40.0, 69.28203230275508, 38400.0, 28800.0, 48000.0, 0.8},
    };
    for (const Case& c : cases) {
        const auto r = load(400, c.R, c.X, c.connection);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"phase_voltage", "phase_current", "line_current", "P",
                                                             "Q", "S", "power_factor"}));
        EXPECT_EQ(output(r, "phase_voltage"), c.Vph) << c.connection << c.X;
        EXPECT_EQ(output(r, "phase_current"), c.Iph) << c.connection << c.X;
        EXPECT_EQ(output(r, "line_current"), c.IL) << c.connection << c.X;
        EXPECT_EQ(output(r, "P"), c.P) << c.connection << c.X;
        EXPECT_EQ(output(r, "Q"), c.Q) << c.connection << c.X;
        EXPECT_EQ(output(r, "S"), c.S) << c.connection << c.X;
        EXPECT_EQ(output(r, "power_factor"), c.pf) << c.connection << c.X;
        EXPECT_LE(residual(r), 1e-15) << c.connection << c.X;
    }
}

TEST(ThreePhaseLoad, RefusalsInOrder) {
    const char* voltage = "the line voltage must be positive";
    const char* impedance = "the phase impedance must have R >= 0 and not be zero";
    // A negative R is refused even where X keeps the impedance away from zero. X has no sign rule,
    // as a capacitive load needs it negative.
    EXPECT_EQ(refusal(load(400, 0, 0, "wye")), impedance);
    EXPECT_EQ(refusal(load(400, -1, 6, "wye")), impedance);
    EXPECT_EQ(refusal(load(400, -1, 0, "delta")), impedance);
    EXPECT_EQ(refusal(load(0, 8, 6, "wye")), voltage);
    EXPECT_EQ(refusal(load(-400, 0, 0, "wye")), voltage);  // before the impedance
    // Unlike the voltage of complex_power, an infinite line voltage is refused in words here.
    EXPECT_EQ(refusal(load(kInf, 8, 6, "wye")), voltage);
    EXPECT_EQ(refusal(load(kNaN, 8, 6, "wye")), voltage);
}

TEST(ThreePhaseLoad, NaNResistanceIsWithheld) {
    // A NaN resistance is not caught by the impedance refusal, so outputs do come back. What holds
    // the answer back is the NaN residual, which satisfies no upper limit.
    const auto r = load(400, kNaN, 6, "wye");
    EXPECT_TRUE(std::isnan(output(r, "P")));
    EXPECT_TRUE(std::isnan(residual(r)));
}

TEST(ThreePhaseLoad, CheckHoldsTheLineCurrentToTheConnection) {
    const Value in = with(floats({{"VL", 400.0}, {"R", 8.0}, {"X", 6.0}}), "connection", Value("wye"));
    // The line current ties in through S = sqrt(3) VL IL: sqrt(3) * 400 * 23.094 = 16000 VA, while
    // 40 A would make about 27713 VA.
    const auto out = [](double IL) {
        return floats({{"phase_voltage", 230.94010767585033},
                       {"phase_current", 23.094010767585033},
                       {"line_current", IL},
                       {"P", 12800.000000000002},
                       {"Q", 9600.000000000002},
                       {"S", 16000.000000000004},
                       {"power_factor", 0.8}});
    };
    EXPECT_LE(run_check(three_phase_load_check, in, out(23.094010767585033)), 1e-15);
    // The delta line current on a wye load: S no longer matches.
    EXPECT_GT(run_check(three_phase_load_check, in, out(40.0)), 0.1);
    // With outputs missing the check must return NaN, tested with isnan because a NaN fails every
    // ordered comparison.
    EXPECT_TRUE(std::isnan(run_check(three_phase_load_check, in, floats({{"line_current", 1.0}}))));
}

// ---------------------------------------------------------------- through the engine

TEST(PowerCapabilities, ThroughTheEngine) {
    const vo::Response p = compute("complex_power", {text_input("V", "230 V"), text_input("V_phase", "0"),
                                                     text_input("I", "10 A"), text_input("I_phase", "-30")});
    EXPECT_EQ(p.outcome, "SOLVED");
    // Reading an empty optional is undefined, so the test stops here if there is no value.
    ASSERT_TRUE(p.value.has_value());
    EXPECT_EQ(*p.value, 1991.858428704209);

    const vo::Response c =
        compute("power_factor_correction", {text_input("P", "10 kW"), text_input("V", "230 V"), text_input("f", "50 Hz"),
                                            text_input("pf_initial", "0.9"), text_input("pf_target", "0.8")});
    EXPECT_EQ(c.outcome, "INVALID_INPUT");
    // The engine puts the procedure's title before the refusal and a full stop after it; the
    // dispatcher tests above compare the bare words.
    EXPECT_EQ(c.message,
              "Power-factor correction capacitor: the target power factor must be higher than the present one.");

    const vo::Response d = compute("three_phase_load", {text_input("VL", "400 V"), text_input("R", "8 ohm"),
                                                        text_input("X", "6 ohm"), text_input("connection", "delta")});
    EXPECT_EQ(d.outcome, "SOLVED");
    ASSERT_TRUE(d.value.has_value());
    EXPECT_EQ(*d.value, 69.28203230275508);  // the primary output, the line current

    // The connection is left out. Although any text but "wye" counts as a delta, an absent one
    // must be asked for and not taken as a delta.
    const vo::Response missing = compute("three_phase_load", {text_input("VL", "400 V"), text_input("R", "8 ohm"),
                                                              text_input("X", "6 ohm")});
    EXPECT_EQ(missing.outcome, "NEEDS_INPUT");
}

}  // namespace
}  // namespace ee::proc_test
