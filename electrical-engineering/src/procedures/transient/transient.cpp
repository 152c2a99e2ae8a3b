// Transients.
//
// [SECTION] helpers
// [SECTION] first_order_transient: v(t) = Vf + (V0 - Vf) exp(-t/tau)
// [SECTION] first_order_time_to_value: t = -tau ln(1 - (v - V0)/(Vf - V0))
// [SECTION] series_rlc_step: closed form per damping regime, checked against
//           the circuit's differential relations by re-running the procedure
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/transient/transient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "procedures/rising_precision.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/float_error.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pympf.h"

namespace ee {
namespace {

using vo::Value;
namespace math = vo::math;

// [SECTION] helpers

Value call1(const Value& f, const Value& x) { return vo::unwrap(vo::py_call(f, std::span<const Value>(&x, 1))); }

// wd * t, the phase of the oscillation. Past the float range it is lost; the
// body answers such a time only once the envelope has died out, and then any
// phase gives the same value.
Value phase(const Value& wd, const Value& t) {
    // Its overflow is no value of the answer's: the run's flag stays as it was.
    Value wdt = with_flag_kept([&] { return wd * t; });
    return std::isfinite(wdt.as_float()) ? wdt : Value(0.0);
}

// Just after the step the capacitor voltage V f(t) is far below V, and the
// closed forms take it as 1 minus a number near 1, which keeps none of its
// digits. Its Taylor series has no such difference: f'' + 2 alpha f' +
// omega0^2 f = omega0^2 with f(0) = f'(0) = 0 gives the terms c_k = a_k t^k
// from c_2 = (omega0 t)^2 / 2 and
//   c_{k+2} = -(2 alpha t (k + 1) c_{k+1} + (omega0 t)^2 c_k) / ((k + 2)(k + 1)),
// and while (alpha + omega0) t is at most 1 they fall off at least as fast
// as 1/k!, so the first term outweighs the rest. Returns f and t f'(t), each
// in units of 2^exponent: the terms are taken in the units of the first, so
// that a (omega0 t)^2 below the doubles keeps its digits.
struct EarlyStep {
    Value share;
    Value slope_times_t;
    int exponent = 0;
};

bool early_after_step(const Value& alpha, const Value& omega0, const Value& t) {
    if (!(Value(0) < t)) return false;
    Value rates = alpha + omega0;
    Value reach = rates * t;
    return reach <= Value(1);
}

EarlyStep early_step(const Value& alpha, const Value& omega0, const Value& t) {
    Value at = alpha * t;
    Value two_at = Value(2) * at;
    Value wt = omega0 * t;
    // The series is linear in its terms: each is taken times 2^-e, e the
    // power of two of (omega0 t)^2, exactly while it stays in range, and a
    // (omega0 t)^2 that would fall below the doubles does not take its first
    // term with it. The later terms carry it as a factor, where its loss
    // leaves only what is far below the rounding of the first.
    const int e = 2 * binary_exponent({wt});
    Value wt_sq_scaled = times_two_to(wt, -e / 2) * times_two_to(wt, -e / 2);
    Value wt_sq = times_two_to(wt_sq_scaled, e);
    Value before(0.0);
    Value last = wt_sq_scaled / Value(2);
    Value share = last;
    Value slope = Value(2) * last;
    for (std::int64_t k = 1; k < 40; ++k) {
        Value damped = two_at * Value(k + 1);
        Value first = damped * last;
        Value second = wt_sq * before;
        Value both = first + second;
        Value steps = Value((k + 2) * (k + 1));
        Value next = -(both / steps);
        share = share + next;
        slope = slope + Value(k + 2) * next;
        before = last;
        last = next;
        // Two small terms in a row: every later one is smaller still.
        Value floor = kUnitRoundoff * abs_of(share);
        if (abs_of(last) <= floor && abs_of(before) <= floor) break;
    }
    return {share, slope, e};
}

// -t / tau, with t and tau near 1 times their powers of two. A quotient
// beyond the doubles is held at 2^1000 times its leading digits, where its
// exponential is 0 and its expm1 -1 as those of the exact quotient are; any
// other has the plain steps' digits. The same two charged steps.
Value decay_exponent(const Value& t, const Value& tau) {
    Value neg_t = -t;
    const int et = binary_exponent({t});
    const int etau = binary_exponent({tau});
    Value quotient = times_two_to(neg_t, -et) / times_two_to(tau, -etau);
    return times_two_to(quotient, std::min(et - etau, 1000));
}

// How far v's two terms, the end and the part of the change, may lie from
// their values for the decimals typed, in roundings of the larger: V0, Vf,
// t and tau as typed, the change, the quotient, the exponential and the
// product are each rounded once, and each rounding of the exponent x moves
// the part by |x| of them.
constexpr double kTransientRoundings = 16.0;

// v = Vf + (V0 - Vf) e^(-t/tau) for the decimals typed, where the doubles'
// terms `end` and `part` (their sum `v`) cancel so far that v may have kept
// fewer than OWN_DIGITS of its own: near the zero crossing, also where the
// exponential has fallen below the doubles while the part has not. At t = 0,
// or with equal ends, v is an end as the doubles hold it, and with an end
// at 0 nothing cancels; elsewhere the typed v is not 0, e^(-t/tau) being
// irrational. It is taken in MPFR at rising precision, each step rounded
// once, until it lies 2^64 times beyond the bound of those roundings, and
// rounded once; elsewhere `v` stands. No step of the formula: it charges
// nothing.
Value typed_where_cancelled(const Value& v, double end, double part, double change, double x,
                            std::span<const Value> args) {
    if (end == 0.0 || change == 0.0 || x == 0.0) return v;
    // A rounding of an exponential among the subnormals, or of one lost
    // below them, is half the least double: the change magnifies it.
    const double lost = std::fabs(change) * (vo::kLeastDouble / vo::kUnitRoundoff);
    const double scale = std::max(std::fabs(end), std::fabs(part) * (1.0 + std::fabs(x))) + lost;
    if (!digits_unsettled(end, -part, scale, kTransientRoundings)) return v;
    const mpq_class V0 = typed_fraction(args[0].as_float());
    const mpq_class Vf = typed_fraction(args[1].as_float());
    const mpq_class typed_change = V0 - Vf;
    const mpq_class exponent = -typed_fraction(args[3].as_float()) / typed_fraction(args[2].as_float());
    // MPFR's exponential keeps a per-thread cache of log 2: borrowed, it is
    // freed when the thread ends.
    const vo::MpfConstantsBorrow constants;
    const auto value_at = [&](mpfr_prec_t bits) -> std::optional<double> {
        vo::MpfValue remaining(bits), sum(bits), bound(bits);
        mpfr_set_q(remaining.get(), exponent.get_mpq_t(), MPFR_RNDN);
        // The exponent's rounding moves the exponential by |x| roundings; the
        // exponential, the product and the sum add one each. Past 2^40 the
        // exponential is 0 in MPFR, and only the sum's rounding is left.
        const double reach = std::fmin(std::fabs(mpfr_get_d(remaining.get(), MPFR_RNDN)), 0x1p40) + 4.0;
        mpfr_exp(remaining.get(), remaining.get(), MPFR_RNDN);
        mpfr_mul_q(remaining.get(), remaining.get(), typed_change.get_mpq_t(), MPFR_RNDN);
        mpfr_add_q(sum.get(), remaining.get(), Vf.get_mpq_t(), MPFR_RNDN);
        mpfr_abs(bound.get(), remaining.get(), MPFR_RNDU);
        if (mpfr_cmpabs(sum.get(), bound.get()) > 0) mpfr_abs(bound.get(), sum.get(), MPFR_RNDU);
        mpfr_mul_d(bound.get(), bound.get(), reach, MPFR_RNDU);
        mpfr_mul_2si(bound.get(), bound.get(), 64 - bits, MPFR_RNDU);
        if (mpfr_cmpabs(sum.get(), bound.get()) <= 0) return std::nullopt;
        return mpfr_get_d(sum.get(), MPFR_RNDN);
    };
    const double typed = settled_at_rising_precision(
        kRisingPrecisions, value_at,
        "the time lies so near the zero crossing that no precision within reach gives the value");
    // A value below the doubles keeps the least double of its sign.
    return kept_below_doubles(Value(typed), Value(1.0));
}

// Whether the overdamped forms in e1 - e2 would keep fewer than their own
// digits: they lose about alpha / s roundings of their terms, a dozen in all.
// It is no step of the formula and charges nothing.
bool near_critical(const Value& alpha_units, const Value& s_units) {
    return 16.0 * vo::kUnitRoundoff * alpha_units.as_float() > OWN_DIGITS * s_units.as_float();
}

// R^2 C - 4 L on the decimals typed for R, L and C: its sign is the damping
// regime (below 0 underdamped, 0 critical, above 0 overdamped), and over
// 4 L^2 C it is the square of the overdamped rate s (minus that of the
// damped frequency wd).
mpq_class typed_damping_gap(const Value& R, const Value& L, const Value& C) {
    const mpq_class r = typed_fraction(R.as_float());
    const mpq_class l = typed_fraction(L.as_float());
    const mpq_class c = typed_fraction(C.as_float());
    return mpq_class(r * r * c - 4 * l);
}

// The square of the overdamped rate (sign +1) or of the damped frequency
// (sign -1) in units of 2^e, a - b of the squares of the rates in those
// units. Near critical damping they cancel and keep the roundings of the
// rates, magnified: there it is taken on the decimals typed, rounded once.
// The rates' squares carry about eight roundings each.
Value rate_square(const Value& a_sq, const Value& b_sq, int sign, const Value& R, const Value& L, const Value& C,
                  int e) {
    Value gap = a_sq - b_sq;
    const double scale = std::fmax(a_sq.as_float(), b_sq.as_float());
    return settled_output(gap, a_sq.as_float(), b_sq.as_float(), scale, 16.0, [&] {
        const mpq_class l = typed_fraction(L.as_float());
        const mpq_class c = typed_fraction(C.as_float());
        mpq_class q = sign * typed_damping_gap(R, L, C) / (4 * l * l * c);
        if (e >= 0)
            mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<unsigned long>(2 * e));
        else
            mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<unsigned long>(-2 * e));
        return q;
    });
}


