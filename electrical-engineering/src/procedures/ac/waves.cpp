// Filters and waveforms.
//
// [SECTION] helpers
// [SECTION] rc_filter: H = 1/(1 + j f/fc) or (j f/fc)/(1 + j f/fc)
// [SECTION] rc_filter check: the response formed again from w and RC
// [SECTION] waveform_shapes: mean squares of the unit waveforms, per thread
// [SECTION] rms_waveform: Vrms = sqrt(offset^2 + k A^2)
// [SECTION] rms_waveform check
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/ac/waves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"

namespace ee {
namespace {

using vo::Value;
namespace math = vo::math;

// [SECTION] helpers

Value lookup(const Value& container, const Value& key) { return vo::unwrap(vo::py_getitem(container, key)); }

// The argument at position k of a function value's call, None when absent.
Value argument(std::span<const Value> args, std::size_t k) { return k < args.size() ? args[k] : Value::none(); }

// Where f / fc lies outside the normal doubles the response is on one of
// its asymptotes, with s the small ratio (f / fc far below the cutoff, fc / f
// far above it), given as s_scaled times 2^es: the low-pass far below and the
// high-pass far above pass with gain 1 and the angle of s as the phase's
// offset from 0; the other two fall off with gain s, 90 degrees from 0. Each
// output is taken from the ratio's units, and one not 0 below the normal
// doubles is handed on there for the engine to refuse by name. Only such
// an answer, or one within a few roundings of such, is found here, where
// the formulas themselves would break off; the steps are bookkeeping.
Value rc_filter_asymptote(const Value& fc, double x_scaled, int ex, bool lowpass) {
    // Measured by the powers of two: the ratio itself may pass the largest
    // double, and forming it would raise the overflow flag.
    int e = 0;
    std::frexp(x_scaled, &e);
    const bool far_above = e + ex >= 1;
    const double s_scaled = far_above ? 1.0 / x_scaled : x_scaled;
    const int es = far_above ? -ex : ex;
    const double tiny = std::numeric_limits<double>::denorm_min();
    const auto kept = [&](double scaled) {
        const double x = std::ldexp(scaled, es);
        return x != 0.0 ? x : std::copysign(tiny, scaled);
    };
    const double s = kept(s_scaled);
    const double angle = kept(s_scaled * (180.0 / std::numbers::pi));
    double gain = 1.0;
    double gain_db = 20.0 * (-std::log1p(s * s) / (2.0 * std::numbers::ln10));
    double phase = lowpass ? -angle : angle;
    // In the passband the loss is never 0 while s is not, however far below
    // the doubles it lies.
    if (gain_db == 0.0) gain_db = -tiny;
    if (lowpass == far_above) {
        gain = s;
        gain_db = 20.0 * (std::log10(s_scaled) + es * std::log10(2.0));
        phase = lowpass ? -90.0 : 90.0;
    }
    return dict_of({{"fc"_key, fc}, {"gain"_key, Value(gain)}, {"gain_db"_key, Value(gain_db)},
                    {"phase_deg"_key, Value(phase)}});
}

}  // namespace

// [SECTION] rc_filter

Value rc_filter(std::span<const Value> args) {
    const Value& R = args[0];
    const Value& C = args[1];
    const Value& f = args[2];
    const Value& filter = args[3];
    require_positive({{"R", R}, {"C", C}, {"f", f}});
    // R, C and f near 1 times their powers of two: fc and f / fc keep their
    // digits wherever the products on the way would leave the doubles, and
    // are the plain steps' to the last digit where they would not.
    const int eR = binary_exponent({R});
    const int eC = binary_exponent({C});
    const int ef = binary_exponent({f});
    Value two_pi = Value(2) * kPi;
    Value two_pi_R = two_pi * times_two_to(R, -eR);
    Value two_pi_RC = two_pi_R * times_two_to(C, -eC);
    Value fc_scaled = Value(1) / two_pi_RC;
    Value fc = times_two_to(fc_scaled, -(eR + eC));
    if (std::isinf(fc.as_float())) refuse_unreliable(vo::beyond_largest_double("the cutoff frequency fc"));
    fc = kept_below_doubles(fc, R);
    Value x_scaled = times_two_to(f, -ef) / fc_scaled;
    const int ex = ef + eR + eC;
    // Any text but "lowpass" selects the high-pass response. A ratio past
    // the largest double is not formed: that would raise the overflow flag
    // for an answer on the asymptote.
    const bool lowpass = filter == "lowpass"_key;
    if (binary_exponent({x_scaled}) + ex > std::numeric_limits<double>::max_exponent)
        return rc_filter_asymptote(fc, x_scaled.as_float(), ex, lowpass);
    Value x = times_two_to(x_scaled, ex);
    if (!(std::fabs(x.as_float()) >= std::numeric_limits<double>::min() && std::isfinite(x.as_float())))
        return rc_filter_asymptote(fc, x_scaled.as_float(), ex, lowpass);
    Value H;
    if (lowpass) {
        H = Value(1) / complex_of(Value(1), x);
    } else {
        Value numerator = complex_of(Value(0), x);
        H = numerator / complex_of(Value(1), x);
    }
    Value gain = magnitude(H);
    // In the passband |H| = 1 / sqrt(1 + y^2) for the frequency ratio y
    // (f / fc low-pass, fc / f high-pass) rounds towards 1, and its logarithm
    // keeps few digits or none: there log10 |H| is -log1p(y^2) / (2 ln 10),
    // one step of the math library as log10 itself is.
    const double ratio = x.as_float();
    const double y = lowpass ? ratio : 1.0 / ratio;
    const Value level = y < 1.0 ? Value(-std::log1p(y * y) / (2.0 * std::numbers::ln10))
                                : math::log10(magnitude(H));
    // A loss of 0 for a ratio that is not 0 has lost its value below the
    // doubles, and is handed on for the engine to name.
    Value gain_db = kept_below_doubles(Value(20) * level, x);
    Value phase_deg = degrees_of_angle(H);
    return dict_of({{"fc"_key, fc}, {"gain"_key, gain}, {"gain_db"_key, gain_db}, {"phase_deg"_key, phase_deg}});
}

// [SECTION] rc_filter check

namespace {

// The outputs against a response H: the gain, the phase in half turns, the
// cutoff through 2 pi fc RC = 1, and the decibels (absolute up to 1 dB,
// relative above).
Value rc_filter_response_check(const Value& outputs, const Value& RC, int k) {
    return vo::new_function([outputs, RC, k](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            const Value H = argument(call_args, 0);
            Value t1 = rel_diff(item(outputs, "gain"), magnitude(H));

            Value reported_phase = item(outputs, "phase_deg");
            Value angle = vo::cmath::phase(H);
            Value degrees = math::degrees(angle);
            Value phase_gap = reported_phase - degrees;
            Value t2 = magnitude(phase_gap) / Value(180);

            // RC comes in units of 2^-k (see rc_filter_check), fc in 2^k.
            Value fc = times_two_to(item(outputs, "fc"), -k);
            Value doubled = fc * Value(2);
            Value angular = doubled * kPi;
            Value product = angular * RC;
            Value t3 = rel_diff(product, Value(1.0));

            Value gain_db = item(outputs, "gain_db");
            Value level = math::log10(magnitude(H));
            Value expected_db = Value(20) * level;
            Value db_gap = gain_db - expected_db;
            Value db_error = magnitude(db_gap);
            Value db_size = magnitude(item(outputs, "gain_db"));
            Value t4 = db_error / larger_of(Value(1.0), db_size);

            Value sum = t1 + t2;
            sum = sum + t3;
            return sum + t4;
        });
    });
}

