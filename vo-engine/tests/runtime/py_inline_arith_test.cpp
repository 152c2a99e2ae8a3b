// The inline operators on Bool, Int, Float and Complex pairs give what the
// full operations give, to the bit, error for error, and charge the work
// budget exactly as much.
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pyops.h"

namespace vo {
namespace {

std::vector<Value> inline_numbers() {
    return {Value(true),
            Value(false),
            Value(0),
            Value(3),
            Value(-7),
            Value(std::int64_t{9007199254740993}),
            Value(std::numeric_limits<std::int64_t>::min()),
            Value(0.0),
            Value(-0.0),
            Value(1.5),
            Value(-2.25),
            Value(1e308),
            Value(5e-324),
            Value(kInf),
            Value(-kInf),
            Value(kNan),
            Value::complex(1.0, 2.0),
            Value::complex(0.0, 0.0),
            Value::complex(-0.0, 0.0),
            Value::complex(0.0, -0.0),
            Value::complex(1e308, 1e308),
            Value::complex(kInf, 1.0),
            Value::complex(kNan, 0.0),
            Value::complex(3.0, -1e-300)};
}

// The exact bits of a double; a NaN as "nan", since the sign an operation
// gives a NaN follows the order the compiler puts its operands in.
std::string word_of(double x) {
    if (std::isnan(x)) return "nan";
    std::uint64_t word;
    std::memcpy(&word, &x, 8);
    return std::to_string(word);
}

// Kind and the exact bits of an inline number, or the error's debug form.
std::string bits(const Value& v) {
    std::string out(1, static_cast<char>('A' + static_cast<int>(v.kind())));
    if (v.is_float() || v.is_complex()) {
        const PyComplex c = v.promoted_complex();
        out += word_of(c.re) + "," + (v.is_complex() ? word_of(c.im) : "");
    } else {
        out += py_repr(v);
    }
    return out;
}

std::string bits_outcome(const PyResult& r) { return r ? bits(*r) : py_err_debug_fmt(r.error()); }

// The result of an operator and the budget units it took.
template <class F>
std::pair<std::string, std::uint64_t> measured(F run) {
    const std::uint64_t before = work_budget().counter;
    std::string out;
    try {
        out = bits_outcome(run());
    } catch (const PyError& e) {
        out = py_err_debug_fmt(e.err());
    }
    return {out, work_budget().counter - before};
}

struct Pair {
    const char* op;
    PyResult (*full)(const Value&, const Value&);
    Value (*inline_op)(const Value&, const Value&);
};

// Every pair of xs under every operator: the same outcome and the same units.
void expect_inline_matches_full(std::span<const Pair> ops, const std::vector<Value>& xs) {
    for (const Pair& op : ops)
        for (const Value& a : xs)
            for (const Value& b : xs) {
                const auto full = measured([&] { return op.full(a, b); });
                const auto fast = measured([&] { return PyResult(op.inline_op(a, b)); });
                EXPECT_EQ(fast, full) << py_repr(a) << " " << op.op << " " << py_repr(b);
            }
}

TEST(PyInlineArith, OperatorsMatchTheFullOperations) {
    const Pair ops[] = {
        {"+", py_add, [](const Value& a, const Value& b) { return a + b; }},
        {"-", py_sub, [](const Value& a, const Value& b) { return a - b; }},
        {"*", py_mul, [](const Value& a, const Value& b) { return a * b; }},
        {"/", py_truediv, [](const Value& a, const Value& b) { return a / b; }},
        {"**", py_pow, [](const Value& a, const Value& b) { return pow(a, b); }},
    };
    const std::vector<Value> xs = inline_numbers();
    expect_inline_matches_full(ops, xs);
}

TEST(PyInlineArith, OrderingMatchesTheFullComparisons) {
    const Pair ops[] = {
        {"<", py_lt, [](const Value& a, const Value& b) { return Value(a < b); }},
        {"<=", py_le, [](const Value& a, const Value& b) { return Value(a <= b); }},
    };
    std::vector<Value> xs = inline_numbers();
    xs.push_back(Value(std::numeric_limits<std::int64_t>::max()));
    expect_inline_matches_full(ops, xs);
}

TEST(PyInlineArith, TruthMatchesPyTruthy) {
    std::vector<Value> xs = inline_numbers();
    xs.push_back(Value());
    xs.push_back(Value(""));
    xs.push_back(Value("0"));
    xs.push_back(new_list({}));
    xs.push_back(new_dict({{Value("a"), Value(0)}}));
    for (const Value& x : xs) EXPECT_EQ(truthy(x), py_truthy(x)) << py_repr(x);
}

TEST(PyInlineArith, EqualityMatchesPyEq) {
    const std::vector<Value> xs = inline_numbers();
    for (const Value& a : xs)
        for (const Value& b : xs) EXPECT_EQ(a == b, py_eq(a, b)) << py_repr(a) << " == " << py_repr(b);
}

}  // namespace
}  // namespace vo
