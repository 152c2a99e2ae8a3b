// Ordering, sorting, min and max.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_values.h"
#include "vo/pybuiltins.h"
#include "vo/pympf.h"
#include "vo/pyorder.h"
#include "vo/pysym.h"
#include "vo/pybudget.h"
#include "vo/pyops.h"
#include "vo/pyvalue.h"

namespace vo {
namespace {

// Holds n/d as an exact number inside an Expr, so the tables can order expressions that have a
// value.
Value expr_number(long n, long d) { return expr_value(Expr::make_number(BigRational(n, d))); }
// An expression without a numeric value, for rows where the ordering has to fail.
Value symbol(const char* name) { return expr_value(Expr::make_symbol(name)); }

// An Mpf of 117 bits holding 1 + 2^-100, which no double can hold.
Value mpf_just_above_one() {
    // The sum needs 101 bits, from 2^0 down to 2^-100, so it fits the working precision and the
    // addition below is exact.
    MpfValue m(kMpfArithBits);
    mpfr_set_ui(m.get(), 1, MPFR_RNDN);
    mpfr_t tiny;
    // A raw mpfr_t has no destructor, so it needs the mpfr_clear below. The number in m belongs to
    // its MpfValue and is moved into the result.
    mpfr_init2(tiny, kMpfArithBits);
    mpfr_set_ui_2exp(tiny, 1, -100, MPFR_RNDN);
    mpfr_add(m.get(), m.get(), tiny, MPFR_RNDN);
    mpfr_clear(tiny);
    return new_mpf(std::move(m));
}

// Returns its first argument unchanged. As a sort key it leaves the order to the items themselves,
// and as a plain value it stands for something that cannot be ordered.
Value identity_fn() {
    return new_function([](std::span<const Value> args) -> PyResult { return args[0]; });
}

// The kind and repr of a result, or the error's debug form.

std::string show_order(const std::expected<Ordering, PyErr>& r) {
    // Orders and errors both become plain text, so one string column in a table can expect either.
    if (!r) return py_err_debug_fmt(r.error());
    return *r == Ordering::Less ? "Less" : *r == Ordering::Equal ? "Equal" : "Greater";
}

using Op = PyResult (*)(const Value&, const Value&);

// One row calls op(a, b) and compares the shown text, which carries the kind as well as the value.
// A result of 1 in place of True would therefore fail.
struct OpCase {
    const char* what;
    Op op;
    Value a, b;
    std::string expect;
};

TEST(PyOrder, OperatorTable) {
    // NaN answers False against an Int or a Float but is an error against a BigInt or a Fraction.
    // 2.0**70 < 2**70 + 1 shows that a big integer is not rounded first, since as doubles the two
    // would be equal. For the Mpf just above one, "<" sees that 1 is smaller, whereas "<=" rounds
    // it to 1.0 and so finds it not greater than 1.0. Sets compare by inclusion, lists and tuples
    // item by item.
    const std::vector<OpCase> cases = {
        {"1 < 2.5", py_lt, Value(1), Value(2.5), "bool:True"},
        {"True <= 1", py_le, Value(true), Value(1), "bool:True"},
        {"2**70 < 1e30 exactly", py_lt, big2(70), Value(1e30), "bool:True"},
        // The exact value of the double is a little above 1/3.
        {"1/3 < 0.3333333333333333", py_lt, frac(1, 3), Value(0.3333333333333333), "bool:False"},
        {"NaN < 1 is simply false", py_lt, Value(kNan), Value(1), "bool:False"},
        {"NaN <= 1 is simply false", py_le, Value(kNan), Value(1), "bool:False"},
        {"NaN < NaN", py_lt, Value(kNan), Value(kNan), "bool:False"},
        {"NaN against a BigInt", py_lt, Value(kNan), big2(70), "Unsupported(\"nan\")"},
        {"a Fraction against NaN", py_le, frac(1, 2), Value(kNan), "Unsupported(\"nan\")"},
        {"2**70 < 'a'", py_lt, big2(70), Value("a"), "Type(\"unsupported operand for <\")"},
        {"Fraction <= 'a' names < too", py_le, frac(1, 2), Value("a"), "Type(\"unsupported operand for <\")"},
        {"a Fraction against a complex", py_lt, frac(1, 2), Value::complex(1, 0), "Type(\"unsupported operand for <\")"},
        {"set < 1", py_lt, set({Value(1)}), Value(1), "Type(\"unsupported operand for <\")"},
        {"1 < set", py_lt, Value(1), set({Value(1)}), "Type(\"unsupported operand for <\")"},
        {"set <= list", py_le, set({Value(1)}), list({Value(1)}), "Type(\"unsupported operand for <=\")"},
        {"{1} < {1, 2}", py_lt, set({Value(1)}), set({Value(1), Value(2)}), "bool:True"},
        {"{1, 2} < {1, 2}", py_lt, set({Value(1), Value(2)}), set({Value(1), Value(2)}), "bool:False"},
        {"{1, 2} <= {2, 1}", py_le, set({Value(1), Value(2)}), set({Value(2), Value(1)}), "bool:True"},
        {"{} <= {1}", py_le, set({}), set({Value(1)}), "bool:True"},
        {"[1, 2] < [1, 2, 0]", py_lt, list({Value(1), Value(2)}), list({Value(1), Value(2), Value(0)}), "bool:True"},
        {"(1, 2) < (1, 3)", py_lt, tuple({Value(1), Value(2)}), tuple({Value(1), Value(3)}), "bool:True"},
        {"(1, 2) < [1, 3]", py_lt, tuple({Value(1), Value(2)}), list({Value(1), Value(3)}), "Type(\"'<' not supported\")"},
        {"[1, 'a'] < [1, 2]", py_lt, list({Value(1), Value("a")}), list({Value(1), Value(2)}), "Type(\"'<' not supported\")"},
        {"[1, 2] <= [1, 2]", py_le, list({Value(1), Value(2)}), list({Value(1), Value(2)}), "bool:True"},
        {"'B' < 'a' in byte order", py_lt, Value("B"), Value("a"), "bool:True"},
        {"'' < 'a'", py_lt, Value(""), Value("a"), "bool:True"},
        {"'z' < 'é' (a lead byte above ASCII)", py_lt, Value("z"), Value("\xc3\xa9"), "bool:True"},
        {"'ab' <= 'a'", py_le, Value("ab"), Value("a"), "bool:False"},
        {"'a' < 1", py_lt, Value("a"), Value(1), "Type(\"'<' not supported\")"},
        {"None < None", py_lt, Value::none(), Value::none(), "Type(\"'<' not supported\")"},
        {"1j < 2j", py_lt, Value::complex(0, 1), Value::complex(0, 2), "Type(\"'<' not supported\")"},
        {"2.0**70 < 2**70 + 1 exactly", py_lt, Value(std::ldexp(1.0, 70)), bigint_to_value(pow2(70) + 1), "bool:True"},
        {"2**70 <= 2.0**70", py_le, big2(70), Value(std::ldexp(1.0, 70)), "bool:True"},
        {"1/3 < +inf", py_lt, frac(1, 3), Value(kInf), "bool:True"},
        {"-inf <= 2**70", py_le, Value(-kInf), big2(70), "bool:True"},
        {"Expr 1/2 < 1", py_lt, expr_number(1, 2), Value(1), "bool:True"},
        {"Expr 1/2 <= 0.25", py_le, expr_number(1, 2), Value(0.25), "bool:False"},
        {"a free symbol does not order", py_lt, symbol("x"), Value(1),
         "Type(\"Cannot convert expression to float\")"},
        // < compares an Mpf at its own precision, <= as doubles.
        {"1 < mpf(1 + 2^-100)", py_lt, Value(1), mpf_just_above_one(), "bool:True"},
        {"mpf(1 + 2^-100) <= 1.0 as doubles", py_le, mpf_just_above_one(), Value(1.0), "bool:True"},
        {"mpf(1 + 2^-100) < 1.0", py_lt, mpf_just_above_one(), Value(1.0), "bool:False"},
        {"mpf NaN < 1", py_lt, mpf_from_double(kNan), Value(1), "bool:False"},
        {"mpf < 'a' is false, not an error", py_lt, mpf_from_double(1.0), Value("a"), "bool:False"},
        {"mpf <= 'a'", py_le, mpf_from_double(1.0), Value("a"), "Unsupported(\"nan or not a number\")"},
        {"mpf <= Fraction at arbitrary precision", py_le, mpf_from_double(0.5), frac(1, 2), "bool:True"},
        {"mpf NaN <= Fraction", py_le, mpf_from_double(kNan), frac(1, 2), "Unsupported(\"nan or not a number\")"},
    };
    for (const OpCase& c : cases) EXPECT_EQ(show(c.op(c.a, c.b)), c.expect) << c.what;
}

TEST(PyOrder, CompareTable) {
    struct Case {
        const char* what;
        Value a, b;
        std::string expect;
    };
    // 2**53 + 1 is the first positive integer that no double holds. It lies halfway between two
    // doubles and rounds to the even one, 2**53, hence the Equal in the table.
    const std::int64_t big_int = (std::int64_t{1} << 53) + 1;
    // py_compare reports NaN as an error even between two Floats, where the operators in the table
    // above just answer False. For lists the first differing pair decides before the lengths
    // count, so ['b'] is greater than ['a', 'z'].
    const std::vector<Case> cases = {
        {"False < True", Value(false), Value(true), "Less"},
        // An Int is rounded to the nearest double against a Float.
        {"2**53 + 1 against 2.0**53", Value(big_int), Value(9007199254740992.0), "Equal"},
        {"NaN against 1.0", Value(kNan), Value(1.0), "Unsupported(\"nan\")"},
        {"1.0 against NaN", Value(1.0), Value(kNan), "Unsupported(\"nan\")"},
        {"2**70 against 2.0**70", big2(70), Value(std::ldexp(1.0, 70)), "Equal"},
        {"Fraction(1, 2) against True", frac(1, 2), Value(true), "Less"},
        {"+inf against a Fraction", Value(kInf), frac(7, 2), "Greater"},
        {"mpf against a str", mpf_from_double(1.0), Value("a"), "Unsupported(\"nan or not a number\")"},
        {"[] against []", list({}), list({}), "Equal"},
        {"['b'] against ['a', 'z']", list({Value("b")}), list({Value("a"), Value("z")}), "Greater"},
        {"a dict", new_dict({}), new_dict({}), "Type(\"'<' not supported\")"},
        {"a function", identity_fn(), identity_fn(), "Type(\"'<' not supported\")"},
    };
    // Both values go straight to py_compare, with no operator in between, so the rows pin the
    // three-way result itself.
    for (const Case& c : cases) EXPECT_EQ(show_order(py_compare(c.a, c.b)), c.expect) << c.what;
}

// Over a grid of orderable numbers, the comparison is antisymmetric and the
// two operators agree with it.
TEST(PyOrder, NumbersOrderConsistentlyOverAGrid) {
    // NaN is left out because it has no order. False, 0 and -0.0 are equal to each other, so the
    // Equal branch is tested across kinds too. Each Int here has an exact double, so the rounding
    // of Int against Float cannot upset the order of the sorted grid further down.
    const std::vector<Value> grid = {
        Value(false), Value(true), Value(-3), Value(0), Value(7), Value(-0.0), Value(0.5), Value(-2.75),
        Value(kInf), Value(-kInf), Value(1e300), big2(64), bigint_to_value(-pow2(80)), frac(1, 3), frac(-7, 2),
        expr_number(5, 2), Value(std::numeric_limits<std::int64_t>::min()), Value(9007199254740993.0),
    };
    for (const Value& a : grid) {
        // The inner loop also pairs each value with itself. The sign check then demands Equal, as
        // zero is the one number that is its own negative.
        for (const Value& b : grid) {
            auto ab = py_compare(a, b);
            auto ba = py_compare(b, a);
            ASSERT_TRUE(ab && ba) << py_repr(a) << " , " << py_repr(b);
            // Relies on Less and Greater casting to opposite integers and on Equal casting to
            // zero.
            EXPECT_EQ(static_cast<int>(*ab), -static_cast<int>(*ba)) << py_repr(a) << " , " << py_repr(b);
            EXPECT_EQ(show(py_lt(a, b)), *ab == Ordering::Less ? "bool:True" : "bool:False")
                << py_repr(a) << " < " << py_repr(b);
            // "<=" must be true for both Less and Equal, so it is tested as the opposite of
            // Greater.
            EXPECT_EQ(show(py_le(a, b)), *ab != Ordering::Greater ? "bool:True" : "bool:False")
                << py_repr(a) << " <= " << py_repr(b);
        }
    }
    // Sorting the whole grid puts many kinds into a single sort. It is enough to check neighbours,
    // since a break in the order has to show between two adjacent items.
    PyResult sorted = py_sorted(new_list(grid), false);
    ASSERT_TRUE(sorted);
    const auto items = sorted->as_list().read();
    for (std::size_t i = 1; i < items->size(); ++i)
        EXPECT_NE(py_compare((*items)[i - 1], (*items)[i]).value(), Ordering::Greater) << i;
}

TEST(PyOrder, BudgetChargedByOperatorsAndMinMaxNotBySorting) {
    // The counter is shared and keeps running, so the test compares it with a value read just
    // before and not with zero.
    WorkBudget& b = work_budget();
    std::uint64_t before = b.counter;
    // The bare comparison is free, while each operator below costs one unit whatever the kinds of
    // its operands.
    ASSERT_TRUE(py_compare(Value(1), Value(2)));
    EXPECT_EQ(b.counter, before);

    ASSERT_TRUE(py_lt(Value(1), Value(2)));
    ASSERT_TRUE(py_le(Value("a"), Value("b")));
    EXPECT_EQ(b.counter, before + 2);

    std::vector<Value> items;
    // 7 and 40 have no common factor, so i * 7 % 40 runs through 0 to 39 once each in mixed order.
    // The sorts therefore have real work to do and there are no ties.
    for (int i = 0; i < 40; ++i) items.push_back(Value((i * 7) % 40));
    before = b.counter;
    ASSERT_TRUE(py_sorted(list(items), false));
    ASSERT_TRUE(py_sorted_key(list(items), identity_fn(), true));
    EXPECT_EQ(b.counter, before);

    // One comparison per candidate after the first.
    before = b.counter;
    const Value all = list(items);
    // A span of one Value means min or max of a single argument, which is then iterated. The 40
    // items of the list are the candidates, not the list itself.
    ASSERT_TRUE(py_min_max(std::span<const Value>(&all, 1), true));
    EXPECT_EQ(b.counter, before + 39);
}

TEST(PyOrder, WorkLimitInsideMin) {
    BudgetGuard guard;
    WorkBudget& b = work_budget();
    std::vector<Value> items;
    for (int i = 0; i < 100; ++i) items.push_back(Value(100 - i));
    const Value all = list(items);
    // The limit is set relative to the running counter. A hundred items need 99 comparisons, so a
    // budget of 50 more units runs out partway through the list.
    b.limit = b.counter + 50;
    EXPECT_EQ(show(py_min_max(std::span<const Value>(&all, 1), false)), "Unsupported(\"work limit\")");
    // Besides the returned error, the shared budget remembers that the limit was hit.
    EXPECT_TRUE(b.exceeded);
}

TEST(PyOrder, SortedTable) {
    struct Case {
        const char* what;
        PyResult result;
        std::string expect;
    };
    const Value three = list({Value(3), Value(1), Value(2)});
    // 1 and 1.0 compare equal but print differently, which makes the order of equal items visible
    // in the expected text.
    const Value int_then_float = list({Value(1), Value(1.0)});
    // An integer cannot be called, so it serves as a bad key. Over an empty list it goes
    // unnoticed, because no item asks for its key.
    const Value five = Value(5);
    // The results are computed while the table is built and only looked at in the loop afterwards.
    // In the mixed row 0.25 comes before 1/3, then True as 1, then 2**64, so one sort crosses four
    // kinds. A list that is a prefix of another sorts first, as [1] does before [1, 5].
    const std::vector<Case> cases = {
        {"sorted", py_sorted(three, false), "list:[1, 2, 3]"},
        {"sorted reverse", py_sorted(three, true), "list:[3, 2, 1]"},
        // Reverse flips the stable result, so equal items swap.
        {"[1, 1.0] reverse", py_sorted(int_then_float, true), "list:[1.0, 1]"},
        // With a key, reverse flips each comparison, so equal keys keep their order.
        {"[1, 1.0] key reverse", py_sorted_key(int_then_float, identity_fn(), true), "list:[1, 1.0]"},
        {"[1.0, NaN]", py_sorted(list({Value(1.0), Value(kNan)}), false), "Unsupported(\"nan\")"},
        {"[1, 'a']", py_sorted(list({Value(1), Value("a")}), false), "Type(\"'<' not supported\")"},
        {"a str gives its characters", py_sorted(Value("cab"), false), "list:['a', 'b', 'c']"},
        {"a dict gives its keys", py_sorted(new_dict({{Value(2), Value("x")}, {Value(1), Value("y")}}), false),
         "list:[1, 2]"},
        {"not iterable", py_sorted(Value(3), false), "Type(\"object is not iterable\")"},
        {"empty with a bad key", py_sorted_key(list({}), five, false), "list:[]"},
        {"a bad key", py_sorted_key(three, five, false), "Type(\"object is not callable\")"},
        {"mixed exact and float", py_sorted(list({frac(1, 3), Value(0.25), big2(64), Value(true)}), false),
         "list:[0.25, Fraction(1, 3), True, 18446744073709551616]"},
        {"lists of lists", py_sorted(list({list({Value(2)}), list({Value(1), Value(5)}), list({Value(1)})}), false),
         "list:[[1], [1, 5], [2]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.result), c.expect) << c.what;
}

TEST(PyOrder, KeyErrorStopsAtOnceAndKeysAreComputedInOrder) {
    // Records each argument the key receives. The lambda holds a reference to it, so it has to
    // outlive the key.
    std::vector<std::int64_t> seen;
    const Value key = new_function([&seen](std::span<const Value> args) -> PyResult {
        seen.push_back(args[0].as_int());
        // The second item fails on purpose, and the 3 after it must not show up in the record.
        if (args[0].as_int() == 2) return std::unexpected(PyErr::value("bad item"));
        return py_neg(args[0]);
    });
    EXPECT_EQ(show(py_sorted_key(list({Value(1), Value(2), Value(3)}), key, false)), "Value(\"bad item\")");
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));

    seen.clear();
    // The keys are -1, -3 and 0, so the sorted order is 3, 1, 0. The record still shows input
    // order with one call an item, however many comparisons the sort makes.
    EXPECT_EQ(show(py_sorted_key(list({Value(1), Value(3), Value(0)}), key, false)), "list:[3, 1, 0]");
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3, 0}));
}

