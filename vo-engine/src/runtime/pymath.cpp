// The math module: one-argument functions picked by name, math.hypot, and the
// module's own gamma, log-gamma and big-integer logarithm.
//
// [SECTION] gamma and log-gamma
// [SECTION] logarithm of a big integer
// [SECTION] dispatch by name
// [SECTION] hypot
// [SECTION] throwing forms
#include "vo/pymath.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gmp.h>
#include <mpfr.h>

namespace vo {

namespace {

// Computes the functions of the math module for runtime values, with its own kernels for gamma,
// log-gamma and logarithms of huge integers. A call by name is looked up by find_fn. Then call_fn
// handles the big integers and fractions that must not pass through a double, and apply runs the
// kernel and reports domain and overflow failures as errors. The forms in the math namespace skip
// the lookup and throw instead of returning an error. The hypot path first turns its arguments
// into absolute doubles and then leaves the norm to vector_norm.
PyErr domain_error() { return PyErr::value("math domain error"); }

// ---------------------------------------------------------------------------
// [SECTION] gamma and log-gamma

constexpr double kLanczosG = 6.024680040776729583740234375;
// This is kLanczosG - 0.5. Changing one of the two means changing the other and the coefficient
// tables.
constexpr double kLanczosGMinusHalf = 5.52468004077673;
constexpr double kPi = 3.141592653589793;
constexpr double kLogPi = 1.1447298858494002;

constexpr std::size_t kLanczosN = 13;
// Constant term first.
constexpr std::array<double, kLanczosN> kLanczosNum = {
    23531376880.41076, 42919803642.6491, 35711959237.35567, 17921034426.03721,
    6039542586.352028, 1439720407.3117216, 248874557.86205417, 31426415.585400194,
    2876370.6289353725, 186056.26539522348, 8071.672002365816, 210.82427775157936,
    2.5066282746310002};
// x(x + 1)(x + 2)...(x + 11), constant term first.
constexpr std::array<double, kLanczosN> kLanczosDen = {
    0.0, 39916800.0, 120543840.0, 150917976.0, 105258076.0, 45995730.0, 13339535.0,
    2637558.0, 357423.0, 32670.0, 1925.0, 66.0, 1.0};

// gamma(n) = (n - 1)! for n = 1 to 23, all exact doubles.
constexpr std::array<double, 23> kGammaIntegral = {
    1.0, 1.0, 2.0, 6.0, 24.0, 120.0, 720.0, 5040.0, 40320.0, 362880.0, 3628800.0,
    39916800.0, 479001600.0, 6227020800.0, 87178291200.0, 1307674368000.0,
    20922789888000.0, 355687428096000.0, 6402373705728000.0, 121645100408832000.0,
    2432902008176640000.0, 51090942171709440000.0, 1124000727777607680000.0};

// N(a) / D(a). From a = 5 on, both are evaluated in 1/a, which scales them
// alike and keeps the terms from overflowing.
double lanczos_sum(double a) {
    double num = 0.0;
    double den = 0.0;
    if (a < 5.0) {
        // Horner's rule from the highest coefficient down, for numerator and denominator together.
        for (std::size_t i = kLanczosN; i-- > 0;) {
            num = num * a + kLanczosNum[i];
            den = den * a + kLanczosDen[i];
        }
    } else {
        // Running from the constant term up while dividing by a gives each polynomial divided by
        // a^12. That common factor cancels in the quotient.
        for (std::size_t i = 0; i < kLanczosN; ++i) {
            num = num / a + kLanczosNum[i];
            den = den / a + kLanczosDen[i];
        }
    }
    return num / den;
}

}  // namespace

// sin(πx), with the argument reduced before the multiplication by kPi so that large x stays
// accurate and whole numbers give zero. y is |x| modulo 2 and n is the nearest number of half
// units, so every angle is at most about π/4. For x = 1.25, 2y = 2.5 rounds to 3 and the result is
// -cos(-π/4), about -0.707. x must be finite, or the conversion to int is undefined.
double sin_pi(double x) {
    double y = std::fmod(std::fabs(x), 2.0);
    int n = static_cast<int>(std::round(2.0 * y));
    double r = 0.0;
    switch (n) {
    case 0: r = std::sin(kPi * y); break;
    case 1: r = std::cos(kPi * (y - 0.5)); break;
    case 2: r = std::sin(kPi * (1.0 - y)); break;
    case 3: r = -std::cos(kPi * (y - 1.5)); break;
    // Here n is 4, for y from 1.75 up to 2, where the angle is measured back from a full turn.
    default: r = std::sin(kPi * (y - 2.0)); break;
    }
    // Sine is odd, so the sign that fabs removed is put back as a factor.
    return std::copysign(1.0, x) * r;
}

// Settles special values first: NaN, infinities, the poles at zero and the negative integers,
// small whole numbers and extreme sizes. The rest uses the Lanczos form lanczos_sum(a) · y^(a -
// 1/2) / e^y with y = a + g - 1/2. For negative x it applies the reflection gamma(-a) = -π / (a ·
// sin(πa) · gamma(a)).
std::expected<double, MathFail> math_gamma(double x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) {
        if (x > 0.0) return x;
        return std::unexpected(MathFail::Domain);
    }
    if (x == 0.0) return std::unexpected(MathFail::Domain);
    if (x == std::floor(x)) {
        if (x < 0.0) return std::unexpected(MathFail::Domain);
        // Zero and the negative integers are gone by now, so x is at least 1 and the index is
        // valid: gamma(5) reads entry 4, which is 24.
        if (x <= 23.0) return kGammaIntegral[static_cast<std::size_t>(x) - 1];
    }
    const double a = std::fabs(x);
    // This close to zero gamma(x) equals 1/x to double precision. For the tiniest x even that
    // overflows.
    if (a < 1e-20) {
        double r = 1.0 / x;
        if (std::isinf(r)) return std::unexpected(MathFail::Overflow);
        return r;
    }
    // Gamma passes the double range well before 200. On the negative side the value is too small
    // to represent, and dividing zero by sin_pi(x) gives a zero with the correct sign.
    if (a > 200.0) {
        if (x > 0.0) return std::unexpected(MathFail::Overflow);
        return 0.0 / sin_pi(x);
    }
    const double y = a + kLanczosGMinusHalf;
    // z is the rounding error of y, so that the power below sees the exact a + g - 1/2.
    double z = 0.0;
    // The larger of the two summands is subtracted first, since only then does the second
    // subtraction recover the rounding error of the sum.
    if (a > kLanczosGMinusHalf) {
        double q = y - a;
        z = q - kLanczosGMinusHalf;
    } else {
        double q = y - kLanczosGMinusHalf;
        z = q - a;
    }
    // Turns the error into a relative correction. The logarithm of y^(a - 1/2) / e^y has slope
    // -g/y, so the product is scaled by 1 + z below. In the reflected case it stands in the
    // denominator, so the factor there is 1 - z.
    z = z * kLanczosG / y;
    double r = 0.0;
    if (x < 0.0) {
        r = -kPi / sin_pi(a) / a * std::exp(y) / lanczos_sum(a);
        r -= z * r;
        if (a < 140.0) {
            r /= std::pow(y, a - 0.5);
        } else {
            // Two half powers: the whole one would overflow before the division.
            double p = std::pow(y, a / 2.0 - 0.25);
            r /= p;
            r /= p;
        }
    } else {
        r = lanczos_sum(a) / std::exp(y);
        r += z * r;
        if (a < 140.0) {
            r *= std::pow(y, a - 0.5);
        } else {
            // Half of the exponent a - 0.5, applied twice. Near a = 171 the whole power would
            // overflow although the final result still fits.
            double p = std::pow(y, a / 2.0 - 0.25);
            r *= p;
            r *= p;
        }
    }
    if (std::isinf(r)) return std::unexpected(MathFail::Overflow);
    return r;
}

