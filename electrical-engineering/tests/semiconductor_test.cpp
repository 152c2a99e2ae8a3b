// Diodes and transistors through the dispatcher (body, wrapper and self-check
// together) and through the engine, with the digits of the worked examples.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ee/model.h"
#include "procedure_support.h"
#include "procedures/semiconductor/semiconductor.h"
#include "procedures/wrapper.h"
#include "vo/engine.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"

namespace ee {
namespace {

using proc_test::compute;
using proc_test::dispatch;
using proc_test::kInf;
using proc_test::kNaN;
using proc_test::output;
using proc_test::output_names;
using proc_test::refusal;
using proc_test::residual;
using proc_test::solved;
using proc_test::text_input;

// ---------------------------------------------------------------- diode_circuit

TEST(DiodeCircuit, WorkedExample) {
    const auto r = dispatch("diode_circuit", {{"Vs", 5.0}, {"R", 1000.0}, {"Is", 1e-14}, {"n", 1.0}, {"VT", 0.02585}});
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"I", "I_mA", "VD", "VR"}));
    EXPECT_EQ(output(r, "I"), 0.004307509624775815);
    EXPECT_EQ(output(r, "I_mA"), 4.307509624775815);
    EXPECT_EQ(output(r, "VD"), 0.692490375224185);
    EXPECT_EQ(output(r, "VR"), 4.307509624775815);
    EXPECT_LT(residual(r), 1e-15);
}

TEST(DiodeCircuit, OperatingPoints) {
    struct Case {
        double Vs, R, n, I, VD;
    };
    // Is = 1e-14 A and VT = 0.02585 V throughout.
    const Case cases[] = {
        {100.0, 1.0, 1.0, 99.0478981030171, 0.9521018969829013},        // heavy conduction
        {0.001, 1000.0, 1.0, 3.9442715985616995e-16, 0.000999999999605573},  // barely conducting: 84 halvings
        {5.0, 1000.0, 2.0, 0.0036239527293134214, 1.3760472706865787},  // ideality factor 2
    };
    for (const Case& c : cases) {
        const auto r = dispatch("diode_circuit", {{"Vs", c.Vs}, {"R", c.R}, {"Is", 1e-14}, {"n", c.n}, {"VT", 0.02585}});
        EXPECT_EQ(output(r, "I"), c.I) << c.Vs;
        EXPECT_EQ(output(r, "VD"), c.VD) << c.Vs;
        EXPECT_LE(residual(r), 1e-14) << c.Vs;
    }
}

TEST(DiodeCircuit, RefusesTheFirstInputThatIsNotPositiveInOrder) {
    struct Case {
        double Vs, R, Is, n, VT;
        const char* message;
    };
    const Case cases[] = {
        {0.0, 1000.0, 1e-14, 1.0, 0.02585, "Vs must be positive"},
        {0.0, -1.0, 1e-14, 1.0, 0.02585, "Vs must be positive"},  // dict order, not the worst value
        {5.0, 1000.0, 1e-14, 1.0, kNaN, "VT must be positive"},
        {5.0, 1000.0, 1e-14, 0.0, 0.02585, "n must be positive"},
        {5.0, kInf, 1e-14, 1.0, 0.02585, "R must be positive"},
        {5.0, 1000.0, -0.0, 1.0, 0.02585, "Is must be positive"},
    };
    for (const Case& c : cases) {
        const auto r = dispatch("diode_circuit", {{"Vs", c.Vs}, {"R", c.R}, {"Is", c.Is}, {"n", c.n}, {"VT", c.VT}});
        EXPECT_EQ(refusal(r), c.message);
    }
}

TEST(DiodeCircuit, ACurrentPastTheDoublesIsRefusedByItsName) {
    // I is about 1e310 A: the currents are past the doubles, while the
    // voltages are not. The answer is refused, naming the current.
    const char* const said = "I is beyond the largest number double precision holds (about 1.8e308 A)";
    const auto r = dispatch("diode_circuit", {{"Vs", 1e300}, {"R", 1e-10}, {"Is", 1e-14}, {"n", 1.0}, {"VT", 0.02585}});
    EXPECT_EQ(refusal(r), said);
    const vo::Response through = compute("diode_circuit", {text_input("Vs", "1e300 V"), text_input("R", "1e-10 ohm"),
                                                           text_input("Is", "1e-14 A"), text_input("n", "1"),
                                                           text_input("VT", "0.02585 V")});
    EXPECT_EQ(through.outcome, "OUT_OF_SCOPE");
    EXPECT_NE(through.message.find(said), std::string::npos) << through.message;
}

