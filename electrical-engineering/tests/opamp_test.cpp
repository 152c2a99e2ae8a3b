// Op-amp capabilities through the dispatcher: outputs, residuals and
// refusals. Residual digits that are not 0.0 were checked once against the
// same steps in CPython.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ee/model.h"
#include "procedure_support.h"
#include "procedures/opamp/opamp.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"

namespace ee {
namespace {

using vo::CoercedArg;
using vo::InputMap;

using proc_test::kInf;
using proc_test::kNaN;

InputMap number_args(const std::vector<std::pair<const char*, double>>& items) {
    InputMap out;
    for (const auto& [name, x] : items) out.emplace(name, CoercedArg::number(x));
    return out;
}

// The outputs as compact JSON, "name=value" joined by spaces, for one-line comparisons.
std::string outputs_text(const vo::ProcOutput& out) {
    std::string text;
    for (const auto& [name, value] : out.outputs) {
        if (!text.empty()) text += ' ';
        text += name + "=" + value.dump();
    }
    return text;
}

struct SolvedCase {
    const char* why;
    InputMap in;
    const char* outputs;
    double residual;  // exact; NaN means "check failed"
};

void expect_solved(const char* key, const SolvedCase& c) {
    const vo::NativeResult r = native_dispatch(key, c.in);
    ASSERT_EQ(r.index(), 2u) << key << ": " << c.why;
    const vo::ProcOutput& out = std::get<2>(r);
    EXPECT_EQ(outputs_text(out), c.outputs) << c.why;
    if (std::isnan(c.residual))
        EXPECT_TRUE(std::isnan(out.residual)) << c.why;
    else
        EXPECT_EQ(out.residual, c.residual) << c.why;
}

struct Refused {
    InputMap in;
    const char* message;
};

void expect_refused(const char* key, const Refused& c) {
    const vo::NativeResult r = native_dispatch(key, c.in);
    ASSERT_EQ(r.index(), 1u) << key << ": " << c.message;
    EXPECT_EQ(std::get<1>(r).message, c.message);
}

// ------------------------------------------------------------ inverting

TEST(InvertingAmplifier, Solves) {
    const SolvedCase cases[] = {
        {"worked example", number_args({{"Rin", 10000.0}, {"Rf", 47000.0}, {"Vin", 0.5}}), "gain=-4.7 Vout=-2.35", 0.0},
        {"zero input: term1 is 0 over the 1e-300 floor", number_args({{"Rin", 1000.0}, {"Rf", 1000.0}, {"Vin", 0.0}}),
         "gain=-1.0 Vout=0.0", 0.0},
        {"negative input is accepted", number_args({{"Rin", 1000.0}, {"Rf", 2000.0}, {"Vin", -1.5}}),
         "gain=-2.0 Vout=3.0", 0.0},
    };
    for (const SolvedCase& c : cases) expect_solved("inverting_amplifier", c);
    // A gain past the doubles is refused by its name.
    expect_refused("inverting_amplifier", {number_args({{"Rin", 1e-300}, {"Rf", 1e300}, {"Vin", 1.0}}),
                                           "gain is beyond the largest number double precision holds (about 1.8e308)"});
}

TEST(InvertingAmplifier, RefusesResistorsInOrder) {
    const Refused cases[] = {
        {number_args({{"Rin", 0.0}, {"Rf", 47000.0}, {"Vin", 0.5}}), "Rin must be positive"},
        {number_args({{"Rin", 10000.0}, {"Rf", 0.0}, {"Vin", 0.5}}), "Rf must be positive"},
        {number_args({{"Rin", 10000.0}, {"Rf", kNaN}, {"Vin", 0.5}}), "Rf must be positive"},
        {number_args({{"Rin", kInf}, {"Rf", 47000.0}, {"Vin", 0.5}}), "Rin must be positive"},
        {number_args({{"Rin", -1.0}, {"Rf", -1.0}, {"Vin", 0.5}}), "Rin must be positive"},
    };
    for (const Refused& c : cases) expect_refused("inverting_amplifier", c);
}

// ------------------------------------------------------------ non-inverting

TEST(NoninvertingAmplifier, Solves) {
    const SolvedCase cases[] = {
        {"worked example", number_args({{"Rg", 10000.0}, {"Rf", 90000.0}, {"Vin", 0.2}}), "gain=10.0 Vout=2.0", 0.0},
        {"negative input", number_args({{"Rg", 1000.0}, {"Rf", 3000.0}, {"Vin", -1.5}}), "gain=4.0 Vout=-6.0", 0.0},
        {"zero input", number_args({{"Rg", 1000.0}, {"Rf", 3000.0}, {"Vin", 0.0}}), "gain=4.0 Vout=0.0", 0.0},
    };
    for (const SolvedCase& c : cases) expect_solved("noninverting_amplifier", c);
}

TEST(NoninvertingAmplifier, RefusesResistorsInOrder) {
    const Refused cases[] = {
        {number_args({{"Rg", 0.0}, {"Rf", 90000.0}, {"Vin", 0.2}}), "Rg must be positive"},
        // Rf = 0 is refused, not turned into a follower.
        {number_args({{"Rg", 1000.0}, {"Rf", 0.0}, {"Vin", 0.2}}), "Rf must be positive"},
        {number_args({{"Rg", -1.0}, {"Rf", 0.0}, {"Vin", 0.2}}), "Rg must be positive"},
    };
    for (const Refused& c : cases) expect_refused("noninverting_amplifier", c);
}

// ------------------------------------------------------------ difference

InputMap diff_in(double V1, double V2, double R1, double R2, double R3, double R4) {
    return number_args({{"V1", V1}, {"V2", V2}, {"R1", R1}, {"R2", R2}, {"R3", R3}, {"R4", R4}});
}

TEST(DifferenceAmplifier, Solves) {
    const SolvedCase cases[] = {
        {"worked example: the two currents nearly cancel", diff_in(1, 1.5, 10000, 100000, 10000, 100000),
         "Vout=5.0 gain_inverting=-10.0 gain_noninverting=10.0", 4.5175090520229353e-17},
        {"zero inputs: the scale falls back to 1.0", diff_in(0, 0, 1000, 1000, 1000, 1000),
         "Vout=0.0 gain_inverting=-1.0 gain_noninverting=1.0", 0.0},
        {"balanced bridge", diff_in(1, 3, 1000, 2000, 1000, 2000), "Vout=4.0 gain_inverting=-2.0 gain_noninverting=2.0",
         0.0},
        {"equal inputs cancel", diff_in(2, 2, 1000, 1000, 1000, 1000),
         "Vout=0.0 gain_inverting=-1.0 gain_noninverting=1.0", 0.0},
        {"negative inputs", diff_in(-1, -1.5, 10000, 100000, 10000, 100000),
         "Vout=-5.0 gain_inverting=-10.0 gain_noninverting=10.0", 4.5175090520229353e-17},
    };
    for (const SolvedCase& c : cases) expect_solved("difference_amplifier", c);
}

TEST(DifferenceAmplifier, RefusesResistorsInOrder) {
    const Refused cases[] = {
        {diff_in(1, 1.5, 0, 100000, 10000, 100000), "R1 must be positive"},
        {diff_in(1, 1.5, 0, -1, 10000, 100000), "R1 must be positive"},
        {diff_in(1, 1.5, 10000, 100000, -3, 100000), "R3 must be positive"},
        {diff_in(1, 1.5, 10000, 100000, 10000, kNaN), "R4 must be positive"},
    };
    for (const Refused& c : cases) expect_refused("difference_amplifier", c);
}

// ------------------------------------------------------------ summing

InputMap sum_in(std::vector<double> V, std::vector<double> R, double Rf) {
    InputMap out;
    out.emplace("V", CoercedArg::vector(std::move(V)));
    out.emplace("R", CoercedArg::vector(std::move(R)));
    out.emplace("Rf", CoercedArg::number(Rf));
    return out;
}

TEST(SummingAmplifier, Solves) {
    const SolvedCase cases[] = {
        {"worked example", sum_in({1, 2, -0.5}, {10000, 20000, 10000}, 100000), "Vout=-15.0 gains=[-10.0,-5.0,-10.0]",
         5.082197683525802e-17},
        {"second question", sum_in({0.2, 0.3}, {1000, 1000}, 10000), "Vout=-5.0 gains=[-10.0,-10.0]",
         2.710505431213761e-17},
        {"zero input: zero flows, scale 1.0", sum_in({0.0}, {1000}, 1000), "Vout=0.0 gains=[-1.0]", 0.0},
        {"inputs that cancel", sum_in({1, -1}, {1000, 1000}, 1000), "Vout=0.0 gains=[-1.0,-1.0]", 0.0},
        {"one input", sum_in({1}, {3}, 7), "Vout=-2.3333333333333335 gains=[-2.3333333333333335]",
         8.326672684688673e-17},
        // Only when the engine's length bounds are bypassed: max() of no diffs raises.
        {"empty lists", sum_in({}, {}, 7), "Vout=0.0 gains=[]", kNaN},
    };
    for (const SolvedCase& c : cases) expect_solved("summing_amplifier", c);
}

TEST(SummingAmplifier, NegativeZeroOutputForAZeroSum) {
    const vo::NativeResult r = native_dispatch("summing_amplifier", sum_in({1, -1}, {1000, 1000}, 1000));
    ASSERT_EQ(r.index(), 2u);
    // JSON writes -0.0 as 0.0; the body's own value keeps the sign.
    const std::vector<vo::Value> args = {vo::new_float_list(std::vector<double>{0.0}),
                                         vo::new_float_list(std::vector<double>{1000.0}), vo::Value(1000.0)};
    const vo::PyResult body = vo::run_body([&] { return summing_amplifier(args); });
    ASSERT_TRUE(body.has_value());
    const double vout = vo::py_getitem(*body, vo::Value("Vout"))->as_float();
    EXPECT_TRUE(std::signbit(vout));
}

TEST(SummingAmplifier, Refuses) {
    const Refused cases[] = {
        {sum_in({0.2, 0.3}, {1000, 1000, 2000}, 10000), "give one input resistor for every input voltage"},
        // The length check comes first.
        {sum_in({0.2, 0.3}, {1000, 0, 2000}, 10000), "give one input resistor for every input voltage"},
        {sum_in({1, 1}, {1000, 0}, 1000), "resistances must be positive"},
        {sum_in({1, 1}, {1000, 1000}, 0), "resistances must be positive"},
        {sum_in({1, 1}, {1000, 1000}, -1), "resistances must be positive"},
        {sum_in({1, 1}, {1000, 1000}, kNaN), "resistances must be positive"},
    };
    for (const Refused& c : cases) expect_refused("summing_amplifier", c);
}

TEST(SummingAmplifier, ANaNResistorPassesTheRefusalButNotTheCheck) {
    const vo::NativeResult r = native_dispatch("summing_amplifier", sum_in({1, 1}, {1000, kNaN}, 1000));
    ASSERT_EQ(r.index(), 2u);
    EXPECT_FALSE(std::get<2>(r).residual <= 1e-9);
}

// ------------------------------------------------------------ integrator

InputMap int_in(double R, double C, double Vin, double t, double V0) {
    return number_args({{"R", R}, {"C", C}, {"Vin", Vin}, {"t", t}, {"V0", V0}});
}

TEST(OpampIntegrator, Solves) {
    const SolvedCase cases[] = {
        {"worked example", int_in(10000, 1e-06, 0.5, 0.005, 0), "Vout=-0.25 slope=-50.0", 0.0},
        {"t = 0", int_in(10000, 1e-06, 0.5, 0, 0), "Vout=0.0 slope=-50.0", 0.0},
        {"t = 0 from V0 = 1", int_in(10000, 1e-06, 0.5, 0, 1), "Vout=1.0 slope=-50.0", 0.0},
        {"zero input keeps V0; rel_diff of two zeros", int_in(10000, 1e-06, 0, 0.005, 0.3), "Vout=0.3 slope=0.0", 0.0},
        {"negative input ramps up", int_in(1000, 1e-06, -1, 0.002, 0.5), "Vout=2.5 slope=1000.0", 0.0},
        {"scale is max(|V0|, |Vout|, 1e-300)", int_in(10000, 1e-06, 0.5, 0.005, 0.25), "Vout=0.0 slope=-50.0", 0.0},
    };
    for (const SolvedCase& c : cases) expect_solved("opamp_integrator", c);
}

TEST(OpampIntegrator, Refuses) {
    const Refused cases[] = {
        {int_in(10000, 1e-06, 0.5, -0.001, 0), "the time must be zero or positive"},
        {int_in(10000, 0, 0.5, 0.005, 0), "C must be positive"},
        {int_in(0, 0, 0.5, 0.005, 0), "R must be positive"},
        {int_in(0, 1e-06, 0.5, -1, 0), "R must be positive"},  // components before the time
    };
    for (const Refused& c : cases) expect_refused("opamp_integrator", c);
}

}  // namespace
}  // namespace ee
