// The two-level minimiser and the sum-of-products analysis, and the two
// capabilities built on them, minterms_to_sop and truth_table_sop.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic_support.h"
#include "procedures/logic/logic.h"
#include "procedures/logic/minimise.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"

namespace ee {
namespace {

using namespace logic_test;
using vo::Value;

// Checks two-level logic minimisation at three depths: direct calls to the minimiser and analyser,
// dispatched calls by capability name, and the check that weighs a truth table's outputs. Small
// builders turn C++ literals into runtime values, and the direct calls run inside run_body, so a
// failure comes back as a result that can be compared as text. Rows are numbered with the first
// variable as the highest bit, so row 1 of two variables is A'·B. The tests share one work budget,
// which the work test must put back as it found it.
Value ints(std::initializer_list<std::int64_t> rows) {
    std::vector<Value> items;
    for (std::int64_t r : rows) items.emplace_back(r);
    return vo::new_list(std::move(items));
}

// The names travel as one string with a character per variable, so 2 gives "AB". substr stops at
// the end of "ABCD", so a count above 4 still yields only four names.
Value names(std::int64_t n) { return Value(std::string("ABCD").substr(0, static_cast<std::size_t>(n))); }

// Runs the minimiser and flattens either outcome to one string, the printed dictionary or "error:
// " plus the message, so a table row needs a single comparison. The first list holds the minterms,
// the second the don't-cares.
std::string minimal(std::int64_t n, std::initializer_list<std::int64_t> ms, std::initializer_list<std::int64_t> ds) {
    const vo::PyResult r = vo::run_body([&] { return minimize_sop(Value(n), names(n), ints(ms), ints(ds)); });
    return r ? vo::py_repr(*r) : "error: " + r.error().message;
}

// Builds the expected text through the same dictionary printing as the answer. The comparison
// therefore also fixes the order of the keys and that both counts are floats, 1.0 and not 1.
std::string result(const char* sop, double terms, double literals) {
    return vo::py_repr(vo::new_dict({{Value("minimal_sop"), Value(sop)},
                                     {Value("terms"), Value(terms)},
                                     {Value("literals"), Value(literals)}}));
}

TEST(LogicMinimiser, Table) {
    EXPECT_EQ(minimal(2, {}, {}), result("0", 0.0, 0.0));
    // Don't-cares alone need no cover, so the sum stays "0" with no terms even though rows 1 and 2
    // could be taken as true.
    EXPECT_EQ(minimal(2, {}, {1, 2}), result("0", 0.0, 0.0));
    // The constant 1 counts as one term without literals, whereas "0" counts as no term at all.
    EXPECT_EQ(minimal(2, {0, 1, 2, 3}, {}), result("1", 1.0, 0.0));
    EXPECT_EQ(minimal(2, {0, 1}, {2, 3}), result("1", 1.0, 0.0));
    EXPECT_EQ(minimal(1, {0}, {}), result("A'", 1.0, 1.0));
    EXPECT_EQ(minimal(1, {1}, {}), result("A", 1.0, 1.0));
    EXPECT_EQ(minimal(1, {0, 1}, {}), result("1", 1.0, 0.0));
    EXPECT_EQ(minimal(2, {1, 2, 3}, {}), result("A + B", 2.0, 2.0));  // two essential primes, sorted
    // Row 1 (01) and don't-care row 3 (11) differ only in A, so they merge and A drops out,
    // leaving B. Without the don't-care the next case keeps both literals.
    EXPECT_EQ(minimal(2, {1}, {3}), result("B", 1.0, 1.0));
    EXPECT_EQ(minimal(2, {1}, {}), result("A'·B", 1.0, 2.0));
    // Six non-essential primes; of the two 3-term covers the one with (0, 1) wins.
    EXPECT_EQ(minimal(3, {0, 1, 2, 5, 6, 7}, {}), result("A'·B' + A·C + B·C'", 3.0, 6.0));
    // A'·B·D covers 5 and 7, B'·C' covers 0, 1, 8 and 9, and C·D' covers 2, 6, 10 and 14. That
    // makes 3 + 2 + 2 = 7 literals.
    EXPECT_EQ(minimal(4, {0, 1, 2, 5, 6, 7, 8, 9, 10, 14}, {}), result("A'·B·D + B'·C' + C·D'", 3.0, 7.0));
    // Repeats and a row that is both count once, as a minterm.
    EXPECT_EQ(minimal(2, {1, 1, 3}, {3}), result("B", 1.0, 1.0));
}

TEST(LogicMinimiser, FourVariableEdges) {
    const std::initializer_list<std::int64_t> every = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(minimal(4, every, {}), result("1", 1.0, 0.0));
    EXPECT_EQ(minimal(4, {}, every), result("0", 0.0, 0.0));
    // One minterm is enough to turn the all-don't-care answer "0" into "1": row 15 must be
    // covered, and the widest product that does so spans all sixteen rows.
    EXPECT_EQ(minimal(4, {15}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), result("1", 1.0, 0.0));
    // Odd parity: every minterm is its own essential prime.
    EXPECT_EQ(minimal(4, {1, 2, 4, 7, 8, 11, 13, 14}, {}),
              result("A'·B'·C'·D + A'·B'·C·D' + A'·B·C'·D' + A'·B·C·D + A·B'·C'·D' + A·B'·C·D + A·B·C'·D + A·B·C·D'",
                     8.0, 32.0));
    // Only row 15 is false, so a single zero bit makes a row true. Each term is essential: row 7
    // (0111), for example, is covered by A' alone.
    EXPECT_EQ(minimal(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}),
              result("A' + B' + C' + D'", 4.0, 4.0));
    // Rows 0, 2, 8 and 10 have B and D both 0, and rows 5, 7, 13 and 15 have both 1. Don't-cares
    // 1, 6 and 12 may widen a product but need no cover, so they must add no term here.
    EXPECT_EQ(minimal(4, {0, 2, 5, 7, 8, 10, 13, 15}, {1, 6, 12}), result("B'·D' + B·D", 2.0, 4.0));
    // A cycle of eight primes, none essential: of its two 4-term covers the
    // one whose list of primes is smaller wins.
    EXPECT_EQ(minimal(4, {0, 1, 5, 7, 15, 14, 10, 8}, {}), result("A'·B'·C' + A'·B·D + A·B'·D' + A·B·C", 4.0, 12.0));
}

// The work a minimisation takes is that of the runtime operations it stands
// for, so a budget one unit short refuses it and an exact one lets it finish.
TEST(LogicMinimiser, ChargesTheWorkOfItsRuntimeOperations) {
    struct Case {
        std::int64_t n;
        std::initializer_list<std::int64_t> ms;
        std::initializer_list<std::int64_t> ds;
        std::uint64_t units;
    };
    // Cost follows the search for a cover more than the number of rows: the two functions without
    // an essential prime take 306 and 1213 units for six and eight minterms, while the ten-minterm
    // one takes 204. A change to the algorithm that keeps every answer can still break these
    // figures.
    const Case cases[] = {
        {2, {}, {}, 2},
        {3, {0, 1, 2, 5, 6, 7}, {}, 306},
        {4, {0, 1, 2, 5, 6, 7, 8, 9, 10, 14}, {}, 204},
        {4, {0, 2, 5, 7, 8, 10, 13, 15}, {1, 6, 12}, 196},
        {4, {0, 1, 5, 7, 15, 14, 10, 8}, {}, 1213},
    };
    for (const Case& c : cases) {
        // Taken by reference, because the limit set below has to act on the budget the minimiser
        // itself charges.
        vo::WorkBudget& budget = vo::work_budget();
        const std::uint64_t before = budget.counter;
        // rfind with position 0 only tests the start of the text, so npos means that the run did
        // not report an error. This first run is unrestricted and measures the cost.
        EXPECT_EQ(minimal(c.n, c.ms, c.ds).rfind("error", 0), std::string::npos);
        EXPECT_EQ(budget.counter - before, c.units);
        // The counter keeps running across calls, so a limit is set relative to its present value.
        // For the first case, costing 2 units, this leaves room for 1.
        budget.limit = budget.counter + c.units - 1;
        EXPECT_EQ(minimal(c.n, c.ms, c.ds), "error: work limit");
        // Computed afresh because the refused run has moved the counter too. The limit is now
        // exactly reachable, which shows that spending the last unit is allowed.
        budget.limit = budget.counter + c.units;
        EXPECT_EQ(minimal(c.n, c.ms, c.ds).rfind("error", 0), std::string::npos);
        // The budget outlives this loop. Left in place, the limit would already be used up and the
        // next case's measuring run, or a later test, would be refused.
        budget.limit = UINT64_MAX;
        budget.exceeded = false;
    }
}

TEST(LogicMinimiser, PrimesOfTheWorkedExample) {
    // Each prime is a pair of value and mask, where a mask bit marks a variable that is free and
    // is 0 in the value. So (1, 4) is row 001 with A free, covering rows 1 and 5, and (5, 2)
    // covers 5 and 7. The expected list is in ascending order of pairs.
    const Value primes = vo::unwrap(vo::run_body([] { return prime_implicants(Value(3), ints({0, 1, 2, 5, 6, 7})); }));
    EXPECT_EQ(vo::py_repr(primes), "[(0, 1), (0, 2), (1, 4), (2, 4), (5, 2), (6, 1)]");
}

TEST(LogicMinimiser, Texts) {
    auto product = [](std::int64_t value, std::int64_t mask) {
        return vo::unwrap(vo::run_body([&] {
                   return implicant_text(vo::new_tuple({Value(value), Value(mask)}), names(3));
               })).as_str();
    };
    // With all three mask bits set no variable is left to print, so the empty product reads as
    // "1".
    EXPECT_EQ(product(0, 7), "1");
    // 5 is 101 and mask 2 frees the middle variable, so B is left out and A and C appear
    // uncomplemented.
    EXPECT_EQ(product(5, 2), "A·C");
    // An implicant has to unpack into exactly a value and a mask; a tuple of one element must fail
    // with the runtime's unpacking error.
    const vo::PyResult bad = vo::run_body([] { return literal_count(vo::new_tuple({Value(1)}), Value(2)); });
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "unpack");
}

