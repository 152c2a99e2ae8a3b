// Transients through the dispatcher (body, wrapper and self-check together)
// and through the engine, with the digits of the worked examples.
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
#include "procedures/transient/transient.h"
#include "vo/engine.h"
#include "vo/pyops.h"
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

std::string text_output(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name && v.is_string()) return v.as_string();
    ADD_FAILURE() << "no text output " << name;
    return {};
}

// ---------------------------------------------------------------- first_order_transient

vo::NativeResult transient(double V0, double Vf, double tau, double t) {
    return dispatch("first_order_transient", {{"V0", V0}, {"Vf", Vf}, {"tau", tau}, {"t", t}});
}

TEST(FirstOrderTransient, WorkedExampleAndDocumentedChecks) {
    struct Case {
        double V0, Vf, tau, t, v, fraction;
    };
    const Case cases[] = {
        {0.0, 10.0, 0.001, 0.002, 8.646647167633873, 0.8646647167633873},
        {1.0, 10.0, 0.001, 0.002, 8.781982450870485, 0.8646647167633873},
        {0.0, 11.0, 0.001, 0.002, 9.51131188439726, 0.8646647167633873},
        {0.0, 10.0, 0.002, 0.002, 6.321205588285577, 0.6321205588285577},
        {0.0, 10.0, 0.001, 0.003, 9.50212931632136, 0.950212931632136},
        {0.0, 10.0, 0.001, 0.0, 0.0, 0.0},  // t = 0 is the initial value
    };
    for (const Case& c : cases) {
        const auto r = transient(c.V0, c.Vf, c.tau, c.t);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"v", "fraction_complete"}));
        EXPECT_EQ(output(r, "v"), c.v) << c.V0 << " " << c.Vf << " " << c.tau << " " << c.t;
        EXPECT_EQ(output(r, "fraction_complete"), c.fraction);
        // The fraction holds e^(-t/tau) to its last place, no closer.
        EXPECT_LE(residual(r), 1e-15);
    }
}

TEST(FirstOrderTransient, CheckHoldsFarAlongTheCurve) {
    // 1 - fraction carries exp(-t/tau) with an absolute error near 1e-16; the
    // check compares it with exp(-t/tau) against that floor, so the answer
    // passes however many time constants have gone by, e^-800 rounding to 0
    // included.
    for (const double t : {10.0, 20.0, 25.0, 38.0, 40.0, 100.0, 800.0}) {
        const auto r = transient(0.0, 10.0, 1.0, t);
        EXPECT_LE(residual(r), 1e-9) << t;
        EXPECT_NEAR(output(r, "v"), 10.0 * -std::expm1(-t), 1e-14) << t;
    }
    EXPECT_EQ(output(transient(0.0, 10.0, 1.0, 40.0), "fraction_complete"), 1.0);
    EXPECT_EQ(output(transient(5.0, 10.0, 1.0, 800.0), "v"), 10.0);
}

TEST(FirstOrderTransient, Refusals) {
    EXPECT_EQ(refusal(transient(0.0, 10.0, 0.0, 0.002)), "tau must be positive");
    EXPECT_EQ(refusal(transient(0.0, 10.0, kNaN, 0.002)), "tau must be positive");
    EXPECT_EQ(refusal(transient(0.0, 10.0, -kInf, -1.0)), "tau must be positive");  // tau first
    EXPECT_EQ(refusal(transient(0.0, 10.0, 0.001, -0.001)), "the time must be zero or positive");
}

TEST(FirstOrderTransient, ThroughTheEngine) {
    const vo::Response ok = vo::engine_compute(
        model(), "first_order_transient",
        {text_input("V0", "0 V"), text_input("Vf", "10 V"), text_input("tau", "1 ms"), text_input("t", "2 ms")},
        std::nullopt);
    EXPECT_EQ(ok.outcome, "SOLVED");
    ASSERT_TRUE(ok.value.has_value());
    EXPECT_EQ(*ok.value, 8.646647167633873);
    const vo::Response bad = vo::engine_compute(
        model(), "first_order_transient",
        {text_input("V0", "0 V"), text_input("Vf", "10 V"), text_input("tau", "0 ms"), text_input("t", "2 ms")},
        std::nullopt);
    EXPECT_EQ(bad.outcome, "INVALID_INPUT");
    EXPECT_EQ(bad.message, "First-order (RC or RL) transient response: tau must be positive.");
}

// ---------------------------------------------------------------- first_order_time_to_value

