// The inclusion discs that certify roots, in long double, in 64-bit MPFR
// numbers and in doubles down to the subnormals: over polynomials
// whose roots are known exactly (dyadic roots and pairs, scaled by powers
// of two from 2^-20 to 2^20, so that every coefficient is exact), each
// disc about a point near a root holds that root, real roots come out
// real and each complex one with its conjugate's disc; points too far
// from the roots, a root found twice or another missing, a complex root
// without its conjugate and too loose coefficients are refused.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "procedures/control/big.h"
#include "procedures/control/inclusion_discs.h"

namespace ee::control {
namespace {

using Z = std::complex<long double>;
using P = Point<long double>;

constexpr DiscRules<long double> kRules{.unit = 0x1p-64L, .closeness = 1e-10L, .guard = 1.0L + 1e-12L};
constexpr DiscRules<double> kDoubleRules{.unit = 0x1p-53, .closeness = 1e-10, .guard = 1.0 + 1e-12, .floor = DBL_MIN};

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
        if (!std::isfinite(x) || mpq_class(x) != c) return std::nullopt;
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

// Roots close to each other, whose polynomials are evaluated near them
// with much cancellation: a root and a pair about it, a pair and a root
// beside it, and two close real roots.
std::vector<std::vector<Z>> close_root_sets() {
    const Z j(0.0L, 1.0L);
    std::vector<std::vector<Z>> sets = root_sets();
    sets.push_back({1.0L, 1.0L + 0.0625L * j, 1.0L - 0.0625L * j});
    sets.push_back({1.0L + 0.0078125L * j, 1.0L - 0.0078125L * j, 1.0078125L});
    sets.push_back({1.0L, 1.125L, -4.0L});
    return sets;
}

// A long double as an exact rational: its 64 bits are two doubles' worth.
mpq_class exact(long double x) {
    const double high = static_cast<double>(x);
    return mpq_class(high) + mpq_class(static_cast<double>(x - high));
}

// Whether the root r lies in the closed disc about z of radius `radius`,
// decided exactly.
bool holds(const P& z, long double radius, Z r) {
    const mpq_class across = exact(z.re) - exact(r.real());
    const mpq_class up = exact(z.im) - exact(r.imag());
    const mpq_class reach = exact(radius);
    return across * across + up * up <= reach * reach;
}

// What certified discs promise, checked against the known roots: each disc
// holds exactly one root; one without a partner a real root, one with a
// partner a complex root whose conjugate the partner's disc holds. The
// number of discs that break it.
int broken_promises(const std::vector<Z>& roots, const std::vector<P>& z, const Discs<long double>& d) {
    int broken = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        int count = 0;
        Z held;
        for (const Z r : roots)
            if (holds(z[i], d.radius[i], r)) {
                ++count;
                held = r;
            }
        const std::size_t partner = d.partner[i];
        const bool kept = count == 1 && (partner == z.size() ? held.imag() == 0
                                                             : held.imag() != 0 &&
                                                                   holds(z[partner], d.radius[partner], std::conj(held)));
        if (!kept) ++broken;
    }
    return broken;
}

TEST(InclusionDiscs, PointsAFewUnitsFromTheRootsHoldThem) {
    // So near the roots, |p(z)| as computed is mostly the evaluation's own
    // rounding: the disc must be widened by that rounding to hold the root.
    int broken = 0;
    for (const auto& base : close_root_sets())
        for (const int e : {-20, 0, 20}) {
            const std::vector<Z> roots = scaled(base, e);
            const auto p = with_roots(roots);
            ASSERT_TRUE(p);
            for (int k = 1; k <= 16; ++k) {
                const std::vector<Z> near = moved(roots, static_cast<long double>(k) * 0x1p-63L);
                const auto d = discs(*p, near);
                ASSERT_TRUE(d) << "scale 2^" << e << ", " << k << " units";
                broken += broken_promises(roots, points(near), *d);
            }
        }
    EXPECT_EQ(broken, 0);
}

// W_i = p(z_i) / (p_0 prod_(j != i) (z_i - z_j)), its size squared, exactly.
mpq_class correction_squared(const std::vector<long double>& p, const std::vector<P>& z, std::size_t i) {
    mpq_class re = 0;
    mpq_class im = 0;
    const mpq_class x = exact(z[i].re);
    const mpq_class y = exact(z[i].im);
    for (const long double c : p) {
        const mpq_class next = re * x - im * y + exact(c);
        im = re * y + im * x;
        re = next;
    }
    mpq_class below = exact(p[0]) * exact(p[0]);
    for (std::size_t j = 0; j < z.size(); ++j) {
        if (j == i) continue;
        const mpq_class across = x - exact(z[j].re);
        const mpq_class up = y - exact(z[j].im);
        below *= across * across + up * up;
    }
    return (re * re + im * im) / below;
}

// The discs computed in doubles about the points z, each rounded to a
// double in place, as long double discs.
std::optional<Discs<long double>> double_discs(const std::vector<long double>& p, std::vector<P>& z,
                                               const DiscRules<double>& rules = kDoubleRules) {
    const std::vector<double> coefficients(p.begin(), p.end());
    std::vector<Point<double>> near;
    for (P& w : z) {
        near.push_back({static_cast<double>(w.re), static_cast<double>(w.im)});
        w = {near.back().re, near.back().im};
    }
    const auto d = inclusion_discs<double>(coefficients, {}, near, rules);
    if (!d) return std::nullopt;
    return Discs<long double>{{d->radius.begin(), d->radius.end()}, d->partner};
}

TEST(InclusionDiscs, DoubleDiscsKeepEveryPromiseOverTheWholeRange) {
    // Every scale at which the coefficients are exact doubles, from roots
    // whose squares fall among the subnormals to those whose terms near the
    // largest double; points a few units of 2^-52 to 1e-11 of their size
    // from the roots. Where the doubles' range or rounding cannot hold a
    // disc it is refused; what is certified keeps every promise.
    int certified = 0;
    int refused = 0;
    int broken = 0;
    for (const auto& base : close_root_sets())
        for (int e = -1080; e <= 1030; e += 10) {
            const std::vector<Z> roots = scaled(base, e);
            const auto is_double = [](long double x) { return static_cast<long double>(static_cast<double>(x)) == x; };
            if (!std::ranges::all_of(roots, [&](Z r) { return is_double(r.real()) && is_double(r.imag()); })) continue;
            const auto p = with_roots(roots);
            if (!p) continue;
            for (const long double by : {0.0L, 0x1p-52L, 0x1p-49L, 1e-13L, 1e-11L}) {
                std::vector<P> z = points(moved(roots, by));
                const auto d = double_discs(*p, z);
                if (!d) {
                    ++refused;
                    continue;
                }
                ++certified;
                broken += broken_promises(roots, z, *d);
            }
        }
    EXPECT_EQ(broken, 0);
    EXPECT_GT(certified, 1000);
    EXPECT_GT(refused, 100);
}

TEST(InclusionDiscs, DoubleDiscsBoundWhatFellBelowTheNormalNumbers) {
    // 2^-1060 (s - 1)(s - 2)(s - 3), its coefficients subnormal: at
    // 1 + 2^-30 every step of the evaluation rounds to the subnormals' grid
    // and p comes out exactly 0, where it is 2^-1089 in truth. Unless each
    // product's loss there is bounded, the disc about that point shrinks to
    // nothing and misses the root at 1.
    const std::vector<long double> p{0x1p-1060L, -6 * 0x1p-1060L, 11 * 0x1p-1060L, -6 * 0x1p-1060L};
    const std::vector<Z> roots{1.0L, 2.0L, 3.0L};
    std::vector<P> z{{1.0L + 0x1p-30L, 0.0L}, {2.0L, 0.0L}, {3.0L, 0.0L}};
    const auto d = double_discs(p, z);
    if (d) {
        EXPECT_EQ(broken_promises(roots, z, *d), 0);
    }
    // The same discs with nothing below the normal numbers bounded: the
    // fixture is sharp.
    DiscRules<double> unbounded = kDoubleRules;
    unbounded.floor = 0.0;
    const auto blind = double_discs(p, z, unbounded);
    ASSERT_TRUE(blind);
    EXPECT_GT(broken_promises(roots, z, *blind), 0);
}

TEST(InclusionDiscs, EachRadiusIsTwiceTheBraessHadelerBound) {
    // n |W_i| is the theorem's radius; the certificate takes twice that so
    // that the rounding of W_i cannot bring a disc below it. Points 1e-13
    // from the roots, where |p(z)| is far above its rounding.
    for (const auto& base : root_sets())
        for (const int e : {-20, 0, 20}) {
            const std::vector<Z> roots = scaled(base, e);
            const auto p = with_roots(roots);
            ASSERT_TRUE(p);
            const std::vector<P> z = points(moved(roots, 1e-13L));
            const auto d = inclusion_discs<long double>(*p, {}, z, kRules);
            ASSERT_TRUE(d);
            // In doubles, about the same points rounded to doubles.
            std::vector<P> near = z;
            const auto in_doubles = double_discs(*p, near);
            ASSERT_TRUE(in_doubles);
            const mpq_class n(static_cast<long>(z.size()));
            for (std::size_t i = 0; i < z.size(); ++i) {
                // 1.5 n |W_i| at least, exactly, with room for the rounding.
                const mpq_class radius = exact(d->radius[i]);
                EXPECT_GE(radius * radius, mpq_class(9, 4) * n * n * correction_squared(*p, z, i))
                    << "scale 2^" << e << " root " << i;
                const mpq_class double_radius = exact(in_doubles->radius[i]);
                EXPECT_GE(double_radius * double_radius, mpq_class(9, 4) * n * n * correction_squared(*p, near, i))
                    << "in doubles, scale 2^" << e << " root " << i;
            }
        }
}

// A number in [0, 1) from 53 random bits, the same on every platform.
double unit_interval(std::mt19937_64& bits) { return static_cast<double>(bits() >> 11) * 0x1p-53; }

TEST(InclusionDiscs, WideDiscsHoldOneRootEachWithTheirConjugates) {
    // Under a loose closeness the discs are wide enough to meet the axis and
    // each other's mirrors: points 1e-1 .. 1e-5 of their size (at least 0.1)
    // from the roots in any direction, some put on the axis, and close real
    // roots and pairs. What is certified must keep every promise.
    const std::vector<std::vector<Z>> sets = close_root_sets();
    constexpr DiscRules<long double> kWide{.unit = 0x1p-64L, .closeness = 0.5L, .guard = 1.0L + 1e-12L};
    std::mt19937_64 bits(7);
    int certified = 0;
    int broken = 0;
    for (int trial = 0; trial < 8000; ++trial) {
        const std::vector<Z>& roots = sets[static_cast<std::size_t>(trial) % sets.size()];
        const auto p = with_roots(roots);
        ASSERT_TRUE(p);
        std::vector<P> z;
        for (const Z r : roots) {
            const long double by = std::pow(10.0L, -1.0L - 4.0L * unit_interval(bits));
            const long double turn = 6.283185307179586L * unit_interval(bits);
            Z point = r + by * std::max(std::abs(r), 0.1L) * std::polar(1.0L, turn);
            if (unit_interval(bits) < 0.2) point = point.real();
            z.push_back({point.real(), point.imag()});
        }
        const auto d = inclusion_discs<long double>(*p, {}, z, kWide);
        if (!d) continue;
        ++certified;
        broken += broken_promises(roots, z, *d);
    }
    EXPECT_GT(certified, 2000);
    EXPECT_EQ(broken, 0);
}

TEST(InclusionDiscs, DiscsThatMeetAreRefusedThoughNoMirrorMeetsAnother) {
    // (s - 1)(s - 9/8), its points above the axis about 0.06 and 0.066 wide:
    // their discs meet (0.1251 apart), the mirrors of each lie apart from
    // the other (0.1280), so only the test that the discs are apart refuses
    // them.
    constexpr DiscRules<long double> kWide{.unit = 0x1p-64L, .closeness = 0.5L, .guard = 1.0L + 1e-12L};
    const std::vector<long double> p{1.0L, -2.125L, 1.125L};
    const std::vector<P> meet{{0.9921875L, 0.01171875L}, {1.1171875L, 0.015625L}};
    EXPECT_FALSE(inclusion_discs<long double>(p, {}, meet, kWide));
    // The same points apart: the second one farther up the axis.
    const std::vector<P> apart{{0.9921875L, 0.01171875L}, {1.125L, 0.0078125L}};
    const auto d = inclusion_discs<long double>(p, {}, apart, kWide);
    ASSERT_TRUE(d);
    EXPECT_EQ(broken_promises({1.0L, 1.125L}, apart, *d), 0);
}

TEST(InclusionDiscs, ADiscOnTheAxisWhoseMirrorMeetsAnotherIsRefused) {
    // (s + 1)(s + 2)(s + 3) with the points of -2 and -3 a little below and
    // above the axis: their discs are wide and cross it, each holds its real
    // root, and the mirror of each meets the other. Taken as partners they
    // would make two real roots a complex pair.
    constexpr DiscRules<long double> kWide{.unit = 0x1p-64L, .closeness = 0.5L, .guard = 1.0L + 1e-12L};
    const std::vector<long double> p{1.0L, 6.0L, 11.0L, 6.0L};
    const std::vector<P> across{{-1.0L, 0.0L}, {-2.0625L, -0.078125L}, {-3.0625L, 0.03125L}};
    EXPECT_FALSE(inclusion_discs<long double>(p, {}, across, kWide));
}

// The retry of the doubles' certificate computes in 64-bit MPFR numbers,
// whose exponent is kept apart: on doubles' points and coefficients it
// rounds as x87's long double rounds, so where long double is x87's its
// discs are those long double gave, bit for bit, moved points, slack and
// refusals alike.
TEST(InclusionDiscs, SixtyFourBitMPFRGivesLongDoublesDiscs) {
    if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "long double is not x87's here";
    const Big::Precision scope(64);
    const DiscRules<Big> rules{.unit = Big(0x1p-64), .closeness = Big("1e-10"), .guard = Big(1.0) + Big("1e-12")};
    int compared = 0;
    int certified = 0;
    for (const auto& base : close_root_sets())
        for (int e = -20; e <= 20; e += 10) {
            const std::vector<Z> roots = scaled(base, e);
            const auto p = with_roots(roots);
            if (!p) continue;
            for (const long double by : {0.0L, 1e-15L, 1e-13L, 1e-11L, 1e-9L})
                for (const int loose : {0, 1}) {
                    // Points and slack as doubles, as the retry is given them.
                    std::vector<P> z;
                    for (const Z w : moved(roots, by))
                        z.push_back({static_cast<double>(w.real()), static_cast<double>(w.imag())});
                    std::vector<long double> slack;
                    for (const long double c : *p) slack.push_back(loose ? std::ldexp(std::fabs(c), -58) : 0.0L);
                    std::vector<Big> wide_p, wide_slack;
                    std::vector<Point<Big>> wide_z;
                    for (std::size_t i = 0; i < p->size(); ++i) {
                        wide_p.emplace_back(static_cast<double>((*p)[i]));
                        wide_slack.emplace_back(static_cast<double>(slack[i]));
                    }
                    for (const P& w : z)
                        wide_z.push_back({Big(static_cast<double>(w.re)), Big(static_cast<double>(w.im))});
                    const auto plain = inclusion_discs<long double>(*p, slack, z, kRules);
                    const auto wide = inclusion_discs<Big>(wide_p, wide_slack, wide_z, rules);
                    ++compared;
                    ASSERT_EQ(plain.has_value(), wide.has_value()) << "scale 2^" << e << " moved by " << double(by);
                    if (!plain) continue;
                    ++certified;
                    EXPECT_EQ(plain->partner, wide->partner);
                    for (std::size_t i = 0; i < z.size(); ++i)
                        EXPECT_EQ(plain->radius[i], mpfr_get_ld(wide->radius[i].get(), MPFR_RNDN)) << i;
                }
        }
    EXPECT_GT(compared, 300);
    EXPECT_GT(certified, 150);
}

}  // namespace
}  // namespace ee::control
