#pragma once
// What the control tests share: a dispatch with numbers, vectors, matrices
// and texts, and readers of the dispatcher's answer.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "ee/model.h"
#include "vo/py.h"
#include "vo/pyboundary.h"
#include "vo/records.h"

namespace ee::control_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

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
    vo::CoercedArgs args;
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

inline double number(const vo::Json& v) { return v.is_null() ? kNaN : std::strtod(v.number_text().c_str(), nullptr); }

inline double output(const vo::NativeResult& r, const std::string& name) { return number(json_output(r, name)); }

using proc_test::output_names;
using proc_test::residual;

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

}  // namespace ee::control_test