// Gives the analyser's triple as text: rows where the sum disagrees with the minterms, then terms,
// then literals. The rows are handed over as sets, so repeats vanish before the analysis.
std::string analysis(const char* sop, std::int64_t n, std::initializer_list<std::int64_t> ms,
                     std::initializer_list<std::int64_t> ds) {
    const vo::PyResult r = vo::run_body([&] {
        return analyse_sop(Value(sop), Value(n), names(n), vo::unwrap(vo::py_set(ints(ms))), vo::unwrap(vo::py_set(ints(ds))));
    });
    return r ? vo::py_repr(*r) : "error: " + r.error().message;
}

TEST(LogicAnalysis, CountsRowsTermsAndLiterals) {
    EXPECT_EQ(analysis("1", 2, {0, 1, 2, 3}, {}), "(0, 1, 0)");
    EXPECT_EQ(analysis("0", 2, {1}, {}), "(1, 0, 0)");
    EXPECT_EQ(analysis("A·B' + C", 3, {1, 3, 4, 5, 7}, {}), "(0, 2, 3)");
    // A·B' is true on rows 4 and 5, and C on 1, 3, 5 and 7. Row 4 is missing from the minterms, so
    // exactly one row disagrees while the counts stay the same.
    EXPECT_EQ(analysis("A·B' + C", 3, {1, 3, 5, 7}, {}), "(1, 2, 3)");
    EXPECT_EQ(analysis("A", 1, {1}, {0}), "(0, 1, 1)");  // a don't-care row never counts
    EXPECT_EQ(analysis("A' + B", 2, {0, 1, 3}, {}), "(0, 2, 2)");
    // A name outside the variables fails the way evaluation does.
    EXPECT_EQ(analysis("A + C", 2, {1}, {}), "error: 'C'");
}

