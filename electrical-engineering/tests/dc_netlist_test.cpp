// The DC machinery that the circuit capabilities share: the dense linear
// solver, the netlist reader and the nodal analysis of a netlist.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/dc/linear.h"
#include "procedures/dc/netlist.h"
#include "procedures/typed.h"
#include "vo/pybuiltins.h"
#include "vo/pyops.h"
#include "vo/pyboundary.h"

namespace ee {
namespace {

using vo::Value;

// The braces convert ints, doubles, complex numbers and text to Values as they stand, so a test
// chooses each entry's type by how it writes the literal. The right-hand side vectors are built
// this way too.
Value row(std::initializer_list<Value> items) { return vo::new_list(std::vector<Value>(items)); }

Value matrix(std::initializer_list<Value> rows) { return vo::new_list(std::vector<Value>(rows)); }

// The Value error of a call, or "<no error>".
template <class F>
std::string value_error(F&& f) {
    // run_body hands back an error raised by the call as a result, so a refusal can be inspected.
    // An error of another kind fails the expectation here, yet its message is still returned, so
    // the caller's comparison shows what came instead.
    vo::PyResult r = vo::run_body(std::forward<F>(f));
    if (r) return "<no error>";
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Value);
    return r.error().message;
}

// Returns a copy of the list's entries, so a nested matrix is read one level at a time:
// items(items(A)[0])[1] is row 0, column 1.
std::vector<Value> items(const Value& list) { return *list.as_list().read(); }

const std::string kBadShape = "the matrix must be square and the vector must have one entry per row";
using proc_test::kSingular;

// ---------------------------------------------------------------- solve_linear

TEST(SolveLinear, IntegerSystemGivesFloats) {
    // 2x = 4 typed in ints: the answer must still be a float, 2.0, and not an int.
    const auto x = items(solve_linear(matrix({row({2})}), row({4})));
    ASSERT_EQ(x.size(), 1u);
    ASSERT_TRUE(x[0].is_float());
    EXPECT_EQ(x[0].as_float(), 2.0);
}

TEST(SolveLinear, RowsAreSwappedForTheLargerPivot) {
    // The first column holds 0 above 1, so without an exchange of rows the first division would be
    // by zero. After it the rows read x0 = 5 and x1 = 3.
    const auto x = items(solve_linear(matrix({row({0, 1}), row({1, 0})}), row({3, 5})));
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].as_float(), 5.0);
    EXPECT_EQ(x[1].as_float(), 3.0);
}

TEST(SolveLinear, TiedPivotKeepsTheUpperRow) {
    // With row 0 kept, x1 = (5 - 3) / (3 - 2) and x0 = 3 - 2 x1 exactly.
    const auto x = items(solve_linear(matrix({row({1, 2}), row({1, 3})}), row({3, 5})));
    EXPECT_EQ(x[0].as_float(), -1.0);
    EXPECT_EQ(x[1].as_float(), 2.0);
}

TEST(SolveLinear, ThreeByThreeWithElimination) {
    // The largest entry of column 0 in size is -3, so row 1 moves up first. Dividing by 3 rounds,
    // hence the tolerance of 1e-14 around the exact answer 2, 3, -1.
    const auto x = items(solve_linear(matrix({row({2.0, 1.0, -1.0}), row({-3.0, -1.0, 2.0}), row({-2.0, 1.0, 2.0})}),
                                      row({8.0, -11.0, -3.0})));
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0].as_float(), 2.0, 1e-14);
    EXPECT_NEAR(x[1].as_float(), 3.0, 1e-14);
    EXPECT_NEAR(x[2].as_float(), -1.0, 1e-14);
}

TEST(SolveLinear, ArgumentsAreNotChanged) {
    // This matrix needs a row exchange, so a solver working in place would leave its trace: entry
    // (0, 0) would become 1, or the ints would turn into floats.
    const Value A = matrix({row({0, 1}), row({1, 0})});
    const Value b = row({3, 5});
    solve_linear(A, b);
    EXPECT_TRUE(items(items(A)[0])[0].is_int());
    EXPECT_EQ(items(items(A)[0])[1].as_int(), 1);
    EXPECT_EQ(items(b)[0].as_int(), 3);
}

