#pragma once
// A runtime Float held as a plain double, for loops that would otherwise
// make a Value of every step: + - * / and the ordering comparisons compute
// what the runtime's operators compute on two Floats, charge the work budget
// the same one unit first and fail with the same errors; == and unary minus
// are free, as in the runtime.
#include <cmath>

#include "vo/py.h"

namespace ee {

struct Real {
    double x;
    constexpr explicit Real(double value) : x(value) {}
};

inline void charge() {
    if (!vo::work_budget_take()) [[unlikely]] vo::throw_py(vo::work_limit_error());
}
inline Real operator+(Real a, Real b) {
    charge();
    return Real(a.x + b.x);
}
inline Real operator-(Real a, Real b) {
    charge();
    return Real(a.x - b.x);
}
inline Real operator*(Real a, Real b) {
    charge();
    return Real(a.x * b.x);
}
inline Real operator/(Real a, Real b) {
    charge();
    if (b.x == 0.0) [[unlikely]] vo::throw_py(vo::PyErr::zero_division());
    return Real(a.x / b.x);
}
inline Real operator-(Real a) { return Real(-a.x); }
inline bool operator<(Real a, Real b) {
    charge();
    return a.x < b.x;
}
inline bool operator<=(Real a, Real b) {
    charge();
    return a.x <= b.x;
}
inline bool operator>(Real a, Real b) { return b < a; }
inline bool operator>=(Real a, Real b) { return b <= a; }
inline bool operator==(Real a, Real b) { return a.x == b.x; }
// abs(x), free as in the runtime.
inline Real magnitude(Real a) { return Real(std::fabs(a.x)); }
// max(a, b) as the Value form computes it: b only when a < b.
inline Real larger_of(Real a, Real b) { return a < b ? b : a; }

}  // namespace ee
