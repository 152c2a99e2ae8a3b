// The cmath module: complex elementary functions with their branch cuts on the
// axes (the sign of a zero part picks the side), rescaled near the ends of the
// double range, and refusing infinite or NaN parts instead of special values.
//
// [SECTION] constants and helpers
// [SECTION] sqrt, exp, log
// [SECTION] hyperbolic and trigonometric
// [SECTION] inverse functions
// [SECTION] phase, modulus, rect
// [SECTION] dispatch by name
// [SECTION] throwing forms
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vo/pymath.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

// ---------------------------------------------------------------------------
// [SECTION] constants and helpers

constexpr double kLarge = 4.4942328371557893e307;  // a quarter of the largest double
// Square root of kLarge; arguments up to this size can be squared in cmath_atanh without overflow.
constexpr double kSqrtLarge = 6.703903964971298e153;
// Natural logarithm of kLarge. Past it exp, cosh and sinh work with a real part one closer to zero
// and multiply by kE afterwards.
constexpr double kLogLarge = 708.3964185322641;
// Square root of kDblMin; the square of anything smaller drops below the normal range, which
// cmath_atanh keeps out of its denominator.
constexpr double kSqrtDblMin = 1.4916681462400413e-154;
constexpr double kDblMin = 2.2250738585072014e-308;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kTwoLn2 = 1.3862943611198906;
constexpr double kLn10 = 2.302585092994046;
constexpr double kE = 2.718281828459045;
constexpr double kScaledLn2 = 36.7368005696771;  // 53·ln 2, undoing a scaling by 2^53
constexpr double kHalfPi = 1.5707963267948966;

using CResult = std::expected<PyComplex, PyErr>;

bool finite(PyComplex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

std::unexpected<PyErr> non_finite(std::string_view fn) {
    return std::unexpected(PyErr::unsupported("cmath." + std::string(fn) + " of an infinite or nan argument"));
}

std::unexpected<PyErr> domain_error() { return std::unexpected(PyErr::value("math domain error")); }

// Callers pass results computed from finite arguments, so an infinite part means overflow. One is
// enough: for exp(800) the imaginary part is 0·inf = NaN, but the infinite real part still reports
// the error.
CResult overflow_checked(PyComplex r) {
    if (std::isinf(r.re) || std::isinf(r.im)) return std::unexpected(PyErr::overflow());
    return r;
}

// i·z and its inverse: the trigonometric functions are the hyperbolic ones
// turned by a quarter.
PyComplex times_i(PyComplex z) { return {-z.im, z.re}; }
PyComplex times_minus_i(PyComplex s) { return {s.im, -s.re}; }

// ---------------------------------------------------------------------------
// [SECTION] sqrt, exp, log

PyComplex sqrt_finite(PyComplex z) {
    // At zero s would be 0 and d would be 0/0, so zero is answered here, keeping the sign of its
    // imaginary part.
    if (z.re == 0.0 && z.im == 0.0) return {0.0, z.im};
    const double p = std::fabs(z.re);
    const double q = std::fabs(z.im);
    double s = 0.0;
    if (p < kDblMin && q < kDblMin) {
        // Scaled up so that hypot is not subnormal.
        double ps = std::ldexp(p, 53);
        double qs = std::ldexp(q, 53);
        // With t = p + hypot(p, q), sqrt(2^53·t)·2^-27 equals sqrt(t/2), the same s as in the
        // other branch.
        s = std::ldexp(std::sqrt(ps + std::hypot(ps, qs)), -27);
    } else {
        // Scaled down by 8 so that the sum cannot overflow.
        double p8 = p / 8.0;
        s = 2.0 * std::sqrt(p8 + std::hypot(p8, q / 8.0));
    }
    // s is sqrt((|re| + |z|) / 2), a sum without cancellation. For 3+4i, s = 2·sqrt(3/8 + 5/8) = 2
    // and d = 4/4 = 1, giving 2+1i; for -3+4i the two change places, giving 1+2i.
    const double d = q / (2.0 * s);
    if (z.re >= 0.0) return {s, std::copysign(d, z.im)};
    // On the negative real axis the sign of the zero picks the side of the cut: -4+0i gives +2i
    // and -4-0i gives -2i.
    return {d, std::copysign(s, z.im)};
}

// The logarithm of a finite z.
CResult log_finite(PyComplex z) {
    const double p = std::fabs(z.re);
    const double q = std::fabs(z.im);
    double re = 0.0;
    if (p > kLarge || q > kLarge) {
        // hypot of two parts near the largest double would overflow, so both are halved and ln 2
        // is added back.
        re = std::log(std::hypot(p / 2.0, q / 2.0)) + kLn2;
    } else if (p < kDblMin && q < kDblMin) {
        if (p == 0.0 && q == 0.0) return domain_error();
        re = std::log(std::hypot(std::ldexp(p, 53), std::ldexp(q, 53))) - kScaledLn2;
    } else {
        const double h = std::hypot(p, q);
        if (0.71 <= h && h <= 1.73) {
            // Near the unit circle log(h) loses digits; log1p(h² - 1) keeps them.
            const double hi = p > q ? p : q;
            const double lo = p > q ? q : p;
            // h² - 1 is formed without taking h first. For 1+1e-10i hypot rounds to 1 and its log
            // would be 0, while log1p(1e-20)/2 gives 5e-21.
            re = std::log1p((hi - 1.0) * (hi + 1.0) + lo * lo) / 2.0;
        } else {
            re = std::log(h);
        }
    }
    // atan2 honours signed zeros, so -1+0i has the angle π and -1-0i has -π.
    return PyComplex{re, std::atan2(z.im, z.re)};
}

// a / b scaled by the larger part of b.
CResult quotient(PyComplex a, PyComplex b) {
    const double abs_re = std::fabs(b.re);
    const double abs_im = std::fabs(b.im);
    if (abs_re >= abs_im) {
        // The larger part is zero, so b is zero. A logarithm to base 1 ends here, because log(1)
        // is 0.
        if (abs_re == 0.0) return std::unexpected(PyErr::zero_division());
        const double ratio = b.im / b.re;
        const double denom = b.re + b.im * ratio;
        return PyComplex{(a.re + a.im * ratio) / denom, (a.im - a.re * ratio) / denom};
    }
    if (abs_im > abs_re) {
        // Dividing through by the larger part avoids squaring b. For (6+8i)/(3+4i) the ratio is
        // 0.75 and denom 6.25, which gives 12.5/6.25 = 2 and 0.
        const double ratio = b.re / b.im;
        const double denom = b.re * ratio + b.im;
        return PyComplex{(a.re * ratio + a.im) / denom, (a.im * ratio - a.re) / denom};
    }
    // Both comparisons fail only when a part of b is NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return PyComplex{nan, nan};
}

}  // namespace

