#pragma once
// The rounding error of one step on doubles, found exactly by the
// error-free transformations where the doubles can hold it, and bounded by
// the least subnormal where they cannot. These bounds measure a computation
// beside it: they are no step of a procedure and charge nothing.
#include <bit>
#include <cmath>
#include <cstdint>

namespace vo {

// frexp's exponent of a finite non-zero double, read from its bits where it
// is normal: the e with 2^(e-1) <= |x| < 2^e. ilogb(x) is e - 1.
inline int frexp_exponent(double x) {
    const int field = static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff);
    if (field != 0) return field - 1022;
    int e = 0;
    std::frexp(x, &e);
    return e;
}

// The unit roundoff: a rounded step lies within this share of its result.
inline constexpr double kUnitRoundoff = 0x1p-53;

// The least subnormal double.
inline constexpr double kLeastDouble = 0x1p-1074;

// a b is an integer multiple of 2^(ea + eb - 104) for the exponents ea and eb
// of a and b, and so is its rounding error, which has at most 53 bits: the
// error is a double when ea + eb >= -970, which every rounded product of at
// least 2^-969 guarantees. The same holds for a quotient's remainder
// a - q d, a multiple of 2^(eq + ed - 104), when a and q are that large.
// Below this size an error or remainder may fall between the subnormals.
inline constexpr double kExactErrorEdge = 0x1p-969;

// A bound's own few roundings stay within this widening: a share of it, and
// at least the least subnormal, since a rounding among the subnormals moves
// a bound by up to half of that whatever its size. A bound of 0 stands for an
// exact step and stays 0.
inline double widened(double bound) {
    return bound == 0.0 ? 0.0 : bound + std::fmax(bound * 0x1p-48, kLeastDouble);
}

// A rounded step and its error: value + error is the exact result.
struct TwoTerms {
    double value;
    double error;
};

// a + b - s for s = a + b rounded: Knuth's two-sum, exact for every finite
// s, subnormals included (a sum of subnormals rounds nothing).
inline double sum_error(double a, double b, double s) {
    const double b_part = s - a;
    return (a - (s - b_part)) + (b - b_part);
}
inline TwoTerms two_sum(double a, double b) {
    const double s = a + b;
    return {s, sum_error(a, b, s)};
}
inline double sum_rounding(double a, double b, double s) { return std::fabs(sum_error(a, b, s)); }

// a b - p for p = a b rounded, by one fused multiply-add: exact when p is at
// or above the edge, or when a or b is zero.
inline double product_error(double a, double b, double p) { return std::fma(a, b, -p); }
inline TwoTerms two_product(double a, double b) {
    const double p = a * b;
    return {p, product_error(a, b, p)};
}

// |a b - p| for p = a b rounded: exact at or above the edge; below it, when
// neither factor is zero, the error may itself have been rounded (or p may
// have underflowed to zero) by at most half the least subnormal.
inline double product_rounding(double a, double b, double p) {
    const double lost = std::fabs(product_error(a, b, p));
    const bool underflow = a != 0.0 && b != 0.0 && std::fabs(p) < kExactErrorEdge;
    return underflow ? lost + kLeastDouble : lost;
}

// Whether the rounded product p of a and b is a b itself. A product whose
// error the doubles cannot hold counts as inexact.
inline bool product_exact(double a, double b, double p) { return product_rounding(a, b, p) == 0.0; }

// |a / d - q| for q = a / d rounded (d not zero), before the one division of
// the remainder by |d|, which the caller's widening covers. Below the edge
// the remainder may have been rounded by half the least subnormal, and q
// itself may have underflowed by as much.
inline double quotient_rounding(double a, double d, double q) {
    const double size = std::fabs(d);
    double rounding = std::fabs(std::fma(-q, d, a)) / size;
    if (a != 0.0 && (std::fabs(q) < kExactErrorEdge || std::fabs(a) < kExactErrorEdge))
        rounding += kLeastDouble / size + kLeastDouble;
    return rounding;
}

}  // namespace vo
