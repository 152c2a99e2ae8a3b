#pragma once
// A runtime Float held as a plain double, for loops that would otherwise
// make a Value of every step. + - * / and the ordering comparisons compute
// what the runtime's operators compute on two Floats; how they pay the work
// budget is the number's policy:
//   ChargeEachStep  one unit before each step, failing with the runtime's
//                   errors at the step where the runtime fails (Real);
//   Counting        counted, not charged (Counted): units_of tells what a
//                   stretch costs, and counted_stretch charges at its end
//                   what its steps would have charged one by one.
// == and unary minus are free, as in the runtime.
//
// A computation is written once, as a template over its number type, and
// run with the policy its caller needs; a template that also accepts Values
// runs the runtime's own operators for ints, fractions and complex numbers.
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "vo/pybudget.h"
#include "vo/pyerr.h"

namespace ee {

inline void charge() {
    if (!vo::work_budget_take()) [[unlikely]] vo::throw_py(vo::work_limit_error());
}

// ---------------------------------------------------------------- policies

struct ChargeEachStep {
    static void take() { charge(); }
    // n steps' units at once, failing where the n steps would.
    static void take(std::uint64_t n);
    // The unit of the division is taken first, as the runtime takes it.
    [[noreturn]] static void divide_by_zero() { vo::throw_py(vo::PyErr::zero_division()); }
};

// The count belongs to the thread and to the innermost units_of or
// counted_stretch running on it.
struct Counting {
    static inline constinit thread_local std::uint64_t units = 0;
    static void take() { ++units; }
    static void take(std::uint64_t n) { units += n; }
    [[noreturn]] static void divide_by_zero() { vo::throw_py(vo::PyErr::zero_division()); }
};

// ---------------------------------------------------------------- the number

template <class Charge>
struct Float {
    double x;
    constexpr explicit Float(double value) : x(value) {}
};

using Real = Float<ChargeEachStep>;
using Counted = Float<Counting>;

template <class C>
inline Float<C> operator+(Float<C> a, Float<C> b) {
    C::take();
    return Float<C>(a.x + b.x);
}
template <class C>
inline Float<C> operator-(Float<C> a, Float<C> b) {
    C::take();
    return Float<C>(a.x - b.x);
}
template <class C>
inline Float<C> operator*(Float<C> a, Float<C> b) {
    C::take();
    return Float<C>(a.x * b.x);
}
template <class C>
inline Float<C> operator/(Float<C> a, Float<C> b) {
    C::take();
    if (b.x == 0.0) [[unlikely]] C::divide_by_zero();
    return Float<C>(a.x / b.x);
}
template <class C>
inline Float<C> operator-(Float<C> a) {
    return Float<C>(-a.x);
}
template <class C>
inline bool operator<(Float<C> a, Float<C> b) {
    C::take();
    return a.x < b.x;
}
template <class C>
inline bool operator<=(Float<C> a, Float<C> b) {
    C::take();
    return a.x <= b.x;
}
template <class C>
inline bool operator>(Float<C> a, Float<C> b) {
    return b < a;
}
template <class C>
inline bool operator>=(Float<C> a, Float<C> b) {
    return b <= a;
}
template <class C>
inline bool operator==(Float<C> a, Float<C> b) {
    return a.x == b.x;
}

// ---------------------------------------------------------------- counted stretches

namespace detail {

// Starts a fresh count for one stretch and gives the outer one back after.
class CountScope {
public:
    CountScope() : outer_(std::exchange(Counting::units, 0)) {}
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;
    ~CountScope() { Counting::units = outer_; }
    // The units counted so far, handed over once.
    std::uint64_t take_units() { return std::exchange(Counting::units, 0); }

private:
    std::uint64_t outer_;
};

// Charges `units` as that many steps one by one would: the counter ends
// where they would leave it, and past the limit the step that fails sets
// the exceeded flag and throws the work-limit error.
inline void charge_units(std::uint64_t units) {
    vo::WorkBudget& b = vo::work_budget();
    const std::uint64_t left = b.counter < b.limit ? b.limit - b.counter : 0;
    if (units <= left) {
        b.counter += units;
        return;
    }
    b.counter += left + 1;
    b.exceeded = true;
    vo::throw_py(vo::work_limit_error());
}

}  // namespace detail

inline void ChargeEachStep::take(std::uint64_t n) { detail::charge_units(n); }

// The units a stretch on Counted numbers takes, charging nothing. A count
// of what a stretch costs comes from here, never from a number written by
// hand.
template <class F>
std::uint64_t units_of(F&& stretch) {
    detail::CountScope scope;
    std::forward<F>(stretch)();
    return scope.take_units();
}

// Runs a stretch on Counted numbers and charges at its end, also when a
// runtime error leaves it, what its steps charged one by one would: the same
// counter, and the work-limit error in place of anything after the step
// that would have failed. Nothing inside may charge the budget itself.
template <class F>
decltype(auto) counted_stretch(F&& stretch) {
    detail::CountScope scope;
    try {
        if constexpr (std::is_void_v<decltype(std::forward<F>(stretch)())>) {
            std::forward<F>(stretch)();
            detail::charge_units(scope.take_units());
        } else {
            decltype(auto) result = std::forward<F>(stretch)();
            detail::charge_units(scope.take_units());
            return result;
        }
    } catch (const vo::PyError&) {
        detail::charge_units(scope.take_units());
        throw;
    }
}

}  // namespace ee
