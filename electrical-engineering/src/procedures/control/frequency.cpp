// Frequency response.
//
// [SECTION] bode_point: |G(jw)|, its decibels, its phase and parts
// [SECTION] lead_compensator: phi_max = asin((p - z)/(p + z)) at sqrt(z p)
// [SECTION] gain_margin: 1/|G| at the one phase crossover
// [SECTION] phase_margin: 180 + arg G at the one gain crossover
#include "procedures/control/frequency.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <limits>
#include <string_view>
#include <utility>
#include <string>

#include <gmpxx.h>

#include "procedures/control/complex_steps.h"
#include "procedures/control/edge_margins.h"
#include "procedures/control/exact_roots.h"
#include "procedures/control/frame.h"
#include "procedures/control/unbounded.h"
#include "procedures/control/wide.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"
#include "vo/pyfmt.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"

namespace ee {

using vo::Value;
namespace math = vo::math;
using namespace control;

namespace {

// math.degrees(cmath.phase(G)).
Value phase_degrees(const Value& G) { return math::degrees(vo::cmath::phase(G)); }

// What a margin's check allows for the rounding of G: nothing where G's
// digits are unknown (N or D exactly 0 there).
double allowance(double rounding) { return std::isfinite(rounding) ? rounding : 0.0; }

// Whether a margin in decibels or degrees may keep fewer than its own
// digits: near the edge of stability, where G is near -1, the margin is
// G's small difference from it, of which the doubles keep only some digits.
// Beyond 1e-3 they keep more than 1e-10 of it.
bool near_edge(double margin) { return std::fabs(margin) <= 1e-3; }

}  // namespace

// [SECTION] bode_point

namespace {

// G(jw) = N(jw) conj(D(jw)) / |D(jw)|^2 in Number, each part with its
// binary exponent apart, by the same Horner steps as the doubles' G. A G
// below or beyond the doubles, or one whose N or D leaves them on the way,
// has its value there, however wide Number is. Measuring it charges
// nothing.
template <class Number>
UnboundedComplex<Number> wide_response(const Value& num, const Value& den, const Value& w) {
    using S = Unbounded<Number>;
    const UnboundedComplex<Number> jw{S{}, unbounded(static_cast<Number>(w.as_float()))};
    const auto at_jw = [&](const Value& p) {
        UnboundedComplex<Number> r{};
        for (const Value& c : items_of(p)) {
            r = r * jw;
            r.re = r.re + unbounded(static_cast<Number>(c.as_float()));
        }
        return r;
    };
    const auto [nr, ni] = at_jw(num);
    const auto [dr, di] = at_jw(den);
    const S size = dr * dr + di * di;
    return {(nr * dr + ni * di) / size, (ni * dr - nr * di) / size};
}

// Whether G as the doubles gave it holds its value: finite, |G| normal or
// 0, and each part normal, or 0 where it is 0 in `wide` too; where a step
// fell below the normal doubles, each part also near its wide value.
template <class Number>
bool holds_value(const Value& G, const UnboundedComplex<Number>& wide, bool underflowed) {
    const vo::PyComplex g = G.as_complex();
    const auto holds = [&](double part, const Unbounded<Number>& exact) {
        if (part == 0.0) return is_zero(exact);
        if (underflowed &&
            !(std::fabs(double_of((unbounded(static_cast<Number>(part)) - exact) / exact)) <= 0x1p-40))
            return false;
        return std::isfinite(part) && std::fabs(part) >= 0x1p-1022;
    };
    const double size = std::hypot(g.re, g.im);
    const bool sized = size == 0.0 || (std::isfinite(size) && size >= 0x1p-1022);
    return holds(g.re, wide.re) && holds(g.im, wide.im) && sized;
}

// N, D and w as the doubles evaluate G(jw): as typed, unless a term of
// N(jw) or D(jw) would come near the largest double, and then in units
// s = 2^k u with u near 1, N and D both times a common 2^c that puts
// their largest term near 2^990, so that the small ones keep their
// digits. G keeps its value. Only where each scaled coefficient stays a
// normal double, an exact multiple of the one typed; elsewhere as typed.
// Like a change of units it charges nothing.
struct ResponseUnits {
    Value num;
    Value den;
    Value w;
};

ResponseUnits response_units(const Value& num, const Value& den, const Value& w) {
    const std::vector<Value> n = items_of(num);
    const std::vector<Value> d = items_of(den);
    const int k = std::ilogb(w.as_float());
    // The binary exponent of the largest term of p at u = 2^k.
    long top = std::numeric_limits<long>::min();
    for (const std::vector<Value>* p : {&n, &d})
        for (std::size_t i = 0; i < p->size(); ++i)
            if ((*p)[i].as_float() != 0.0)
                top = std::max(top, std::ilogb((*p)[i].as_float()) + static_cast<long>(k) * static_cast<long>(p->size() - 1 - i));
    if (top <= 980) return {num, den, w};
    std::vector<Value> scaled[2];
    for (int side = 0; side < 2; ++side) {
        const std::vector<Value>& p = side == 0 ? n : d;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double x = p[i].as_float();
            const long e = static_cast<long>(k) * static_cast<long>(p.size() - 1 - i) + 990 - top;
            if (x != 0.0 && std::ilogb(x) + e < -1022) return {num, den, w};
            scaled[side].push_back(Value(x == 0.0 ? x : std::ldexp(x, static_cast<int>(e))));
        }
    }
    return {vo::new_list(std::move(scaled[0])), vo::new_list(std::move(scaled[1])), times_two_to(w, -k)};
}

// G(jw) as the doubles evaluate it, in the units above, and whether a
// step of it fell below the normal doubles, where a term of N or D can
// lose its digits, and with them a part of G, unseen. The flag is
// measured on the side: the thread's flag stays as it was.
struct Response {
    Value G;
    bool underflowed;
};

Response response_in_units(const Value& num, const Value& den, const Value& w) {
    const auto [n, d, u] = response_units(num, den, w);
    const bool earlier = std::fetestexcept(FE_UNDERFLOW) != 0;
    std::feclearexcept(FE_UNDERFLOW);
    const Value G = frequency_response(n, d, u);
    const bool underflowed = std::fetestexcept(FE_UNDERFLOW) != 0;
    if (earlier) std::feraiseexcept(FE_UNDERFLOW);
    return {G, underflowed};
}

// Whether the doubles round D(jw), in the units of G's evaluation, to 0.
// Measuring it charges nothing.
bool denominator_lost(const Value& num, const Value& den, const Value& w) {
    const auto [n, d, u] = response_units(num, den, w);
    Complex<Counting> at(0.0);
    (void)units_of([&] { at = horner(*d.as_list().read(), Complex<Counting>(vo::PyComplex{0.0, u.as_float()})); });
    return at.v.re == 0.0 && at.v.im == 0.0;
}

// An output carried with its exponent apart: past the largest double it is
// refused by name; not 0 but below the normal doubles, it is handed on
// there, never as 0, for the engine to refuse by the output's name.
template <class Number>
Value output_of(const Unbounded<Number>& x, std::string_view what, std::string_view unit = {}) {
    const double d = double_of(x);
    if (std::isinf(d)) refuse_unreliable(vo::beyond_largest_double(what, unit));
    if (d == 0.0 && !is_zero(x)) return Value(std::copysign(std::numeric_limits<double>::denorm_min(), d));
    return Value(d);
}

// N(jw) and D(jw) for the decimals typed, evaluated exactly once, when
// first asked: they decide a pole or a zero on the axis, and give G, its
// parts and |G|^2 where the doubles cannot.
class TypedAxis {
public:
    TypedAxis(const Value& num, const Value& den, const Value& w) : num_(num), den_(den), w_(w) {}