CResult cmath_sqrt(PyComplex z) {
    if (!finite(z)) return non_finite("sqrt");
    return sqrt_finite(z);
}

CResult cmath_exp(PyComplex z) {
    if (!finite(z)) return non_finite("exp");
    if (z.re > kLogLarge) {
        // e^x alone would overflow although the product with cos or sin may not.
        const double l = std::exp(z.re - 1.0);
        // The products run left to right, so cos or sin shrinks l before kE is applied. At 710 +
        // i·π/4, e^710 is about 2.23e308 and too large, yet each part is about 1.58e308 and fits.
        return overflow_checked({std::cos(z.im) * l * kE, std::sin(z.im) * l * kE});
    }
    const double l = std::exp(z.re);
    return overflow_checked({std::cos(z.im) * l, std::sin(z.im) * l});
}

CResult cmath_log(PyComplex z) {
    if (!finite(z)) return non_finite("log");
    return log_finite(z);
}

CResult cmath_log10(PyComplex z) {
    auto l = cmath_log(z);
    if (!l) return l;
    // A change of base scales the angle too: log10(-1) has the imaginary part π/2.302585, about
    // 1.364.
    return PyComplex{l->re / kLn10, l->im / kLn10};
}

// ---------------------------------------------------------------------------
// [SECTION] hyperbolic and trigonometric

CResult cmath_cosh(PyComplex z) {
    if (!finite(z)) return non_finite("cosh");
    if (std::fabs(z.re) > kLogLarge) {
        // The step goes toward zero for either sign. At this size the e^-|x| term is lost in
        // rounding, so cosh(x1)·e equals cosh(x), and sinh likewise.
        const double x1 = z.re - std::copysign(1.0, z.re);
        return overflow_checked({std::cos(z.im) * std::cosh(x1) * kE, std::sin(z.im) * std::sinh(x1) * kE});
    }
    return overflow_checked({std::cos(z.im) * std::cosh(z.re), std::sin(z.im) * std::sinh(z.re)});
}

