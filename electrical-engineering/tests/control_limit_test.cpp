// Control requests under every work limit: a run stops at the same step as
// the runtime's operations would, whatever the loops compute on. Below the
// procedure's own units there is nothing to answer; from there to the
// check's end the outputs stand with no residual; past it, the whole answer.
// The units charged are always the limit's plus the one refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "sweep_sample.h"

namespace ee {
namespace {

using namespace control_test;

// The whole answer with the residual a check cut short leaves.
std::string without_residual(const std::string& answer) {
    // The search runs from the end, so the last "residual=" marks the cut and whatever follows it
    // is dropped with the number. An answer without that text gives npos: substr then keeps the
    // whole of it and the suffix is simply appended.
    const std::size_t at = answer.rfind("residual=");
    return answer.substr(0, at) + "residual=nan";
}

// Each row is run once without a limit, and that run supplies both texts the limited runs are
// compared with. The test therefore pins where a run stops and what it charges; it does not judge
// whether the numbers in the answer are right.
TEST(ControlLimits, EveryLimitStopsAtTheStepOfTheRuntime) {
    struct Case {
        const char* key;
        std::vector<In> inputs;
        // Equal to units where nothing is charged after the procedure, as in the 8, 8 row: no
        // limit then falls between the two and the cut answer is never expected. With 0 here and 5
        // units, even limit 0 expects the outputs.
        std::uint64_t body_units;  // the procedure's; the check's follow
        // The total charged by an unlimited run, compared exactly, so a change in what the
        // procedure or its check charges needs new numbers in this table.
        std::uint64_t units;
    };
    const Case cases[] = {
        {"second_order_step", {{"zeta", 0.5}, {"wn", 4.0}}, 2186, 2256},
        {"second_order_step", {{"zeta", 0.79}, {"wn", 4.0}}, 2237, 2307},
        {"second_order_step", {{"zeta", 0.001}, {"wn", 1.0}}, 2087, 2157},
        {"second_order_step", {{"zeta", 1e-9}, {"wn", 3.0}}, 1794, 1864},
        {"second_order_step", {{"zeta", 0.999999}, {"wn", 1e-3}}, 2557, 2627},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 3, 4, 5}}}, 39, 1026},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, -5, -6}}}, 20, 738},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 1, 2}}}, 8, 8},
        {"routh_hurwitz", {{"coefficients", Vec{0, 0, 2, -3}}}, 8, 89},
        {"routh_hurwitz", {{"coefficients", Vec{1, 0, 3}}}, 3, 3},
        {"routh_hurwitz", {{"coefficients", Vec{2, 7, 9, 5, 1, 0.5}}}, 50, 169239},
        {"routh_hurwitz", {{"coefficients", Vec{1, 1, 1, 1, 1, 1, 1, 1}}}, 16, 16},
        {"phase_margin", {{"num", Vec{4}}, {"den", Vec{1, 2, 0}}}, 986, 1003},
        {"phase_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 2330, 2349},
        {"phase_margin", {{"num", Vec{0.5}}, {"den", Vec{1, 1}}}, 337, 337},
        {"phase_margin", {{"num", Vec{1, 3}}, {"den", Vec{1, 2, 0, 0}}}, 4268, 4289},
        {"phase_margin", {{"num", Vec{2, 1}}, {"den", Vec{1, 4, 6, 4, 1}}}, 113162, 113162},
        {"phase_margin", {{"num", Vec{-3}}, {"den", Vec{1, 1, 0}}}, 986, 1003},
        {"phase_margin", {{"num", Vec{1e-3, 5}}, {"den", Vec{1, 0.5, 2, 0}}}, 236585, 236606},
        {"phase_margin", {{"num", Vec{0, 0, 8}}, {"den", Vec{0, 1, 3, 3, 1}}}, 2339, 2361},
        {"phase_margin", {{"num", Vec{1, 1}}, {"den", Vec{1, 0, 0}}}, 1005, 1024},
        {"gain_margin", {{"num", Vec{2, 1}}, {"den", Vec{1, 4, 6, 4, 1}}}, 1131, 1163},
        {"gain_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 429, 457},
        {"gain_margin", {{"num", Vec{1}}, {"den", Vec{1, 1}}}, 32, 32},
        {"bode_point", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}, {"w", 2.0}}, 16, 47},
        {"lead_compensator", {{"z", 1.0}, {"p", 10.0}}, 9, 29},
        {"controllability_observability", {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}}, 26, 57},
        {"controllability_observability", {{"A", Mat{{-1, 0}, {0, -2}}}, {"B", Vec{1, 0}}, {"C", Vec{1, 1}}}, 27, 60},
        {"controllability_observability",
         {{"A", Mat{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}}, {"B", Vec{0, 0, 1}}, {"C", Vec{4, 5, 1}}},
         117,
         239},
        {"controllability_observability",
         {{"A", Mat{{1, 2, 3, 4}, {0, -1, 5, 2}, {7, 0.5, -3, 1}, {2, 2, 2, -9}}},
          {"B", Vec{1, -1, 0.25, 3}},
          {"C", Vec{0.1, 0, -4, 2}}},
         312,
         628},
        {"controllability_observability", {{"A", Mat{{-3}}}, {"B", Vec{0}}, {"C", Vec{2}}}, 0, 5},
        {"controllability_observability", {{"A", Mat{{1e300, 1}, {1, 1e300}}}, {"B", Vec{1e10, 1}}, {"C", Vec{1, 1}}}, 28, 61},
        {"controllability_observability", {{"A", Mat{{0, 1}, {-2}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}}, 0, 0},
        {"state_space_to_tf", {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}, {"D", 0.0}}, 123, 324},
        {"state_space_to_tf",
         {{"A", Mat{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}}, {"B", Vec{0, 0, 1}}, {"C", Vec{4, 5, 1}}, {"D", 0.5}},
         484,
         843},
        {"state_space_to_tf", {{"A", Mat{{-1}}}, {"B", Vec{2}}, {"C", Vec{3}}, {"D", 0.0}}, 18, 97},
        {"state_space_to_tf",
         {{"A", Mat{{1e-13, 2}, {3, 4}}}, {"B", Vec{1, 1e-20}}, {"C", Vec{-0.0, 1}}, {"D", -2.5}},
         123,
         324},
        {"state_space_to_tf", {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1}}, {"D", 0.0}}, 0, 0},
        {"state_space_to_tf",
         {{"A", Mat{{1e300, 1e300}, {1e300, 1e300}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", 0.0}},
         123,
         324},
    };
    for (const Case& c : cases) {
        const LimitedRun full = run_limited(c.key, c.inputs, std::nullopt);
        // A wrong total is reported without ending the test, so the limits of this row are still
        // tried.
        EXPECT_EQ(full.charged, c.units) << c.key;
        const std::string cut = without_residual(full.answer);
        // The whole || condition chooses the step. Limits up to 3000 are visited one by one, and
        // the bound lies past c.units so that a run with units to spare is covered too: 3 units
        // give limits 0 to 5.
        for (std::uint64_t k = 0; k <= c.units + 2; k += k < 3000 || k + 300 > c.units ? 1 : 997) {
            // The limits beside the procedure's end and the check's are always run.
            const bool edge = k + 1 >= c.body_units && k <= c.body_units + 1;
            // Limits from c.units - 2 upward are not skipped here, whatever the sample says.
            // Adding to k again avoids wrapping for rows of 0 units.
            if (!sweep::taken(k) && !edge && k + 2 < c.units) continue;
            const LimitedRun run = run_limited(c.key, c.inputs, k);
            // A limit equal to a count is enough to finish that part. For 2186 and 2256, limit
            // 2185 expects "nothing", 2186 to 2255 the cut answer, and 2256 the full one.
            const std::string expected = k < c.body_units ? "nothing" : k < c.units ? cut : full.answer;
            // A mismatch ends the whole test, later rows included, since one misplaced stop would
            // likely repeat at many limits.
            ASSERT_EQ(run.answer, expected) << c.key << " limit " << k;
            // The refused unit is counted: with 8 units, limit 5 charges 6 and limit 7 charges 8.
            // From limit 8 on nothing is refused and the total stays 8.
            ASSERT_EQ(run.charged, std::min(k + 1, c.units)) << c.key << " limit " << k;
        }
    }
}

}  // namespace
}  // namespace ee