    const AxisValue& numerator() { return values().first; }
    const AxisValue& denominator() { return values().second; }
    // G = N conj(D) / |D|^2, for D not 0.
    std::pair<mpq_class, mpq_class> response() {
        const auto& [n, d] = values();
        const mpq_class size = d.size_squared();
        return {mpq_class((n.re * d.re + n.im * d.im) / size), mpq_class((n.im * d.re - n.re * d.im) / size)};
    }
    // |G|^2 - 1, for D not 0.
    mpq_class gain_squared_less_one() {
        const auto& [n, d] = values();
        return n.size_squared() / d.size_squared() - 1;
    }

private:
    const std::pair<AxisValue, AxisValue>& values() {
        if (!values_) {
            const mpq_class s = typed_fraction(w_.as_float());
            values_.emplace(typed_at_jw(float_items(num_), s), typed_at_jw(float_items(den_), s));
        }
        return *values_;
    }

    const Value& num_;
    const Value& den_;
    const Value& w_;
    std::optional<std::pair<AxisValue, AxisValue>> values_;
};

// The bound on the rounding of G(jw) as the doubles form it, relative to
// |G|, in the units the doubles' G takes where N or D would leave them as
// typed: infinite where N or D rounds to 0. Measured on the side, it
// charges nothing.
double rounding_of_response(const Value& num, const Value& den, const Value& w) {
    double rounding = with_flag_kept([&] { return response_rounding(num, den, w.as_float()); });
    if (!std::isfinite(rounding)) {
        const auto [n, d, u] = response_units(num, den, w);
        rounding = with_flag_kept([&] { return response_rounding(n, d, u.as_float()); });
    }
    return rounding;
}

// Whether N(jw) or D(jw) may be 0 as typed where the doubles do not make
// it so. The rounding bound holds each term's rounding, and each
// coefficient's and w's distance from its decimal typed, which is relative
// for normal doubles; a subnormal one lies farther from its decimal, and
// is decided as typed. A coefficient that is not finite has no decimal:
// G is what the doubles make of it.
bool axis_in_doubt(const Value& num, const Value& den, const Value& w, double rounding) {
    bool doubt = !(rounding < 0.5);
    const auto read = [&](double x) {
        if (!std::isfinite(x)) return false;
        doubt = doubt || (x != 0.0 && std::fabs(x) < DBL_MIN);
        return true;
    };
    if (!read(w.as_float())) return false;
    for (const Value* p : {&num, &den})
        for (const Value& c : *p->as_list().read())
            if (!read(c.as_float())) return false;
    return doubt;
}

// The parts re and im of G, of size |G|, that their rounding may have made 0,
// or not 0, or given the other sign, taken as typed: 1/(0.01 s^2 + 0.2 s + 1)
// at w = 10 is -0.5j, with no real part. None for a part that stands.
struct TypedParts {
    std::optional<double> re;
    std::optional<double> im;
};

TypedParts typed_parts(double re, double im, double size, double rounding, TypedAxis& typed) {
    // A bound past the largest double holds every gap; it is not formed.
    const double roundings = rounding > DBL_MAX * vo::kUnitRoundoff ? HUGE_VAL : rounding / vo::kUnitRoundoff;
    if (!digits_unsettled(re, 0.0, size, roundings) && !digits_unsettled(im, 0.0, size, roundings)) return {};
    const auto G = typed.response();
    return {typed_where_unsettled(re, re, 0.0, size, roundings, [&] { return G.first; }),
            typed_where_unsettled(im, im, 0.0, size, roundings, [&] { return G.second; })};
}

// G as the doubles give it, its parts settled as typed.
Value settled_response(const Value& G, double rounding, TypedAxis& typed) {
    const vo::PyComplex g = G.as_complex();
    const TypedParts parts = typed_parts(g.re, g.im, std::hypot(g.re, g.im), rounding, typed);
    if (!parts.re && !parts.im) return G;
    return Value(vo::PyComplex{parts.re.value_or(g.re), parts.im.value_or(g.im)});
}

// G carried wide, its parts settled as typed where |G| is a normal double:
// below or beyond them its parts keep their wide values. A part settled
// takes its value as typed, which reaches below the doubles, where a
// double holds only a stand-in that keeps no digit of the phase.
template <class Number>
UnboundedComplex<Number> settled_response(const UnboundedComplex<Number>& G, double rounding, TypedAxis& typed) {
    const double size = double_of(modulus(G));
    if (!(size >= DBL_MIN && size <= DBL_MAX)) return G;
    const TypedParts parts = typed_parts(double_of(G.re), double_of(G.im), size, rounding, typed);
    if (!parts.re && !parts.im) return G;
    const auto [re, im] = typed.response();
    return {parts.re ? unbounded_of<Number>(re) : G.re, parts.im ? unbounded_of<Number>(im) : G.im};
}

// G(jw) as the body gives it, its parts not yet settled: the doubles' own G
// where it holds its value, else its wide value, or its value as
// typed where the doubles round D(jw) to 0 and the decimals typed do not.
// A pole or a zero on the axis as typed is refused here, by its name.
template <class Number>
struct GivenResponse {
    std::optional<Value> G;  // none: given from `wide`
    UnboundedComplex<Number> wide;
};

template <class Number>
GivenResponse<Number> given_response(const Value& num, const Value& den, const Value& w, double rounding, TypedAxis& typed) {
    if (axis_in_doubt(num, den, w, rounding)) {
        if (typed.denominator().zero()) refuse("G(s) has a pole on the imaginary axis at this frequency");
        if (typed.numerator().zero())
            refuse("G(jw) = 0 at this frequency: the magnitude in decibels is minus infinity");
        if (denominator_lost(num, den, w)) {
            const auto [re, im] = typed.response();
            return {std::nullopt, {unbounded_of<Number>(re), unbounded_of<Number>(im)}};
        }
    }
    const Response response = response_in_units(num, den, w);
    // A G that the doubles lose below or beyond their range, or on the way
    // through N and D, is given from its wide value.
    const UnboundedComplex<Number> wide = wide_response<Number>(num, den, w);
    if (holds_value(response.G, wide, response.underflowed)) return {response.G, wide};
    return {std::nullopt, wide};
}

// The decibels and the magnitude for a |G| near 1 (`size`, the doubles' |G|
// or its wide value rounded to a double), where the doubles or Number
// keep too few digits of |G|^2 - 1 for the decibels' own: that
// difference is taken as typed, exactly 0 where |G| is 1, and the decibels
// are 10 log10 of 1 plus it. None elsewhere, where `db`, 20 log10 |G| as
// computed, stands. G's rounding in doubles also bounds it in Number.
template <class Number>
std::optional<std::pair<Value, Value>> typed_near_unit_gain(const Value& db, double size, double rounding,
                                                             TypedAxis& typed) {
    if (!(std::fabs(db.as_float()) < 1.0)) return std::nullopt;
    // |G|^2 keeps twice G's rounding and a few of its own.
    const double roundings = 2.0 * rounding / vo::kUnitRoundoff + 4.0;
    const std::optional<double> x = typed_where_unsettled(size * size - 1.0, size * size, 1.0, 1.0, roundings,
                                                          [&] { return typed.gain_squared_less_one(); });
    if (!x) return std::nullopt;
    const Number more = *x;
    const Number typed_db = 10 * std::log1p(more) / std::numbers::ln10_v<Number>;
    return std::pair{output_of(unbounded(typed_db), "the magnitude in decibels"),
                     Value(static_cast<double>(std::sqrt(1 + more)))};
}

// 20 log10 |G| and |G| of the doubles' G, near 0 dB as typed.
template <class Number>
std::pair<Value, Value> decibels_and_magnitude(const Value& G, double rounding, TypedAxis& typed) {
    const Value mag = magnitude(G);
    const Value level = math::log10(mag);
    const Value mag_db = Value(20) * level;
    return typed_near_unit_gain<Number>(mag_db, mag.as_float(), rounding, typed).value_or(std::pair{mag_db, mag});
}

}  // namespace