// The response formed again from w and RC, then handed to the output check.
Value make_rc_filter_check(const Value& inputs, const Value& outputs, int k) {
    return vo::new_function([inputs, outputs, k](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            const Value w = argument(call_args, 0);
            const Value RC = argument(call_args, 1);
            const Value response_check = rc_filter_response_check(outputs, RC, k);
            const Value j = Value::complex(0.0, 1.0);
            Value H;
            if (item(inputs, "filter") == "lowpass"_key) {
                Value jw = j * w;
                Value jwRC = jw * RC;
                Value denominator = Value(1) + jwRC;
                H = Value(1) / denominator;
            } else {
                // Far above the cutoff w RC may pass the largest double while
                // the response is in range: numerator and denominator are then
                // both taken in units of 2^m, which leaves their quotient as
                // it is.
                const int m = std::max(0, binary_exponent({w}) + binary_exponent({RC}) - 1000);
                const Value RC_units = times_two_to(RC, -m);
                const Value one = m == 0 ? Value(1) : times_two_to(Value(1.0), -m);
                Value jw = j * w;
                Value numerator = jw * RC_units;
                Value jw_again = j * w;
                Value jwRC = jw_again * RC_units;
                Value denominator = one + jwRC;
                H = numerator / denominator;
            }
            return call(response_check, H);
        });
    });
}

}  // namespace

// w and RC are taken as w 2^-k and RC 2^k, k halfway between their powers of
// two: their product, which forms the response, is w RC to the last digit,
// and neither leaves the doubles while it is in range.
Value rc_filter_check(const Value& inputs, const Value& outputs) {
    const Value& R = item(inputs, "R");
    const Value& C = item(inputs, "C");
    const Value& f = item(inputs, "f");
    const int eR = binary_exponent({R});
    const int eC = binary_exponent({C});
    const int ef = binary_exponent({f});
    const int k = (ef - eR - eC) / 2;
    const Value check = make_rc_filter_check(inputs, outputs, k);
    Value two_pi = Value(2) * kPi;
    Value w = two_pi * times_two_to(f, -ef);
    Value RC = times_two_to(R, -eR) * times_two_to(C, -eC);
    const std::array<Value, 2> args{times_two_to(w, ef - k), times_two_to(RC, eR + eC + k)};
    return call(check, args);
}

