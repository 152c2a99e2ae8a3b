// The DC capabilities over netlists and written-out systems, maximum power
// transfer and the current divider: through the dispatcher (body, wrapper
// and self-check together), through the checks alone, and through the engine.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "procedures/wrapper.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/pyboundary.h"

namespace ee::proc_test {
namespace {

using vo::Value;

// 12 V drives R1 and R2 in series, so 12 / 3000 = 4 mA flows and node 2 sits at 0.004 x 2000 = 8
// V. The expected values built on this netlist below follow from those two numbers.
const char* kExample = "V1 1 0 12; R1 1 2 1000; R2 2 0 2000";
using proc_test::kSingular;

// Each input goes in as a text argument, so the procedure has to parse the netlist itself.
// Malformed circuits can therefore be written as plain strings, and their refusals come back in
// the result like any answer.
vo::NativeResult texts(const char* key, std::vector<std::pair<const char*, const char*>> inputs) {
    vo::InputMap args;
    for (const auto& [name, text] : inputs) args.emplace(name, vo::CoercedArg::text(text));
    return native_dispatch(key, args);
}

vo::NativeResult netlist(const char* text) { return texts("dc_node_voltages", {{"netlist", text}}); }

vo::NativeResult equivalent(const char* key, const char* text, const char* a, const char* b) {
    return texts(key, {{"netlist", text}, {"node_a", a}, {"node_b", b}});
}

// Use the returned reference only while r is alive. The callers dump it within the same
// expression. ADD_FAILURE records the failure without leaving the function, so a missing name
// still needs something to return, and the static null value outlives the call.
const vo::Json& json_output(const vo::NativeResult& r, const std::string& name) {
    static const vo::Json none;
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v;
    ADD_FAILURE() << "no output " << name;
    return none;
}

// ---------------------------------------------------------------- dc_node_voltages

TEST(DcNodeVoltages, WorkedExampleChecksExactly) {
    // The source current is counted from the first node into the source, so a source that delivers
    // power shows a negative current: -0.004 A. The delivered power is 12 x 0.004 = 0.048 W.
    // Comparing the dumped text also pins the key order and the number format.
    const auto r = netlist(kExample);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"node_voltages", "source_currents", "power_delivered"}));
    EXPECT_EQ(json_output(r, "node_voltages").dump(), R"({"1":12.0,"2":8.0})");
    EXPECT_EQ(json_output(r, "source_currents").dump(), R"({"V1":-0.004})");
    EXPECT_EQ(output(r, "power_delivered"), 0.048);
    EXPECT_EQ(residual(r), 0.0);
}

TEST(DcNodeVoltages, CircuitsWithoutVoltageSources) {
    // I1 drives 10 mA from ground into node 1, which sees 100 ohm in parallel with 200 + 300 ohm,
    // or 83.33 ohm. Node 1 is then at 0.8333 V and the power is 0.01 x 0.8333 = 0.008333 W. The
    // tolerance of 1e-17 is only a few spacings of doubles of that size.
    const auto r = netlist("I1 0 1 0.01; R1 1 0 100; R2 1 2 200; R3 2 0 300");
    EXPECT_EQ(json_output(r, "source_currents").dump(), "{}");
    EXPECT_NEAR(output(r, "power_delivered"), 0.008333333333333333, 1e-17);
    EXPECT_LE(residual(r), 1e-15);
    // With a source of 0 V every voltage, current and power is 0, so a relative error has nothing
    // to be scaled by. The residual must come out as 0, not as the NaN of 0 / 0, which would fail
    // the comparison.
    const auto zero = netlist("V1 1 0 0; R1 1 0 10");
    EXPECT_EQ(json_output(zero, "node_voltages").dump(), R"({"1":0.0})");
    EXPECT_EQ(output(zero, "power_delivered"), 0.0);
    EXPECT_EQ(residual(zero), 0.0);
}

TEST(DcNodeVoltages, GroundIsNeverAnOutputKey) {
    // Ground is the first node the netlist mentions here, so the test fails if nodes are collected
    // in order of appearance without leaving 0 out.
    const auto r = netlist("R1 0 1 100; V1 1 0 5");
    EXPECT_EQ(json_output(r, "node_voltages").dump(), R"({"1":5.0})");
}

