// RLC circuits in the sinusoidal steady state.
//
// [SECTION] helpers
// [SECTION] the net reactance near resonance, on the decimals typed
// [SECTION] impedance outputs: |Z|, phase, parts and reactances of a Z
// [SECTION] series_rlc_impedance: Z = R + j(wL - 1/(wC))
// [SECTION] parallel_rlc_impedance: Z = 1/(1/R + j(wC - 1/(wL)))
// [SECTION] impedance checks: Z against the circuit equation
// [SECTION] rlc_resonance: f0, Q, bandwidth and half-power frequencies
// [SECTION] resonance checks: the circuit's response at the reported frequencies
//
// Every step is a runtime operation on Values, in the order and grouping of
// the formulas; where the order matters each step has its own name.
#include "procedures/ac/rlc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <gmpxx.h>
#include <mpfr.h>

#include "procedures/rising_precision.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pympf.h"

namespace ee {
namespace {

using vo::Value;
namespace math = vo::math;

// [SECTION] helpers

// The imaginary unit as the checks write it: 0.0 + 1.0j.
Value imaginary_unit() { return Value::complex(0.0, 1.0); }

// 1 / (a * b) times 2^e, each factor near 1 times its power of two and the
// powers put back at the end: the digits of the plain two steps while they
// stay in the normal range, and the product never leaves it when the
// reciprocal would not. The same two charged steps.
Value reciprocal_of_product(const Value& a, const Value& b, int e) {
    const int ea = binary_exponent({a});
    const int eb = binary_exponent({b});
    const Value product = times_two_to(a, -ea) * times_two_to(b, -eb);
    const Value reciprocal = Value(1) / product;
    return times_two_to(reciprocal, e - ea - eb);
}

// The angular frequency 2 pi f as its digits, 2 pi times f near 1, and the
// power of two of f: w passes the largest double for f above about 2.9e307,
// where w L and 1 / (w C) need not. The same two charged steps.
struct Angular {
    Value units;
    int exponent = 0;
};

Angular angular_frequency(const Value& f) {
    const int ef = binary_exponent({f});
    Value two_pi = Value(2) * kPi;
    return {two_pi * times_two_to(f, -ef), ef};
}

// w x and 1 / (w x) times 2^e, each one charged step as w x is.
Value times_w(const Angular& w, const Value& x, int e = 0) { return product_times(w.units, x, w.exponent + e); }
Value over_w(const Angular& w, const Value& x, int e = 0) { return reciprocal_of_product(w.units, x, e - w.exponent); }

// The reactance 1 / (w C) leaves the doubles only where the product w C
// comes out 0: it is refused by name before a step divides by it. A product
// whose powers of two add up past 1000 is far from 0, and is not formed: it
// would raise the overflow flag for nothing. (An XL below the doubles is
// an output like any other, handed on for the engine to refuse by name: no
// step divides by it.) Measuring charges nothing.
void require_reactances_in_range(const Angular& w, const Value& L, const Value& C) {
    if (!w.units.is_float() || !L.is_float() || !C.is_float()) return;
    const int eu = binary_exponent({w.units});
    const auto raw_product = [&](const Value& x) {
        const int ex = binary_exponent({x});
        if (eu + w.exponent + ex > 1000) return std::numeric_limits<double>::infinity();
        return std::ldexp(std::ldexp(w.units.as_float(), -eu) * std::ldexp(x.as_float(), -ex), eu + ex + w.exponent);
    };
    const double wC = raw_product(C);
    if (!std::isinf(wC)) require_reciprocal_in_range(Value(wC), C, "the reactance XC");
}

// 1 / (w C), which lies below the doubles where w C would overflow: it is
// formed near 1 and, where it comes out 0, handed on as the least double
// for the engine to refuse by name.
Value capacitive_reactance(const Angular& w, const Value& C) { return kept_below_doubles(over_w(w, C), w.units); }

// [SECTION] the net reactance near resonance

// How far each of the two reactive terms may lie from its value for the
// decimals typed, in roundings of the larger: pi, f and w, L or C, the
// product and the reciprocal are each rounded once.
constexpr double kReactiveRoundings = 16.0;

// Whether the net reactance (or susceptance) a - b of two reactive terms,
// as the doubles give them, may have kept fewer than OWN_DIGITS of its own:
// near resonance the terms cancel, and the rounding of each is magnified.
// Measuring charges nothing.
bool net_unsettled(const Value& a, const Value& b) {
    const double x = a.as_float();
    const double y = b.as_float();
    return digits_unsettled(x, y, std::max(std::fabs(x), std::fabs(y)), kReactiveRoundings);
}

// w = 2 pi f and w^2 L C - 1 for the decimals typed, taken in MPFR at the
// precision of `w` with pi to the precision's digits, each step rounded
// once (16 roundings of w^2 L C bound them all): false where w^2 L C - 1
// does not lie 2^64 times beyond that bound. It is never 0, pi being
// irrational.
bool typed_detuning(mpfr_ptr w, mpfr_ptr detuning, const mpq_class& f, const mpq_class& L, const mpq_class& C) {
    const mpfr_prec_t bits = mpfr_get_prec(w);
    vo::MpfValue product(bits), bound(bits);
    mpfr_const_pi(w, MPFR_RNDN);
    mpfr_mul_2ui(w, w, 1, MPFR_RNDN);
    mpfr_mul_q(w, w, f.get_mpq_t(), MPFR_RNDN);
    mpfr_sqr(product.get(), w, MPFR_RNDN);
    mpfr_mul_q(product.get(), product.get(), L.get_mpq_t(), MPFR_RNDN);
    mpfr_mul_q(product.get(), product.get(), C.get_mpq_t(), MPFR_RNDN);
    mpfr_sub_ui(detuning, product.get(), 1, MPFR_RNDN);
    mpfr_mul_2si(bound.get(), product.get(), 4 + 64 - bits, MPFR_RNDU);
    return mpfr_cmpabs(detuning, bound.get()) > 0;
}

// The net reactance w L - 1/(w C) = (w^2 L C - 1) / (w C) of the series
// circuit (`over` = C), or the net susceptance w C - 1/(w L) =
// (w^2 L C - 1) / (w L) of the parallel one (`over` = L), times 2^e, for the
// decimals typed for f, L and C, w^2 L C - 1 taken at rising precision until
// typed_detuning settles it. No step of the formula: it charges nothing.
Value typed_net(const Value& f, const Value& L, const Value& C, const Value& over, int e) {
    const mpq_class f_typed = typed_fraction(f.as_float());
    const mpq_class L_typed = typed_fraction(L.as_float());
    const mpq_class C_typed = typed_fraction(C.as_float());
    const mpq_class over_typed = typed_fraction(over.as_float());
    // MPFR's pi keeps a per-thread cache: borrowed, it is freed when the
    // thread ends.
    const vo::MpfConstantsBorrow constants;
    const auto net_at = [&](mpfr_prec_t bits) -> std::optional<double> {
        vo::MpfValue w(bits), detuning(bits);
        if (!typed_detuning(w.get(), detuning.get(), f_typed, L_typed, C_typed)) return std::nullopt;
        mpfr_mul_q(w.get(), w.get(), over_typed.get_mpq_t(), MPFR_RNDN);
        mpfr_div(detuning.get(), detuning.get(), w.get(), MPFR_RNDN);
        mpfr_mul_2si(detuning.get(), detuning.get(), e, MPFR_RNDN);
        return mpfr_get_d(detuning.get(), MPFR_RNDN);
    };
    const double net = settled_at_rising_precision(
        kRisingPrecisions, net_at, "the frequency lies so near resonance that no precision within reach gives "
                                   "the net reactance");
    // A net value below the doubles keeps the least double of its sign.
    return kept_below_doubles(Value(net), Value(1.0));
}

// The phase of the parallel circuit's Z, the angle of 1 / (1/R + j B), that
// is -atan(R B) with B = (w^2 L C - 1) / (w L), in degrees for the decimals
// typed: where a part of Z has fallen below the normal doubles, the angle of
// the doubles' parts has lost its digits with it. Settled as typed_net is,
// the later steps rounding relative to themselves; one not 0 below the
// normal doubles is handed on as the least double of its sign, for the
// engine to leave out by name. No step of the formula: it charges nothing.
Value typed_parallel_phase(const Value& R, const Value& L, const Value& C, const Value& f) {
    const mpq_class R_typed = typed_fraction(R.as_float());
    const mpq_class f_typed = typed_fraction(f.as_float());
    const mpq_class L_typed = typed_fraction(L.as_float());
    const mpq_class C_typed = typed_fraction(C.as_float());
    const vo::MpfConstantsBorrow constants;
    const auto phase_at = [&](mpfr_prec_t bits) -> std::optional<double> {
        vo::MpfValue w(bits), angle(bits), pi(bits);
        if (!typed_detuning(w.get(), angle.get(), f_typed, L_typed, C_typed)) return std::nullopt;
        mpfr_mul_q(w.get(), w.get(), L_typed.get_mpq_t(), MPFR_RNDN);
        mpfr_div(angle.get(), angle.get(), w.get(), MPFR_RNDN);
        mpfr_mul_q(angle.get(), angle.get(), R_typed.get_mpq_t(), MPFR_RNDN);
        mpfr_atan(angle.get(), angle.get(), MPFR_RNDN);
        mpfr_mul_si(angle.get(), angle.get(), -180, MPFR_RNDN);
        mpfr_const_pi(pi.get(), MPFR_RNDN);
        mpfr_div(angle.get(), angle.get(), pi.get(), MPFR_RNDN);
        return mpfr_get_d(angle.get(), MPFR_RNDN);
    };
    const double phase = settled_at_rising_precision(
        kRisingPrecisions, phase_at, "the frequency lies so near resonance that no precision within reach gives "
                                     "the phase");
    return kept_below_doubles(Value(phase), Value(1.0));
}

// [SECTION] impedance outputs

// An output past the largest double that was formed from finite numbers is
// past it itself: refused by name. One formed from a number that has already
// overflowed is left to the engine, which refuses the run.
Value refused_past_doubles(const Value& x, const Value& from, std::string_view what) {
    if (x.is_float() && std::isinf(x.as_float()) && from.is_float() && std::isfinite(from.as_float()))
        refuse_unreliable(vo::beyond_largest_double(what, "ohm"));
    return x;
}

// w L, refused by name past the largest double, and handed on where it
// comes out 0 below them.
Value inductive_reactance(const Angular& w, const Value& L) {
    return kept_below_doubles(refused_past_doubles(times_w(w, L), w.units, "the reactance XL"), w.units);
}

// The reactances are formed again from w, L and C, never taken from the net
// reactance that the body may have snapped to zero. The phase is Z's angle,
// or `typed_phase` where the body took it on the decimals typed.
Value rlc_impedance_outputs(const Value& Z, const Angular& w, const Value& L, const Value& C,
                            const std::optional<Value>& typed_phase = std::nullopt) {
    // |Z| past the largest double from parts within it: the runtime's abs
    // would raise, so it is measured first.
    const vo::PyComplex z = Z.promoted_complex();
    const double part = std::fmax(std::fabs(z.re), std::fabs(z.im));
    refused_past_doubles(Value(std::hypot(z.re, z.im)), Value(part), "the impedance |Z|");
    Value impedance = magnitude(Z);
    // Adding 0.0 turns a negative zero into +0.0, so a purely resistive Z has
    // phase 0 rather than -0 (or 180 rather than -180).
    Value re = real_part(Z) + Value(0.0);
    Value im = imag_part(Z) + Value(0.0);
    Value cleaned = complex_of(re, im);
    Value phase_deg = typed_phase ? *typed_phase : degrees_of_angle(cleaned) + Value(0.0);
    Value real = real_part(Z) + Value(0.0);
    Value imag = imag_part(Z) + Value(0.0);
    Value XL = inductive_reactance(w, L);
    Value XC = capacitive_reactance(w, C);
    return dict_of({{"impedance"_key, impedance},
                       {"phase_deg"_key, phase_deg},
                       {"real"_key, real},
                       {"imag"_key, imag},
                       {"XL"_key, XL},
                       {"XC"_key, XC}});
}

// A net reactance or susceptance within the rounding error bound of its two
// terms (the angular frequency's rounding and the terms' own) is rounding
// residue at resonance and counts as exactly zero in the doubles' steps. A
// wider window would discard a real detuning, which a sharply tuned circuit
// magnifies. Inside it the doubles have lost every digit of the net value,
// which is then taken on the decimals typed (typed_net): with pi irrational,
// no circuit typed in decimals is exactly at resonance.
bool within_resonance_window(const Value& net, const Value& first, const Value& second) {
    Value net_size = magnitude(net);
    Value terms = first + second;
    Value window = kUnitRoundoff * Value(8) * terms;
    return net_size <= window;
}

// What rounding may leave in a check's circuit equation: the reactive terms
// nearly cancel at resonance, and their rounding, the body's and the check's,
// is measured against their sizes, not against the small net they leave.
Value rounding_bound(const Value& size) { return kUnitRoundoff * Value(16) * size; }

}  // namespace

// [SECTION] series_rlc_impedance

Value series_rlc_impedance(std::span<const Value> args) {
    const Value& R = args[0];
    const Value& L = args[1];
    const Value& C = args[2];
    const Value& f = args[3];
    // R = 0 is a valid (purely reactive) series circuit; only a negative or
    // non-finite R is refused, and before any other input.
    const bool finite = vo::truthy(math::isfinite(R));
    if (!finite || !(Value(0) <= R)) refuse("R must be zero or positive");
    require_positive({{"L", L}, {"C", C}, {"f", f}});

    const Angular w = angular_frequency(f);
    require_reactances_in_range(w, L, C);
    Value XL = inductive_reactance(w, L);
    Value XC = capacitive_reactance(w, C);
    Value X = XL - XC;

    Value XL_again = times_w(w, L);
    Value XC_again = capacitive_reactance(w, C);
    if (within_resonance_window(X, XL_again, XC_again)) X = Value(0.0);
    // Where the doubles leave the net reactance fewer than its own digits,
    // it is taken on the decimals typed, and is never 0.
    if (net_unsettled(XL, XC)) X = typed_net(f, L, C, C, 0);

    Value Z = complex_of(R, X);
    return rlc_impedance_outputs(Z, w, L, C);
}

// [SECTION] parallel_rlc_impedance

Value parallel_rlc_impedance(std::span<const Value> args) {
    const Value& R = args[0];
    const Value& L = args[1];
    const Value& C = args[2];
    const Value& f = args[3];
    require_positive({{"R", R}, {"L", L}, {"C", C}, {"f", f}});

    const Angular w = angular_frequency(f);
    require_reactances_in_range(w, L, C);
    // The admittance is taken in units of 2^k, k the power of two of its
    // largest term, and Z put back: the digits of the plain steps while they
    // stay in range, and a w C past the largest double leaves Z below the
    // doubles instead of the run past them. A part of Z that comes out 0
    // there is handed on as the least double, for the engine to refuse by
    // name.
    const int ew = binary_exponent({w.units}) + w.exponent;
    const int k = std::max({ew + binary_exponent({C}), -ew - binary_exponent({L}), -binary_exponent({R})});
    Value BC = times_w(w, C, -k);
    Value BL = over_w(w, L, -k);
    Value B = BC - BL;

    Value BC_again = times_w(w, C, -k);
    Value BL_again = over_w(w, L, -k);
    if (within_resonance_window(B, BC_again, BL_again)) B = Value(0.0);
    if (net_unsettled(BC, BL)) B = typed_net(f, L, C, L, -k);

    Value G = quotient_over(Value(1.0), R, -k);
    Value Y = complex_of(G, B);
    const vo::PyComplex Z_units = (Value(1.0) / Y).as_complex();
    const Value re = kept_below_doubles(times_two_to(Value(Z_units.re), -k), R);
    const Value im = kept_below_doubles(times_two_to(Value(Z_units.im), -k), Value(Z_units.im));
    const Value Z = Value::complex(re.as_float(), im.as_float());
    // Neither part of Z is 0 for the decimals typed: one that is not a
    // normal double has lost its digits, and the angle of the parts with it.
    // The phase is then taken on the decimals typed.
    const auto normal = [](const Value& x) { return std::fabs(x.as_float()) >= std::numeric_limits<double>::min(); };
    if (!normal(re) || !normal(im)) return rlc_impedance_outputs(Z, w, L, C, typed_parallel_phase(R, L, C, f));
    return rlc_impedance_outputs(Z, w, L, C);
}

// [SECTION] impedance checks

namespace {

// t1 is the circuit equation for the reported Z, no window around resonance;
// then |Z| and the phase describe that same Z, and the reactances again.
Value rlc_impedance_check(const Value& inputs, const Value& outputs, bool series) {
    const Value R = item(inputs, "R");
    const Value L = item(inputs, "L");
    const Value C = item(inputs, "C");
    const Value f = item(inputs, "f");
    const Angular w = angular_frequency(f);
    Value re = item(outputs, "real");
    Value im = item(outputs, "imag");
    Value Z = complex_of(re, im);
    const Value j = imaginary_unit();

    Value t1;
    if (series) {
        // j w L is formed as j (w L), the same digits as (j w) L, so that w
        // itself is never formed.
        Value wL_part = times_w(w, L);
        Value jwL = j * wL_part;
        Value resistive_inductive = R + jwL;
        Value wC_part = times_w(w, C);
        Value jwC = j * wC_part;
        Value capacitive = Value(1) / jwC;
        Value Zs = resistive_inductive + capacitive;
        Value error = Z - Zs;
        Value wL_size = times_w(w, L);
        Value XC_size = over_w(w, C);
        Value terms = R + wL_size;
        terms = terms + XC_size;
        Value error_size = beyond_rounding(magnitude(error), rounding_bound(terms));
        Value Z_size = magnitude(Z);
        // R = 0 at resonance reports Z = 0 exactly, which is the right answer:
        // measure the error against the reactances there instead of dividing
        // by zero.
        if (!vo::truthy(Z_size)) {
            Value wL = times_w(w, L);
            Value XC = over_w(w, C);
            Z_size = larger_of(wL, XC);
        }
        t1 = error_size / Z_size;
    } else {
        Value G = Value(1) / R;
        Value wL_part = times_w(w, L);
        Value jwL = j * wL_part;
        Value inductive = Value(1) / jwL;
        Value resistive_inductive = G + inductive;
        Value wC_part = times_w(w, C);
        Value jwC = j * wC_part;
        Value Yp = resistive_inductive + jwC;
        Value product = Z * Yp;
        Value error = product - Value(1);
        Value BL_size = over_w(w, L);
        Value BC_size = times_w(w, C);
        Value terms = G + BL_size;
        terms = terms + BC_size;
        Value scaled = magnitude(Z) * terms;
        t1 = beyond_rounding(magnitude(error), rounding_bound(scaled));
    }

    Value Z_size = magnitude(Z);
    Value t2 = rel_diff(item(outputs, "impedance"), Z_size);

    Value reported_phase = item(outputs, "phase_deg");
    Value angle = vo::cmath::phase(Z);
    Value degrees = math::degrees(angle);
    Value phase_gap = reported_phase - degrees;
    Value t3 = magnitude(phase_gap) / Value(180);

    Value XL = item(outputs, "XL");
    Value wL = times_w(w, L);
    Value t4 = rel_diff(XL, wL);

    Value XC = item(outputs, "XC");
    Value expected_XC = over_w(w, C);
    Value t5 = rel_diff(XC, expected_XC);

    Value sum = t1 + t2;
    sum = sum + t3;
    sum = sum + t4;
    return sum + t5;
}

}  // namespace

Value series_rlc_impedance_check(const Value& inputs, const Value& outputs) {
    return rlc_impedance_check(inputs, outputs, true);
}

Value parallel_rlc_impedance_check(const Value& inputs, const Value& outputs) {
    return rlc_impedance_check(inputs, outputs, false);
}

// [SECTION] rlc_resonance

namespace {

Value rlc_resonance_impl(const Value& R, const Value& L, const Value& C, const Value& series) {
    require_positive({{"R", R}, {"L", L}, {"C", C}});
    Value root = root_of_product(L, C);
    Value w0 = Value(1) / root;

    // The damping rate: of the series loop, or of the parallel tank. The
    // bandwidth is the rate over pi.
    // The rate is also kept as its digits near 1 times 2^ea: Q is taken
    // from those, so that a rate below the doubles, whose double keeps few
    // digits or none, leaves Q right.
    Value alpha;
    Value alpha_digits;
    int ea = 0;
    if (vo::truthy(series)) {
        // 2 L is formed from L near 1 and its power of two put back in the
        // quotient: L near the largest double doubles past it.
        const int eL = binary_exponent({L});
        Value two_L = Value(2) * times_two_to(L, -eL);
        ea = binary_exponent({R}) - eL;
        alpha_digits = quotient_over(R, two_L, -eL - ea);
        alpha = times_two_to(alpha_digits, ea);
        // A rate of 0 from an R that is not has lost its value below the
        // doubles: it is carried on as the least double, and the outputs it
        // leaves past the doubles are refused by name below.
        alpha = kept_below_doubles(alpha, R);
    } else {
        // 2 R C is formed from R and C near 1 and its reciprocal put back:
        // the product leaves the doubles where the rate need not.
        const int eR = binary_exponent({R});
        Value two_R = Value(2) * times_two_to(R, -eR);
        ea = -eR - binary_exponent({C});
        alpha_digits = reciprocal_of_product(two_R, C, -eR - ea);
        alpha = times_two_to(alpha_digits, ea);
        if (std::isinf(alpha.as_float())) refuse_unreliable(vo::beyond_largest_double("the bandwidth"));
        alpha = kept_below_doubles(alpha, R);
    }

    // Each half-power frequency in full, the square root taken twice. The
    // frequencies are taken in units of 2^e, e the larger rate's power of
    // two, and put back at the end: the squares stay in range wherever the
    // rates lie, and so do the sums of the rates near the largest double,
    // with the plain steps' digits while those stay in range. A square of
    // the smaller rate that falls below the doubles there is far below the
    // rounding of the larger one's.
    const int e = binary_exponent({alpha, w0});
    const Value alpha_units = times_two_to(alpha, -e);
    const Value w0_units = times_two_to(w0, -e);
    Value neg_alpha = -alpha_units;
    Value alpha_sq = alpha_units * alpha_units;
    Value w0_sq = w0_units * w0_units;
    Value radicand = alpha_sq + w0_sq;
    Value w_low = neg_alpha + math::sqrt(radicand);
    int low_e = e;
    Value alpha_sq_again = alpha_units * alpha_units;
    Value w0_sq_again = w0_units * w0_units;
    Value radicand_again = alpha_sq_again + w0_sq_again;
    Value w_high = alpha_units + math::sqrt(radicand_again);
    // Heavily damped, the lower frequency is a small difference of two large
    // numbers and keeps none of its digits: take it from w_low * w_high = w0^2.
    // There w0^2 / w_high is taken with each factor near 1 times its power of
    // two, so no step underflows before the frequency does.
    if (far_above(alpha, w0)) {
        w_low = product_over(w0, w0, w_high, -e);
        low_e = 0;
    }

    Value two_pi = Value(2) * kPi;
    Value f0 = w0 / two_pi;
    // Twice the rate in the rate's own units, which a rate near the largest
    // double needs.
    Value two_alpha = Value(2) * alpha_digits;
    Value Q = quotient_over(w0, two_alpha, -ea);
    // Sharply tuned, the two frequencies nearly agree and their difference
    // loses digits: it is exactly twice the damping rate.
    const bool sharp = far_above(w0, alpha);
    Value spread = sharp ? two_alpha : w_high - times_two_to(w_low, low_e - e);
    Value bandwidth = times_two_to(spread / two_pi, sharp ? ea : e);
    // The lower frequency is never 0: a 0 has lost its value below the doubles.
    Value f_low = kept_below_doubles(times_two_to(w_low / two_pi, low_e), w0);
    Value f_high = times_two_to(w_high / two_pi, e);
    // An output beyond the largest double is refused by name, one below the
    // normal ones handed on for the engine to refuse by name.
    f0 = beyond_refused(f0, w0, "the resonant frequency f0", "Hz");
    Q = beyond_refused(Q, w0, "the quality factor Q", "");
    bandwidth = beyond_refused(bandwidth, alpha, "the bandwidth", "Hz");
    f_low = beyond_refused(f_low, w0, "the lower half-power frequency", "Hz");
    f_high = beyond_refused(f_high, w0, "the upper half-power frequency", "Hz");
    return dict_of({{"f0"_key, f0}, {"Q"_key, Q}, {"bandwidth"_key, bandwidth}, {"f_low"_key, f_low}, {"f_high"_key, f_high}});
}

}  // namespace

Value rlc_resonance(std::span<const Value> args) {
    const Value R = args[0];
    const Value L = args[1];
    const Value C = args[2];
    const Value series = args[3];
    return rlc_resonance_impl(R, L, C, series);
}

// [SECTION] resonance checks

namespace {

// sqrt(a / b) as its digits near 1 and their power of two: the ratio of L
// and C leaves the doubles long before its root does. The same two charged
// steps.
struct ScaledRoot {
    Value digits;
    int exponent = 0;
};

ScaledRoot root_of_ratio(const Value& a, const Value& b) {
    const int ea = binary_exponent({a});
    int eb = binary_exponent({b});
    if ((ea - eb) % 2 != 0) ++eb;
    const Value ratio = times_two_to(a, -ea) / times_two_to(b, -eb);
    return {math::sqrt(ratio), (ea - eb) / 2};
}

// The response that peaks at resonance: the admittance of the series loop,
// the impedance of the parallel tank, at a frequency f; nothing snapped. It
// is given times 2^k, k the power of two of the impedance unit the check
// works in, and w is formed from f near 1: the reactances at the reported
// frequencies stay in range wherever R, L and C lie, and the check only
// compares responses with each other.
Value rlc_response(const Value& R, const Value& L, const Value& C, bool series, int k) {
    return vo::new_function([R, L, C, series, k](std::span<const Value> call_args) -> vo::PyResult {
        return vo::run_body([&] {
            const Value f = call_args.empty() ? Value::none() : call_args[0];
            const int m = binary_exponent({f});
            Value two_pi = Value(2) * kPi;
            Value w = two_pi * times_two_to(f, -m);
            if (series) {
                Value wL = product_times(w, L, m - k);
                Value XC = reciprocal_of_product(w, C, -m - k);
                Value X = wL - XC;
                return Value(1) / complex_of(times_two_to(R, -k), X);
            }
            Value wC = product_times(w, C, m + k);
            Value BL = reciprocal_of_product(w, L, k - m);
            Value B = wC - BL;
            Value G = quotient_over(Value(1), R, k);
            return Value(1) / complex_of(G, B);
        });
    });
}

// The two responses by name, one kernel under both.
Value series_rlc_response(const Value& R, const Value& L, const Value& C, int k) {
    return rlc_response(R, L, C, true, k);
}

Value parallel_rlc_response(const Value& R, const Value& L, const Value& C, int k) {
    return rlc_response(R, L, C, false, k);
}

// |a - b| / max(|a|, |b|) for a = x 2^e with x and e kept apart: 1 where a
// passes the doubles.
double relative_gap(double x, int e, double b) {
    int eb = 0;
    const double mb = std::frexp(b, &eb);
    const double a = std::ldexp(x, e - eb);
    if (!std::isfinite(a)) return 1.0;
    const double larger = std::fmax(std::fabs(a), std::fabs(mb));
    return larger == 0.0 ? 0.0 : std::fabs(a - mb) / larger;
}

// rel(Q, own Q) + rel(bandwidth, f0 / own Q), the latter as rel(bandwidth
// own Q, f0) with each factor's power of two apart; 1 for an output that is
// not a finite float.
double circuit_gaps(const Value& Q, const Value& f0, const Value& bandwidth, double own_Q) {
    for (const Value* v : {&Q, &f0, &bandwidth})
        if (!v->is_float() || !std::isfinite(v->as_float())) return 1.0;
    if (!std::isfinite(own_Q)) return 1.0;
    const double q = Q.as_float();
    const double by_Q = bandwidth.as_float() * own_Q;
    const double f = f0.as_float();
    // Where the product stays normal it is rounded once, like the quotient.
    if (std::isnormal(by_Q) && std::isnormal(own_Q))
        return std::fabs(q - own_Q) / std::fmax(std::fabs(q), own_Q) +
               std::fabs(by_Q - f) / std::fmax(by_Q, std::fabs(f));
    int eb = 0;
    int eq = 0;
    const double mb = std::frexp(bandwidth.as_float(), &eb);
    const double mq = std::frexp(own_Q, &eq);
    return relative_gap(Q.as_float(), 0, own_Q) + relative_gap(mb * mq, eb + eq, f0.as_float());
}

// At f0 the response is real; at f_low and f_high its magnitude is 1/sqrt(2)
// of the peak; the bandwidth and Q agree with the frequencies.
Value rlc_resonance_check(const Value& inputs, const Value& outputs, bool series) {
    const Value R = item(inputs, "R");
    const Value L = item(inputs, "L");
    const Value C = item(inputs, "C");

    // A sharply tuned circuit's response turns Q times faster than its
    // frequency, so a frequency right to the last digit still misses its
    // phase and its half-power level by about Q roundings: the response terms
    // are measured in units of that sensitivity, taken from the circuit
    // itself, never from the answer under test. The ratio of L and C is
    // taken in units of their powers of two, and its root put back with R.
    const ScaledRoot root = series ? root_of_ratio(L, C) : root_of_ratio(C, L);
    Value circuit_Q = series ? quotient_over(root.digits, R, root.exponent)
                             : product_times(R, root.digits, root.exponent);
    // Twice a Q near the largest double would leave the doubles: it is held
    // at the largest, which tightens the terms by less than a factor 2.
    const double own_Q = circuit_Q.as_float();
    const double half_max = std::numeric_limits<double>::max() / 2;
    if (circuit_Q.as_float() > half_max) circuit_Q = Value(half_max);
    Value two_Q = Value(2) * circuit_Q;
    Value sensitivity = larger_of(Value(1.0), two_Q);

    // The impedance unit lies midway between R and sqrt(L / C) in powers of
    // two: both, and every reactance at the reported frequencies, lie within
    // the doubles there while Q does.
    const int impedance = series ? root.exponent : -root.exponent;
    const int k = (binary_exponent({R}) + impedance) / 2;
    const Value H = series ? series_rlc_response(R, L, C, k) : parallel_rlc_response(R, L, C, k);

    Value peak = magnitude(call(H, item(outputs, "f0")));

    Value at_f0 = call(H, item(outputs, "f0"));
    Value phase_error = magnitude(imag_part(at_f0)) / peak;
    Value t1 = phase_error / sensitivity;

    Value half_power = vo::pow(Value(2), -Value(0.5));
    Value low_ratio = magnitude(call(H, item(outputs, "f_low"))) / peak;
    Value low_gap = low_ratio - half_power;
    Value t2 = magnitude(low_gap) / sensitivity;
    Value high_ratio = magnitude(call(H, item(outputs, "f_high"))) / peak;
    Value high_gap = high_ratio - half_power;
    Value t3 = magnitude(high_gap) / sensitivity;

    // The two frequencies' difference carries their rounding, about 1e-16 of
    // f_high: a narrow band is compared against that floor, not against itself.
    Value bandwidth = item(outputs, "bandwidth");
    Value f_high = item(outputs, "f_high");
    Value f_low = item(outputs, "f_low");
    Value spread = f_high - f_low;
    Value band_gap = magnitude(bandwidth - spread);
    Value floor = Value(1e-5) * magnitude(f_high);
    Value t4 = band_gap / largest({magnitude(bandwidth), floor, Value(1e-300)});

    // A Q at the largest double may round past it as f0 over the bandwidth:
    // a Q above 1 is compared at half its size, the same relative difference.
    Value Q = item(outputs, "Q");
    Value f0 = item(outputs, "f0");
    const int half = Q.is_float() && Q.as_float() > 1.0 ? -1 : 0;
    Value sharpness = quotient_over(f0, item(outputs, "bandwidth"), half);
    Value t5 = rel_diff(times_two_to(Q, half), sharpness);

    // Sharply tuned, the half-power frequencies agree in nearly all their
    // digits, and neither their spread nor f0 over it tells the bandwidth or
    // Q to nine digits: both are also measured against the circuit's own Q.
    // These are no steps of the formula: measured on the doubles they charge
    // nothing.
    const double against_circuit = circuit_gaps(Q, f0, bandwidth, own_Q);

    Value sum = t1 + t2;
    sum = sum + t3;
    sum = sum + t4;
    sum = sum + t5;
    return Value(sum.as_float() + against_circuit);
}

}  // namespace

Value series_rlc_resonance_check(const Value& inputs, const Value& outputs) {
    return rlc_resonance_check(inputs, outputs, true);
}

Value parallel_rlc_resonance_check(const Value& inputs, const Value& outputs) {
    return rlc_resonance_check(inputs, outputs, false);
}

}  // namespace ee
