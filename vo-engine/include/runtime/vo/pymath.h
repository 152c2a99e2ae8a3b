#pragma once
// The runtime's math and cmath modules.
//
// py_math_call and py_cmath_call pick a function by its name at run time, the
// way compiled procedures reach math.name(x) and cmath.name(...). Domain
// errors are Value "math domain error", overflows are Overflow without text.
// The throwing forms in vo::math and vo::cmath read like the formulas in
// procedure bodies. None of these calls is charged to the work budget.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "vo/pyvalue.h"

namespace vo {

// ---------------------------------------------------------------- math

// math.name(x) for the 32 one-argument functions (exp, log, sqrt, sin, gamma,
// floor, isnan, ...). An unknown name fails Unsupported "math.{name}", but
// only after x converted to a float.
PyResult py_math_call(std::string_view name, const Value& x);

// The argument step of math.hypot: the magnitude of each value in turn. The
// first value that py_to_float refuses ends the walk and its error lands in
// the slot.
struct AbsFloatCursor {
    std::span<const Value> values;
    std::size_t pos = 0;
};
std::optional<double> abs_float_iter_next(AbsFloatCursor& cursor, std::optional<PyErr>& error);

// math.hypot(x1, ..., xn): the Euclidean norm; 0.0 for no arguments.
PyResult py_math_hypot(std::span<const Value> args);

// How the real kernels fail.
enum class MathFail { Domain, Overflow };

// Gamma and log-gamma by the Lanczos sum (g = 6.024680040776729583740234375).
std::expected<double, MathFail> math_gamma(double x);
std::expected<double, MathFail> math_lgamma(double x);
// sin(pi x) with exact argument reduction.
double sin_pi(double x);

// ---------------------------------------------------------------- cmath

// cmath.name(args): sqrt, exp, log (with an optional base), log10, the
// trigonometric and hyperbolic functions and their inverses, rect, phase,
// polar and isnan. A wrong name or argument count fails Unsupported
// "cmath.{name}"; an infinite or NaN part fails Unsupported
// "cmath.{f} of an infinite or nan argument".
PyResult py_cmath_call(std::string_view name, std::span<const Value> args);

// The complex kernels on finite or non-finite pairs, as the module computes
// them (a non-finite input fails the same way).
std::expected<PyComplex, PyErr> cmath_sqrt(PyComplex z);
std::expected<PyComplex, PyErr> cmath_exp(PyComplex z);
std::expected<PyComplex, PyErr> cmath_log(PyComplex z);
std::expected<PyComplex, PyErr> cmath_log10(PyComplex z);
std::expected<PyComplex, PyErr> cmath_cos(PyComplex z);
std::expected<PyComplex, PyErr> cmath_sin(PyComplex z);
std::expected<PyComplex, PyErr> cmath_tan(PyComplex z);
std::expected<PyComplex, PyErr> cmath_cosh(PyComplex z);
std::expected<PyComplex, PyErr> cmath_sinh(PyComplex z);
std::expected<PyComplex, PyErr> cmath_tanh(PyComplex z);
std::expected<PyComplex, PyErr> cmath_acos(PyComplex z);
std::expected<PyComplex, PyErr> cmath_asin(PyComplex z);
std::expected<PyComplex, PyErr> cmath_atan(PyComplex z);
std::expected<PyComplex, PyErr> cmath_acosh(PyComplex z);
std::expected<PyComplex, PyErr> cmath_asinh(PyComplex z);
std::expected<PyComplex, PyErr> cmath_atanh(PyComplex z);
std::expected<PyComplex, PyErr> cmath_rect(double r, double phi);
double cmath_phase(PyComplex z);
// |z| for polar: +inf when one part is infinite and the other NaN; Overflow
// when finite parts give an infinite modulus.
std::expected<double, PyErr> cmath_abs(PyComplex z);

// ---------------------------------------------------------------- throwing forms

namespace math {
Value exp(const Value& x);
Value expm1(const Value& x);
Value log(const Value& x);
Value log10(const Value& x);
Value log1p(const Value& x);
Value sqrt(const Value& x);
Value sin(const Value& x);
Value cos(const Value& x);
Value tan(const Value& x);
Value asin(const Value& x);
Value acos(const Value& x);
Value atan(const Value& x);
Value radians(const Value& x);
Value degrees(const Value& x);
Value isfinite(const Value& x);
Value floor(const Value& x);
Value hypot(std::span<const Value> args);
// exp, sin and cos of a Float's double, for loops that keep their floats
// unboxed: the same result and the same error as the forms above.
double float_exp(double x);
double float_sin(double x);
double float_cos(double x);
}  // namespace math

namespace cmath {
// cmath.name(args...) or throws its PyError.
Value call(std::string_view name, std::span<const Value> args);
Value exp(const Value& z);
Value phase(const Value& z);
Value rect(const Value& r, const Value& phi);
}  // namespace cmath

}  // namespace vo