TEST(DcNodeVoltages, RefusalsPassThrough) {
    // R2 joins nodes 3 and 4 with no path to ground. Any common voltage could be added to both
    // without changing a current, so the equations have no unique solution.
    EXPECT_EQ(refusal(netlist("V1 1 0 12; R1 1 2 1000; R2 3 4 2000")), kSingular);
    EXPECT_EQ(refusal(netlist("V1 1 0 12; R1 1 2 -5; R2 2 0 2000")), "resistor 'R1' must have a positive resistance");
}

// The check measures each equation; the outputs below are the worked example's, altered.
TEST(DcNodeVoltagesCheck, AlteredOutputsAreCaught) {
    const Value inputs = vo::new_dict({{Value("netlist"), Value(kExample)}});
    // Builds the claimed outputs with node 2, the power and the presence of node 2 open to change.
    // With node 2 at 8.001 V, R1 brings in 3.999 mA and R2 takes out 4.0005 mA. The 1.5 uA left
    // over, divided by the 24 mA of 12/1000 + 8/1000 + 8/2000, is the 6.25e-5 expected below.
    auto outputs = [](double v2, double power, bool with_node2) {
        std::vector<vo::ValuePair> volts = {{Value("1"), Value(12.0)}};
        if (with_node2) volts.emplace_back(Value("2"), Value(v2));
        return vo::new_dict({{Value("node_voltages"), vo::new_dict(volts)},
                             {Value("source_currents"), vo::new_dict({{Value("V1"), Value(-0.004)}})},
                             {Value("power_delivered"), Value(power)}});
    };
    EXPECT_EQ(dc_node_voltages_check(inputs, outputs(8.0, 0.048, true)).as_float(), 0.0);
    // A node missing from the claimed voltages costs a flat residual of 1, since there is no
    // voltage from which to work out its currents.
    EXPECT_EQ(dc_node_voltages_check(inputs, outputs(8.0, 0.048, false)).as_float(), 1.0);
    // A node's currents are measured against what its voltages drive through
    // each resistor, the power against what the resistors dissipate, beyond
    // what rounding in the voltages accounts for: node 2 off by 1 mV, or
    // 2 mW too much power (0.002 / 0.05), is far outside rounding.
    EXPECT_NEAR(dc_node_voltages_check(inputs, outputs(8.001, 0.048, true)).as_float(), 6.25e-5, 0.01e-5);
    // The voltages are the right ones here, so the node equations balance and the residual comes
    // from the power alone.
    EXPECT_NEAR(dc_node_voltages_check(inputs, outputs(8.0, 0.05, true)).as_float(), 0.04, 1e-12);
}

// ---------------------------------------------------------------- Thevenin and Norton

TEST(TheveninEquivalent, WorkedExampleAndSwappedTerminals) {
    // With no load, node 2 is at 8 V. With the source replaced by a short, R1 and R2 lie in
    // parallel between the terminals: 1000 x 2000 / 3000 = 666.67 ohm.
    const auto r = equivalent("thevenin_equivalent", kExample, "2", "0");
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"Vth", "Rth"}));
    EXPECT_DOUBLE_EQ(output(r, "Vth"), 8.0);
    EXPECT_DOUBLE_EQ(output(r, "Rth"), 2000.0 / 3.0);
    EXPECT_LE(residual(r), 1e-15);
    // Swapping the terminals must flip the sign of the voltage exactly, while the resistance is
    // only held to rounding.
    const auto swapped = equivalent("thevenin_equivalent", kExample, "0", "2");
    EXPECT_EQ(output(swapped, "Vth"), -output(r, "Vth"));
    EXPECT_NEAR(output(swapped, "Rth"), output(r, "Rth"), 1e-12);
}

TEST(TheveninEquivalent, LadderAndCurrentSource) {
    // Unloaded, R3 + R4 = 250 ohm lies across R2, which puts node 2 at 4.1667 V and node 3 at
    // 200/250 of that, 3.3333 V. Looking back from node 3 with the source shorted, 100 in parallel
    // with 100 gives 50, plus 50 gives 100, and in parallel with 200 that is 66.67 ohm.
    const auto r = equivalent("thevenin_equivalent", "V1 1 0 10; R1 1 2 100; R2 2 0 100; R3 2 3 50; R4 3 0 200", "3", "0");
    EXPECT_NEAR(output(r, "Vth"), 10.0 / 3.0, 1e-14);
    EXPECT_NEAR(output(r, "Rth"), 200.0 / 3.0, 1e-12);
    EXPECT_LE(residual(r), 1e-14);
    // A current source is replaced by an open circuit when the resistance is found, so only R1
    // remains between the terminals. The open voltage is 0.01 x 100 = 1 V.
    const auto i = equivalent("thevenin_equivalent", "I1 0 1 0.01; R1 1 0 100", "1", "0");
    EXPECT_DOUBLE_EQ(output(i, "Vth"), 1.0);
    EXPECT_DOUBLE_EQ(output(i, "Rth"), 100.0);
}