TEST(DiodeCircuit, RootFarBelowTheBracketIsStillFound) {
    // The root lies hundreds of halvings below Vs/R: the bracket still closes
    // on it, and the Newton steps never overshoot below -Is. Near the root
    // ln(1 + I/Is) = (Vs - I R)/(n VT) is small, so I = Is expm1(Vs/(n VT)).
    struct Case {
        double Is, VT;
    };
    for (const Case c : {Case{1e-300, 1e6}, Case{5e-324, 0.02585}, Case{1e-200, 0.02585}, Case{1e-250, 1e3}}) {
        const auto r = dispatch("diode_circuit", {{"Vs", 1.0}, {"R", 1.0}, {"Is", c.Is}, {"n", 1.0}, {"VT", c.VT}});
        const double I = output(r, "I");
        EXPECT_GT(I, 0.0) << c.Is;
        EXPECT_NEAR(output(r, "VD"), 1.0, 1e-12) << c.Is;  // all of Vs is across the diode
        EXPECT_NEAR(I, c.Is * std::expm1(output(r, "VD") / c.VT), 1e-9 * I) << c.Is;
        EXPECT_LE(residual(r), 1e-9) << c.Is;
    }
}

TEST(DiodeCircuit, ThroughTheEngine) {
    const vo::Response ok = compute("diode_circuit", {text_input("Vs", "5 V"), text_input("R", "1 kohm"),
                                                      text_input("Is", "1e-14 A"), text_input("n", "1"),
                                                      text_input("VT", "25.85 mV")});
    EXPECT_EQ(ok.outcome, "SOLVED");
    ASSERT_TRUE(ok.value.has_value());
    EXPECT_NEAR(*ok.value, 4.3075096247758, 1e-12);  // the primary output, I_mA
    const vo::Response bad = compute("diode_circuit", {text_input("Vs", "0 V"), text_input("R", "1 kohm"),
                                                       text_input("Is", "1e-14 A"), text_input("n", "1"),
                                                       text_input("VT", "25.85 mV")});
    EXPECT_EQ(bad.outcome, "INVALID_INPUT");
    EXPECT_EQ(bad.message, "Operating point of a diode in series with a resistor (Shockley equation): Vs must be positive.");
    const vo::Response missing = compute("diode_circuit", {text_input("Vs", "5 V"), text_input("R", "1 kohm"),
                                                           text_input("n", "1"), text_input("VT", "25.85 mV")});
    EXPECT_EQ(missing.outcome, "NEEDS_INPUT");
}

// ---------------------------------------------------------------- zener_regulator

TEST(ZenerRegulator, WorkedExample) {
    const auto r = dispatch("zener_regulator", {{"Vin", 20.0}, {"R", 1000.0}, {"Vz", 12.0}, {"RL", 2000.0}});
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"VL", "IR", "IL", "IZ", "IZ_mA", "PZ"}));
    EXPECT_EQ(output(r, "VL"), 12.0);
    EXPECT_EQ(output(r, "IR"), 0.008);
    EXPECT_EQ(output(r, "IL"), 0.006);
    EXPECT_EQ(output(r, "IZ"), 0.002);
    EXPECT_EQ(output(r, "IZ_mA"), 2.0);
    EXPECT_EQ(output(r, "PZ"), 0.024);
    EXPECT_EQ(residual(r), 0.0);
}

TEST(ZenerRegulator, OtherCircuit) {
    const auto r = dispatch("zener_regulator", {{"Vin", 25.0}, {"R", 470.0}, {"Vz", 5.1}, {"RL", 1000.0}});
    EXPECT_EQ(output(r, "IR"), 0.04234042553191489);
    EXPECT_EQ(output(r, "IL"), 0.0050999999999999995);
    EXPECT_EQ(output(r, "IZ"), 0.03724042553191489);
    EXPECT_EQ(output(r, "PZ"), 0.18992617021276592);
    EXPECT_NEAR(residual(r), 7.1e-17, 1e-17);
}

TEST(ZenerRegulator, OutOfBreakdownIsRefused) {
    const char* message = "without the Zener the load voltage would not reach Vz: the diode is not in breakdown (no regulation)";
    // v = 7.5 V is far below Vz.
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 15.0}, {"R", 1000.0}, {"Vz", 12.0}, {"RL", 1000.0}})), message);
    // v = 12 V reaches Vz exactly, the minimum load: equality is refused too,
    // saying that the Zener would carry no current rather than that v falls short.
    const char* edge = "without the Zener the load voltage would be exactly Vz: the Zener would carry no current, at the "
                       "edge of breakdown (no regulation)";
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 18.0}, {"R", 1000.0}, {"Vz", 12.0}, {"RL", 2000.0}})), edge);
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 20.0}, {"R", 1000.0}, {"Vz", 12.0}, {"RL", 1500.0}})), edge);
    // 0.3 V across 0.1 ohm over 0.1 + 0.2 ohm is 0.2 V as typed, though the doubles round it.
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 0.3}, {"R", 0.1}, {"Vz", 0.2}, {"RL", 0.2}})), edge);
}

