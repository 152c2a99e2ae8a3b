#pragma once
// A Float with a binary exponent of its own, m 2^e with m 0 or in [0.5, 1)
// in size. Its steps are the runtime's steps on the m's, charged as the
// runtime charges them, with the powers of two kept apart like a change of
// units: where the plain step stays in the normal doubles it rounds to the
// same bits, and no step leaves the doubles on the way, however far apart
// the numbers it combines lie.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/num.h"
#include "vo/pymath.h"

namespace ee::control {

struct Wide {
    vo::Value m;
    int e = 0;

    friend Wide operator*(const Wide& a, const Wide& b);
    friend Wide operator/(const Wide& a, const Wide& b);
    friend Wide operator+(const Wide& a, const Wide& b);
    friend Wide operator-(const Wide& a, const Wide& b);
    friend bool operator<(const Wide& a, const Wide& b);
    // abs, free as in the runtime.
    friend Wide magnitude(const Wide& x) { return {ee::magnitude(x.m), x.e}; }
    // max(a, b), one charged comparison, a tie keeps a.
    friend Wide larger_of(const Wide& a, const Wide& b) { return a < b ? b : a; }
};

// m 2^e with m brought back into [0.5, 1).
inline Wide normalised(const vo::Value& m, int e) {
    int k = 0;
    const double f = std::frexp(m.as_float(), &k);
    return {vo::Value(f), f == 0.0 ? 0 : e + k};
}

// A finite Float as a Wide.
inline Wide wide(const vo::Value& x) { return normalised(x, 0); }

inline bool is_zero(const Wide& x) { return x.m.as_float() == 0.0; }

// The power of two that the larger of two terms is taken in: a sum or an
// ordering is then the plain step on terms near 1, the smaller one shifted
// down exactly, or, where it falls below the other's last digit, to what
// no longer changes the step's rounding.
inline int common_exponent(const Wide& a, const Wide& b) {
    if (is_zero(a)) return b.e;
    if (is_zero(b)) return a.e;
    return std::max(a.e, b.e);
}

inline vo::Value in_units(const Wide& x, int e) { return times_two_to(x.m, x.e - e); }

inline Wide operator*(const Wide& a, const Wide& b) { return normalised(a.m * b.m, a.e + b.e); }
inline Wide operator/(const Wide& a, const Wide& b) { return normalised(a.m / b.m, a.e - b.e); }
inline Wide operator+(const Wide& a, const Wide& b) {
    const int e = common_exponent(a, b);
    return normalised(in_units(a, e) + in_units(b, e), e);
}
inline Wide operator-(const Wide& a, const Wide& b) {
    const int e = common_exponent(a, b);
    return normalised(in_units(a, e) - in_units(b, e), e);
}
inline bool operator<(const Wide& a, const Wide& b) {
    const int e = common_exponent(a, b);
    return in_units(a, e) < in_units(b, e);
}

// x squared by the runtime's power, free as it is.
inline Wide squared(const Wide& x) { return normalised(vo::pow(x.m, vo::Value(2)), 2 * x.e); }

// The double of x, rounded once: 0 or subnormal below the normal doubles,
// infinite past the largest. Free.
inline double double_of(const Wide& x) {
    if (is_zero(x)) return x.m.as_float();
    if (x.e > std::numeric_limits<double>::max_exponent) return std::copysign(HUGE_VAL, x.m.as_float());
    return std::ldexp(x.m.as_float(), x.e);
}

// The double of an output: beyond the largest double it is refused by name;
// a value that is not 0 but lies below the normal doubles is handed on there,
// never as 0, for the engine to refuse by the output's name and unit.
inline vo::Value output_of(const Wide& x, std::string_view what, std::string_view unit) {
    if (is_zero(x)) return x.m;
    return beyond_refused(vo::Value(double_of(x)), vo::Value(1.0), what, unit);
}

// A residual term: its double, as small as it comes; past the largest
// double it is infinite, a check that fails, not a step that overflowed.
inline vo::Value term_of(const Wide& x) { return vo::Value(double_of(x)); }

// math.log10 of a positive x: of its double where that is normal, the
// runtime's own step; below or beyond the normal doubles, of m with e
// log10(2) added, a change of units that charges nothing.
inline vo::Value log10_of(const Wide& x) {
    const double d = double_of(x);
    if (std::isfinite(d) && std::fabs(d) >= std::numeric_limits<double>::min()) return vo::math::log10(vo::Value(d));
    const double level = vo::math::log10(x.m).as_float();
    return vo::Value(level + x.e * std::log10(2.0));
}

}  // namespace ee::control