template <class Number>
Value bode_point_in(std::span<const Value> args) {
    const Value num = as_polynomial(args[0]);
    const Value den = as_polynomial(args[1]);
    const Value& w = args[2];
    bool den_zero = true;
    for (const Value& c : items_of(den))
        if (!(c == Value(0))) den_zero = false;
    if (den_zero) refuse("the denominator must not be zero");
    if (!(w > Value(0) && vo::truthy(math::isfinite(w)))) refuse("the frequency must be positive");
    const double rounding = rounding_of_response(num, den, w);
    TypedAxis typed(num, den, w);
    const GivenResponse<Number> given = given_response<Number>(num, den, w, rounding, typed);
    // A G given from its wide value has the same steps charged, and
    // its outputs below the doubles left to the engine's rule.
    if (given.G) {
        const Value G = settled_response(*given.G, rounding, typed);
        if (G == Value(0)) refuse("G(jw) = 0 at this frequency: the magnitude in decibels is minus infinity");
        const auto [mag_db, mag] = decibels_and_magnitude<Number>(G, rounding, typed);
        // A part settled as typed below the normal doubles is only a stand-in
        // in G, which keeps no digit of the phase: the phase is then taken
        // from the parts as typed, carried wide.
        const vo::PyComplex g = G.as_complex();
        const auto stand_in = [](double part) { return part != 0.0 && std::fabs(part) < DBL_MIN; };
        const vo::PyComplex given_g = given.G->as_complex();
        const Value phase =
            stand_in(g.re) || stand_in(g.im)
                ? output_of(phase_in_degrees(settled_response(
                                UnboundedComplex<Number>{unbounded(static_cast<Number>(given_g.re)),
                                                      unbounded(static_cast<Number>(given_g.im))},
                                rounding, typed)),
                            "the phase of G(jw)")
                : degrees_of_angle(G);
        return dict_of({{"magnitude"_key, mag},
                        {"magnitude_db"_key, mag_db},
                        {"phase_deg"_key, phase},
                        {"real"_key, real_part(G)},
                        {"imag"_key, imag_part(G)}});
    }
    const UnboundedComplex<Number> G = settled_response(given.wide, rounding, typed);
    const Unbounded<Number> size = modulus(G);
    if (is_zero(size)) refuse("G(jw) = 0 at this frequency: the magnitude in decibels is minus infinity");
    const Value level(static_cast<double>(log10_of(size)));
    const Value mag_db = Value(20) * level;
    // Near 0 dB as for the doubles' G: a part of N or D that cancels
    // exactly as typed is 0 to the doubles but not carried wide, and its
    // G comes here.
    const auto near_unit = typed_near_unit_gain<Number>(mag_db, double_of(size), rounding, typed);
    const Unbounded<Number> phase = phase_in_degrees(G);
    return dict_of({{"magnitude"_key, near_unit ? near_unit->second : output_of(size, "|G(jw)|")},
                    {"magnitude_db"_key, near_unit ? near_unit->first : mag_db},
                    {"phase_deg"_key, output_of(phase, "the phase of G(jw)")},
                    {"real"_key, output_of(G.re, "the real part of G(jw)")},
                    {"imag"_key, output_of(G.im, "the imaginary part of G(jw)")}});
}

