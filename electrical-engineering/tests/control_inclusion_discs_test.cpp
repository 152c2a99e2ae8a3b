// The inclusion discs that certify roots, in long double: over polynomials
// whose roots are known exactly (dyadic roots and pairs, scaled by powers
// of two from 2^-20 to 2^20, so that every coefficient is exact), each
// disc about a point near a root holds that root, real roots come out
// real and each complex one with its conjugate's disc; points too far
// from the roots, a root found twice or another missing, a complex root
// without its conjugate and too loose coefficients are refused.
#include <cmath>
#include <complex>
#include <optional>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "procedures/control/inclusion_discs.h"

namespace ee::control {
namespace {

using Z = std::complex<long double>;
using P = Point<long double>;

constexpr DiscRules<long double> kRules{.unit = 0x1p-64L, .closeness = 1e-10L, .guard = 1.0L + 1e-12L};

// A real polynomial with the given roots (each complex one with its
// conjugate listed too), highest power first, exact in GMP; none where a
// coefficient is not exactly a double.
std::optional<std::vector<long double>> with_roots(const std::vector<Z>& roots) {
    // Real factors (s - r) and quadratic ones s^2 - 2 a s + a^2 + b^2.
    std::vector<mpq_class> p{1};
    const auto times = [&](const std::vector<mpq_class>& f) {
        std::vector<mpq_class> out(p.size() + f.size() - 1);
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t k = 0; k < f.size(); ++k) out[i + k] += p[i] * f[k];
        p = out;
    };
    for (const Z r : roots) {
        const mpq_class a(static_cast<double>(r.real()));
        const mpq_class b(static_cast<double>(r.imag()));
        if (b == 0) times({1, -a});
        else if (b > 0) times({1, -2 * a, a * a + b * b});
    }
    std::vector<long double> out;
    for (const mpq_class& c : p) {
        const double x = c.get_d();
        if (mpq_class(x) != c) return std::nullopt;
        out.push_back(x);
    }
    return out;
}

std::vector<P> points(const std::vector<Z>& zs) {
    std::vector<P> out;
    for (const Z z : zs) out.push_back({z.real(), z.imag()});
    return out;
}

std::optional<Discs<long double>> discs(const std::vector<long double>& p, const std::vector<Z>& z,
                                        const std::vector<long double>& slack = {}) {
    return inclusion_discs<long double>(p, slack, points(z), kRules);
}

// The root sets: reals, pairs and both, up to degree 6, each root a small
// dyadic so that the products stay exact.
std::vector<std::vector<Z>> root_sets() {
    const Z j(0.0L, 1.0L);
    return {
        {-1.0L, -2.0L, -3.0L},
        {-0.5L, 0.25L, -4.0L, 3.0L},
        {-1.0L + 2.0L * j, -1.0L - 2.0L * j},
        {-0.25L + 0.5L * j, -0.25L - 0.5L * j, -3.0L},
        {0.75L * j, -0.75L * j, -1.5L + 0.5L * j, -1.5L - 0.5L * j},
        {-1.0L, -2.0L, 2.0L + 1.0L * j, 2.0L - 1.0L * j, -0.125L},
        {-1.0L + 1.0L * j, -1.0L - 1.0L * j, -1.0L + 3.0L * j, -1.0L - 3.0L * j, -5.0L, 0.5L},
        {1.0L, -1.0L, 2.0L, -2.0L, 3.0L, -3.0L},
    };
}

std::vector<Z> scaled(const std::vector<Z>& roots, int e) {
    std::vector<Z> out;
    for (const Z r : roots) out.push_back({std::ldexp(r.real(), e), std::ldexp(r.imag(), e)});
    return out;
}

// Each point moved by `by` of its size, in a direction that turns from one
// point to the next; conjugate points move as mirrors.
std::vector<Z> moved(const std::vector<Z>& roots, long double by) {
    std::vector<Z> out;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const Z r = roots[i];
        Z turn = std::polar(1.0L, 0.7L * static_cast<long double>(i) + 0.3L);
        if (r.imag() < 0) turn = std::conj(std::polar(1.0L, 0.7L * static_cast<long double>(i - 1) + 0.3L));
        if (r.imag() == 0) turn = turn.real() < 0 ? -1.0L : 1.0L;
        out.push_back(r + by * std::abs(r) * turn);
    }
    return out;
}

