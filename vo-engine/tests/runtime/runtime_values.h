#pragma once
// What several runtime tests build and read: special numbers, big integers,
// fractions and containers, a result as kind and repr, a method call's
// outcome, and a guard that lifts the work budget again.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vo/pymethods.h"
#include "vo/pyops.h"

namespace vo {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

inline BigInt pow2(unsigned long e) {
    BigInt r;
    mpz_ui_pow_ui(r.get_mpz_t(), 2, e);
    return r;
}

inline Value big2(unsigned long e) { return bigint_to_value(pow2(e)); }
inline Value two_to_70() { return bigint_to_value(BigInt("1180591620717411303424")); }
inline Value frac(long n, long d) { return new_fraction(BigRational(n, d)); }
inline Value list(std::vector<Value> items) { return new_list(std::move(items)); }
inline Value tuple(std::vector<Value> items) { return new_tuple(std::move(items)); }
inline Value dct(std::vector<ValuePair> pairs) { return new_dict(std::move(pairs)); }
inline Value set(std::vector<Value> items) { return new_set(std::move(items)); }
inline Value ints(std::initializer_list<int> xs) {
    std::vector<Value> v;
    for (int x : xs) v.emplace_back(x);
    return new_list(std::move(v));
}

// The kind and repr of a result, or the error's debug form.
inline std::string show(const PyResult& r) {
    if (!r) return py_err_debug_fmt(r.error());
    return std::string(type_name(*r)) + ":" + py_repr(*r);
}

inline void expect_err(const PyResult& r, const PyErr& want, const std::string& what) {
    ASSERT_FALSE(r.has_value()) << what << ": got " << py_repr(*r);
    EXPECT_EQ(r.error(), want) << what << ": " << py_err_debug_fmt(r.error());
}

// The repr of a method's result, or "!" and the error's diagnostic form.
inline std::string outcome(const PyResult& r) {
    if (r) return py_repr(*r);
    std::string out = "!";
    out += py_err_debug_fmt(r.error());
    return out;
}

inline std::string call(const Value& receiver, std::string_view name, std::vector<Value> args = {}) {
    return outcome(py_call_method(receiver, name, args));
}

// Restores an unbounded budget when a test ends.
struct BudgetGuard {
    ~BudgetGuard() {
        work_budget().limit = UINT64_MAX;
        work_budget().exceeded = false;
    }
};

}  // namespace vo