template Value bode_point_in<long double>(std::span<const Value> args);
template Value bode_point_in<double>(std::span<const Value> args);

Value bode_point(std::span<const Value> args) { return bode_point_in<long double>(args); }

Value bode_point_check(const Value& inputs, const Value& outputs) {
    const Value num = as_polynomial(item(inputs, "num"));
    const Value den = as_polynomial(item(inputs, "den"));
    const Value& w = item(inputs, "w");
    // G as the body gave it, its parts settled as typed.
    const double rounding = rounding_of_response(num, den, w);
    TypedAxis typed(num, den, w);
    const GivenResponse<long double> given = given_response<long double>(num, den, w, rounding, typed);
    const Value G = settled_response(
        given.G ? *given.G : Value(vo::PyComplex{double_of(given.wide.re), double_of(given.wide.im)}),
        rounding, typed);
    const Value ph = phase_degrees(G);
    Value d = ph - item(outputs, "phase_deg");
    Value shifted = d + Value(180);
    Value wrapped = shifted % Value(360);
    d = wrapped - Value(180);

    const Value size = magnitude(G);
    const Value t1 = rel_diff(item(outputs, "magnitude"), size);

    const Value level = math::log10(size);
    const Value expected_db = Value(20) * level;
    const Value db_gap = item(outputs, "magnitude_db") - expected_db;
    const Value db_scale = larger_of(Value(1.0), magnitude(item(outputs, "magnitude_db")));
    const Value t2 = magnitude(db_gap) / db_scale;

    const Value t3 = magnitude(d) / Value(180);

    const Value re = real_part(G);
    const Value im = imag_part(G);
    const Value c = complex_of(get_or(outputs, "real", re), get_or(outputs, "imag", im));
    const Value gap = c - G;
    const Value t4 = magnitude(gap) / size;

    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] lead_compensator

Value lead_compensator(std::span<const Value> args) {
    const Value& z = args[0];
    const Value& p = args[1];
    require_positive({{"z", z}, {"p", p}});
    if (!(z < p)) refuse("a lead compensator has its zero below its pole (p > z)");
    // z p is taken in units where it is near 1, shifted by an even power of
    // two, so that it does not leave the doubles where its square root
    // stays inside them; in the normal range the shift changes no bit.
    int ez = 0;
    int ep = 0;
    std::frexp(z.as_float(), &ez);
    std::frexp(p.as_float(), &ep);
    const int half = (ez + ep) / 2;
    const Value zp = times_two_to(z, -half) * times_two_to(p, -half);
    const Value w_max = times_two_to(math::sqrt(zp), half);
    // p - z of a pole just above the zero keeps the rounding of their
    // decimals, magnified: it is taken as typed there.
    const Value difference = typed_difference(p, z);
    // Far apart, the sine (p - z)/(p + z) is so near 1 that its arcsine
    // loses half the digits; the tangent (p - z)/(2 w_max) of the same
    // angle keeps them.
    const bool apart = far_above(p, z);
    const Value sum = apart ? Value(2) * w_max : p + z;
    const Value ratio = difference / sum;
    const Value angle = apart ? math::atan(ratio) : math::asin(ratio);
    const Value phase_max = math::degrees(angle);
    // z/p with its power of two apart: far apart, the quotient leaves the
    // doubles while its logarithm, the gain, does not. Near each other, z/p
    // is so near 1 that its logarithm keeps the rounding of z, p and their
    // quotient, magnified: there the gain is log1p(-(p - z)/p) on the
    // difference as typed. Each of z, p and z/p rounds once.
    const bool near = digits_unsettled(z.as_float(), p.as_float(), p.as_float(), 3.0);
    const Value level = near ? math::log1p(-(difference / p)) / math::log(Value(10)) : log10_of(wide(z) / wide(p));
    const Value gain_db = Value(10) * level;
    return dict_of({{"phase_max_deg"_key, phase_max}, {"w_max"_key, w_max}, {"gain_at_w_max_db"_key, gain_db}});
}

Value lead_compensator_check(const Value& inputs, const Value& outputs) {
    const Value P = item(outputs, "phase_max_deg");
    const Value G = item(outputs, "gain_at_w_max_db");
    // Every term is unchanged when z, p and w are scaled together; each step
    // keeps its power of two apart, so that no square, and no quotient of
    // squares, leaves the doubles where z and p lie far apart.
    const Wide w = wide(item(outputs, "w_max"));
    const Wide z = wide(item(inputs, "z"));
    const Wide p = wide(item(inputs, "p"));

    const Value zero_angle = math::atan(term_of(w / z));
    const Value pole_angle = math::atan(term_of(w / p));
    const Value lead = math::degrees(zero_angle - pole_angle);
    const Value t1 = magnitude(lead - P) / Value(90);

    const Wide zz = squared(z);
    const Wide ww = squared(w);
    const Wide zero_slope = z / (zz + ww);
    const Wide pp = squared(p);
    const Wide ww_again = squared(w);
    const Wide pole_slope = p / (pp + ww_again);
    const Value t2 = term_of(magnitude(zero_slope - pole_slope) * w);

    const Wide top = squared(z) + squared(w);
    const Wide bottom = squared(p) + squared(w);
    const Value level = log10_of(top / bottom);
    const Value expected = Value(10) * level;
    const Value t3 = magnitude(G - expected) / larger_of(Value(1.0), magnitude(G));

    const Value sum = t1 + t2;
    return sum + t3;
}

// [SECTION] gain_margin

