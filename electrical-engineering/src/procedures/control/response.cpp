// Time response and machines.
//
// [SECTION] dc_motor: V = R I + Ke w and Kt I = b w + T solved in closed form
// [SECTION] second_order_step: overshoot and peak time in closed form, rise
//           and settling times by bisection on the exact step response
#include "procedures/control/response.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "procedures/control/frame.h"
#include "procedures/control/rough_step.h"
#include "procedures/control/wide.h"
#include "procedures/rising_precision.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pympf.h"

namespace ee {

using vo::Value;
namespace math = vo::math;
using namespace control;

namespace {

// The largest peak index whose neighbours are still distinct floats (2^53).
constexpr double kLastCountablePeak = 9007199254740992.0;
// The spacing of doubles at 1.0.
const Value kEpsilon(2.220446049250313e-16);
// The share of the voltage drops that a small supply is measured against.
const Value kDropShare(1e-3);

}  // namespace

// [SECTION] dc_motor

namespace {

// The motor's inputs, each a Float with its exponent apart.
struct Motor {
    Wide V, R, Kt, Ke, T, b;
};

Motor motor_of(const Value& V, const Value& R, const Value& Kt, const Value& Ke, const Value& T, const Value& b) {
    return {wide(V), wide(R), wide(Kt), wide(Ke), wide(T), wide(b)};
}

}  // namespace

Value dc_motor(std::span<const Value> args) {
    require_positive({{"R", args[1]}, {"Kt", args[2]}, {"Ke", args[3]}});
    if (args[5] < Value(0)) refuse("the friction coefficient must not be negative");
    const auto [V, R, Kt, Ke, T, b] = motor_of(args[0], args[1], args[2], args[3], args[4], args[5]);
    const Wide KtV = Kt * V;
    const Wide RT = R * T;
    const Wide drive = KtV - RT;
    const Wide KtKe = Kt * Ke;
    const Wide Rb = R * b;
    const Wide damping = KtKe + Rb;
    Wide speed = drive / damping;
    // A motor at stall (Kt V = R T as typed) does not turn: where the two
    // torques lie within their roundings of each other, each a product of
    // two typed inputs, three roundings, the speed is taken as typed.
    const int ed = common_exponent(KtV, RT);
    const double KtV_units = in_units(KtV, ed).as_float();
    const double RT_units = in_units(RT, ed).as_float();
    const auto typed = [&](std::size_t i) { return typed_fraction(args[i].as_float()); };
    std::optional<mpq_class> typed_speed;
    const auto settled_speed = typed_where_unsettled(
        double_of(speed), KtV_units, RT_units, std::fmax(std::fabs(KtV_units), std::fabs(RT_units)), 8, [&] {
            typed_speed = (typed(2) * typed(0) - typed(1) * typed(4)) / (typed(2) * typed(3) + typed(1) * typed(5));
            return *typed_speed;
        });
    if (settled_speed) speed = wide(Value(*settled_speed));
    const Wide friction = b * speed;
    const Wide torque = T + friction;
    Wide current = torque / Kt;
    // When the friction carries most of the load (a large R) the motor's
    // torque is a difference of nearly equal torques and keeps few of its
    // digits: the same two balances then give the current in closed form,
    // (Ke T + b V) / (Kt Ke + R b), whose terms do not cancel.
    if (magnitude(torque) * wide(Value(2.0)) < magnitude(T)) {
        const Wide KeT = Ke * T;
        const Wide bV = b * V;
        const Wide held = KeT + bV;
        current = held / damping;
    }
    const Wide per_minute = speed * wide(Value(60.0));
    const Wide turn = wide(Value(2.0)) * wide(kPi);
    const Wide rpm = per_minute / turn;
    const Wide input_power = V * current;
    Wide output_power = T * speed;
    // A speed taken as typed gives the output power as typed too, rounded
    // once: 0 at stall, whatever the sign of T.
    if (typed_speed) output_power = wide(Value(typed_output(typed(4) * *typed_speed, double_of(output_power))));
    Wide efficiency = wide(Value(0.0));
    if (wide(Value(0.0)) < V * current) {
        const Wide T_speed = T * speed;
        const Wide out = typed_speed ? output_power : T_speed;
        const Wide in = V * current;
        efficiency = out / in;
    }
    return dict_of({{"speed"_key, output_of(speed, "the speed", "rad/s")},
                    {"rpm"_key, output_of(rpm, "the speed in rpm", "")},
                    {"current"_key, output_of(current, "the current", "A")},
                    {"input_power"_key, output_of(input_power, "the input power", "W")},
                    {"output_power"_key, output_of(output_power, "the output power", "W")},
                    {"efficiency"_key, output_of(efficiency, "the efficiency", "")}});
}

namespace {

// The four terms of the motor's check on Wide numbers: the two balances,
// the rpm and the input power, each relative to its own size, so that no
// product of an input and an output leaves the doubles on the way.
Value motor_check(const Motor& in, const Wide& I, const Wide& w, const Wide& n, const Wide& P) {
    const Wide floor = wide(Value(REL_DIFF_FLOOR));

    const Wide RI = in.R * I;
    const Wide left = in.V - RI;
    const Wide emf = in.Ke * w;
    // A supply far below the drops it balances, zero included, is measured
    // against a share of those drops, not its own size.
    const Wide share = wide(kDropShare);
    const Wide RI_share = magnitude(RI) * share;
    const Wide emf_share = magnitude(emf) * share;
    const Wide supply = larger_of(larger_of(magnitude(in.V), RI_share), emf_share);
    const Wide t1 = magnitude(left - emf) / larger_of(supply, floor);

    const Wide motor = in.Kt * I;
    const Wide loss = in.b * w;
    const Wide net = motor - loss;
    const Wide torque_gap = magnitude(net - in.T);
    const Wide motor_again = in.Kt * I;
    const Wide torque_size = larger_of(larger_of(magnitude(motor_again), magnitude(in.T)), floor);
    const Wide t2 = torque_gap / torque_size;

    const Wide doubled = n * wide(Value(2.0));
    const Wide angular = doubled * wide(kPi);
    const Wide back = angular / wide(Value(60.0));
    // rel_diff(back, w): |back - w| / max(REL_DIFF_FLOOR, |back|, |w|).
    const Wide gap = back - w;
    const Wide t3 = magnitude(gap) / larger_of(larger_of(floor, magnitude(back)), magnitude(w));

    const Wide VI = in.V * I;
    const Wide power_gap = magnitude(P - VI);
    const Wide VI_again = in.V * I;
    const Wide t4 = power_gap / larger_of(magnitude(VI_again), floor);

    Value sum = term_of(t1) + term_of(t2);
    sum = sum + term_of(t3);
    return sum + term_of(t4);
}

}  // namespace

Value dc_motor_check(const Value& inputs, const Value& outputs) {
    const Motor in = motor_of(item(inputs, "V"), item(inputs, "R"), item(inputs, "Kt"), item(inputs, "Ke"),
                              item(inputs, "T"), item(inputs, "b"));
    return motor_check(in, wide(item(outputs, "current")), wide(item(outputs, "speed")), wide(item(outputs, "rpm")),
                       wide(item(outputs, "input_power")));
}

// [SECTION] second_order_step

namespace {

// Step by step: the runtime's functions with their errors, cos now and sin
// of the phase computed again later.
using control::cos;
using control::exp;
using control::sin;

std::pair<Real, Real> cos_first(Real phase) { return {cos(phase), Real(0.0)}; }
Real sin_again(Real phase, Real) { return sin(phase); }

// In a counted stretch, which runs only where no step can fail (plain_ok):
// exp of a phase that is never positive cannot overflow, and sin and cos of
// one finite phase come from one sincos, the same bits as the two calls.
Counted exp(Counted a) { return Counted(std::exp(a.x)); }

std::pair<Counted, Counted> cos_first(Counted phase) {
    double sine = 0.0;
    double cosine = 0.0;
    ::sincos(phase.x, &sine, &cosine);
    return {Counted(cosine), Counted(sine)};
}
Counted sin_again(Counted, Counted sine) { return sine; }

// y(t) = 1 - e^(-sigma t) (cos(wd t) + (zeta/beta) sin(wd t)), each step the
// runtime's Float operation, on Reals or in a counted stretch.
struct StepResponse {
    double sigma, wd, zeta, beta;
    // zeta / beta, and the gap a rough value must pass for its sign to be
    // sure (never where beta is 0).
    double sine_weight = zeta / beta;
    double sure_gap = kSureGap * (2.0 + std::fabs(sine_weight));