std::expected<double, MathFail> math_lgamma(double x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) return std::numeric_limits<double>::infinity();
    // Whole numbers up to zero are poles. At 1 and 2 gamma is 1, so the logarithm is exactly 0.
    if (x == std::floor(x) && x <= 2.0) {
        if (x <= 0.0) return std::unexpected(MathFail::Domain);
        return 0.0;
    }
    const double a = std::fabs(x);
    // For so small an argument |gamma(x)| is 1/a, and its logarithm cannot overflow.
    if (a < 1e-20) return -std::log(a);
    // The logarithm of the form used in math_gamma. Its y is split into (a - 1/2) + g, so that g
    // is subtracted here and a - 1/2 is a common factor in the next line.
    double r = std::log(lanczos_sum(a)) - kLanczosG;
    r += (a - 0.5) * (std::log(a + kLanczosG - 0.5) - 1.0);
    // The reflection in logarithms: log|gamma(-a)| = log π - log|sin(πa)| - log a - log gamma(a),
    // where r holds the last term.
    if (x < 0.0) r = kLogPi - std::log(std::fabs(sin_pi(a))) - std::log(a) - r;
    if (std::isinf(r)) return std::unexpected(MathFail::Overflow);
    return r;
}

namespace {

PyResult from_kernel(std::expected<double, MathFail> r) {
    if (r) return Value(*r);
    if (r.error() == MathFail::Domain) return std::unexpected(domain_error());
    return std::unexpected(PyErr::overflow());
}

// ---------------------------------------------------------------------------
// [SECTION] logarithm of a big integer

enum class LogBase { E, Two, Ten };

double log_in(LogBase base, double x) {
    switch (base) {
    case LogBase::E: return std::log(x);
    case LogBase::Two: return std::log2(x);
    case LogBase::Ten: return std::log10(x);
    }
    return std::log(x);
}

// log(n) = f(m) + c·h with n = m·2^h, m in [0.5, 1), for n beyond the float range.
PyResult bigint_log(const BigInt& n, LogBase base) {
    if (sgn(n) < 0) return std::unexpected(domain_error());
    // In base 2 this size is the exact bit count, so n lies in [2^(h-1), 2^h) and dividing by 2^h
    // brings it into [0.5, 1).
    auto h = static_cast<long>(mpz_sizeinbase(n.get_mpz_t(), 2));
    mpfr_t t;
    mpfr_init2(t, 53);
    // MPFR's exponent range holds values that a double cannot. With 53 bits of precision the
    // rounding happens here, and the conversion to double below is exact.
    mpfr_set_z(t, n.get_mpz_t(), MPFR_RNDN);
    mpfr_div_2ui(t, t, static_cast<unsigned long>(h), MPFR_RNDN);
    double m = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    // Rounding to 53 bits can carry n up to 2^h, which makes m equal to 1. The same value is then
    // written as 0.5 · 2^(h+1).
    if (m == 1.0) {
        m = 0.5;
        h += 1;
    }
    // c is the logarithm of 2 in the chosen base. For n = 2^2000 in base 2, h is 2001 and m is
    // 0.5, so the result is -1 + 2001 = 2000.
    const double c = base == LogBase::E ? std::log(2.0) : base == LogBase::Ten ? 0.3010299956639812 : 1.0;
    double fm = log_in(base, m);
    double ch = c * static_cast<double>(h);
    return Value(fm + ch);
}

// ---------------------------------------------------------------------------
// [SECTION] dispatch by name

enum class Fn {
    Exp, Expm1, Log, Log2, Log10, Log1p, Sqrt, Sin, Cos, Tan, Asin, Acos, Atan,
    Sinh, Cosh, Tanh, Asinh, Acosh, Atanh, Erf, Erfc, Gamma, Lgamma, Fabs,
    Radians, Degrees, Isnan, Isinf, Isfinite, Floor, Ceil, Trunc,
};

struct NamedFn {
    std::string_view name;
    Fn fn;
};

// A new function needs a value in Fn, an entry here with the array size raised, and a case in
// apply.
constexpr std::array<NamedFn, 32> kFunctions = {{
    {"exp", Fn::Exp}, {"expm1", Fn::Expm1}, {"log", Fn::Log}, {"log2", Fn::Log2},
    {"log10", Fn::Log10}, {"log1p", Fn::Log1p}, {"sqrt", Fn::Sqrt}, {"sin", Fn::Sin},
    {"cos", Fn::Cos}, {"tan", Fn::Tan}, {"asin", Fn::Asin}, {"acos", Fn::Acos},
    {"atan", Fn::Atan}, {"sinh", Fn::Sinh}, {"cosh", Fn::Cosh}, {"tanh", Fn::Tanh},
    {"asinh", Fn::Asinh}, {"acosh", Fn::Acosh}, {"atanh", Fn::Atanh}, {"erf", Fn::Erf},
    {"erfc", Fn::Erfc}, {"gamma", Fn::Gamma}, {"lgamma", Fn::Lgamma}, {"fabs", Fn::Fabs},
    {"radians", Fn::Radians}, {"degrees", Fn::Degrees}, {"isnan", Fn::Isnan},
    {"isinf", Fn::Isinf}, {"isfinite", Fn::Isfinite}, {"floor", Fn::Floor},
    {"ceil", Fn::Ceil}, {"trunc", Fn::Trunc},
}};

std::optional<Fn> find_fn(std::string_view name) {
    // The length is compared first, so a miss costs little.
    for (const NamedFn& f : kFunctions)
        if (f.name.size() == name.size() && f.name == name) return f.fn;
    return std::nullopt;
}

bool is_rounding(Fn fn) { return fn == Fn::Floor || fn == Fn::Ceil || fn == Fn::Trunc; }

// log1p has no entry, so a big integer given to it goes through the ordinary float conversion.
std::optional<LogBase> log_base(Fn fn) {
    if (fn == Fn::Log) return LogBase::E;
    if (fn == Fn::Log2) return LogBase::Two;
    if (fn == Fn::Log10) return LogBase::Ten;
    return std::nullopt;
}

// exp, expm1, sinh, cosh: a finite argument must give a finite, non-NaN result.
std::optional<PyErr> exp_like_error(double x, double r) {
    // An infinite or NaN argument is left alone, because the infinity or NaN it produces is the
    // proper result and not a failure.
    if (std::isfinite(x)) {
        if (std::isnan(r)) return domain_error();
        if (std::isinf(r)) return PyErr::overflow();
    }
    return std::nullopt;
}

[[gnu::always_inline]] inline PyResult exp_like(double x, double r) {
    if (auto error = exp_like_error(x, r)) [[unlikely]] return std::unexpected(std::move(*error));
    return Value(r);
}

// sin, cos, tan: an infinite argument is outside the domain.
bool trig_domain(double x) { return !std::isinf(x); }

// r is already computed when the domain is tested, since it is an argument. Outside the domain it
// is simply dropped.
[[gnu::always_inline]] inline PyResult checked(bool domain_ok, double r) {
    if (!domain_ok) return std::unexpected(domain_error());
    return Value(r);
}

// An integral double as an Int, or a BigInt past 64 bits.
Value integral_value(double r) {
    // 2^63 is exact; every double below it in magnitude fits.
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return Value(static_cast<std::int64_t>(r));
    BigInt n;
    // Exact, because r is a whole number. r must be finite, which round_float checks before it
    // calls.
    mpz_set_d(n.get_mpz_t(), r);
    return bigint_to_value(n);
}

PyResult round_float(Fn fn, double x) {
    if (std::isnan(x)) return std::unexpected(PyErr::value("cannot convert float NaN to integer"));
    if (std::isinf(x)) return std::unexpected(PyErr::overflow());
    double r = fn == Fn::Floor ? std::floor(x) : fn == Fn::Ceil ? std::ceil(x) : std::trunc(x);
    return integral_value(r);
}

// Works on the exact numerator and denominator. The three GMP divisions round towards minus
// infinity, plus infinity and zero, so -7/2 gives -4, -3 and -3.
Value round_fraction(Fn fn, const BigRational& q) {
    BigInt r;
    if (fn == Fn::Floor)
        mpz_fdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    else if (fn == Fn::Ceil)
        mpz_cdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    else
        mpz_tdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    return bigint_to_value(r);
}

// Inlined where fn is a constant, so that only its own case is left.
[[gnu::always_inline]] inline PyResult apply(Fn fn, double x) {
    switch (fn) {
    case Fn::Exp: return exp_like(x, std::exp(x));
    case Fn::Expm1: return exp_like(x, std::expm1(x));
    case Fn::Sinh: return exp_like(x, std::sinh(x));
    case Fn::Cosh: return exp_like(x, std::cosh(x));
    // Written as a negated comparison so that NaN, for which x <= 0.0 is false, passes and gives
    // NaN instead of a domain error. The lower bounds of the other functions use the same form.
    case Fn::Log: return checked(!(x <= 0.0), std::log(x));
    case Fn::Log2: return checked(!(x <= 0.0), std::log2(x));
    case Fn::Log10: return checked(!(x <= 0.0), std::log10(x));
    case Fn::Log1p: return checked(!(x <= -1.0), std::log1p(x));
    case Fn::Sqrt: return checked(!(x < 0.0), std::sqrt(x));
    case Fn::Sin: return checked(trig_domain(x), std::sin(x));
    case Fn::Cos: return checked(trig_domain(x), std::cos(x));
    case Fn::Tan: return checked(trig_domain(x), std::tan(x));
    // NaN fails |x| <= 1, so it is a domain error here.
    case Fn::Asin: return checked(std::fabs(x) <= 1.0, std::asin(x));
    case Fn::Acos: return checked(std::fabs(x) <= 1.0, std::acos(x));
    case Fn::Atan: return Value(std::atan(x));
    case Fn::Tanh: return Value(std::tanh(x));
    case Fn::Asinh: return Value(std::asinh(x));
    case Fn::Acosh: return checked(!(x < 1.0), std::acosh(x));
    case Fn::Atanh: return checked(!(std::fabs(x) >= 1.0), std::atanh(x));
    case Fn::Erf: return Value(std::erf(x));
    case Fn::Erfc: return Value(std::erfc(x));
    case Fn::Gamma: return from_kernel(math_gamma(x));
    case Fn::Lgamma: return from_kernel(math_lgamma(x));
    case Fn::Fabs: return Value(std::fabs(x));
    case Fn::Radians: return Value(x * 0.017453292519943295);
    case Fn::Degrees: return Value(x * 57.29577951308232);
    case Fn::Isnan: return Value(std::isnan(x));
    case Fn::Isinf: return Value(std::isinf(x));
    case Fn::Isfinite: return Value(std::isfinite(x));
    case Fn::Floor:
    case Fn::Ceil:
    case Fn::Trunc: return round_float(fn, x);
    }
    return std::unexpected(PyErr::unsupported("math"));
}

}  // namespace

