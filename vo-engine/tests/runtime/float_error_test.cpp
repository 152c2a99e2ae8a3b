// The rounding of one step on doubles against MPFR with enough bits to hold
// every sum, product and remainder of two doubles exactly: the error terms
// are exact where the helpers say so, and bounds everywhere else, at every
// scale from the subnormals to the edge of overflow.
#include "vo/float_error.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

namespace vo {
namespace {

// An MPFR float of 2400 bits: two doubles' sum needs at most 1023 + 1074 + 2.
class Exact {
public:
    explicit Exact(double d = 0.0) {
        mpfr_init2(v_, 2400);
        mpfr_set_d(v_, d, MPFR_RNDN);
    }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    ~Exact() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// Whether a + b - s, a b - p or a - q d is exactly `error`, and whether
// |that| <= bound times `scale`, each computed without rounding.
struct Gap {
    bool exact;
    bool within;
};

enum class Step { Sum, Product, Remainder };

Gap measure(Step step, double a, double b, double result, double error, double bound, double scale = 1.0) {
    Exact x(a), y(b), r(result), gap, want(error), limit(bound), factor(scale);
    int inexact = 0;
    if (step == Step::Sum) {
        inexact |= mpfr_add(gap.get(), x.get(), y.get(), MPFR_RNDN);
        inexact |= mpfr_sub(gap.get(), gap.get(), r.get(), MPFR_RNDN);
    } else if (step == Step::Product) {
        inexact |= mpfr_mul(gap.get(), x.get(), y.get(), MPFR_RNDN);
        inexact |= mpfr_sub(gap.get(), gap.get(), r.get(), MPFR_RNDN);
    } else {
        // a - q d with y = d, r = q.
        Exact qd;
        inexact |= mpfr_mul(qd.get(), r.get(), y.get(), MPFR_RNDN);
        inexact |= mpfr_sub(gap.get(), x.get(), qd.get(), MPFR_RNDN);
    }
    inexact |= mpfr_mul(limit.get(), limit.get(), factor.get(), MPFR_RNDN);
    EXPECT_EQ(inexact, 0) << "the oracle itself rounded";
    const bool exact = mpfr_equal_p(gap.get(), want.get()) != 0;
    mpfr_abs(gap.get(), gap.get(), MPFR_RNDN);
    return {exact, mpfr_lessequal_p(gap.get(), limit.get()) != 0};
}

// Doubles over the whole range: a random 53-bit significand at a random
// binary exponent from the subnormals to the largest, either sign.
struct Draw {
    std::mt19937_64 gen{20261214};