TEST(SolveLinear, WrongShapesAreRefusedWithOneMessage) {
    // Three ways to miss the shape: no rows at all, a row longer than the matrix is high, and a
    // square matrix with too short a vector.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({}), row({})); }), kBadShape);
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 2})}), row({1})); }), kBadShape);
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 0}), row({0, 1})}), row({1})); }), kBadShape);
    // The vector is not looked at when the matrix is already wrong.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 2})}), Value(3.0)); }), kBadShape);
}

TEST(SolveLinear, SingularityIsJudgedAgainstEachPivotsOwnRounding) {
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({0})}), row({1})); }), kSingular);
    // Row 1 is twice row 0, so elimination leaves exactly 4 - 2 * 2 = 0, or 2 - 0.5 * 4 = 0 with
    // the rows exchanged, as the second pivot.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 2}), row({2, 4})}), row({1, 1})); }), kSingular);
    // Small pivots are no zeros: their size next to the other entries does not matter.
    for (const double small : {1e-12, 1e-13, 1e-300}) {
        // The system is diagonal, so the second unknown is the single division 1 / small and can
        // be compared for equality. Even 1e-300 beside 1 must be taken as a true pivot.
        const auto x = items(solve_linear(matrix({row({1, 0}), row({0, small})}), row({1, 1})));
        EXPECT_EQ(x[1].as_float(), 1.0 / small) << small;
    }
    // The pivots are a factor of 1e13 apart, which a threshold relative to the largest entry could
    // mistake for singularity.
    const auto big = items(solve_linear(matrix({row({1e6, 0}), row({0, 1e-7})}), row({1, 1})));
    EXPECT_EQ(big[0].as_float(), 1e-6);
    EXPECT_EQ(big[1].as_float(), 1e7);
    // Singular as typed, though the doubles nearest its decimals are not:
    // rounding alone decides that pivot in double precision, so the
    // decimals typed decide it exactly.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({0.1, 0.7}), row({0.3, 2.1})}), row({1, 1})); }),
              kSingular);
}

TEST(SolveLinear, InfiniteEntryMakesColumnZeroSingular) {
    const double inf = INFINITY;
    // An infinite pivot is refused as singular; dividing by it would otherwise carry zeros and
    // NaNs into the answer.
    EXPECT_EQ(value_error([&] { return solve_linear(matrix({row({inf, 0}), row({0, 1})}), row({1, 1})); }), kSingular);
}

TEST(SolveLinear, ComplexSystemsSolveInComplexArithmetic) {
    // With the imaginary unit as the only entry, x = 1 / i = -i, so the real part is 0 and the
    // imaginary part -1.
    const auto x = items(solve_linear(matrix({row({Value::complex(0, 1)})}), row({1})));
    ASSERT_TRUE(x[0].is_complex());
    EXPECT_EQ(x[0].as_complex().re, 0.0);
    EXPECT_EQ(x[0].as_complex().im, -1.0);
    // A complex right-hand side reaches every unknown it touches.
    const auto y = items(solve_linear(matrix({row({2, 0}), row({0, 4})}), row({Value::complex(2, 2), 8})));
    ASSERT_TRUE(y[0].is_complex());
    EXPECT_EQ(y[0].as_complex().re, 1.0);
    EXPECT_EQ(y[0].as_complex().im, 1.0);
    // The second equation, 4 y1 = 8, has no link to the complex entry, so its unknown stays a
    // float while y0 = (2 + 2i) / 2 is complex.
    ASSERT_TRUE(y[1].is_float());
    EXPECT_EQ(y[1].as_float(), 2.0);
}