CResult cmath_sinh(PyComplex z) {
    if (!finite(z)) return non_finite("sinh");
    if (std::fabs(z.re) > kLogLarge) {
        const double x1 = z.re - std::copysign(1.0, z.re);
        return overflow_checked({std::cos(z.im) * std::sinh(x1) * kE, std::sin(z.im) * std::cosh(x1) * kE});
    }
    return overflow_checked({std::cos(z.im) * std::sinh(z.re), std::sin(z.im) * std::cosh(z.re)});
}

CResult cmath_tanh(PyComplex z) {
    if (!finite(z)) return non_finite("tanh");
    if (std::fabs(z.re) > kLogLarge) {
        // The real part has rounded to ±1. With |x| above 708 the exponential underflows to 0, so
        // this is a zero whose sign comes from sin·cos.
        const double im = 4.0 * std::sin(z.im) * std::cos(z.im) * std::exp(-2.0 * std::fabs(z.re));
        return PyComplex{std::copysign(1.0, z.re), im};
    }
    const double tx = std::tanh(z.re);
    const double ty = std::tan(z.im);
    const double cx = 1.0 / std::cosh(z.re);
    const double txty = tx * ty;
    // The formula is tanh(x+iy) written with tan y and 1/cosh x. At x = 0, tx is 0 and both denom
    // and cx are 1, leaving i·tan y.
    const double denom = 1.0 + txty * txty;
    return PyComplex{tx * (1.0 + ty * ty) / denom, ((ty / denom) * cx) * cx};
}

CResult cmath_cos(PyComplex z) { return cmath_cosh(times_i(z)); }

CResult cmath_sin(PyComplex z) {
    // sin z = -i·sinh(iz), so the finite check and the overflow check are those of cmath_sinh.
    auto s = cmath_sinh(times_i(z));
    if (!s) return s;
    return times_minus_i(*s);
}

CResult cmath_tan(PyComplex z) {
    auto t = cmath_tanh(times_i(z));
    if (!t) return t;
    return times_minus_i(*t);
}

// ---------------------------------------------------------------------------
// [SECTION] inverse functions

CResult cmath_acos(PyComplex z) {
    if (!finite(z)) return non_finite("acos");
    if (std::fabs(z.re) > kLarge || std::fabs(z.im) > kLarge) {
        const double re = std::atan2(std::fabs(z.im), z.re);
        // For huge z the result is log(2|z|). Halving both parts before hypot prevents overflow,
        // and 2·ln 2 makes up for the halving and the factor 2.
        const double m = std::log(std::hypot(z.re / 2.0, z.im / 2.0)) + kTwoLn2;
        return PyComplex{re, std::copysign(m, -z.im)};
    }
    // Roots of 1 - z and 1 + z. Negating z.im carries the sign of a zero across: for 2+0i, s1 is
    // 0-1i and s2 is about 1.732, so the result is 0-1.317i, while 2-0i gives +1.317i.
    const PyComplex s1 = sqrt_finite({1.0 - z.re, -z.im});
    const PyComplex s2 = sqrt_finite({1.0 + z.re, z.im});
    return PyComplex{2.0 * std::atan2(s1.re, s2.re), std::asinh(s2.re * s1.im - s2.im * s1.re)};
}

CResult cmath_asinh(PyComplex z) {
    if (!finite(z)) return non_finite("asinh");
    if (std::fabs(z.re) > kLarge || std::fabs(z.im) > kLarge) {
        const double m = std::log(std::hypot(z.re / 2.0, z.im / 2.0)) + kTwoLn2;
        return PyComplex{std::copysign(m, z.re), std::atan2(z.im, std::fabs(z.re))};
    }
    // These are the roots of 1 - iz and 1 + iz. The sign of a zero real part reaches both, and so
    // selects the side of the cuts on the imaginary axis beyond ±i.
    const PyComplex s1 = sqrt_finite({1.0 + z.im, -z.re});
    const PyComplex s2 = sqrt_finite({1.0 - z.im, z.re});
    return PyComplex{std::asinh(s1.re * s2.im - s2.re * s1.im), std::atan2(z.im, s1.re * s2.re - s1.im * s2.im)};
}

CResult cmath_asin(PyComplex z) {
    auto s = cmath_asinh(times_i(z));
    if (!s) return s;
    return times_minus_i(*s);
}

