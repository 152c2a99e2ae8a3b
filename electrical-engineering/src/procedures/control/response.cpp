// Time response and machines.
//
// [SECTION] dc_motor: V = R I + Ke w and Kt I = b w + T solved in closed form
// [SECTION] second_order_step: overshoot and peak time in closed form, rise
//           and settling times by bisection on the exact step response
#include "procedures/control/response.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "procedures/control/frame.h"
#include "procedures/control/rough_step.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pyorder.h"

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

Value dc_motor(std::span<const Value> args) {
    const Value& V = args[0];
    const Value& R = args[1];
    const Value& Kt = args[2];
    const Value& Ke = args[3];
    const Value& T = args[4];
    const Value& b = args[5];
    require_positive({{"R", R}, {"Kt", Kt}, {"Ke", Ke}});
    if (b < Value(0)) refuse("the friction coefficient must not be negative");
    const Value KtV = Kt * V;
    const Value RT = R * T;
    const Value drive = KtV - RT;
    const Value KtKe = Kt * Ke;
    const Value Rb = R * b;
    const Value damping = KtKe + Rb;
    const Value speed = drive / damping;
    const Value friction = b * speed;
    const Value torque = T + friction;
    const Value current = torque / Kt;
    const Value per_minute = speed * Value(60);
    const Value turn = Value(2) * kPi;
    const Value rpm = per_minute / turn;
    const Value input_power = V * current;
    const Value output_power = T * speed;
    Value efficiency(0.0);
    if (Value(0) < V * current) {
        const Value out = T * speed;
        const Value in = V * current;
        efficiency = out / in;
    }
    return dict_of({{"speed", speed},
                    {"rpm", rpm},
                    {"current", current},
                    {"input_power", input_power},
                    {"output_power", output_power},
                    {"efficiency", efficiency}});
}

Value dc_motor_check(const Value& inputs, const Value& outputs) {
    const Value floor(1e-300);

    const Value RI = item(inputs, "R") * item(outputs, "current");
    const Value left = item(inputs, "V") - RI;
    const Value emf = item(inputs, "Ke") * item(outputs, "speed");
    // A supply far below the drops it balances is measured against a share of
    // those drops, not its own size; a supply of exactly zero keeps the floor.
    Value supply = magnitude(item(inputs, "V"));
    if (vo::truthy(supply)) {
        const std::array<Value, 3> drops{supply, magnitude(RI) * kDropShare, magnitude(emf) * kDropShare};
        supply = largest(drops);
    }
    const Value t1 = magnitude(left - emf) / larger_of(supply, floor);

    const Value motor = item(inputs, "Kt") * item(outputs, "current");
    const Value loss = item(inputs, "b") * item(outputs, "speed");
    const Value net = motor - loss;
    const Value torque_gap = magnitude(net - item(inputs, "T"));
    const Value motor_again = item(inputs, "Kt") * item(outputs, "current");
    const std::array<Value, 3> torque_sizes{magnitude(motor_again), magnitude(item(inputs, "T")), floor};
    const Value t2 = torque_gap / largest(torque_sizes);

    const Value doubled = item(outputs, "rpm") * Value(2);
    const Value angular = doubled * kPi;
    const Value back = angular / Value(60);
    const Value t3 = rel_diff(back, item(outputs, "speed"));

    const Value VI = item(inputs, "V") * item(outputs, "current");
    const Value power_gap = magnitude(item(outputs, "input_power") - VI);
    const Value VI_again = item(inputs, "V") * item(outputs, "current");
    const Value t4 = power_gap / larger_of(magnitude(VI_again), floor);

    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] second_order_step

