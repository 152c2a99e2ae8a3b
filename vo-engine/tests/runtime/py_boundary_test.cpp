// The edges of a procedure body: arguments in, JSON out, cells, slots, keywords.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pyboundary.h"
#include "vo/pympf.h"
#include "vo/pysym.h"
#include "vo/pyops.h"

namespace vo {
namespace {

// Compares as dumped text, so that 1 and 1.0 stay different and the order of object keys counts.
std::string json_of(const Value& v) { return value_to_json(v).dump(); }

TEST(PyBoundary, InputToValue) {
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::number(2.5))), "2.5");
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::integer(-3))), "-3");
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::text("it's"))), "\"it's\"");
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::boolean(true))), "True");
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::vector({1.0, 2.0, 3.5}))), "[1.0, 2.0, 3.5]");
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::vector({}))), "[]");
    // Matrix entries arrive as doubles, so even whole numbers show as 1.0 and never as the integer
    // 1.
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::matrix({{1, 2}, {3, 4}}))), "[[1.0, 2.0], [3.0, 4.0]]");
    // Node names stay text, with or without weights.
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::edges({{"1", "2", 0.5}, {"2", "3", 1.0}}))),
              "[('1', '2', 0.5), ('2', '3', 1.0)]");
    // An edge without a weight becomes a pair, not a triple with None in third place, so a body
    // that unpacks edges sees a different length.
    EXPECT_EQ(py_repr(input_to_value(CoercedArg::edges({{"a", "b", std::nullopt}}))), "[('a', 'b')]");
    // Every container is new: two conversions never share.
    const CoercedArg v = CoercedArg::vector({1.0});
    // Both temporaries live until the end of the full expression, so the second container cannot
    // reuse the storage of the first and match it by chance.
    EXPECT_NE(input_to_value(v).identity(), input_to_value(v).identity());
}

TEST(PyBoundary, ValueToJson) {
    BigInt n;
    // 2^70 does not fit in 64 bits, yet its digits must come out in full and not rounded through a
    // double.
    mpz_ui_pow_ui(n.get_mpz_t(), 2, 70);
    BigInt huge;
    // 10^4300 has 4301 digits, one more than Python's default limit for turning an integer into
    // text; it is written as null.
    mpz_ui_pow_ui(huge.get_mpz_t(), 10, 4300);
    struct Case { Value v; const char* json; };
    // JSON has no NaN or infinity, so these become null, for a complex number part by part. Dict
    // keys become text, so 1 and "1" fall together and the later value "b" wins; a repeated key
    // keeps its first place but takes its last value. A fraction is a rounded number as a value
    // but the exact text 1/2 as a key.
    const Case cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(-7), "-7"},
        {Value(-0.0), "0.0"},
        {Value(kNan), "null"},
        {Value(-kInf), "null"},
        {Value(0.1), "0.1"},
        {Value::complex(1.0, -2.0), "{\"re\":1.0,\"im\":-2.0}"},
        {Value::complex(1.0, kInf), "{\"re\":1.0,\"im\":null}"},
        {new_fraction(BigRational(1, 3)), "0.3333333333333333"},
        {bigint_to_value(n), "1180591620717411303424"},
        {bigint_to_value(huge), "null"},
        {Value("a\"b"), "\"a\\\"b\""},
        {new_tuple({Value(1.5), Value("x")}), "[1.5,\"x\"]"},
        {new_set({Value(1), Value(2)}), "[1,2]"},
        {new_dict({{Value(1), Value("a")}, {Value("1"), Value("b")}}), "{\"1\":\"b\"}"},
        {new_dict({{Value("x"), Value(1)}, {Value("y"), Value(2)}, {Value("x"), Value(3)}}), "{\"x\":3,\"y\":2}"},
        {new_dict({{new_fraction(BigRational(1, 2)), Value(1)}}), "{\"1/2\":1}"},
        {new_function([](std::span<const Value>) -> PyResult { return Value(); }), "null"},
        {mpf_from_double(0.25), "0.25"},
        {expr_value(Expr::make_symbol("x")), "\"x\""},
        {new_list({new_list({Value(1)}), new_list({})}), "[[1],[]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_of(c.v), c.json) << py_repr(c.v);

    // Several outputs at once: each as value_to_json gives it, in order.
    std::vector<Value> items;
    std::string joined;
    for (const Case& c : cases) {
        items.push_back(c.v);
        // The comma goes in before every item but the first; this works because no case has an
        // empty JSON text.
        joined += (joined.empty() ? "" : ",") + std::string(c.json);
    }
    EXPECT_EQ(Json::array(values_to_json(items)).dump(), "[" + joined + "]");
    EXPECT_TRUE(values_to_json({}).empty());

    // sqrt(2) evaluates to a number; an infinite value is null.
    const ExprRef sqrt2 = Expr::make_pow(Expr::make_number(2), Expr::make_number(BigRational(1, 2)));
    EXPECT_EQ(json_of(expr_value(sqrt2)), "1.4142135623730951");
    // pi**1000: an integer power is returned unchecked, so it ends as an infinity.
    const ExprRef inf = Expr::make_pow(Expr::make_constant(Expr::Kind::Pi), Expr::make_number(1000));
    // pi to the power 1000 is about 1e497, far above the largest double of about 1.8e308.
    EXPECT_EQ(json_of(expr_value(inf)), "null");
}

