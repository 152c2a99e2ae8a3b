/*
 * Puts procedure results through wrap_result with small stand-alone checks and reads back the
 * variant, the outputs, the residual and the text on stderr. The numeric and dict helpers that
 * procedures use are then tested on their own, mostly against an oracle written with the runtime's
 * general operations, comparing value, error and work units. Errors are thrown inside a body, and
 * run_body turns them into a PyResult that a test can inspect. The VO_DEBUG variable and the work
 * budget outlive a single call, so tests set the first explicitly and reset the second after
 * lowering its limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pyorder.h"

namespace ee {
namespace {

using vo::Value;

// VO_DEBUG set (to the empty value, which counts) for one scope.
struct DebugOn {
    DebugOn() { setenv("VO_DEBUG", "", 1); }
    // Unsets the variable instead of restoring an earlier value, so it is gone after the scope
    // even if the environment had it set.
    ~DebugOn() { unsetenv("VO_DEBUG"); }
};

Value residual_of(double r) { return Value(r); }

Value zero_check(const Value&, const Value&) { return Value(0.0); }
Value tolerance_check(const Value&, const Value&) { return residual_of(1e-9); }
Value above_tolerance_check(const Value&, const Value&) { return residual_of(std::nextafter(1e-9, 1.0)); }
Value small_fail_check(const Value&, const Value&) { return residual_of(2.5e-7); }
// Returns an Int, not a Float, so the residual must be converted to 1.0 on the way out.
Value one_check(const Value&, const Value&) { return Value(1); }
// A Str that looks like zero: it must count as a failed check, not be parsed into a passing
// residual.
Value text_check(const Value&, const Value&) { return Value("0"); }
// output_dict has no "gain" key, so the lookup fails and unwrap raises the key error from inside
// the check.
Value missing_output_check(const Value&, const Value& outputs) {
    return vo::unwrap(vo::py_getitem(outputs, Value("gain")));
}
// Raises the same kind of error that is a refusal when a body returns it; raised by a check it
// must end as a NaN residual.
Value refusing_check(const Value&, const Value&) { vo::throw_py(vo::PyErr::value("a check refusal")); }
// Reads an input by name: the inputs dict carries every entry of the map.
Value echo_input_check(const Value& inputs, const Value&) {
    return vo::unwrap(vo::py_getitem(inputs, Value("x")));
}

Value output_dict() { return vo::new_dict({{Value("a"), Value(1.5)}, {Value("extra"), Value("text")}}); }

// One wrapped call with what it wrote. The index of result tells the outcome: 0 is no answer, 1 a
// refusal with its message, 2 a ProcOutput with outputs and residual.
struct Wrapped {
    vo::NativeResult result;
    std::string err;
};

// Captures stderr around wrap_result alone. Each capture has to be closed by GetCapturedStderr
// before the next begins, because GoogleTest allows one stderr capture at a time.
Wrapped wrap(vo::PyResult body, Check check, const vo::InputMap& in = {}) {
    testing::internal::CaptureStderr();
    vo::NativeResult r = wrap_result(std::move(body), in, check);
    return {std::move(r), testing::internal::GetCapturedStderr()};
}

TEST(Wrapper, ValueErrorIsTheUsersRefusal) {
    // With diagnostics on, an empty stderr shows that a refusal is silent by rule and not merely
    // because VO_DEBUG is unset.
    DebugOn debug;
    const Wrapped w = wrap(std::unexpected(vo::PyErr::value("the frequency must be positive")), zero_check);
    ASSERT_EQ(w.result.index(), 1u);
    EXPECT_EQ(std::get<1>(w.result).message, "the frequency must be positive");
    EXPECT_EQ(w.err, "") << "a refusal writes nothing";
}

TEST(Wrapper, OtherErrorsGiveNoAnswer) {
    // The test run may inherit VO_DEBUG from its environment, so the silent half removes it first.
    unsetenv("VO_DEBUG");
    Wrapped w = wrap(std::unexpected(vo::PyErr::zero_division()), zero_check);
    EXPECT_EQ(w.result.index(), 0u);
    EXPECT_EQ(w.err, "");

    // Declared midway on purpose: the calls above run without diagnostics, the ones below with
    // them until the test ends.
    DebugOn debug;
    w = wrap(std::unexpected(vo::PyErr::zero_division()), zero_check);
    EXPECT_EQ(w.result.index(), 0u);
    EXPECT_EQ(w.err, "internal error: ZeroDivision\n");
    w = wrap(std::unexpected(vo::PyErr::type("unsupported operand for -")), zero_check);
    EXPECT_EQ(w.err, "internal error: Type(\"unsupported operand for -\")\n");
}

TEST(Wrapper, ANonDictResultGivesNoAnswerSilently) {
    DebugOn debug;
    // A list is a successful body result of the wrong shape. It gives index 0 like an internal
    // error, but writes no line even under VO_DEBUG.
    const Wrapped w = wrap(vo::new_list({Value(1.0)}), zero_check);
    EXPECT_EQ(w.result.index(), 0u);
    EXPECT_EQ(w.err, "");
}

TEST(Wrapper, OutputsKeepTheDictOrderUndeclaredPairsIncluded) {
    const Wrapped w = wrap(output_dict(), zero_check);
    ASSERT_EQ(w.result.index(), 2u);
    const vo::ProcOutput& out = std::get<2>(w.result);
    ASSERT_EQ(out.outputs.size(), 2u);
    EXPECT_EQ(out.outputs[0].first, "a");
    EXPECT_EQ(out.outputs[0].second.dump(), "1.5");
    EXPECT_EQ(out.outputs[1].first, "extra");
    EXPECT_EQ(out.outputs[1].second.dump(), "\"text\"");
    EXPECT_EQ(out.residual, 0.0);
}

// Each output is its key's text (str() of a key that is not a Str) with the
// JSON of its value, whatever the kind.
TEST(Wrapper, OutputsAreKeyTextsAndTheJsonOfTheirValues) {
    // The Int key 3 and the Float key 2.5 must come out as texts, and the values cover complex,
    // bool, a nested list and None. The expected side is computed with py_str and value_to_json,
    // so no format is spelled out here.
    const std::vector<vo::ValuePair> pairs = {{Value("a_rather_long_output_name"), Value(0.1)},
                                              {Value(3), Value::complex(1.5, -2.0)},
                                              {Value("n"), Value(-7)},
                                              {Value("flag"), Value(true)},
                                              {Value("list"), vo::new_list({Value(1.0), Value("x")})},
                                              {Value(2.5), Value::none()}};
    const Wrapped w = wrap(vo::new_dict(pairs), zero_check);
    ASSERT_EQ(w.result.index(), 2u);
    const vo::ProcOutput& out = std::get<2>(w.result);
    ASSERT_EQ(out.outputs.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(out.outputs[i].first, vo::py_str(pairs[i].first));
        EXPECT_EQ(out.outputs[i].second.dump(), vo::value_to_json(pairs[i].second).dump()) << i;
    }
}

TEST(Wrapper, ACheckSeesEveryInputOfTheMap) {
    vo::InputMap in;
    // 3e-10 lies below the 1e-9 limit, and the check hands it back unchanged, so finding it as the
    // residual proves that the input reached the check.
    in.emplace("x", vo::CoercedArg::number(3e-10));
    const Wrapped w = wrap(output_dict(), echo_input_check, in);
    ASSERT_EQ(w.result.index(), 2u);
    EXPECT_EQ(std::get<2>(w.result).residual, 3e-10);
}

struct ResidualCase {
    Check check;
    double residual;
    const char* line;  // written under VO_DEBUG; empty when the residual passes
};

TEST(Wrapper, ResidualLimitAndItsDiagnostic) {
    DebugOn debug;
    // The limit is inclusive: 1e-9 passes and the next double above it fails, which pins the
    // comparison to a single step.
    const ResidualCase cases[] = {
        {zero_check, 0.0, ""},
        {tolerance_check, 1e-9, ""},  // at the limit passes
        {above_tolerance_check, std::nextafter(1e-9, 1.0), "check failed: residual 0.0000000010000000000000003\n"},
        {small_fail_check, 2.5e-7, "check failed: residual 0.00000025\n"},
        {one_check, 1.0, "check failed: residual 1\n"},
    };
    for (const ResidualCase& c : cases) {
        const Wrapped w = wrap(output_dict(), c.check);
        // A residual above the limit still yields index 2 with outputs and residual; the wrapper
        // only adds the diagnostic line and leaves the verdict to its caller.
        ASSERT_EQ(w.result.index(), 2u);
        EXPECT_EQ(std::get<2>(w.result).residual, c.residual);
        EXPECT_EQ(w.err, c.line);
    }
}

TEST(Wrapper, ACheckThatFailsGivesNaNNeverARefusal) {
    DebugOn debug;
    Wrapped w = wrap(output_dict(), missing_output_check);
    ASSERT_EQ(w.result.index(), 2u);
    EXPECT_TRUE(std::isnan(std::get<2>(w.result).residual));
    // Two lines are expected: the error that stopped the check, then the failed limit, since the
    // NaN put in place of a residual does not pass.
    EXPECT_EQ(w.err, "check error: Key(\"'gain'\")\ncheck failed: residual NaN\n");

    w = wrap(output_dict(), refusing_check);
    ASSERT_EQ(w.result.index(), 2u);
    EXPECT_TRUE(std::isnan(std::get<2>(w.result).residual));
    EXPECT_EQ(w.err, "check error: Value(\"a check refusal\")\ncheck failed: residual NaN\n");

    w = wrap(output_dict(), text_check);
    EXPECT_TRUE(std::isnan(std::get<2>(w.result).residual));
    EXPECT_EQ(w.err, "check error: Type(\"a number is required\")\ncheck failed: residual NaN\n");
}

TEST(Wrapper, NothingIsWrittenWithoutVoDebug) {
    unsetenv("VO_DEBUG");
    const Wrapped w = wrap(output_dict(), missing_output_check);
    EXPECT_TRUE(std::isnan(std::get<2>(w.result).residual));
    EXPECT_EQ(w.err, "");
}

TEST(ResidualText, PlainDecimalShortestDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    // No exponent appears at either end of the scale: 2.5e-7 is written with its leading zeros and
    // 1e20 with all 21 digits. Values that are not finite have fixed words.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {2.5e-7, "0.00000025"},
        {std::nextafter(1e-9, 1.0), "0.0000000010000000000000003"},
        {123.456, "123.456"},
        {1e20, "100000000000000000000"},
        {-0.5, "-0.5"},
        {std::nan(""), "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(residual_text(x), text) << x;
}

// Dereferences the result without testing it, so use it only for operands that rel_diff accepts;
// the error case below calls run_body itself.
double rel(Value a, Value b) { return vo::run_body([&] { return rel_diff(a, b); })->as_float(); }

TEST(RelDiff, RelativeToTheLargerMagnitude) {
    EXPECT_EQ(rel(Value(0.0), Value(0.0)), 0.0);  // the 1e-300 floor, never 0/0
    EXPECT_EQ(rel(Value(2.0), Value(1.0)), 0.5);
    EXPECT_EQ(rel(Value(1.0), Value(2.0)), 0.5);
    // The floor of 1e-300 is the divisor here. 1e-310 is subnormal and holds fewer significant
    // bits, so the quotient falls slightly short of 1e-10.
    EXPECT_EQ(rel(Value(1e-310), Value(0.0)), 9.999999999999969e-11);
    EXPECT_EQ(rel(Value(3), Value(1)), 2.0 / 3.0);  // ints divide to a float
    // Complex operands count by magnitude: |3+4i| is 5, both as the difference and as the larger
    // operand, so 5/5 gives 1.
    EXPECT_EQ(rel(Value(vo::PyComplex{3.0, 4.0}), Value(0.0)), 1.0);
    EXPECT_TRUE(std::isnan(rel(Value(std::nan("")), Value(1.0))));
    // Infinity minus infinity is NaN, so two equal infinities do not count as agreeing.
    EXPECT_TRUE(std::isnan(rel(Value(INFINITY), Value(INFINITY))));
}

TEST(RelDiff, TextIsATypeError) {
    const vo::PyResult r = vo::run_body([] { return rel_diff(Value("a"), Value("b")); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Type);
    EXPECT_EQ(r.error().message, "unsupported operand for -");
}

// Operands of every kind the checks meet, and their edges.
std::vector<Value> operand_table() {
    const double inf = std::numeric_limits<double>::infinity();
    // Includes both signed zeros, subnormals, values whose difference overflows (1e308 and
    // -1e308), an integer whose magnitude does not fit in 64 bits, and a Str that makes arithmetic
    // fail. Tests pair or walk this whole table, so a new entry is covered everywhere at once.
    return {Value(0.0),
            Value(-0.0),
            Value(1.0),
            Value(-2.5),
            Value(1e-300),
            Value(1e-310),
            Value(5e-324),
            Value(1e308),
            Value(-1e308),
            Value(inf),
            Value(-inf),
            Value(std::nan("")),
            Value(3),
            Value(0),
            Value(true),
            Value(false),
            Value(std::numeric_limits<std::int64_t>::min()),
            vo::bigint_to_value(vo::BigInt("123456789012345678901234567890")),
            Value(vo::PyComplex{3.0, 4.0}),
            Value(vo::PyComplex{-0.0, 0.0}),
            vo::new_fraction(vo::BigRational(1, 3)),
            Value("a")};
}

// A result's kind and exact bits, or the error, with the work units taken.
std::pair<std::string, std::uint64_t> charged_outcome(Value (*f)(const Value&, const Value&), const Value& a,
                                                      const Value& b) {
    // The counter keeps running between calls, so the cost of one call is the difference taken
    // around it.
    const std::uint64_t before = vo::work_budget().counter;
    const vo::PyResult r = vo::run_body([&] { return f(a, b); });
    std::string out;
    if (!r) {
        out = vo::py_err_debug_fmt(r.error());
    } else if (r->is_float()) {
        // Comparing bits tells -0.0 from 0.0 and lets a NaN equal an identical NaN, neither of
        // which == on doubles would do.
        const double d = r->as_float();
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        out = "float " + std::to_string(bits);
    } else {
        out = std::string(vo::type_name(*r)) + " " + vo::py_repr(*r);
    }
    return {out, vo::work_budget().counter - before};
}

// rel_diff as the runtime would compute it, with max() over the three
// candidates: the oracle of the tests below.
Value rel_diff_by_runtime(const Value& a, const Value& b) {
    // The order of these steps is part of what is compared: it decides which error comes first and
    // how much work was charged before it. Two Strs, for example, fail at the subtraction, before
    // any absolute value is taken.
    Value d = a - b;
    Value n = vo::unwrap(vo::py_abs(d));
    Value abs_a = vo::unwrap(vo::py_abs(a));
    Value abs_b = vo::unwrap(vo::py_abs(b));
    const Value candidates[] = {Value(1e-300), abs_a, abs_b};
    Value s = vo::unwrap(vo::py_min_max(candidates, true));
    return n / s;
}

// Two Floats take rel_diff's own steps; every pair gives what the steps on
// Values give, to the bit, error for error, unit for unit, also when the
// work limit falls on any of its four charged steps.
TEST(RelDiff, FloatsAnswerAsTheStepsOnValues) {
    const std::vector<Value> xs = operand_table();
    for (const Value& a : xs)
        for (const Value& b : xs) {
            EXPECT_EQ(charged_outcome(rel_diff, a, b), charged_outcome(rel_diff_by_runtime, a, b))
                << vo::py_repr(a) << " " << vo::py_repr(b);
            // Allows k more units, from none to three, so that the limit is met at each of the
            // four charged steps in turn.
            for (std::uint64_t k = 0; k < 4; ++k) {
                vo::WorkBudget& budget = vo::work_budget();
                budget.limit = budget.counter + k;
                const auto fast = charged_outcome(rel_diff, a, b);
                // Set again from the current counter, because the first run has moved it; both
                // runs then get the same allowance of k units.
                budget.limit = budget.counter + k;
                const auto full = charged_outcome(rel_diff_by_runtime, a, b);
                // The budget is reached by reference and outlives this loop, so the limit and the
                // flag are reset before the next comparison.
                budget.limit = UINT64_MAX;
                budget.exceeded = false;
                EXPECT_EQ(fast, full) << vo::py_repr(a) << " " << vo::py_repr(b) << " limit after " << k;
            }
        }
}

// Takes a second operand and ignores it, so that a function of one operand fits the pointer type
// charged_outcome expects.
Value abs_of_first(const Value& a, const Value&) { return abs_of(a); }
Value py_abs_of_first(const Value& a, const Value&) { return vo::unwrap(vo::py_abs(a)); }

TEST(AbsOf, AnswersAsPyAbs) {
    for (const Value& x : operand_table())
        EXPECT_EQ(charged_outcome(abs_of_first, x, x), charged_outcome(py_abs_of_first, x, x)) << vo::py_repr(x);
}

Value positive_test(const Value& a, const Value&) { return Value(finite_and_positive(a)); }
// The test as the runtime would write it: the oracle below.
Value positive_test_of_values(const Value& a, const Value&) {
    const bool finite = vo::py_truthy(vo::math::isfinite(a));
    // The && skips the comparison for NaN and infinities, so a Float test that matches in work
    // units must not charge for it there.
    return Value(finite && Value(0) < a);
}

// A Float's test on its double answers, charges and fails at the work limit
// as the test on Values.
TEST(RequirePositive, FloatTestAnswersAsTheTestOnValues) {
    for (const Value& x : operand_table()) {
        EXPECT_EQ(charged_outcome(positive_test, x, x), charged_outcome(positive_test_of_values, x, x))
            << vo::py_repr(x);
        vo::WorkBudget& budget = vo::work_budget();
        // Leaves no units at all, so the first charged step of either version already exceeds the
        // limit.
        budget.limit = budget.counter;
        const auto fast = charged_outcome(positive_test, x, x);
        budget.limit = budget.counter;
        const auto full = charged_outcome(positive_test_of_values, x, x);
        budget.limit = UINT64_MAX;
        budget.exceeded = false;
        EXPECT_EQ(fast, full) << vo::py_repr(x) << " at the work limit";
    }
}

// Takes the dict form of require_positive and turns its thrown refusal into an error the tests can
// compare.
vo::PyResult positive(std::vector<vo::ValuePair> pairs) {
    return vo::run_body([&] { return require_positive(vo::new_dict(pairs)); });
}

TEST(RequirePositive, FirstFailingNameInDictOrder) {
    // Both R2 and R3 would fail; only the earlier one is named, so the message depends on the
    // order of the dict.
    vo::PyResult r = positive({{Value("R1"), Value(1.0)}, {Value("R2"), Value(-1.0)}, {Value("R3"), Value(0.0)}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), vo::PyErr::value("R2 must be positive"));

    // The double() casts are needed because INFINITY is a float, and a braced list of mixed types
    // has no deducible element type.
    for (double bad : {0.0, -0.0, std::nan(""), double(INFINITY), -double(INFINITY), -2.0}) {
        r = positive({{Value("Rin"), Value(bad)}});
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error(), vo::PyErr::value("Rin must be positive")) << bad;
    }
    // An Int zero is refused with the same message as a Float zero.
    r = positive({{Value("n"), Value(0)}});
    EXPECT_EQ(r.error(), vo::PyErr::value("n must be positive"));
}

TEST(RequirePositive, PassingValuesGiveNone) {
    EXPECT_TRUE(positive({})->is_none());
    // There is no smallest accepted size: 5e-324, the least positive double, passes. An empty dict
    // passes too, having no name to refuse.
    EXPECT_TRUE(positive({{Value("a"), Value(5e-324)}, {Value("b"), Value(1e308)}, {Value("c"), Value(3)}})->is_none());
}

TEST(RequirePositive, ANonNumberIsTheRuntimesOwnError) {
    const vo::PyResult r = positive({{Value("R"), Value("ten")}});
    ASSERT_FALSE(r.has_value());
    // Text is a type error, not "R must be positive", so a wrong kind of value is not reported as
    // a refusal to the user.
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Type);
}

TEST(RequirePositive, PairsAsTheyStandFailLikeTheDict) {
    const vo::PyResult r = vo::run_body([] {
        // This form takes names and values without a dict, and must stop at the NaN in R2 before
        // it reaches the negative R3.
        return require_positive({{"R1", Value(1.0)}, {"R2", Value(std::nan(""))}, {"R3", Value(-1.0)}});
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), vo::PyErr::value("R2 must be positive"));
    EXPECT_TRUE(vo::run_body([] { return require_positive({{"C", Value(2)}, {"L", Value(1e-9)}}); })->is_none());
}

// Texts of every length up to 40 and, for each, the texts that differ from
// it in one byte only: each is its own key, found by item and no other.
TEST(Item, TextsOneByteApartAreDifferentKeys) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string base;
        for (std::size_t i = 0; i < n; ++i) base += static_cast<char>('a' + i % 26);
        std::vector<std::string> texts = {base};
        // The base is all lower case, so putting 'Z' at any place makes a new text. For n = 3 the
        // keys are abc, Zbc, aZc and abZ.
        for (std::size_t i = 0; i < n; ++i) {
            std::string t = base;
            t[i] = 'Z';
            texts.push_back(t);
        }
        std::vector<vo::ValuePair> pairs;
        for (std::size_t k = 0; k < texts.size(); ++k) {
            const Value key = key_str(texts[k]);
            ASSERT_EQ(key.as_str(), texts[k]);
            pairs.emplace_back(key, Value(static_cast<int>(k)));
        }
        const Value d = vo::new_dict(pairs);
        for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(item(d, texts[k]).as_int(), static_cast<int>(k)) << texts[k];
        // One byte longer than each stored key, so it cannot match; a lookup that accepted a
        // shared prefix would show here.
        const vo::PyResult missing = vo::run_body([&] { return item(d, base + "?"); });
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().kind, vo::PyErrKind::Key);
    }
}

// item against py_getitem on one table of dicts, other containers and keys:
// the same Value or the same error.
TEST(Item, AnswersAsPyGetitem) {
    const std::vector<std::string_view> keys = {"R", "C", "f", "Vs", "Vp", "gain_db", "phase_deg", "a_long_output_name",
                                                "", "x"};
    // The same names sit at different positions from dict to dict, one dict mixes in keys that are
    // not Str, and the last three entries are not dicts, so position, key kind and container kind
    // all vary.
    const std::vector<Value> containers = {
        dict_of({{"R", Value(1.0)}, {"C", Value(2.0)}, {"f", Value(3.0)}}),
        dict_of({{"f", Value(4.0)}, {"R", Value(5.0)}, {"C", Value(6)}, {"Vs", Value("text")}}),
        dict_of({{"gain_db", Value(-3.0)}, {"phase_deg", Value(-45.0)}, {"a_long_output_name", Value(true)}}),
        dict_of({{"Vp", Value(1.0)}, {"Vs", Value(2.0)}, {"", Value(7.0)}, {"gain_db", Value(8.0)}, {"R", Value(9.0)}}),
        vo::new_dict({{Value(1), Value(1.0)}, {Value("R"), Value(10.0)}, {Value(2.5), Value(3.0)}, {Value("x"), Value(11.0)}}),
        vo::new_empty_dict(0),
        vo::new_list({Value(1.0), Value(2.0)}),
        Value("R"),
        Value(1.0),
    };
    // Errors are compared whole; values need the same kind and the same repr, so an Int 1 does not
    // pass for a Float 1.0.
    auto same = [](const vo::PyResult& a, const vo::PyResult& b) {
        if (a.has_value() != b.has_value()) return false;
        if (!a) return a.error() == b.error();
        return a->kind() == b->kind() && vo::py_repr(*a) == vo::py_repr(*b);
    };
    for (const Value& d : containers)
        for (const std::string_view key : keys) {
            const vo::PyResult got = vo::run_body([&] { return item(d, key); });
            const vo::PyResult want = vo::py_getitem(d, Value(key));
            EXPECT_TRUE(same(got, want)) << vo::py_repr(d) << " [" << key << "]";
        }
}

TEST(DictOf, StrKeysInTheOrderGiven) {
    // The keys are not in alphabetical order, so a dict that sorted them would fail the checks on
    // position.
    const Value d = dict_of({{"vC", Value(1.5)}, {"i", Value(2)}, {"response", Value("underdamped")}});
    const auto pairs = d.as_dict().read();
    ASSERT_EQ(pairs->size(), 3u);
    EXPECT_EQ((*pairs)[0].first.as_str(), "vC");
    EXPECT_EQ((*pairs)[1].first.as_str(), "i");
    EXPECT_EQ((*pairs)[2].first.as_str(), "response");
    EXPECT_EQ((*pairs)[2].second.as_str(), "underdamped");
    EXPECT_EQ(item(d, "i").as_int(), 2);
}

}  // namespace
}  // namespace ee