namespace {

// The steps of a prepaid stretch: exp of a phase that is never positive
// cannot overflow, and sin and cos of one finite phase come from one sincos,
// the same bits as the two calls.
Paid exp(Paid a) { return Paid(std::exp(a.x)); }

std::pair<Paid, Paid> cos_first(Paid phase) {
    double sine = 0.0;
    double cosine = 0.0;
    ::sincos(phase.x, &sine, &cosine);
    return {Paid(cosine), Paid(sine)};
}
Paid sin_again(Paid, Paid sine) { return sine; }

// Step by step: the runtime's functions, cos now and sin of the phase
// computed again later.
using control::cos;
using control::exp;
using control::sin;

std::pair<Real, Real> cos_first(Real phase) { return {cos(phase), Real(0.0)}; }
Real sin_again(Real phase, Real) { return sin(phase); }

// y(t) = 1 - e^(-sigma t) (cos(wd t) + (zeta/beta) sin(wd t)), each step the
// runtime's Float operation, on Reals or in a prepaid stretch.
struct StepResponse {
    double sigma, wd, zeta, beta;
    // zeta / beta, and the gap a rough value must pass for its sign to be
    // sure (never where beta is 0).
    double sine_weight = zeta / beta;
    double sure_gap = kSureGap * (2.0 + std::fabs(sine_weight));
    static constexpr std::uint64_t units = 8;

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

struct Shape {
    Value beta, wd, sigma;
};

Shape shape_of(const Value& zeta, const Value& wn) {
    const Value zz = zeta * zeta;
    const Value beta = math::sqrt(Value(1) - zz);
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

template <class F>
bool halve(const F& f, Value& lo, Value& flo, Value& hi, bool&) {
    return halve_steps(f, lo, flo, hi);
}

// On Reals a halving is one stretch: its sum and midpoint, then f and the
// two sign tests when the midpoint is new. Only the sign of f(mid) counts
// (flo too is only tested for its sign): a rough f decides it while its
// sign is sure, the runtime's f from the first halving where it is not.
template <class F>
bool halve(const F& f, Real& lo, Real& flo, Real& hi, bool& near_root) {
    const double mid = (lo.x + hi.x) * 0.5;
    const bool last = mid == lo.x || mid == hi.x;
    if ((last || f.plain_ok(mid)) && prepay(last ? 2 : 4 + F::units)) {
        const auto f_sign = [&](Paid t) {
            if (!near_root && !tls_exact_step_decisions) {
                if (const auto gap = f.sure(t.x)) return Paid(*gap);
                near_root = true;
            }
            return f(t);
        };
        Paid plo(lo.x), pflo(flo.x), phi(hi.x);
        const bool more = halve_steps(f_sign, plo, pflo, phi);
        lo = Real(plo.x);
        flo = Real(pflo.x);
        hi = Real(phi.x);
        return more;
    }
    return halve_steps(f, lo, flo, hi);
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
    bool near_root = false;
    for (int step = 0; step < kMaxHalvings; ++step)
        if (!halve(f, lo, flo, hi, near_root)) break;
    const Number sum = lo + hi;
    return sum * Number(0.5);
}

// Around a root of a monotone f: up to a, f has the sign it has before the
// root; from b on, the other one.
struct SureWindow {
    double a, b;
};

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
    if (tls_exact_step_decisions || !(0.0 <= lo && lo < hi) || !f.plain_ok(hi)) return std::nullopt;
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
        const double next = t - gap / slope;
        t = l < next && next < h ? next : 0.5 * (l + h);
    }
    const double reach = 6.0 * blur / std::fabs(slope);
    const SureWindow window{t - reach, t + reach};
    if (!(lo < window.a && window.a < window.b && window.b < hi)) return std::nullopt;
    const double gap_a = f(Paid(window.a)).x;
    const double gap_b = f(Paid(window.b)).x;
    if (!(before_root(gap_a) && std::fabs(gap_a) > 3.0 * blur)) return std::nullopt;
    if (!(!before_root(gap_b) && std::fabs(gap_b) > 3.0 * blur)) return std::nullopt;
    return window;
}

// The halvings of bisect_steps, f's sign read from the window outside it
// and from the runtime's f inside; the caller made sure the budget covers
// every halving, so their units are settled at once.
template <class F>
Real bisect_in_window(const F& f, Real lo, Real flo, Real hi, SureWindow window) {
    std::uint64_t units = 0;
    double l = lo.x;
    double h = hi.x;
    const bool lo_positive = flo.x > 0.0;
    for (int step = 0; step < kMaxHalvings; ++step) {
        const double mid = (l + h) * 0.5;
        if (mid == l || mid == h) {
            units += 2;
            break;
        }
        units += 4 + F::units;
        bool mid_positive = F::rising;
        if (mid <= window.a)
            mid_positive = !F::rising;
        else if (mid < window.b)
            mid_positive = f(Paid(mid)).x > 0.0;
        (mid_positive == lo_positive ? l : h) = mid;
    }
    vo::work_budget().counter += units;
    const Real sum = Real(l) + Real(h);
    return sum * Real(0.5);
}

template <class Number, class F>
Number bisect_from(const F& f, Number lo, Number flo, Number hi) {
    if constexpr (std::is_same_v<Number, Real>) {
        if (budget_covers(kMaxHalvings * (4 + F::units)))
            if (const auto window = sure_window(f, lo.x, hi.x)) return bisect_in_window(f, lo, flo, hi, *window);
    }
    return bisect_steps(f, std::move(lo), std::move(flo), std::move(hi));
}

template <class Number, class F>
Number bisect(const F& f, Number lo, Number hi) {
    const Number flo = f(lo);
    return bisect_from(f, std::move(lo), flo, std::move(hi));
}

// y(t) - level, rising on [0, tp].
struct LevelGap {
    const StepResponse& y;
    double level;
    static constexpr std::uint64_t units = StepResponse::units + 1;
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
    static constexpr std::uint64_t units = StepResponse::units + 2;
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

}  // namespace

Value bisect_root(const Value& f, Value lo, Value hi) {
    return bisect([&](const Value& t) { return call(f, t); }, std::move(lo), std::move(hi));
}

Value second_order_step(std::span<const Value> args) {
    const Value& zeta = args[0];
    const Value& wn = args[1];
    if (!(Value(0) < zeta && zeta < Value(1)))
        refuse("the damping ratio must be between 0 and 1 (an underdamped system)");
    if (!(wn > Value(0) && vo::truthy(math::isfinite(wn)))) refuse("the natural frequency must be positive");
    const Shape shape = shape_of(zeta, wn);
    const auto& [beta, wd, sigma] = shape;
    const StepResponse y = step_response(shape, zeta);

    const Value tp = kPi / wd;
    const Value lean = -zeta * kPi;
    const Value Mp = math::exp(lean / beta);

    const Value t10(bisect(LevelGap{y, 0.1}, Real(0.0), real_of(tp)).x);
    const Value t90(bisect(LevelGap{y, 0.9}, Real(0.0), real_of(tp)).x);

    const Value inverse_band = Value(1) / Value(0.02);
    const Value decades = math::log(inverse_band) * wd;
    const Value per_peak = sigma * kPi;
    Value k = vo::unwrap(vo::py_int(math::floor(decades / per_peak)));
    // Past 2^53 peaks a step of k no longer changes the peak's float, so the
    // walk down would never end; the settling time is then beyond reach.
    if (vo::unwrap(vo::py_float(k)).as_float() > kLastCountablePeak)
        refuse("the damping ratio is too small to find the settling time");
    while (k > Value(0)) {
        const Value rate = -sigma * k;
        const Value angle = rate * kPi;
        if (!(math::exp(angle / wd) <= Value(0.02))) break;
        k = k - Value(1);
    }
    const Value ta = (k * kPi) / wd;
    const Value quarter = kPi / Value(2);
    const Value zero_angle = quarter + math::asin(zeta);
    const Value tb = (zero_angle + k * kPi) / wd;
    const BandGap settling_target{y};
    const Real start = real_of(ta);
    const Real start_gap = settling_target(start);
    // The response must read above the band at the last peak above it. Past
    // about 1e12 peaks the rounding of the phase wd t outweighs that peak's
    // thin margin over the band, and the bracket holds no crossing to find.
    if (start_gap <= Real(0)) refuse("the damping ratio is too small to find the settling time");
    const Value ts(bisect_from(settling_target, start, start_gap, real_of(tb)).x);

    return dict_of({{"percent_overshoot", Value(100) * Mp},
                    {"overshoot", Mp},
                    {"peak_time", tp},
                    {"rise_time", t90 - t10},
                    {"t10", t10},
                    {"t90", t90},
                    {"settling_time", ts},
                    {"damped_frequency", wd}});
}

namespace {

// y(t) of the check: one prepaid stretch where no step can fail.
Real response_at(const StepResponse& y, Real t) {
    if (y.plain_ok(t.x) && prepay(StepResponse::units)) return Real(y(Paid(t.x)).x);
    return y(t);
}

// The outputs the check reads, in the order it first reads them.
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

// The check's terms on Reals for Float inputs and outputs, each step charged
// as on Values; the next peak's integer steps stay on Values.
Value step_check_on_floats(const Value& zeta, const Value& wn, const Shape& shape, const std::array<Real, 7>& got) {
    const auto& [tp, ts, overshoot, percent_overshoot, t10, t90, rise_time] = got;
    const StepResponse step = step_response(shape, zeta);
    const auto y = [&](Real t) { return response_at(step, t); };
    const Real pi(kPi.as_float());
    const Real wd = real_of(shape.wd);
    std::array<Real, 8> terms{Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0), Real(0.0)};
    terms[0] = magnitude(wd * tp - pi) / pi;
    const Real peak = y(tp) - Real(1.0);
    terms[1] = magnitude(peak - overshoot);
    const Real hundred = Real(100.0) * overshoot;
    terms[2] = magnitude(percent_overshoot - hundred) / Real(100.0);
    terms[3] = magnitude(y(t10) - Real(0.1));
    terms[4] = magnitude(y(t90) - Real(0.9));
    const Real span = t90 - t10;
    terms[5] = magnitude(rise_time - span) * real_of(wn);
    const Real error = magnitude(y(ts) - Real(1.0));
    const Real phase = ts * wd;
    const Real blur = phase * Real(kEpsilon.as_float());
    const Real band_distance = magnitude(error - Real(0.02));
    terms[6] = larger_of(Real(0.0), band_distance - blur);
    const Real cycles = (ts * wd) / pi;
    const Value n = math::floor(Value(cycles.x)) + Value(1);
    const Value rate = -shape.sigma * n;
    const Value angle = rate * kPi;
    const Value next_peak = math::exp(angle / shape.wd);
    terms[7] = larger_of(Real(0.0), real_of(next_peak) - Real(0.02));
    return Value(largest(terms).x);
}

}  // namespace

