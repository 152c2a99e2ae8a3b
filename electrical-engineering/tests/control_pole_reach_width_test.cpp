// The distances within which a polynomial has a root beside each pole,
// with the sums on the side carried in long double and in double: near the
// largest double and the smallest normal one, where the powers of a pole
// and the sums of the terms' sizes leave the doubles, both give the same
// reaches within 1e-9 of each other, and each reach holds the triple root
// r. Each size is its own process, under CTest's time limit.
#include <cfloat>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "procedures/control/stability.h"

namespace ee {
namespace {

using vo::Value;

// (s - r)^3 with its coefficients rounded to doubles, and poles beside r.
class PoleReachWidth : public testing::TestWithParam<double> {};

TEST_P(PoleReachWidth, GivesTheSameReachesInDoubleAsInLongDouble) {
    const double r = GetParam();
    const std::vector<Value> p{Value(1.0), Value(-3 * r), Value(3 * r * r), Value(-r * r * r)};
    int cases = 0;
    for (const double apart : {1e-3, 1e-6, 1e-9, 0.0}) {
        const std::vector<Value> poles{Value(r * (1 + apart)), Value(r), Value(r * (1 - apart))};
        const std::vector<Real> wide = pole_reaches_in<long double>(p, poles);
        const std::vector<Real> plain = pole_reaches_in<double>(p, poles);
        ASSERT_EQ(wide.size(), plain.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            ++cases;
            const double a = wide[i].x;
            const double b = plain[i].x;
            EXPECT_TRUE(a == b || std::fabs(a - b) <= 1e-9 * std::fabs(a)) << r << " apart " << apart << " pole " << i
                                                                           << ": long double " << a << ", double " << b;
            // The reach holds r, the polynomial's nearest root: it is
            // within a rounding of r, as the coefficients are.
            const double distance = std::fabs(poles[i].as_float() - r);
            EXPECT_GE(b * (1 + 1e-9), distance * (1 - 1e-9)) << r << " apart " << apart << " pole " << i;
        }
    }
    EXPECT_EQ(cases, 12);
}

INSTANTIATE_TEST_SUITE_P(NearTheEnds, PoleReachWidth,
                         testing::Values(1.0, 5e102, 3e102, 1e100, 1e-100, 2e-101, 1e-102));

}  // namespace
}  // namespace ee