// Sorting is stable on both sides of the switch from insertion to merge sort.
TEST(PyOrder, StableAcrossSizes) {
    // The seed is fixed, so each run sorts the same data and a failure can be repeated.
    std::mt19937 rng(12345);
    // The sizes crowd around 20 and 64 and also take in very short lists and one much longer one.
    for (int n : {2, 3, 19, 20, 21, 22, 40, 63, 64, 65, 257}) {
        std::vector<std::pair<int, int>> expected;
        std::vector<Value> items;
        for (int i = 0; i < n; ++i) {
            // With seven possible keys the longer lists are full of ties: among 65 items at least
            // ten must share a key. Without ties the test would say nothing about stability.
            const int k = static_cast<int>(rng() % 7);
            // The second number is the input position, so it tells items with equal keys apart.
            expected.emplace_back(k, i);
            items.push_back(tuple({Value(k), Value(i)}));
        }
        // The standard library's stable sort gives the reference. It compares keys alone and
        // leaves the positions as they fall.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        // The key picks the first number of the tuple. Sorting the tuples whole would order ties
        // by position and so hide an unstable sort.
        const Value first = new_function([](std::span<const Value> args) -> PyResult {
            return args[0].as_tuple().items[0];
        });
        PyResult sorted = py_sorted_key(list(items), first, false);
        ASSERT_TRUE(sorted) << n;
        const auto got = sorted->as_list().read();
        // The length has to match before the loop below may index the result.
        ASSERT_EQ(got->size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ((*got)[i].as_tuple().items[0].as_int(), expected[i].first) << n;
            EXPECT_EQ((*got)[i].as_tuple().items[1].as_int(), expected[i].second) << n;
        }
        // Reversed by key: equal keys keep their input order.
        PyResult reversed = py_sorted_key(list(items), first, true);
        ASSERT_TRUE(reversed);
        // This starts from the list already sorted upwards, where ties stand in input order. A
        // stable sort by falling key keeps them so, which gives the same reference as sorting the
        // original list.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        const auto rgot = reversed->as_list().read();
        // The position alone identifies an item, so it is enough to compare that.
        for (int i = 0; i < n; ++i) EXPECT_EQ((*rgot)[i].as_tuple().items[1].as_int(), expected[i].second) << n;
    }
}