TEST(ZenerRegulator, AtTheEdgeOfRegulationTheZenerCurrentIsTakenAsTyped) {
    // As typed, 15.715807560137456 V leaves the load just below Vz (the
    // rounded v is 7.6000000000000005): no regulation. The next decimal of
    // its length is just above, and IR and IL then agree to rounding: IZ is
    // the difference of the decimals typed, 3.84282566565205e-19 A.
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 15.715807560137456}, {"R", 2486.0}, {"Vz", 7.6}, {"RL", 2328.0}})),
              "without the Zener the load voltage would not reach Vz: the diode is not in breakdown (no regulation)");
    const auto r = dispatch("zener_regulator", {{"Vin", 15.715807560137458}, {"R", 2486.0}, {"Vz", 7.6}, {"RL", 2328.0}});
    EXPECT_EQ(output(r, "IR"), 0.003264604810996564);
    EXPECT_EQ(output(r, "IL"), 0.0032646048109965633);
    EXPECT_EQ(output(r, "IZ"), 3.84282566565205e-19);
    EXPECT_EQ(output(r, "PZ"), 2.920547505895558e-18);
    EXPECT_LE(residual(r), 1e-15);
    // A Zener current the other way still fails the check.
    const vo::Value in = proc_test::floats({{"Vin", 15.715807560137456}, {"R", 2486.0}, {"Vz", 7.6}, {"RL", 2328.0}});
    const vo::Value reversed = proc_test::floats({{"VL", 7.6}, {"IR", 0.0032646048109965633}, {"IL", 0.0032646048109965633},
                                       {"IZ", -1e-12}, {"IZ_mA", -1e-9}, {"PZ", -7.6e-12}});
    EXPECT_GE(run_check(zener_regulator_check, in, reversed), 1.0);
}

TEST(ZenerRegulator, ValidationOrder) {
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 0.0}, {"R", 1000.0}, {"Vz", 12.0}, {"RL", 2000.0}})),
              "Vin must be positive");
    EXPECT_EQ(refusal(dispatch("zener_regulator", {{"Vin", 20.0}, {"R", -1.0}, {"Vz", 0.0}, {"RL", 2000.0}})),
              "R must be positive");
}

TEST(ZenerRegulator, CheckOnAnIncompleteResultIsNaN) {
    const vo::Value inputs = vo::new_dict({{vo::Value("Vin"), vo::Value(20.0)}});
    const vo::Value outputs = vo::new_dict({});
    const vo::PyResult r = vo::run_body([&] { return zener_regulator_check(inputs, outputs); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Key);
}

// ---------------------------------------------------------------- mosfet_saturation

TEST(MosfetSaturation, WorkedExample) {
    const auto r = dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", 10.0}, {"VGS", 2.0}, {"VTH", 0.7}, {"VDS", 5.0}});
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"ID", "ID_mA", "VOV", "gm"}));
    EXPECT_EQ(output(r, "ID"), 0.0016900000000000003);
    EXPECT_EQ(output(r, "ID_mA"), 1.6900000000000004);
    EXPECT_EQ(output(r, "VOV"), 1.3);
    EXPECT_EQ(output(r, "gm"), 0.0026000000000000003);
    // All of it from the square law regrouped in the check.
    EXPECT_EQ(residual(r), 1.2830794940656854e-16);
}

TEST(MosfetSaturation, RegionsOtherThanSaturationAreRefused) {
    struct Case {
        double VGS, VTH, VDS;
        const char* message;
    };
    const char* off = "VGS does not exceed the threshold voltage: the transistor is off";
    const char* triode = "VDS < VGS - VTH: the transistor is in the triode region, not saturation";
    const Case cases[] = {
        {2.0, 0.7, 0.5, triode},
        {0.5, 0.7, 5.0, off},
        {0.7, 0.7, 5.0, off},  // zero overdrive is off
        {0.5, 0.7, 0.0, off},  // cut-off is tested first
    };
    for (const Case& c : cases) {
        const auto r =
            dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", 10.0}, {"VGS", c.VGS}, {"VTH", c.VTH}, {"VDS", c.VDS}});
        EXPECT_EQ(refusal(r), c.message) << c.VGS << " " << c.VDS;
    }
}

