#pragma once
// What the procedure tests share: a dispatch with numbers and texts, readers
// of the dispatcher's answer, a computation through the engine and float
// dicts for the checks.
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ee/model.h"
#include "vo/engine.h"
#include "vo/pyops.h"
#include "vo/pyboundary.h"
#include "vo/records.h"
#include "vo/response.h"

namespace ee::proc_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The linear solver's refusal, which the netlist and matrix procedures pass on.
inline const std::string kSingular = "the system is singular: the equations do not determine every unknown";

// One input: a number, or a text when `text` is set (a choice).
struct In {
    const char* name;
    double number = 0.0;
    const char* text = nullptr;
    In(const char* n, double x) : name(n), number(x) {}
    In(const char* n, const char* t) : name(n), text(t) {}
};

// Each run starts with no overflow raised, as under the engine: a procedure
// asks whether one has been, to tell a zero from an infinity apart from one
// that lies below the doubles.
inline vo::NativeResult dispatch(const char* key, const std::vector<In>& inputs) {
    std::feclearexcept(FE_OVERFLOW);
    vo::InputMap args;
    for (const In& in : inputs)
        args.emplace(in.name, in.text ? vo::CoercedArg::text(in.text) : vo::CoercedArg::number(in.number));
    return native_dispatch(key, args);
}

inline const vo::ProcOutput& solved(const vo::NativeResult& r) {
    static const vo::ProcOutput none;
    if (const auto* out = std::get_if<vo::ProcOutput>(&r)) return *out;
    ADD_FAILURE() << "no outputs";
    return none;
}

inline std::string refusal(const vo::NativeResult& r) {
    if (const auto* e = std::get_if<vo::NativeError>(&r)) return e->message;
    return "<not a refusal>";
}

inline double output(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs) {
        if (n != name) continue;
        if (v.is_null()) return kNaN;
        return std::strtod(std::string(v.number_text()).c_str(), nullptr);
    }
    ADD_FAILURE() << "no output " << name;
    return kNaN;
}

inline std::vector<std::string> output_names(const vo::NativeResult& r) {
    std::vector<std::string> names;
    for (const auto& [n, v] : solved(r).outputs) names.push_back(n);
    return names;
}

inline double residual(const vo::NativeResult& r) { return solved(r).residual; }

inline bool no_answer(const vo::NativeResult& r) { return std::holds_alternative<vo::NativeNothing>(r); }

inline vo::Input text_input(const char* name, const char* text) { return {name, vo::InputValue::text(text)}; }

inline vo::Response compute(const char* key, std::vector<vo::Input> inputs) {
    return vo::engine_compute(model(), key, inputs, std::nullopt);
}

// A request as its JSON text, so that a JSON number reaches the engine as typed.
inline vo::Response compute_request(const std::string& request) {
    const auto parts = vo::read_request_text(request);
    EXPECT_TRUE(parts.has_value()) << request;
    if (!parts) return {};
    return vo::engine_compute(model(), parts->key, parts->inputs, parts->target);
}

// An output of a response by name, NaN when it is missing or not a number.
inline double response_number(const vo::Response& r, const std::string& name) {
    for (const auto& [n, value, unit] : r.values)
        if (n == name) return value.is_number() ? std::strtod(std::string(value.number_text()).c_str(), nullptr) : kNaN;
    return kNaN;
}

// A dict of float entries, as the wrapper hands inputs or outputs to a check.
inline vo::Value floats(std::initializer_list<std::pair<const char*, double>> entries) {
    std::vector<vo::ValuePair> pairs;
    for (const auto& [k, x] : entries) pairs.emplace_back(vo::Value(k), vo::Value(x));
    return vo::new_dict(std::move(pairs));
}

}  // namespace ee::proc_test