// The doubles of the underdamped response at a time t > 0, as the body
// formed them, for measuring what their roundings may have cost.
struct Oscillation {
    double phase = 0.0;     // wd t
    double exponent = 0.0;  // -alpha t
    double decay = 0.0;     // e^(-alpha t)
    double ratio = 0.0;     // alpha / wd
    double cosine = 0.0;
    double sine = 0.0;
    double w = 0.0;  // decay (cos + ratio sin), vC = V (1 - w)
    // The roundings of wd itself: those of its square, which the difference
    // of the squares of the rates magnifies near critical damping, and a few
    // more.
    double wd_roundings = 0.0;
};

// Whether the doubles' vC and i may each have kept fewer than OWN_DIGITS of
// their own. Near a zero of sin(wd t) the sine is the small difference of
// wd t and a multiple of pi, and keeps the rounding of wd t, not of itself;
// where the envelope keeps vC near V, 1 - w keeps the roundings of w, not
// its own. An exponential among the subnormals has lost its digits. Counted
// twice over; measuring charges nothing.
struct Unsettled {
    bool vC = false;
    bool i = false;
};

Unsettled oscillation_unsettled(const Oscillation& o) {
    const double u = vo::kUnitRoundoff;
    // Absolute, on the cosine and the sine: wd t carries the roundings of
    // wd, of t as typed and of the product, each a rounding of wd t. Their
    // own roundings are relative, counted below.
    const double phase_error = std::fabs(o.phase) * (o.wd_roundings + 2.0) * u;
    // Relative, on the exponential: each rounding of alpha t moves it by
    // |alpha t| of them.
    const double decay_error = (5.0 * std::fabs(o.exponent) + 2.0) * u + vo::kLeastDouble / std::fabs(o.decay);
    // i = V / (wd L) e^(-alpha t) sin(wd t): V, L, the product, the quotient
    // and the envelope add one rounding each.
    const double i_error = (o.wd_roundings + 8.0) * u + decay_error + phase_error / std::fabs(o.sine);
    // vC = V (1 - w): w off by the cosine's and the sine's errors and its
    // own roundings, against 1 - w.
    const double a = std::fabs(o.ratio);
    const double parts = phase_error * (1.0 + a) + a * std::fabs(o.sine) * (o.wd_roundings + 6.0) * u +
                         (std::fabs(o.cosine) + a * std::fabs(o.sine)) * 2.0 * u;
    const double w_error = std::fabs(o.decay) * parts + (o.w == 0.0 ? 0.0 : std::fabs(o.w) * decay_error);
    return {!(2.0 * w_error <= OWN_DIGITS * std::fabs(1.0 - o.w)), !(2.0 * i_error <= OWN_DIGITS)};
}

