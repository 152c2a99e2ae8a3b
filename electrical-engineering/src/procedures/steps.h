#pragma once
// The small steps that procedures of every topic write: each is one runtime
// operation with its charge and its error, on Values and, where the step has
// one, on the Float numbers of procedures/real.h, so that a computation
// written once over its number type finds the step it needs.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "procedures/real.h"
#include "procedures/wrapper.h"
#include "vo/float_error.h"
#include "vo/pymath.h"
#include "vo/pyops.h"
#include "vo/pybuiltins.h"
#include "vo/pyorder.h"

namespace ee {

// The float pi; a Float holds no shared payload, so threads may share it.
inline const vo::Value kPi(3.141592653589793);

// abs(x); a Complex gives its Euclidean norm. Free, as in the runtime.
inline vo::Value magnitude(const vo::Value& x) { return abs_of(x); }
template <class C>
inline Float<C> magnitude(Float<C> a) {
    return Float<C>(std::fabs(a.x));
}

// max(a, b): b only when a < b, so a tie keeps a; one charged comparison.
inline vo::Value larger_of(const vo::Value& a, const vo::Value& b) { return a < b ? b : a; }
template <class C>
inline Float<C> larger_of(Float<C> a, Float<C> b) {
    return a < b ? b : a;
}

// max of a sequence of numbers: a later item wins only when the largest so
// far is less than it, so the first largest stays; one charged comparison
// per item after the first, and max's own error when there are none. On
// Values it is the runtime's max itself; on Floats the same walk.
template <std::ranges::contiguous_range Items>
auto largest(const Items& items) {
    using N = std::ranges::range_value_t<Items>;
    const std::span<const N> xs(items);
    if constexpr (std::is_same_v<N, vo::Value>) {
        // One item is its own largest: max of one argument would iterate it.
        if (xs.size() == 1) return xs[0];
        return vo::unwrap(vo::py_min_max(xs, true));
    } else {
        // max of nothing raises.
        if (xs.empty()) (void)vo::unwrap(vo::py_min_max(std::span<const vo::Value>(), true));
        N best = xs[0];
        for (const N& x : xs.subspan(1)) best = larger_of(best, x);
        return best;
    }
}
template <class N>
N largest(std::initializer_list<N> items) {
    return largest(std::span<const N>(items.begin(), items.size()));
}

// sum(terms): from the integer 0, each term added in turn, uncompensated.
template <std::ranges::contiguous_range Terms>
auto running_sum(const Terms& terms) {
    using N = std::ranges::range_value_t<Terms>;
    N total(0);
    for (const N& t : terms) total = total + t;
    return total;
}

// complex(x) and complex(re, im).
inline vo::Value as_complex(const vo::Value& x) { return vo::unwrap(vo::py_complex(x)); }
inline vo::Value complex_of(const vo::Value& re, const vo::Value& im) { return vo::unwrap(vo::py_complex(re, im)); }

// x.real, x.imag.
inline vo::Value real_part(const vo::Value& x) { return vo::unwrap(vo::py_real(x)); }
inline vo::Value imag_part(const vo::Value& x) { return vo::unwrap(vo::py_imag(x)); }

// The angle of z in degrees within (-180, 180], math.degrees(cmath.phase(z))
// with its open end mended: a negative real z has +180 whatever the sign of
// its zero imaginary part, and an angle just below the negative real axis
// that rounds to -180 becomes the nearest angle inside. An angle within the
// least normal double of 0 radians, which the phase keeps among the
// subnormals or loses, is im / re itself to the last digit: it is taken in
// degrees from the parts near 1 times their powers of two, and one not 0
// below the normal doubles is handed on as the least double of its sign,
// for the engine to leave out by name. Free, as in the runtime.
inline vo::Value degrees_of_angle(const vo::Value& z) {
    const vo::Value radians = vo::cmath::phase(z);
    const vo::PyComplex parts = z.promoted_complex();
    if (std::fabs(radians.as_float()) < std::numeric_limits<double>::min() && parts.im != 0.0 && parts.re > 0.0 &&
        std::isfinite(parts.re) && std::isfinite(parts.im)) {
        int e_im = 0;
        int e_re = 0;
        const double im_digits = std::frexp(parts.im, &e_im);
        const double re_digits = std::frexp(parts.re, &e_re);
        const vo::Value digits = vo::math::degrees(vo::Value(im_digits / re_digits));
        const double angle = std::ldexp(digits.as_float(), e_im - e_re);
        return vo::Value(angle != 0.0 ? angle : std::copysign(std::numeric_limits<double>::denorm_min(), parts.im));
    }
    const vo::Value degrees = vo::math::degrees(radians);
    if (!(degrees.as_float() == -180.0)) return degrees;
    return vo::Value(imag_part(z).as_float() == 0.0 ? 180.0 : std::nextafter(-180.0, 0.0));
}

// f(args) and f(x) of a function value.
inline vo::Value call(const vo::Value& f, std::span<const vo::Value> args) { return vo::unwrap(vo::py_call(f, args)); }
inline vo::Value call(const vo::Value& f, const vo::Value& x) { return call(f, std::span<const vo::Value>(&x, 1)); }

// The largest finite magnitude among the numbers added, and the exponent e
// for which it lies in [2^(e-1), 2^e) (0 when nothing finite and non-zero
// was added). Measuring is no step of a formula and charges nothing.
class LargestSize {
public:
    void add(double x) {
        const double size = std::fabs(x);
        if (std::isfinite(size) && size > size_) size_ = size;
    }
    double size() const { return size_; }
    int exponent() const {
        return size_ > 0.0 ? vo::frexp_exponent(size_) : 0;
    }

private:
    double size_ = 0.0;
};

// The powers of two e, from `lowest` to `highest`, for which each non-zero
// number of a list times 2^e stays a normal double, an exact multiple of
// it, as a change of units needs: none (lowest above highest) where the
// list spans more than the normal doubles do. Measuring charges nothing.
struct NormalShifts {
    int lowest = std::numeric_limits<int>::min();
    int highest = std::numeric_limits<int>::max();
    bool any() const { return lowest <= highest; }
    // The shift nearest e within the range (any() holds).
    int nearest(int e) const { return e < lowest ? lowest : e > highest ? highest : e; }
};

template <class Doubles>
NormalShifts normal_shifts(const Doubles& xs) {
    NormalShifts out;
    for (const double x : xs)
        if (x != 0.0 && std::isfinite(x)) {
            const int e = vo::frexp_exponent(x) - 1;
            out.lowest = std::max(out.lowest, -1022 - e);
            out.highest = std::min(out.highest, 1023 - e);
        }
    return out;
}

// The exponent of the largest magnitude among xs, as LargestSize gives it;
// 0 when one is not a Float. A computation that is homogeneous in xs runs on
// them times 2^-e and gives the same digits, scaled back, without its
// products leaving the float range between its steps.
inline int binary_exponent(std::initializer_list<vo::Value> xs) {
    LargestSize largest;
    for (const vo::Value& x : xs) {
        if (!x.is_float()) return 0;
        largest.add(x.as_float());
    }
    return largest.exponent();
}

// x times 2^e: exact while the result stays in the normal range. Like a
// change of units it is no step of a formula and charges nothing.
inline vo::Value times_two_to(const vo::Value& x, int e) {
    if (e == 0 || !x.is_float()) return x;
    return vo::Value(std::ldexp(x.as_float(), e));
}

// a * b / c times 2^e, each of the three times the power of two that brings
// it near 1 and the powers put back at the end: the digits of the plain two
// steps while they stay in the normal range, and no step leaves it when they
// would not. The same two charged steps.
inline vo::Value product_over(const vo::Value& a, const vo::Value& b, const vo::Value& c, int e = 0) {
    // A factor that has already overflowed goes through the plain steps,
    // which carry the infinity on as the runtime would.
    for (const vo::Value* x : {&a, &b, &c})
        if (x->is_float() && !std::isfinite(x->as_float())) return times_two_to((a * b) / c, e);
    const int ea = binary_exponent({a});
    const int eb = binary_exponent({b});
    const int ec = binary_exponent({c});
    const vo::Value product = times_two_to(a, -ea) * times_two_to(b, -eb);
    const vo::Value quotient = product / times_two_to(c, -ec);
    return times_two_to(quotient, ea + eb - ec + e);
}

// a * b times 2^e, each factor times the power of two that brings it near 1
// and the powers put back at the end: the digits of the plain step while it
// stays in the normal range, and the step never leaves it when the scaled
// product would not. The same one charged step.
inline vo::Value product_times(const vo::Value& a, const vo::Value& b, int e) {
    for (const vo::Value* x : {&a, &b})
        if (x->is_float() && !std::isfinite(x->as_float())) return times_two_to(a * b, e);
    const int ea = binary_exponent({a});
    const int eb = binary_exponent({b});
    return times_two_to(times_two_to(a, -ea) * times_two_to(b, -eb), ea + eb + e);
}

// a / c times 2^e, each of the two times the power of two that brings it
// near 1 and the powers put back at the end: the digits of the plain step
// while it stays in the normal range, and the step never leaves it when the
// quotient would not. The same one charged step.
inline vo::Value quotient_over(const vo::Value& a, const vo::Value& c, int e = 0) {
    // A factor that has already overflowed goes through the plain step.
    for (const vo::Value* x : {&a, &c})
        if (x->is_float() && !std::isfinite(x->as_float())) return times_two_to(a / c, e);
    const int ea = binary_exponent({a});
    const int ec = binary_exponent({c});
    return times_two_to(times_two_to(a, -ea) / times_two_to(c, -ec), ea - ec + e);
}

// Whether a step of this run has overflowed: a 0 computed from an infinity
// is the overflow's, which the engine refuses in its own words.
inline bool overflowed_so_far() { return std::fetestexcept(FE_OVERFLOW) != 0; }

// f(), a measure on the side whose own overflow only makes it give up, as
// its result says: the run's overflow flag stays as it was.
template <class F>
auto with_flag_kept(F&& f) {
    const bool before = overflowed_so_far();
    auto out = f();
    if (!before && overflowed_so_far()) std::feclearexcept(FE_OVERFLOW);
    return out;
}

// sqrt(a * b) of two positive Floats, each near 1 times its power of two
// (the two powers made to add up to an even one) and half that power put
// back: the digits of the plain steps while the product stays in the normal
// range, and no step leaves it when it would not. The same two charged steps.
inline vo::Value root_of_product(const vo::Value& a, const vo::Value& b) {
    const int ea = binary_exponent({a});
    int eb = binary_exponent({b});
    if ((ea + eb) % 2 != 0) ++eb;
    const vo::Value product = times_two_to(a, -ea) * times_two_to(b, -eb);
    return times_two_to(vo::math::sqrt(product), (ea + eb) / 2);
}

// x, an output that is 0 only where `factor` is: a 0 from a factor that is
// not has lost its value below the doubles, and is handed on as the least
// double of its sign, below the normal ones, which the engine refuses by the
// output's name and unit. Measuring charges nothing.
inline vo::Value kept_below_doubles(const vo::Value& x, const vo::Value& factor) {
    const bool lost = x.is_float() && x.as_float() == 0.0 && factor.is_float() && factor.as_float() != 0.0 &&
                      !overflowed_so_far();
    if (!lost) return x;
    return vo::Value(std::copysign(std::numeric_limits<double>::denorm_min(), x.as_float()));
}

// Whether an output lies below the normal doubles, not 0: the engine leaves
// it out beside the others, and a check skips the terms that need its digits,
// which it has lost. Measuring charges nothing.
inline bool left_out_below_doubles(const vo::Value& x) {
    return x.is_float() && x.as_float() != 0.0 && std::fabs(x.as_float()) < std::numeric_limits<double>::min();
}

// An output beyond the largest double is refused by name; any other stands
// as it is. Measuring charges nothing.
inline const vo::Value& refused_past_doubles(const vo::Value& x, std::string_view what, std::string_view unit) {
    if (x.is_float() && std::isinf(x.as_float())) refuse_unreliable(vo::beyond_largest_double(what, unit));
    return x;
}

// An output that is 0 only where `factor` is: beyond the largest double it is
// refused by name; below the normal ones, or a 0 from a factor that is not,
// it is handed on for the engine to refuse by its name and unit. Measuring
// charges nothing.
inline vo::Value beyond_refused(const vo::Value& x, const vo::Value& factor, std::string_view what,
                                std::string_view unit) {
    return kept_below_doubles(refused_past_doubles(x, what, unit), factor);
}

// A number as its digits near 1 and a power of two kept apart: digits times
// 2^e. Steps on such numbers take the plain steps' digits where those stay
// in the normal range, and never leave it on the way. Bringing a number near
// 1, or putting its power back, is a change of units and charges nothing.
struct Scaled {
    vo::Value digits;
    int e = 0;
};

// x near 1 times its power of two.
inline Scaled scaled(const vo::Value& x) {
    const int e = binary_exponent({x});
    return {times_two_to(x, -e), e};
}

// The same number with its digits brought near 1 again.
inline Scaled renormalized(const Scaled& x) {
    const int e = binary_exponent({x.digits});
    return {times_two_to(x.digits, -e), x.e + e};
}

// x as a Float: beyond the largest double it is infinite, below the normal
// ones subnormal or 0.
inline vo::Value value_of(const Scaled& x) { return times_two_to(x.digits, x.e); }

// a * b and a / b: one charged step each.
inline Scaled scaled_product(const Scaled& a, const Scaled& b) {
    return renormalized({a.digits * b.digits, a.e + b.e});
}
inline Scaled scaled_quotient(const Scaled& a, const Scaled& b) {
    return renormalized({a.digits / b.digits, a.e - b.e});
}

// a + b, or a - b, in units of the larger term's power of two (a term 0 has
// none): one charged step. A term far below the other falls below the
// doubles in those units only where rounding would lose it anyway.
inline Scaled scaled_sum(const Scaled& a, const Scaled& b, bool subtract = false) {
    int e = a.digits.as_float() == 0.0 ? b.e : a.e;
    if (b.digits.as_float() != 0.0) e = std::max(e, b.e);
    const vo::Value x = times_two_to(a.digits, a.e - e);
    const vo::Value y = times_two_to(b.digits, b.e - e);
    return renormalized({subtract ? x - y : x + y, e});
}

// 1 / v of each positive number, in units of the largest reciprocal's power
// of two, which `e` receives: none passes 2 nor a sum of a few the doubles,
// the largest keeps all its digits, and they are the plain steps' digits
// times 2^-e wherever those stay in the normal range. One charged quotient
// each.
inline std::vector<vo::Value> reciprocals_in_units(std::span<const vo::Value> values, int& e) {
    // v in [2^(k-1), 2^k) has its reciprocal in (2^-k, 2^(1-k)].
    e = std::numeric_limits<int>::min();
    for (const vo::Value& v : values) {
        int k = 0;
        std::frexp(vo::unwrap(vo::py_float(v)).as_float(), &k);
        e = std::max(e, 1 - k);
    }
    if (values.empty()) e = 0;
    std::vector<vo::Value> reciprocals;
    reciprocals.reserve(values.size());
    for (const vo::Value& v : values) reciprocals.push_back(quotient_over(vo::Value(1.0), v, -e));
    return reciprocals;
}

// An output formed as a Scaled: beyond the largest double it is refused by
// name; below the normal ones it is handed on for the engine to refuse by
// its name and unit. Measuring charges nothing.
inline vo::Value scaled_output(const Scaled& x, std::string_view what, std::string_view unit) {
    int k = 0;
    std::frexp(x.digits.as_float(), &k);
    if (x.digits.as_float() != 0.0 && x.e + k > 1024) refuse_unreliable(vo::beyond_largest_double(what, unit));
    return kept_below_doubles(value_of(x), x.digits);
}

// x, a value that is 0 only where `factor` is, about to be divided by: a 0
// from a factor that is not puts the quotient beyond the doubles, and the
// refusal names it ("the reactance XC"). Measuring charges nothing.
inline void require_reciprocal_in_range(const vo::Value& x, const vo::Value& factor, std::string_view what) {
    const bool lost = x.is_float() && x.as_float() == 0.0 && factor.is_float() && factor.as_float() != 0.0 &&
                      !overflowed_so_far();
    if (lost)
        refuse_unreliable(vo::beyond_largest_double(what));
}

// Whether a is more than 100 times b, two positive Floats: the regimes where
// a difference in a formula would lose its digits ask this. A b whose 100
// times would overflow is compared in units of 2^7, the same comparison. It
// is no step of the formula and charges nothing.
inline bool far_above(const vo::Value& a, const vo::Value& b) {
    if (b.as_float() > 0x1p1016) return std::ldexp(a.as_float(), -7) > 0.78125 * b.as_float();
    return a.as_float() > 100.0 * b.as_float();
}

// The unit roundoff as a Float, for bounds computed in the formula's steps.
inline const vo::Value kUnitRoundoff(vo::kUnitRoundoff);

// How far a self-check's gap goes beyond the rounding error bound of the
// quantities it compares: 0 inside the bound, so a check that recomputes a
// cancelling sum measures only what rounding cannot explain.
inline vo::Value beyond_rounding(const vo::Value& gap, const vo::Value& bound) {
    const vo::Value excess = gap - bound;
    return excess < vo::Value(0) ? vo::Value(0.0) : excess;
}

// A C++ count as an Int.
inline vo::Value count(std::size_t n) { return vo::Value(static_cast<std::int64_t>(n)); }

// A new list of the items.
inline vo::Value list_of(std::vector<vo::Value> items) { return vo::new_list(std::move(items)); }

}  // namespace ee
