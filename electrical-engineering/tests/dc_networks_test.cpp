// The voltage divider, the Wheatstone bridge and the wye-delta
// transformations through the dispatcher (body, wrapper and self-check
// together) and through the engine, with the digits of the worked examples.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/dc/networks.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybudget.h"

namespace ee {
namespace {

using namespace proc_test;

bool flag_output(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v.is_bool() && v.as_bool();
    ADD_FAILURE() << "no output " << name;
    return false;
}

// ---------------------------------------------------------------- voltage_divider

vo::NativeResult divider(double Vin, double R1, double R2) {
    return dispatch("voltage_divider", {{"Vin", Vin}, {"R1", R1}, {"R2", R2}});
}

TEST(DcNetworks, DividerExamplesGiveTheirDigits) {
    const struct {
        double Vin, R1, R2, Vout, I;
    } cases[] = {
        {12.0, 1000.0, 2000.0, 8.0, 0.004},
        {5.0, 10000.0, 10000.0, 2.5, 0.00025},
        {-12.0, 1000.0, 2000.0, -8.0, -0.004},
        {0.0, 1000.0, 2000.0, 0.0, 0.0},  // the scale falls back to 1e-300
    };
    for (const auto& c : cases) {
        const auto r = divider(c.Vin, c.R1, c.R2);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"Vout", "I"}));
        EXPECT_EQ(output(r, "Vout"), c.Vout) << c.Vin;
        EXPECT_EQ(output(r, "I"), c.I) << c.Vin;
        EXPECT_LE(residual(r), 1e-15) << c.Vin;
    }
    EXPECT_EQ(residual(divider(0.0, 1000.0, 2000.0)), 0.0);
}

TEST(DcNetworks, ADividerNeverGainsOverAGrid) {
    for (double r1 : {1.0, 4.7e3, 1e6})
        for (double r2 : {1.0, 10e3, 1e6}) {
            const auto r = divider(10.0, r1, r2);
            EXPECT_LE(output(r, "Vout"), 10.0);
            EXPECT_GT(output(r, "Vout"), 0.0);
            EXPECT_LE(residual(r), 1e-12) << r1 << " " << r2;
        }
}

TEST(DcNetworks, DividerRefusesResistorsInOrderButNotTheSupply) {
    EXPECT_EQ(refusal(divider(12.0, 1000.0, 0.0)), "R2 must be positive");
    EXPECT_EQ(refusal(divider(12.0, -1.0, 0.0)), "R1 must be positive");
    EXPECT_EQ(refusal(divider(12.0, kInf, 1.0)), "R1 must be positive");
    EXPECT_EQ(refusal(divider(12.0, 1.0, kNaN)), "R2 must be positive");
    // A supply that is not finite gives outputs past the doubles, refused by
    // the first one's name.
    EXPECT_EQ(refusal(divider(kInf, 1000.0, 2000.0)),
              "Vout is beyond the largest number double precision holds (about 1.8e308 V)");
}

// ---------------------------------------------------------------- wheatstone_bridge

vo::NativeResult bridge(double Vs, double R1, double R2, double R3, double R4) {
    return dispatch("wheatstone_bridge", {{"Vs", Vs}, {"R1", R1}, {"R2", R2}, {"R3", R3}, {"R4", R4}});
}

TEST(DcNetworks, BridgeExampleGivesItsDigits) {
    const auto r = bridge(10.0, 100.0, 200.0, 150.0, 250.0);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"Vout", "balanced", "R4_balance"}));
    EXPECT_EQ(output(r, "Vout"), 0.4166666666666663);
    EXPECT_FALSE(flag_output(r, "balanced"));
    EXPECT_EQ(output(r, "R4_balance"), 300.0);
    EXPECT_LE(residual(r), 1e-15);
}

TEST(DcNetworks, ABalancedBridgeGivesExactlyZero) {
    const auto r = bridge(10.0, 100.0, 200.0, 150.0, 300.0);
    EXPECT_EQ(output(r, "Vout"), 0.0);
    EXPECT_TRUE(flag_output(r, "balanced"));
    EXPECT_EQ(output(r, "R4_balance"), 300.0);
    EXPECT_EQ(residual(r), 0.0);
}

TEST(DcNetworks, BalanceAdmitsNoMismatchOfTheTypedArms) {
    // R1 = R2 = R3 = 1: R4 itself is the mismatch of R1 R4 against R2 R3. One
    // unit in the last place is typed 1.0000000000000002, and no decimal that
    // reads as it is 1; one part in 1e13 is a mismatch too.
    EXPECT_FALSE(flag_output(bridge(1.0, 1.0, 1.0, 1.0, 1.0 + 0x1p-52), "balanced"));
    EXPECT_FALSE(flag_output(bridge(1.0, 1.0, 1.0, 1.0, 1.0 + 1e-13), "balanced"));
    EXPECT_FALSE(flag_output(bridge(1.0, 1.0, 1.0, 1.0, 1.0 + 5e-13), "balanced"));
}