vo::NativeResult time_to_value(double V0, double Vf, double tau, double v) {
    return dispatch("first_order_time_to_value", {{"V0", V0}, {"Vf", Vf}, {"tau", tau}, {"v", v}});
}

TEST(FirstOrderTimeToValue, WorkedExamplesRisingAndFalling) {
    struct Case {
        double V0, Vf, tau, v, t, time_constants;
    };
    const Case cases[] = {
        {0.0, 10.0, 0.002, 5.0, 0.0013862943611198907, 0.6931471805599453},
        {0.0, 10.0, 0.002, 6.32, 0.0019993446816264126, 0.9996723408132062},
        {0.0, 10.0, 0.002, 8.758, 0.004171724218965517, 2.085862109482758},
        {10.0, 0.0, 0.002, 5.0, 0.0013862943611198907, 0.6931471805599453},  // falling
        {0.0, 10.0, 0.002, 0.0, 0.0, 0.0},                                    // the start itself
    };
    for (const Case& c : cases) {
        const auto r = time_to_value(c.V0, c.Vf, c.tau, c.v);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"t", "time_constants"}));
        EXPECT_EQ(output(r, "t"), c.t) << c.V0 << " " << c.Vf << " " << c.v;
        EXPECT_EQ(output(r, "time_constants"), c.time_constants);
        EXPECT_EQ(residual(r), 0.0);
    }
}

TEST(FirstOrderTimeToValue, Refusals) {
    const char* never = "the value is never reached: it must lie between V0 and Vf (Vf itself only as t goes to infinity)";
    const char* equal = "the initial and final values are equal: nothing changes";
    EXPECT_EQ(refusal(time_to_value(0.0, 10.0, 0.002, 12.0)), never);
    EXPECT_EQ(refusal(time_to_value(0.0, 10.0, 0.002, 10.0)), never);  // Vf only as t goes to infinity
    EXPECT_EQ(refusal(time_to_value(0.0, 10.0, 0.002, -1.0)), never);
    EXPECT_EQ(refusal(time_to_value(0.0, 10.0, 0.002, kNaN)), never);
    EXPECT_EQ(refusal(time_to_value(5.0, 5.0, 0.002, 5.0)), equal);  // tested before the range
    EXPECT_EQ(refusal(time_to_value(5.0, 5.0, 0.002, 7.0)), equal);
    EXPECT_EQ(refusal(time_to_value(5.0, 5.0, 0.0, 7.0)), "tau must be positive");
}

// ---------------------------------------------------------------- series_rlc_step

vo::NativeResult rlc(double R, double L, double C, double V, double t) {
    return dispatch("series_rlc_step", {{"R", R}, {"L", L}, {"C", C}, {"V", V}, {"t", t}});
}

TEST(SeriesRlcStep, WorkedExample) {
    const auto r = rlc(10.0, 0.1, 0.0001, 12.0, 0.005);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"vC", "i", "i_mA", "alpha", "omega0", "zeta", "response"}));
    EXPECT_EQ(output(r, "vC"), 10.414353454635377);
    EXPECT_EQ(output(r, "i"), 0.2992853965412094);
    EXPECT_EQ(output(r, "i_mA"), 299.28539654120937);
    EXPECT_EQ(output(r, "alpha"), 50.0);
    EXPECT_EQ(output(r, "omega0"), 316.2277660168379);
    EXPECT_EQ(output(r, "zeta"), 0.15811388300841897);
    EXPECT_EQ(text_output(r, "response"), "underdamped");
    EXPECT_EQ(residual(r), 0.0);
}

TEST(SeriesRlcStep, DampingRegimesAroundCritical) {
    struct Case {
        double R, vC;
        const char* response;
    };
    // L = 0.1 H, C = 100 uF, V = 12 V, t = 5 ms; the critical resistance is
    // 2 sqrt(L/C), irrational, so that no decimal typed is critical: the
    // regime is the sign of R^2 C - 4 L for the decimal typed, even where the
    // doubles' zeta is 1.
    const Case cases[] = {
        {63.245553203367585, 5.627457488992505, "underdamped"},  // zeta = 1 in doubles
        {63.24555323499037, 5.627457487358487, "overdamped"},    // zeta = 1 + 5e-10
        {63.24555332985869, 5.627457482483765, "overdamped"},    // zeta = 1 + 2e-9
        {63.245553076876476, 5.6274574954985965, "underdamped"}, // zeta = 1 - 2e-9
        {100.0, 4.196345420615038, "overdamped"},
    };
    for (const Case& c : cases) {
        const auto r = rlc(c.R, 0.1, 0.0001, 12.0, 0.005);
        EXPECT_EQ(text_output(r, "response"), c.response) << c.R;
        EXPECT_EQ(output(r, "vC"), c.vC) << c.R;
        EXPECT_EQ(residual(r), 0.0) << c.R;
    }
    const auto nearly = rlc(63.245553203367585, 0.1, 0.0001, 12.0, 0.005);
    EXPECT_EQ(output(nearly, "zeta"), 1.0);
    EXPECT_EQ(output(nearly, "alpha"), 316.2277660168379);
    EXPECT_EQ(output(nearly, "i"), 0.12344439665028868);
    // 2000 ohm, 1 H and 1 uF are critical as typed.
    EXPECT_EQ(text_output(rlc(2000.0, 1.0, 1e-6, 12.0, 0.001), "response"), "critically damped");
    EXPECT_EQ(output(rlc(100.0, 0.1, 0.0001, 12.0, 0.005), "i"), 0.0863475737297628);
}

