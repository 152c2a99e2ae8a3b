// The power balance of the self-check of dc_node_voltages, on circuit
// families at many scales: the power as solved passes, and a power a little
// more than a part in 1e9 off the exact power of the circuit as typed fails,
// whatever the node voltages beside it. Voltages far above the drops across
// the resistors (1 MV beside 1 mV) once let a power 1 % off pass.
#include <cmath>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "dc_oracle_support.h"
#include "decimal_support.h"
#include "procedure_support.h"
#include "procedures/dc/circuits.h"
#include "procedures/wrapper.h"

namespace ee::proc_test::dc_power_check {
namespace {

using vo::Value;

// A family of circuits: its parts with every source value scaled by 10^s and
// every resistance by 10^r.
using Family = std::vector<Part>;

std::vector<Family> families() {
    return {
        // A large voltage across a small resistor and a large one in series.
        {{'V', "V1", "1", "0", {1000, 0}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 6}}},
        {{'V', "V1", "1", "0", {1, 6}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 9}}},
        // A current source into resistors.
        {{'I', "I1", "0", "1", {1, -3}}, {'R', "R1", "1", "2", {1, 0}}, {'R', "R2", "2", "0", {1, 6}}},
        // A current source into a voltage source.
        {{'V', "V1", "1", "0", {10, 0}}, {'I', "I1", "0", "1", {2, 0}}, {'R', "R1", "1", "0", {100, 0}}},
        // Two sources and a bridge of everyday values.
        {{'V', "V1", "1", "0", {12, 0}},
         {'V', "V2", "3", "0", {-5, 0}},
         {'R', "R1", "1", "2", {1000, 0}},
         {'R', "R2", "2", "3", {2200, 0}},
         {'R', "R3", "2", "0", {470, 0}}},
        // A small source across a small resistor, high above ground: its
        // drop is a sliver of the node voltages.
        {{'V', "V1", "1", "0", {1, 6}},
         {'V', "V2", "2", "1", {1, -3}},
         {'R', "R1", "2", "1", {1, -3}},
         {'R', "R2", "1", "0", {1, 3}}},
        // The worked example.
        {{'V', "V1", "1", "0", {12, 0}}, {'R', "R1", "1", "2", {1000, 0}}, {'R', "R2", "2", "0", {2000, 0}}},
    };
}

Family scaled(const Family& family, int s, int r) {
    Family out = family;
    for (Part& p : out) p.value.exponent += p.kind == 'R' ? r : s;
    return out;
}

// The procedure's outputs with the power replaced.
Value with_power(const Value& outputs, double power) {
    return vo::new_dict({{Value("node_voltages"), item(outputs, "node_voltages")},
                         {Value("source_currents"), item(outputs, "source_currents")},
                         {Value("power_delivered"), Value(power)}});
}

TEST(DcPowerCheck, PassesThePowerAndFailsOneAPartIn1e9Off) {
    int cases = 0, right_failed = 0, wrong_passed = 0;
    for (const Family& family : families())
        for (const int s : {-6, 0, 3, 6})
            for (const int r : {-3, 0, 3, 6}) {
                const Family parts = scaled(family, s, r);
                const auto exact = exact_run(parts);
                ASSERT_TRUE(exact.has_value());
                const std::string text = netlist_text(parts);
                const Value inputs = vo::new_dict({{Value("netlist"), Value(text)}});
                const Value args[] = {Value(text)};
                const Value outputs = dc_node_voltages(args);
                ++cases;
                const double check = dc_node_voltages_check(inputs, outputs).as_float();
                if (!(check <= 1e-9)) {
                    if (++right_failed <= 5) ADD_FAILURE() << text << ": the answer's residual is " << check;
                }
                for (const double off : {1.2e-9, -1.2e-9, 1e-6, -1e-3}) {
                    const double wrong = nearest_double(exact->power * (1 + mpq_class(off)));
                    const double residual = dc_node_voltages_check(inputs, with_power(outputs, wrong)).as_float();
                    if (!(residual > 1e-9) && ++wrong_passed <= 8)
                        ADD_FAILURE() << text << ": a power " << off << " off passes with " << residual;
                }
            }
    EXPECT_EQ(right_failed, 0) << "of " << cases;
    EXPECT_EQ(wrong_passed, 0) << "of " << 4 * cases << " wrong powers";
}

}  // namespace
}  // namespace ee::proc_test::dc_power_check