namespace {

// math.fn(x) once the function is known.
PyResult call_fn(Fn fn, const Value& x) {
    // The common case: nothing below applies to a Float but the kernel.
    if (x.is_float()) return apply(fn, x.as_float());
    if (x.is_bigint()) {
        // Already whole, so it is returned unchanged. A trip through a double would lose digits.
        if (is_rounding(fn)) return x;
        // The exact route is taken only when the nearest double is infinite. So log10 of 10^400
        // gives about 400, while smaller big integers use the ordinary kernel.
        if (auto base = log_base(fn); base && std::isinf(bigint_to_double_nearest(x.as_bigint())))
            return bigint_log(x.as_bigint(), *base);
    }
    // Rounded exactly, because the conversion to a double could already cross a whole number.
    if (x.is_fraction() && is_rounding(fn)) return round_fraction(fn, x.as_fraction());
    auto f = py_to_float(x);
    if (!f) return std::unexpected(f.error());
    if (x.is_int() && is_rounding(fn)) return x;
    return apply(fn, *f);
}

}  // namespace

PyResult py_math_call(std::string_view name, const Value& x) {
    const std::optional<Fn> fn = find_fn(name);
    if (fn) return call_fn(*fn, x);
    // The argument is converted even for an unknown name, so a bad argument is reported ahead of
    // the unsupported function.
    auto f = py_to_float(x);
    if (!f) return std::unexpected(f.error());
    return std::unexpected(PyErr::unsupported("math." + std::string(name)));
}