TEST(SolveLinear, TextEntryFailsTheFloatConversion) {
    // The error is taken from run_body directly because only its kind is checked, not its words:
    // text that is no number is a Value error, while None in place of the matrix is a Type error.
    vo::PyResult r = vo::run_body([] { return solve_linear(matrix({row({Value("x")})}), row({1})); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Value);
    const vo::PyResult none = vo::run_body([] { return solve_linear(Value::none(), row({1})); });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, vo::PyErrKind::Type);
}

TEST(SolveLinear, EveryOperationCountsAgainstTheWorkBudget) {
    vo::WorkBudget& budget = vo::work_budget();
    const std::uint64_t saved = budget.limit;
    // The budget is shared by the whole process and its counter only has meaning relative to where
    // it stands now, so the limit is set three units past the present count, too few for a 2x2
    // system.
    budget.limit = budget.counter + 3;
    vo::PyResult r = vo::run_body([] {
        return solve_linear(matrix({row({2.0, 1.0}), row({1.0, 3.0})}), row({1.0, 2.0}));
    });
    // The limit and the flag are put back before the assertions, since a failing ASSERT leaves the
    // test at once and would otherwise hand the tight budget on to later tests.
    budget.limit = saved;
    budget.exceeded = false;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Unsupported);
}


// One run of a solver: the solution's bits or the error, and the work charged.
struct SolverRun {
    // Bits are compared instead of doubles because == takes 0.0 and -0.0 for equal and a NaN for
    // unequal to itself.
    std::vector<std::uint64_t> bits;
    std::string error;
    std::uint64_t charged = 0;
    // Two runs agree only if solution, error text and work charged all match.
    friend bool operator==(const SolverRun&, const SolverRun&) = default;
};