// [SECTION] waveform_shapes

Value waveform_shapes() {
    // Per thread: a Value's count is not atomic, so no thread shares it.
    thread_local const Value shapes = dict_of({{"sine"_key, Value(0.5)},
                                               {"square"_key, Value(1.0)},
                                               {"triangle"_key, Value(0.3333333333333333)},
                                               {"sawtooth"_key, Value(0.3333333333333333)}});
    return shapes;
}

// [SECTION] rms_waveform

Value rms_waveform(std::span<const Value> args) {
    const Value& shape = args[0];
    const Value& average = args[2];
    // A negative amplitude is the only refusal: any offset, and a zero
    // amplitude, describe a real waveform.
    if (args[1] < Value(0)) refuse("the amplitude must not be negative");
    // The levels times a power of two that brings the larger near 1 V, so
    // that their squares stay in the float range; everyday levels keep their
    // digits.
    const int e = binary_exponent({args[1], average});
    const Value A = times_two_to(args[1], -e);
    const Value offset = times_two_to(average, -e);
    Value s = offset * offset;
    Value k = lookup(waveform_shapes(), shape);
    Value kA = k * A;
    Value kAA = kA * A;
    Value mean_square = s + kAA;
    Value rms = math::sqrt(mean_square);
    Value k_again = lookup(waveform_shapes(), shape);
    Value ac_rms = A * math::sqrt(k_again);
    // A waveform that is zero throughout has no crest factor to divide out.
    Value crest_factor(0.0);
    if (vo::truthy(rms)) {
        Value peak = magnitude(offset) + A;
        crest_factor = peak / rms;
    }
    return dict_of({{"rms"_key, times_two_to(rms, e)},
                    {"average"_key, average},
                    {"ac_rms"_key, times_two_to(ac_rms, e)},
                    {"crest_factor"_key, crest_factor}});
}

// [SECTION] rms_waveform check

namespace {

// rms^2 against offset^2 + k A^2, the average against the offset, and the
// AC and DC parts adding up in power; the crest factor has no term.
Value make_rms_waveform_check(const Value& outputs, const Value& inputs) {
    return vo::new_function([outputs, inputs](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            const Value offset = argument(call_args, 0);
            const Value two(2);
            Value k = lookup(waveform_shapes(), item(inputs, "shape"));

            Value rms_sq = vo::pow(item(outputs, "rms"), two);
            Value offset_sq = vo::pow(offset, two);
            Value A_sq = vo::pow(item(inputs, "amplitude"), two);
            Value ac_power = k * A_sq;
            Value expected = offset_sq + ac_power;
            Value t1 = rel_diff(rms_sq, expected);

            Value average_gap = item(outputs, "average") - offset;
            Value average_error = magnitude(average_gap);
            Value scale = larger_of(item(outputs, "rms"), Value(1e-300));
            Value t2 = average_error / scale;

            Value ac_rms_sq = vo::pow(item(outputs, "ac_rms"), two);
            Value offset_sq_again = vo::pow(offset, two);
            Value parts = ac_rms_sq + offset_sq_again;
            Value rms_sq_again = vo::pow(item(outputs, "rms"), two);
            Value t3 = rel_diff(parts, rms_sq_again);

            Value sum = t1 + t2;
            return sum + t3;
        });
    });
}

}  // namespace

Value rms_waveform_check(const Value& inputs, const Value& outputs) {
    // The inputs hold only what was given: no offset means 0.0, as in the body.
    const std::array<Value, 2> get_args{"offset"_key, Value(0.0)};
    const Value offset = vo::unwrap(vo::py_call_method(inputs, "get", get_args));
    // Levels and answers alike times the power of two that brings the input
    // levels near 1 V, so that the squares compared stay in the float range.
    const Value amplitude = item(inputs, "amplitude");
    const int e = binary_exponent({amplitude, offset});
    const Value scaled_inputs = dict_of({{"shape"_key, item(inputs, "shape")},
                                         {"amplitude"_key, times_two_to(amplitude, -e)}});
    const Value scaled_outputs = dict_of({{"rms"_key, times_two_to(item(outputs, "rms"), -e)},
                                          {"average"_key, times_two_to(item(outputs, "average"), -e)},
                                          {"ac_rms"_key, times_two_to(item(outputs, "ac_rms"), -e)}});
    const Value check = make_rms_waveform_check(scaled_outputs, scaled_inputs);
    return call(check, times_two_to(offset, -e));
}

}  // namespace ee