    template <class N>
    N operator()(N t) const {
        const N decay_rate = -N(sigma) * t;
        const N decay = exp(decay_rate);
        const auto [cosine, sine_now] = cos_first(N(wd) * t);
        const N ratio = N(zeta) / N(beta);
        const N sine = sin_again(N(wd) * t, sine_now);
        const N weighted = ratio * sine;
        const N wave = cosine + weighted;
        const N envelope = decay * wave;
        return N(1.0) - envelope;
    }

    // Whether y(t) can fail at no step: exp of a non-positive number, sin
    // and cos of a finite phase, a nonzero beta.
    bool plain_ok(double t) const { return -sigma * t <= 0.0 && !std::isinf(wd * t) && beta != 0.0; }

    // y(t) and y'(t) from the runtime's exp and the rough sincos (for
    // plain_ok t); nullopt where the rough sincos does not reach. y' only
    // steers a search: no sign is read from it.
    std::optional<std::pair<double, double>> rough_slope(double t) const {
        const double phase = wd * t;
        if (!(std::fabs(phase) <= kRoughPhase)) return std::nullopt;
        const double decay = std::exp(-sigma * t);
        const auto [sine, cosine] = rough_sincos(phase);
        const double wave = cosine + sine_weight * sine;
        const double turn = (sigma - sine_weight * wd) * cosine + (sigma * sine_weight + wd) * sine;
        return std::pair{1.0 - decay * wave, decay * turn};
    }

    // The rough y(t), and the gap a value derived from it must pass for its
    // sign to be sure.
    std::optional<std::pair<double, double>> rough(double t) const {
        const auto rough = rough_slope(t);
        if (!rough) return std::nullopt;
        return std::pair{rough->first, sure_gap};
    }