Value second_order_step_check(const Value& inputs, const Value& outputs) {
    const Value zeta = item(inputs, "zeta");
    const Value wn = item(inputs, "wn");
    const Shape shape = shape_of(zeta, wn);
    const auto& [beta, wd, sigma] = shape;
    if (!tls_step_by_step && wn.is_float())
        if (const auto got = checked_floats(outputs)) return step_check_on_floats(zeta, wn, shape, *got);
    const StepResponse step = step_response(shape, zeta);
    const auto y = [&](const Value& t) { return Value(step(real_of(t)).x); };
    const Value tp = item(outputs, "peak_time");
    const Value ts = item(outputs, "settling_time");

    std::vector<Value> terms;
    terms.push_back(magnitude(wd * tp - kPi) / kPi);
    const Value peak = y(tp) - Value(1);
    terms.push_back(magnitude(peak - item(outputs, "overshoot")));
    const Value hundred = Value(100) * item(outputs, "overshoot");
    terms.push_back(magnitude(item(outputs, "percent_overshoot") - hundred) / Value(100));
    terms.push_back(magnitude(y(item(outputs, "t10")) - Value(0.1)));
    terms.push_back(magnitude(y(item(outputs, "t90")) - Value(0.9)));
    const Value span = item(outputs, "t90") - item(outputs, "t10");
    terms.push_back(magnitude(item(outputs, "rise_time") - span) * wn);
    const Value error = magnitude(y(ts) - Value(1));
    // Far out in time the response at ts is blurred by the rounding of its
    // phase wd ts (by about 0.04 phase eps near the band): the distance from
    // the band counts only beyond the phase times eps.
    const Value phase = ts * wd;
    const Value blur = phase * kEpsilon;
    const Value band_distance = magnitude(error - Value(0.02));
    terms.push_back(larger_of(Value(0.0), band_distance - blur));
    const Value cycles = (ts * wd) / kPi;
    const Value n = math::floor(cycles) + Value(1);
    const Value rate = -sigma * n;
    const Value angle = rate * kPi;
    const Value next_peak = math::exp(angle / wd);
    terms.push_back(larger_of(Value(0.0), next_peak - Value(0.02)));
    return largest(terms);
}

}  // namespace ee