    double at(int exponent) {
        const std::uint64_t m = (gen() >> 11) | (std::uint64_t{1} << 52);
        const double x = std::ldexp(static_cast<double>(m), exponent - 52);
        return gen() & 1 ? -x : x;
    }
    double any() { return at(static_cast<int>(gen() % 2100) - 1075); }
    // A partner for x near -x or near x times a small power, so that sums
    // cancel and products land near the edges.
    double near(double x) {
        switch (gen() % 4) {
            case 0: return -x * (1.0 + std::ldexp(static_cast<double>(gen() % 4096), -52));
            case 1: return std::ldexp(x, -static_cast<int>(gen() % 60));
            case 2: return 1.0 / x;
            default: return any();
        }
    }
};

// Pairs at the edges that random draws seldom meet.
std::vector<std::pair<double, double>> edge_pairs() {
    const double one_up = 1.0 + 0x1p-52;
    return {
        {0.0, 0.0},
        {0.0, 1.5},
        {-0.0, 0x1p-1074},
        {0x1p-1074, 0x1p-1074},
        {0x1p-1074, 0.5},
        {0x1p-1074, 0.75},
        {0x1p-1022, -0x1p-1074},
        {0x1p-1022 * one_up, 0x1p-1 * one_up},
        // Below the edge: a b - p needs bits that no subnormal has, and the
        // fused multiply-add rounds it to zero.
        {0x1p-500 * one_up, 0x1p-500 * one_up},
        {0x1p-485 * one_up, 0x1p-485 * one_up},
        {0x1p-484 * one_up, 0x1p-485 * one_up},
        {0x1p-600 * one_up, -0x1p-600 * one_up},
        {1e-200, 1e-150},
        {1e-300, 3e-20},
        {0x1p1023 * (2.0 - 0x1p-52), 1.0},
        {0x1p1023 * (2.0 - 0x1p-52), -0x1p1023 * (2.0 - 0x1p-52)},
        {0x1p1023 * (2.0 - 0x1p-52), 0x1p-1 * one_up},
        {0x1p1023, -0x1p970},
        {1e300, 1e-300},
        {-1e308, 1.7e308},
        {3.0, 1.0 / 3.0},
    };
}

std::string pair_text(double a, double b) {
    char text[80];
    std::snprintf(text, sizeof text, "%a, %a", a, b);
    return text;
}

std::vector<std::pair<double, double>> all_pairs() {
    std::vector<std::pair<double, double>> pairs = edge_pairs();
    Draw draw;
    for (int i = 0; i < 60000; ++i) {
        const double a = draw.any();
        const double b = draw.near(a);
        if (std::isfinite(b)) pairs.emplace_back(a, b);
    }
    return pairs;
}

TEST(FloatError, TwoSumIsExactWhereverTheSumIsFinite) {
    for (const auto& [a, b] : all_pairs()) {
        const TwoTerms t = two_sum(a, b);
        if (!std::isfinite(t.value)) continue;
        const Gap gap = measure(Step::Sum, a, b, t.value, t.error, sum_rounding(a, b, t.value));
        ASSERT_TRUE(gap.exact) << pair_text(a, b);
        ASSERT_TRUE(gap.within) << pair_text(a, b);
    }
}

TEST(FloatError, ProductErrorIsExactAtTheEdgeAndBoundedBelowIt) {
    int below_and_lost = 0;
    for (const auto& [a, b] : all_pairs()) {
        const TwoTerms t = two_product(a, b);
        if (!std::isfinite(t.value)) continue;
        const double bound = product_rounding(a, b, t.value);
        const Gap gap = measure(Step::Product, a, b, t.value, t.error, bound);
        ASSERT_TRUE(gap.within) << pair_text(a, b);
        if (std::fabs(t.value) >= kExactErrorEdge || a == 0.0 || b == 0.0) {
            ASSERT_TRUE(gap.exact) << pair_text(a, b);
            ASSERT_EQ(bound, std::fabs(t.error)) << pair_text(a, b);
        } else {
            EXPECT_FALSE(product_exact(a, b, t.value)) << pair_text(a, b);
            if (!gap.exact) ++below_and_lost;
        }
    }
    // The edge is needed: below it the fused multiply-add does lose errors.
    EXPECT_GT(below_and_lost, 0);
}

TEST(FloatError, ProductsExactlyHeldAreKnownExact) {
    EXPECT_TRUE(product_exact(3.0, 0.5, 1.5));
    EXPECT_TRUE(product_exact(0x1p-500, 0x1p-400, 0x1p-900));
    EXPECT_TRUE(product_exact(0.0, 1e-320, 0.0));
    EXPECT_FALSE(product_exact(3.0, 0.1, 3.0 * 0.1));
    // Exact, but too close to the subnormals to tell.
    EXPECT_FALSE(product_exact(0x1p-500, 0x1p-480, 0x1p-980));
    const double one_up = 1.0 + 0x1p-52;
    const double tiny = 0x1p-500 * one_up;
    EXPECT_FALSE(product_exact(tiny, tiny, tiny * tiny));
}

// Quotients near and below the normal range, where the remainder over the
// divisor is itself subnormal and its one division rounds by an absolute
// amount rather than a share of it.
std::vector<std::pair<double, double>> quotient_pairs() {
    std::vector<std::pair<double, double>> pairs = all_pairs();
    pairs.emplace_back(0x1.40128ead67137p-968, 0x1.5aece11db6ad0p+0);
    Draw draw;
    for (int i = 0; i < 60000; ++i) {
        const int d_exponent = static_cast<int>(draw.gen() % 80) - 20;
        const int a_exponent = d_exponent - 1074 + static_cast<int>(draw.gen() % 140);
        pairs.emplace_back(draw.at(a_exponent), draw.at(d_exponent));
    }
    return pairs;
}

TEST(FloatError, QuotientRemainderBoundsTheQuotientsError) {
    int below_and_lost = 0;
    for (const auto& [a, d] : quotient_pairs()) {
        if (d == 0.0) continue;
        const double q = a / d;
        if (!std::isfinite(q)) continue;
        const double remainder = std::fma(-q, d, a);
        // |a / d - q| <= bound exactly when |a - q d| <= bound |d|, and the
        // bound's one division is covered by its widening.
        const double bound = widened(quotient_rounding(a, d, q));
        const Gap gap = measure(Step::Remainder, a, d, q, remainder, bound, std::fabs(d));
        ASSERT_TRUE(gap.within) << pair_text(a, d);
        if (std::fabs(a) >= kExactErrorEdge && std::fabs(q) >= kExactErrorEdge)
            ASSERT_TRUE(gap.exact) << pair_text(a, d);
        else if (!gap.exact)
            ++below_and_lost;
    }
    EXPECT_GT(below_and_lost, 0);
}

// The exponent read from the bits is MPFR's, x = m 2^e with 1/2 <= |m| < 1,
// for normal and subnormal numbers of either sign.
TEST(FloatError, FrexpExponentIsTheExactExponentAtEveryScale) {
    std::vector<double> xs{0x1p-1074, 0x1p-1073 * 3, 0x1p-1022 * (1.0 - 0x1p-52), 0x1p-1022, 0.5, 1.0,
                           0x1p1023 * (2.0 - 0x1p-52)};
    for (const auto& [a, b] : all_pairs()) {
        xs.push_back(a);
        xs.push_back(b);
    }
    for (const double x : std::vector<double>(xs)) xs.push_back(-x);
    for (const double x : xs) {
        if (x == 0.0 || !std::isfinite(x)) continue;
        Exact exact(x);
        ASSERT_EQ(frexp_exponent(x), mpfr_get_exp(exact.get())) << x;
    }
}

}  // namespace
}  // namespace vo