    // How far the runtime's y(t) can lie from the true one for phases wd t
    // up to `phase`: the rounding of the phase, then 1 ulp from each of exp,
    // sin and cos and half an ulp from each rounding, all below 1.1e-15
    // (2 + zeta/beta).
    double blur(double phase) const { return (2.0 + std::fabs(sine_weight)) * (1.1e-15 + 0x1p-53 * phase); }
};

// The units one evaluation of a function of the response takes: the same
// at every t, counted once for each kind of function.
template <class F>
std::uint64_t units_of_evaluation(const F& f) {
    static const std::uint64_t units = units_of([&] { f(Counted(0.0)); });
    return units;
}

// f(t) where it cannot fail, charging nothing.
template <class F>
double uncharged(const F& f, double t) {
    double value = 0.0;
    units_of([&] { value = f(Counted(t)).x; });
    return value;
}

// f(t) on Reals: one counted stretch where no step can fail, else step by
// step with the runtime's functions.
template <class F>
Real evaluate(const F& f, Real t) {
    if (f.plain_ok(t.x)) return counted_stretch([&] { return Real(f(Counted(t.x)).x); });
    return f(t);
}

struct Shape {
    Value beta, wd, sigma;
};

// The largest size of the overshoot's exponent zeta pi / beta whose
// exponential is still a double.
constexpr double kLastOvershootExponent = 745.2;

// 1 - zeta^2. In doubles it keeps the rounding of zeta and of its square,
// which near zeta = 1 outweighs its own digits; beta's share of that reaches
// the overshoot magnified by its exponent zeta pi / beta, where the overshoot
// is a double at all. Where the doubles may keep fewer than its own digits
// for the outputs built on it, it is (1 - zeta)(1 + zeta) on the zeta typed,
// exactly, rounded once.
Value damping_gap(const Value& zeta) {
    const Value zz = zeta * zeta;
    const Value gap = Value(1) - zz;
    // The doubles' 1 - zeta^2 lies within two roundings of 1 of the one typed:
    // zeta's own and its square's (near 1 the difference rounds nothing).
    // Those of an everyday zeta keep its digits however they are magnified.
    const double roundings = 2.0;
    if (!zeta.is_float() || !(gap.as_float() > 0.0) ||
        !digits_unsettled(1.0, zz.as_float(), 1.0, roundings * kLastOvershootExponent))
        return gap;
    const double exponent = kPi.as_float() * zeta.as_float() / std::sqrt(gap.as_float());
    const double magnified = exponent <= kLastOvershootExponent ? std::max(1.0, exponent) : 1.0;
    return settled_output(gap, 1.0, zz.as_float(), 1.0, roundings * magnified, [&] {
        const mpq_class z = typed_fraction(zeta.as_float());
        return mpq_class((1 - z) * (1 + z));
    });
}

Shape shape_of(const Value& zeta, const Value& wn) {
    const Value beta = math::sqrt(damping_gap(zeta));
    const Value wd = wn * beta;
    const Value sigma = zeta * wn;
    return {beta, wd, sigma};
}

StepResponse step_response(const Shape& shape, const Value& zeta) {
    return {real_of(shape.sigma).x, real_of(shape.wd).x, real_of(zeta).x, real_of(shape.beta).x};
}

// One halving of [lo, hi] towards a sign change of f; false once the
// midpoint is an end. f(hi) is never evaluated.
template <class Number, class F>
bool halve_steps(const F& f, Number& lo, Number& flo, Number& hi) {
    const Number sum = lo + hi;
    const Number mid = sum * Number(0.5);
    if (mid == lo || mid == hi) return false;
    const Number fm = f(mid);
    const bool mid_positive = fm > Number(0);
    const bool lo_positive = flo > Number(0);
    if (mid_positive == lo_positive) {
        lo = mid;
        flo = fm;
    } else {
        hi = mid;
    }
    return true;
}

// The most halvings a bisection makes.
constexpr int kMaxHalvings = 300;
// Newton steps a window's search takes before giving up on it.
constexpr int kSteerSteps = 60;
// The largest phase wd t of a bracket with a window.
constexpr double kMonotonePhase = 100.0;

// Halving [lo, hi] until the midpoint is an end, at most kMaxHalvings times.
template <class Number, class F>
Number bisect_steps(const F& f, Number lo, Number flo, Number hi) {
    for (int step = 0; step < kMaxHalvings; ++step)
        if (!halve_steps(f, lo, flo, hi)) break;
    const Number sum = lo + hi;
    return sum * Number(0.5);
}

// Around a root of a monotone f: up to a, f has the sign it has before the
// root; from b on, the other one.
struct SureWindow {
    double a, b;
};

// a / b, or nothing where it would pass the largest double: the compute
// entry takes any overflow for a spoilt answer, and a step or window that
// long fits no bracket anyway.
std::optional<double> quotient_below_overflow(double a, double b) {
    if (std::fabs(b) < 1.0 && std::fabs(a) > std::fabs(b) * std::numeric_limits<double>::max()) return std::nullopt;
    return a / b;
}

// The window around the root of an f monotone on [lo, hi] (rising or falling
// as F says). The runtime's f lies within `blur` of the true f, which only
// moves away from zero on either side of the root: where the runtime's f is
// beyond 3 blur at a, at any point past a it is beyond blur with that sign
// (what is left covers the flat ends of the true f), and likewise at b. a and
// b lie 6 blur of slope either side of the rough f's root, found by Newton
// steps kept inside a shrinking bracket. Nothing is charged.
template <class F>
std::optional<SureWindow> sure_window(const F& f, double lo, double hi) {
    const StepResponse& y = f.y;
    if (!(0.0 <= lo && lo < hi) || !f.plain_ok(hi)) return std::nullopt;
    const double phase = y.wd * hi;
    if (!(phase <= kMonotonePhase)) return std::nullopt;
    const double blur = y.blur(phase);
    const auto before_root = [](double gap) { return F::rising ? gap < 0.0 : gap > 0.0; };
    double l = lo;
    double h = hi;
    double t = 0.5 * (lo + hi);
    double slope = 0.0;
    for (int step = 0;; ++step) {
        if (step == kSteerSteps) return std::nullopt;
        const auto steer = f.steer(t);
        if (!steer) return std::nullopt;
        const double gap = steer->first;
        slope = steer->second;
        if (std::fabs(gap) <= blur) break;
        (before_root(gap) ? l : h) = t;
        const auto newton = quotient_below_overflow(gap, slope);
        const bool inside = newton && std::fabs(*newton) < h - l && l < t - *newton && t - *newton < h;
        t = inside ? t - *newton : 0.5 * (l + h);
    }
    const auto reach = quotient_below_overflow(6.0 * blur, std::fabs(slope));
    if (!reach) return std::nullopt;
    const SureWindow window{t - *reach, t + *reach};
    if (!(lo < window.a && window.a < window.b && window.b < hi)) return std::nullopt;
    const double gap_a = uncharged(f, window.a);
    const double gap_b = uncharged(f, window.b);
    if (!(before_root(gap_a) && std::fabs(gap_a) > 3.0 * blur)) return std::nullopt;
    if (!(!before_root(gap_b) && std::fabs(gap_b) > 3.0 * blur)) return std::nullopt;
    return window;
}

// A halving only reads the sign of f(mid) (flo too is only tested for its
// sign), so the bisection on Reals reads it, at the units of f, from the
// rough f while that sign is sure, and from f itself from the first halving
// where it is not.
template <class F>
Real bisect_by_signs(const F& f, Real lo, Real flo, Real hi) {
    const std::uint64_t units = units_of_evaluation(f);
    bool near_root = false;
    const auto sign_of = [&](Real t) {
        if (!f.plain_ok(t.x)) return f(t);
        if (!near_root) {
            if (const auto gap = f.sure(t.x)) {
                ChargeEachStep::take(units);
                return Real(*gap);
            }
            near_root = true;
        }
        return evaluate(f, t);
    };
    return bisect_steps(sign_of, lo, flo, hi);
}

// The same halvings in one counted stretch, f's sign read from the window
// outside it and from f inside.
template <class F>
Real bisect_in_window(const F& f, Real lo, Real flo, Real hi, SureWindow window) {
    const std::uint64_t units = units_of_evaluation(f);
    const auto sign_of = [&](Counted t) {
        if (window.a < t.x && t.x < window.b) return f(t);
        Counting::take(units);
        return Counted((t.x <= window.a) != F::rising ? 1.0 : -1.0);
    };
    return counted_stretch([&] { return Real(bisect_steps(sign_of, Counted(lo.x), Counted(flo.x), Counted(hi.x)).x); });
}

template <class Number, class F>
Number bisect_from(const F& f, Number lo, Number flo, Number hi) {
    if constexpr (std::is_same_v<Number, Real>) {
        if (const auto window = sure_window(f, lo.x, hi.x)) return bisect_in_window(f, lo, flo, hi, *window);
        return bisect_by_signs(f, lo, flo, hi);
    } else {
        return bisect_steps(f, std::move(lo), std::move(flo), std::move(hi));
    }
}

template <class Number, class F>
Number bisect_root(const F& f, Number lo, Number hi) {
    const Number flo = f(lo);
    return bisect_from(f, std::move(lo), flo, std::move(hi));
}

// y(t) - level, rising on [0, tp].
struct LevelGap {
    const StepResponse& y;
    double level;
    static constexpr bool rising = true;