TEST(SeriesRlcStep, EarlyTimesPassAtEveryDamping) {
    // Before the check's step h the derivatives are one-sided of the second
    // order, since the response has a corner at t = 0: their error is of
    // order h^2, far below the relations' gate at any damping.
    const auto at_zero = rlc(10.0, 0.1, 0.0001, 12.0, 0.0);
    EXPECT_EQ(output(at_zero, "vC"), 0.0);
    EXPECT_EQ(output(at_zero, "i"), 0.0);
    EXPECT_EQ(output(at_zero, "i_mA"), 0.0);
    EXPECT_LE(residual(at_zero), 1e-9);
    for (const double R : {1.0, 10.0, 63.245553203367585, 200.0, 1e4})
        for (const double t : {0.0, 5e-9, 1e-7, 3e-7})
            EXPECT_LE(residual(rlc(R, 0.1, 0.0001, 12.0, t)), 1e-9) << R << " " << t;
    // t equal to the check's step switches to central differences.
    const auto at_h = rlc(10.0, 0.1, 0.0001, 12.0, 3.1622776601683797e-07);
    EXPECT_EQ(residual(at_h), 0.0);
    // Just after the step vC comes from its Taylor series: every digit.
    EXPECT_EQ(output(at_h, "vC"), 5.999936749946857e-08);
    EXPECT_EQ(output(at_h, "i"), 3.7946731865100504e-05);
}

TEST(SeriesRlcStep, StepVoltageSignAndLongTimes) {
    const auto zero = rlc(10.0, 0.1, 0.0001, 0.0, 0.005);
    EXPECT_EQ(output(zero, "vC"), 0.0);
    EXPECT_EQ(output(zero, "i"), 0.0);
    EXPECT_EQ(residual(zero), 0.0);
    const auto negative = rlc(10.0, 0.1, 0.0001, -12.0, 0.005);
    EXPECT_EQ(output(negative, "vC"), -10.414353454635377);
    EXPECT_EQ(output(negative, "i"), -0.2992853965412094);
    EXPECT_EQ(output(negative, "i_mA"), -299.28539654120937);
    EXPECT_EQ(residual(negative), 0.0);
    const auto settled = rlc(10.0, 0.1, 0.0001, 12.0, 10.0);
    EXPECT_EQ(output(settled, "vC"), 12.0);
    EXPECT_EQ(output(settled, "i"), -6.617311905203874e-219);
    EXPECT_EQ(residual(settled), 0.0);
}

TEST(SeriesRlcStep, Refusals) {
    const char* step = "the step voltage must be finite and the time zero or positive";
    struct Case {
        double R, L, C, V, t;
        const char* message;
    };
    const Case cases[] = {
        {0.0, 0.1, 0.0001, 12.0, 0.005, "R must be positive"},
        {0.0, 0.1, 0.0001, 12.0, -1.0, "R must be positive"},  // components first
        {10.0, -0.1, 0.0001, 12.0, 0.005, "L must be positive"},
        {10.0, 0.1, kNaN, 12.0, 0.005, "C must be positive"},
        {0.0, 0.0, 0.0001, 12.0, 0.005, "R must be positive"},
        {10.0, 0.1, 0.0001, kInf, 0.005, step},
        {10.0, 0.1, 0.0001, 12.0, -0.001, step},
        {10.0, 0.1, 0.0001, 12.0, kNaN, step},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(rlc(c.R, c.L, c.C, c.V, c.t)), c.message);
}

