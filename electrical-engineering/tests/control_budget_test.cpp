// The work budget units each control capability spends on a request: the
// loops that run on plain floats charge exactly the units of the runtime
// operations they stand for, so these counts are those of the Value forms.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"

namespace ee {
namespace {

using namespace control_test;

TEST(ControlBudget, EachRequestChargesTheUnitsOfItsSteps) {
    struct Case {
        const char* key;
        std::vector<In> inputs;
        std::uint64_t units;
    };
    const Case cases[] = {
        {"second_order_step", {{"zeta", 0.5}, {"wn", 4.0}}, 2256},
        {"second_order_step", {{"zeta", 0.79}, {"wn", 4.0}}, 2307},
        {"second_order_step", {{"zeta", 0.001}, {"wn", 1.0}}, 2157},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 3, 4, 5}}}, 1074},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, -5, -6}}}, 768},
        {"routh_hurwitz", {{"coefficients", Vec{1, 2, 1, 2}}}, 15},
        {"phase_margin", {{"num", Vec{4}}, {"den", Vec{1, 2, 0}}}, 1003},
        {"phase_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 2349},
        {"gain_margin", {{"num", Vec{10}}, {"den", Vec{1, 6, 5, 0}}}, 450},
        {"closed_loop_poles", {{"num", Vec{1}}, {"den", Vec{1, 10, 35, 50, 24}}}, 13180},
        {"closed_loop_poles", {{"num", Vec{1, 2}}, {"den", Vec{1, 3, 0}}, {"K", 4.0}}, 1482},
        {"steady_state_error", {{"num", Vec{10}}, {"den", Vec{1, 3, 2}}, {"input", "step"}}, 281},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = vo::work_budget().counter;
        dispatch(c.key, c.inputs);
        EXPECT_EQ(vo::work_budget().counter - before, c.units) << c.key;
    }
}

}  // namespace
}  // namespace ee