TEST(TheveninEquivalent, BalancedBridgeGivesExactlyZero) {
    // Both dividers halve the 10 V, so nodes 2 and 3 are each at 5 V. The comparison is exact: a
    // rounding remainder in either node voltage would appear as a small false Vth. The resistance
    // is two pairs of 100 ohm in parallel, joined in series: 50 + 50 = 100.
    const auto r = equivalent("thevenin_equivalent", "V1 1 0 10; R1 1 2 100; R2 2 0 100; R3 1 3 100; R4 3 0 100", "2", "3");
    EXPECT_EQ(output(r, "Vth"), 0.0);
    EXPECT_DOUBLE_EQ(output(r, "Rth"), 100.0);
    const auto n = equivalent("norton_equivalent", "V1 1 0 10; R1 1 2 100; R2 2 0 100; R3 1 3 100; R4 3 0 100", "2", "3");
    EXPECT_EQ(output(n, "In"), 0.0);
}

TEST(TheveninEquivalent, TerminalFaultsInOrder) {
    // Both procedures must give the same refusals in the same order: node_a is looked up first,
    // then node_b, and only then are the two compared. That is why "5" with "5" is reported as an
    // absent node and not as equal terminals.
    for (const char* key : {"thevenin_equivalent", "norton_equivalent"}) {
        EXPECT_EQ(refusal(equivalent(key, kExample, "5", "0")), "node 5 is not in the circuit");
        EXPECT_EQ(refusal(equivalent(key, kExample, "5", "5")), "node 5 is not in the circuit");
        EXPECT_EQ(refusal(equivalent(key, kExample, "2", "7")), "node 7 is not in the circuit");
        EXPECT_EQ(refusal(equivalent(key, kExample, "2", "2")), "the two terminals must be different nodes");
        EXPECT_EQ(refusal(equivalent(key, "V1 1 0 12; R1 1 0 1000", "1", "0")),
                  "an ideal voltage source is across the terminals: the Thevenin resistance is 0");
        // The source need not be alone with its resistor: node 1 of the worked example is held at
        // 12 V whatever else hangs on it, so its resistance to ground is 0 and no finite Norton
        // current exists.
        EXPECT_EQ(refusal(equivalent(key, kExample, "1", "0")),
                  "an ideal voltage source is across the terminals: the Thevenin resistance is 0");
        // Node names are texts.
        EXPECT_EQ(refusal(equivalent(key, "V1 1 0 12; R1 1 02 1000; R2 02 0 2000", "2", "0")),
                  "node 2 is not in the circuit");
        // The terminals lie in the sound part of the circuit, yet the floating R2 between nodes 3
        // and 4 still makes the whole system unsolvable.
        EXPECT_EQ(refusal(equivalent(key, "V1 1 0 12; R1 1 2 1000; R2 3 4 2000", "2", "0")), kSingular);
        // The element lacks its value. Its text is quoted back in the message so that the user can
        // find it in a longer netlist.
        EXPECT_EQ(refusal(equivalent(key, "R1 1 0", "1", "0")),
                  "cannot read the element 'R1 1 0': write <name> <node> <node> <value>");
    }
}

TEST(NortonEquivalent, CurrentIsVthOverRth) {
    // In is 8 / 666.67 = 0.012 A. The same figure follows directly from shorting node 2 to ground,
    // which leaves 12 V across R1 alone: 12 / 1000.
    const auto r = equivalent("norton_equivalent", kExample, "2", "0");
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"In", "Rn"}));
    EXPECT_DOUBLE_EQ(output(r, "In"), 0.012);
    EXPECT_DOUBLE_EQ(output(r, "Rn"), 2000.0 / 3.0);
    EXPECT_LE(residual(r), 1e-15);
    EXPECT_DOUBLE_EQ(output(equivalent("norton_equivalent", kExample, "0", "2"), "In"), -0.012);
    // The ladder from the Thevenin test again: (10/3) / (200/3) = 0.05 A.
    EXPECT_NEAR(output(equivalent("norton_equivalent", "V1 1 0 10; R1 1 2 100; R2 2 0 100; R3 2 3 50; R4 3 0 200", "3", "0"), "In"),
                0.05, 1e-15);
}

