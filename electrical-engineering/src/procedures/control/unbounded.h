#pragma once
// A number m 2^e in a floating type Number, its binary exponent kept apart
// as a long: its range does not hang on how far Number's own exponent
// reaches, so a value far below or beyond the doubles keeps its digits
// whether Number is long double or double. Where the value lies inside
// Number's normal range, each step is Number's own, rounded alike.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include <gmpxx.h>
#include <mpfr.h>

namespace ee::control {

template <class Number>
struct Unbounded {
    Number m = 0;  // 0, or in [0.5, 1) in size
    long e = 0;
};

template <class Number>
Unbounded<Number> unbounded(Number x, long e = 0) {
    int k = 0;
    const Number f = std::frexp(x, &k);
    return {f, f == 0 || !std::isfinite(f) ? 0 : e + k};
}

template <class Number>
bool is_zero(const Unbounded<Number>& x) {
    return x.m == 0;
}

// Whether x is a normal Number, where Number's own steps take it.
template <class Number>
bool in_range(const Unbounded<Number>& x) {
    using L = std::numeric_limits<Number>;
    return is_zero(x) || (x.e > L::min_exponent && x.e <= L::max_exponent);
}

// x's mantissa in units of 2^e: exact, or below x's last digit.
template <class Number>
Number in_units(const Unbounded<Number>& x, long e) {
    const long shift = std::clamp(x.e - e, -100000L, 100000L);
    return std::ldexp(x.m, static_cast<int>(shift));
}

template <class Number>
long common_exponent(const Unbounded<Number>& a, const Unbounded<Number>& b) {
    if (is_zero(a)) return b.e;
    if (is_zero(b)) return a.e;
    return std::max(a.e, b.e);
}

template <class Number>
Unbounded<Number> operator*(const Unbounded<Number>& a, const Unbounded<Number>& b) {
    return unbounded(a.m * b.m, a.e + b.e);
}
template <class Number>
Unbounded<Number> operator/(const Unbounded<Number>& a, const Unbounded<Number>& b) {
    return unbounded(a.m / b.m, a.e - b.e);
}
template <class Number>
Unbounded<Number> operator+(const Unbounded<Number>& a, const Unbounded<Number>& b) {
    const long e = common_exponent(a, b);
    return unbounded(in_units(a, e) + in_units(b, e), e);
}
template <class Number>
Unbounded<Number> operator-(const Unbounded<Number>& a) {
    return {-a.m, a.e};
}
template <class Number>
Unbounded<Number> operator-(const Unbounded<Number>& a, const Unbounded<Number>& b) {
    return a + -b;
}

// The double nearest x: infinite past the largest, 0 or subnormal below.
template <class Number>
double double_of(const Unbounded<Number>& x) {
    if (is_zero(x)) return static_cast<double>(x.m);
    if (x.e > std::numeric_limits<double>::max_exponent) return std::copysign(HUGE_VAL, static_cast<double>(x.m));
    if (x.e < std::numeric_limits<double>::min_exponent - std::numeric_limits<double>::digits - 1)
        return std::copysign(0.0, static_cast<double>(x.m));
    // Below the normal doubles, rounded once from Number's digits.
    if (x.e <= std::numeric_limits<double>::min_exponent)
        return static_cast<double>(std::ldexp(x.m, static_cast<int>(x.e)));
    return std::ldexp(static_cast<double>(x.m), static_cast<int>(x.e));
}

// An exact fraction in Number's digits, rounded once, its exponent apart.
template <class Number>
Unbounded<Number> unbounded_of(const mpq_class& q) {
    mpfr_t x;
    mpfr_init2(x, std::numeric_limits<Number>::digits);
    mpfr_set_q(x, q.get_mpq_t(), MPFR_RNDN);
    long e = 0;
    Number m = 0;
    if constexpr (std::is_same_v<Number, long double>)
        m = mpfr_get_ld_2exp(&e, x, MPFR_RNDN);
    else
        m = static_cast<Number>(mpfr_get_d_2exp(&e, x, MPFR_RNDN));
    mpfr_clear(x);
    return unbounded(m, e);
}

// A complex number with each part scaled on its own: a part far below the
// other keeps its digits.
template <class Number>
struct UnboundedComplex {
    Unbounded<Number> re;
    Unbounded<Number> im;
};

template <class Number>
UnboundedComplex<Number> operator+(const UnboundedComplex<Number>& a, const UnboundedComplex<Number>& b) {
    return {a.re + b.re, a.im + b.im};
}

template <class Number>
UnboundedComplex<Number> operator*(const UnboundedComplex<Number>& a, const UnboundedComplex<Number>& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// |z|: Number's own where both parts are normal Numbers, else taken on
// the parts in units of the larger, where the smaller one lies below the
// larger's last digit or keeps its digits.
template <class Number>
Unbounded<Number> modulus(const UnboundedComplex<Number>& z) {
    if (in_range(z.re) && in_range(z.im)) {
        const Number plain = std::hypot(std::ldexp(z.re.m, static_cast<int>(z.re.e)),
                                        std::ldexp(z.im.m, static_cast<int>(z.im.e)));
        if (std::isfinite(plain) && plain >= std::numeric_limits<Number>::min()) return unbounded(plain);
    }
    const long e = common_exponent(z.re, z.im);
    return unbounded(std::hypot(in_units(z.re, e), in_units(z.im, e)), e);
}

// The square root of x >= 0: Number's own on the mantissa, the exponent
// halved.
template <class Number>
Unbounded<Number> square_root(const Unbounded<Number>& x) {
    const long odd = x.e % 2 != 0 ? 1 : 0;
    return unbounded(std::sqrt(std::ldexp(x.m, static_cast<int>(odd))), (x.e - odd) / 2);
}

template <class Number>
bool operator<(const Unbounded<Number>& a, const Unbounded<Number>& b) {
    return (a - b).m < 0;
}

// x^(1/k) of x >= 0: Number's own pow where x is a normal Number, else of
// the mantissa with the exponent's remainder, the quotient apart.
template <class Number>
Unbounded<Number> kth_root(const Unbounded<Number>& x, long k) {
    const Number power = Number(1) / static_cast<Number>(k);
    if (in_range(x)) return unbounded(std::pow(std::ldexp(x.m, static_cast<int>(x.e)), power));
    const long q = x.e / k - (x.e % k < 0 ? 1 : 0);
    return unbounded(std::pow(std::ldexp(x.m, static_cast<int>(x.e - q * k)), power), q);
}

// log10 |x| of x not 0: Number's own where x is a normal Number, else of m
// with e log10(2) added.
template <class Number>
Number log10_of(const Unbounded<Number>& x) {
    if (in_range(x)) return std::log10(std::fabs(std::ldexp(x.m, static_cast<int>(x.e))));
    return std::log10(std::fabs(x.m)) + static_cast<Number>(x.e) * std::numbers::log10e_v<Number> *
                                             std::numbers::ln2_v<Number>;
}

// The phase of z in degrees within (-180, 180]: Number's own atan2 where
// the parts lie near enough to each other; else, the smaller part below the
// larger's last digit, the quarter turn it points along, or the small
// ratio itself in degrees where z points along the positive real axis.
template <class Number>
Unbounded<Number> phase_in_degrees(const UnboundedComplex<Number>& z) {
    constexpr Number degrees = 180 / std::numbers::pi_v<Number>;
    const long gap = std::numeric_limits<Number>::digits + 8;
    const bool near = is_zero(z.re) || is_zero(z.im) || std::labs(z.re.e - z.im.e) <= gap;
    if (!near && z.im.e < z.re.e) {
        if (z.re.m > 0) return z.im / z.re * unbounded(degrees);
        return unbounded(Number(180));
    }
    Number turn;
    if (near) {
        const long e = common_exponent(z.re, z.im);
        turn = std::atan2(in_units(z.im, e), in_units(z.re, e)) * degrees;
    } else {
        turn = z.im.m > 0 ? Number(90) : Number(-90);
    }
    // The open end of (-180, 180] mended, as for the doubles' G.
    return unbounded(turn == -180 ? Number(180) : turn);
}

}  // namespace ee::control