TEST(DcNetworks, TheSupplyScalesTheOutputOnly) {
    const auto base = bridge(10.0, 100.0, 200.0, 150.0, 250.0);
    const auto negative = bridge(-10.0, 100.0, 200.0, 150.0, 250.0);
    const auto zero = bridge(0.0, 100.0, 200.0, 150.0, 250.0);
    EXPECT_EQ(output(negative, "Vout"), -output(base, "Vout"));
    EXPECT_EQ(output(zero, "Vout"), 0.0);
    EXPECT_EQ(output(zero, "R4_balance"), 300.0);
    EXPECT_FALSE(flag_output(zero, "balanced"));
    EXPECT_LE(residual(zero), 1e-15);
    EXPECT_FALSE(residual(bridge(kNaN, 100.0, 200.0, 150.0, 250.0)) <= 1e-9);
}

// The work the body charges is the steps it computes: four comparisons of
// the arms with zero; then, unless the bridge is balanced, the six steps of
// the output and the two of the balancing arm. The balance itself is decided
// on the typed decimals and charges nothing.
TEST(DcNetworks, BridgeChargesTheStepsItComputes) {
    const auto charged = [](double R4) {
        const vo::Value args[] = {vo::Value(10.0), vo::Value(100.0), vo::Value(200.0), vo::Value(150.0),
                                  vo::Value(R4)};
        const std::uint64_t before = vo::work_budget().counter;
        const vo::PyResult r = vo::run_body([&] { return wheatstone_bridge(args); });
        EXPECT_TRUE(r);
        return vo::work_budget().counter - before;
    };
    EXPECT_EQ(charged(300.0), 4u);
    EXPECT_EQ(charged(250.0), 12u);
}

TEST(DcNetworks, BridgeRefusesTheFirstBadArm) {
    EXPECT_EQ(refusal(bridge(10.0, 100.0, 200.0, 0.0, 250.0)), "R3 must be positive");
    EXPECT_EQ(refusal(bridge(10.0, 100.0, 0.0, 0.0, 250.0)), "R2 must be positive");
    EXPECT_EQ(refusal(bridge(10.0, 100.0, 200.0, 150.0, -kInf)), "R4 must be positive");
}

// ---------------------------------------------------------------- wye_to_delta / delta_to_wye

vo::NativeResult wye(double Ra, double Rb, double Rc) {
    return dispatch("wye_to_delta", {{"Ra", Ra}, {"Rb", Rb}, {"Rc", Rc}});
}

vo::NativeResult delta(double Rab, double Rbc, double Rca) {
    return dispatch("delta_to_wye", {{"Rab", Rab}, {"Rbc", Rbc}, {"Rca", Rca}});
}

TEST(DcNetworks, WyeToDeltaExampleGivesItsDigits) {
    const auto r = wye(5.0, 10.0, 20.0);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"Rab", "Rbc", "Rca"}));
    EXPECT_EQ(output(r, "Rab"), 17.5);
    EXPECT_EQ(output(r, "Rbc"), 70.0);
    EXPECT_EQ(output(r, "Rca"), 35.0);
    EXPECT_LE(residual(r), 1e-15);
    const auto equal = wye(1000.0, 1000.0, 1000.0);
    for (const char* name : {"Rab", "Rbc", "Rca"}) EXPECT_EQ(output(equal, name), 3000.0);
}

TEST(DcNetworks, DeltaToWyeExampleGivesItsDigits) {
    const auto r = delta(10.0, 20.0, 30.0);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"Ra", "Rb", "Rc"}));
    EXPECT_EQ(output(r, "Ra"), 5.0);
    EXPECT_EQ(output(r, "Rb"), 3.3333333333333335);
    EXPECT_EQ(output(r, "Rc"), 10.0);
    EXPECT_EQ(residual(r), 0.0);
    const auto equal = delta(3000.0, 3000.0, 3000.0);
    for (const char* name : {"Ra", "Rb", "Rc"}) EXPECT_EQ(output(equal, name), 1000.0);
}

TEST(DcNetworks, TheTwoTransformationsUndoEachOtherOverAGrid) {
    for (double a : {1e-3, 1.0, 470.0})
        for (double b : {2.2, 1e3})
            for (double c : {0.5, 1e6}) {
                const auto d = wye(a, b, c);
                EXPECT_LE(residual(d), 1e-12);
                const auto back = delta(output(d, "Rab"), output(d, "Rbc"), output(d, "Rca"));
                EXPECT_LE(residual(back), 1e-12);
                EXPECT_NEAR(output(back, "Ra") / a, 1.0, 1e-12);
                EXPECT_NEAR(output(back, "Rb") / b, 1.0, 1e-12);
                EXPECT_NEAR(output(back, "Rc") / c, 1.0, 1e-12);
            }
}

