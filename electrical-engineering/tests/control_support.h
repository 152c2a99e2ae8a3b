#pragma once
// What the control tests share: a dispatch with numbers, vectors, matrices
// and texts, and readers of the dispatcher's answer.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "ee/model.h"
#include "procedures/control/stability.h"
#include "vo/pyops.h"
#include "vo/pyboundary.h"
#include "vo/records.h"

namespace ee::control_test {

using proc_test::kInf;
using proc_test::kNaN;

using Vec = std::vector<double>;
using Mat = std::vector<std::vector<double>>;

// One input: a number, a vector, a matrix or a text (a choice).
struct In {
    const char* name;
    vo::CoercedArg arg;
    In(const char* n, double x) : name(n), arg(vo::CoercedArg::number(x)) {}
    In(const char* n, Vec v) : name(n), arg(vo::CoercedArg::vector(std::move(v))) {}
    In(const char* n, Mat m) : name(n), arg(vo::CoercedArg::matrix(std::move(m))) {}
    In(const char* n, const char* t) : name(n), arg(vo::CoercedArg::text(t)) {}
};

inline vo::NativeResult dispatch(const char* key, const std::vector<In>& inputs) {
    vo::InputMap args;
    for (const In& in : inputs) args.emplace(in.name, in.arg);
    return native_dispatch(key, args);
}

using proc_test::refusal;
using proc_test::solved;

inline const vo::Json& json_output(const vo::NativeResult& r, const std::string& name) {
    static const vo::Json null;
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v;
    ADD_FAILURE() << "no output " << name;
    return null;
}

inline double number(const vo::Json& v) { return v.is_null() ? kNaN : std::strtod(std::string(v.number_text()).c_str(), nullptr); }

inline double output(const vo::NativeResult& r, const std::string& name) { return number(json_output(r, name)); }

using proc_test::output_names;
using proc_test::residual;

// A list output's numbers.
inline Vec list(const vo::NativeResult& r, const char* name) {
    Vec out;
    for (const vo::Json& x : json_output(r, name).as_array()) out.push_back(number(x));
    return out;
}

// The procedures that several control tests call.
inline vo::NativeResult kalman(const Mat& A, const Vec& B, const Vec& C) {
    return dispatch("controllability_observability", {{"A", A}, {"B", B}, {"C", C}});
}

inline vo::NativeResult tf(const Mat& A, const Vec& B, const Vec& C, double D) {
    return dispatch("state_space_to_tf", {{"A", A}, {"B", B}, {"C", C}, {"D", D}});
}

inline vo::NativeResult poles(const Vec& num, const Vec& den) { return dispatch("closed_loop_poles", {{"num", num}, {"den", den}}); }

inline vo::NativeResult poles(const Vec& num, const Vec& den, double K) {
    return dispatch("closed_loop_poles", {{"num", num}, {"den", den}, {"K", K}});
}

// A list Value of floats.
inline vo::Value floats(const Vec& xs) {
    std::vector<vo::Value> items;
    for (double x : xs) items.emplace_back(x);
    return vo::new_list(std::move(items));
}

// The floats of a list Value (the real parts of complex items).
inline Vec reals(const vo::Value& list) {
    Vec out;
    for (const vo::Value& v : *list.as_list().read())
        out.push_back(v.is_complex() ? v.as_complex().re : v.as_float());
    return out;
}

// ---------------------------------------------------------------- whole answers

inline std::string residual_bits(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
}

// The outputs as they are written, then the residual.
inline std::string answer_text(const vo::NativeResult& r) {
    if (std::holds_alternative<vo::NativeNothing>(r)) return "nothing";
    if (const auto* e = std::get_if<vo::NativeError>(&r)) return "refused: " + e->message;
    const vo::ProcOutput& out = std::get<vo::ProcOutput>(r);
    std::string text;
    for (const auto& [name, value] : out.outputs) text += name + "=" + value.dump() + " ";
    return text + "residual=" + residual_bits(out.residual);
}

// What a dispatch answered, as text, and the units it charged.
struct LimitedRun {
    std::string answer;
    std::uint64_t charged = 0;
};

// One dispatch with at most `limit` units left (none: no limit).
inline LimitedRun run_limited(const char* key, const std::vector<In>& inputs, std::optional<std::uint64_t> limit) {
    vo::WorkBudget& budget = vo::work_budget();
    const std::uint64_t before = budget.counter;
    if (limit) budget.limit = before + *limit;
    LimitedRun run{answer_text(dispatch(key, inputs)), 0};
    run.charged = budget.counter - before;
    budget.limit = UINT64_MAX;
    budget.exceeded = false;
    return run;
}

// The residual that closed_loop_poles_check gives the poles `listed` of
// den + K num, with the largest real part and the verdict they imply.
inline double listed_poles_residual(const Vec& num, const Vec& den, double K,
                                    const std::vector<std::complex<double>>& listed) {
    const vo::Value inputs = vo::new_dict(
        {{vo::Value("num"), floats(num)}, {vo::Value("den"), floats(den)}, {vo::Value("K"), vo::Value(K)}});
    std::vector<vo::Value> items;
    double largest = -HUGE_VAL;
    for (const std::complex<double> z : listed) {
        items.push_back(z.imag() == 0 ? vo::Value(z.real()) : vo::Value::complex(z.real(), z.imag()));
        largest = std::max(largest, z.real());
    }
    const vo::Value outputs = vo::new_dict({{vo::Value("poles"), vo::new_list(std::move(items))},
                                            {vo::Value("max_real_part"), vo::Value(largest)},
                                            {vo::Value("stable"), vo::Value(largest < 0)}});
    return closed_loop_poles_check(inputs, outputs).as_float();
}

}  // namespace ee::control_test