TEST(LogicMinimiser, EveryFunctionOfThreeVariablesIsCoveredMinimally) {
    // Exhaustive over the 256 functions of three variables: the minimal sum
    // is right on every row and its counts are those it reports.
    for (int f = 0; f < 256; ++f) {
        // The bits of f are the truth table, bit r standing for row r: f = 6 gives rows 1 and 2.
        // The range thus includes the constant functions, 0 with no rows and 255 with all eight.
        std::vector<Value> rows;
        for (int r = 0; r < 8; ++r)
            if ((f >> r) & 1) rows.emplace_back(r);
        const Value ms = vo::new_list(rows);
        const vo::PyResult out = vo::run_body([&] {
            const Value best = minimize_sop(Value(3), names(3), ms, vo::new_list({}));
            const Value a = analyse_sop(vo::unwrap(vo::py_getitem(best, Value("minimal_sop"))), Value(3), names(3),
                                        vo::unwrap(vo::py_set(ms)), vo::new_tuple({}));
            // run_body hands back a single value, so the answer and its analysis leave together as
            // a tuple and are taken apart below.
            return vo::new_tuple({best, a});
        });
        // Stops the test before the result is dereferenced; the streamed f identifies the function
        // that failed.
        ASSERT_TRUE(out.has_value()) << f;
        const auto& pair = out->as_tuple().items;
        const auto& a = pair[1].as_tuple().items;
        EXPECT_EQ(a[0].as_int(), 0) << f;
        // The analysis counts terms as an integer and the minimiser reports a float, hence the
        // cast before comparing.
        EXPECT_EQ(static_cast<double>(a[1].as_int()), vo::unwrap(vo::py_getitem(pair[0], Value("terms"))).as_float()) << f;
    }
}

