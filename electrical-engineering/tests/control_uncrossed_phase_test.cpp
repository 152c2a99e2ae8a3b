// Loops whose phase crosses -180 degrees at no positive frequency. Their
// gain margin is infinite only where the closed loop stays stable as the
// gain grows; elsewhere the refusal says where the phase lies and that the
// margin is not infinite. Judged against the textbook phases of the loops
// and, over random loops, against an exact Routh test of D + K N in
// rationals at gains from 1 up.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "control_support.h"

namespace ee::control_test {
namespace {

const std::string kInfinite = "the phase never reaches -180 degrees, so the gain margin is infinite";
const std::string kBelow = "the phase lies below -180 degrees at every frequency, never crossing it, so the gain "
                           "margin is not infinite";
const std::string kAbove = "the phase lies above 180 degrees at every frequency, never crossing it, so the gain "
                           "margin is not infinite";
const std::string kUnstable = "the phase never reaches -180 degrees, yet the closed loop is not stable at every gain "
                              "from this one up, so the gain margin is not infinite";
const std::string kTail = ": this capability needs exactly one phase crossover";

std::string gain_margin_refusal(const Vec& num, const Vec& den) {
    return refusal(dispatch("gain_margin", {{"num", num}, {"den", den}}));
}

// The textbook loops, with the phase each has at every w > 0.
TEST(UncrossedPhase, TextbookLoopsSayWhereThePhaseLies) {
    struct Case {
        Vec num;
        Vec den;
        const char* phase;  // the phase at every w, for the reader of a failure
        const std::string& says;
    };
    const Case cases[] = {
        {{1}, {1, 1, 0, 0}, "-180 - atan w", kBelow},
        {{1}, {1, 0, 0, 0}, "-270", kBelow},
        {{1, 2}, {1, 1, 0, 0}, "atan(w/2) - 180 - atan w", kBelow},
        {{-1}, {1, 1}, "-180 - atan w", kBelow},
        {{-5}, {1, 3, 2}, "-180 - atan w - atan(w/2)", kBelow},
        {{1}, {1, 2, 0, 0}, "-180 - atan(w/2)", kBelow},
        {{3}, {1, 0, 0, 0, 0}, "-360, G positive real", kBelow},
        // s^2/(1 - s)^2: 180 + 2 atan w, unstable at every gain.
        {{1, 0, 0}, {1, -2, 1}, "180 + 2 atan w", kAbove},
        // Infinite: the closed loop stays stable as the gain grows.
        {{4}, {1, 2, 0}, "-90 - atan(w/2)", kInfinite},
        {{1}, {1, 1}, "-atan w", kInfinite},
        {{1, 0.5}, {1, 1, 0, 0}, "atan(2w) - 180 - atan w", kInfinite},
        {{1, 0, 0}, {1, 1, 1}, "180 - the angle of 1 - w^2 + jw", kInfinite},
        // -(s + 1)/(0.5 s): -270 + atan w, stable from a gain of 0.5 up.
        {{-1, -1}, {0.5, 0}, "-270 + atan w", kInfinite},
        // 1/(s - 2): -180 + atan(w/2), stable only from a gain of 2 up.
        {{1}, {1, -2}, "-180 + atan(w/2)", kUnstable},
        // (1 - s)(2 - s) below: atan w + atan(w/2), unstable at every gain.
        {{1}, {1, -3, 2}, "atan w + atan(w/2)", kUnstable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gain_margin_refusal(c.num, c.den), c.says + kTail) << c.phase;
}

// A loop whose one gain crossover lies past the largest double is no loop
// that crosses nowhere: k/(a s + b) has |G| = 1 at sqrt(k^2 - b^2)/a.
TEST(UncrossedPhase, GainCrossoverPastTheDoublesIsNamed) {
    struct Case {
        Vec num;
        Vec den;
        const char* crossover;
    };
    const Case cases[] = {
        {{1e308}, {1e-84, 1e-183}, "1e392"},
        {{1e300}, {1e-100, 1}, "1e400"},
        {{1e200}, {1e-200, 1e-300}, "1e400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(dispatch("phase_margin", {{"num", c.num}, {"den", c.den}})),
                  "gain_crossover is beyond the largest number double precision holds (about 1.8e308 rad/s)")
            << c.crossover;
    // One inside the doubles still answers: 1e200/(1e-100 s + 1) crosses at 1e300.
    const auto inside = dispatch("phase_margin", {{"num", Vec{1e200}}, {"den", Vec{1e-100, 1}}});
    EXPECT_NEAR(output(inside, "gain_crossover") / 1e300, 1.0, 1e-12);
}

// ---------------------------------------------------------------- the oracle

using Poly = std::vector<mpq_class>;  // highest power first

mpq_class exact(double x) {
    mpq_class q(x);  // the doubles here are small integers and halves
    return q;
}

// Whether p, highest power first, has every root in the open left half
// plane: the first column of its Routh array, every entry of one sign; a 0
// anywhere in it is a root on or to the right of the axis.
bool hurwitz(Poly p) {
    while (!p.empty() && p.front() == 0) p.erase(p.begin());
    if (p.size() <= 1) return !p.empty();
    std::vector<mpq_class> a;
    std::vector<mpq_class> b;
    for (std::size_t i = 0; i < p.size(); ++i) (i % 2 == 0 ? a : b).push_back(p[i]);
    b.resize(a.size(), 0);
    const int sign = sgn(p.front());
    for (std::size_t row = 1; row < p.size(); ++row) {
        if (sgn(b.front()) != sign) return false;
        std::vector<mpq_class> next(a.size(), 0);
        for (std::size_t j = 0; j + 1 < a.size(); ++j) next[j] = (b.front() * a[j + 1] - a.front() * b[j + 1]) / b.front();
        a = std::move(b);
        b = std::move(next);
    }
    return true;
}

Poly closed_loop(const Vec& num, const Vec& den, const mpq_class& K) {
    Poly p(den.size(), 0);
    for (std::size_t i = 0; i < den.size(); ++i) p[i] = exact(den[i]);
    for (std::size_t i = 0; i < num.size(); ++i) p[den.size() - num.size() + i] += K * exact(num[i]);
    return p;
}

// The gains from 1 up tried: 1, powers of ten, and beside each gain where a
// root of D + K N meets the axis at w = 0 or leaves through infinity.
std::vector<mpq_class> gains(const Vec& num, const Vec& den) {
    std::vector<mpq_class> out{1, 2, 10, 100, 10000, 1000000};
    const auto beside = [&](double n, double d) {
        if (n == 0 || d == 0 || (n > 0) == (d > 0)) return;
        const mpq_class k = -exact(d) / exact(n);
        for (const mpq_class& f : {mpq_class(999, 1000), mpq_class(1), mpq_class(1001, 1000)})
            if (k * f >= 1) out.push_back(k * f);
    };
    beside(num.back(), den.back());
    if (num.size() == den.size()) beside(num.front(), den.front());
    return out;
}

// A factor s + a, a pair s^2 + b s + c, or s, multiplied into p.
Poly times(const Poly& p, const Poly& f) {
    Poly out(p.size() + f.size() - 1, 0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t k = 0; k < f.size(); ++k) out[i + k] += p[i] * f[k];
    return out;
}

Vec doubles(const Poly& p) {
    Vec out;
    for (const mpq_class& c : p) out.push_back(c.get_d());
    return out;
}

Poly random_factors(std::mt19937_64& rng, int count, int origin) {
    const double roots[] = {-3, -2, -1, -0.5, 0.5, 1, 2, 4};
    Poly p{1};
    for (int i = 0; i < origin; ++i) p = times(p, {1, 0});
    for (int i = 0; i < count; ++i) {
        if (rng() % 3 == 0) {
            const double b = roots[rng() % 8];
            p = times(p, {1, exact(b), exact(1 + std::fabs(b))});
        } else {
            p = times(p, {1, exact(roots[rng() % 8])});
        }
    }
    return p;
}

// Over random loops of small factors at many scales of gain: a loop said to
// have an infinite margin is stable at every gain tried from 1 up, and one
// said not to is unstable at one of them.
TEST(UncrossedPhase, InfiniteOnlyWhereTheClosedLoopStaysStable) {
    std::mt19937_64 rng(87);
    int judged = 0;
    int not_infinite = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int den_factors = 1 + static_cast<int>(rng() % 3);
        const int den_origin = static_cast<int>(rng() % 3);
        const int num_factors = static_cast<int>(rng() % 3);
        const int num_origin = static_cast<int>(rng() % 2);
        Poly den = random_factors(rng, den_factors, den_origin);
        Poly num = random_factors(rng, num_factors, num_origin);
        if (num.size() > den.size()) continue;
        const double gains_of_ten[] = {-100, -3, -1, -0.25, 0.25, 1, 3, 100};
        const mpq_class gain = exact(gains_of_ten[rng() % 8]);
        for (mpq_class& c : num) c *= gain;
        const Vec n = doubles(num);
        const Vec d = doubles(den);
        const std::string said = gain_margin_refusal(n, d);
        const bool infinite = said == kInfinite + kTail;
        const bool finite = said == kBelow + kTail || said == kAbove + kTail || said == kUnstable + kTail;
        if (!infinite && !finite) continue;
        ++judged;
        bool stable_everywhere = true;
        for (const mpq_class& K : gains(n, d)) stable_everywhere = stable_everywhere && hurwitz(closed_loop(n, d, K));
        if (finite) ++not_infinite;
        EXPECT_EQ(infinite, stable_everywhere) << "num " << testing::PrintToString(n) << " den "
                                               << testing::PrintToString(d) << ": " << said;
    }
    EXPECT_GT(judged, 300);
    EXPECT_GT(not_infinite, 50);
}

}  // namespace
}  // namespace ee::control_test
