#pragma once
// What a double says about the decimal a user typed for it.
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include <gmpxx.h>

#include "vo/pyvalue.h"

namespace ee {

// Whether x is exactly the decimal its shortest spelling shows, so that
// whoever typed that decimal typed this very number: 0.5, 12 and 3e4 are,
// 0.1 is not. Zero and the non-finite count as exact.
bool typed_exactly(double x);

// How far the number typed may lie from its double x: nothing when x is
// typed exactly, else half the gap to its farther neighbour, within which
// any text that reads as x lies (the least double among the subnormals,
// where that half is no double). At the largest double the gap above is
// that of its neighbour below, as far as the decimals that round to it reach.
double typed_error(double x);

// The decimal typed for a finite float x, its shortest spelling, as an exact
// fraction: 0.7 gives 7/10, not the binary fraction of its double. A decision
// between typed quantities that rounding leaves open is taken on these.
// Any other value is its own fraction.
vo::Value typed_fraction(const vo::Value& x);
// The same for a double, as a GMP fraction. A double becomes an exact number
// only when it is finite: an infinity or a NaN, which only a step past the
// largest double can have made, is refused in words.
mpq_class typed_fraction(double x);

// The binary value of a double x, exactly, where x is finite; an infinity or a
// NaN is refused in words that name it (`what`, "the Norton resistance Rn").
mpq_class finite_fraction(double x, std::string_view what);

// a - b for the decimals typed for the floats a and b. Where the difference
// is small beside the rounding of those decimals into doubles (9.90001485 -
// 9.9), the doubles' difference keeps that rounding, magnified: there it is
// taken on the decimals themselves, a second charged step. Measuring the
// rounding charges nothing.
vo::Value typed_difference(const vo::Value& a, const vo::Value& b);

// Whether a and b, computed in doubles from typed numbers, lie so close
// that rounding may have put them in the other order than the quantities
// typed: within `roundings` roundings of scale, a rounding among the
// subnormals counting as the smallest of them. Only sums and differences
// keep to this bound near the subnormals; a caller whose product or quotient
// met them decides that itself. False when a or b is not finite: that is
// decided as it stands; true when the scale is past the doubles.
bool order_unsettled(double a, double b, double scale, double roundings);

// The same for floats computed from the typed numbers `from`, of size up to
// the largest of them; false when any of these is not a finite float.
bool order_unsettled(const vo::Value& a, const vo::Value& b, std::initializer_list<vo::Value> from, double roundings);

// The double of an output's value for the decimals typed, an exact fraction,
// rounded once: 0 only where that value is 0, where the doubles' own zero
// `computed` is kept as they gave it; a value not 0 that rounds below the
// doubles is handed on as the least double of its sign, for the engine to
// refuse by the output's name.
double typed_output(const mpq_class& exact, double computed);

// How close to its own value an output is given: a difference of terms
// that cancel keeps this many of its own digits, not only those of the
// larger term.
inline constexpr double OWN_DIGITS = 1e-9;

// Whether a - b, for a and b computed in doubles from typed numbers (as
// order_unsettled takes them), may lie farther than OWN_DIGITS of itself
// from the difference of the quantities typed: then it may also be 0 where
// they differ, not 0 where they are equal, or of the other sign.
bool digits_unsettled(double a, double b, double scale, double roundings);

// The value of an output whose sign is that of a - b, for a and b computed
// in doubles from typed numbers (in one unit, as order_unsettled takes them),
// where rounding may have made it 0, or not 0, or given it the other sign,
// or left it fewer than nine digits of its own: there it is taken on the
// decimals typed, exact() giving it as a fraction, rounded once by
// typed_output. None elsewhere, where the doubles' output `computed` stands:
// ordinary inputs never reach the exact work, which is no step of a formula
// and charges nothing.
template <class Exact>
std::optional<double> typed_where_unsettled(double computed, double a, double b, double scale, double roundings,
                                            Exact&& exact) {
    if (!digits_unsettled(a, b, scale, roundings)) return std::nullopt;
    return typed_output(std::forward<Exact>(exact)(), computed);
}

// The same for an output held as a Float: `computed`, or its typed value.
template <class Exact>
vo::Value settled_output(const vo::Value& computed, double a, double b, double scale, double roundings,
                         Exact&& exact) {
    const std::optional<double> typed =
        typed_where_unsettled(computed.as_float(), a, b, scale, roundings, std::forward<Exact>(exact));
    return typed ? vo::Value(*typed) : computed;
}

// Whether x is a float whose roundings are relative: normal, not zero,
// subnormal or beyond the doubles.
bool normal_float(const vo::Value& x);

// Whether the product of floats a and b is surely a normal double, told from
// their exponents before it is formed, so that no product past the largest
// double is ever made.
bool normal_product(const vo::Value& a, const vo::Value& b);

// Whether a b = c d for the decimals typed for the positive finite doubles a,
// b, c and d, each read as its shortest spelling, as typed_exactly reads it:
// 0.1 0.3 = 0.3 0.1 and 1e-200 1e200 = 1 1, though no double holds 0.1 or
// 1e200. Exact at every size, with nothing rounded, underflowed or charged.
bool typed_products_equal(double a, double b, double c, double d);

}  // namespace ee