// ---------------------------------------------------------------- minterms_to_sop

vo::NativeResult from_minterms(std::vector<double> ms, std::int64_t n) {
    // Leaves the dont_cares input out altogether, so these calls exercise its absence. Rows are
    // doubles so that fractions, NaN and infinity can be sent as well.
    return dispatch("minterms_to_sop", {{"minterms", numbers(std::move(ms))}, {"variables", whole(n)}});
}

vo::NativeResult from_minterms(std::vector<double> ms, std::int64_t n, std::vector<double> ds) {
    return dispatch("minterms_to_sop",
                    {{"minterms", numbers(std::move(ms))}, {"variables", whole(n)}, {"dont_cares", numbers(std::move(ds))}});
}

TEST(LogicMintermsToSop, WorkedExampleAndEdges) {
    const auto r = from_minterms({0, 1, 2, 5, 6, 7}, 3);
    EXPECT_EQ(output_names(r), (std::vector<std::string>{"minimal_sop", "terms", "literals", "variables"}));
    EXPECT_EQ(json(r, "minimal_sop"), "\"A'·B' + A·C + B·C'\"");
    EXPECT_EQ(json(r, "terms"), "3.0");
    EXPECT_EQ(json(r, "literals"), "6.0");
    EXPECT_EQ(json(r, "variables"), "\"A, B, C\"");
    EXPECT_EQ(residual(r), 0.0);

    const auto none = from_minterms({}, 2);
    EXPECT_EQ(json(none, "minimal_sop"), "\"0\"");
    EXPECT_EQ(json(none, "terms"), "0.0");
    EXPECT_EQ(json(none, "variables"), "\"A, B\"");
    EXPECT_EQ(residual(none), 0.0);

    const auto all = from_minterms({0, 1, 2, 3}, 2);
    EXPECT_EQ(json(all, "minimal_sop"), "\"1\"");
    EXPECT_EQ(json(all, "terms"), "1.0");
    EXPECT_EQ(json(all, "literals"), "0.0");

    const auto widened = from_minterms({1}, 2, {3});
    EXPECT_EQ(json(widened, "minimal_sop"), "\"B\"");
    EXPECT_EQ(residual(widened), 0.0);

    // A repeated minterm is accepted and counts once, unlike a row given in both lists, which this
    // capability refuses.
    const auto twice = from_minterms({1, 1}, 2);
    EXPECT_EQ(json(twice, "minimal_sop"), "\"A'·B\"");

    const auto one = from_minterms({1}, 1);
    EXPECT_EQ(json(one, "minimal_sop"), "\"A\"");
    EXPECT_EQ(json(one, "variables"), "\"A\"");

    const auto four = from_minterms({0, 1, 2, 5, 6, 7, 8, 9, 10, 14}, 4);
    EXPECT_EQ(json(four, "minimal_sop"), "\"A'·B·D + B'·C' + C·D'\"");
    EXPECT_EQ(json(four, "literals"), "7.0");
    EXPECT_EQ(residual(four), 0.0);
}