// vC and i of the underdamped response for the decimals typed for R, L, C,
// V and t (t > 0), where the doubles may have kept fewer than OWN_DIGITS of
// them (`unsettled`); the others are left as `vC` and `i`. wd = sqrt(-(R^2 C
// - 4 L) / (4 L^2 C)) and the rest are taken in MPFR at rising precision,
// each step rounded once, until each value asked lies 2^64 times beyond the
// bound of those roundings, and rounded once. For t > 0 neither is 0: wd t is
// no multiple of pi, pi being transcendental, and vC lies above its least
// value V (1 - e^(-2 pi alpha / wd)). No step of the formula: it charges
// nothing.
void typed_oscillation(Value& vC, Value& i, Unsettled unsettled, std::span<const Value> args) {
    const mpq_class L = typed_fraction(args[1].as_float());
    const mpq_class C = typed_fraction(args[2].as_float());
    const mpq_class V = typed_fraction(args[3].as_float());
    const mpq_class t = typed_fraction(args[4].as_float());
    const mpq_class wd_sq = -typed_damping_gap(args[0], args[1], args[2]) / (4 * L * L * C);
    const mpq_class alpha = typed_fraction(args[0].as_float()) / (2 * L);
    const mpq_class exponent = -alpha * t;
    const mpq_class V_over_L = V / L;
    // MPFR's exponential, sine and cosine keep per-thread caches: borrowed,
    // they are freed when the thread ends.
    const vo::MpfConstantsBorrow constants;
    const auto at = [&](mpfr_prec_t bits) -> std::optional<std::pair<double, double>> {
        vo::MpfValue wd(bits), phase(bits), sine(bits), cosine(bits), decay(bits), x(bits), bound(bits);
        mpfr_set_q(wd.get(), wd_sq.get_mpq_t(), MPFR_RNDN);
        mpfr_sqrt(wd.get(), wd.get(), MPFR_RNDN);
        mpfr_mul_q(phase.get(), wd.get(), t.get_mpq_t(), MPFR_RNDN);
        mpfr_sin_cos(sine.get(), cosine.get(), phase.get(), MPFR_RNDN);
        mpfr_set_q(decay.get(), exponent.get_mpq_t(), MPFR_RNDN);
        // Each rounding of the phase or of the exponent moves the sine, the
        // cosine and the exponential by that many of their own sizes; a
        // dozen more cover the other steps.
        const double reach = std::fabs(mpfr_get_d(decay.get(), MPFR_RNDN)) +
                             3.0 * std::fabs(mpfr_get_d(phase.get(), MPFR_RNDN)) + 12.0;
        mpfr_exp(decay.get(), decay.get(), MPFR_RNDN);
        // Past MPFR's least exponent the envelope is far below the doubles:
        // so are i and the part of vC that it carries.
        const bool gone = mpfr_zero_p(decay.get()) != 0;
        const auto settled = [&](mpfr_srcptr value, mpfr_srcptr scale) {
            mpfr_abs(bound.get(), scale, MPFR_RNDU);
            mpfr_mul_d(bound.get(), bound.get(), reach, MPFR_RNDU);
            mpfr_mul_2si(bound.get(), bound.get(), 64 - bits, MPFR_RNDU);
            return mpfr_cmpabs(value, bound.get()) > 0;
        };
        double vC_typed = vC.as_float();
        double i_typed = i.as_float();
        if (unsettled.i) {
            // V / (L wd) e^(-alpha t) sin(wd t), against V / (L wd) e^(-alpha t).
            vo::MpfValue envelope(bits);
            mpfr_set_q(envelope.get(), V_over_L.get_mpq_t(), MPFR_RNDN);
            mpfr_div(envelope.get(), envelope.get(), wd.get(), MPFR_RNDN);
            mpfr_mul(envelope.get(), envelope.get(), decay.get(), MPFR_RNDN);
            mpfr_mul(x.get(), envelope.get(), sine.get(), MPFR_RNDN);
            if (gone)
                i_typed = std::copysign(vo::kLeastDouble, mpfr_sgn(sine.get()) * sgn(V));
            else if (!settled(x.get(), envelope.get()))
                return std::nullopt;
            else
                i_typed = mpfr_get_d(x.get(), MPFR_RNDN);
        }
        if (unsettled.vC) {
            // V (1 - e^(-alpha t) (cos + alpha / wd sin)), 1 - w against
            // e^(-alpha t) (1 + alpha / wd).
            vo::MpfValue ratio(bits), w(bits);
            mpfr_set_q(ratio.get(), alpha.get_mpq_t(), MPFR_RNDN);
            mpfr_div(ratio.get(), ratio.get(), wd.get(), MPFR_RNDN);
            mpfr_mul(w.get(), ratio.get(), sine.get(), MPFR_RNDN);
            mpfr_add(w.get(), w.get(), cosine.get(), MPFR_RNDN);
            mpfr_mul(w.get(), w.get(), decay.get(), MPFR_RNDN);
            mpfr_ui_sub(x.get(), 1, w.get(), MPFR_RNDN);
            mpfr_add_ui(ratio.get(), ratio.get(), 1, MPFR_RNDN);
            mpfr_mul(ratio.get(), ratio.get(), decay.get(), MPFR_RNDN);
            if (!gone && !settled(x.get(), ratio.get())) return std::nullopt;
            mpfr_mul_q(x.get(), x.get(), V.get_mpq_t(), MPFR_RNDN);
            vC_typed = mpfr_get_d(x.get(), MPFR_RNDN);
        }
        return std::pair{vC_typed, i_typed};
    };
    const auto [vC_typed, i_typed] = settled_at_rising_precision(
        kRisingPrecisions, at, "the time lies so near a zero of the oscillation that no precision within reach gives "
                               "the response");
    // A value below the doubles keeps the least double of its sign.
    vC = kept_below_doubles(Value(vC_typed), Value(1.0));
    i = kept_below_doubles(Value(i_typed), Value(1.0));
}

}  // namespace