TEST(TheveninNortonCheck, MeasuresBothSolves) {
    const Value inputs = vo::new_dict(
        {{Value("netlist"), Value(kExample)}, {Value("node_a"), Value("2")}, {Value("node_b"), Value("0")}});
    // Runs the check on a claimed pair with the inputs held fixed, so a change in the residual
    // comes from the claim alone.
    auto claim = [&](double Vth, double Rth) {
        return thevenin_norton_check(inputs, floats({{"Vth", Vth}, {"Rth", Rth}})).as_float();
    };
    EXPECT_LE(claim(8.0, 2000.0 / 3.0), 1e-15);
    // A wrong voltage counts in both terms, a wrong resistance in the second.
    EXPECT_GT(claim(8.1, 2000.0 / 3.0), 1e-4);
    // 700 ohm is 5 % above the true 666.67, so the residual has to stand far above rounding, here
    // over 1e-3.
    EXPECT_GT(claim(8.0, 700.0), 1e-3);
    // Rounding in the check's own solves is far below a claim a millionth off.
    EXPECT_GT(claim(8.0 * (1 + 1e-6), 2000.0 / 3.0), 1e-8);
    EXPECT_GT(claim(8.0, 2000.0 / 3.0 * (1 + 1e-6)), 1e-7);
    // A NaN claim must come through as NaN. Comparisons with NaN are false, so a residual that
    // merely kept the larger of its terms could drop it and report a match.
    EXPECT_TRUE(std::isnan(claim(NAN, 2000.0 / 3.0)));
}

// ---------------------------------------------------------------- nodal_voltages, mesh_currents

vo::NativeResult system(const char* key, std::vector<std::vector<double>> A, std::vector<double> b) {
    // The helper does not look at the shape. Rows of unequal length, a vector of the wrong length
    // and an empty matrix all go on to the procedure, which the shape tests below depend on.
    vo::InputMap args;
    args.emplace("A", vo::CoercedArg::matrix(std::move(A)));
    args.emplace("b", vo::CoercedArg::vector(std::move(b)));
    return native_dispatch(key, args);
}

TEST(NodalVoltages, WorkedExamples) {
    // Put back into the rows: 0.5 x 4.8 - 0.25 x 1.6 = 2 and -0.25 x 4.8 + 0.75 x 1.6 = 0. "first"
    // repeats the first entry of the solution as a plain number.
    const auto r = system("nodal_voltages", {{0.5, -0.25}, {-0.25, 0.75}}, {2, 0});
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"voltages", "first"}));
    EXPECT_EQ(json_output(r, "voltages").dump(), "[4.8,1.6]");
    EXPECT_EQ(output(r, "first"), 4.8);
    EXPECT_LE(residual(r), 1e-15);
    const auto m = system("mesh_currents", {{10, -4}, {-4, 8}}, {12, 0});
    EXPECT_EQ(output_names(m), (std::vector<std::string>{"currents", "first"}));
    // The eliminated right-hand side 0 - (-0.4 x 12) rounds up to
    // 4.800000000000001; the correction by the residual takes that back.
    EXPECT_EQ(json_output(m, "currents").dump(), "[1.5,0.75]");
    EXPECT_EQ(output(m, "first"), 1.5);
    EXPECT_LE(residual(m), 1e-15);
}

TEST(NodalVoltages, SmallAndZeroSystems) {
    const auto one = system("mesh_currents", {{4}}, {2});
    EXPECT_EQ(json_output(one, "currents").dump(), "[0.5]");
    // A right-hand side of zeros gives a zero solution, so the scale of the residual is 0 as well.
    // The answer must be a residual of 0 and not NaN.
    const auto zero = system("nodal_voltages", {{2, -1}, {-1, 2}}, {0, 0});
    EXPECT_EQ(json_output(zero, "voltages").dump(), "[0.0,0.0]");
    EXPECT_EQ(residual(zero), 0.0);
}