TEST(LogicMintermsToSop, Refusals) {
    // Three variables have 2^3 = 8 rows, so 7 is the last valid number. Don't-cares are held to
    // the same range and message as minterms.
    const char* range7 = "minterm numbers must be whole numbers from 0 to 7";
    EXPECT_EQ(refusal(from_minterms({8}, 3)), range7);
    EXPECT_EQ(refusal(from_minterms({1}, 3, {8})), range7);
    EXPECT_EQ(refusal(from_minterms({1.5}, 3)), range7);
    EXPECT_EQ(refusal(from_minterms({-1}, 3)), range7);
    // The minimiser called directly takes such a row as a minterm; the refusal belongs to the
    // capability.
    EXPECT_EQ(refusal(from_minterms({1}, 2, {1})), "a row cannot be both a minterm and a don't-care");
    EXPECT_EQ(refusal(from_minterms({1}, 5)), "minimization is offered for 1 to 4 variables");
    // Row 99 is out of range as well, so this fixes the order of the checks: the variable count is
    // judged before any row.
    EXPECT_EQ(refusal(from_minterms({99}, 0)), "minimization is offered for 1 to 4 variables");
    EXPECT_EQ(refusal(from_minterms({kNaN}, 3)), "cannot convert float NaN to integer");
    // An infinite row is an overflow of the conversion: no answer.
    EXPECT_TRUE(no_answer(from_minterms({1.0 / 0.0}, 3)));
}

// ---------------------------------------------------------------- truth_table_sop

vo::NativeResult table(const char* expression) { return dispatch("truth_table_sop", {{"expression", text(expression)}}); }

TEST(LogicTruthTable, WorkedExampleAndEdges) {
    struct Case {
        const char* expression;
        const char* variables;
        const char* minterms;
        const char* maxterms;
        const char* canonical;
        const char* minimal;
        const char* terms;
        const char* literals;
    };
    // Texts are compared with their JSON quotes and lists in compact form with float entries.
    // Minterms and maxterms together make up all rows. In the last case the variables are sorted,
    // not taken in order of appearance, with A before b, so A is the high bit and row 1 is A'·b.
    // In A·A' the variable still counts although the function is constant.
    const Case cases[] = {
        {"A·B + A·B' + A'·B", "\"A, B\"", "[1.0,2.0,3.0]", "[0.0]", "\"A'·B + A·B' + A·B\"", "\"A + B\"", "2.0", "2.0"},
        {"(A + B)·(A + C)", "\"A, B, C\"", "[3.0,4.0,5.0,6.0,7.0]", "[0.0,1.0,2.0]",
         "\"A'·B·C + A·B'·C' + A·B'·C + A·B·C' + A·B·C\"", "\"A + B·C\"", "2.0", "3.0"},
        {"A·A'", "\"A\"", "[]", "[0.0,1.0]", "\"0\"", "\"0\"", "0.0", "0.0"},
        {"A + A'", "\"A\"", "[0.0,1.0]", "[]", "\"A' + A\"", "\"1\"", "1.0", "0.0"},
        {"b + A", "\"A, b\"", "[1.0,2.0,3.0]", "[0.0]", "\"A'·b + A·b' + A·b\"", "\"A + b\"", "2.0", "2.0"},
    };
    for (const Case& c : cases) {
        const auto r = table(c.expression);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"variables", "minterms", "maxterms", "canonical_sop",
                                                             "minimal_sop", "terms", "literals"}));
        EXPECT_EQ(json(r, "variables"), c.variables) << c.expression;
        EXPECT_EQ(json(r, "minterms"), c.minterms) << c.expression;
        EXPECT_EQ(json(r, "maxterms"), c.maxterms) << c.expression;
        EXPECT_EQ(json(r, "canonical_sop"), c.canonical) << c.expression;
        EXPECT_EQ(json(r, "minimal_sop"), c.minimal) << c.expression;
        EXPECT_EQ(json(r, "terms"), c.terms) << c.expression;
        EXPECT_EQ(json(r, "literals"), c.literals) << c.expression;
        EXPECT_EQ(residual(r), 0.0) << c.expression;
    }
    const auto four = table("A·B + C·D");
    EXPECT_EQ(json(four, "minimal_sop"), "\"A·B + C·D\"");
    EXPECT_EQ(residual(four), 0.0);
    // Four-variable parity: no two minterms merge, every one is a term.
    const auto parity = table("A XOR B XOR C XOR D");
    EXPECT_EQ(json(parity, "minterms"), "[1.0,2.0,4.0,7.0,8.0,11.0,13.0,14.0]");
    EXPECT_EQ(json(parity, "terms"), "8.0");
    EXPECT_EQ(json(parity, "literals"), "32.0");
    // The minimal sum must match the canonical one character for character, so both have to list
    // their products in the same order.
    EXPECT_EQ(json(parity, "minimal_sop"), json(parity, "canonical_sop"));
    EXPECT_EQ(residual(parity), 0.0);
    const auto always = table("A + B + C + D + A'");
    EXPECT_EQ(json(always, "maxterms"), "[]");
    EXPECT_EQ(json(always, "minimal_sop"), "\"1\"");
    EXPECT_EQ(json(always, "literals"), "0.0");
    EXPECT_EQ(residual(always), 0.0);
}

