// Routh-Hurwitz, closed-loop poles and steady-state error through the
// dispatcher, with the digits of the worked examples and the refusals.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control_support.h"
#include "procedures/control/stability.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"

namespace ee {
namespace {

using namespace control_test;

// Coefficients run from the highest power down. Going through dispatch rather than the procedure
// itself means a refusal comes back as a result that refusal() can read.
vo::NativeResult routh(Vec coefficients) { return dispatch("routh_hurwitz", {{"coefficients", std::move(coefficients)}}); }

// Copies the answered first column into plain doubles, so a test can compare it with a literal
// list element by element.
Vec column(const vo::NativeResult& r) {
    Vec out;
    for (const vo::Json& x : json_output(r, "first_column").as_array()) out.push_back(number(x));
    return out;
}

// Each row after the first two comes from the two above it by cross-multiplication. For 1, 2, 3,
// 4, 5 the rows start 1 3 5 and 2 4, then (2*3 - 1*4)/2 = 1 with 5 beside it, then (1*4 - 2*5)/1 =
// -6, then 5. The signs + + + - + change twice, so two roots lie in the right half-plane.
TEST(ControlRouth, FirstColumnsAndCounts) {
    struct Case {
        Vec coefficients;
        Vec first_column;
        double rhp;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {1.0, 2.0, 1.0, -6.0, 5.0}, 2.0},
        {{1, 6, 11, 6}, {1.0, 6.0, 10.0, 6.0}, 0.0},
        {{1, 2, -5, -6}, {1.0, 2.0, -2.0, -6.0}, 1.0},
        {{1, 3, -6, -8}, {1.0, 3.0, -3.3333333333333335, -8.0}, 1.0},
        {{2, 1}, {2.0, 1.0}, 0.0},
        {{1, -1}, {1.0, -1.0}, 1.0},
        // A small leading coefficient is no zero: 1e-13 s^2 + s + 1 has its
        // roots at -1 and about -1e13.
        {{1e-13, 1, 1}, {1e-13, 1.0, 1.0}, 0.0},
    };
    for (const Case& c : cases) {
        const auto r = routh(c.coefficients);
        // Compared with no tolerance, so the order of the arithmetic matters: in 1, 3, -6, -8 the
        // third entry is (3*-6 - 1*-8)/3 = -10/3, expected to the last digit.
        EXPECT_EQ(column(r), c.first_column);
        EXPECT_EQ(output(r, "rhp_roots"), c.rhp);
        // Zero right-half-plane roots may stand for stability here because no case has a zero in
        // its first column; loops with roots on the axis belong to the refusals below.
        EXPECT_EQ(json_output(r, "stable").as_bool(), c.rhp == 0.0);
        EXPECT_LE(residual(r), 1e-12);
    }
}

// Three wordings are told apart by what surrounds the zero. For 1, 3, -4, -12 the third row is
// (3*-4 + 12)/3 = 0 with nothing beside it, a whole row of zeros, and the roots 2, -2, -3 are
// symmetric about the axis.
TEST(ControlRouth, SpecialCasesAreRefused) {
    const std::string axis = "a zero appears in the first column of the Routh array (a special case: roots on or symmetric about the "
                             "imaginary axis); this capability does not handle it";
    const std::string column_zero = "a zero appears in the first column of the Routh array (a special case); this capability does not handle it";
    const std::string lone = "a zero appears in the first column of the Routh array (a special case: a zero alone in its "
                             "row, so at least one root lies in the right half-plane); this capability does not handle it";
    for (const Vec& c : {Vec{1, 3, -4, -12}, Vec{1, 1, -9, -9}, Vec{1, 2, 1, 2}, Vec{1, 0, 1}})
        EXPECT_EQ(refusal(routh(c)), axis);
    // The rows are 1 2 3, then 1 2, then 0 3: the zero has a nonzero neighbour, which is what
    // separates this message from the whole-row case.
    EXPECT_EQ(refusal(routh({1, 1, 2, 2, 3})), lone);
    // s^2 + s has a root at the origin, so only the last entry of the column is zero, and the
    // general wording is expected.
    EXPECT_EQ(refusal(routh({1, 1, 0})), column_zero);
    // Leading zeros do not count towards the degree, so 0, 3 is the constant 3 and has no root to
    // place.
    EXPECT_EQ(refusal(routh({0, 3})), "give a polynomial of degree 1 or more");
    EXPECT_EQ(refusal(routh({0, 0, 5})), "give a polynomial of degree 1 or more");
    EXPECT_EQ(refusal(routh({1, kNaN})), "coefficients must be finite");
}

TEST(ControlRouth, ADegreeFifteenPolynomialRunsAllPasses) {
    // (s + 1)^15 has every root in the left half plane.
    Vec c{1};
    // Each pass multiplies by s + 1: adding c[i] at i is the product with s, adding it at i + 1
    // the product with 1. So 1, 1 becomes 1, 2, 1.
    for (int k = 0; k < 15; ++k) {
        Vec next(c.size() + 1, 0.0);
        for (std::size_t i = 0; i < c.size(); ++i) {
            next[i] += c[i];
            next[i + 1] += c[i];
        }
        c = next;
    }
    const auto r = routh(c);
    // A polynomial of degree n has n + 1 rows in its array, hence 16 entries for degree 15.
    EXPECT_EQ(column(r).size(), 16u);
}

// The poles are the roots of D + K N. With 1 over s^2 + 3s that is s^2 + 3s + 1, whose roots (-3 ±
// sqrt 5)/2 are expected in ascending order.
TEST(ControlPoles, ExamplesAreTidiedAndOrdered) {
    const auto first = poles({1}, {1, 3, 0});
    const vo::Json& list = json_output(first, "poles");
    ASSERT_EQ(list.as_array().size(), 2u);
    EXPECT_NEAR(number(list.as_array()[0]), -2.618034, 1e-6);
    EXPECT_NEAR(number(list.as_array()[1]), -0.381966, 1e-6);
    EXPECT_TRUE(json_output(first, "stable").as_bool());
    EXPECT_LE(residual(first), 1e-12);

    const auto pair = poles({10}, {1, 6, 5, 0});
    // The loop s^3 + 6s^2 + 5s + 10 has one real pole, published as a plain number, and a complex
    // pair, published as objects with re and im, the negative imaginary part first.
    const auto& items = json_output(pair, "poles").as_array();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NEAR(number(items[0]), -5.418, 1e-3);
    EXPECT_EQ(number(*items[1].find("re")), number(*items[2].find("re")));  // an exact conjugate pair
    EXPECT_EQ(number(*items[1].find("im")), -number(*items[2].find("im")));
    EXPECT_LT(number(*items[1].find("im")), 0.0);
    EXPECT_LE(residual(pair), 1e-12);

    // With gain 4 the sum is s^2 + 7s + 12 = (s + 3)(s + 4), so the rightmost pole is exactly -3.
    EXPECT_EQ(output(poles({1, 3}, {1, 3, 0}, 4.0), "max_real_part"), -3.0);
    // Gain 0 leaves the open-loop poles 0 and -2. A pole on the axis is enough to make the loop
    // not stable.
    const auto open_loop = poles({1}, {1, 2, 0}, 0.0);
    EXPECT_EQ(output(open_loop, "max_real_part"), 0.0);
    EXPECT_FALSE(json_output(open_loop, "stable").as_bool());
    // A double pole passes its check whichever way the two approximations are published.
    EXPECT_LE(residual(poles({1}, {1, 2, 0}, 1.0)), 1e-9);
    // Cancelled leading terms keep their 0.0 in the characteristic list.
    const auto cancelled = poles({1, 1, 1}, {1, 3, 2}, -1.0);
    EXPECT_EQ(number(json_output(cancelled, "characteristic").as_array()[0]), 0.0);
    // s^2 + 3s + 2 less s^2 + s + 1 is 2s + 1: the degree drops from two to one, and so does the
    // number of poles.
    EXPECT_EQ(json_output(cancelled, "poles").as_array().size(), 1u);
}

TEST(ControlPoles, RefusalsComeInTheirOrder) {
    EXPECT_EQ(refusal(poles({1, 0, 0, 1}, {1, 1})), "the transfer function must be proper (numerator degree <= denominator degree)");
    EXPECT_EQ(refusal(poles({1}, {1, 1}, kInf)), "the gain K must be finite");
    EXPECT_EQ(refusal(poles({1}, {1, 1}, kNaN)), "the gain K must be finite");
    // s + 2 less s leaves the constant 2; the next case is the constant 1 + 3 = 4.
    EXPECT_EQ(refusal(poles({1, 0}, {1, 2}, -1.0)), "the closed-loop characteristic polynomial has no roots");
    EXPECT_EQ(refusal(poles({1}, {1}, 3.0)), "the closed-loop characteristic polynomial has no roots");
}

// s^2 + 3s + 1 has two roots but one is supplied. At -1 the polynomial gives |1 - 3 + 1| over 1 +
// 3 + 1, or 0.2, so the 1.0 expected here comes from the count and not from the size of the
// residual.
TEST(ControlPoles, TheCheckCountsPoles) {
    const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats({1})}, {vo::Value("den"), floats({1, 3, 0})}});
    const vo::Value outputs = vo::new_dict({{vo::Value("poles"), floats({-1.0})}});
    EXPECT_EQ(closed_loop_poles_check(inputs, outputs).as_float(), 1.0);
}