// [SECTION] first_order_transient

Value first_order_transient(std::span<const Value> args) {
    const Value& V0 = args[0];
    const Value& Vf = args[1];
    const Value& tau = args[2];
    const Value& t = args[3];
    require_positive({{"tau", tau}});
    if (t < Value(0)) refuse("the time must be zero or positive");
    Value x = decay_exponent(t, tau);
    Value e = math::exp(x);
    // 1 - e^x through expm1: early on, 1 - e keeps none of its digits.
    Value fraction = -math::expm1(x);
    // After the step some of the change is done: a 0 there has lost its value
    // below the doubles and is handed on for the engine to refuse by name.
    fraction = kept_below_doubles(fraction, t);
    Value change = V0 - Vf;
    // v lies between the ends, and so within the doubles, but the change it
    // is worked from may not: that is refused by its name and inputs.
    if (std::isinf(change.as_float()))
        refuse_unreliable(vo::beyond_largest_double("the change V0 - Vf", "V") +
                          ": V0 and Vf lie too far apart on either side of 0");
    // v from the nearer end: V0 less the part of the change done while that
    // is at most half of it, else Vf plus the part still to come. Either
    // product is at most the ends' own share of v, so nothing cancels that
    // the ends do not; v(0) is V0 and equal ends give that value exactly.
    const bool early = fraction <= e;
    // A fraction below the normal doubles has lost its digits, or all of
    // them, but there it is t / tau to the last bit: the part done is then
    // change t / tau, each factor near 1 times its power of two.
    const bool fraction_lost = early && std::fabs(fraction.as_float()) < std::numeric_limits<double>::min();
    Value part = fraction_lost ? product_over(change, t, tau) : change * (early ? fraction : e);
    Value v = early ? V0 - part : Vf + part;
    // Past about 708 time constants e^x is below the normal doubles, keeping
    // few of its digits or none: the part still to come is then taken as
    // e^(x + ln|V0 - Vf|) with the sign of the change, whose exponent keeps
    // its digits. It is never 0 while the ends differ, so a v of 0 there has
    // lost its value below the doubles and is handed on for the engine to name.
    if (std::fabs(e.as_float()) < std::numeric_limits<double>::min() && truthy(change)) {
        Value size = math::log(abs_of(change));
        Value reach = x + size;
        Value scaled = math::exp(reach);
        Value to_come = Value(0) < change ? scaled : -scaled;
        v = kept_below_doubles(Vf + to_come, change);
    }
    const double end = (early ? V0 : Vf).as_float();
    const double signed_part = early ? -part.as_float() : part.as_float();
    // Near the zero crossing the end and the part cancel: there v is taken
    // on the decimals typed.
    v = typed_where_cancelled(v, end, signed_part, change.as_float(), x.as_float(), args);
    return dict_of({{"v"_key, v}, {"fraction_complete"_key, fraction}});
}

Value first_order_transient_check(const Value& inputs, const Value& outputs) {
    // The value against the reported fraction.
    Value v = item(outputs, "v");
    Value Vf = item(inputs, "Vf");
    Value V0 = item(inputs, "V0");
    Value change = V0 - Vf;
    Value left = Value(1) - item(outputs, "fraction_complete");
    Value remaining = change * left;
    Value expected = Vf + remaining;
    Value gap = v - expected;
    Value num1 = abs_of(gap);
    Value abs_V0 = abs_of(V0);
    Value abs_Vf = abs_of(Vf);
    Value term1 = num1 / largest({abs_V0, abs_Vf, Value(1e-300)});

    // The part of the change still to come against exp(-t/tau). A fraction
    // near 1 holds that part only to about 1e-16 absolute, so it is compared
    // relative to itself while it is large, and against a floor of 1e-6 once
    // it is smaller: a logarithm of it would magnify that rounding without
    // bound after a few tens of time constants.
    Value left2 = Value(1) - item(outputs, "fraction_complete");
    Value t = item(inputs, "t");
    Value tau = item(inputs, "tau");
    Value x = decay_exponent(t, tau);
    Value e = math::exp(x);
    Value gap2 = left2 - e;
    Value num2 = abs_of(gap2);
    Value term2 = num2 / largest({Value(1e-6), abs_of(e)});
    return term1 + term2;
}

