#pragma once
// A rough sincos for the step response's sign decisions: a halving of a
// bisection reads only the sign of f(mid), so far from the root a cheap f
// whose error is known decides it, and near the root the runtime's sincos
// does. It also steers the search for the window around a root, where a
// bracket has one.
//
// Error bound: on |r| <= pi/4 (after Cody-Waite reduction, n < 2^20) the
// polynomials are within 1e-16 of sin and cos; with the reduction's and Horner's roundings
// rough_sincos is within 1e-15 of the runtime's sincos (itself within 1 ulp).
// With the same exp, the rough y(t) - level or |y(t) - 1| - 0.02 differs
// from the runtime's by under 1e-14 (2 + zeta/beta) (the error of sine
// weighted by zeta/beta, and ten roundings of numbers below 2 + zeta/beta),
// far below kSureGap (2 + zeta/beta): past that gap both have one sign.
#include <cstdint>
#include <utility>

namespace ee::control {

// The largest phase the reduction by pi/2 takes exactly in its first part.
inline constexpr double kRoughPhase = 1e6;
// The gap, per unit of 2 + zeta/beta, beyond which a rough sign is sure.
inline constexpr double kSureGap = 1e-12;

namespace rough_detail {

// x rounded to the nearest whole number, for |x| < 2^51.
inline double nearest(double x) {
    constexpr double shift = 0x1.8p52;
    return (x + shift) - shift;
}

}  // namespace rough_detail

// {sin x, cos x} for |x| <= kRoughPhase: x - n pi/2 with pi/2 in three
// 33-bit parts (each n * part exact for n < 2^20), then polynomials of
// degree 13 and 14 on |r| <= pi/4.
inline std::pair<double, double> rough_sincos(double x) {
    constexpr double two_over_pi = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00;
    constexpr double pio2_2 = 6.07710050630396597660e-11;
    constexpr double pio2_3 = 2.02226624871116645580e-21;
    const double n = rough_detail::nearest(x * two_over_pi);
    const double r = ((x - n * pio2_1) - n * pio2_2) - n * pio2_3;
    const double z = r * r;
    // Minimax polynomials for sin r / r - 1 and cos r - 1 + z/2 on |r| <= pi/4.
    double s = 1.58969099521155010221e-10;
    s = s * z - 2.50507602534068634195e-08;
    s = s * z + 2.75573137070700676789e-06;
    s = s * z - 1.98412698298579493134e-04;
    s = s * z + 8.33333333332248946124e-03;
    s = s * z - 1.66666666666666324348e-01;
    s = r + r * (s * z);
    double c = -1.13596475577881948265e-11;
    c = c * z + 2.08757232129817482790e-09;
    c = c * z - 2.75573143513906633035e-07;
    c = c * z + 2.48015872894767294178e-05;
    c = c * z - 1.38888888888741095749e-03;
    c = c * z + 4.16666666666666019037e-02;
    c = c * z - 0.5;
    c = 1.0 + c * z;
    switch (static_cast<std::int64_t>(n) & 3) {
        case 0: return {s, c};
        case 1: return {c, -s};
        case 2: return {-s, -c};
        default: return {-c, s};
    }
}

}  // namespace ee::control