// The check's residual of the poles as the runtime's operators compute it
// on Values: D - i on Ints, the power, the sums from the Int 0, the moduli.
vo::Value worst_pole_residual_on_values(std::span<const vo::Value> p, const vo::Value& D, std::span<const vo::Value> poles) {
    using vo::Value;
    Value worst(0.0);
    for (const Value& r : poles) {
        const Value z = vo::unwrap(vo::py_complex(r));
        std::vector<Value> terms;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Value power = D - Value(static_cast<std::int64_t>(i));
            terms.push_back(p[i] * vo::pow(z, power));
        }
        Value total(0);
        for (const Value& t : terms) total = total + t;
        const Value value = vo::unwrap(vo::py_abs(total));
        Value scale(0);
        for (const Value& t : terms) scale = scale + vo::unwrap(vo::py_abs(t));
        // If every term is zero the ratio would divide by zero. The case 1, 0, 0 at 5e-324 gets
        // here, since the square underflows to 0 and the other coefficients are 0.
        if (scale == Value(0)) scale = Value(1.0);
        const Value ratio = value / scale;
        // A NaN ratio compares false and so leaves worst as it was. Writing the comparison the
        // other way round would change the answer for the NaN poles below.
        if (worst < ratio) worst = ratio;
    }
    return worst;
}