namespace {

// Whether the doubles formed G(jw) with its digits: finite and not 0, no
// step of N(jw) or D(jw) past the largest double. A flag of overflow that
// forming it raised is cleared: the answer is then taken as typed.
bool formed_response(const Value& G, bool overflowed_before) {
    const vo::PyComplex g = G.as_complex();
    const double size = std::hypot(g.re, g.im);
    const bool overflowed = !overflowed_before && overflowed_so_far();
    if (overflowed) std::feclearexcept(FE_OVERFLOW);
    return !overflowed && std::isfinite(size) && size != 0.0;
}

// How many of G's rounding bounds a refined crossover may lie from the
// crossover as typed: each moves G by at most that bound.
constexpr double kCrossoverRoundings = 16.0;

// Whether G at a crossover, of the rounding bound given, keeps OWN_DIGITS
// of itself there, and with it the margin: not where a lightly damped pair
// makes |G| change by parts in 1e7 within a rounding of w.
bool keeps_own_digits(double rounding) { return rounding * kCrossoverRoundings <= OWN_DIGITS; }

// The words of a margin refused where the exact work at its crossover, of
// the search's `form`, gave up, the crossover w 2^k in rad/s.
std::string margin_edge_refusal(TypedPolynomial::Form form, const Value& w, int k, EdgeGiveUp why) {
    const bool at_phase = form == TypedPolynomial::Form::PhaseCrossover;
    return std::string(at_phase ? "the gain margin" : "the phase margin") + " cannot be told to its own digits: " +
           edge_cause(at_phase ? "phase crossover" : "gain crossover", w.as_float(), k, why);
}

// Whether a margin needs the crossover as typed: near the edge of
// stability, whose own digits are those of G's small difference from -1,
// or where G at the crossover w, of N and D in the units of the search,
// keeps too few of its own. `rounding` is G's bound there as
// response_rounding measures it, infinite where N or D is too large for
// it. Measuring it charges nothing.
bool needs_typed_crossover(const Value& num, const Value& den, const Value& w, double rounding, double margin) {
    if (near_edge(margin)) return true;
    return !keeps_own_digits(std::isfinite(rounding) ? rounding : rounding_of_response(num, den, w));
}

// The crossover as typed nearest w 2^k, for a margin that needs it, from
// the lists as typed; refused in words where the exact work gives up. It
// charges nothing.
CrossoverEdge typed_crossover(TypedPolynomial::Form form, const Value& typed_num, const Value& typed_den,
                              const Value& w, int k) {
    const auto edge = crossover_edge(form, float_items(typed_num), float_items(typed_den), w.as_float(), k);
    if (edge) return *edge;
    refuse_unreliable(margin_edge_refusal(form, w, k, edge.error()));
}

// The crossover as typed nearest w 2^k for a margin's check, where the
// margin needs it. Where the exact work gives up, none where G at w keeps
// its own digits, or where the check's terms on G, beyond what G's rounding
// allows, already fail it (`refuted`): the doubles judge the answer there.
// Elsewhere the doubles' G could pass a margin that is not the one as
// typed, and the check refuses in words, as the body does. It charges
// nothing.
std::optional<CrossoverEdge> checked_crossover(TypedPolynomial::Form form, const Value& num, const Value& den,
                                               const Value& typed_num, const Value& typed_den, const Value& w,
                                               int k, double rounding, bool refuted) {
    const auto edge = crossover_edge(form, float_items(typed_num), float_items(typed_den), w.as_float(), k);
    if (edge) return *edge;
    if (refuted || keeps_own_digits(std::isfinite(rounding) ? rounding : rounding_of_response(num, den, w)))
        return std::nullopt;
    refuse_unreliable(margin_edge_refusal(form, w, k, edge.error()));
}

// The list of Floats times 2^e, a change of units that charges nothing.
Value times_two_to_each(const Value& p, int e) {
    std::vector<Value> out;
    for (const Value& c : items_of(p)) out.push_back(times_two_to(c, e));
    return vo::new_list(std::move(out));
}

// N and D for the search of the frequencies where G(jw) is real, which do
// not move when N and D are scaled apart: as they are, unless the products
// of their largest coefficients would leave the doubles, or those of their
// smallest fall below the normal doubles, and then N times 2^(-en - u) and
// D times 2^(-ed + u), so that their products are those of N and D in
// units of their largest coefficients. u is nearest 0 where every scaled
// coefficient stays a normal double, an exact multiple of the one typed: a
// coefficient lost below the doubles would change the polynomial searched,
// and could put a pair just beside the axis on it. Where no u keeps them
// all, the search is refused in words.
std::pair<Value, Value> in_product_range(const Value& num, const Value& den) {
    const std::vector<double> n = float_items(num);
    const std::vector<double> d = float_items(den);
    const auto exponent = [](const std::vector<double>& p) {
        LargestSize largest;
        for (const double c : p) largest.add(c);
        return largest.exponent();
    };
    const int en = exponent(n);
    const int ed = exponent(d);
    const NormalShifts n_shifts = normal_shifts(n);
    const NormalShifts d_shifts = normal_shifts(d);
    // The binary exponent of the product of the smallest non-zero
    // coefficients, less one: lowest shift of each is -1022 less its own.
    const long smallest = -2044L - n_shifts.lowest - d_shifts.lowest;
    if (std::abs(en + ed) < 1000 && smallest >= -1020) return {num, den};
    // -en - u within N's shifts and -ed + u within D's.
    const NormalShifts u_shifts{std::max(-en - n_shifts.highest, d_shifts.lowest + ed),
                                std::min(-en - n_shifts.lowest, d_shifts.highest + ed)};
    if (!u_shifts.any())
        refuse_unreliable("the coefficients of N(s) and D(s) span too many decades for the search of the phase "
                          "crossover in double precision: in units where their products stay inside the doubles, "
                          "one of them falls below the smallest normal double");
    const int u = u_shifts.nearest(0);
    return {times_two_to_each(num, -en - u), times_two_to_each(den, -ed + u)};
}

// What a loop whose phase crosses -180 degrees nowhere has instead of a
// gain margin: infinite only where the closed loop stays stable as the gain
// grows from the one typed; elsewhere where its phase lies, as typed.
std::string uncrossed_phase_text(const Value& num, const Value& den) {
    const auto phase = uncrossed_phase(float_items(num), float_items(den));
    if (!phase)
        refuse_unreliable("whether the gain margin of a loop whose phase never crosses -180 degrees is infinite "
                          "cannot be decided reliably, as the exact test grows too large");
    if (phase->stable_upwards) return "the phase never reaches -180 degrees, so the gain margin is infinite";
    const std::string where = phase->band < 0   ? "the phase lies below -180 degrees at every frequency, never crossing it"
                              : phase->band > 0 ? "the phase lies above 180 degrees at every frequency, never crossing it"
                                                : "the phase never reaches -180 degrees, yet the closed loop is not "
                                                  "stable at every gain from this one up";
    return where + ", so the gain margin is not infinite";
}

}  // namespace