TEST(NodalVoltages, ShapeAndSingularity) {
    for (const char* key : {"nodal_voltages", "mesh_currents"}) {
        // The second row is twice the first, so elimination leaves a zero pivot.
        EXPECT_EQ(refusal(system(key, {{1, 2}, {2, 4}}, {1, 1})), kSingular);
        EXPECT_EQ(refusal(system(key, {{1, 0}, {0, 1}}, {1, 2, 3})), "the vector needs 2 entries, one per row of the matrix");
        EXPECT_EQ(refusal(system(key, {{1, 0, 0}, {0, 1, 0}}, {1, 2})), "the matrix must be square");
        // The number of rows matches the vector here, but the second row is one entry short. Each
        // row's length has to be tested, not just the first one's.
        EXPECT_EQ(refusal(system(key, {{1, 0}, {0}}, {1, 2})), "the matrix must be square");
        EXPECT_EQ(refusal(system(key, {}, {})),
                  "the matrix must be square and the vector must have one entry per row");
    }
}

TEST(NodalVoltagesCheck, WrongLengthAndWrongFirst) {
    // The system is the single equation 2 x = 4, with the solution 2, so each residual below can
    // be worked out by hand.
    const Value inputs = vo::new_dict({{Value("A"), vo::new_list({vo::new_float_list(std::vector<double>{2.0})})},
                                       {Value("b"), vo::new_float_list(std::vector<double>{4.0})}});
    auto outputs = [](std::vector<double> x, double first) {
        return vo::new_dict({{Value("voltages"), vo::new_float_list(x)}, {Value("first"), Value(first)}});
    };
    EXPECT_EQ(nodal_voltages_check(inputs, outputs({2.0}, 2.0)).as_float(), 0.0);
    EXPECT_EQ(nodal_voltages_check(inputs, outputs({2.0, 1.0}, 2.0)).as_float(), 1.0);
    // The row gives 2 x 2.2 = 4.4 against 4. The miss of 0.4 is divided by the sizes of both sides
    // together, 4.4 + 4 = 8.4.
    EXPECT_NEAR(nodal_voltages_check(inputs, outputs({2.2}, 2.2)).as_float(), 0.4 / 8.4, 1e-15);
    // "first" is only compared when it differs from the first entry.
    EXPECT_NEAR(nodal_voltages_check(inputs, outputs({2.0}, 3.0)).as_float(), 1.0 / 3.0, 1e-15);
}

// ---------------------------------------------------------------- max_power_transfer

TEST(MaxPowerTransfer, MatchedLoad) {
    // The load equals Rth, so Pmax = 12^2 / (4 x 6) = 6 W, and half of the source's power is lost
    // in Rth. Vth enters squared, which is why -12 V gives the same power further down.
    const auto r = dispatch("max_power_transfer", {{"Vth", 12}, {"Rth", 6}});
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"RL", "Pmax", "efficiency"}));
    EXPECT_EQ(output(r, "RL"), 6.0);
    EXPECT_EQ(output(r, "Pmax"), 6.0);
    EXPECT_EQ(output(r, "efficiency"), 0.5);
    EXPECT_EQ(residual(r), 0.0);
    EXPECT_EQ(output(dispatch("max_power_transfer", {{"Vth", -12}, {"Rth", 6}}), "Pmax"), 6.0);
    const auto zero = dispatch("max_power_transfer", {{"Vth", 0.0}, {"Rth", 6}});
    EXPECT_EQ(output(zero, "Pmax"), 0.0);
    EXPECT_EQ(residual(zero), 0.0);
}

TEST(MaxPowerTransfer, OverflowingPowerIsWithheld) {
    // Vth^2 / (4 Rth) passes the largest double: the refusal names Pmax.
    const auto r = dispatch("max_power_transfer", {{"Vth", 1e160}, {"Rth", 6}});
    EXPECT_EQ(refusal(r), "the maximum power Pmax is beyond the largest number double precision holds (about 1.8e308 W)");
}

TEST(MaxPowerTransfer, RthMustBePositive) {
    // Infinity and NaN get the same message as zero and negatives. A plain test for Rth <= 0 would
    // let both through.
    for (double Rth : {0.0, -6.0, kInf, kNaN})
        EXPECT_EQ(refusal(dispatch("max_power_transfer", {{"Vth", 12}, {"Rth", Rth}})), "Rth must be positive") << Rth;
}

