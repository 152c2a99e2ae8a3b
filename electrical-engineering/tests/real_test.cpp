// The Float number and its charging policies: a stretch run on Counted
// numbers and charged at its end leaves the work budget exactly where the
// same steps charged one by one leave it, with the same error, whatever the
// limit; units_of counts what those steps take.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/control/complex_steps.h"
#include "procedures/real.h"
#include "procedures/steps.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyorder.h"

namespace ee {
namespace {

using vo::Value;

// Horner's rule, then a quotient by the last coefficient and a test of the
// result: the shape of a kernel whose steps may fail at the budget or at a
// zero divisor.
template <class N>
N horner_ratio(const std::vector<double>& p, double at) {
    N r(0.0);
    for (const double c : p) {
        const N rx = r * N(at);
        r = rx + N(c);
    }
    const N q = r / N(p.back());
    if (magnitude(q) < N(1e300)) return larger_of(q, N(-1.0));
    return q;
}

// What a run left: the counter's rise, the exceeded flag, the error kind if
// one left it, and the result otherwise.
struct Outcome {
    std::uint64_t charged = 0;
    bool exceeded = false;
    std::optional<vo::PyErrKind> error;
    double result = 0.0;
    bool operator==(const Outcome&) const = default;
};

template <class F>
Outcome outcome_of(F&& run) {
    vo::WorkBudget& b = vo::work_budget();
    const std::uint64_t before = b.counter;
    b.exceeded = false;
    Outcome out;
    const vo::PyResult r = vo::run_body([&] { return Value(run()); });
    out.charged = b.counter - before;
    out.exceeded = b.exceeded;
    if (r)
        out.result = r->as_float();
    else
        out.error = r.error().kind;
    return out;
}

struct PolynomialCase {
    std::vector<double> p;
    double at;
};

const PolynomialCase kPolynomialCases[] = {
    {{1.0, -3.0, 2.0}, 0.5},         // an ordinary quotient
    {{2.0, 0.0, 0.0, 0.0}, 1.5},     // a zero last coefficient: a zero divisor after Horner
    {{1e200, 1e200, 1.0}, 1e200},    // overflow to inf: the larger_of test is skipped
    {{4.0}, 3.0},                    // one coefficient
};

TEST(CountedStretch, ChargesAsEachStepUnderEveryLimit) {
    vo::WorkBudget& b = vo::work_budget();
    for (const PolynomialCase& c : kPolynomialCases) {
        const auto each_step = [&] { return horner_ratio<Real>(c.p, c.at).x; };
        const auto counted = [&] { return counted_stretch([&] { return horner_ratio<Counted>(c.p, c.at); }).x; };
        const Outcome unlimited = outcome_of(each_step);
        EXPECT_EQ(outcome_of(counted), unlimited) << c.p.size();
        for (std::uint64_t k = 0; k <= unlimited.charged + 1; ++k) {
            b.limit = b.counter + k;
            const Outcome stepped = outcome_of(each_step);
            b.limit = b.counter + k;
            const Outcome at_end = outcome_of(counted);
            b.limit = UINT64_MAX;
            EXPECT_EQ(at_end, stepped) << c.p.size() << " coefficients, limit " << k;
        }
    }
    b.exceeded = false;
}

TEST(CountedStretch, StartsPastTheLimitFailsAtItsFirstStep) {
    vo::WorkBudget& b = vo::work_budget();
    b.limit = b.counter;
    b.counter += 5;
    const Outcome out = outcome_of([] { return counted_stretch([] { return Counted(1.0) + Counted(2.0); }).x; });
    b.limit = UINT64_MAX;
    b.exceeded = false;
    EXPECT_EQ(out.charged, 1u);
    EXPECT_EQ(out.error, vo::PyErrKind::Unsupported);
}

TEST(UnitsOf, CountsTheStepsAndChargesNothing) {
    for (const PolynomialCase& c : kPolynomialCases) {
        const Outcome stepped = outcome_of([&] { return horner_ratio<Real>(c.p, c.at).x; });
        if (stepped.error) continue;
        vo::WorkBudget& b = vo::work_budget();
        const std::uint64_t before = b.counter;
        EXPECT_EQ(units_of([&] { horner_ratio<Counted>(c.p, c.at); }), stepped.charged);
        EXPECT_EQ(b.counter, before);
    }
}

TEST(UnitsOf, NestsInsideACountedStretch) {
    const Outcome out = outcome_of([] {
        return counted_stretch([] {
                   const Counted a = Counted(1.0) + Counted(1.0);
                   // The inner count is its own and leaves the outer one alone.
                   EXPECT_EQ(units_of([] { (void)(Counted(2.0) * Counted(3.0) * Counted(4.0)); }), 2u);
                   return a * a;
               })
            .x;
    });
    EXPECT_EQ(out.charged, 2u);
    EXPECT_EQ(out.result, 4.0);
}

// The shared steps keep the runtime's rules for both number kinds.
TEST(SharedSteps, LargerOfKeepsTheFirstOnATieAndChargesOneComparison) {
    vo::WorkBudget& b = vo::work_budget();
    const std::uint64_t before = b.counter;
    EXPECT_TRUE(std::signbit(larger_of(Value(-0.0), Value(0.0)).as_float()));
    EXPECT_TRUE(std::signbit(larger_of(Real(-0.0), Real(0.0)).x));
    EXPECT_EQ(larger_of(Value(1), Value(2.5)).as_float(), 2.5);
    EXPECT_EQ(b.counter - before, 3u);
    EXPECT_EQ(magnitude(Value::complex(3.0, -4.0)).as_float(), 5.0);
    EXPECT_EQ(magnitude(Real(-2.0)).x, 2.0);
    EXPECT_EQ(b.counter - before, 3u);
}

// What a step answered, as the runtime shows it: the kind and repr of its
// result or its error, and the units it charged.
struct StepAnswer {
    std::string text;
    std::uint64_t units = 0;
    bool operator==(const StepAnswer&) const = default;
    friend void PrintTo(const StepAnswer& a, std::ostream* os) { *os << '"' << a.text << "\" " << a.units; }
};

template <class F>
StepAnswer answer_of(F&& run) {
    const std::uint64_t before = vo::work_budget().counter;
    const vo::PyResult r = vo::run_body([&] { return Value(run()); });
    const std::string text = r ? std::string(vo::type_name(*r)) + " " + vo::py_repr(*r)
                               : std::string(vo::err_kind_name(r.error().kind)) + ": " + r.error().message;
    return {text, vo::work_budget().counter - before};
}

Value as_value(Real x) { return Value(x.x); }
Value as_value(Complex<ChargeEachStep> z) { return Value(z.v); }

// The items as Reals, or as runtime Complex numbers; none when one is
// something else.
std::optional<std::vector<Real>> reals_of(const std::vector<Value>& items) {
    std::vector<Real> out;
    for (const Value& x : items) {
        if (!x.is_float()) return std::nullopt;
        out.push_back(Real(x.as_float()));
    }
    return out;
}
std::optional<std::vector<Complex<ChargeEachStep>>> complexes_of(const std::vector<Value>& items) {
    std::vector<Complex<ChargeEachStep>> out;
    for (const Value& x : items) {
        if (!x.is_complex()) return std::nullopt;
        out.push_back(Complex<ChargeEachStep>(x.as_complex()));
    }
    return out;
}

using proc_test::kNaN;

// largest is the runtime's max of a list, for Values and for Reals: the first
// of equals and a NaN in front stay, a later NaN never wins, and no items or
// items that do not compare give max's own error.
TEST(SharedSteps, LargestIsTheRuntimesMax) {
    const std::vector<std::vector<Value>> cases = {
        {Value(1.0), Value(3.0), Value(2.0)},
        {Value(-0.0), Value(0.0)},
        {Value(kNaN), Value(1.0), Value(2.0)},
        {Value(1.0), Value(kNaN), Value(0.5)},
        {Value(5.0)},
        {},
        {Value(1), Value(2.5), Value(2)},
        {Value(3), Value(3.0)},
        {Value(1.0), Value("a")},
        {Value(1.0), Value::complex(1.0, 1.0)},
    };
    for (const auto& items : cases) {
        const Value list = vo::new_list(items);
        const StepAnswer runtime = answer_of([&] { return vo::unwrap(vo::py_min_max(std::span<const Value>(&list, 1), true)); });
        EXPECT_EQ(answer_of([&] { return largest(items); }), runtime) << vo::py_repr(list);
        if (const auto reals = reals_of(items); reals && !reals->empty()) {
            EXPECT_EQ(answer_of([&] { return as_value(largest(*reals)); }), runtime) << vo::py_repr(list);
        }
    }
}

// running_sum adds from the integer 0, one charged addition per term and
// no compensation (the runtime's sum() of these floats gives 0.6): Values,
// Reals and complex numbers alike.
TEST(SharedSteps, RunningSumAddsInTurnFromTheIntegerZero) {
    struct PolynomialCase {
        std::vector<Value> items;
        StepAnswer sum;
    };
    const PolynomialCase cases[] = {
        {{Value(0.1), Value(0.2), Value(0.3)}, {"float 0.6000000000000001", 3}},
        {{Value(-0.0)}, {"float 0.0", 1}},  // 0 + -0.0
        {{}, {"int 0", 0}},
        {{Value(1e308), Value(1e308), Value(-1e308)}, {"float inf", 3}},
        {{Value(1), Value(2)}, {"int 3", 2}},
        {{Value::complex(1.0, 2.0), Value::complex(-0.0, -0.0)}, {"complex (1+2j)", 2}},
        {{Value(1.0), Value("a")}, {"Type: unsupported operand for +", 2}},
    };
    for (const PolynomialCase& c : cases) {
        const std::string shown = vo::py_repr(vo::new_list(c.items));
        EXPECT_EQ(answer_of([&] { return running_sum(c.items); }), c.sum) << shown;
        if (c.items.empty()) continue;
        if (const auto reals = reals_of(c.items)) {
            EXPECT_EQ(answer_of([&] { return as_value(running_sum(*reals)); }), c.sum) << shown;
        }
        if (const auto complexes = complexes_of(c.items)) {
            EXPECT_EQ(answer_of([&] { return as_value(running_sum(*complexes)); }), c.sum) << shown;
        }
    }
}

}  // namespace
}  // namespace ee
