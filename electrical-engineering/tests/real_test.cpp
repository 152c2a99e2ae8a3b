// The Float number and its charging policies: a stretch run on Counted
// numbers and charged at its end leaves the work budget exactly where the
// same steps charged one by one leave it, with the same error, whatever the
// limit; units_of counts what those steps take.
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "procedures/real.h"
#include "procedures/steps.h"
#include "vo/pyboundary.h"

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

struct Case {
    std::vector<double> p;
    double at;
};

const Case kCases[] = {
    {{1.0, -3.0, 2.0}, 0.5},         // an ordinary quotient
    {{2.0, 0.0, 0.0, 0.0}, 1.5},     // a zero last coefficient: a zero divisor after Horner
    {{1e200, 1e200, 1.0}, 1e200},    // overflow to inf: the larger_of test is skipped
    {{4.0}, 3.0},                    // one coefficient
};

TEST(CountedStretch, ChargesAsEachStepUnderEveryLimit) {
    vo::WorkBudget& b = vo::work_budget();
    for (const Case& c : kCases) {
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
    for (const Case& c : kCases) {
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

TEST(Prepaid, ChargesNothingAndADivisionByZeroIsADefect) {
    vo::WorkBudget& b = vo::work_budget();
    const std::uint64_t before = b.counter;
    const Paid sum = Paid(1.0) + Paid(2.0) * Paid(3.0);
    EXPECT_EQ(sum.x, 7.0);
    EXPECT_TRUE(Paid(1.0) < Paid(2.0));
    EXPECT_EQ(b.counter, before);
    EXPECT_THROW((void)(Paid(1.0) / Paid(0.0)), vo::Defect);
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

}  // namespace
}  // namespace ee
