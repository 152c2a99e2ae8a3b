#pragma once
// The runtime's operators: equality and ordering, arithmetic, bitwise and set
// operations, each as a function that returns its error (py_add, ...) and as
// the C++ operator on Value that throws it, so that procedures read like their
// formulas.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "vo/pybudget.h"
#include "vo/pyerr.h"
#include "vo/pyvalue.h"

namespace vo {

// ---------------------------------------------------------------- equality

bool py_eq(const Value& a, const Value& b);
std::optional<std::pair<std::int64_t, std::int64_t>> both_ints(const Value& a, const Value& b);
// Exact comparison of two real numbers (floats at their binary value).
std::expected<std::optional<Ordering>, PyErr> exact_compare(const Value& a, const Value& b);
// Comparison at arbitrary precision (vo/pympf.h conversions).
std::optional<Ordering> mpf_compare(const Value& a, const Value& b);

// ---------------------------------------------------------------- operators

PyResult py_add(const Value& a, const Value& b);
PyResult py_sub(const Value& a, const Value& b);
PyResult py_mul(const Value& a, const Value& b);
PyResult py_truediv(const Value& a, const Value& b);
PyResult py_pow(const Value& a, const Value& b);
PyResult py_mod(const Value& a, const Value& b);
PyResult py_floordiv(const Value& a, const Value& b);
PyResult py_neg(const Value& x);

std::optional<std::pair<PyComplex, PyComplex>> both_complex(const Value& a, const Value& b);
std::optional<std::pair<BigRational, BigRational>> both_rational(const Value& a, const Value& b);
std::optional<std::pair<Value, Value>> fraction_float_pair(const Value& a, const Value& b);
// Collections under "-", "|", "&", "^"; absent when the operands are not
// collections it handles.
std::optional<PyResult> set_binop(const Value& a, const Value& b, std::string_view op);
// Floored quotient and remainder.
std::expected<std::pair<double, double>, PyErr> float_divmod(double x, double y);
// Smith's scaled division.
std::expected<PyComplex, PyErr> complex_div(PyComplex a, PyComplex b);
std::expected<PyComplex, PyErr> complex_pow(PyComplex a, PyComplex b);
PyResult float_pow(double x, double y);
PyResult bigint_pow(const BigInt& base, std::uint64_t e);
PyResult rational_pow(const BigRational& q, std::int64_t n);
std::expected<std::int64_t, PyErr> fraction_exponent(const BigRational& q);
// Euclidean norm, accurate without overflow or underflow; values may be scaled in place.
double vector_norm(std::span<double> values, double max_abs, bool found_nan);

// Bitwise and shifts.
PyResult py_or(const Value& a, const Value& b);
PyResult py_and(const Value& a, const Value& b);
PyResult py_xor(const Value& a, const Value& b);
PyResult py_invert(const Value& a);
PyResult py_lshift(const Value& a, const Value& b);
PyResult py_rshift(const Value& a, const Value& b);
std::expected<std::pair<BigInt, std::uint64_t>, PyErr> shift_operands(const Value& a, const Value& b,
                                                                      std::string_view op);

// Ordering (defined with sorting, min and max). a > b is py_lt(b, a), a >= b
// is py_le(b, a).
std::expected<Ordering, PyErr> py_compare(const Value& a, const Value& b);
PyResult py_lt(const Value& a, const Value& b);
PyResult py_le(const Value& a, const Value& b);

// Fractions.
std::expected<BigRational, PyErr> fraction_from_str(std::string_view text);
PyResult py_fraction(const Value& x);

// ---------------------------------------------------------------- throwing forms

// The value of r, or throws its error as PyError.
inline Value unwrap(PyResult&& r) {
    if (!r) [[unlikely]] throw_py(std::move(r.error()));
    return std::move(*r);
}

// The product of two complex numbers, as the runtime writes it.
inline PyComplex complex_mul(PyComplex a, PyComplex b) {
    const double re_re = a.re * b.re;
    const double im_im = a.im * b.im;
    const double re_im = a.re * b.im;
    const double im_re = a.im * b.re;
    return {re_re - im_im, re_im + im_re};
}

namespace detail {

// Smith's scaled division of a by c + di where |c| >= |d|: both parts are
// divided through by c, so that no intermediate overflows.
inline PyComplex smith_quotient(PyComplex a, double c, double d) {
    const double r = d / c;
    const double den = c + d * r;
    return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
}

}  // namespace detail

// The quotient of two complex numbers for a nonzero divisor, by Smith's
// scaled division, as the runtime writes it (complex_div refuses a zero).
inline PyComplex complex_quotient(PyComplex a, PyComplex b) {
    const double abs_c = std::fabs(b.re);
    const double abs_d = std::fabs(b.im);
    if (abs_c >= abs_d) return detail::smith_quotient(a, b.re, b.im);
    // a / (c + di) is -ia / (d - ci): the same division with the parts'
    // roles swapped. Negation is exact and IEEE sums commute, so the digits
    // are those of the runtime's second branch, signed zeros included.
    if (abs_d >= abs_c) return detail::smith_quotient({a.im, -a.re}, b.im, -b.re);
    // A NaN part in the divisor.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// The full paths of the operators below, out of line so that the inline
// part stays small: unwrap(py_add(a, b)) and so on.
Value add_or_throw(const Value& a, const Value& b);
Value sub_or_throw(const Value& a, const Value& b);
Value mul_or_throw(const Value& a, const Value& b);
Value div_or_throw(const Value& a, const Value& b);

namespace detail {

// Two inline numbers that are not both Bool or Int: + - * / keep them to
// doubles or promote both to complex, with no hook on the way.
inline bool inline_float_pair(const Value& a, const Value& b) {
    return a.is_inline_number() && b.is_inline_number() && !(a.is_small_int() && b.is_small_int());
}

inline void charge_or_throw() {
    if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
}

}  // namespace detail

// a op b with the budget charge; Bool, Int, Float and Complex pairs (not two
// integers) are kept inline and give what py_add and the rest give.
inline Value operator+(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        detail::charge_or_throw();
        return Value(a.as_float() + b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return add_or_throw(a, b);
    detail::charge_or_throw();
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    if (a.is_complex() || b.is_complex()) return Value(PyComplex{x.re + y.re, x.im + y.im});
    return Value(x.re + y.re);
}
inline Value operator-(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        detail::charge_or_throw();
        return Value(a.as_float() - b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return sub_or_throw(a, b);
    detail::charge_or_throw();
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    if (a.is_complex() || b.is_complex()) return Value(PyComplex{x.re - y.re, x.im - y.im});
    return Value(x.re - y.re);
}
inline Value operator*(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        detail::charge_or_throw();
        return Value(a.as_float() * b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return mul_or_throw(a, b);
    detail::charge_or_throw();
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    if (a.is_complex() || b.is_complex()) return Value(complex_mul(x, y));
    return Value(x.re * y.re);
}
inline Value operator/(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float() && b.as_float() != 0.0) {
        detail::charge_or_throw();
        return Value(a.as_float() / b.as_float());
    }
    if (!detail::inline_float_pair(a, b)) return div_or_throw(a, b);
    const PyComplex x = a.promoted_complex();
    const PyComplex y = b.promoted_complex();
    // A zero divisor takes the full path for its error.
    if (y.re == 0.0 && y.im == 0.0) return div_or_throw(a, b);
    detail::charge_or_throw();
    if (a.is_complex() || b.is_complex()) return Value(complex_quotient(x, y));
    return Value(x.re / y.re);
}
inline Value operator%(const Value& a, const Value& b) { return unwrap(py_mod(a, b)); }
inline Value operator-(const Value& x) {
    if (x.is_float()) return Value(-x.as_float());
    return unwrap(py_neg(x));
}
inline Value operator|(const Value& a, const Value& b) { return unwrap(py_or(a, b)); }
inline Value operator&(const Value& a, const Value& b) { return unwrap(py_and(a, b)); }
inline Value operator^(const Value& a, const Value& b) { return unwrap(py_xor(a, b)); }
inline Value operator~(const Value& x) { return unwrap(py_invert(x)); }
inline Value operator<<(const Value& a, const Value& b) { return unwrap(py_lshift(a, b)); }
inline Value operator>>(const Value& a, const Value& b) { return unwrap(py_rshift(a, b)); }
// A Float with a Float, Bool or Int goes straight to py_pow's float rule
// (uncharged, as py_pow is).
inline Value pow(const Value& a, const Value& b) {
    const bool real_pair = (a.is_float() || a.is_small_int()) && (b.is_float() || b.is_small_int());
    if (real_pair && (a.is_float() || b.is_float()))
        return unwrap(float_pow(a.promoted_complex().re, b.promoted_complex().re));
    return unwrap(py_pow(a, b));
}
inline Value floordiv(const Value& a, const Value& b) { return unwrap(py_floordiv(a, b)); }

// Equality never fails.
inline bool operator==(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) return a.as_float() == b.as_float();
    if (detail::inline_float_pair(a, b)) {
        const PyComplex x = a.promoted_complex();
        const PyComplex y = b.promoted_complex();
        return x.re == y.re && x.im == y.im;
    }
    return py_eq(a, b);
}

bool lt_or_throw(const Value& a, const Value& b);
bool le_or_throw(const Value& a, const Value& b);
// Two floats compare as IEEE doubles after the budget charge; the rest
// (mixed kinds included) goes through py_lt / py_le.
inline bool operator<(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return a.as_float() < b.as_float();
    }
    return lt_or_throw(a, b);
}
inline bool operator<=(const Value& a, const Value& b) {
    if (a.is_float() && b.is_float()) {
        if (!work_budget_take()) [[unlikely]] throw_py(work_limit_error());
        return a.as_float() <= b.as_float();
    }
    return le_or_throw(a, b);
}
inline bool operator>(const Value& a, const Value& b) { return b < a; }
inline bool operator>=(const Value& a, const Value& b) { return b <= a; }

// The truth test of a Value in a condition.
inline bool truthy(const Value& x) {
    if (x.is_bool()) return x.as_bool();
    return py_truthy(x);
}

}  // namespace vo