// [SECTION] first_order_time_to_value

Value first_order_time_to_value(std::span<const Value> args) {
    const Value& V0 = args[0];
    const Value& Vf = args[1];
    const Value& tau = args[2];
    const Value& v = args[3];
    require_positive({{"tau", tau}});
    if (V0 == Vf) refuse("the initial and final values are equal: nothing changes");
    Value num = typed_difference(v, V0);
    Value den = typed_difference(Vf, V0);
    Value frac = num / den;
    // 0 <= frac < 1, the second test only when the first holds; NaN fails.
    bool reached = Value(0) <= frac && frac < Value(1);
    // frac rounds to 0 or 1 also for a v just inside or just outside the
    // range typed: there the order of v, V0 and Vf decides, which the
    // doubles keep as the decimals had it.
    const double x = frac.as_float();
    if (x == 0.0 || x == 1.0) {
        const double a = V0.as_float();
        const double b = Vf.as_float();
        const double w = v.as_float();
        reached = (a <= w && w < b) || (b < w && w <= a);
    }
    if (!reached)
        refuse("the value is never reached: it must lie between V0 and Vf (Vf itself only as t goes to infinity)");
    // A frac below the normal doubles has lost its digits, or all of it,
    // while t = tau frac (-ln(1 - frac) is frac itself to the last digit
    // there) need not: t is tau (v - V0) / (Vf - V0), each near 1 times its
    // power of two, and the time in time constants, not 0 where v is not
    // V0, is handed on for the engine to leave out by name.
    if (std::fabs(x) < std::numeric_limits<double>::min() && num.as_float() != 0.0) {
        Value t = kept_below_doubles(product_over(tau, num, den), num);
        Value time_constants = kept_below_doubles(frac, num);
        return dict_of({{"t"_key, t}, {"time_constants"_key, time_constants}});
    }
    // -ln(1 - frac) in time constants. Near Vf, 1 - frac is a difference of
    // nearly equal numbers that keeps few digits of frac's rounding; there
    // the same logarithm is ln(1 + (v - V0) / (Vf - v)), whose terms are
    // differences of the inputs themselves, taken as typed.
    const bool near_final = Value(0.75) <= frac;
    const auto time_constants_of = [&] {
        if (!near_final) {
            Value neg_frac = -frac;
            Value lg = math::log1p(neg_frac);
            return -lg;
        }
        Value gone = typed_difference(v, V0);
        Value left = typed_difference(Vf, v);
        Value ratio = gone / left;
        return math::log1p(ratio);
    };
    Value t = tau * time_constants_of();
    Value time_constants = time_constants_of();
    // t is one step from a time in time constants that stands: past the
    // doubles it is refused by its name. (A ratio past them leaves the
    // logarithm, not t, to name.)
    if (std::isfinite(time_constants.as_float())) t = beyond_refused(t, t, "t", "s");
    return dict_of({{"t"_key, t}, {"time_constants"_key, time_constants}});
}

Value first_order_time_to_value_check(const Value& inputs, const Value& outputs) {
    Value Vf = item(inputs, "Vf");
    Value V0 = item(inputs, "V0");
    Value change = V0 - Vf;
    Value neg_t = -item(outputs, "t");
    Value tau = item(inputs, "tau");
    Value x = neg_t / tau;
    Value e = math::exp(x);
    Value remaining = change * e;
    Value reached = Vf + remaining;
    Value gap = reached - item(inputs, "v");
    Value num = abs_of(gap);
    Value abs_V0 = abs_of(V0);
    Value abs_Vf = abs_of(Vf);
    Value term1 = num / largest({abs_V0, abs_Vf, Value(1e-300)});

    Value time_constants = item(outputs, "time_constants");
    Value tau_again = item(inputs, "tau");
    const double count = time_constants.is_float() ? time_constants.as_float() : 1.0;
    if (count != 0.0 && std::fabs(count) < std::numeric_limits<double>::min()) {
        // Below the normal doubles time_constants keeps no digits: t is
        // held to t (Vf - V0) = tau (v - V0) instead, which -ln(1 - frac) =
        // frac makes exact there, both products near 1 times one power of
        // two.
        Value span = Vf - V0;
        Value gone = item(inputs, "v") - V0;
        const int e = binary_exponent({item(outputs, "t")}) + binary_exponent({span});
        Value reached_time = product_times(item(outputs, "t"), span, -e);
        Value typed_time = product_times(tau_again, gone, -e);
        return term1 + rel_diff(reached_time, typed_time);
    }
    Value scaled = time_constants * tau_again;
    Value term2 = rel_diff(scaled, item(outputs, "t"));
    return term1 + term2;
}

// [SECTION] series_rlc_step

