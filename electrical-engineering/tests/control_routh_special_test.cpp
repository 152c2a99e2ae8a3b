// The Routh-Hurwitz special cases say only what is true of the polynomial.
// Polynomials are built from factors whose roots' places are known exactly
// (s - r, s^2 + a s + b), times one quadratic whose coefficient is solved
// for so that a zero lands in the first column at row 1 or 2; the zero
// rows come from factors s^2 - r^2, s^2 + w^2 and s. The coefficients are
// short decimals, typed as they are meant, at time scales 1e-30 to 1e30.
// The exact Routh array in the test says which special case each is; the
// refusal must name that case, and its reason must hold: a zero alone in
// its row leaves a root in the right half-plane (counted from the factors),
// a row of zeros has roots on or symmetric about the imaginary axis
// (p(s) and p(-s) share a factor).
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gmpxx.h>

#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "exact_poly_support.h"
#include "mpfr_support.h"

namespace ee {
namespace {

using namespace control_test;

using SpecialPoly = proc_test::ExactPoly;
using proc_test::exact_poly_times;

// The degree of gcd(p(s), p(-s)).
int special_mirror_gcd_degree(const SpecialPoly& p) {
    SpecialPoly q = p;
    for (std::size_t i = 1; i < q.size(); i += 2) q[i] = -q[i];
    return proc_test::exact_poly_gcd_degree(p, q);
}

// Where the first zero of the exact first column lies, and whether its row
// is zero throughout; row -1 when the column has none.
struct SpecialZero {
    int row = -1;
    bool whole_row = false;
};

// The array of p (highest power first), stopped at the first zero pivot.
SpecialZero special_routh_zero(const std::vector<mpq_class>& a) {
    const std::size_t n = a.size() - 1;
    const std::size_t w = n / 2 + 1;
    std::vector<mpq_class> prev(w, 0);
    std::vector<mpq_class> cur(w, 0);
    for (std::size_t i = 0; i < a.size(); ++i) (i % 2 == 0 ? prev : cur)[i / 2] = a[i];
    for (std::size_t r = 1; r <= n; ++r) {
        if (cur[0] == 0) {
            SpecialZero out{static_cast<int>(r), true};
            for (const mpq_class& x : cur) out.whole_row = out.whole_row && x == 0;
            return out;
        }
        std::vector<mpq_class> next(w, 0);
        for (std::size_t j = 0; j + 1 < w; ++j) next[j] = (cur[0] * prev[j + 1] - prev[0] * cur[j + 1]) / cur[0];
        prev = std::move(cur);
        cur = std::move(next);
    }
    return {};
}

// A factor and how many of its roots lie right of the axis.
struct SpecialFactor {
    SpecialPoly p;
    int right;
};

// s^2 + a s + b: b < 0 puts one real root on each side; b > 0 both roots
// on the side of -a; b = 0 the roots 0 and -a.
int special_quadratic_right(const mpq_class& a, const mpq_class& b) {
    if (b < 0) return 1;
    if (b == 0) return a < 0 ? 1 : 0;
    return a < 0 ? 2 : 0;
}

mpq_class special_digit(std::mt19937_64& rng, int low, int high) {
    return mpq_class(std::uniform_int_distribution<int>(low, high)(rng));
}

// A random factor of the kind given: 0 a root r, 1 a quadratic, 2 a pair
// +-r, 3 a pair +-jw, 4 the root s = 0.
SpecialFactor special_factor(std::mt19937_64& rng, int kind) {
    const mpq_class r = special_digit(rng, 1, 9);
    switch (kind) {
    case 0: {
        const mpq_class root = std::bernoulli_distribution(0.3)(rng) ? r : mpq_class(-r);
        return {{-root, 1}, root > 0 ? 1 : 0};
    }
    case 1: {
        mpq_class a = special_digit(rng, 1, 9);
        mpq_class b = special_digit(rng, 1, 20);
        if (std::bernoulli_distribution(0.3)(rng)) a = -a;
        if (std::bernoulli_distribution(0.2)(rng)) b = -b;
        return {{b, a, 1}, special_quadratic_right(a, b)};
    }
    case 2:
        return {{-r * r, 0, 1}, 1};
    case 3:
        return {{r * r, 0, 1}, 0};
    default:
        return {{0, 1}, 0};
    }
}

const char* const kSpecialLone =
    "a zero appears in the first column of the Routh array (a special case: a zero alone in its row, so at least one "
    "root lies in the right half-plane); this capability does not handle it";
const char* const kSpecialRow =
    "a zero appears in the first column of the Routh array (a special case: roots on or symmetric about the "
    "imaginary axis); this capability does not handle it";
const char* const kSpecialColumn =
    "a zero appears in the first column of the Routh array (a special case); this capability does not handle it";


// The issue's own: a zero alone in row 2 of s^4 + s^3 + 2 s^2 + 2 s + 3,
// whose roots -0.906 +- 0.902j and 0.406 +- 1.293j have none on the axis,
// and one alone in row 1 of s^3 + 2 s + 1, with a pair to the right. Rows
// of zeros keep their reason: (s + 2)(s^2 + 1), s^2 + 1, (s^2 - 4)(s + 3).
TEST(ControlRouthSpecial, TheTextbookCasesAreRefusedWithTrueReasons) {
    for (const Vec& c : {Vec{1, 1, 2, 2, 3}, Vec{1, 0, 2, 1}}) {
        const auto r = dispatch("routh_hurwitz", {{"coefficients", c}});
        ASSERT_TRUE(std::holds_alternative<vo::NativeError>(r)) << answer_text(r);
        EXPECT_FALSE(std::get<vo::NativeError>(r).unreliable);
        EXPECT_EQ(refusal(r), kSpecialLone);
    }
    for (const Vec& c : {Vec{1, 2, 1, 2}, Vec{1, 0, 1}, Vec{1, 3, -4, -12}})
        EXPECT_EQ(refusal(dispatch("routh_hurwitz", {{"coefficients", c}})), kSpecialRow);
    EXPECT_EQ(refusal(dispatch("routh_hurwitz", {{"coefficients", Vec{1, 1, 0}}})), kSpecialColumn);
}

TEST(ControlRouthSpecial, EachZeroIsRefusedWithWhatItSaysOfThePolynomial) {
    std::mt19937_64 rng(82);
    int lone = 0;
    int rows = 0;
    int foot = 0;
    int unsure = 0;
    proc_test::Tally tally;
    for (int trial = 0; trial < 4000; ++trial) {
        // The factors: a few random ones, with a pair +-r, a pair +-jw or
        // the root 0 in some, then the quadratic that puts the zero there.
        SpecialPoly f{1};
        int right = 0;
        const int count = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < count; ++i) {
            const int kind = i == 0 && trial % 3 == 1 ? std::uniform_int_distribution<int>(2, 4)(rng)
                                                      : std::uniform_int_distribution<int>(0, 1)(rng);
            const SpecialFactor factor = special_factor(rng, kind);
            f = exact_poly_times(f, factor.p);
            right += factor.right;
        }
        // f highest power first, f[0] = 1, and its next coefficients.
        const std::size_t m = f.size() - 1;
        const auto at = [&](std::size_t i) { return i <= m ? f[m - i] : mpq_class(0); };
        static const int kDivisors[] = {1, 2, 4, 5, 8};
        mpq_class c = kDivisors[std::uniform_int_distribution<int>(0, 4)(rng)];
        if (std::bernoulli_distribution(0.5)(rng)) c = -c;
        mpq_class d;
        if (trial % 2 == 0) {
            // Row 1: the coefficient of s^(n-1), f1 + c, is 0.
            c = -at(1);
            d = special_digit(rng, -9, 9);
        } else {
            // Row 2: a1 a2 = a3 with a1 = f1 + c, a2 = f2 + c f1 + d,
            // a3 = f3 + c f2 + d f1; c is 1, 2, 4, 5 or 8 times a sign,
            // so that d is a short decimal.
            const mpq_class a1 = at(1) + c;
            if (a1 == 0) continue;
            const mpq_class denominator = a1 - at(1);
            d = (at(3) + c * at(2) - a1 * (at(2) + c * at(1))) / denominator;
        }
        const SpecialPoly h{d, c, 1};
        right += special_quadratic_right(c, d);
        SpecialPoly p = exact_poly_times(f, h);
        // s -> s / 10^k and a gain of -1 or +-10^g.
        const int k = std::uniform_int_distribution<int>(-30, 30)(rng);
        const int g = std::uniform_int_distribution<int>(-20, 20)(rng);
        mpq_class gain = proc_test::shortest_decimal(std::pow(10.0, g)).exact();
        if (trial % 5 == 0) gain = -gain;
        const mpq_class step = proc_test::shortest_decimal(std::pow(10.0, k)).exact();
        std::vector<mpq_class> exact;
        mpq_class power = gain;
        for (std::size_t i = 0; i < p.size(); ++i) {
            exact.push_back(p[p.size() - 1 - i] * power);
            power *= step;
        }
        // The coefficients as typed must be those meant.
        Vec typed;
        bool meant = true;
        for (const mpq_class& x : exact) {
            typed.push_back(proc_test::nearest_double(x));
            meant = meant && proc_test::shortest_fraction(typed.back()) == x;
        }
        if (!meant) continue;
        const SpecialZero zero = special_routh_zero(exact);
        if (zero.row < 0) continue;
        const auto r = dispatch("routh_hurwitz", {{"coefficients", typed}});
        std::string shown;
        for (const double x : typed) shown += fmt::format("{} ", x);
        if (const auto* e = std::get_if<vo::NativeError>(&r); e && e->unreliable) {
            ++unsure;
            continue;
        }
        const std::string got = std::holds_alternative<vo::NativeError>(r) ? refusal(r) : answer_text(r);
        const int n = static_cast<int>(exact.size()) - 1;
        if (zero.row == n) {
            ++foot;
            tally.add(shown, got == kSpecialColumn ? "" : "refused as " + got);
        } else if (zero.whole_row) {
            ++rows;
            // Roots on the axis or in pairs s, -s: p(s) and p(-s) share them.
            std::vector<mpq_class> low(exact.rbegin(), exact.rend());
            EXPECT_GE(special_mirror_gcd_degree(low), 1) << shown;
            tally.add(shown, got == kSpecialRow ? "" : "refused as " + got);
        } else {
            ++lone;
            EXPECT_GE(right, 1) << shown;
            tally.add(shown, got == kSpecialLone ? "" : "refused as " + got);
        }
    }
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.cases;
    EXPECT_GE(lone, 1000);
    EXPECT_GE(rows, 200);
    EXPECT_EQ(unsure, 0);
    std::printf("lone zeros %d, rows of zeros %d, zeros at the foot %d\n", lone, rows, foot);
}

}  // namespace
}  // namespace ee
