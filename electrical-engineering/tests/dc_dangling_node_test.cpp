// Nodes beside resistances up to 1e300 ohm: a node that hangs off the
// circuit through such a resistor carries no current and sits at its
// neighbour's voltage, however small that is; a node reached only through
// such resistors from ground is floating as good as typed. Each node voltage
// is judged against the exact solution of the circuit as typed: within a
// part in 1e9 of itself, 0 only where it is 0, or refused in words where it
// lies below the normal doubles. 1 V across 100 ohm and 1e-24 ohm, with
// 1e300 ohm on to node 3, once gave node 3 at 0 V for 1e-26 V.
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "mpfr_support.h"
#include "procedure_support.h"

namespace ee::proc_test::dc_dangling_node {
namespace {

// What is wrong with the answer for a circuit, or nothing.
std::string answer_wrong(const std::vector<Part>& parts) {
    const auto exact = exact_run(parts);
    if (!exact) return "no exact solution";
    const std::string text = netlist_text(parts);
    const vo::Response r = compute("dc_node_voltages", {text_input("netlist", text.c_str())});
    bool below = false;
    for (const auto& [node, v] : exact->volts) below = below || (v != 0 && std::fabs(nearest_double(v)) < DBL_MIN);
    if (below) return r.outcome == "OUT_OF_SCOPE" ? "" : "answered a voltage below the doubles: " + r.outcome;
    if (r.outcome != "SOLVED") return r.outcome + " " + r.message;
    for (const vo::OutputValue& out : r.values) {
        if (out.name != "node_voltages") continue;
        for (const auto& [node, v] : out.value.as_object()) {
            const double got = std::strtod(std::string(v.number_text()).c_str(), nullptr);
            const mpq_class& want = exact->volts.at(node);
            const bool right = want == 0 ? got == 0.0 : abs(mpq_class(got) - want) <= abs(want) / 1000000000;
            if (!right) return "node " + node + " " + std::string(v.number_text()) + " V, exactly " + want.get_str();
        }
    }
    return "";
}

// A divider fed by a voltage or current source, with one or two nodes
// hanging off its middle through resistances of 1e100 to 1e307 ohm, beside
// a path of huge resistors to ground and a pair that nothing drives.
TEST(DcDanglingNodes, HangingNodesSitAtTheirNeighboursVoltage) {
    std::mt19937 random(20261215);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Tally tally;
    for (int k = 0; k < 400; ++k) {
        const Decimal source{pick(1, 99), pick(-6, 6)};
        const Decimal upper{pick(1, 99), pick(-3, 6)};
        const Decimal lower{pick(1, 99), pick(-45, 0)};
        const Decimal hanging{pick(1, 9), pick(200, 307)};
        std::vector<Part> parts = {
            k % 3 == 0 ? Part{'I', "I1", "0", "1", source} : Part{'V', "V1", "1", "0", source},
            {'R', "R1", "1", "2", upper},
            {'R', "R2", "2", "0", lower},
            {'R', "R3", "2", "3", hanging},
        };
        if (k % 2 == 0) parts.push_back({'R', "R4", "3", "4", {pick(1, 9), pick(100, 300)}});
        // A second path to ground of two huge resistors, and a loop of them
        // that nothing drives: its nodes are exactly 0.
        if (k % 4 == 1) {
            parts.push_back({'R', "R5", "1", "5", {pick(1, 9), pick(200, 300)}});
            parts.push_back({'R', "R6", "5", "0", {pick(1, 9), pick(200, 300)}});
        }
        if (k % 4 == 3) {
            parts.push_back({'R', "R7", "6", "7", {pick(1, 9), pick(200, 300)}});
            parts.push_back({'R', "R8", "7", "0", {pick(1, 9), pick(-300, 300)}});
        }
        tally.add(netlist_text(parts), answer_wrong(parts));
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
}

TEST(DcDanglingNodes, TheReportedCircuit) {
    const std::vector<Part> parts = {{'V', "V1", "1", "0", {1, 0}},
                                     {'R', "R1", "1", "2", {100, 0}},
                                     {'R', "R2", "2", "0", {1, -24}},
                                     {'R', "R3", "2", "3", {1, 300}}};
    EXPECT_EQ(answer_wrong(parts), "");
}

}  // namespace
}  // namespace ee::proc_test::dc_dangling_node
