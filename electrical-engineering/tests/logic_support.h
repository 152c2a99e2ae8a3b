#pragma once
// What the digital-logic tests share: a dispatch with typed inputs (whole
// numbers, texts, vectors), the JSON text of an output, and a Boolean tree
// in print; the other readers of the dispatcher's answer are the AC tests'.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "ee/model.h"
#include "procedures/logic/boolean.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/records.h"

namespace ee::logic_test {

using proc_test::kNaN;
using proc_test::no_answer;
using proc_test::output;
using proc_test::output_names;
using proc_test::refusal;
using proc_test::residual;
using proc_test::solved;

using Inputs = std::vector<std::pair<const char*, vo::CoercedArg>>;

inline vo::CoercedArg text(const char* s) { return vo::CoercedArg::text(s); }
inline vo::CoercedArg whole(std::int64_t i) { return vo::CoercedArg::integer(i); }
inline vo::CoercedArg number(double x) { return vo::CoercedArg::number(x); }
inline vo::CoercedArg numbers(std::vector<double> v) { return vo::CoercedArg::vector(std::move(v)); }

inline vo::NativeResult dispatch(const char* key, const Inputs& inputs) {
    vo::InputMap args;
    for (const auto& [name, arg] : inputs) args.emplace(name, arg);
    return native_dispatch(key, args);
}

// A text as JSON writes it (for texts without escapes).
inline std::string json_text(std::string_view s) {
    std::string out(1, '"');
    out.append(s);
    out.push_back('"');
    return out;
}

// The output as compact JSON text: 1.0 for a float one, "FB" for a text.
inline std::string json(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v.dump();
    ADD_FAILURE() << "no output " << name;
    return {};
}

// A Boolean tree's node in the notation of tuples: ('var', 'A'),
// ('const', 1), ('not', node) and ('and' | 'or' | 'xor', [node, ...]).
inline std::string printed(const BooleanExpr& tree, std::uint32_t index) {
    using Op = BooleanExpr::Op;
    const BooleanExpr::Node& node = tree.nodes[index];
    switch (node.op) {
    case Op::Var: return "('var', " + vo::py_repr(vo::Value(tree.variables[static_cast<std::size_t>(node.value)])) + ")";
    case Op::Const: return "('const', " + std::to_string(node.value) + ")";
    case Op::Not: return "('not', " + printed(tree, tree.operands[node.first]) + ")";
    default: break;
    }
    std::string out = node.op == Op::And ? "('and', [" : (node.op == Op::Or ? "('or', [" : "('xor', [");
    for (std::uint32_t i = 0; i < node.count; ++i) out += (i ? ", " : "") + printed(tree, tree.operands[node.first + i]);
    return out + "])";
}

// The tree of a text in that notation, or "error: " and the reader's message.
inline std::string read_tree(const std::string& text) {
    std::string out;
    const vo::PyResult r = vo::run_body([&] {
        const BooleanExpr tree = parse_boolean(vo::Value(text));
        out = printed(tree, tree.root);
        return vo::Value::none();
    });
    return r ? out : "error: " + r.error().message;
}

}  // namespace ee::logic_test
