#pragma once
// A runtime Float held as a plain double, for loops that would otherwise
// make a Value of every step: + - * / and the ordering comparisons compute
// what the runtime's operators compute on two Floats, charge the work budget
// the same one unit first and fail with the same errors; == and unary minus
// are free, as in the runtime.
#include <cmath>
#include <cstdint>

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

// ---------------------------------------------------------------- stretches

// A stretch of Float steps that cannot fail but for the work budget takes
// its units at once: prepay(n) takes n units when at least n are left and
// answers true; otherwise it takes nothing and the caller goes step by step
// on Reals, so the counter and the failing step are the runtime's. Tests set
// tls_step_by_step to run every stretch the long way, and a procedure with a
// form on plain floats beside its form on Values on Values.
inline constinit thread_local bool tls_step_by_step = false;

inline bool prepay(std::uint64_t n) {
    vo::WorkBudget& b = vo::work_budget();
    if (tls_step_by_step || b.counter >= b.limit || b.limit - b.counter < n) return false;
    b.counter += n;
    return true;
}

// A Float step of a prepaid stretch: computes what Real computes, charging
// nothing. A division by zero inside a stretch is a defect: the stretch's
// caller rules it out before it pays.
struct Paid {
    double x;
    constexpr explicit Paid(double value) : x(value) {}
};

inline Paid operator+(Paid a, Paid b) { return Paid(a.x + b.x); }
inline Paid operator-(Paid a, Paid b) { return Paid(a.x - b.x); }
inline Paid operator*(Paid a, Paid b) { return Paid(a.x * b.x); }
inline Paid operator/(Paid a, Paid b) {
    VO_ASSERT(b.x != 0.0, "a prepaid stretch divides by zero");
    return Paid(a.x / b.x);
}
inline Paid operator-(Paid a) { return Paid(-a.x); }
inline bool operator<(Paid a, Paid b) { return a.x < b.x; }
inline bool operator<=(Paid a, Paid b) { return a.x <= b.x; }
inline bool operator>(Paid a, Paid b) { return b < a; }
inline bool operator>=(Paid a, Paid b) { return b <= a; }
inline bool operator==(Paid a, Paid b) { return a.x == b.x; }
inline Paid magnitude(Paid a) { return Paid(std::fabs(a.x)); }

// ---------------------------------------------------------------- stretches of charges

// Where a loop whose steps may fail charges them: one unit before each,
// failing at the step the runtime would fail (ChargeEachStep), or counted
// here and added to the budget at once for a stretch the remaining budget
// is known to cover (ChargeStretch, after budget_covers). Either way the
// counter ends where it would; a stretch settles its units before any error
// leaves it.
struct ChargeEachStep {
    void take() { charge(); }
    void settle() {}
};

struct ChargeStretch {
    std::uint64_t units = 0;
    void take() { ++units; }
    void settle() {
        vo::work_budget().counter += units;
        units = 0;
    }
};

// Whether `units` more charges all stay within the work limit; never while
// tls_step_by_step is set.
inline bool budget_covers(std::uint64_t units) {
    const vo::WorkBudget& b = vo::work_budget();
    return !tls_step_by_step && b.counter <= b.limit && b.limit - b.counter >= units;
}

}  // namespace ee