CResult cmath_acosh(PyComplex z) {
    if (!finite(z)) return non_finite("acosh");
    if (std::fabs(z.re) > kLarge || std::fabs(z.im) > kLarge)
        return PyComplex{std::log(std::hypot(z.re / 2.0, z.im / 2.0)) + kTwoLn2, std::atan2(z.im, z.re)};
    // Separate roots of z - 1 and z + 1 keep the cut on the real axis below 1. For z = 1.25 they
    // are 0.5 and 1.5, giving asinh(0.75), about 0.693; for z = 0+0i they are i and 1, giving
    // iπ/2.
    const PyComplex s1 = sqrt_finite({z.re - 1.0, z.im});
    const PyComplex s2 = sqrt_finite({z.re + 1.0, z.im});
    return PyComplex{std::asinh(s1.re * s2.re + s1.im * s2.im), 2.0 * std::atan2(s1.im, s2.re)};
}

CResult cmath_atanh(PyComplex z) {
    if (!finite(z)) return non_finite("atanh");
    if (z.re < 0.0) {
        // Odd function: the right half-plane is the one computed.
        auto r = cmath_atanh({-z.re, -z.im});
        if (!r) return r;
        return PyComplex{-r->re, -r->im};
    }
    const double q = std::fabs(z.im);
    if (z.re > kSqrtLarge || q > kSqrtLarge) {
        const double h = std::hypot(z.re / 2.0, z.im / 2.0);
        // The real part is x/|z|², divided by h twice because h·h could overflow. For z = 1e200, h
        // is 5e199 and the result is 1e-200.
        return PyComplex{z.re / 4.0 / h / h, std::copysign(kHalfPi, z.im)};
    }
    if (z.re == 1.0 && q < kSqrtDblMin) {
        if (q == 0.0) return domain_error();
        // With x = 1 the general formula would divide by q² alone, which underflows here. This is
        // half of log(|1+z|/|1-z|); for q = 1e-200 it is about 230.6.
        const double re = -std::log(std::sqrt(q) / std::sqrt(std::hypot(q, 2.0)));
        return PyComplex{re, std::copysign(std::atan2(2.0, -q) / 2.0, z.im)};
    }
    const double one_minus_x = 1.0 - z.re;
    // A quarter of log(|1+z|²/|1-z|²), kept accurate for small z by log1p. For z = 0.5 it is
    // log1p(2/0.25)/4 = ln 9/4, about 0.549.
    const double re = std::log1p(4.0 * z.re / (one_minus_x * one_minus_x + q * q)) / 4.0;
    // Beyond 1 on the real axis the sign of a zero z.im decides the result: 2+0i gives +π/2 and
    // 2-0i gives -π/2.
    const double im = -std::atan2(-2.0 * z.im, (1.0 - z.re) * (1.0 + z.re) - q * q) / 2.0;
    return PyComplex{re, im};
}

CResult cmath_atan(PyComplex z) {
    auto s = cmath_atanh(times_i(z));
    if (!s) return s;
    return times_minus_i(*s);
}

// ---------------------------------------------------------------------------
// [SECTION] phase, modulus, rect

double cmath_phase(PyComplex z) { return std::atan2(z.im, z.re); }

std::expected<double, PyErr> cmath_abs(PyComplex z) {
    const bool nan_re = std::isnan(z.re);
    const bool nan_im = std::isnan(z.im);
    if (nan_re || nan_im) {
        // Unlike the functions above, the modulus accepts special values, and an infinite part
        // outweighs a NaN in the other.
        if (std::isinf(z.re) || std::isinf(z.im)) return std::numeric_limits<double>::infinity();
        return std::numeric_limits<double>::quiet_NaN();
    }
    double parts[2] = {std::fabs(z.re), std::fabs(z.im)};
    const double max_abs = parts[0] > parts[1] ? parts[0] : parts[1];
    const double r = vector_norm(parts, max_abs, false);
    // Infinity from finite parts is overflow, as with 1.5e308 in both; infinity from an infinite
    // part is a proper modulus and is returned.
    if (std::isinf(r) && std::isfinite(z.re) && std::isfinite(z.im)) return std::unexpected(PyErr::overflow());
    return r;
}

CResult cmath_rect(double r, double phi) {
    if (!std::isfinite(r) || !std::isfinite(phi)) return non_finite("rect");
    // phi = 0 keeps the sign of a zero imaginary part exact.
    if (phi == 0.0) return PyComplex{r, phi * r};
    // Neither product can exceed |r| in size, so a finite r needs no overflow check.
    return PyComplex{r * std::cos(phi), r * std::sin(phi)};
}