// A failed comparison does not stop the sort; its error comes after it.
TEST(PyOrder, LongSortWithAFailureStillFails) {
    // Thirty falling integers make the sort move many items, and the None at the end cannot be
    // compared with any of them. The error must survive all the comparisons that succeed.
    std::vector<Value> items;
    for (int i = 0; i < 30; ++i) items.push_back(Value(30 - i));
    items.push_back(Value::none());
    EXPECT_EQ(show(py_sorted(list(items), false)), "Type(\"'<' not supported\")");
}

TEST(PyOrder, ListSortInPlace) {
    // Copying the Value copies a reference to the same list. The sorted order must therefore show
    // through the alias, which proves that the list was changed in place and not replaced.
    const Value xs = list({Value(3), Value(1), Value(2)});
    const Value alias = xs;
    // An empty optional means sorting without a key. The call returns None, so its effect can be
    // seen only in the list.
    EXPECT_EQ(show(py_list_sort(xs, std::nullopt)), "NoneType:None");
    EXPECT_EQ(py_repr(alias), "[1, 2, 3]");

    // Negated keys turn the order round, so 3, with key -3, comes first.
    const Value neg = new_function([](std::span<const Value> args) -> PyResult { return py_neg(args[0]); });
    EXPECT_EQ(show(py_list_sort(xs, neg)), "NoneType:None");
    EXPECT_EQ(py_repr(alias), "[3, 2, 1]");

    // A failing sort leaves the list as it was.
    const Value mixed = list({Value(2), Value("a"), Value(1)});
    EXPECT_EQ(show(py_list_sort(mixed, std::nullopt)), "Type(\"'<' not supported\")");
    EXPECT_EQ(py_repr(mixed), "[2, 'a', 1]");

    // A tuple cannot be changed in place, so it is refused even though it holds a single item and
    // would need no sorting.
    EXPECT_EQ(show(py_list_sort(tuple({Value(1)}), std::nullopt)), "Type(\"sort of a non-list\")");
}

