// The DC machinery that the circuit capabilities share: the dense linear
// solver, the netlist reader and the nodal analysis of a netlist.
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedures/dc/linear.h"
#include "vo/py.h"
#include "vo/pyboundary.h"

namespace ee {
namespace {

using vo::Value;

Value row(std::initializer_list<Value> items) { return vo::new_list(std::vector<Value>(items)); }

Value matrix(std::initializer_list<Value> rows) { return vo::new_list(std::vector<Value>(rows)); }

// The Value error of a call, or "<no error>".
template <class F>
std::string value_error(F&& f) {
    vo::PyResult r = vo::run_body(std::forward<F>(f));
    if (r) return "<no error>";
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Value);
    return r.error().message;
}

std::vector<Value> items(const Value& list) { return *list.as_list().read(); }

const std::string kBadShape = "the matrix must be square and the vector must have one entry per row";
const std::string kSingular = "the system is singular: the equations do not determine every unknown";

// ---------------------------------------------------------------- solve_linear

TEST(SolveLinear, IntegerSystemGivesFloats) {
    const auto x = items(solve_linear(matrix({row({2})}), row({4})));
    ASSERT_EQ(x.size(), 1u);
    ASSERT_TRUE(x[0].is_float());
    EXPECT_EQ(x[0].as_float(), 2.0);
}

TEST(SolveLinear, RowsAreSwappedForTheLargerPivot) {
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
    const auto x = items(solve_linear(matrix({row({2.0, 1.0, -1.0}), row({-3.0, -1.0, 2.0}), row({-2.0, 1.0, 2.0})}),
                                      row({8.0, -11.0, -3.0})));
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0].as_float(), 2.0, 1e-14);
    EXPECT_NEAR(x[1].as_float(), 3.0, 1e-14);
    EXPECT_NEAR(x[2].as_float(), -1.0, 1e-14);
}

TEST(SolveLinear, ArgumentsAreNotChanged) {
    const Value A = matrix({row({0, 1}), row({1, 0})});
    const Value b = row({3, 5});
    solve_linear(A, b);
    EXPECT_TRUE(items(items(A)[0])[0].is_int());
    EXPECT_EQ(items(items(A)[0])[1].as_int(), 1);
    EXPECT_EQ(items(b)[0].as_int(), 3);
}

TEST(SolveLinear, WrongShapesAreRefusedWithOneMessage) {
    EXPECT_EQ(value_error([] { return solve_linear(matrix({}), row({})); }), kBadShape);
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 2})}), row({1})); }), kBadShape);
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 0}), row({0, 1})}), row({1})); }), kBadShape);
    // The vector is not looked at when the matrix is already wrong.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 2})}), Value(3.0)); }), kBadShape);
}

TEST(SolveLinear, SingularityIsJudgedAgainstTheLargestEntry) {
    // A zero matrix falls back to the scale 1.0.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({0})}), row({1})); }), kSingular);
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 0}), row({0, 1e-13})}), row({1, 1})); }),
              kSingular);
    // Equality with the threshold counts as singular.
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 0}), row({0, 1e-12})}), row({1, 1})); }),
              kSingular);
    EXPECT_EQ(value_error([] { return solve_linear(matrix({row({1, 2}), row({2, 4})}), row({1, 1})); }), kSingular);
    // The threshold shrinks with the matrix.
    const auto x = items(solve_linear(matrix({row({1e-13})}), row({1})));
    EXPECT_NEAR(x[0].as_float(), 1e13, 1e-3);
}

TEST(SolveLinear, InfiniteEntryMakesColumnZeroSingular) {
    const double inf = INFINITY;
    EXPECT_EQ(value_error([&] { return solve_linear(matrix({row({inf, 0}), row({0, 1})}), row({1, 1})); }), kSingular);
}

TEST(SolveLinear, ComplexSystemsSolveInComplexArithmetic) {
    const auto x = items(solve_linear(matrix({row({Value::complex(0, 1)})}), row({1})));
    ASSERT_TRUE(x[0].is_complex());
    EXPECT_EQ(x[0].as_complex().re, 0.0);
    EXPECT_EQ(x[0].as_complex().im, -1.0);
    // A complex right-hand side reaches every unknown it touches.
    const auto y = items(solve_linear(matrix({row({2, 0}), row({0, 4})}), row({Value::complex(2, 2), 8})));
    ASSERT_TRUE(y[0].is_complex());
    EXPECT_EQ(y[0].as_complex().re, 1.0);
    EXPECT_EQ(y[0].as_complex().im, 1.0);
    ASSERT_TRUE(y[1].is_float());
    EXPECT_EQ(y[1].as_float(), 2.0);
}

TEST(SolveLinear, TextEntryFailsTheFloatConversion) {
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
    budget.limit = budget.counter + 3;
    vo::PyResult r = vo::run_body([] {
        return solve_linear(matrix({row({2.0, 1.0}), row({1.0, 3.0})}), row({1.0, 2.0}));
    });
    budget.limit = saved;
    budget.exceeded = false;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, vo::PyErrKind::Unsupported);
}

}  // namespace
}  // namespace ee