// ---------------------------------------------------------------------------
// [SECTION] dispatch by name

namespace {

using Kernel = CResult (*)(PyComplex);

struct NamedKernel {
    std::string_view name;
    Kernel fn;
};

// One complex argument in, one complex result out: a function of that shape needs only a row here.
// log takes an optional base, and rect, phase, polar and isnan have other signatures, so
// py_cmath_call handles them itself.
constexpr NamedKernel kKernels[] = {
    {"sqrt", cmath_sqrt}, {"exp", cmath_exp}, {"log10", cmath_log10}, {"cos", cmath_cos},
    {"sin", cmath_sin}, {"tan", cmath_tan}, {"cosh", cmath_cosh}, {"sinh", cmath_sinh},
    {"tanh", cmath_tanh}, {"acos", cmath_acos}, {"asin", cmath_asin}, {"atan", cmath_atan},
    {"acosh", cmath_acosh}, {"asinh", cmath_asinh}, {"atanh", cmath_atanh},
};

PyErr wrong_call(std::string_view name) { return PyErr::unsupported("cmath." + std::string(name)); }

PyResult complex_result(CResult r) {
    if (!r) return std::unexpected(r.error());
    return Value(*r);
}

std::expected<PyComplex, PyErr> complex_arg(std::string_view name, const Value& v) {
    // The conversion's own error is replaced by one that names the cmath function.
    auto z = py_to_complex(v);
    if (!z) return std::unexpected(unsupported_operand(name));
    return *z;
}

PyResult log_call(std::span<const Value> args) {
    if (args.empty()) return std::unexpected(unsupported_operand("log"));
    auto z = complex_arg("log", args[0]);
    if (!z) return std::unexpected(z.error());
    if (args.size() == 1) return complex_result(cmath_log(*z));
    auto base = complex_arg("log", args[1]);
    if (!base) return std::unexpected(base.error());
    // Both conversions come before either logarithm, and the logarithm of z before that of the
    // base, which fixes the error reported when several would apply. log(8, 2) is 2.079/0.693 = 3.
    auto num = cmath_log(*z);
    if (!num) return std::unexpected(num.error());
    auto den = cmath_log(*base);
    if (!den) return std::unexpected(den.error());
    return complex_result(quotient(*num, *den));
}

}  // namespace

PyResult py_cmath_call(std::string_view name, std::span<const Value> args) {
    if (name == "log") return log_call(args);
    if (name == "rect") {
        if (args.size() != 2) return std::unexpected(wrong_call(name));
        auto r = py_to_float(args[0]);
        if (!r) return std::unexpected(r.error());
        auto phi = py_to_float(args[1]);
        if (!phi) return std::unexpected(phi.error());
        return complex_result(cmath_rect(*r, *phi));
    }
    // Names that take one complex argument but return a float, a bool or a tuple, so they cannot
    // sit in kKernels.
    const bool single = name == "phase" || name == "polar" || name == "isnan";
    const NamedKernel* kernel = nullptr;
    for (const NamedKernel& k : kKernels)
        if (k.name == name) kernel = &k;
    if (!single && !kernel) return std::unexpected(wrong_call(name));
    if (args.size() != 1) return std::unexpected(wrong_call(name));
    auto z = complex_arg(name, args[0]);
    if (!z) return std::unexpected(z.error());
    if (kernel) return complex_result(kernel->fn(*z));
    if (name == "phase") return Value(cmath_phase(*z));
    if (name == "isnan") return Value(std::isnan(z->re) || std::isnan(z->im));
    // Only polar is left at this point; its result is the pair of modulus and phase.
    auto modulus = cmath_abs(*z);
    if (!modulus) return std::unexpected(modulus.error());
    return new_tuple({Value(*modulus), Value(cmath_phase(*z))});
}

// ---------------------------------------------------------------------------
// [SECTION] throwing forms

namespace cmath {
// All the forms below go through here; unwrap turns the result into a plain Value, so their
// callers have no error to test.
Value call(std::string_view name, std::span<const Value> args) { return unwrap(py_cmath_call(name, args)); }
Value exp(const Value& z) { return call("exp", {&z, 1}); }
Value phase(const Value& z) { return call("phase", {&z, 1}); }
Value rect(const Value& r, const Value& phi) {
    // The span needs both values side by side, and the array outlives the call that reads it.
    const Value args[] = {r, phi};
    return call("rect", args);
}
}  // namespace cmath

}  // namespace vo