// ---------------------------------------------------------------------------
// [SECTION] hypot

std::optional<double> abs_float_iter_next(AbsFloatCursor& cursor, std::optional<PyErr>& error) {
    // An empty result means either the end of the values or a failed conversion. Only error tells
    // them apart, so callers must look at it after their loop.
    if (cursor.pos >= cursor.values.size()) return std::nullopt;
    auto f = py_to_float(cursor.values[cursor.pos++]);
    if (!f) {
        error = f.error();
        // Moves the cursor to the end, so that a further call stops at once and does not carry on
        // past the bad value.
        cursor.pos = cursor.values.size();
        return std::nullopt;
    }
    return std::fabs(*f);
}

PyResult py_math_hypot(std::span<const Value> args) {
    std::vector<double> magnitudes;
    magnitudes.reserve(args.size());
    AbsFloatCursor cursor{args, 0};
    std::optional<PyErr> error;
    while (auto m = abs_float_iter_next(cursor, error)) magnitudes.push_back(*m);
    if (error) return std::unexpected(*error);
    double max_abs = 0.0;
    bool found_nan = false;
    for (double m : magnitudes) {
        // NaN needs its own flag: m > max_abs is false for it, so it would leave no trace in the
        // maximum.
        found_nan = found_nan || std::isnan(m);
        if (m > max_abs) max_abs = m;
    }
    return Value(vector_norm(magnitudes, max_abs, found_nan));
}