// ---------------------------------------------------------------- current_divider

TEST(CurrentDivider, SplitsInverselyToResistance) {
    // I1 = 6 x 2 / (4 + 2) = 2 A: each branch takes the share set by the other branch's
    // resistance. Both then drop 8 V, which is what the check compares.
    const auto r = dispatch("current_divider", {{"I", 6}, {"R1", 4}, {"R2", 2}});
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"I1", "I2"}));
    EXPECT_EQ(output(r, "I1"), 2.0);
    EXPECT_EQ(output(r, "I2"), 4.0);
    EXPECT_EQ(residual(r), 0.0);
    const auto zero = dispatch("current_divider", {{"I", 0.0}, {"R1", 4}, {"R2", 2}});
    EXPECT_EQ(output(zero, "I1"), 0.0);
    EXPECT_EQ(residual(zero), 0.0);
    // A negative total only reverses the direction, so both branch currents change sign and keep
    // their sizes.
    const auto negative = dispatch("current_divider", {{"I", -6}, {"R1", 4}, {"R2", 2}});
    EXPECT_EQ(output(negative, "I1"), -2.0);
    EXPECT_LE(residual(negative), 1e-15);
}

TEST(CurrentDivider, OverflowingSumIsAnswered) {
    // I R2 and R1 + R2 both pass the largest double; the branch currents do
    // not, and neither does anything the check forms.
    const auto r = dispatch("current_divider", {{"I", 1e308}, {"R1", 1e308}, {"R2", 1e308}});
    EXPECT_EQ(output(r, "I1"), 5e307);
    EXPECT_EQ(output(r, "I2"), 5e307);
    EXPECT_LE(residual(r), 1e-15);
}

TEST(CurrentDivider, FirstBadResistorIsNamed) {
    EXPECT_EQ(refusal(dispatch("current_divider", {{"I", 6}, {"R1", 4}, {"R2", 0.0}})), "R2 must be positive");
    // With both resistors bad the message names R1, so the order of the tests is part of what the
    // user sees.
    EXPECT_EQ(refusal(dispatch("current_divider", {{"I", 6}, {"R1", 0.0}, {"R2", 0.0}})), "R1 must be positive");
}

TEST(CurrentDividerCheck, TermsScaleByCurrentAndVoltage) {
    // The right split has 2 A through 4 ohm and 4 A through 2 ohm, 8 V on both sides. The check
    // has one term for the sum of the currents and one for equal voltages, and the two altered
    // claims below upset one term each.
    const Value inputs = floats({{"I", 6.0}, {"R1", 4.0}, {"R2", 2.0}});
    EXPECT_EQ(current_divider_check(inputs, floats({{"I1", 2.0}, {"I2", 4.0}})).as_float(), 0.0);
    // Both branches at 8.8 V: only the sum is off, by 0.6 of 6 A.
    EXPECT_NEAR(current_divider_check(inputs, floats({{"I1", 2.2}, {"I2", 4.4}})).as_float(), 0.1, 1e-12);
    // Sum right, voltages 4 and 10 V apart by 6 over |I R1| = 24.
    EXPECT_NEAR(current_divider_check(inputs, floats({{"I1", 1.0}, {"I2", 5.0}})).as_float(), 6.0 / 24.0, 1e-12);
}

// ---------------------------------------------------------------- through the engine

TEST(DcEngine, WorkedExamplesSolve) {
    EXPECT_EQ(compute("dc_node_voltages", {text_input("netlist", kExample)}).outcome, "SOLVED");
    EXPECT_EQ(compute("thevenin_equivalent", {text_input("netlist", kExample), text_input("node_a", "2"),
                                              text_input("node_b", "0")})
                  .outcome,
              "SOLVED");
    // The engine puts the procedure's title in front of the refusal and a full stop behind it, so
    // the refusal texts themselves carry neither.
    const vo::Response refused = compute("norton_equivalent", {text_input("netlist", kExample), text_input("node_a", "2"),
                                                               text_input("node_b", "2")});
    EXPECT_EQ(refused.outcome, "INVALID_INPUT");
    EXPECT_EQ(refused.message, "Norton equivalent of a DC circuit between two nodes: the two terminals must be different nodes.");
}

}  // namespace
}  // namespace ee::proc_test