TEST(PyOrder, MinMaxTable) {
    struct Case {
        const char* what;
        PyResult result;
        std::string expect;
    };
    // The single arguments are named variables because a span of one needs an object to point at
    // for as long as the call runs.
    const Value empty = list({});
    const Value one = list({Value(7)});
    const Value int_float = list({Value(1), Value(1.0)});
    const Value float_int = list({Value(1.0), Value(1)});
    const Value three = Value(3);
    const Value five = Value(5);
    const std::vector<Value> args = {Value(4), Value(2.5), Value(9)};
    // The lengths are 2, 1, 3 and 2, so by length the longest and the shortest word are both
    // unique. The row with "xy" and "ab" covers a tie.
    const Value words = list({Value("bb"), Value("a"), Value("ccc"), Value("dd")});
    const Value length = new_function([](std::span<const Value> a) -> PyResult { return py_len(a[0]); });
    // Both min and max are expected to report an empty sequence with this one text.
    const std::string empty_msg = "Value(\"min() arg is an empty sequence\")";
    // The empty check comes before the key is used, so a bad key over an empty list gives the
    // empty message. With one item the key is called although there is nothing to compare, and the
    // bad key then shows.
    const std::vector<Case> cases = {
        {"min of empty", py_min_max(std::span<const Value>(&empty, 1), false), empty_msg},
        {"max of empty", py_min_max(std::span<const Value>(&empty, 1), true), empty_msg},
        {"min of empty with key 5", py_min_max_key(empty, five, false), empty_msg},
        {"min of one item with key 5", py_min_max_key(one, five, false), "Type(\"object is not callable\")"},
        {"min(3)", py_min_max(std::span<const Value>(&three, 1), false), "Type(\"object is not iterable\")"},
        // The first of equals wins, for min and max alike.
        {"max([1, 1.0])", py_min_max(std::span<const Value>(&int_float, 1), true), "int:1"},
        {"min([1.0, 1])", py_min_max(std::span<const Value>(&float_int, 1), false), "float:1.0"},
        {"min(4, 2.5, 9)", py_min_max(args, false), "float:2.5"},
        {"max(4, 2.5, 9)", py_min_max(args, true), "int:9"},
        {"max by len keeps the earliest", py_min_max_key(words, length, true), "str:'ccc'"},
        {"min by len", py_min_max_key(words, length, false), "str:'a'"},
        {"max of two by len ties", py_min_max_key(list({Value("xy"), Value("ab")}), length, true), "str:'xy'"},
        {"min of a str", py_min_max(std::span<const Value>(&words, 1), false), "str:'a'"},
        {"min of mixed kinds", py_min_max(std::vector<Value>{Value(1), Value("a")}, false),
         "Type(\"'<' not supported\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.result), c.expect) << c.what;
}

// min and max as a fold of py_lt over the candidates: what Floats answer
// by their own loop.
PyResult min_max_by_lt(std::span<const Value> xs, bool is_max) {
    if (xs.empty()) return std::unexpected(PyErr::value("min() arg is an empty sequence"));
    std::size_t best = 0;
    for (std::size_t i = 1; i < xs.size(); ++i) {
        // Max asks whether the best so far is less than the candidate, min asks the reverse. Both
        // tests are strict, so the earlier of two equals stays. Any comparison with NaN is False,
        // so a leading NaN is kept and a later one is passed over: the max of 1.0, NaN, 3.0 is
        // 3.0.
        PyResult less = is_max ? py_lt(xs[best], xs[i]) : py_lt(xs[i], xs[best]);
        // A failed comparison ends the fold with its error, before as_bool() could be read.
        if (!less) return less;
        if (less->as_bool()) best = i;
    }
    return xs[best];
}

// Which candidate came back (its kind and bits, so -0.0 and 0.0 differ) or
// the error, and the units charged.
std::pair<std::string, std::uint64_t> min_max_outcome(const std::function<PyResult()>& run) {
    // Just the difference is returned, so runs made one after another on the same growing counter
    // can be compared.
    const std::uint64_t before = work_budget().counter;
    const PyResult r = run();
    std::string out = show(r);
    if (r && r->is_float()) {
        std::uint64_t bits;
        const double d = r->as_float();
        // Copying the bytes gives the bit pattern without a forbidden pointer cast. As an integer
        // a NaN equals itself, which it would not do as a double.
        std::memcpy(&bits, &d, sizeof bits);
        out += '/';
        out += std::to_string(bits);
    }
    return {out, work_budget().counter - before};
}

TEST(PyOrder, MinMaxOfFloatsAnswersAsTheFoldByLessThan) {
    // The all-Float rows cover ties, both zeros, NaN in each place of three and the extremes. Of
    // the others, the largest Int against 9.223372036854776e18, which is 2**63, is a tie after
    // rounding, so the first of the two has to come back.
    const std::vector<std::vector<Value>> tables = {
        {Value(1.5)},
        {Value(1.0), Value(2.0)},
        {Value(2.0), Value(1.0), Value(2.0)},
        {Value(0.0), Value(-0.0)},
        {Value(-0.0), Value(0.0)},
        {Value(kNan), Value(1.0), Value(-1.0)},
        {Value(1.0), Value(kNan), Value(3.0)},
        {Value(1.0), Value(3.0), Value(kNan)},
        {Value(-kInf), Value(kInf), Value(1e308), Value(5e-324)},
        {Value(1e-300), Value(0.5), Value(0.25)},
        // Not all Floats: the full path.
        {Value(1.0), Value(2)},
        {Value(true), Value(0.5)},
        {Value(1.0), big2(80)},
        {Value(1.0), frac(1, 3)},
        {Value(1.0), Value::complex(0.0, 1.0)},
        {Value(1.0), Value("a")},
        {Value(std::numeric_limits<std::int64_t>::max()), Value(9.223372036854776e18)},
        {},
    };
    BudgetGuard guard;
    for (const std::vector<Value>& xs : tables) {
        for (const bool is_max : {false, true}) {
            const Value as_list = list(xs);
            // The fold gives both the answer and its price. Equality of the pairs therefore
            // demands the same choice and the same number of units charged.
            const auto expected = min_max_outcome([&] { return min_max_by_lt(xs, is_max); });
            // Several arguments (none at all is the full path's own error).
            if (xs.size() > 1) {
                // A lone Float as the sole argument would be taken as the thing to iterate and
                // refused, so tables with one item are tested just in list form.
                EXPECT_EQ(min_max_outcome([&] { return py_min_max(xs, is_max); }), expected)
                    << show(as_list) << " max " << is_max;
            }
            EXPECT_EQ(min_max_outcome([&] { return py_min_max(std::span<const Value>(&as_list, 1), is_max); }),
                      expected)
                << show(as_list) << " max " << is_max;
            // The work limit falls on each comparison in turn.
            for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
                // The limit leaves k units and is set anew before each of the three runs, because
                // every run moves the counter. Writing the loop bound as k + 1 < size also keeps
                // the empty table from wrapping below zero.
                work_budget().limit = work_budget().counter + k;
                const auto limited = min_max_outcome([&] { return min_max_by_lt(xs, is_max); });
                work_budget().limit = work_budget().counter + k;
                const auto fast = min_max_outcome([&] { return py_min_max(xs, is_max); });
                work_budget().limit = work_budget().counter + k;
                const auto from_list =
                    min_max_outcome([&] { return py_min_max(std::span<const Value>(&as_list, 1), is_max); });
                EXPECT_EQ(fast, limited) << show(as_list) << " limit after " << k;
                EXPECT_EQ(from_list, limited) << show(as_list) << " limit after " << k;
            }
            // Lifts the limit and clears the flag, so that the next round begins with an open
            // budget.
            work_budget().limit = UINT64_MAX;
            work_budget().exceeded = false;
        }
    }
}

TEST(PyOrder, IdentityTable) {
    // Named values let a row pass the same object twice. Writing the expression out twice makes
    // two objects with equal contents.
    const Value xs = list({Value(1)});
    const Value text = Value("abc");
    const Value big = big2(70);
    struct Case {
        const char* what;
        Value a, b;
        bool expect;
    };
    // Integers from -5 to 256 are identical whenever they are equal, as in CPython, and the rows
    // at -6 and 257 fix both ends of that range. True and 1 are equal but of different kinds, so
    // they are not the same object. The BigInt row passes one variable twice and still expects
    // false.
    const std::vector<Case> cases = {
        {"5 is 5", Value(5), Value(5), true},
        {"-5 is -5", Value(-5), Value(-5), true},
        {"256 is 256", Value(256), Value(256), true},
        {"257 is 257", Value(257), Value(257), false},
        {"-6 is -6", Value(-6), Value(-6), false},
        {"1.0 is 1.0", Value(1.0), Value(1.0), false},
        {"None is None", Value::none(), Value::none(), true},
        {"True is True", Value(true), Value(true), true},
        {"True is 1", Value(true), Value(1), false},
        {"a list is itself", xs, xs, true},
        {"a list is not an equal copy", xs, list({Value(1)}), false},
        {"a str is itself", text, text, true},
        {"equal strs are two objects", text, Value("abc"), false},
        {"a BigInt is not even itself", big, big, false},
    };
    for (const Case& c : cases) EXPECT_EQ(py_is(c.a, c.b), c.expect) << c.what;
}

}  // namespace
}  // namespace vo