// The check's residual of the poles on doubles answers as on Values: the
// same bits or the same error, the same units, and under every work limit
// up to them the same stop.
TEST(ControlPoles, TheResidualIsTheRuntimesOperations) {
    using vo::Value;
    const auto complex = [](double re, double im) { return Value::complex(re, im); };
    const double inf = kInf;
    struct Case {
        Vec p;
        std::vector<Value> poles;
    };
    // The first polynomial is (s^2 + 5s + 5)^2, so its poles are double and the approximations
    // differ from about the eighth digit. The others bring in signed zeros, NaN, infinities, and
    // values that overflow or underflow.
    const Case cases[] = {
        {{1, 10, 35, 50, 25}, {Value(-3.618034028152463), Value(-3.618033908552358), Value(-1.381966031369061),
                               Value(-1.3819660218335683)}},
        {{1, 6, 5, 10}, {Value(-5.417802089290255), complex(-0.29109895535487257, -1.3270374302059544),
                         complex(-0.29109895535487257, 1.3270374302059544)}},
        {{1, 3, 1}, {Value(-2.618033988749895), Value(-0.38196601125010515)}},
        {{1, 0, 0, 0, 0, 0, -1}, {Value(-1.0), complex(-0.5, -0.8660254037844386), complex(0.5, 0.8660254037844386),
                                  Value(1.0), Value(0.0), Value(-0.0)}},
        {{0.0, 2.0}, {Value(0.0)}},
        {{1, -2, 1}, {complex(1.0, 1.3e-8), complex(1.0, -0.0)}},
        {{1, 1}, {Value(kNaN)}},
        {{1, 1}, {complex(inf, 0.0)}},
        {{1, 1}, {complex(-inf, kNaN)}},
        // A power and a modulus that overflow.
        {{1, 2, 3}, {Value(1.0), complex(1e200, 1e200)}},
        {{1, 0}, {complex(1.5e308, 1.5e308)}},
        {{1e308, 1e308}, {Value(-1.0), Value(1.7e308)}},
        {{1, 0, 0}, {Value(5e-324), complex(1e-200, -1e-200)}},
    };
    // The residual is held as text made from its bits, so that two equal NaNs match and 0.0
    // differs from -0.0, which comparing doubles would not give. On failure the text is the name
    // of the error kind.
    struct Answer {
        std::string text;
        std::uint64_t charged;
        bool ran_out;
        bool operator==(const Answer&) const = default;
    };
    // This is a reference to shared state, so every run must put back the limit and the flag that
    // it changes.
    vo::WorkBudget& budget = vo::work_budget();
    for (const Case& c : cases) {
        std::vector<Value> p;
        for (const double x : c.p) p.emplace_back(x);
        const Value D(static_cast<std::int64_t>(c.p.size()) - 1);
        const auto run = [&](auto residual, std::optional<std::uint64_t> limit) {
            const std::uint64_t before = budget.counter;
            // The counter is not reset between runs, so the limit is set relative to its present
            // value.
            if (limit) budget.limit = before + *limit;
            const vo::PyResult r = vo::run_body([&] { return residual(p, D, c.poles); });
            Answer a{r ? residual_bits(r->as_float()) : std::string(vo::err_kind_name(r.error().kind)),
                     budget.counter - before, budget.exceeded};
            // Restored only after the answer has copied the flag. Left in place, the old limit
            // would also stop the next run.
            budget.limit = UINT64_MAX;
            budget.exceeded = false;
            return a;
        };
        const auto values = [](auto&&... a) { return worst_pole_residual_on_values(a...); };
        const auto either = [](auto&&... a) { return worst_pole_residual(a...); };
        const Answer full = run(values, std::nullopt);
        EXPECT_EQ(run(either, std::nullopt), full) << c.p[0] << " " << c.poles.size();
        // The unlimited run supplies the bound, so the stop is compared at every budget from 0
        // units up to the full charge.
        for (std::uint64_t k = 0; k <= full.charged; ++k)
            EXPECT_EQ(run(either, k), run(values, k)) << c.p[0] << " limit " << k;
    }
}

