#pragma once
// A runtime Complex held as two plain doubles, beside the Float numbers of
// procedures/real.h: + - * / compute what the runtime's operators compute
// (a Float promoted to (x, 0.0), Smith's division) and pay the work budget
// through the same policy C; abs() is the runtime's modulus, free and failing
// with its overflow; ** by a whole number is the runtime's power, free.
#include <utility>
#include <vector>

#include "procedures/real.h"
#include "vo/pyops.h"
#include "vo/pymath.h"

namespace ee {

template <class C>
struct Complex {
    vo::PyComplex v;
    constexpr explicit Complex(vo::PyComplex value) : v(value) {}
    // A Float as the runtime promotes it to meet a Complex.
    constexpr explicit Complex(double re) : v{re, 0.0} {}
};

template <class C>
inline Complex<C> operator+(Complex<C> a, Complex<C> b) {
    C::take();
    return Complex<C>(vo::PyComplex{a.v.re + b.v.re, a.v.im + b.v.im});
}
template <class C>
inline Complex<C> operator-(Complex<C> a, Complex<C> b) {
    C::take();
    return Complex<C>(vo::PyComplex{a.v.re - b.v.re, a.v.im - b.v.im});
}
template <class C>
inline Complex<C> operator*(Complex<C> a, Complex<C> b) {
    C::take();
    return Complex<C>(vo::complex_mul(a.v, b.v));
}
template <class C>
inline Complex<C> operator/(Complex<C> a, Complex<C> b) {
    C::take();
    if (b.v.re == 0.0 && b.v.im == 0.0) [[unlikely]] C::divide_by_zero();
    return Complex<C>(vo::complex_quotient(a.v, b.v));
}

namespace complex_detail {

[[gnu::noinline, noreturn]] inline void fail(vo::PyErr error) { vo::throw_py(std::move(error)); }

}  // namespace complex_detail

// abs(z): the runtime's modulus and its overflow.
template <class C>
inline Float<C> magnitude(Complex<C> a) {
    auto modulus = vo::cmath_abs(a.v);
    if (!modulus) [[unlikely]] complex_detail::fail(std::move(modulus.error()));
    return Float<C>(*modulus);
}

// z ** k for a whole number k held as a Float: the runtime's power and its
// errors.
template <class C>
inline Complex<C> power(Complex<C> z, Float<C> k) {
    auto raised = vo::complex_pow(z.v, {k.x, 0.0});
    if (!raised) [[unlikely]] complex_detail::fail(std::move(raised.error()));
    return Complex<C>(*raised);
}

// A Float coefficient, held plain or as a Float Value.
inline double coefficient_value(double c) { return c; }
inline double coefficient_value(const vo::Value& c) { return c.as_float(); }

// polyval: Horner's rule over Float coefficients at a Float or Complex x,
// from zero of x's kind; a coefficient meets a Complex promoted.
template <class N, class Coefficients>
inline N horner(const Coefficients& p, N x) {
    N r(0.0);
    for (const auto& c : p) r = r * x + N(coefficient_value(c));
    return r;
}

}  // namespace ee