TEST(PyBoundary, RunBodyCatchesErrors) {
    auto ok = run_body([] { return Value(1.0) + Value(2.0); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(py_repr(*ok), "3.0");
    // The lambda returns a plain Value, so the failed division can only leave it as an exception;
    // run_body catches that and hands it back as the error of its result.
    auto err = run_body([] { return Value(1) / Value(0); });
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error(), PyErr::zero_division());
    // The return type is spelled out because the lambda has no return statement and would
    // otherwise be deduced to return void.
    auto refused = run_body([]() -> Value { throw_py(PyErr::value("the frequency must be positive")); });
    EXPECT_EQ(refused.error(), PyErr::value("the frequency must be positive"));
}

TEST(PyBoundary, ClosureCells) {
    ClosureCellRef cell = new_closure_cell();
    // A cell that was never set reads as an error, as an unbound name does in Python, and not as
    // None.
    EXPECT_EQ(cell_get(cell).error(), PyErr::other("NameError"));
    // Copying the reference shares the cell, so a write through either name is seen through the
    // other.
    ClosureCellRef alias = cell;
    cell_set(alias, Value(4));
    EXPECT_EQ(py_repr(*cell_get(cell)), "4");
    cell_set(cell, Value("x"));
    EXPECT_EQ(py_repr(*cell_get(alias)), "'x'");
    // Holding the shared lock by hand stands in for a read in progress. A write must then throw
    // Defect instead of returning a PyErr, and the lock is released afterwards to balance it.
    cell->flag.lock_shared();
    EXPECT_THROW(cell_set(cell, Value(1)), Defect);  // setting while read
    cell->flag.unlock_shared();
}

TEST(PyBoundary, RecursiveSlots) {
    RecursiveFnSlotRef slot = new_recursive_fn_slot();
    const PyErr gone = PyErr::unsupported("a recursive inner function called after its scope ended");
    // A slot that was never bound gives the same error as one whose function has gone.
    EXPECT_EQ(recursive_fn_get(slot).error(), gone);
    {
        // factorial through its own slot
        Value fact = new_function([slot](std::span<const Value> args) -> PyResult {
            const std::int64_t n = args[0].as_int();
            if (n <= 1) return Value(1);
            // The slot is read on each call and not when the lambda is made, because the function
            // does not exist yet at that point.
            auto self = recursive_fn_get(slot);
            if (!self) return self;
            // The argument needs a name: the span only points at it, and it must outlive the call
            // below.
            const Value prev(n - 1);
            auto rest = self->as_function().call(std::span<const Value>(&prev, 1));
            if (!rest) return rest;
            return py_mul(Value(n), *rest);
        });
        // Binding comes after creation because the lambda captures the slot. Since the function
        // holds the slot, a slot that owned the function in return would form a cycle, and neither
        // would be freed.
        bind_recursive_fn(slot, fact);
        bind_recursive_fn(slot, Value(3));  // not a function: unchanged
        const Value five(5);
        // Recursion runs through the slot down to n = 1, giving 5 * 4 * 3 * 2 * 1 = 120.
        EXPECT_EQ(py_repr(*fact.as_function().call(std::span<const Value>(&five, 1))), "120");
    }
    // The slot does not keep the function alive.
    EXPECT_EQ(recursive_fn_get(slot).error(), gone);
}

// A slot bound again follows its last function: the first one going leaves
// it alone. One function may be bound to two slots; going, it clears both.
TEST(PyBoundary, RecursiveSlotsRebound) {
    auto constant = [](std::int64_t k) {
        return new_function([k](std::span<const Value>) -> PyResult { return Value(k); });
    };
    const PyErr gone = PyErr::unsupported("a recursive inner function called after its scope ended");
    RecursiveFnSlotRef first = new_recursive_fn_slot();
    RecursiveFnSlotRef second = new_recursive_fn_slot();
    // Declared outside the block so that it outlives the function called one, whose end must clear
    // only the slots still bound to it.
    Value two = constant(2);
    {
        const Value one = constant(1);
        bind_recursive_fn(first, one);
        bind_recursive_fn(first, one);  // bound twice: still one slot to clear
        bind_recursive_fn(first, two);
        bind_recursive_fn(second, one);
        auto got = recursive_fn_get(second);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->identity(), one.identity());
    }
    // The end of the block released one along with got, so second is empty, while first already
    // follows two.
    EXPECT_EQ(recursive_fn_get(second).error(), gone);
    auto kept = recursive_fn_get(first);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(py_repr(*kept->as_function().call({})), "2");
    bind_recursive_fn(second, two);
    // The result of recursive_fn_get keeps the function alive, so kept must be dropped as well as
    // two before either slot reads as gone.
    kept = Value();
    two = Value();
    EXPECT_EQ(recursive_fn_get(first).error(), gone);
    EXPECT_EQ(recursive_fn_get(second).error(), gone);
}

TEST(PyBoundary, TakeKwarg) {
    KwargList kw{{Value("Rab"), Value(1)}, {Value("Rbc"), Value(2)}};
    // Taking an argument also removes it from the list, so what remains afterwards is what nobody
    // has asked for.
    auto v = take_kwarg(kw, "Rbc");
    ASSERT_TRUE(v);
    EXPECT_EQ(py_repr(*v), "2");
    ASSERT_EQ(kw.size(), 1u);
    EXPECT_EQ(kw[0].first.as_str(), "Rab");
    // A missing name gives an empty result and leaves the list as it was.
    EXPECT_FALSE(take_kwarg(kw, "Rxy"));
    EXPECT_EQ(kw.size(), 1u);
    // A key that is not text is passed over without an error. Taking Rca gives 3 and leaves the
    // pairs (1, 1) and (Rca, 4) in their order.
    KwargList odd{{Value(1), Value(1)}, {Value("Rca"), Value(3)}, {Value("Rca"), Value(4)}};
    EXPECT_EQ(py_repr(*take_kwarg(odd, "Rca")), "3");  // the first match, later ones move up
    EXPECT_EQ(odd.size(), 2u);
    EXPECT_EQ(py_repr(odd[1].second), "4");
}

}  // namespace
}  // namespace vo
