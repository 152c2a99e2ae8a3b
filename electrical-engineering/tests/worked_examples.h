#pragma once
// The worked examples of the pack as requests a test can change: an
// example read into its arguments, a number of it replaced or scaled in its
// own unit, and what is wrong with a response to such a valid request.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ee/model.h"
#include "vo/engine.h"
#include "vo/records.h"
#include "vo/response.h"

namespace ee::examples {

// One argument of a worked example as the pack writes it.
struct ExampleArg {
    std::string name;
    std::string text;
    bool quoted = false;
    const vo::InputSpec* spec = nullptr;
};

struct Example {
    std::string key;
    std::vector<ExampleArg> args;
};

// Reads "solve('key', A='1 V', n=2, e=\"A'\")" into its arguments.
inline std::optional<Example> read_example(const vo::Capability& cap) {
    const std::string& s = cap.structured_example;
    Example ex{cap.key, {}};
    std::size_t at = s.find(',', s.find('\''));
    if (s.rfind("solve(", 0) != 0) return std::nullopt;
    while (at != std::string::npos && at < s.size() && s[at] == ',') {
        ++at;
        while (at < s.size() && s[at] == ' ') ++at;
        const std::size_t eq = s.find('=', at);
        if (eq == std::string::npos) return std::nullopt;
        ExampleArg arg;
        arg.name = s.substr(at, eq - at);
        at = eq + 1;
        if (s[at] == '\'' || s[at] == '"') {
            const char quote = s[at];
            const std::size_t end = s.find(quote, at + 1);
            if (end == std::string::npos) return std::nullopt;
            arg.text = s.substr(at + 1, end - at - 1);
            arg.quoted = true;
            at = end + 1;
        } else {
            const std::size_t end = s.find_first_of(",)", at);
            arg.text = s.substr(at, end - at);
            at = end;
        }
        for (const vo::InputSpec& spec : cap.inputs)
            if (spec.symbol == arg.name) arg.spec = &spec;
        if (arg.spec == nullptr) return std::nullopt;
        ex.args.push_back(std::move(arg));
    }
    return ex;
}

inline bool scalable(const ExampleArg& arg) {
    using T = vo::InputType;
    const T type = arg.spec->type;
    return type == T::Number || type == T::Integer || type == T::Vector || type == T::Matrix;
}

inline std::string shortest(double x) {
    char buf[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, x);
        if (std::strtod(buf, nullptr) == x) break;
    }
    return buf;
}

// The text with its numbers times f: the leading number of a scalar with its
// unit, every number of a list or a matrix. With `replace`, that number is
// written in place of each.
inline std::string scaled_text(const ExampleArg& arg, double f, std::optional<double> replace = std::nullopt) {
    const bool all = arg.spec->type == vo::InputType::Vector || arg.spec->type == vo::InputType::Matrix;
    const std::string& s = arg.text;
    std::string out;
    std::size_t i = 0;
    bool done = false;
    while (i < s.size()) {
        const bool starts = std::isdigit(static_cast<unsigned char>(s[i])) ||
                            (s[i] == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])));
        const bool after_word = i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_');
        if (!starts || after_word || done) {
            out += s[i++];
            continue;
        }
        char* end = nullptr;
        const double x = std::strtod(s.c_str() + i, &end);
        out += shortest(replace ? *replace : x * f);
        i = static_cast<std::size_t>(end - s.c_str());
        if (!all) done = true;
    }
    return out;
}

inline vo::Input as_input(const ExampleArg& arg, const std::string& text) {
    if (arg.quoted) return {arg.name, vo::InputValue::text(text)};
    char* end = nullptr;
    const long long whole = std::strtoll(text.c_str(), &end, 10);
    if (*end == '\0') return {arg.name, vo::InputValue::integer(whole)};
    return {arg.name, vo::InputValue::floating(std::strtod(text.c_str(), nullptr))};
}

// Texts of the runtime or of the library that a user must never read.
inline constexpr std::string_view kInternalTexts[] = {
    "math domain error", "math range error", "arg is an empty sequence", "division by zero",
    "float division", "NoneType", "unsupported operand", "index out of range", "list index",
    "invalid literal", "could not convert", "work limit", "Traceback", "object has no",
    "int too large", "cannot convert",
};

// Refusals that name no cause the computation established: a failure put
// down to the size of the inputs or to an underflow somewhere on the way,
// rather than to a value the answer needs. A user must never read them.
inline constexpr std::string_view kUnexplainedRefusals[] = {
    "inputs of such extreme size", "cannot be computed reliably in double precision",
};

// What is wrong with a response to a valid request, or nothing: an internal
// error, an internal text, a refusal without an established cause.
inline std::string fault_of(const vo::Response& r) {
    if (r.outcome == vo::outcome::kInternalError) return "internal error: " + r.message;
    for (const std::string_view text : kInternalTexts)
        if (r.message.find(text) != std::string::npos) return "internal text: " + r.message;
    for (const std::string_view text : kUnexplainedRefusals)
        if (r.message.find(text) != std::string::npos) return "unexplained refusal: " + r.message;
    return {};
}

}  // namespace ee::examples