Value gain_margin(std::span<const Value> args) {
    const auto [num, den] = validate_transfer_function(args[0], args[1]);
    const auto [num_apart, den_apart] = in_product_range(num, den);
    const Value crossings = phase_crossovers(num_apart, den_apart, num, den);
    const std::size_t n = length_of(crossings);
    if (!(vo::unwrap(vo::py_len(crossings)) == Value(1))) {
        std::string text = n == 0 ? uncrossed_phase_text(num, den)
                                  : "the phase crosses -180 degrees " +
                                        vo::unwrap(vo::py_format(Value(static_cast<std::int64_t>(n)), "")).as_str() +
                                        " times";
        refuse(text + ": this capability needs exactly one phase crossover");
    }
    const Value w_pc = vo::unwrap(vo::py_getitem(crossings, Value(0)));
    // The margin is 1/|G|. Where |G| leaves the normal doubles, G is worked
    // out wide: a margin below the doubles goes to the engine's
    // rule by its name, one beyond them is refused by its name, and one
    // inside them from a |G| below the doubles is refused in words, as its
    // check reads G again in double precision.
    const auto typed_margin = [&] {
        const auto [margin, db] =
            gain_margin_of<long double>(typed_crossover(TypedPolynomial::Form::PhaseCrossover, num, den, w_pc, 0));
        return dict_of({{"gain_margin"_key, output_of(margin, "the gain margin")},
                        {"gain_margin_db"_key, output_of(db, "the gain margin in decibels")},
                        {"phase_crossover"_key, w_pc}});
    };
    if (const auto e = response_exponent(num, den, w_pc); e && (*e < -1021 || *e > 1024)) {
        // Where G keeps too few of its own digits there (a sharp crossover),
        // carrying it wide keeps them no better: the crossover as typed gives it.
        if (!keeps_own_digits(rounding_of_response(num, den, w_pc))) return typed_margin();
        const Unbounded<long double> margin = unbounded(1.0L) / modulus(wide_response<long double>(num, den, w_pc));
        const Value gm = output_of(margin, "the gain margin");
        if (*e < -1021)
            refuse_unreliable(
                vo::below_normal_doubles("|G(jw)| at the phase crossover, whose reciprocal is the gain margin,"));
        const Value level(static_cast<double>(log10_of(margin)));
        return dict_of({{"gain_margin"_key, gm}, {"gain_margin_db"_key, Value(20) * level}, {"phase_crossover"_key, w_pc}});
    }
    const bool overflowed_before = overflowed_so_far();
    const Value G = frequency_response(num, den, w_pc, 0);
    // Where a step of N(jw) or D(jw) leaves the doubles, or G comes out 0,
    // G keeps none of its digits there (N near 1e-460 beside terms near 1
    // that cancel): the margin is taken at the crossover as typed.
    if (!formed_response(G, overflowed_before)) return typed_margin();
    const Value gm = Value(1.0) / magnitude(G);
    const Value level = math::log10(gm);
    const Value gm_db = Value(20) * level;
    // Near the edge of stability, or where G keeps too few of its own
    // digits, the margin comes from |G|^2 - 1 at the crossover as typed.
    const double rounding = with_flag_kept([&] { return response_rounding(num, den, w_pc.as_float()); });
    if (needs_typed_crossover(num, den, w_pc, rounding, gm_db.as_float())) return typed_margin();
    return dict_of({{"gain_margin"_key, gm},
                    {"gain_margin_db"_key, gm_db},
                    {"phase_crossover"_key, vo::unwrap(vo::py_getitem(crossings, Value(0)))}});
}

namespace {

// The check's terms on the outputs, given the margin at their crossover:
// the margin's distance from it, and the decibels' from those of the margin
// shown, or from `db` where given.
std::pair<Value, Value> margin_output_terms(const Value& outputs, const Value& margin,
                                            const std::optional<Value>& db = std::nullopt) {
    const Value t3 = rel_diff(item(outputs, "gain_margin"), margin);
    Value expected_db;
    if (db) {
        expected_db = *db;
    } else {
        const Value level = math::log10(item(outputs, "gain_margin"));
        expected_db = Value(20) * level;
    }
    const Value db_gap = item(outputs, "gain_margin_db") - expected_db;
    const Value db_scale = larger_of(Value(1.0), magnitude(item(outputs, "gain_margin_db")));
    return {t3, magnitude(db_gap) / db_scale};
}

}  // namespace

Value gain_margin_check(const Value& inputs, const Value& outputs) {
    const Value num = as_polynomial(item(inputs, "num"));
    const Value den = as_polynomial(item(inputs, "den"));
    const Value w = item(outputs, "phase_crossover");
    const bool overflowed_before = overflowed_so_far();
    const Value G = frequency_response(num, den, w);
    // Where the doubles cannot form G there, the crossover as typed judges
    // the margin, as the body takes it; where the exact work gives up, the
    // answer is not confirmed.
    if (!formed_response(G, overflowed_before)) {
        const auto edge =
            crossover_edge(TypedPolynomial::Form::PhaseCrossover, float_items(num), float_items(den), w.as_float(), 0);
        if (!edge) refuse_unreliable(margin_edge_refusal(TypedPolynomial::Form::PhaseCrossover, w, 0, edge.error()));
        // The margin and its decibels in long double: one below the doubles
        // is shown as the body shows it, for the engine to refuse by name.
        const Value t2(sgn(edge->real) >= 0);
        const auto [margin, db] = gain_margin_of<long double>(*edge);
        const auto [t3, t4] = margin_output_terms(outputs, output_of(margin, "the gain margin"), Value(double_of(db)));
        const Value sum = t2 + t3;
        return sum + t4;
    }
    // The sine of the phase beyond what the rounding of G there allows.
    const Value sine = magnitude(imag_part(G)) / magnitude(G);
    const double rounding = response_rounding(num, den, w.as_float());
    const Value t1(std::fmax(0.0, sine.as_float() - allowance(rounding)));
    Value t2(Value(0) <= real_part(G));
    // The margin the body gives at w: the doubles' 1/|G|, or its value at the
    // crossover as typed where the body takes that, where also the sign of
    // Re G there is the one as typed. Where the exact work gives up, the
    // doubles judge only where G keeps its own digits (checked_crossover).
    Value margin = Value(1.0) / magnitude(G);
    const Value level_there = math::log10(margin);
    if (needs_typed_crossover(num, den, w, rounding, 20.0 * level_there.as_float()))
        if (const auto edge = checked_crossover(TypedPolynomial::Form::PhaseCrossover, num, den, num, den, w, 0,
                                                rounding, t1.as_float() > RESIDUAL_TOLERANCE)) {
            margin = Value(double_of(gain_margin_of<long double>(*edge).first));
            t2 = Value(sgn(edge->real) >= 0);
        }
    const auto [t3, t4] = margin_output_terms(outputs, margin);
    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] phase_margin