vo::NativeResult sse(Vec num, Vec den, const char* input) {
    return dispatch("steady_state_error", {{"num", std::move(num)}, {"den", std::move(den)}, {"input", input}});
}

// A number output, or -1 for the text "infinite".
double value_or_infinite(const vo::NativeResult& r, const char* name) {
    const vo::Json& v = json_output(r, name);
    // Any other text becomes NaN, which equals nothing and so fails the comparison in the caller.
    if (v.is_string()) return v.as_string() == "infinite" ? -1.0 : kNaN;
    return number(v);
}

TEST(ControlSteadyState, ErrorsConstantsAndTypes) {
    struct Case {
        Vec num, den;
        const char* input;
        double error, constant, type;  // -1 stands for "infinite"
    };
    // For a step the constant is N(0)/D(0) and the error 1/(1 + constant): 10/2 = 5 gives 1/6. For
    // a ramp one s is cancelled first: 20/(s^2 + 5s) gives 20/5 = 4 and error 1/4. The type counts
    // the factors s in the denominator less those in the numerator, so s/(s + 1) has type -1.
    const Case cases[] = {
        {{10}, {1, 3, 2}, "step", 0.16666666666666666, 5.0, 0.0},
        {{11}, {1, 3, 2}, "step", 0.15384615384615385, 5.5, 0.0},
        {{10}, {1, 4, 4}, "step", 0.2857142857142857, 2.5, 0.0},
        {{10}, {1, 4, 3}, "step", 0.23076923076923073, 3.3333333333333335, 0.0},
        {{20}, {1, 5, 0}, "ramp", 0.25, 4.0, 1.0},
        {{21}, {1, 5, 0}, "ramp", 0.23809523809523808, 4.2, 1.0},
        {{20}, {1, 6, 0}, "ramp", 0.3, 3.3333333333333335, 1.0},
        {{10}, {1, 3, 2}, "ramp", -1, 0.0, 0.0},
        {{20}, {1, 5, 0}, "step", 0.0, -1, 1.0},
        {{20}, {1, 5, 0}, "parabola", -1, 0.0, 1.0},
        {{1, 1}, {1, 5, 0, 0}, "parabola", 5.0, 0.2, 2.0},
        {{1, 1}, {1, 5, 0, 0}, "ramp", 0.0, -1, 2.0},
        {{1, 0}, {1, 1}, "step", 1.0, 0.0, -1.0},
        {{1, 0}, {1, 1}, "ramp", -1, 0.0, -1.0},
        {{0, 10}, {0, 1, 3, 2}, "step", 0.16666666666666666, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto r = sse(c.num, c.den, c.input);
        // No expected error or constant is negative, so -1 cannot be mistaken for a real value.
        EXPECT_EQ(value_or_infinite(r, "steady_state_error"), c.error) << c.input;
        EXPECT_EQ(value_or_infinite(r, "error_constant"), c.constant) << c.input;
        EXPECT_EQ(output(r, "system_type"), c.type) << c.input;
        EXPECT_LE(residual(r), 1e-15) << c.input;
    }
}

TEST(ControlSteadyState, AnUnstableOrMarginalLoopIsRefused) {
    const std::string unstable = "the closed loop is not stable, so there is no steady-state error";
    // The first loop is s^2 + s - 1, with a root near 0.618; the second is s^2 + 1, with its roots
    // on the axis.
    EXPECT_EQ(refusal(sse({1}, {1, 1, -2}, "step")), unstable);
    EXPECT_EQ(refusal(sse({1}, {1, 0, 0}, "step")), unstable);
    // A constant G has no closed-loop pole to judge.
    EXPECT_EQ(refusal(sse({2}, {1}, "step")), "the closed-loop characteristic polynomial has no roots");
}

// The loop has no pole at the origin, so its ramp error is infinite. The check gives 0 for that
// text and 1 for a finite number.
TEST(ControlSteadyState, TheCheckUsesTheExactLimit) {
    const vo::Value inputs = vo::new_dict({{vo::Value("num"), floats({10})}, {vo::Value("den"), floats({1, 3, 2})}, {vo::Value("input"), vo::Value("ramp")}});
    EXPECT_EQ(steady_state_error_check(inputs, vo::new_dict({{vo::Value("steady_state_error"), vo::Value("infinite")}})).as_float(), 0.0);
    EXPECT_EQ(steady_state_error_check(inputs, vo::new_dict({{vo::Value("steady_state_error"), vo::Value(0.5)}})).as_float(), 1.0);
}

}  // namespace
}  // namespace ee
