// The balancing of a state matrix, with its sums taken in long double and in
// doubles: over matrices with entries up to the largest double in every
// place, beside ones, tiny and subnormal entries, both end (each size of
// the largest entries in its own process, under CTest's time limit) with
// the same exponents; a 2 x 2 matrix comes out with its two off-diagonal
// entries within a factor of four of each other.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "procedures/control/balancing.h"

namespace ee::control {
namespace {

using Rows = std::vector<std::vector<double>>;

std::string shown(const Rows& A) {
    std::string out;
    for (const auto& row : A) {
        out += "[";
        for (double x : row) out += std::to_string(x) + " ";
        out += "]";
    }
    return out;
}

// Every n x n matrix holding `huge` at one place and each of the other
// entries from a few sizes, the same one at every other place.
std::vector<Rows> with_huge_entry(double huge) {
    const double others[] = {0.0, 1.0, -2.5, 1e-300, 5e-324, 1e307, -DBL_MAX};
    std::vector<Rows> out;
    for (std::size_t n : {2u, 3u})
        for (std::size_t at = 0; at < n * n; ++at)
            for (double other : others)
                for (double sign : {1.0, -1.0}) {
                    Rows A(n, std::vector<double>(n, other));
                    A[at / n][at % n] = sign * huge;
                    out.push_back(A);
                    // The same with a zero diagonal, where only the
                    // off-diagonal entries count.
                    for (std::size_t i = 0; i < n; ++i)
                        if (i * n + i != at) A[i][i] = 0.0;
                    out.push_back(A);
                }
    return out;
}

class BalancingWidth : public testing::TestWithParam<double> {};

TEST_P(BalancingWidth, EndsWithTheSameExponentsInDoublesAsInLongDouble) {
    for (const Rows& A : with_huge_entry(GetParam())) {
        const auto wide = balancing_exponents<long double>(A);
        const auto plain = balancing_exponents<double>(A);
        EXPECT_EQ(wide, plain) << shown(A);
    }
}

INSTANTIATE_TEST_SUITE_P(Largest, BalancingWidth, testing::Values(1e300, 1e307, 9e307, 1e308, DBL_MAX));

// The off-diagonal pair a, b of [[0, a], [b, 0]] balanced: a 2^d and
// b 2^-d within a factor of four, none only where they would leave 2^+-1000, over sizes from the subnormals to the
// largest double, in doubles and in long double.
template <class Number>
void expect_pair_balanced() {
    const double sizes[] = {5e-324, 1e-310, 1e-300, 1e-100, 0.75, 1.0, 3.0, 1e100, 1e300, 1e307, DBL_MAX};
    for (double a : sizes)
        for (double b : sizes) {
            const Rows A{{0.0, a}, {b, 0.0}};
            const auto e = balancing_exponents<Number>(A);
            // Balanced, both lie near sqrt(ab): none only where that leaves
            // the range the Krylov vectors are taken in.
            const double middle = (std::log2(a) + std::log2(b)) / 2;
            if (!e) {
                EXPECT_FALSE(std::fabs(middle) < 998.0) << shown(A);
                continue;
            }
            const double d = (*e)[1] - (*e)[0];
            const double apart = std::log2(a) - std::log2(b) + 2 * d;
            EXPECT_LE(std::fabs(apart), 2.0 + 1e-9) << shown(A);
        }
}

TEST(Balancing, BringsTheOffDiagonalPairWithinAFactorOfFour) {
    expect_pair_balanced<double>();
    expect_pair_balanced<long double>();
}

}  // namespace
}  // namespace ee::control
