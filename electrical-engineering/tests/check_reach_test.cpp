// Self-checks that measure against the conditioning of what they check:
// right answers far along a curve, at extreme quality factors, just after a
// step or at the edges of the float range pass, and a deliberately wrong
// answer at the same inputs still fails.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "procedure_support.h"
#include "procedures/ac/rlc.h"
#include "procedures/ac/waves.h"
#include "procedures/dc/networks.h"
#include "procedures/transient/transient.h"
#include "procedures/wrapper.h"

namespace ee {
namespace {

using namespace proc_test;
using vo::Value;

// The body's outputs as a float dict, with some replaced.
Value outputs_of(const Value& body_result, std::initializer_list<std::pair<const char*, double>> replaced = {}) {
    std::vector<vo::ValuePair> pairs = *body_result.as_dict().read();
    for (auto& [k, v] : pairs)
        for (const auto& [name, x] : replaced)
            if (k.as_str() == name) v = Value(x);
    return vo::new_dict(std::move(pairs));
}

double at(const Value& d, const char* name) { return item(d, name).as_float(); }

Value body(Value (*f)(std::span<const Value>), std::initializer_list<Value> args) {
    const std::vector<Value> a(args);
    return f(a);
}

// Far along the curve the fraction holds the rest of the change only to its
// last place: e^-t/tau is compared with that, not its logarithm.
TEST(CheckReach, FirstOrderTransientFarAlongTheCurve) {
    for (const double n : {0.5, 5.0, 20.0, 28.0, 40.0, 100.0, 800.0}) {
        const Value in = floats({{"V0", 0.0}, {"Vf", 10.0}, {"tau", 1e-3}, {"t", n * 1e-3}});
        const Value out = body(first_order_transient, {Value(0.0), Value(10.0), Value(1e-3), Value(n * 1e-3)});
        EXPECT_LE(run_check(first_order_transient_check, in, out), 1e-9) << n;
        if (n > 40) continue;  // beyond, every fraction rounds to 1
        // The fraction and the value of twice the time constant.
        const double wrong = -std::expm1(-n / 2);
        EXPECT_GT(run_check(first_order_transient_check, in,
                            outputs_of(out, {{"v", 10 * wrong}, {"fraction_complete", wrong}})),
                  1e-9)
            << n;
        // A value that disagrees with its own fraction.
        const double v = at(out, "v");
        EXPECT_GT(run_check(first_order_transient_check, in, outputs_of(out, {{"v", v * (1 + 1e-8)}})), 1e-9) << n;
    }
}

// A sharply tuned or heavily damped circuit: the response terms are measured
// in units of its sensitivity to frequency, which still leaves a part in a
// million of any reported frequency far outside the tolerance.
TEST(CheckReach, ResonanceAtExtremeQualityFactors) {
    const double L = 0.01, C = 1e-6;  // w0 = 1e4 rad/s
    for (const bool series : {true, false})
        for (const double Q : {1e-5, 1e-3, 0.1, 10.0, 1e4, 1e7}) {
            const double R = series ? std::sqrt(L / C) / Q : Q * std::sqrt(L / C);
            const Value in = floats({{"R", R}, {"L", L}, {"C", C}});
            const auto check = series ? series_rlc_resonance_check : parallel_rlc_resonance_check;
            const Value out = body(rlc_resonance, {Value(R), Value(L), Value(C), Value(series)});
            EXPECT_LE(run_check(check, in, out), 1e-9) << series << " Q " << Q;
            for (const char* name : {"f0", "f_low", "f_high", "bandwidth", "Q"}) {
                const Value off = outputs_of(out, {{name, at(out, name) * (1 + 1e-6)}});
                EXPECT_GT(run_check(check, in, off), 1e-9) << series << " Q " << Q << " " << name;
            }
        }
}

// Just after the step the derivatives are one-sided of the second order,
// exact enough to pass at every damping, and a wrong value still fails.
TEST(CheckReach, SeriesRlcStepJustAfterTheStep) {
    const double L = 0.1, C = 1e-4, V = 12.0;
    for (const double R : {1.0, 10.0, 63.24555320336759, 200.0, 1e4})
        for (const double t : {0.0, 5e-9, 1e-7, 3e-7, 5e-5, 5e-3}) {
            const Value in = floats({{"R", R}, {"L", L}, {"C", C}, {"V", V}, {"t", t}});
            const Value out = body(series_rlc_step, {Value(R), Value(L), Value(C), Value(V), Value(t)});
            EXPECT_LE(run_check(series_rlc_step_check, in, out), 1e-9) << R << " " << t;
            const Value off_v = outputs_of(out, {{"vC", at(out, "vC") + 1e-6 * V}});
            EXPECT_GT(run_check(series_rlc_step_check, in, off_v), 1e-9) << R << " " << t;
            const Value off_i = outputs_of(out, {{"i", at(out, "i") + 1e-6 * V / R}});
            EXPECT_GT(run_check(series_rlc_step_check, in, off_i), 1e-9) << R << " " << t;
        }
}

// Resistances whose products underflow: the answers are computed, and the
// zeros or the contradictions that an underflow gave before fail the checks.
TEST(CheckReach, NetworksOfTinyResistances) {
    const double r = 1e-198;
    const Value bridge_in = floats({{"Vs", 10.0}, {"R1", 100 * r}, {"R2", 200 * r}, {"R3", 150 * r}, {"R4", 250 * r}});
    const Value bridge = body(wheatstone_bridge, {Value(10.0), Value(100 * r), Value(200 * r), Value(150 * r), Value(250 * r)});
    EXPECT_FALSE(item(bridge, "balanced").as_bool());
    EXPECT_DOUBLE_EQ(at(bridge, "R4_balance"), 300 * r);
    EXPECT_LE(run_check(wheatstone_bridge_check, bridge_in, bridge), 1e-9);
    EXPECT_GT(run_check(wheatstone_bridge_check, bridge_in, outputs_of(bridge, {{"R4_balance", 0.0}})), 1e-9);
    Value contradicts = outputs_of(bridge);
    vo::unwrap(vo::py_setitem(contradicts, Value("balanced"), Value(true)));
    EXPECT_GT(run_check(wheatstone_bridge_check, bridge_in, contradicts), 1e-9);

    const double d = 1e-199;
    const Value delta_in = floats({{"Rab", 10 * d}, {"Rbc", 20 * d}, {"Rca", 30 * d}});
    const Value wye = body(delta_to_wye, {Value(10 * d), Value(20 * d), Value(30 * d)});
    EXPECT_DOUBLE_EQ(at(wye, "Ra"), 5 * d);
    EXPECT_DOUBLE_EQ(at(wye, "Rb"), 10 * d / 3);
    EXPECT_DOUBLE_EQ(at(wye, "Rc"), 10 * d);
    EXPECT_LE(run_check(delta_to_wye_check, delta_in, wye), 1e-9);
    EXPECT_GT(run_check(delta_to_wye_check, delta_in, outputs_of(wye, {{"Ra", 0.0}, {"Rb", 0.0}, {"Rc", 0.0}})), 1e-9);

    const Value wye_in = floats({{"Ra", 5 * d}, {"Rb", 10 * d}, {"Rc", 20 * d}});
    const Value delta = body(wye_to_delta, {Value(5 * d), Value(10 * d), Value(20 * d)});
    EXPECT_DOUBLE_EQ(at(delta, "Rab"), 17.5 * d);
    EXPECT_LE(run_check(wye_to_delta_check, wye_in, delta), 1e-9);
    EXPECT_GT(run_check(wye_to_delta_check, wye_in, outputs_of(delta, {{"Rab", 0.0}})), 1e-9);
}

TEST(CheckReach, WaveformOfATinyAmplitude) {
    for (const double A : {1e-199, 1e-160, 10.0, 1e150}) {
        std::vector<vo::ValuePair> given{{Value("shape"), Value("sine")}, {Value("amplitude"), Value(A)}};
        const Value in = vo::new_dict(std::move(given));
        const Value out = body(rms_waveform, {Value("sine"), Value(A), Value(0.0)});
        EXPECT_DOUBLE_EQ(at(out, "rms"), A / std::sqrt(2.0)) << A;
        EXPECT_DOUBLE_EQ(at(out, "crest_factor"), std::sqrt(2.0)) << A;
        EXPECT_LE(run_check(rms_waveform_check, in, out), 1e-9) << A;
        EXPECT_GT(run_check(rms_waveform_check, in, outputs_of(out, {{"rms", 0.0}, {"ac_rms", 0.0}})), 1e-9) << A;
    }
}

}  // namespace
}  // namespace ee