TEST(MosfetSaturation, EdgeOfSaturationAndNegativeVoltages) {
    // VDS equal to the overdrive is still saturation.
    const auto edge = dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", 10.0}, {"VGS", 2.0}, {"VTH", 0.7}, {"VDS", 1.3}});
    EXPECT_EQ(output(edge, "ID"), 0.0016900000000000003);
    const auto neg = dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", 10.0}, {"VGS", -1.0}, {"VTH", -3.0}, {"VDS", 5.0}});
    EXPECT_EQ(output(neg, "VOV"), 2.0);
    EXPECT_EQ(output(neg, "ID"), 0.004);
    EXPECT_EQ(output(neg, "gm"), 0.004);
    EXPECT_EQ(residual(neg), 0.0);
}

// A voltage typed in any decimal unit is the same quantity as typed in volts,
// so the region of a gate voltage equal to the threshold does not depend on it.
TEST(MosfetSaturation, TheRegionDoesNotDependOnTheUnitTyped) {
    struct Spelling {
        const char* volts;
        std::vector<const char*> others;
    };
    const Spelling spellings[] = {
        {"0.7 V", {"700 mV", "0.0007 kV", "700000 uV", "7e2 mV", "0.7"}},
        {"0.33 V", {"330 mV", "330000 \u00B5V", "0.00033 kV"}},
        {"1.1 V", {"1100 mV", "1.1e6 uV"}},
        {"0.086 V", {"86 mV", "86000 uV"}},
        {"2.9 V", {"2900 mV"}},
    };
    const auto run = [](const char* vgs, const char* vth) {
        const vo::Response r =
            compute("mosfet_saturation", {text_input("kn", "0.0002"), text_input("WL", "10"), text_input("VGS", vgs),
                                          text_input("VTH", vth), text_input("VDS", "5 V")});
        return r.outcome + " " + r.message;
    };
    for (const Spelling& s : spellings) {
        const std::string off = run(s.volts, s.volts);
        EXPECT_NE(off.find("the transistor is off"), std::string::npos) << s.volts << ": " << off;
        for (const char* other : s.others) {
            EXPECT_EQ(run(other, s.volts), off) << other << " against " << s.volts;
            EXPECT_EQ(run(s.volts, other), off) << s.volts << " against " << other;
        }
    }
}

TEST(MosfetSaturation, ZeroGateVoltagePassesTheCheck) {
    // A depletion device conducts at VGS = 0: the overdrive is checked
    // against the larger of VGS and VTH, never against a zero.
    const auto r = dispatch("mosfet_saturation", {{"kn", 0.001}, {"WL", 2.0}, {"VGS", 0.0}, {"VTH", -1.0}, {"VDS", 5.0}});
    EXPECT_EQ(output(r, "ID"), 0.001);
    EXPECT_EQ(output(r, "VOV"), 1.0);
    EXPECT_EQ(output(r, "gm"), 0.002);
    EXPECT_EQ(residual(r), 0.0);
}

TEST(MosfetSaturation, NaNVoltagePassesTheRegionTestsAndFailsTheCheck) {
    const auto r = dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", 10.0}, {"VGS", kNaN}, {"VTH", 0.7}, {"VDS", 5.0}});
    EXPECT_TRUE(std::isnan(output(r, "ID")));
    EXPECT_TRUE(std::isnan(residual(r)));
}

TEST(MosfetSaturation, ValidatesOnlyTheDeviceParameters) {
    EXPECT_EQ(refusal(dispatch("mosfet_saturation", {{"kn", 0.0}, {"WL", 10.0}, {"VGS", 2.0}, {"VTH", 0.7}, {"VDS", 5.0}})),
              "kn must be positive");
    EXPECT_EQ(refusal(dispatch("mosfet_saturation", {{"kn", 0.0}, {"WL", -1.0}, {"VGS", 2.0}, {"VTH", 0.7}, {"VDS", 5.0}})),
              "kn must be positive");
    EXPECT_EQ(refusal(dispatch("mosfet_saturation", {{"kn", 0.0002}, {"WL", kInf}, {"VGS", 2.0}, {"VTH", 0.7}, {"VDS", 5.0}})),
              "WL must be positive");
}

// ---------------------------------------------------------------- bjt_divider_bias

vo::NativeResult bjt(double VCC, double R1, double R2, double RC, double RE, double beta, double VBE) {
    return dispatch("bjt_divider_bias",
                    {{"VCC", VCC}, {"R1", R1}, {"R2", R2}, {"RC", RC}, {"RE", RE}, {"beta", beta}, {"VBE", VBE}});
}