Value series_rlc_step(std::span<const Value> args) {
    const Value& R = args[0];
    const Value& L = args[1];
    const Value& C = args[2];
    const Value& V = args[3];
    const Value& t = args[4];
    require_positive({{"R", R}, {"L", L}, {"C", C}});
    const bool valid = truthy(math::isfinite(V)) && truthy(math::isfinite(t)) && Value(0) <= t;
    if (!valid) refuse("the step voltage must be finite and the time zero or positive");

    Value two_L = Value(2) * L;
    Value alpha = R / two_L;
    Value root = root_of_product(L, C);
    Value omega0 = Value(1) / root;
    Value zeta = alpha / omega0;
    // omega0 stays within the doubles for any L and C within them; alpha
    // and zeta, outputs too, may not.
    refused_past_doubles(alpha, "alpha", "");
    refused_past_doubles(zeta, "zeta", "");
    // The damped and overdamped forms take the squares of the rates in units
    // of 2^e, e the larger rate's power of two, and put their root back: a
    // change of the unit of time, exact while the plain squares stay in
    // range, which they leave long before the answer does. A square of the
    // smaller rate that falls below the doubles there is far below the
    // rounding of the larger one's.
    const int e = binary_exponent({alpha, omega0});
    const Value alpha_units = times_two_to(alpha, -e);
    const Value omega0_units = times_two_to(omega0, -e);

    Value vC;
    Value i;
    const char* response = nullptr;
    // The underdamped response's doubles, for measuring their roundings.
    std::optional<Oscillation> oscillation;
    Value off = zeta - Value(1);
    Value distance = abs_of(off);
    // The regime is the sign of R^2 C - 4 L. Within 1e-9 of 1 on either side
    // the doubles' zeta decides it only where its roundings (about five, and
    // three of the decimals typed) cannot have moved it past 1; nearer, it is
    // decided on the decimals typed, and only an exact 0 is critical.
    const bool near = distance <= Value(1e-9);
    int regime = 0;
    if (near) {
        const bool unsettled = order_unsettled(zeta.as_float(), 1.0, 1.0, 16.0);
        regime = unsettled ? sgn(typed_damping_gap(R, L, C)) : (zeta.as_float() < 1.0 ? -1 : 1);
    }
    if (near && regime == 0) {
        Value p = alpha * t;
        Value q = Value(1) + p;
        Value neg_alpha = -alpha;
        Value m = neg_alpha * t;
        Value e = math::exp(m);
        Value w = q * e;
        Value d = Value(1) - w;
        vC = V * d;
        Value V_L = V / L;
        Value ramp = V_L * t;
        Value neg_alpha_again = -alpha;
        Value m_again = neg_alpha_again * t;
        Value e_again = math::exp(m_again);
        i = ramp * e_again;
        response = "critically damped";
    } else if (near ? regime < 0 : zeta < Value(1)) {
        Value w0_sq = omega0_units * omega0_units;
        Value alpha_sq = alpha_units * alpha_units;
        Value wd_sq = rate_square(w0_sq, alpha_sq, -1, R, L, C, e);
        Value wd = times_two_to(math::sqrt(wd_sq), e);
        Value neg_alpha = -alpha;
        Value m = neg_alpha * t;
        Value decay = math::exp(m);
        // The phase wd t carries a rounding of 2^-53 of itself, as t does, and
        // the answer moves by the envelope times that: past 1e-9 of the step
        // (or past the float range) the oscillation cannot be followed.
        const double decay_size = decay.as_float();
        const double phase_size = with_flag_kept([&] { return wd.as_float() * t.as_float(); });
        if (decay_size != 0.0 && !(decay_size * phase_size * 0x1p-53 <= 1e-9))
            refuse_unreliable("the time is too long to follow the oscillation");
        Value wdt = phase(wd, t);
        Value c = math::cos(wdt);
        Value a = alpha / wd;
        Value wdt_again = phase(wd, t);
        Value sn = math::sin(wdt_again);
        Value b = a * sn;
        Value u = c + b;
        Value w = decay * u;
        Value d = Value(1) - w;
        vC = V * d;
        Value wd_L = wd * L;
        Value amplitude = V / wd_L;
        Value envelope = amplitude * decay;
        Value wdt_third = phase(wd, t);
        Value sn_again = math::sin(wdt_third);
        i = envelope * sn_again;
        response = "underdamped";
        // The square of wd is taken on the decimals typed, rounded once,
        // where the difference of the squares would keep few of its digits;
        // elsewhere it keeps their 16 roundings of the larger, which its
        // root halves.
        const double larger = std::fmax(w0_sq.as_float(), alpha_sq.as_float());
        const bool typed_square = digits_unsettled(w0_sq.as_float(), alpha_sq.as_float(), larger, 16.0);
        oscillation = Oscillation{.phase = phase_size,
                                  .exponent = m.as_float(),
                                  .decay = decay_size,
                                  .ratio = a.as_float(),
                                  .cosine = c.as_float(),
                                  .sine = sn.as_float(),
                                  .w = w.as_float(),
                                  .wd_roundings = typed_square ? 4.0 : 8.0 * larger / wd_sq.as_float() + 4.0};
    } else {
        Value alpha_sq = alpha_units * alpha_units;
        Value w0_sq = omega0_units * omega0_units;
        Value s_sq = rate_square(alpha_sq, w0_sq, 1, R, L, C, e);
        Value s_units = math::sqrt(s_sq);
        Value s = times_two_to(s_units, e);
        Value neg_alpha1 = -alpha;
        Value s1 = neg_alpha1 + s;
        // Heavily overdamped, the slow root is a small difference of two
        // large numbers and keeps none of its digits: take it from
        // s1 s2 = omega0^2 instead. omega0^2 / (alpha + s) is taken with
        // each factor near 1 times its power of two, and kept as its digits
        // near 1 times 2^slow_e: the root may lie below the doubles where
        // its product with t, and the voltage it leaves, do not.
        int slow_e = 0;
        Value s1_digits = s1;
        if (far_above(alpha, omega0)) {
            Value slow_sum = alpha_units + s_units;
            slow_e = 2 * binary_exponent({omega0}) - binary_exponent({slow_sum}) - e;
            s1_digits = -product_over(omega0, omega0, slow_sum, -e - slow_e);
            s1 = times_two_to(s1_digits, slow_e);
        }
        Value neg_alpha2 = -alpha;
        Value s2 = neg_alpha2 - s;
        Value s1t_units = product_times(s1_digits, t, 0);
        Value s1t = times_two_to(s1t_units, slow_e);
        Value e1 = math::exp(s1t);
        Value s2t = s2 * t;
        Value e2 = math::exp(s2t);
        if (far_above(alpha, omega0)) {
            // The slow exponential stays near 1 long after the fast one has
            // died, and 1 + q is then 1 minus a number near 1: the same share
            // as (s2 (e1 - 1) - s1 (e2 - 1)) / (s1 - s2) keeps its digits.
            // Both terms carry the slow root: they are taken in its units.
            // Where s1 t is below 2^-54, expm1 of it is s1 t itself to the
            // last digit, and is taken from those units, which keep it
            // where the doubles do not.
            Value slow_change = math::expm1(s1t);
            // |s1t_units| < 2^(-54 - slow_e), on exponents: that power may
            // lie past the doubles.
            const double s1t_digits = s1t_units.as_float();
            const bool tiny = s1t_digits == 0.0 || vo::frexp_exponent(s1t_digits) <= -54 - slow_e;
            Value x = s2 * (tiny ? s1t_units : times_two_to(slow_change, -slow_e));
            Value y = s1_digits * math::expm1(s2t);
            Value n = x - y;
            Value d = s1 - s2;
            Value k = n / d;
            vC = product_times(V, k, slow_e);
        } else {
            Value x = s2 * e1;
            Value y = s1 * e2;
            Value n = x - y;
            Value d = s1 - s2;
            Value q = n / d;
            Value k = Value(1) + q;
            vC = V * k;
        }
        Value spread = s1 - s2;
        Value L_spread = L * spread;
        Value amplitude = V / L_spread;
        Value e_diff = e1 - e2;
        i = amplitude * e_diff;
        if (near_critical(alpha_units, s_units) && s.as_float() * t.as_float() <= 1.0) {
            // Near critical damping both roots lie near -alpha: e1 - e2, and
            // the difference of products that gives vC, keep about alpha / s
            // roundings of their terms, and s1 - s2 those of s1 and s2. The
            // same forms in cosh and sinh of s t, each from expm1 of +-s t,
            // have no such difference. (Past s t = 1 the exponentials have
            // long decayed there.)
            Value st = s * t;
            Value up = math::expm1(st);
            Value neg_st = -st;
            Value down = math::expm1(neg_st);
            Value twice_sinh = up - down;
            Value both = up + down;
            Value twice_cosh = both + Value(2);
            Value neg_alpha3 = -alpha;
            Value m = neg_alpha3 * t;
            Value decay = math::exp(m);
            Value ratio = alpha / s;
            Value weighted = ratio * twice_sinh;
            Value wave = twice_cosh + weighted;
            Value half = wave / Value(2);
            Value w = decay * half;
            Value d = Value(1) - w;
            vC = V * d;
            Value two_s = Value(2) * s;
            Value L_two_s = L * two_s;
            Value near_amplitude = V / L_two_s;
            Value decayed_sinh = decay * twice_sinh;
            i = near_amplitude * decayed_sinh;
        }
        response = "overdamped";
    }
    const bool just_after_step = early_after_step(alpha, omega0, t);
    if (just_after_step) {
        // C V f'(t), the current, is C V (t f'(t)) / t. Each factor is taken
        // near 1 times its power of two and the powers put back at the end:
        // the digits of the plain steps while they stay in range, and a
        // current in range whose products are not keeps its digits.
        const EarlyStep early = early_step(alpha, omega0, t);
        vC = times_two_to(V * early.share, early.exponent);
        const int eC = binary_exponent({C});
        const int eV = binary_exponent({V});
        Value CV = times_two_to(C, -eC) * times_two_to(V, -eV);
        i = product_over(CV, early.slope_times_t, t, eC + eV + early.exponent);
    } else if (oscillation && std::isfinite(oscillation->phase) && t.as_float() > 0.0 && V.as_float() != 0.0) {
        // Near a zero of the oscillation, or where the envelope keeps vC
        // near V, the doubles may have kept few digits of their own: there
        // the response is taken on the decimals typed.
        const Unsettled unsettled = oscillation_unsettled(*oscillation);
        if (unsettled.vC || unsettled.i) typed_oscillation(vC, i, unsettled, args);
    }
    // After the step the capacitor holds a charge of the step's sign, the
    // loop a current (its exponential never reaches 0, nor its oscillation a
    // zero at a time typed), and the circuit a damping rate: a 0 there has
    // lost its value below the doubles and is handed on for the engine to
    // name, or to leave out beside the outputs that stand.
    if (t.is_float() && t.as_float() > 0.0) {
        vC = kept_below_doubles(vC, V);
        i = kept_below_doubles(i, V);
    }
    alpha = kept_below_doubles(alpha, R);
    // A step near the largest double can carry vC past it (an underdamped
    // overshoot), the current too, and i_mA a thousand times further: each
    // is refused by its name.
    refused_past_doubles(vC, "vC", "V");
    refused_past_doubles(i, "i", "A");
    Value i_mA = i * Value(1000.0);
    refused_past_doubles(i_mA, "i_mA", "");
    return dict_of({{"vC"_key, vC},
                    {"i"_key, i},
                    {"i_mA"_key, i_mA},
                    {"alpha"_key, alpha},
                    {"omega0"_key, omega0},
                    {"zeta"_key, zeta},
                    {"response"_key, key_str(response)}});
}