TEST(SeriesRlcStep, DegenerateComponentsAreAnsweredOrGiveNoVerifiedAnswer) {
    // L C below the doubles still has its root, 1e-200: alpha squared
    // overflows, but the squares are taken in units of the rates, and the
    // circuit has long settled at V after 5 ms.
    const vo::Response tiny = compute("series_rlc_step", {text_input("R", "10 ohm"), text_input("L", "1e-200 H"),
                                                          text_input("C", "1e-200 F"), text_input("V", "12 V"),
                                                          text_input("t", "5 ms")});
    ASSERT_EQ(tiny.outcome, "SOLVED") << tiny.message;
    EXPECT_EQ(tiny.value, 12.0);
    // alpha, an output, lies past the doubles: refused by its name.
    const auto huge = rlc(1e308, 1e-10, 0.0001, 12.0, 0.005);
    EXPECT_EQ(refusal(huge), "alpha is beyond the largest number double precision holds (about 1.8e308)");
}

// The self-check of one circuit at time t on the given outputs.
double rlc_check(double t, const std::vector<std::pair<const char*, double>>& changed = {}) {
    const vo::Value inputs = vo::new_dict({{vo::Value("R"), vo::Value(1.0)},
                                           {vo::Value("L"), vo::Value(0.1)},
                                           {vo::Value("C"), vo::Value(0.0001)},
                                           {vo::Value("V"), vo::Value(12.0)},
                                           {vo::Value("t"), vo::Value(t)}});
    const std::vector<vo::Value> args{vo::Value(1.0), vo::Value(0.1), vo::Value(0.0001), vo::Value(12.0), vo::Value(t)};
    const vo::PyResult outputs = vo::run_body([&] { return series_rlc_step(args); });
    EXPECT_TRUE(outputs.has_value());
    if (!outputs) return kNaN;
    for (const auto& [name, x] : changed) vo::unwrap(vo::py_setitem(*outputs, vo::Value(name), vo::Value(x)));
    const vo::PyResult r = vo::run_body([&] { return series_rlc_step_check(inputs, *outputs); });
    EXPECT_TRUE(r.has_value());
    return r ? r->as_float() : kNaN;
}

TEST(SeriesRlcStep, CheckMovesNegativeTimesToZero) {
    // The inner run at t - h < 0 must not meet the procedure's time validation.
    EXPECT_LE(rlc_check(1e-7), 1e-9);
}

TEST(SeriesRlcStep, AtTheStepTheCircuitIsAtRest) {
    // At t = 0 the answer is the rest state, checked as such: the times just
    // after it may lie below the doubles, as with 1.8e308 uF.
    const auto r = rlc(1e5, 3.3e-6, 1.7976931348623157e302, 10.0, 0.0);
    EXPECT_EQ(output(r, "vC"), 0.0);
    EXPECT_EQ(output(r, "i"), 0.0);
    EXPECT_EQ(residual(r), 0.0);
    EXPECT_EQ(rlc_check(0.0), 0.0);
    // A charge or a current at the step, however small, still fails.
    EXPECT_GE(rlc_check(0.0, {{"vC", 1e-300}}), 1.0);
    EXPECT_GE(rlc_check(0.0, {{"i", 1e-300}, {"i_mA", 1e-297}}), 1.0);
}

TEST(SeriesRlcStep, ThroughTheEngine) {
    const vo::Response ok = vo::engine_compute(model(), "series_rlc_step",
                                               {text_input("R", "10 ohm"), text_input("L", "0.1 H"),
                                                text_input("C", "100 uF"), text_input("V", "12 V"),
                                                text_input("t", "5 ms")},
                                               std::nullopt);
    EXPECT_EQ(ok.outcome, "SOLVED");
    ASSERT_TRUE(ok.value.has_value());
    EXPECT_EQ(*ok.value, 10.414353454635377);
    const vo::Response missing = vo::engine_compute(
        model(), "series_rlc_step",
        {text_input("R", "10 ohm"), text_input("L", "0.1 H"), text_input("C", "100 uF"), text_input("V", "12 V")},
        std::nullopt);
    EXPECT_EQ(missing.outcome, "NEEDS_INPUT");
    const vo::Response no_resistance = vo::engine_compute(model(), "series_rlc_step",
                                                          {text_input("R", "0 ohm"), text_input("L", "0.1 H"),
                                                           text_input("C", "100 uF"), text_input("V", "12 V"),
                                                           text_input("t", "5 ms")},
                                                          std::nullopt);
    EXPECT_EQ(no_resistance.outcome, "INVALID_INPUT");
    EXPECT_EQ(no_resistance.message, "Step response of a series RLC circuit: R must be positive.");
}

}  // namespace
}  // namespace ee