// Copying the bytes reads the representation of the double without breaking the aliasing rules, as
// a pointer cast would.
std::uint64_t bits_of(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The work is taken as a difference of the shared counter, so runs that start at different counts
// can be compared. The range of the loop is evaluated before its first pass, so a solver that
// raises leaves bits empty and only sets the error.
template <class F>
SolverRun run_counted(F&& solve) {
    SolverRun out;
    const std::uint64_t before = vo::work_budget().counter;
    vo::PyResult r = vo::run_body([&] {
        for (const double x : solve()) out.bits.push_back(bits_of(x));
        return Value::none();
    });
    out.charged = vo::work_budget().counter - before;
    if (!r) out.error = r.error().message;
    return out;
}

// Every system below is solved both ways; the plain solver is the Value
// solver's steps on doubles, so the digits, the errors and the work charged
// are the same, and so is the point where a work limit stops it.
TEST(SolveLinear, FloatSystemsSolveAsTheValueSolverDoes) {
    // A is stored row by row, so entry (i, j) is A[i * n + j]; b has n entries.
    struct System {
        std::size_t n;
        std::vector<double> A, b;
    };
    const double inf = INFINITY;
    // Among these are a needed row exchange, a tie between pivots, small pivots, singular
    // matrices, an infinite entry, and negative zeros, whose sign the comparison of bits would
    // reveal.
    const System systems[] = {
        {1, {2.0}, {4.0}},
        {2, {0.0, 1.0, 1.0, 0.0}, {3.0, 5.0}},
        {2, {1.0, 2.0, 1.0, 3.0}, {3.0, 5.0}},
        {3, {2.0, 1.0, -1.0, -3.0, -1.0, 2.0, -2.0, 1.0, 2.0}, {8.0, -11.0, -3.0}},
        {3, {1e-3, 0.0, 1.0, 0.0, 2e-3, -1.0, 1.0, -1.0, 0.0}, {0.0, 0.0, 12.0}},
        {2, {1.0, 0.0, 0.0, 1e-12}, {1.0, 1.0}},
        {2, {1.0, 2.0, 2.0, 4.0}, {1.0, 1.0}},
        {1, {0.0}, {1.0}},
        {1, {1e-13}, {1.0}},
        {2, {inf, 0.0, 0.0, 1.0}, {1.0, 1.0}},
        {3, {4.0, -0.0, 1.0, 0.0, 3.0, 0.0, 1.0, 0.0, 2.0}, {-0.0, 6.0, 3.0}},
    };
    vo::WorkBudget& budget = vo::work_budget();
    for (const System& s : systems) {
        // The lists are built afresh on each call, because they are moved into the solver's
        // arguments and the lambda runs many times per system.
        auto with_values = [&] {
            std::vector<Value> rows;
            for (std::size_t i = 0; i < s.n; ++i) {
                std::vector<Value> row;
                for (std::size_t j = 0; j < s.n; ++j) row.emplace_back(s.A[i * s.n + j]);
                rows.push_back(vo::new_list(std::move(row)));
            }
            std::vector<Value> b(s.b.begin(), s.b.end());
            std::vector<double> x;
            for (const Value& v : items(solve_linear(vo::new_list(std::move(rows)), vo::new_list(std::move(b)))))
                x.push_back(v.as_float());
            return x;
        };
        // Builds what the plain solver takes: the matrix with b as an extra column, the
        // typed_error of each entry, and the exact fractions of the entries as typed.
        auto with_doubles = [&] {
            std::vector<Real> augmented;
            std::vector<double> entries;
            for (std::size_t i = 0; i < s.n; ++i) {
                for (std::size_t j = 0; j < s.n; ++j) entries.push_back(s.A[i * s.n + j]);
                // Each row is closed by its right-hand side, so rows are n + 1 long. The second
                // system becomes 0, 1, 3, 1, 0, 5.
                entries.push_back(s.b[i]);
            }
            std::vector<double> start;
            std::vector<mpq_class> typed;
            for (const double entry : entries) {
                augmented.emplace_back(entry);
                start.push_back(typed_error(entry));
                // An infinity has no fraction, so 0 fills its place and the list keeps one item
                // per entry.
                typed.push_back(std::isfinite(entry) ? typed_fraction(entry) : mpq_class(0));
            }
            // The lambda refers to the local typed, which therefore has to live until the solver
            // has returned.
            const TypedSystem typed_system{[&] { return typed; }, {}, s.n};
            std::vector<double> x;
            for (const Real r :
                 solve_linear_floats(s.n, std::move(augmented), std::move(start), residual_of(s.n, entries), typed_system).x)
                x.push_back(r.x);
            return x;
        };
        // This first run has no tight limit, so its charge is the full cost of the system and
        // bounds the loop below.
        const SolverRun expected = run_counted(with_values);
        EXPECT_EQ(run_counted(with_doubles), expected) << s.n << "x" << s.n << " system " << s.A[0];
        // Each budget short of the full cost is tried. With a charge of 5, k runs from 0 to 4, and
        // both solvers must stop with the same error after the same work.
        for (std::uint64_t k = 0; k < expected.charged; ++k) {
            budget.limit = budget.counter + k;
            const SolverRun values = run_counted(with_values);
            // The first run has moved the counter on, so the limit is set again from the new count
            // to give the second run the same k units.
            budget.limit = budget.counter + k;
            const SolverRun doubles = run_counted(with_doubles);
            budget.limit = UINT64_MAX;
            budget.exceeded = false;
            EXPECT_EQ(doubles, values) << "limit " << k;
        }
    }
}

// ---------------------------------------------------------------- parse_netlist

std::string parse_error(const char* text) {
    // The body returns None only to satisfy run_body; a netlist that parses gives "<no error>",
    // which matches none of the expected messages.
    return value_error([&] {
        parse_netlist(Value(text));
        return Value::none();
    });
}

// (kind, name, node_a, node_b, value) of every element, as one text each.
std::vector<std::string> elements_text(const char* text) {
    // The value goes through py_repr, so the text also shows that it was read as a float: 12 comes
    // out as 12.0.
    std::vector<std::string> out;
    for (const NetlistElement& e : *parse_netlist(Value(text)))
        out.push_back(std::string(1, e.kind) + " " + e.name + " " + e.node_a + " " + e.node_b + " " +
                      vo::py_repr(Value(e.value)));
    return out;
}

TEST(ParseNetlist, WorkedExampleAndItsSpellings) {
    // Semicolons and line breaks both separate elements, empty pieces and a lone full stop are
    // skipped, and a full stop after the last value is dropped, so every spelling gives these
    // three elements.
    const std::vector<std::string> expected = {"V V1 1 0 12.0", "R R1 1 2 1000.0", "R R2 2 0 2000.0"};
    for (const char* text : {"V1 1 0 12; R1 1 2 1000; R2 2 0 2000", "V1 1 0 12; R1 1 2 1000; R2 2 0 2000.",
                             "V1 1 0 12\nR1 1 2 1000\nR2 2 0 2000", "V1 1 0 12;; R1 1 2 1000; R2 2 0 2000",
                             ";V1 1 0 12; R1 1 2 1000; R2 2 0 2000;", "V1 1 0 12; R1 1 2 1000; R2 2 0 2000 .",
                             "V1 1 0 12; . ; R1 1 2 1000; R2 2 0 2e3"})
        EXPECT_EQ(elements_text(text), expected) << text;
}

TEST(ParseNetlist, LowerCaseKindKeepsItsName) {
    // Only the kind is upper-cased; the name keeps the spelling typed, which later labels results
    // and errors.
    EXPECT_EQ(elements_text("r1 1 0 100"), (std::vector<std::string>{"R r1 1 0 100.0"}));
    // Sources may be negative or zero. The demand for a positive value applies to resistors alone.
    EXPECT_EQ(elements_text("V1 1 0 -5; I1 1 0 0; R1 1 0 10"),
              (std::vector<std::string>{"V V1 1 0 -5.0", "I I1 1 0 0.0", "R R1 1 0 10.0"}));
}

TEST(ParseNetlist, WhiteSpaceAndCaseAreUnicode) {
    // No-break, em and ideographic spaces and the line separator are white space.
    EXPECT_EQ(elements_text("V1\u00a01\u20030 12;\u2028R1 1 2 1000; R2 2 0 2000\u3000."),
              (std::vector<std::string>{"V V1 1 0 12.0", "R R1 1 2 1000.0", "R R2 2 0 2000.0"}));
    // The dotless i upper-cases to I: a current source.
    EXPECT_EQ(elements_text("\u0131x 0 1 0.5; R1 1 0 100"),
              (std::vector<std::string>{"I \u0131x 0 1 0.5", "R R1 1 0 100.0"}));
    EXPECT_EQ(parse_error("\u00e91 1 0 5; R1 1 0 5"),
              "element '\u00e91': only resistors (R), voltage sources (V) and current sources (I)");
    // Names are compared without regard to case beyond ASCII as well, and the message quotes the
    // second spelling, the one that caused the clash.
    EXPECT_EQ(parse_error("R\u00e9 1 0 5; r\u00c9 1 0 5"), "element name 'r\u00c9' is used twice");
}

// A self-check reads the text its procedure read: the second reading is the
// first one's elements, with the same work charged (one unit per resistor).
TEST(ParseNetlist, ReadingTheSameTextAgainChargesTheSameWork) {
    const Value text("V1 1 0 12; R1 1 2 1000; R2 2 0 2000");
    // Measures one reading as the growth of the shared work counter.
    auto charged = [](const Value& t) {
        const std::uint64_t before = vo::work_budget().counter;
        parse_netlist(t);
        return vo::work_budget().counter - before;
    };
    // Two resistors cost two units; the voltage source adds nothing.
    EXPECT_EQ(charged(text), 2u);
    const auto first = parse_netlist(text);
    // A separate Value holding the same text must give a result equal to the first, so equality
    // rests on the text and not on the object passed.
    EXPECT_EQ(parse_netlist(Value("V1 1 0 12; R1 1 2 1000; R2 2 0 2000")), first);
    EXPECT_EQ(charged(text), 2u);
    EXPECT_EQ(charged(Value("R1 1 0 5; R2 1 2 5; R3 2 0 5")), 3u);
    // Going back to the first text after another one still costs its own two units, so the charge
    // does not depend on what was read in between.
    EXPECT_EQ(charged(text), 2u);
}

TEST(ParseNetlist, FaultsAreNamedInReadingOrder) {
    struct Case {
        const char* netlist;
        const char* message;
    };
    // Elements are judged one by one before the circuit as a whole, and a missing resistor is
    // reported before a missing ground: the empty text lacks both and names the resistor. Node
    // names are compared as text, so 00 is not the ground.
    const Case cases[] = {
        {"R1 1 0", "cannot read the element 'R1 1 0': write <name> <node> <node> <value>"},
        {"R1 1 0.", "cannot read the element 'R1 1 0': write <name> <node> <node> <value>"},
        {"R1,1,0,100", "cannot read the element 'R1,1,0,100': write <name> <node> <node> <value>"},
        {"C1 1 0 1e-6", "element 'C1': only resistors (R), voltage sources (V) and current sources (I)"},
        {"R1 1 0 100; r1 1 2 100", "element name 'r1' is used twice"},
        {"R1 1 0 1k", "element 'R1': '1k' is not a number"},
        {"R1 1 0 inf", "element 'R1': the value must be finite"},
        {"R1 1 0 nan", "element 'R1': the value must be finite"},
        {"R1 1 0 -5", "resistor 'R1' must have a positive resistance"},
        {"R1 1 0 0", "resistor 'R1' must have a positive resistance"},
        {"R1 2 2 100", "element 'R1' connects node 2 to itself"},
        {"V1 1 0 5; I1 0 1 1", "the circuit needs at least one resistor"},
        {"", "the circuit needs at least one resistor"},
        {"   ", "the circuit needs at least one resistor"},
        {"V1 1 2 12; R1 1 2 100", "the circuit needs a ground node named 0"},
        {"V1 1 00 12; R1 1 00 100", "the circuit needs a ground node named 0"},
        // The value is read before the nodes are compared.
        {"R1 1 1 x", "element 'R1': 'x' is not a number"},
        // A later fault is never reached.
        {"X1 1 0 1; R1 1 1 100", "element 'X1': only resistors (R), voltage sources (V) and current sources (I)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.netlist), c.message) << c.netlist;
}

// ---------------------------------------------------------------- solve_netlist

struct Solved {
    // Pairs in a vector keep the order in which the solver lists nodes and sources, which the
    // sorting tests check.
    std::vector<std::pair<std::string, double>> volts, currents;
    double power = 0.0;
};

Solved solve(const char* text) {
    Solved out;
    const auto elements = parse_netlist(Value(text));
    const NetlistSolution result = solve_netlist(*elements);
    // The solver's node list leaves out the ground, so it is added in front. Hence volts[i + 1]
    // belongs to result.nodes[i], and volts[1] is the first node after ground.
    out.volts.emplace_back("0", 0.0);
    for (std::size_t i = 0; i < result.nodes.size(); ++i) out.volts.emplace_back(result.nodes[i], result.volts()[i].x);
    // Entries of result.sources are positions in the element list, and currents() runs parallel to
    // them, so the name is looked up through that position.
    for (std::size_t k = 0; k < result.sources.size(); ++k)
        out.currents.emplace_back((*elements)[result.sources[k]].name, result.currents()[k].x);
    out.power = netlist_power_delivered(*elements, result).x;
    return out;
}

std::vector<std::string> keys(const std::vector<std::pair<std::string, double>>& pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

TEST(SolveNetlist, WorkedExample) {
    // A divider: 12 * 2000 / 3000 = 8 V at node 2, and 12 / 3000 = 4 mA. A source's current counts
    // from its first node through it to its second, so one that delivers power shows a negative
    // current, here with 12 * 0.004 = 0.048 W.
    const Solved s = solve("V1 1 0 12; R1 1 2 1000; R2 2 0 2000");
    ASSERT_EQ(keys(s.volts), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(s.volts[0].second, 0.0);
    EXPECT_DOUBLE_EQ(s.volts[1].second, 12.0);
    EXPECT_DOUBLE_EQ(s.volts[2].second, 8.0);
    ASSERT_EQ(keys(s.currents), (std::vector<std::string>{"V1"}));
    EXPECT_DOUBLE_EQ(s.currents[0].second, -0.004);
    EXPECT_DOUBLE_EQ(s.power, 0.048);
}

TEST(SolveNetlist, CurrentSourceDrivesIntoItsSecondNode) {
    // Node 1 sees 100 ohm beside 200 + 300 ohm, together 83.33 ohm, so 0.01 A raises it to 0.8333
    // V and node 2 gets 300 / 500 of that, 0.5 V.
    const Solved s = solve("I1 0 1 0.01; R1 1 0 100; R2 1 2 200; R3 2 0 300");
    EXPECT_NEAR(s.volts[1].second, 0.8333333333333334, 1e-15);
    EXPECT_NEAR(s.volts[2].second, 0.5, 1e-15);
    // Only voltage sources have an entry among the currents, since the current of a current source
    // is given.
    EXPECT_TRUE(s.currents.empty());
    EXPECT_NEAR(s.power, 0.008333333333333333, 1e-17);
    const Solved one = solve("R1 1 0 100; I1 0 1 0.5");
    EXPECT_EQ(one.volts[1].second, 50.0);
    EXPECT_EQ(one.power, 25.0);
}

TEST(SolveNetlist, LadderNetwork) {
    // From node 2 to ground lie 100 ohm beside 50 + 200 ohm, about 71.43 ohm, so v2 = 10 * 71.43 /
    // 171.43 = 4.1667 V and v3 = 200 / 250 of it. The source carries (10 - 4.1667) / 100 A.
    const Solved s = solve("V1 1 0 10; R1 1 2 100; R2 2 0 100; R3 2 3 50; R4 3 0 200");
    EXPECT_DOUBLE_EQ(s.volts[1].second, 10.0);
    EXPECT_NEAR(s.volts[2].second, 4.166666666666667, 1e-14);
    EXPECT_NEAR(s.volts[3].second, 3.3333333333333335, 1e-14);
    EXPECT_NEAR(s.currents[0].second, -0.058333333333333334, 1e-16);
    EXPECT_NEAR(s.power, 0.5833333333333334, 1e-15);
}

TEST(SolveNetlist, NodesSortDigitsNumericallyThenByBytes) {
    // Digits come first by number, so 2 precedes 10, then the other names by bytes, capitals ahead
    // of small letters. In and in are two nodes: unlike element names, node names keep their case
    // apart.
    const Solved s = solve("V1 in 0 5; R1 in 10 1000; R2 10 out 1000; R3 out 2 1000; R4 2 0 1000; R5 In 0 10; I1 0 In 0.1");
    EXPECT_EQ(keys(s.volts), (std::vector<std::string>{"0", "2", "10", "In", "in", "out"}));
    // "1" and "01" are two nodes of equal numeric key, in their order of appearance.
    const Solved t = solve("V1 01 0 5; R1 01 1 100; R2 1 0 100");
    EXPECT_EQ(keys(t.volts), (std::vector<std::string>{"0", "01", "1"}));
    EXPECT_DOUBLE_EQ(t.volts[2].second, 2.5);
}

TEST(SolveNetlist, LongNodeListsSortTheSameWay) {
    // A ladder written from its far end: nodes 40 down to 1, then "a" and "B",
    // and "05" first seen before "5".
    std::string text = "V1 40 0 10";
    for (int k = 40; k > 1; --k)
        text += "; R" + std::to_string(k) + " " + std::to_string(k) + " " + (k == 6 ? "05" : std::to_string(k - 1)) + " 10";
    // Rx joins 05 to 5, so the chain runs on from node 40 down to the ground. The names Rx, Ra, Rb
    // and Rc stay clear of the numbered ones.
    text += "; Rx 05 5 10; R1 1 0 10; Ra a 0 10; Rb B a 10; Rc B 3 10";
    std::vector<std::string> expected = {"0", "1", "2", "3", "4", "05", "5"};
    for (int k = 6; k <= 40; ++k) expected.push_back(std::to_string(k));
    expected.insert(expected.end(), {"B", "a"});
    EXPECT_EQ(keys(solve(text.c_str()).volts), expected);
}

TEST(SolveNetlist, UndeterminedCircuitsAreSingular) {
    // The causes differ: nodes 3 and 4 have no path to ground, two voltage sources in parallel
    // leave the split of their currents open, and node 2 is fed by a current source with no way
    // out.
    for (const char* text : {"V1 1 0 12; R1 1 2 1000; R2 3 4 2000", "V1 1 0 5; V2 1 0 5; R1 1 0 10",
                             "R1 1 0 100; I1 1 2 0.01"})
        EXPECT_EQ(value_error([&] {
                      solve_netlist(*parse_netlist(Value(text)));
                      return Value::none();
                  }),
                  kSingular)
            << text;
    // Large resistors solve, fed by a current source or by a voltage source.
    const Solved s = solve("I1 0 1 1e-12; R1 1 2 1e13; R2 2 0 1e13");
    // 1e-12 A through 2e13 ohm gives 20 V. Conductances of 1e-13 are tiny pivots but genuine ones,
    // so the circuit must not be called singular.
    EXPECT_NEAR(s.volts[1].second, 20.0, 1e-12);
    EXPECT_NEAR(s.volts[2].second, 10.0, 1e-12);
    const Solved v = solve("V1 1 0 1; R1 1 2 1e13; R2 2 0 1e13");
    EXPECT_EQ(v.volts[2].second, 0.5);
    // 1 V across 2e13 ohm drives 5e-14 A, negative because the source delivers it.
    EXPECT_EQ(v.currents[0].second, -5e-14);
}

TEST(SolveNetlist, SourceWithGroundFirstAndZeroSource) {
    // Node 1 lies 12 V below ground. The current follows the source's own node order, so it is
    // again negative for a source that delivers, and the power stays positive: 12 * 0.12 = 1.44 W.
    const Solved s = solve("V1 0 1 12; R1 1 0 100");
    EXPECT_DOUBLE_EQ(s.volts[1].second, -12.0);
    EXPECT_DOUBLE_EQ(s.currents[0].second, -0.12);
    EXPECT_DOUBLE_EQ(s.power, 1.44);
    // A source of 0 V still fixes its node and keeps its entry among the currents, with no current
    // and no power.
    const Solved z = solve("V1 1 0 0; R1 1 0 10");
    EXPECT_EQ(z.volts[1].second, 0.0);
    EXPECT_EQ(z.currents[0].second, 0.0);
    EXPECT_EQ(z.power, 0.0);
    EXPECT_EQ(keys(solve("vbat 1 0 3; R1 1 0 10").currents), (std::vector<std::string>{"vbat"}));
}

TEST(SolveNetlist, BalancedBridgeSnapsToZero) {
    // Nodes 2 and 3 sit at the same potential; their difference is no rounding residue.
    const Solved s = solve("V1 1 0 10; R1 1 2 100; R2 2 0 100; R3 1 3 100; R4 3 0 100");
    // Index 0 is the ground, so these are nodes 2 and 3, both at half of 10 V. The comparison is
    // exact: a difference of even one rounding step fails.
    EXPECT_EQ(s.volts[2].second - s.volts[3].second, 0.0);
}

}  // namespace
}  // namespace ee