namespace {

// The procedure again for the same circuit at another time, as a function
// value; a time below zero is moved to 0.0 and never meets the validation.
Value series_rlc_step_at(const Value& R, const Value& L, const Value& C, const Value& V) {
    return vo::new_function([R, L, C, V](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            const Value tt = call_args.empty() ? Value::none() : call_args[0];
            Value time = largest({tt, Value(0.0)});
            const std::array<Value, 5> run_args{R, L, C, V, time};
            return series_rlc_step(run_args);
        });
    });
}

// The change over 2h that gives the slope at a point from its value there
// and one and two steps h later: (4 f(t+h) - 3 f(t) - f(t+2h)) / (2h) is
// the slope, exact for a parabola.
Value one_sided_change(const Value& at_t, const Value& one_on, const Value& two_on) {
    Value four = Value(4) * one_on;
    Value three = Value(3) * at_t;
    Value ahead = four - three;
    return ahead - two_on;
}

// A relation residual counts only above its tolerance (NaN adds 0.0).
Value gated(const Value& relation, const Value& tolerance = Value(1e-5)) {
    return tolerance < relation ? relation : Value(0.0);
}

// A few units in the last place of the step voltage: how far apart two runs
// of vC may round, whatever their difference step.
const Value kVoltageRounding(1e-15);