TEST(BjtDividerBias, WorkedExample) {
    const auto r = bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 100.0, 0.7);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"IC", "IC_mA", "IB", "IE", "VB", "VE", "VC", "VCE"}));
    EXPECT_EQ(output(r, "IC"), 0.0014240153085632277);
    EXPECT_EQ(output(r, "IC_mA"), 1.4240153085632277);
    EXPECT_EQ(output(r, "IB"), 1.4240153085632277e-05);
    EXPECT_EQ(output(r, "IE"), 0.00143825546164886);
    EXPECT_EQ(output(r, "VB"), 2.13825546164886);
    EXPECT_EQ(output(r, "VE"), 1.43825546164886);
    EXPECT_EQ(output(r, "VC"), 6.87354488917238);
    EXPECT_EQ(output(r, "VCE"), 5.43528942752352);
    // The base-node balance is within VB's own rounding.
    EXPECT_EQ(residual(r), 0.0);
}

TEST(BjtDividerBias, DocumentedChecksSolve) {
    const auto rc = bjt(12.0, 10000.0, 2200.0, 5030.0, 1000.0, 100.0, 0.7);
    EXPECT_EQ(output(rc, "IC"), 0.0014240153085632277);  // RC does not move the bias point
    EXPECT_EQ(output(rc, "VCE"), 3.3989475362781043);
    const auto r2 = bjt(12.0, 10000.0, 3110.0, 3600.0, 1000.0, 100.0, 0.7);
    EXPECT_EQ(output(r2, "IC_mA"), 2.0766523269456396);
    EXPECT_EQ(output(r2, "VCE"), 2.426632772780602);
    for (const auto& r : {bjt(13.0, 10000.0, 2200.0, 3600.0, 1000.0, 100.0, 0.7),
                          bjt(12.0, 11000.0, 2200.0, 3600.0, 1000.0, 100.0, 0.7),
                          bjt(12.0, 10000.0, 2200.0, 3600.0, 2000.0, 100.0, 0.7),
                          bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 101.0, 0.7),
                          bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 100.0, 1.06)})
        EXPECT_LE(residual(r), 1e-9);
}

TEST(BjtDividerBias, CutOffAndSaturationAreRefused) {
    const char* cut_off = "the base-emitter junction is not forward biased: the transistor is cut off";
    const char* saturated = "VCE would be below 0.2 V: the transistor is saturated and the active-region model does not apply";
    EXPECT_EQ(refusal(bjt(12.0, 1000.0, 10000.0, 10000.0, 100.0, 200.0, 0.7)), saturated);
    EXPECT_EQ(refusal(bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 100.0, 3.0)), cut_off);
    // VBE equal to the Thevenin voltage makes IB exactly 0, which is refused as well.
    const double VTH = (12.0 * 2200.0) / (10000.0 + 2200.0);
    EXPECT_EQ(refusal(bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 100.0, VTH)), cut_off);
}

TEST(BjtDividerBias, VCEOfExactlyTwoTenthsPasses) {
    // This circuit lands on VCE = 0.2 exactly; the test is strictly below.
    const auto ok = bjt(1.0, 1.0, 3.0, 2.0, 2.0, 3.0, 0.25);
    EXPECT_EQ(output(ok, "VCE"), 0.2);
    EXPECT_LE(residual(ok), 1e-9);
    EXPECT_EQ(refusal(bjt(1.0, 1.0, 3.0, 2.000001, 2.0, 3.0, 0.25)),
              "VCE would be below 0.2 V: the transistor is saturated and the active-region model does not apply");
}

TEST(BjtDividerBias, ValidationOrder) {
    EXPECT_EQ(refusal(bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 100.0, 0.0)), "VBE must be positive");
    EXPECT_EQ(refusal(bjt(12.0, 10000.0, 2200.0, 3600.0, 1000.0, 0.0, 0.7)), "beta must be positive");
    EXPECT_EQ(refusal(bjt(12.0, 10000.0, -1.0, 3600.0, 0.0, 0.0, 0.0)), "R2 must be positive");
    EXPECT_EQ(refusal(bjt(kNaN, -1.0, 2200.0, 3600.0, 1000.0, 100.0, 0.7)), "VCC must be positive");
}

TEST(BjtDividerBias, MissingInputGivesNoAnswer) {
    const auto r = dispatch("bjt_divider_bias",
                            {{"VCC", 12.0}, {"R1", 10000.0}, {"R2", 2200.0}, {"RC", 3600.0}, {"RE", 1000.0}, {"VBE", 0.7}});
    EXPECT_TRUE(std::holds_alternative<vo::NativeNothing>(r));
}

}  // namespace
}  // namespace ee