// ---------------------------------------------------------------------------
// [SECTION] throwing forms

namespace math {
namespace {

// A form goes straight to its function: no lookup by name, and a Float
// argument reaches its kernel without the general walk.
template <Fn fn>
Value form(const Value& x) {
    if (x.is_float()) return unwrap(apply(fn, x.as_float()));
    return unwrap(call_fn(fn, x));
}

}  // namespace

#define VO_MATH_FORM(fn, tag) \
    Value fn(const Value& x) { return form<Fn::tag>(x); }
VO_MATH_FORM(exp, Exp)
VO_MATH_FORM(expm1, Expm1)
VO_MATH_FORM(log, Log)
VO_MATH_FORM(log10, Log10)
VO_MATH_FORM(log1p, Log1p)
VO_MATH_FORM(sqrt, Sqrt)
VO_MATH_FORM(sin, Sin)
VO_MATH_FORM(cos, Cos)
VO_MATH_FORM(tan, Tan)
VO_MATH_FORM(asin, Asin)
VO_MATH_FORM(acos, Acos)
VO_MATH_FORM(atan, Atan)
VO_MATH_FORM(radians, Radians)
VO_MATH_FORM(degrees, Degrees)
VO_MATH_FORM(isfinite, Isfinite)
VO_MATH_FORM(floor, Floor)
#undef VO_MATH_FORM

Value hypot(std::span<const Value> args) { return unwrap(py_math_hypot(args)); }

// For callers that already hold a double. It makes the same check as exp_like but throws, and no
// Value is built.
double float_exp(double x) {
    const double r = std::exp(x);
    if (auto error = exp_like_error(x, r)) [[unlikely]] throw_py(std::move(*error));
    return r;
}

// An infinite argument throws before the sine is taken, while NaN passes the test and comes back
// as NaN.
double float_sin(double x) {
    if (!trig_domain(x)) [[unlikely]] throw_py(domain_error());
    return std::sin(x);
}

double float_cos(double x) {
    if (!trig_domain(x)) [[unlikely]] throw_py(domain_error());
    return std::cos(x);
}
}  // namespace math

}  // namespace vo