// The circuit's two laws at t > 0, their derivatives by differences of runs
// at t and a step h around it: L di/dt + R i + vC = V and i = C dvC/dt,
// each counted only above its tolerance.
Value law_residual(const Value& at, const Value& R, const Value& L, const Value& C, const Value& V, const Value& t,
                   const Value& h, const Value& outputs, const Value& scale) {
    Value before = t - h;
    Value lo = call1(at, before);
    Value after = t + h;
    Value hi = call1(at, after);

    // Central differences once a step back stays at or after the step;
    // before that, one-sided differences of the same second order from the
    // procedure's own value at t, since the response has a corner at t = 0.
    // Each slope is a change over 2h; L and C multiply the change before it
    // is divided by 2h, each factor near 1 times its power of two: a slope
    // below the doubles (1e-55 V across 1e268 H) no longer loses the drop
    // it makes across L or C.
    Value di_change;
    Value dv_change;
    const Value two_h = Value(2) * h;
    if (h <= t) {
        di_change = item(hi, "i") - item(lo, "i");
        dv_change = item(hi, "vC") - item(lo, "vC");
    } else {
        Value further = t + two_h;
        Value hi2 = call1(at, further);
        di_change = one_sided_change(item(outputs, "i"), item(hi, "i"), item(hi2, "i"));
        dv_change = one_sided_change(item(outputs, "vC"), item(hi, "vC"), item(hi2, "vC"));
    }

    // L di/dt + R i + vC = V.
    Value R_i = R * item(outputs, "i");
    Value after_R = V - R_i;
    Value L_di = product_over(L, di_change, two_h);
    Value after_L = after_R - L_di;
    Value kvl_gap = after_L - item(outputs, "vC");
    Value r_kvl = abs_of(kvl_gap) / scale;

    // i = C dvC/dt, as a voltage.
    Value C_dv = product_over(C, dv_change, two_h);
    Value cap_gap = C_dv - item(outputs, "i");
    Value cap_volts = abs_of(cap_gap) * R;
    Value r_cap = cap_volts / scale;

    // Heavily overdamped, vC moves so slowly over the step h that its rounding
    // over h can outweigh the capacitor relation: that much is never counted.
    // Past the largest double it is infinite, and the relation is then not
    // counted: that measure's own overflow is no overflow of the answer.
    Value rounding_slope = with_flag_kept([&] { return (C * R) * kVoltageRounding / h; });
    Value cap_tolerance = largest({Value(1e-5), rounding_slope});

    return gated(r_kvl) + gated(r_cap, cap_tolerance);
}

}  // namespace

Value series_rlc_step_check(const Value& inputs, const Value& outputs) {
    const std::array<Value, 5> looked_up{item(inputs, "R"), item(inputs, "L"), item(inputs, "C"),
                                         item(inputs, "V"), item(inputs, "t")};
    const auto& [R, L, C, V, t] = looked_up;

    Value two_L = Value(2) * L;
    Value alpha = R / two_L;
    Value root = root_of_product(L, C);
    Value omega0 = Value(1) / root;
    Value h = Value(0.0001) / largest({alpha, omega0});

    const Value at = series_rlc_step_at(R, L, C, V);
    Value scale = abs_of(V);
    if (!truthy(scale)) scale = Value(1.0);

    // A fresh run at t itself must agree with the answer.
    Value same = call1(at, t);
    Value v_gap = item(same, "vC") - item(outputs, "vC");
    Value v_term = abs_of(v_gap) / scale;
    Value i_gap = item(same, "i") - item(outputs, "i");
    Value i_volts = abs_of(i_gap) * R;
    Value i_term = i_volts / scale;
    Value sum = v_term + i_term;

    if (t.is_float() && t.as_float() == 0.0) {
        // At the step itself the circuit is still at rest, vC = 0 and i = 0
        // exactly, whatever the times just after it, whose values may lie
        // below the doubles: anything else fails.
        const bool at_rest = item(outputs, "vC").as_float() == 0.0 && item(outputs, "i").as_float() == 0.0;
        sum = sum + Value(at_rest ? 0.0 : 1.0);
    } else {
        sum = sum + law_residual(at, R, L, C, V, t, h, outputs, scale);
    }
    Value alpha_out = item(outputs, "alpha");
    sum = sum + rel_diff(alpha_out, alpha);
    Value omega0_out = item(outputs, "omega0");
    sum = sum + rel_diff(omega0_out, omega0);
    Value zeta_out = item(outputs, "zeta");
    Value zeta = alpha / omega0;
    sum = sum + rel_diff(zeta_out, zeta);
    Value i_mA = item(outputs, "i_mA");
    Value i_mA_law = item(outputs, "i") * Value(1000.0);
    return sum + rel_diff(i_mA, i_mA_law);
}

}  // namespace ee