TEST(InclusionDiscs, EachDiscHoldsItsRootWithItsConjugate) {
    int polynomials = 0;
    for (const auto& base : root_sets())
        for (int e = -20; e <= 20; e += 5) {
            const std::vector<Z> roots = scaled(base, e);
            const auto p = with_roots(roots);
            ASSERT_TRUE(p) << "exact coefficients at scale 2^" << e;
            ++polynomials;
            for (const long double by : {0.0L, 1e-15L, 1e-13L}) {
                const std::vector<Z> z = moved(roots, by);
                const auto d = discs(*p, z);
                ASSERT_TRUE(d) << "scale 2^" << e << " moved by " << static_cast<double>(by);
                for (std::size_t i = 0; i < z.size(); ++i) {
                    EXPECT_LE(std::abs(z[i] - roots[i]), d->radius[i]) << i;
                    EXPECT_LE(d->radius[i], 1e-10L * std::abs(z[i])) << i;
                    // A real root's disc has no partner; a complex one's
                    // partner is the point of its conjugate.
                    const std::size_t partner = d->partner[i];
                    if (roots[i].imag() == 0) {
                        EXPECT_EQ(partner, z.size()) << i;
                    } else {
                        ASSERT_LT(partner, z.size()) << i;
                        EXPECT_EQ(roots[partner], std::conj(roots[i])) << i;
                    }
                }
            }
        }
    EXPECT_EQ(polynomials, 72);
}

TEST(InclusionDiscs, PointsThatAreNotTheRootsAreRefused) {
    const Z j(0.0L, 1.0L);
    for (const auto& base : root_sets())
        for (int e = -20; e <= 20; e += 10) {
            const std::vector<Z> roots = scaled(base, e);
            const auto p = with_roots(roots);
            ASSERT_TRUE(p);
            const std::size_t n = roots.size();
            // Each point 1e-8 of its size away: no disc is that small.
            EXPECT_FALSE(discs(*p, moved(roots, 1e-8L))) << e;
            // One root found twice and the last one missing.
            std::vector<Z> twice = roots;
            twice[n - 1] = roots[0] * (1.0L + 1e-14L);
            EXPECT_FALSE(discs(*p, twice)) << e;
            // A complex root without its conjugate: the point below the
            // axis taken to the root above it.
            for (std::size_t i = 0; i < n; ++i) {
                if (roots[i].imag() >= 0) continue;
                std::vector<Z> lone = roots;
                lone[i] = std::conj(roots[i]) * (1.0L + 1e-14L * j);
                EXPECT_FALSE(discs(*p, lone)) << e << " root " << i;
            }
            // The wrong number of points.
            EXPECT_FALSE(discs(*p, std::vector<Z>(roots.begin(), roots.end() - 1))) << e;
        }
}

TEST(InclusionDiscs, CoefficientSlackWidensTheDiscs) {
    for (const auto& base : root_sets()) {
        const auto p = with_roots(base);
        ASSERT_TRUE(p);
        const auto plain = discs(*p, moved(base, 1e-14L));
        ASSERT_TRUE(plain);
        // Each coefficient within 2^-60 of its size of the one meant.
        std::vector<long double> slack;
        for (const long double c : *p) slack.push_back(std::ldexp(std::fabs(c), -60));
        const auto loose = discs(*p, moved(base, 1e-14L), slack);
        ASSERT_TRUE(loose);
        for (std::size_t i = 0; i < base.size(); ++i) EXPECT_GT(loose->radius[i], plain->radius[i]) << i;
        // Within 1e-3 of their sizes the roots are not held to 1e-10.
        for (long double& s : slack) s = std::ldexp(s, 50);
        EXPECT_FALSE(discs(*p, base, slack));
        // Nor where the constant term alone is that loose.
        slack.assign(p->size(), 0.0L);
        slack.back() = 1e-3L * std::fabs(p->back());
        EXPECT_FALSE(discs(*p, base, slack));
        // A leading coefficient that may be zero leaves no bound at all.
        slack.assign(p->size(), 0.0L);
        slack[0] = std::fabs((*p)[0]);
        EXPECT_FALSE(discs(*p, base, slack));
    }
}

}  // namespace
}  // namespace ee::control