    template <class N>
    N operator()(N t) const {
        return y(t) - N(level);
    }
    bool plain_ok(double t) const { return y.plain_ok(t); }
    // The gap at t when the rough one's sign is sure.
    std::optional<double> sure(double t) const {
        const auto rough = y.rough(t);
        if (!rough) return std::nullopt;
        const double gap = rough->first - level;
        if (!(std::fabs(gap) > rough->second)) return std::nullopt;
        return gap;
    }
    // The rough gap and its slope.
    std::optional<std::pair<double, double>> steer(double t) const {
        const auto rough = y.rough_slope(t);
        if (!rough) return std::nullopt;
        return std::pair{rough->first - level, rough->second};
    }
};

// |y(t) - 1| - 0.02, falling from a peak of y to the next crossing of 1.
struct BandGap {
    const StepResponse& y;
    static constexpr bool rising = false;

    template <class N>
    N operator()(N t) const {
        const N error = y(t) - N(1.0);
        return magnitude(error) - N(0.02);
    }
    bool plain_ok(double t) const { return y.plain_ok(t); }
    std::optional<double> sure(double t) const {
        const auto rough = y.rough(t);
        if (!rough) return std::nullopt;
        const double gap = std::fabs(rough->first - 1.0) - 0.02;
        if (!(std::fabs(gap) > rough->second)) return std::nullopt;
        return gap;
    }
    std::optional<std::pair<double, double>> steer(double t) const {
        const auto rough = y.rough_slope(t);
        if (!rough) return std::nullopt;
        const double error = rough->first - 1.0;
        return std::pair{std::fabs(error) - 0.02, error < 0.0 ? -rough->second : rough->second};
    }
};

// The peaks walked down one at a time from the estimated last one above the
// band. With a normal decay rate the estimate is off by a few peaks at most;
// a subnormal one holds so few digits that it may be off by billions.
constexpr int kWalkedPeaks = 64;

// The last peak index in [0, peak] whose height is still above the band,
// found by halving: the height only falls as the index grows, and `peak`
// itself is known to be below the band.
template <class BelowBand>
Value last_peak_above_band(const BelowBand& below_band, std::int64_t peak) {
    std::int64_t above = 0;
    std::int64_t below = peak;
    while (below - above > 1) {
        const std::int64_t mid = above + (below - above) / 2;
        (below_band(Value(mid)) ? below : above) = mid;
    }
    return Value(above);
}

// [SECTION] the band's edge on the inputs as typed
//
// A peak of the error that lies within rounding of the band, or a crossing
// of the band beside such a peak, is taken on the decimals typed for zeta
// and wn in MPFR, each quantity with a bound on its own rounding and the
// precision raised until its sign is sure. None of it is a step of the
// formula: like a change of units it charges nothing.

// How far the doubles' height of a peak, e^(-sigma k pi / wd), may lie from
// the true one, in roundings of its size: the exponent (near ln 50 at the
// band) gathers about nine roundings of sigma, beta, wd and the products,
// and half of one from the decimal typed for zeta.
constexpr double kPeakRoundings = 64.0;
// The same for the doubles' count of peaks before the band.
constexpr double kPeakCountRoundings = 32.0;
// The most peaks before the band that are taken on the inputs as typed,
// a count the walk's 64-bit steps hold (zeta down to about 3e-19). Past
// about 2^32 peaks the rounding of the phase wd t alone outweighs a last
// peak's margin over the band, so that the doubles' response no longer
// resolves the crossing beside it, and past 2^53 their floats no longer
// tell neighbouring peaks apart; the inputs as typed still do.
constexpr std::int64_t kTypedPeaks = std::int64_t{1} << 62;
// A peak above the band by at most this much is grazing it: the crossing
// lies so near the peak that the error falls as the square of the phase
// from it.
constexpr double kGrazingGap = 1e-6;

// The constants of the response at `bits`: zeta and wn as typed, beta, sigma
// and wd, each rounded once per step.
struct TypedShape {
    vo::MpfValue zeta, beta, sigma, wd;