TEST(LogicTruthTable, Refusals) {
    // Five names are refused even though the limit concerns the variables and not the length of
    // the text; the tautology above repeats A and still passes with four.
    EXPECT_EQ(refusal(table("A·B·C·D·E + A'")), "minimization is offered for up to 4 variables");
    EXPECT_EQ(refusal(table("1")), "the expression has no variables");
    EXPECT_EQ(refusal(table("0 + 1")), "the expression has no variables");
    EXPECT_EQ(refusal(table("A +")), "the Boolean expression ends too early");
}

// Produces genuine outputs, swaps one field for the replacement and returns the weight the check
// assigns, or NaN when the check fails. A field name that matches no output leaves everything as
// it was.
double table_check(const char* expression, const char* field, Value replacement) {
    const Value inputs = vo::new_dict({{Value("expression"), Value(expression)}});
    const std::vector<Value> args{Value(expression)};
    const Value outputs = vo::unwrap(vo::run_body([&] { return truth_table_sop(args); }));
    std::vector<vo::ValuePair> pairs;
    // Copies the entries into a new dictionary in their original order, so only the chosen value
    // differs from the genuine answer.
    for (const auto& [k, v] : *outputs.as_dict().read()) pairs.emplace_back(k, k.as_str() == field ? replacement : v);
    const Value changed = vo::new_dict(std::move(pairs));
    const vo::PyResult r = vo::run_body([&] { return truth_table_sop_check(inputs, changed); });
    return r ? vo::py_to_float(*r).value() : kNaN;
}

TEST(LogicTruthTable, CheckWeighsEachOutput) {
    // The baseline: no output is called "none", so the untouched answer must weigh 0 for the later
    // weights to mean anything.
    EXPECT_EQ(table_check("A·B + A·B' + A'·B", "none", Value()), 0.0);
    // Terms reported as 3 where the text and a fresh minimisation count 2.
    EXPECT_EQ(table_check("A·B + A·B' + A'·B", "terms", Value(3.0)), 2.0);
    // A sum with the right counts, wrong on rows 0 and 1.
    EXPECT_EQ(table_check("A·B + A·B' + A'·B", "minimal_sop", Value("A + B'")), 2.0);
    // The names are right but their order is not, and since order decides how rows are numbered,
    // the swap must weigh something.
    EXPECT_EQ(table_check("A·B + A·B' + A'·B", "variables", Value("B, A")), 1.0);
    EXPECT_EQ(table_check("A·B + A·B' + A'·B", "maxterms", Value("anything")), 0.0);  // not read
    // This sum breaks off after the plus and cannot be parsed, so the outcome is NaN and not a
    // finite weight.
    EXPECT_TRUE(std::isnan(table_check("A·B + A·B' + A'·B", "canonical_sop", Value("A +"))));
}

}  // namespace
}  // namespace ee