TEST(DcNetworks, TransformationsRefuseTheFirstBadResistance) {
    EXPECT_EQ(refusal(wye(5.0, 0.0, 20.0)), "Rb must be a positive resistance");
    EXPECT_EQ(refusal(wye(0.0, 0.0, 20.0)), "Ra must be a positive resistance");
    EXPECT_EQ(refusal(wye(5.0, 10.0, kNaN)), "Rc must be a positive resistance");
    EXPECT_EQ(refusal(wye(kInf, 10.0, 20.0)), "Ra must be a positive resistance");
    EXPECT_EQ(refusal(delta(0.0, -5.0, 30.0)), "Rab must be a positive resistance");
    EXPECT_EQ(refusal(delta(10.0, 20.0, kInf)), "Rca must be a positive resistance");
}

TEST(DcNetworks, ArmsAtTheEdgesOfTheFloatRangeAreComputed) {
    // The products of two arms would overflow or underflow; the arms are
    // scaled by a power of two first, so the answers are those of 1 ohm arms.
    for (const double r : {1e200, 1e-200, 1e-300, 1e300}) {
        const auto d = wye(r, r, r);
        for (const char* name : {"Rab", "Rbc", "Rca"}) EXPECT_DOUBLE_EQ(output(d, name), 3 * r) << r;
        EXPECT_LE(residual(d), 1e-12) << r;
        const auto y = delta(r, 2 * r, 3 * r);
        EXPECT_DOUBLE_EQ(output(y, "Ra"), r / 2) << r;
        EXPECT_DOUBLE_EQ(output(y, "Rb"), r / 3) << r;
        EXPECT_DOUBLE_EQ(output(y, "Rc"), r) << r;
        EXPECT_LE(residual(y), 1e-12) << r;
    }
}

double shared_check(const vo::Value& in, const vo::Value& out, bool delta_given) {
    const vo::PyResult r = vo::run_body([&] { return delta_wye_check(in, out, vo::Value(delta_given)); });
    return r ? r->as_float() : kNaN;
}

TEST(DcNetworks, TheSharedCheckReadsTheGivenSideFromTheInputs) {
    const vo::Value wye_side = floats({{"Ra", 5.0}, {"Rb", 10.0}, {"Rc", 20.0}});
    const vo::Value delta_side = floats({{"Rab", 17.5}, {"Rbc", 70.0}, {"Rca", 35.0}});
    EXPECT_EQ(shared_check(wye_side, delta_side, false), 0.0);
    // With the flag the other way the inputs hold no Rab: a Key error.
    EXPECT_TRUE(std::isnan(shared_check(wye_side, delta_side, true)));
    // The worst pair counts, not the sum: Rca off by 10% moves two pairs.
    const double off = shared_check(wye_side, floats({{"Rab", 17.5}, {"Rbc", 70.0}, {"Rca", 38.5}}), false);
    EXPECT_GT(off, 0.01);
    EXPECT_LT(off, 0.1);
}

// ---------------------------------------------------------------- through the engine

TEST(DcNetworks, TheEngineNamesTheCapabilityInARefusal) {
    const vo::Response d = compute("voltage_divider", {text_input("Vin", "12 V"), text_input("R1", "1 kohm"),
                                                       text_input("R2", "0 ohm")});
    EXPECT_EQ(d.outcome, "INVALID_INPUT");
    EXPECT_EQ(d.message, "Voltage divider: R2 must be positive.");
    const vo::Response w = compute("wye_to_delta", {text_input("Ra", "5 ohm"), text_input("Rb", "0 ohm"),
                                                    text_input("Rc", "20 ohm")});
    EXPECT_EQ(w.message, "Wye-to-delta (T-to-Pi) resistor transformation: Rb must be a positive resistance.");
    const vo::Response b = compute("wheatstone_bridge", {text_input("Vs", "10 V"), text_input("R1", "100 ohm"),
                                                         text_input("R2", "200 ohm"), text_input("R3", "150 ohm")});
    EXPECT_EQ(b.outcome, "NEEDS_INPUT");
    const vo::Response s = compute("delta_to_wye", {text_input("Rab", "10 ohm"), text_input("Rbc", "20 ohm"),
                                                    text_input("Rca", "30 ohm")});
    EXPECT_EQ(s.outcome, "SOLVED");
}

}  // namespace
}  // namespace ee