    TypedShape(const mpq_class& z, const mpq_class& w, mpfr_prec_t bits)
        : zeta(bits), beta(bits), sigma(bits), wd(bits) {
        mpfr_set_q(zeta.get(), z.get_mpq_t(), MPFR_RNDN);
        mpfr_sqr(beta.get(), zeta.get(), MPFR_RNDN);
        mpfr_ui_sub(beta.get(), 1, beta.get(), MPFR_RNDN);
        mpfr_sqrt(beta.get(), beta.get(), MPFR_RNDN);
        mpfr_mul_q(sigma.get(), zeta.get(), w.get_mpq_t(), MPFR_RNDN);
        mpfr_mul_q(wd.get(), beta.get(), w.get_mpq_t(), MPFR_RNDN);
    }
};

// Whether 50 e^(-zeta k pi / beta) - 1, the peak k of the error against the
// band, is at most 0 for the zeta typed; refused should no precision tell
// it apart from 0.
bool typed_peak_below_band(const mpq_class& zeta, std::int64_t k) {
    const vo::MpfConstantsBorrow constants;
    const auto peak_side = [&](mpfr_prec_t bits) -> std::optional<bool> {
        const TypedShape shape(zeta, mpq_class(1), bits);
        vo::MpfValue exponent(bits);
        vo::MpfValue band(bits);
        mpfr_const_pi(exponent.get(), MPFR_RNDN);
        mpfr_mul_si(exponent.get(), exponent.get(), k, MPFR_RNDN);
        mpfr_mul(exponent.get(), exponent.get(), shape.zeta.get(), MPFR_RNDN);
        mpfr_div(exponent.get(), exponent.get(), shape.beta.get(), MPFR_RNDN);
        mpfr_set_ui(band.get(), 50, MPFR_RNDN);
        mpfr_log(band.get(), band.get(), MPFR_RNDN);
        // The peak is below the band where the exponent passes ln 50; each
        // side is within 16 of its roundings.
        mpfr_sub(exponent.get(), exponent.get(), band.get(), MPFR_RNDN);
        mpfr_mul_2si(band.get(), band.get(), 6 - bits, MPFR_RNDU);
        if (mpfr_cmpabs(exponent.get(), band.get()) > 0) return mpfr_sgn(exponent.get()) > 0;
        return std::nullopt;
    };
    return settled_at_rising_precision(kRisingPrecisions, peak_side,
                                       "a peak of the response lies so near the edge of the 2% band that no precision "
                                       "within reach tells on which side it lies");
}

// The sign of |1 - y(t)| - 0.02 at the double t for the zeta and wn typed:
// +1 or -1, refused should no precision tell it apart from 0. MPFR raises
// the overflow flag on reading a double beyond 2^512, where no number it
// forms overflows: that work is measuring, and the flag is kept as it was.
int typed_band_sign(const mpq_class& zeta, const mpq_class& wn, double t) {
    const vo::MpfConstantsBorrow constants;
    const auto band_side_at = [&](mpfr_prec_t bits) -> std::optional<int> {
        const TypedShape shape(zeta, wn, bits);
        vo::MpfValue phase(bits);
        vo::MpfValue decay(bits);
        vo::MpfValue sine(bits);
        vo::MpfValue cosine(bits);
        vo::MpfValue weight(bits);
        mpfr_mul_d(phase.get(), shape.wd.get(), t, MPFR_RNDN);
        mpfr_mul_d(decay.get(), shape.sigma.get(), -t, MPFR_RNDN);
        // The bound, in units of 2^-bits: each of the phase's and the decay
        // exponent's few roundings moves the response by its size, and the
        // sine's weight zeta / beta scales the wave.
        mpfr_div(weight.get(), shape.zeta.get(), shape.beta.get(), MPFR_RNDN);
        const double reach = (std::fabs(mpfr_get_d(phase.get(), MPFR_RNDU)) +
                              std::fabs(mpfr_get_d(decay.get(), MPFR_RNDU)) + 4.0) *
                             (1.0 + mpfr_get_d(weight.get(), MPFR_RNDU)) * 1024.0;
        mpfr_exp(decay.get(), decay.get(), MPFR_RNDN);
        mpfr_sin_cos(sine.get(), cosine.get(), phase.get(), MPFR_RNDN);
        mpfr_fma(sine.get(), weight.get(), sine.get(), cosine.get(), MPFR_RNDN);
        mpfr_abs(sine.get(), sine.get(), MPFR_RNDN);
        mpfr_mul(sine.get(), sine.get(), decay.get(), MPFR_RNDN);
        mpfr_mul_ui(sine.get(), sine.get(), 50, MPFR_RNDN);
        mpfr_sub_ui(sine.get(), sine.get(), 1, MPFR_RNDN);
        mpfr_set_d(weight.get(), reach, MPFR_RNDU);
        mpfr_mul_2si(weight.get(), weight.get(), -bits, MPFR_RNDU);
        if (mpfr_cmpabs(sine.get(), weight.get()) > 0) return mpfr_sgn(sine.get());
        return std::nullopt;
    };
    const auto band_side = [&](mpfr_prec_t bits) { return with_flag_kept([&] { return band_side_at(bits); }); };
    return settled_at_rising_precision(kRisingPrecisions, band_side,
                                       "the response meets the edge of the 2% band so nearly that no precision within "
                                       "reach tells on which side it lies");
}

// The last time in [ta, tb] that the response leaves the band for the
// inputs typed, halving over the doubles until the crossing lies between
// two neighbours: the error falls from a peak above the band at ta to 0 at
// tb. A crossing within rounding of the peak is the peak's time.
double typed_crossing(const mpq_class& zeta, const mpq_class& wn, double ta, double tb) {
    if (typed_band_sign(zeta, wn, ta) <= 0) return ta;
    double lo = ta;
    double hi = tb;
    for (;;) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi || std::isnan(mid)) break;
        (typed_band_sign(zeta, wn, mid) > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::string beyond_range(std::string_view what) {
    return "with these inputs the " + std::string(what) +
           " is beyond the largest number this calculator can represent (about 1.8e308)";
}

}  // namespace

Value second_order_step(std::span<const Value> args) {
    const Value& zeta = args[0];
    const Value& given = args[1];
    if (!(Value(0) < zeta && zeta < Value(1)))
        refuse("the damping ratio must be between 0 and 1 (an underdamped system)");
    if (!(given > Value(0) && vo::truthy(math::isfinite(given)))) refuse("the natural frequency must be positive");
    // Past 2^1000 rad/s the decades to the band, log(50) wd, leave the
    // doubles. The response is the same in a unit of time 2^64 times as
    // long: the times are found there and put back, exactly where they stay
    // normal, and below that for the engine to refuse by name. Below
    // 2^-1000 rad/s of decay rate zeta wn the settling time nears the
    // largest double, and the midpoints of its bracket pass it: the times
    // are found in a unit 2^64 times as short, and a time put back past the
    // largest double is refused by its name.
    const bool slow_decay = zeta.is_float() && given.is_float() && zeta.as_float() * given.as_float() < 0x1p-1000;
    const int slowed = given.is_float() && given.as_float() > 0x1p1000 ? 64 : slow_decay ? -64 : 0;
    const auto beyond_put_back = [&](const Value& t) {
        return slowed < 0 && std::fabs(t.as_float()) > std::ldexp(std::numeric_limits<double>::max(), slowed);
    };
    const Value wn = times_two_to(given, -slowed);
    const Shape shape = shape_of(zeta, wn);
    const auto& [beta, wd, sigma] = shape;
    const StepResponse y = step_response(shape, zeta);

    // A damped frequency that underflowed to zero leaves a peak time no
    // float holds, as one that overflows does.
    if (wd.as_float() == 0.0) refuse(beyond_range("peak time"));
    const Value tp = kPi / wd;
    if (!std::isfinite(tp.as_float()) || beyond_put_back(tp)) refuse(beyond_range("peak time"));
    const Value lean = -zeta * kPi;
    // The overshoot of an underdamped system is never 0: one that falls
    // below the doubles is handed on for the engine to refuse by name.
    const Value Mp = kept_below_doubles(math::exp(lean / beta), Value(1.0));

    const LevelGap t10_target{y, 0.1};
    const LevelGap t90_target{y, 0.9};
    const Value t10(bisect_root(t10_target, Real(0.0), real_of(tp)).x);
    const Value t90(bisect_root(t90_target, Real(0.0), real_of(tp)).x);

    const Value inverse_band = Value(1) / Value(0.02);
    const Value decades = math::log(inverse_band) * wd;
    const Value per_peak = sigma * kPi;
    // A decay rate that underflows to zero, or so slow that the peaks before
    // the band outnumber every float, leaves a settling time no float holds.
    if (per_peak.as_float() == 0.0) refuse(beyond_range("settling time"));
    const Value peaks = decades / per_peak;
    if (std::isinf(peaks.as_float())) refuse(beyond_range("settling time"));
    // A natural frequency near the largest float overflows both the decades
    // and the decay per peak, and their quotient is then no number at all.
    if (std::isnan(peaks.as_float()))
        refuse_unreliable("the natural frequency is too large to follow the response in double precision");
    Value k = vo::unwrap(vo::py_int(math::floor(peaks)));
    // The walk steps through the peaks as whole numbers of 64 bits, taking
    // those past 2^53, whose floats no longer tell neighbours apart, on the
    // zeta typed; past kTypedPeaks the settling time is beyond reach.
    if (vo::unwrap(vo::py_float(k)).as_float() > static_cast<double>(kTypedPeaks))
        refuse_unreliable("the damping ratio is too small to find the settling time");
    // A peak within rounding of the band is put on its side by the zeta typed,
    // up to kTypedPeaks peaks; its fraction is read where it is first needed.
    const bool on_typed = zeta.is_float() && given.is_float() && k.as_int() <= kTypedPeaks;
    std::optional<mpq_class> typed_fraction_of_zeta;
    const auto typed_zeta = [&]() -> const mpq_class& {
        if (!typed_fraction_of_zeta) typed_fraction_of_zeta = typed_fraction(zeta.as_float());
        return *typed_fraction_of_zeta;
    };
    // The last peak found above the band on the zeta typed alone: the peaks
    // found above only grow, so the last one above is that one or later.
    std::int64_t typed_above = -1;
    const auto below_band = [&](const Value& peak) {
        const Value rate = -sigma * peak;
        const Value angle = rate * kPi;
        const Value height = math::exp(angle / wd);
        const bool below = height <= Value(0.02);
        // (A gap past 1e-12 is settled whatever the rounding.)
        if (on_typed && std::fabs(height.as_float() - 0.02) <= 1e-12 &&
            order_unsettled(height.as_float(), 0.02, 0.02, kPeakRoundings)) {
            if (typed_peak_below_band(typed_zeta(), peak.as_int())) return true;
            typed_above = peak.as_int();
            return false;
        }
        return below;
    };
    const std::int64_t estimate = k.as_int();
    for (int step = 0; k > Value(0); ++step) {
        if (!below_band(k)) break;
        if (step == kWalkedPeaks) {
            k = last_peak_above_band(below_band, k.as_int());
            break;
        }
        k = k - Value(1);
    }
    // A count of peaks rounded down past a whole number leaves the next peak
    // out, one that lies within rounding of the band: it is put on its side
    // the same way.
    const double count = peaks.as_float();
    const double next = std::floor(count) + 1.0;
    if (on_typed && next - count <= 1e-9 * count && k.as_int() == estimate && next <= kLastCountablePeak &&
        order_unsettled(count, next, count, kPeakCountRoundings) &&
        !typed_peak_below_band(typed_zeta(), static_cast<std::int64_t>(next))) {
        k = vo::unwrap(vo::py_int(Value(next)));
        typed_above = k.as_int();
    }
    const Value ta = (k * kPi) / wd;
    const Value quarter = kPi / Value(2);
    const Value zero_angle = quarter + math::asin(zeta);
    const Value tb = (zero_angle + k * kPi) / wd;
    if (!std::isfinite(tb.as_float())) refuse(beyond_range("settling time"));
    const BandGap settling_target{y};
    const Real start = real_of(ta);
    const Real start_gap = settling_target(start);
    // The response must read above the band at the last peak above it. Past
    // about 2^32 peaks the rounding of the phase wd t may outweigh that peak's
    // thin margin over the band, and the bracket then holds no crossing to
    // find in the doubles. Where only the zeta typed puts the last peak above
    // the band, or the doubles' response misreads a peak whose height they
    // settle, the crossing beside it is found on the inputs as typed.
    const bool at_or_below = start_gap <= Real(0);
    const bool typed_peak = on_typed && (typed_above == k.as_int() || at_or_below);
    if (at_or_below && !typed_peak) refuse_unreliable("the damping ratio is too small to find the settling time");
    Value ts(bisect_from(settling_target, start, start_gap, real_of(tb)).x);
    // So is one beside a peak that grazes the band: the crossing is so flat
    // there that the rounding of the response, `blur`, moves the one the
    // bisection finds by blur beta / sqrt(2 height gap) in phase (the error
    // falls as the square of the phase from its peak), which may leave it
    // fewer than its own digits.
    bool grazing = typed_peak;
    if (on_typed && !at_or_below && start_gap.x <= kGrazingGap) {
        const double gap = start_gap.x;
        const double phase = wd.as_float() * ts.as_float();
        const double moved = y.blur(wd.as_float() * tb.as_float()) * y.beta / std::sqrt(2.0 * (0.02 + gap) * gap);
        grazing = grazing || !(moved <= OWN_DIGITS * phase);
    }
    if (grazing) {
        // wn as typed in the unit of time the times were found in.
        const mpz_class unit = mpz_class(1) << static_cast<unsigned>(std::abs(slowed));
        const mpq_class typed_given = typed_fraction(given.as_float());
        const mpq_class typed_wn = slowed >= 0 ? mpq_class(typed_given / unit) : mpq_class(typed_given * unit);
        ts = Value(typed_crossing(typed_zeta(), typed_wn, ta.as_float(), tb.as_float()));
    }

    if (beyond_put_back(ts)) refuse(beyond_range("settling time"));
    const auto time = [&](const Value& t) { return times_two_to(t, -slowed); };
    return dict_of({{"percent_overshoot"_key, Value(100) * Mp},
                    {"overshoot"_key, Mp},
                    {"peak_time"_key, time(tp)},
                    {"rise_time"_key, time(t90 - t10)},
                    {"t10"_key, time(t10)},
                    {"t90"_key, time(t90)},
                    {"settling_time"_key, time(ts)},
                    {"damped_frequency"_key, times_two_to(wd, slowed)}});
}

namespace {

// The outputs the check reads, in the order it first reads them.
enum Checked : std::size_t { kPeakTime, kSettlingTime, kOvershoot, kPercentOvershoot, kT10, kT90, kRiseTime };
constexpr std::array<std::string_view, 7> kCheckedOutputs = {
    "peak_time", "settling_time", "overshoot", "percent_overshoot", "t10", "t90", "rise_time"};

// Those outputs of a dict, when every one is there and a Float.
std::optional<std::array<Real, 7>> checked_floats(const Value& outputs) {
    if (!outputs.is_dict()) return std::nullopt;
    std::array<Real, 7> out{Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0)};
    std::array<bool, 7> found{};
    for (const auto& [k, v] : *outputs.as_dict().read()) {
        if (!k.is_str() || !v.is_float()) continue;
        for (std::size_t i = 0; i < kCheckedOutputs.size(); ++i)
            if (!found[i] && std::string_view(k.as_str()) == kCheckedOutputs[i]) {
                out[i] = Real(v.as_float());
                found[i] = true;
            }
    }
    for (const bool f : found)
        if (!f) return std::nullopt;
    return out;
}

// A Value as a number of the check's kind, and back.
template <class N>
N as_number(const Value& v) {
    if constexpr (std::is_same_v<N, Value>)
        return v;
    else
        return real_of(v);
}
Real as_real(const Value& v) { return real_of(v); }
Real as_real(Real r) { return r; }
const Value& as_value(const Value& v) { return v; }
Value as_value(Real r) { return Value(r.x); }

// The check's terms on the numbers N of the outputs: Reals where the inputs
// and outputs are Floats, Values otherwise. `output` reads one of them; the
// next peak's integer steps are on Values either way.
template <class N, class Output>
Value step_check(const Value& zeta, const Value& wn, const Shape& shape, const Output& output) {
    const StepResponse step = step_response(shape, zeta);
    const auto y = [&](const N& t) { return N(evaluate(step, as_real(t)).x); };
    const N pi(kPi.as_float());
    const N wd = as_number<N>(shape.wd);
    const N tp = output(kPeakTime);
    const N ts = output(kSettlingTime);

    std::array<N, 8> terms{N(0.0), N(0.0), N(0.0), N(0.0), N(0.0), N(0.0), N(0.0), N(0.0)};
    terms[0] = magnitude(wd * tp - pi) / pi;
    const N peak = y(tp) - N(1);
    terms[1] = magnitude(peak - output(kOvershoot));
    const N hundred = N(100) * output(kOvershoot);
    terms[2] = magnitude(output(kPercentOvershoot) - hundred) / N(100);
    terms[3] = magnitude(y(output(kT10)) - N(0.1));
    terms[4] = magnitude(y(output(kT90)) - N(0.9));
    const N span = output(kT90) - output(kT10);
    terms[5] = magnitude(output(kRiseTime) - span) * as_number<N>(wn);
    const N error = magnitude(y(ts) - N(1));
    // Far out in time the response at ts is blurred by the rounding of its
    // phase wd ts (by about 0.04 phase eps near the band): the distance from
    // the band counts only beyond the phase times eps.
    const N phase = ts * wd;
    const N blur = phase * N(kEpsilon.as_float());
    const N band_distance = magnitude(error - N(0.02));
    terms[6] = larger_of(N(0.0), band_distance - blur);
    const N cycles = (ts * wd) / pi;
    const Value n = math::floor(as_value(cycles)) + Value(1);
    const Value rate = -shape.sigma * n;
    const Value angle = rate * kPi;
    const Value next_peak = math::exp(angle / shape.wd);
    terms[7] = larger_of(N(0.0), as_number<N>(next_peak) - N(0.02));
    return as_value(largest(terms));
}

}  // namespace

Value second_order_step_check(const Value& inputs, const Value& outputs) {
    const Value zeta = item(inputs, "zeta");
    const Value wn = item(inputs, "wn");
    const Shape shape = shape_of(zeta, wn);
    if (wn.is_float())
        if (const auto got = checked_floats(outputs))
            return step_check<Real>(zeta, wn, shape, [&](Checked which) { return (*got)[which]; });
    return step_check<Value>(zeta, wn, shape, [&](Checked which) { return item(outputs, kCheckedOutputs[which]); });
}

}  // namespace ee