namespace {

// (phase in degrees mod 360) - 180, in [-180, 180].
Value margin_of(const Value& G) {
    const Value ph = phase_degrees(G);
    const Value wrapped = ph % Value(360.0);
    return wrapped - Value(180.0);
}

// N and D in the units of the gain-crossover search: s = 2^k u, and both
// times a common 2^c. G(j 2^k u) keeps its value, so |G| = 1 and the phase
// of G fall where they did, at u = w 2^-k. As typed (k = 0) unless a
// coefficient, the crossover, or the size of the terms there lies so far
// from 1 that the products of |N|^2 and |D|^2, or their powers of w, could
// leave the doubles; then u is put near the crossover, where the largest
// term of N at u = j is near that of D, and the largest coefficient near
// 2^500, so that no product of two overflows. Each scaled coefficient
// must stay a normal double, an exact multiple of the one typed; products
// that fall below the normal doubles are in the search's rounding bounds.
// Like a change of units it charges nothing.
struct CrossoverUnits {
    Value num;
    Value den;
    int k = 0;
};

CrossoverUnits crossover_units(const Value& num, const Value& den) {
    // Both are lists of Floats, read in place.
    const auto n_items = num.as_list().read();
    const auto d_items = den.as_list().read();
    const std::vector<Value>& n = *n_items;
    const std::vector<Value>& d = *d_items;
    // With every coefficient's exponent within E of 0 and the powers up to
    // P, each k tried below lies within 2E + 2 of 0 and the largest term
    // there within E + (2E + 2) P: the lists stay as typed where those
    // bounds do, as for most transfer functions, and nothing more is read.
    {
        // The exponents at the ends lie at the largest and least sizes.
        double most = 0.0;
        double least = HUGE_VAL;
        for (const std::vector<Value>* p : {&n, &d})
            for (const Value& c : *p)
                if (c.as_float() != 0.0) {
                    most = std::max(most, std::fabs(c.as_float()));
                    least = std::min(least, std::fabs(c.as_float()));
                }
        const long E = most == 0.0 ? 0 : std::max(std::abs(vo::frexp_exponent(most) - 1L),
                                                  std::abs(vo::frexp_exponent(least) - 1L));
        const long P = static_cast<long>(std::max(n.size(), d.size())) - 1;
        if (2 * E + 2 <= 100 && E + (2 * E + 2) * P <= 300) return {num, den, 0};
    }
    // Each non-zero coefficient's binary exponent and power of u, read once.
    struct Term {
        long exponent;
        long power;
    };
    const auto terms_of = [](const std::vector<Value>& p) {
        std::vector<Term> out;
        out.reserve(p.size());
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i].as_float() != 0.0)
                out.push_back({std::ilogb(p[i].as_float()), static_cast<long>(p.size() - 1 - i)});
        return out;
    };
    const std::vector<Term> n_terms = terms_of(n);
    const std::vector<Term> d_terms = terms_of(d);
    const auto far = [](const std::vector<Term>& p) {
        return std::ranges::any_of(p, [](const Term& t) { return std::abs(t.exponent) > 500; });
    };
    // The binary exponent of the largest term of p at u = 2^k.
    const auto largest = [](const std::vector<Term>& p, long k) {
        long top = std::numeric_limits<long>::min();
        for (const Term& t : p) top = std::max(top, t.exponent + k * t.power);
        return top;
    };
    // The first k from -2200 up where N's largest term and D's trade
    // places between 2^k and 2^(k+1). Each largest term is the top of lines
    // in k, so the two can trade places only next to a k where a line of
    // N's meets one of D's: those k alone are tried, lowest first.
    const auto above = [&](long k) { return largest(n_terms, k) >= largest(d_terms, k); };
    const auto floor_of = [](long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    std::optional<long> crossing;
    const auto try_near = [&](long at) {
        for (const long k : {at - 1, at})
            if (k >= -2200 && k < 2200 && (!crossing || k < *crossing) && above(k) != above(k + 1)) crossing = k;
    };
    // ilogb(n_i) + k p = ilogb(d_j) + k q, the powers p and q of u.
    for (const Term& a : n_terms)
        for (const Term& b : d_terms)
            if (a.power != b.power) try_near(floor_of(b.exponent - a.exponent, a.power - b.power));
    if (!crossing) return {num, den, 0};
    // Whether the root finder's values stay inside the doubles in units
    // u = s 2^-k with both lists times 2^c. A term x u^p of N or D is then
    // near 2^(e + k p + c) u^p, and |N|^2 - |D|^2 keeps its square unless
    // that falls below the doubles. Its roots lie from 2^low to 2^high, the
    // sizes where the largest of the terms kept changes power (the Newton
    // polygon), and its monic form is near 2^(2 (L(t) - lead)) at u = 2^t,
    // L(t) the largest term there and lead the leading one: within 2^960
    // just below the least root and just above the largest, no step of the
    // search leaves the doubles.
    const auto fits = [&](long at, long times) {
        std::vector<std::pair<long, long>> kept;  // power, exponent
        for (const std::vector<Term>* p : {&n_terms, &d_terms})
            for (const Term& t : *p)
                if (const long e = t.exponent + at * t.power + times; 2 * e >= -1070) kept.push_back({t.power, e});
        std::ranges::sort(kept);
        std::vector<std::pair<long, long>> hull;
        for (const auto& point : kept) {
            if (!hull.empty() && hull.back().first == point.first) hull.pop_back();
            while (hull.size() >= 2) {
                const auto& [pa, ea] = hull[hull.size() - 2];
                const auto& [pb, eb] = hull.back();
                if ((eb - ea) * (point.first - pa) > (point.second - ea) * (pb - pa)) break;
                hull.pop_back();
            }
            hull.push_back(point);
        }
        if (hull.size() < 2) return true;
        double low = HUGE_VAL;
        double high = -HUGE_VAL;
        for (std::size_t i = 0; i + 1 < hull.size(); ++i) {
            const double t = static_cast<double>(hull[i].second - hull[i + 1].second) /
                             static_cast<double>(hull[i + 1].first - hull[i].first);
            low = std::min(low, t);
            high = std::max(high, t);
        }
        const auto level = [&](double t) {
            double top = -HUGE_VAL;
            for (const auto& [power, e] : hull) top = std::max(top, static_cast<double>(e) + t * static_cast<double>(power));
            return 2 * (top - static_cast<double>(hull.back().second));
        };
        return level(high + 1) <= 960 && level(low - 1) <= 960;
    };
    const auto size_at = [&](long at) { return std::max(largest(n_terms, at), largest(d_terms, at)); };
    const auto scaled = [&](const std::vector<Value>& p, long at, long times) -> std::optional<Value> {
        std::vector<Value> out;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double x = p[i].as_float();
            const long e = at * static_cast<long>(p.size() - 1 - i) + times;
            if (x != 0.0 && std::ilogb(x) + e < -1022) return std::nullopt;
            out.push_back(Value(x == 0.0 ? x : std::ldexp(x, static_cast<int>(e))));
        }
        return vo::new_list(std::move(out));
    };
    const long k = *crossing;
    const long size = size_at(k);
    const long c = 500 - size;
    if (!far(n_terms) && !far(d_terms) && std::abs(k) <= 100 && std::abs(size) <= 300) {
        if (fits(0, 0)) return {num, den, 0};
    } else {
        const auto sn = scaled(n, k, c);
        const auto sd = scaled(d, k, c);
        if (!sn || !sd) return {num, den, 0};
        if (fits(k, c)) return {*sn, *sd, static_cast<int>(k)};
    }
    // Roots spread too far for the search as typed or in the units of the
    // crossing: in the nearest units where they fit with every square
    // kept, so that no root is lost.
    const auto in_units = [&](long at) -> std::optional<CrossoverUnits> {
        const long times = 500 - size_at(at);
        const auto lost = [&](const Term& t) { return 2 * (t.exponent + at * t.power + times) < -1070; };
        if (std::ranges::any_of(n_terms, lost) || std::ranges::any_of(d_terms, lost) || !fits(at, times))
            return std::nullopt;
        const auto sn = scaled(n, at, times);
        const auto sd = scaled(d, at, times);
        if (!sn || !sd) return std::nullopt;
        return CrossoverUnits{*sn, *sd, static_cast<int>(at)};
    };
    for (long apart = 0; apart < 4400; ++apart)
        for (const long at : {k + apart, k - apart})
            if (at >= -2200 && at < 2200)
                if (auto units = in_units(at)) return *units;
    refuse_unreliable("the roots of |N(jw)|^2 - |D(jw)|^2 span too many decades for the search of the gain "
                      "crossover in double precision: in any units, its values beside the largest of them pass "
                      "the largest double or those beside the least fall below the normal doubles");
}

}  // namespace

Value phase_margin(std::span<const Value> args) {
    const auto [typed_num, typed_den] = validate_transfer_function(args[0], args[1]);
    const auto [num, den, k] = crossover_units(typed_num, typed_den);
    const Value crossings = gain_crossovers(num, den, k, typed_num, typed_den);
    if (!(vo::unwrap(vo::py_len(crossings)) == Value(1))) refuse_gain_crossings(length_of(crossings));
    const Value w_c = vo::unwrap(vo::py_getitem(crossings, Value(0)));
    const Value G = frequency_response(num, den, w_c, k);
    Value margin = margin_of(G);
    // Near the edge of stability G is near -1 at the crossover: Im G to its
    // own digits from the coefficients as typed gives the margin, the angle
    // of -G, exactly 0 where G is -1 there, and one below the doubles handed
    // on with its sign for the engine to refuse by its name; so it does
    // where G keeps too few of its own digits. That work charges nothing.
    const double rounding = with_flag_kept([&] { return response_rounding(num, den, w_c.as_float()); });
    if (needs_typed_crossover(num, den, w_c, rounding, margin.as_float()))
        margin = output_of(phase_margin_of<long double>(typed_crossover(TypedPolynomial::Form::GainCrossover, typed_num, typed_den,
                                                           w_c, k)),
                           "the phase margin");
    // The crossover back in rad/s.
    const Value gain_crossover = k == 0 ? vo::unwrap(vo::py_getitem(crossings, Value(0)))
                                        : output_of(unbounded(static_cast<long double>(w_c.as_float()), k),
                                                    "gain_crossover", "rad/s");
    return dict_of({{"phase_margin"_key, margin}, {"gain_crossover"_key, gain_crossover}});
}

Value phase_margin_check(const Value& inputs, const Value& outputs) {
    const Value typed_num = as_polynomial(item(inputs, "num"));
    const Value typed_den = as_polynomial(item(inputs, "den"));
    // In the units of the body's search.
    const auto [num, den, k] = crossover_units(typed_num, typed_den);
    const Value w = times_two_to(item(outputs, "gain_crossover"), -k);
    const Value G = frequency_response(num, den, w);
    // The margin the body gives at w: the doubles' own, or its value at the
    // crossover as typed where the body takes that; where the exact work
    // gives up, as checked_crossover says.
    Value pm = margin_of(G);
    const double rounding = response_rounding(num, den, w.as_float());
    // |G| - 1 beyond what the rounding of G there allows.
    const Value off = magnitude(magnitude(G) - Value(1.0));
    const double slack = allowance(rounding) * magnitude(G).as_float();
    const Value t1(std::fmax(0.0, off.as_float() - slack));
    if (needs_typed_crossover(num, den, w, rounding, pm.as_float()))
        if (const auto edge = checked_crossover(TypedPolynomial::Form::GainCrossover, num, den, typed_num, typed_den, w,
                                                k, rounding, t1.as_float() > RESIDUAL_TOLERANCE))
            pm = Value(double_of(phase_margin_of<long double>(*edge)));
    const Value gap = item(outputs, "phase_margin") - pm;
    const Value t2 = magnitude(gap) / Value(180.0);
    return t1 + t2;
}

}  // namespace ee
