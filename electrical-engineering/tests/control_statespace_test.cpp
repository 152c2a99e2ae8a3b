// Controllability, observability and the state-space transfer function
// through the dispatcher, with the digits of the worked examples.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"
#include "procedures/control/statespace.h"
#include "sweep_sample.h"

namespace ee {
namespace {

using namespace control_test;

TEST(ControlKalman, RanksOfTheDocumentedSystems) {
    struct Case {
        Mat A;
        Vec B, C;
        double rc, ro;
    };
    const Case cases[] = {
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 2, 2},
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 1}, 2, 1},
        {{{-1, 0}, {0, -2}}, {1, 0}, {1, 1}, 1, 2},
        {{{-2, 0}, {0, -2}}, {1, 0}, {1, 1}, 1, 1},
        {{{-1, 1}, {0, -2}}, {1, 0}, {1, 1}, 1, 1},
        {{{-1, 0}, {1, -2}}, {1, 0}, {1, 1}, 2, 2},
        {{{-1, 0}, {0, -2}}, {1, 1}, {1, 1}, 2, 2},
        {{{0, 1}, {-2, -3}}, {0, 0}, {1, 0}, 0, 2},
        {{{5}}, {0}, {2}, 0, 1},
        {{{5}}, {3}, {0}, 1, 0},
        // det [B AB] = 1e-10 and 5e-9: small, but far from zero for the
        // entries as typed.
        {{{1, 0}, {0, 1.0000000001}}, {1, 1}, {1, 0}, 2, 1},
        {{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}, {0, 0, 1}, {1, 0, 0}, 3, 3},
        {{{10, 0}, {2e-7, 0}}, {1, 0}, {1, 0}, 2, 1},
        {{{10, 0}, {5e-9, 0}}, {1, 0}, {1, 0}, 2, 1},
        // The controllable canonical forms of (s+10)(s+20)(s+30)(s+40) and
        // of (s+10)(s+20)(s+30)(s+40)(s+50): [B AB ...] spans many decades.
        {{{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {-240000, -50000, -3500, -100}}, {0, 0, 0, 1}, {1, 0, 0, 0}, 4, 4},
        {{{0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {-12000000, -3540000, -355000, -15000, -150}},
         {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}, 5, 5},
        // The same with a zero at -20: C = [20, 1, 0, 0] cancels a pole.
        {{{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {-240000, -50000, -3500, -100}}, {0, 0, 0, 1}, {20, 1, 0, 0}, 4, 3},
    };
    for (const Case& c : cases) {
        const auto r = kalman(c.A, c.B, c.C);
        const double n = static_cast<double>(c.A.size());
        EXPECT_EQ(output(r, "controllability_rank"), c.rc);
        EXPECT_EQ(output(r, "observability_rank"), c.ro);
        EXPECT_EQ(json_output(r, "controllable").as_bool(), c.rc == n);
        EXPECT_EQ(json_output(r, "observable").as_bool(), c.ro == n);
        EXPECT_EQ(residual(r), 0.0);
    }
}

// ---------------------------------------------------------------- exact oracles

// Systems whose entries are short decimals, held exactly as rationals; the
// procedure gets the double nearest to each, as a typed decimal reads.
namespace statespace_oracle {

using Q = mpq_class;
using QVec = std::vector<Q>;
using QMat = std::vector<QVec>;

double nearest(const Q& q) { return proc_test::nearest_double(q); }

Vec nearest(const QVec& v) {
    Vec out;
    for (const Q& q : v) out.push_back(nearest(q));
    return out;
}

Mat nearest(const QMat& m) {
    Mat out;
    for (const QVec& row : m) out.push_back(nearest(row));
    return out;
}

// 10^k as a rational.
Q decade(int k) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(k < 0 ? -k : k));
    return k < 0 ? Q(mpz_class(1), p) : Q(p);
}

std::int64_t exact_rank(QMat m) {
    std::int64_t rank = 0;
    std::size_t r = 0;
    const std::size_t rows = m.size();
    const std::size_t cols = rows ? m[0].size() : 0;
    for (std::size_t c = 0; c < cols && r < rows; ++c) {
        std::size_t p = r;
        while (p < rows && m[p][c] == 0) ++p;
        if (p == rows) continue;
        std::swap(m[r], m[p]);
        for (std::size_t i = r + 1; i < rows; ++i) {
            const Q f = m[i][c] / m[r][c];
            for (std::size_t k = 0; k < cols; ++k) m[i][k] -= f * m[r][k];
        }
        ++r;
        ++rank;
    }
    return rank;
}

QMat multiply(const QMat& a, const QMat& b) {
    QMat out(a.size(), QVec(b[0].size(), Q(0)));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < b.size(); ++k)
            for (std::size_t j = 0; j < b[0].size(); ++j) out[i][j] += a[i][k] * b[k][j];
    return out;
}

// The exact ranks of [B AB ...] and [C; CA; ...].
std::pair<std::int64_t, std::int64_t> exact_ranks(const QMat& A, const QVec& B, const QVec& C) {
    const std::size_t n = A.size();
    QMat columns{B};
    QMat rows{C};
    for (std::size_t k = 1; k < n; ++k) {
        QVec v(n, Q(0));
        QVec w(n, Q(0));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                v[i] += A[i][j] * columns.back()[j];
                w[j] += rows.back()[i] * A[i][j];
            }
        columns.push_back(v);
        rows.push_back(w);
    }
    return {exact_rank(columns), exact_rank(rows)};
}

// An exact system with its decimal entries.
struct System {
    QMat A;
    QVec B, C;
    std::string name;
};

// The coefficients, lowest power first, of the product of the factors.
QVec product(const std::vector<QVec>& factors) {
    QVec p{Q(1)};
    for (const QVec& f : factors) {
        QVec next(p.size() + f.size() - 1, Q(0));
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t j = 0; j < f.size(); ++j) next[i + j] += p[i] * f[j];
        p = next;
    }
    return p;
}

// Random factors of order n at time scale 10^s: real poles -m 10^s and
// pairs s^2 + a 10^s s + b 10^(2s), with small integers m, a, b.
std::vector<QVec> random_factors(std::mt19937_64& rng, std::size_t n, int s) {
    std::uniform_int_distribution<int> small(1, 40);
    std::vector<QVec> out;
    std::size_t order = 0;
    while (order < n) {
        if (n - order >= 2 && rng() % 3 == 0) {
            const int a = small(rng);
            const int b = a * a / 4 + small(rng);  // a complex pair
            out.push_back({Q(b) * decade(2 * s), Q(a) * decade(s), Q(1)});
            order += 2;
        } else {
            out.push_back({Q(small(rng)) * decade(s), Q(1)});
            order += 1;
        }
    }
    return out;
}

// The controllable canonical form of den with numerator num (both lowest
// power first): A's last row is -den, B = e_n, C = num.
System companion(const QVec& den, const QVec& num, std::string name) {
    const std::size_t n = den.size() - 1;
    System sys{QMat(n, QVec(n, Q(0))), QVec(n, Q(0)), num, std::move(name)};
    sys.C.resize(n, Q(0));
    for (std::size_t i = 0; i + 1 < n; ++i) sys.A[i][i + 1] = 1;
    for (std::size_t j = 0; j < n; ++j) sys.A[n - 1][j] = -den[j];
    sys.B[n - 1] = 1;
    return sys;
}

std::vector<System> random_companions() {
    std::mt19937_64 rng(20240521);
    std::vector<System> out;
    for (int s = -3; s <= 6; ++s)
        for (std::size_t n = 2; n <= 6; ++n)
            for (int draw = 0; draw < 4; ++draw) {
                const std::vector<QVec> poles = random_factors(rng, n, s);
                std::vector<QVec> zeros = random_factors(rng, n - 1, s);
                // Half of them cancel a pole: the numerator shares its factor.
                if (draw % 2 == 1 && poles.back().size() <= n) {
                    zeros.pop_back();
                    if (poles.back().size() == 3 && !zeros.empty()) zeros.pop_back();
                    zeros.push_back(poles.back());
                }
                QVec num = product(zeros);
                num.resize(n, Q(0));
                out.push_back(companion(product(poles), num,
                                        "companion n=" + std::to_string(n) + " scale 1e" + std::to_string(s) +
                                            " draw " + std::to_string(draw)));
            }
    return out;
}

// T D T^-1 with D block diagonal (real poles and pairs at time scale 10^s)
// and T = L U from small integers, so that T^-1 is exact; B = T b and
// C = c T^-1 leave out some modes, and units scale B and C.
std::vector<System> random_similar_systems() {
    std::mt19937_64 rng(77031);
    std::uniform_int_distribution<int> entry(-2, 2);
    const auto sparse = [&] { const int e = entry(rng); return e == 2 ? 0 : (e == -2 ? 0 : e); };
    std::uniform_int_distribution<int> weight(-3, 3);
    std::uniform_int_distribution<int> units(-4, 4);
    std::vector<System> out;
    for (int s = -3; s <= 6; ++s)
        for (std::size_t n = 2; n <= 6; ++n)
            for (int draw = 0; draw < 4; ++draw) {
                QMat D(n, QVec(n, Q(0)));
                QVec b(n, Q(0));
                QVec c(n, Q(0));
                // Real poles -m 10^s and pairs (-m +- j w) 10^s as the
                // blocks [[-m, w], [-w, -m]] 10^s.
                std::uniform_int_distribution<int> small(1, 40);
                std::size_t i = 0;
                while (i < n) {
                    const bool reached = rng() % 4 != 0;
                    const bool seen = rng() % 4 != 0;
                    if (n - i >= 2 && rng() % 3 == 0) {
                        const Q m = Q(small(rng)) * decade(s);
                        const Q w = Q(small(rng)) * decade(s);
                        D[i][i] = D[i + 1][i + 1] = -m;
                        D[i][i + 1] = w;
                        D[i + 1][i] = -w;
                        b[i] = reached ? Q(1) : Q(0);
                        b[i + 1] = reached ? Q(weight(rng)) : Q(0);
                        c[i] = seen ? Q(1) : Q(0);
                        c[i + 1] = seen ? Q(weight(rng)) : Q(0);
                        i += 2;
                    } else {
                        D[i][i] = -Q(small(rng)) * decade(s);
                        b[i] = reached ? Q(weight(rng) == 0 ? 1 : 2) : Q(0);
                        c[i] = seen ? Q(1 + static_cast<int>(rng() % 3)) : Q(0);
                        i += 1;
                    }
                }
                QMat L(n, QVec(n, Q(0)));
                QMat U(n, QVec(n, Q(0)));
                for (std::size_t r = 0; r < n; ++r) {
                    L[r][r] = U[r][r] = 1;
                    for (std::size_t k = 0; k < r; ++k) L[r][k] = sparse();
                    for (std::size_t k = r + 1; k < n; ++k) U[r][k] = sparse();
                }
                const QMat T = multiply(L, U);
                // T^-1 by solving T X = I exactly.
                QMat Ti(n, QVec(n, Q(0)));
                for (std::size_t col = 0; col < n; ++col) {
                    QMat aug = T;
                    for (std::size_t r = 0; r < n; ++r) aug[r].push_back(Q(r == col ? 1 : 0));
                    for (std::size_t p = 0; p < n; ++p) {
                        std::size_t q = p;
                        while (aug[q][p] == 0) ++q;
                        std::swap(aug[p], aug[q]);
                        for (std::size_t r = 0; r < n; ++r) {
                            if (r == p) continue;
                            const Q f = aug[r][p] / aug[p][p];
                            for (std::size_t k = p; k <= n; ++k) aug[r][k] -= f * aug[p][k];
                        }
                    }
                    for (std::size_t r = 0; r < n; ++r) Ti[r][col] = aug[r][n] / aug[r][r];
                }
                System sys{multiply(multiply(T, D), Ti), QVec(n, Q(0)), QVec(n, Q(0)),
                           "similar n=" + std::to_string(n) + " scale 1e" + std::to_string(s) + " draw " +
                               std::to_string(draw)};
                const Q bu = decade(units(rng));
                const Q cu = decade(units(rng));
                for (std::size_t r = 0; r < n; ++r)
                    for (std::size_t k = 0; k < n; ++k) {
                        sys.B[r] += T[r][k] * b[k] * bu;
                        sys.C[k] += c[r] * Ti[r][k] * cu;
                    }
                // One state in other units: x_i times 10^k.
                const std::size_t state = rng() % n;
                const Q k = decade(units(rng));
                for (std::size_t r = 0; r < n; ++r) {
                    sys.A[state][r] *= k;
                    sys.A[r][state] /= k;
                }
                sys.B[state] *= k;
                sys.C[state] /= k;
                out.push_back(std::move(sys));
            }
    return out;
}

}  // namespace statespace_oracle

// Ranks of random systems at time scales 1e-3 ... 1e6, against the exact
// ranks of their decimal entries: companion forms (some with a zero on a
// pole) and similarity-transformed block-diagonal systems with modes that
// the input or the output misses.
TEST(ControlKalman, RanksOfRandomSystemsAreTheExactRanksOfTheTypedEntries) {
    using namespace statespace_oracle;
    std::vector<System> systems = random_companions();
    for (System& s : random_similar_systems()) systems.push_back(std::move(s));
    int wrong = 0;
    for (const System& s : systems) {
        const auto [rc, ro] = exact_ranks(s.A, s.B, s.C);
        const auto r = kalman(nearest(s.A), nearest(s.B), nearest(s.C));
        const auto* out = std::get_if<vo::ProcOutput>(&r);
        const bool right = out && output(r, "controllability_rank") == static_cast<double>(rc) &&
                           output(r, "observability_rank") == static_cast<double>(ro) && out->residual == 0.0;
        if (!right && ++wrong <= 12)
            ADD_FAILURE() << s.name << ": exact ranks " << rc << ", " << ro << "; answered " << answer_text(r);
    }
    EXPECT_EQ(wrong, 0) << "of " << systems.size();
}

// The same systems with B, C and the time scale of A moved far towards the
// edges of the doubles, where the Krylov products A^k B and C A^k would
// leave them: scaling B, C or A changes no rank, so each rank is still
// that of the entries, exactly, and no run overflows on the way.
TEST(ControlKalman, RanksOfSystemsAtFarScalesAreTheExactRanks) {
    using namespace statespace_oracle;
    std::vector<System> systems = random_companions();
    for (System& s : random_similar_systems()) systems.push_back(std::move(s));
    struct Scales {
        int b, c, a;
    };
    const Scales kScales[] = {{280, -280, 0}, {-280, 280, 0}, {250, 250, 0}, {-250, -250, 0},
                              {0, 0, 60},     {0, 0, -60},    {200, -200, 40}, {-200, 200, -40}};
    int wrong = 0;
    int overflowed = 0;
    int cases = 0;
    std::size_t swept = 0;
    for (std::size_t i = 0; i < systems.size(); i += 3)
        for (const Scales& k : kScales) {
            if (!sweep::taken(swept++)) continue;
            System s = systems[i];
            for (Q& x : s.B) x *= decade(k.b);
            for (Q& x : s.C) x *= decade(k.c);
            for (QVec& row : s.A)
                for (Q& x : row) x *= decade(k.a);
            ++cases;
            const auto [rc, ro] = exact_ranks(s.A, s.B, s.C);
            std::feclearexcept(FE_OVERFLOW);
            const auto r = kalman(nearest(s.A), nearest(s.B), nearest(s.C));
            if (std::fetestexcept(FE_OVERFLOW) != 0) {
                if (++overflowed <= 12)
                    ADD_FAILURE() << s.name << " with B, C, A times 1e" << k.b << ", 1e" << k.c << ", 1e" << k.a
                                  << " overflowed on the way";
                continue;
            }
            const auto* out = std::get_if<vo::ProcOutput>(&r);
            const bool right = out && output(r, "controllability_rank") == static_cast<double>(rc) &&
                               output(r, "observability_rank") == static_cast<double>(ro) && out->residual == 0.0;
            if (!right && ++wrong <= 12)
                ADD_FAILURE() << s.name << " with B, C, A times 1e" << k.b << ", 1e" << k.c << ", 1e" << k.a
                              << ": exact ranks " << rc << ", " << ro << "; answered " << answer_text(r);
        }
    EXPECT_EQ(wrong, 0) << "of " << cases;
    EXPECT_EQ(overflowed, 0) << "of " << cases;
    std::printf("[ KALMAN   ] %d of %d wrong, %d overflowed\n", wrong, cases, overflowed);
}

// AB = B for both systems as typed. With entries near 1e9 double precision
// cannot tell rank 1 from rank 2; the entries as typed can.
TEST(ControlKalman, ARankRoundingLeavesOpenIsTakenOnTheEntriesAsTyped) {
    for (const double big : {1e9, 1e3}) {
        const auto r = kalman({{big + 1, -big}, {big, -(big - 1)}}, {1, 1}, {1, -1});
        EXPECT_EQ(output(r, "controllability_rank"), 1.0) << big;
        EXPECT_EQ(output(r, "observability_rank"), 1.0) << big;
        EXPECT_EQ(residual(r), 0.0) << big;
    }
}

TEST(ControlKalman, TheTwoEliminationsAgreeNearTheTolerance) {
    // Each column of [B AB] is measured against its own size: 5e-8 against
    // 10 is a pivot for both eliminations.
    const auto r = kalman({{10, 0}, {5e-8, 0}}, {1, 0}, {1, 0});
    EXPECT_EQ(output(r, "controllability_rank"), 2.0);
    EXPECT_EQ(output(r, "observability_rank"), 1.0);
    EXPECT_EQ(residual(r), 0.0);
}

TEST(ControlKalman, ShapesMustAgree) {
    const std::string shape = "A must be n x n and B, C must have n entries";
    EXPECT_EQ(refusal(kalman({{1, 2}}, {1}, {1})), shape);
    EXPECT_EQ(refusal(kalman({{1, 2}, {3, 4}, {5, 6}}, {1, 2, 3}, {1, 2, 3})), shape);
    EXPECT_EQ(refusal(kalman({{1, 2}, {3, 4}}, {1}, {1, 0})), shape);
    EXPECT_EQ(refusal(kalman({{1, 2}, {3, 4}}, {1, 0}, {1, 0, 0})), shape);
}

TEST(ControlTransferFunction, DocumentedSystemsGiveTheirCoefficients) {
    struct Case {
        Mat A;
        Vec B, C;
        double D;
        Vec num, den;
    };
    const Case cases[] = {
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 3, 2}},
        {{{1, 1}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 2, -1}},
        {{{0, 2}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 2}, {1, 3, 4}},
        {{{0, 1}, {-3, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 3, 3}},
        {{{0, 1}, {-2, -4}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 4, 2}},
        {{{0, 1}, {-2, -3}}, {1, 1}, {1, 0}, 0, {0, 1, 4}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 2}, {1, 0}, 0, {0, 0, 2}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 1}, {2, 0}, 0, {0, 0, 2}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 1}, 0, {0, 1, 1}, {1, 3, 2}},
        {{{0, 1}, {-2, -3}}, {0, 1}, {1, 0}, 2, {2, 6, 5}, {1, 3, 2}},
        {{{-1}}, {1}, {1}, 0.5, {0.5, 1.5}, {1, 1}},
        {{{-1, 0}, {0, -2}}, {1, 0}, {1, 0}, 0, {0, 1, 2}, {1, 3, 2}},
        {{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}, {0, 0, 1}, {1, 0, 0}, 0, {0, 0, 0, 1}, {1, 6, 11, 6}},
        // 1e-13 is what was typed, not rounding: it stays.
        {{{0, 1}, {-2, -1e-13}}, {0, 1}, {1, 0}, 0, {0, 0, 1}, {1, 1e-13, 2}},
        {{{0.37, 1.3}, {-1.3, 0.37}}, {0, 1}, {1, 0}, 0, {0, 0, 1.3}, {1, -0.74, 1.8269000000000002}},
        // Coefficients far apart in size, each exact: 2e-4 is the product
        // of 1e-4 and 2, not what is left of 9e8 - 9e8.
        {{{0, 1e-4}, {-2, -3e4}}, {0, 1}, {1, 0}, 0, {0, 0, 1e-4}, {1, 3e4, 2e-4}},
        {{{0, 1e-9}, {-2, -3}}, {0, 1}, {1, 0}, 0, {0, 0, 1e-9}, {1, 3, 2e-9}},
        // No path from the input to the output: the numerator is zero.
        {{{-2, 0}, {1, -2}}, {0, 1}, {1, 0}, 0, {0, 0, 0}, {1, 4, 4}},
        // A zero at s = 0 in the canonical form of (s+10)(s+20)(s+30)(s+40).
        {{{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {-240000, -50000, -3500, -100}},
         {0, 0, 0, 1},
         {0, 1, 0, 0},
         0,
         {0, 0, 0, 1, 0},
         {1, 100, 3500, 50000, 240000}},
        // Typed decimals whose determinant is exactly zero: rounding of the
        // entries leaves it within its bound.
        {{{0.1, 0.2}, {0.3, 0.6}}, {1, 0}, {0, 1}, 0, {0, 0, 0.3}, {1, -0.7, 0}},
    };
    for (const Case& c : cases) {
        const auto r = tf(c.A, c.B, c.C, c.D);
        EXPECT_EQ(list(r, "num"), c.num);
        EXPECT_EQ(list(r, "den"), c.den);
        EXPECT_EQ(output(r, "order"), static_cast<double>(c.A.size()));
        EXPECT_LE(residual(r), 1e-9);
    }
}

namespace statespace_oracle {

Q exact_det(QMat m) {
    Q det(1);
    const std::size_t n = m.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        while (p < n && m[p][c] == 0) ++p;
        if (p == n) return Q(0);
        if (p != c) {
            std::swap(m[p], m[c]);
            det = -det;
        }
        det *= m[c][c];
        for (std::size_t i = c + 1; i < n; ++i) {
            const Q f = m[i][c] / m[c][c];
            for (std::size_t k = c; k < n; ++k) m[i][k] -= f * m[c][k];
        }
    }
    return det;
}

// The coefficients, highest power first, of the polynomial of degree n
// whose values at s = 0 ... n are given: the Vandermonde system solved
// exactly.
QVec interpolate(const QVec& values) {
    const std::size_t n = values.size();
    QMat V(n, QVec(n + 1, Q(0)));
    for (std::size_t i = 0; i < n; ++i) {
        Q power(1);
        for (std::size_t j = n; j-- > 0;) {
            V[i][j] = power;
            power *= static_cast<long>(i);
        }
        V[i][n] = values[i];
    }
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        while (V[p][c] == 0) ++p;
        std::swap(V[p], V[c]);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == c || V[i][c] == 0) continue;
            const Q f = V[i][c] / V[c][c];
            for (std::size_t k = c; k <= n; ++k) V[i][k] -= f * V[c][k];
        }
    }
    QVec out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(V[i][n] / V[i][i]);
    return out;
}

// (num, den) of C (sI - A)^-1 B + D exactly: det(sI - A) and
// det(sI - A + BC) - det(sI - A) at s = 0 ... n, interpolated.
std::pair<QVec, QVec> exact_transfer_function(const QMat& A, const QVec& B, const QVec& C, const Q& D) {
    const std::size_t n = A.size();
    QVec dens;
    QVec nums;
    for (std::size_t s = 0; s <= n; ++s) {
        QMat X(n, QVec(n, Q(0)));
        QMat Y(n, QVec(n, Q(0)));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                X[i][j] = (i == j ? Q(static_cast<long>(s)) : Q(0)) - A[i][j];
                Y[i][j] = X[i][j] + B[i] * C[j];
            }
        const Q den = exact_det(X);
        dens.push_back(den);
        nums.push_back(exact_det(Y) - den + D * den);
    }
    return {interpolate(nums), interpolate(dens)};
}

}  // namespace statespace_oracle

// The transfer functions of random systems at time scales 1e-3 ... 1e6
// against the exact ones of their decimal entries: a coefficient that is
// exactly zero is written 0.0, every other is the nearest double to within
// 1e-10. Companion forms read their own coefficients back, with numerators
// that often lack a constant term (a zero at s = 0).
TEST(ControlTransferFunction, RandomSystemsGiveTheirExactCoefficients) {
    using namespace statespace_oracle;
    std::vector<System> systems = random_companions();
    for (System& s : random_similar_systems()) systems.push_back(std::move(s));
    std::mt19937_64 rng(4101);
    int wrong = 0;
    for (std::size_t k = 0; k < systems.size(); ++k) {
        System& s = systems[k];
        if (k % 3 == 0) s.C[0] = 0;
        const Q D = k % 4 == 0 ? Q(static_cast<long>(rng() % 7) - 3) * decade(static_cast<int>(rng() % 5) - 2) : Q(0);
        const auto [num, den] = exact_transfer_function(s.A, s.B, s.C, D);
        const auto r = tf(nearest(s.A), nearest(s.B), nearest(s.C), nearest(D));
        bool right = std::holds_alternative<vo::ProcOutput>(r) && residual(r) <= 1e-9;
        if (right) {
            const Vec got_num = list(r, "num");
            const Vec got_den = list(r, "den");
            for (const auto& [got, want] : {std::pair{&got_num, &num}, std::pair{&got_den, &den}})
                for (std::size_t i = 0; i < want->size(); ++i) {
                    const double w = nearest((*want)[i]);
                    const double g = (*got)[i];
                    right = right && (w == 0.0 ? g == 0.0 : std::fabs(g - w) <= 1e-10 * std::fabs(w));
                }
        }
        if (!right && ++wrong <= 12) {
            std::string exact = "num";
            for (const Q& q : num) exact += " " + std::to_string(nearest(q));
            exact += " den";
            for (const Q& q : den) exact += " " + std::to_string(nearest(q));
            ADD_FAILURE() << s.name << " D " << nearest(D) << ": exact " << exact << "; answered " << answer_text(r);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << systems.size();
}

namespace statespace_oracle {

// One term of an entry of a polynomial matrix: value s^power, with whether
// the value's double differs from the decimal typed for it.
struct Term {
    Q value;
    int power = 0;
    bool rounded = false;
};
using Entry = std::vector<Term>;

// The coefficients, lowest power first, of det M by the Leibniz expansion,
// each with the sum over its monomials of |monomial| times the number of
// rounded factors in it: how far the rounding of the typed entries can move
// it, to first order, in units of their relative rounding.
struct Expanded {
    QVec value;
    QVec moved;
};

Expanded leibniz(const std::vector<std::vector<Entry>>& M, std::size_t degree) {
    const std::size_t n = M.size();
    Expanded out{QVec(degree + 1, Q(0)), QVec(degree + 1, Q(0))};
    std::vector<std::size_t> perm(n);
    for (std::size_t i = 0; i < n; ++i) perm[i] = i;
    do {
        int sign = 1;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (perm[i] > perm[j]) sign = -sign;
        // Every choice of one term from each factor.
        std::vector<std::size_t> pick(n, 0);
        bool empty = false;
        for (std::size_t i = 0; i < n; ++i) empty = empty || M[i][perm[i]].empty();
        while (!empty) {
            Q m(sign);
            int power = 0;
            int rounded = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const Term& t = M[i][perm[i]][pick[i]];
                m *= t.value;
                power += t.power;
                rounded += t.rounded ? 1 : 0;
            }
            out.value[static_cast<std::size_t>(power)] += m;
            out.moved[static_cast<std::size_t>(power)] += abs(m) * rounded;
            std::size_t i = 0;
            while (i < n && ++pick[i] == M[i][perm[i]].size()) pick[i++] = 0;
            if (i == n) break;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));
    return out;
}

// A typed decimal beside its double.
struct Typed {
    proc_test::Decimal decimal;
    Q typed() const { return decimal.exact(); }
    double held() const { return decimal.typed(); }
    bool rounded() const { return Q(held()) != typed(); }
};

Entry entry(const Typed& x, bool as_typed, bool negate = false) {
    const Q v = as_typed ? x.typed() : Q(x.held());
    if (v == 0) return {};
    return {{negate ? Q(-v) : v, 0, x.rounded()}};
}

// den = det(sI - A) and num = det [sI - A, B; -C, D], lowest power first,
// of the entries as typed or as held.
std::pair<Expanded, Expanded> expanded_transfer_function(const std::vector<std::vector<Typed>>& A,
                                                         const std::vector<Typed>& B, const std::vector<Typed>& C,
                                                         const Typed& D, bool as_typed) {
    const std::size_t n = A.size();
    std::vector<std::vector<Entry>> M(n + 1, std::vector<Entry>(n + 1));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            M[i][j] = entry(A[i][j], as_typed, true);
            if (i == j) M[i][j].push_back({Q(1), 1, false});
        }
        M[i][n] = entry(B[i], as_typed);
        M[n][i] = entry(C[i], as_typed, true);
    }
    M[n][n] = entry(D, as_typed);
    std::vector<std::vector<Entry>> sI_A(n);
    for (std::size_t i = 0; i < n; ++i) sI_A[i].assign(M[i].begin(), M[i].begin() + static_cast<long>(n));
    return {leibniz(M, n), leibniz(sI_A, n)};
}

}  // namespace statespace_oracle

// Systems whose entries mix large decimals that a double holds exactly
// (1e20) with small ones it rounds (0.7), drawn from a few values so that
// the large ones cancel in some coefficients and leave only the small ones.
// Each coefficient is held exactly and rounded once, against the Leibniz
// expansion of the entries as held, and within 1e-9 of its value as typed;
// it is written 0.0 exactly where it is zero as typed, which is taken on
// the typed entries where their rounding could make it zero: an entry
// typed exactly moves nothing.
TEST(ControlTransferFunction, ACoefficientIsZeroedOnlyWithinTheRoundingOfItsTypedEntries) {
    using namespace statespace_oracle;
    using proc_test::Decimal;
    std::mt19937_64 rng(9175);
    const auto small = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1)); };
    struct Draw {
        std::vector<std::vector<Typed>> A;
        std::vector<Typed> B, C;
        Typed D;
    };
    std::vector<Draw> draws;
    // The system that was once answered with its constant 2.8 written 0.0.
    const auto t = [](std::int64_t mantissa, int exponent) { return Typed{Decimal{mantissa, exponent}}; };
    draws.push_back({{{t(7, -1), t(1, 20)}, {t(-7, -1), t(1, 20)}}, {t(1, 0), t(1, 0)}, {t(1, 0), t(-2, 0)}, t(0, 0)});
    for (int k = 0; k < 600; ++k) {
        const std::size_t n = 2 + static_cast<std::size_t>(k % 2);
        const Decimal big{small(1, 9), small(0, 22)};
        const Decimal tiny{small(1, 99), small(-14, 2)};
        const Decimal other{small(-99, 99), small(-6, 6)};
        const std::vector<Decimal> pool{big, {-big.mantissa, big.exponent}, tiny, {-tiny.mantissa, tiny.exponent},
                                        {0, 0}, other};
        const auto pick = [&](std::size_t among) { return Typed{pool[rng() % among]}; };
        Draw d;
        d.A.assign(n, std::vector<Typed>(n));
        for (auto& row : d.A)
            for (Typed& x : row) x = pick(pool.size());
        for (std::size_t i = 0; i < n; ++i) {
            d.B.push_back(rng() % 3 == 0 ? Typed{{small(-3, 3), 0}} : pick(pool.size()));
            d.C.push_back(rng() % 3 == 0 ? Typed{{small(-3, 3), 0}} : pick(pool.size()));
        }
        d.D = rng() % 4 == 0 ? pick(4) : Typed{{0, 0}};
        draws.push_back(std::move(d));
    }
    int wrong = 0;
    int zeroed = 0;
    int undecided = 0;
    std::size_t swept = 0;
    for (const Draw& d : draws) {
        if (!sweep::taken(swept++)) continue;
        const std::size_t n = d.A.size();
        const auto [num_typed, den_typed] = expanded_transfer_function(d.A, d.B, d.C, d.D, true);
        const auto [num_held, den_held] = expanded_transfer_function(d.A, d.B, d.C, d.D, false);
        Mat A(n, Vec(n));
        Vec B(n);
        Vec C(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) A[i][j] = d.A[i][j].held();
            B[i] = d.B[i].held();
            C[i] = d.C[i].held();
        }
        const auto r = tf(A, B, C, d.D.held());
        std::string fault;
        if (!std::holds_alternative<vo::ProcOutput>(r)) fault = "not answered";
        else {
            const Vec got_num = list(r, "num");
            const Vec got_den = list(r, "den");
            for (const auto& [got, typed, held] : {std::tuple{&got_num, &num_typed, &num_held},
                                                  std::tuple{&got_den, &den_typed, &den_held}})
                for (std::size_t i = 0; i <= n && fault.empty(); ++i) {
                    const double g = (*got)[i];
                    const std::size_t power = n - i;
                    const Q& as_typed = typed->value[power];
                    const Q& as_held = held->value[power];
                    // 2^10 units of 2^-53 of what the rounding can move.
                    const Q room = typed->moved[power] * Q(mpz_class(1), mpz_class(1) << 43);
                    if (as_held != 0 && abs(as_held) <= room) ++undecided;
                    if (g == 0.0 && as_held != 0) {
                        ++zeroed;
                        if (as_typed != 0) fault = "zeroed coefficient " + std::to_string(i);
                    } else if (as_typed == 0 && g != 0.0) {
                        fault = "coefficient " + std::to_string(i) + " not zeroed";
                    } else if (g != 0.0 && g != nearest(as_held != 0 ? as_held : as_typed)) {
                        fault = "coefficient " + std::to_string(i) + " is not the nearest double";
                    } else if (g != 0.0 && !(abs(Q(g) - as_typed) <= Q(1e-9) * abs(as_typed))) {
                        fault = "coefficient " + std::to_string(i) + " lost its own digits";
                    }
                }
        }
        if (!fault.empty() && ++wrong <= 8) {
            std::string text = "A";
            for (const auto& row : d.A)
                for (const Typed& x : row) text += " " + x.decimal.text();
            text += " B";
            for (const Typed& x : d.B) text += " " + x.decimal.text();
            text += " C";
            for (const Typed& x : d.C) text += " " + x.decimal.text();
            ADD_FAILURE() << fault << ": " << text << " D " << d.D.decimal.text() << "; answered " << answer_text(r);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << draws.size();
    // The draws reach coefficients that only the entries as typed decide.
    EXPECT_GT(undecided, 0) << zeroed << " zeroed";
}

// A coefficient is zeroed only within its own rounding bound, never for
// being small beside another: the leading 1 stays beside 2e12.
TEST(ControlTransferFunction, ALeadingCoefficientStaysBesideALargeOne) {
    const auto r = tf({{0, 1}, {-2e12, -3}}, {0, 1}, {1, 0}, 0);
    EXPECT_EQ(list(r, "den"), (Vec{1.0, 3.0, 2e12}));
    EXPECT_LE(residual(r), 1e-9);
}

// Random systems of order 2 and 3 whose entries are short decimals from
// 1e-60 to 1e60 (some 0), whose exact coefficients all lie in the doubles:
// each is answered, every coefficient within 1e-9 of its exact value for the
// entries as typed, and 0.0 exactly where it is 0 for them.
// The check passes each answer and fails it with one coefficient 1e-9 off.
TEST(ControlTransferFunction, SystemsWithEntriesFrom1eMinus60To1e60AreAnsweredToTheirOwnDigits) {
    using namespace statespace_oracle;
    using proc_test::Decimal;
    std::mt19937_64 rng(6605);
    const auto draw = [&] {
        if (rng() % 6 == 0) return Decimal{0, 0};
        const auto mantissa = static_cast<std::int64_t>(1 + rng() % 9);
        return Decimal{rng() % 2 ? mantissa : -mantissa, static_cast<int>(rng() % 121) - 60};
    };
    const Q least = Q(nearest(Q(0x1p-1022)));
    const Q most = Q(std::numeric_limits<double>::max());
    const auto held = [](const Decimal& d) { return Q(d.typed()); };
    int systems = 0;
    int wrong = 0;
    int unchecked = 0;
    std::map<std::string, int> faults;
    for (int k = 0; systems < 1500 && k < 100000; ++k) {
        const std::size_t n = 2 + static_cast<std::size_t>(k % 4 == 3);
        std::vector<std::vector<Decimal>> a(n, std::vector<Decimal>(n));
        std::vector<Decimal> b(n), c(n);
        for (auto& row : a)
            for (Decimal& x : row) x = draw();
        for (Decimal& x : b) x = draw();
        for (Decimal& x : c) x = draw();
        Decimal d = rng() % 4 == 0 ? draw() : Decimal{0, 0};
        // First the system that ended in an internal error.
        if (k == 0) {
            a = {{{-7, -45}, {3, -46}}, {{-7, 2}, {1, -30}}};
            b = {{-2, 57}, {-3, -5}};
            c = {{-7, 50}, {-7, 53}};
            d = {0, 0};
        }
        QMat A_held(n, QVec(n)), A_typed(n, QVec(n));
        QVec B_held, B_typed, C_held, C_typed;
        Mat A(n, Vec(n));
        Vec B, C;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                A_held[i][j] = held(a[i][j]);
                A_typed[i][j] = a[i][j].exact();
                A[i][j] = a[i][j].typed();
            }
            B_held.push_back(held(b[i]));
            B_typed.push_back(b[i].exact());
            B.push_back(b[i].typed());
            C_held.push_back(held(c[i]));
            C_typed.push_back(c[i].exact());
            C.push_back(c[i].typed());
        }
        const auto [num, den] = exact_transfer_function(A_held, B_held, C_held, held(d));
        const auto [num_typed, den_typed] = exact_transfer_function(A_typed, B_typed, C_typed, d.exact());
        bool inside = true;
        for (const QVec* list : {&num, &den})
            for (const Q& q : *list) inside = inside && (q == 0 || (abs(q) >= least && abs(q) <= most));
        if (!inside) continue;
        ++systems;
        const auto r = tf(A, B, C, d.typed());
        std::string fault;
        if (!std::holds_alternative<vo::ProcOutput>(r) || !(residual(r) <= 1e-9)) fault = "not answered";
        Vec got_num, got_den;
        if (fault.empty()) {
            got_num = list(r, "num");
            got_den = list(r, "den");
            for (const auto& [got, exact, typed] :
                 {std::tuple{&got_num, &num, &num_typed}, std::tuple{&got_den, &den, &den_typed}})
                for (std::size_t i = 0; i <= n && fault.empty(); ++i) {
                    const double g = (*got)[i];
                    if ((*typed)[i] == 0) {
                        if (g != 0.0) fault = "coefficient " + std::to_string(i) + " not 0";
                    } else if ((*exact)[i] == 0) {
                        if (g != nearest((*typed)[i])) fault = "coefficient " + std::to_string(i) + " written 0";
                    } else if (!(abs(Q(g) - (*typed)[i]) <= Q(1e-9) * abs((*typed)[i]))) {
                        fault = "coefficient " + std::to_string(i) + " off";
                    }
                }
        }
        // The check fails the answer with its largest numerator coefficient
        // 1e-9 off.
        if (fault.empty()) {
            std::size_t big = 0;
            for (std::size_t i = 0; i <= n; ++i)
                if (std::fabs(got_num[i]) > std::fabs(got_num[big])) big = i;
            if (got_num[big] != 0.0) {
                Vec off = got_num;
                off[big] *= 1 + 1e-9;
                std::vector<vo::Value> rows;
                for (const Vec& row : A) rows.push_back(floats(row));
                const vo::Value inputs = vo::new_dict({{vo::Value("A"), vo::new_list(std::move(rows))},
                                                       {vo::Value("B"), floats(B)},
                                                       {vo::Value("C"), floats(C)},
                                                       {vo::Value("D"), vo::Value(d.typed())}});
                const vo::Value outputs = vo::new_dict({{vo::Value("num"), floats(off)},
                                                        {vo::Value("den"), floats(got_den)},
                                                        {vo::Value("order"), vo::Value(static_cast<double>(n))}});
                const vo::PyResult checked = vo::run_body([&] { return state_space_to_tf_check(inputs, outputs); });
                if (!checked || !(checked->as_float() > 1e-9)) fault = "check passes a coefficient 1e-9 off";
            } else {
                ++unchecked;
            }
        }
        if (!fault.empty()) ++faults[fault.substr(0, fault.find(' ', 12))];
        if (!fault.empty() && ++wrong <= 10) {
            std::string text = "A";
            for (const auto& row : a)
                for (const Decimal& x : row) text += " " + x.text();
            text += " B";
            for (const Decimal& x : b) text += " " + x.text();
            text += " C";
            for (const Decimal& x : c) text += " " + x.text();
            ADD_FAILURE() << fault << ": " << text << " D " << d.text() << "; answered " << answer_text(r);
        }
    }
    EXPECT_EQ(systems, 1500);
    std::string kinds;
    for (const auto& [kind, count] : faults) kinds += " " + kind + ": " + std::to_string(count) + ";";
    EXPECT_EQ(wrong, 0) << "of " << systems << kinds;
    EXPECT_LT(unchecked, systems / 10);
}

// A coefficient that is small beside the rounding of the entries it comes
// from, yet not 0 as typed, is not written 0 but taken as typed: the trace
// of A below is 0.3 - 0.30000000000000004 = -4e-17 as typed, where the
// doubles give -5.55e-17.
TEST(ControlTransferFunction, ACoefficientNotZeroAsTypedIsNotWrittenZero) {
    const auto r = tf({{0.3, 1}, {0, -0.30000000000000004}}, {0, 1}, {1, 0}, 0);
    ASSERT_LE(residual(r), 1e-9);
    const Vec den = list(r, "den");
    ASSERT_EQ(den.size(), 3u);
    EXPECT_NE(den[1], 0.0);
    EXPECT_EQ(den[1], 4e-17);
}

TEST(ControlTransferFunction, ShapesMustAgree) {
    const std::string shape = "A must be n x n and B, C must have n entries";
    EXPECT_EQ(refusal(tf({{0, 1}, {-2, -3}}, {0, 1, 2}, {1, 0}, 0)), shape);
    EXPECT_EQ(refusal(tf({{0, 1}, {-2, -3}}, {0, 1}, {1}, 0)), shape);
    EXPECT_EQ(refusal(tf({{0, 1, 2}, {-2, -3, 4}}, {0, 1}, {1, 0}, 0)), shape);
}

namespace statespace_oracle {

// The size of a fraction: the bits of its numerator and its denominator.
std::size_t bits_of(const Q& q) {
    return mpz_sizeinbase(q.get_num_mpz_t(), 2) + mpz_sizeinbase(q.get_den_mpz_t(), 2);
}

// The largest fraction, in bits, among the coefficients and the matrices of
// the Faddeev-LeVerrier recursion on the exact entries of M.
std::size_t largest_recursion_bits(const QMat& M) {
    const std::size_t n = M.size();
    QMat Mk(n, QVec(n, Q(0)));
    for (std::size_t i = 0; i < n; ++i) Mk[i][i] = 1;
    std::size_t largest = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        QMat P(n, QVec(n, Q(0)));
        Q trace(0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t m = 0; m < n; ++m) P[i][j] += M[i][m] * Mk[m][j];
                if (i == j) trace += P[i][j];
            }
        const Q c = -trace / Q(static_cast<long>(k));
        largest = std::max(largest, bits_of(c));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                Mk[i][j] = P[i][j] + (i == j ? c : Q(0));
                largest = std::max(largest, bits_of(Mk[i][j]));
            }
    }
    return largest;
}

QMat exact(const Mat& A) {
    QMat out;
    for (const Vec& row : A) {
        out.emplace_back();
        for (const double x : row) out.back().push_back(Q(x));
    }
    return out;
}

}  // namespace statespace_oracle

// The exact pass works on fractions that grow with the order and with the
// span of bits of the entries. Orders of 10 whose entries mix 1e-300 with
// 0.7, or 1e300 with 1e-300, are refused in words before it starts; random
// systems at every scale are answered or refused so, and every answered one
// keeps the fractions of both recursions (of A and of A - B C) within a
// fixed size for its order.
TEST(ControlTransferFunction, TheExactPassKeepsItsNumbersWithinAFixedSize) {
    using namespace statespace_oracle;
    const std::string wide = "binary orders of magnitude";
    std::mt19937_64 rng(2203);
    const auto pick = [&](const Vec& xs) { return xs[rng() % xs.size()]; };
    for (const Vec& values : {Vec{1e-300, 0.7, -0.7}, Vec{1e300, -1e300, 1e-300, -1e-300}}) {
        Mat A(10, Vec(10));
        Vec B(10);
        Vec C(10);
        for (std::size_t i = 0; i < 10; ++i) {
            for (double& x : A[i]) x = pick(values);
            B[i] = pick(values);
            C[i] = pick(values);
        }
        EXPECT_NE(refusal(tf(A, B, C, 0)).find(wide), std::string::npos) << values[0];
    }
    int answered = 0;
    int refused = 0;
    for (int k = 0; k < 48; ++k) {
        const std::size_t n = 1 + rng() % 8;
        const int low = -static_cast<int>(rng() % 300);
        const int high = static_cast<int>(rng() % 300);
        const auto entry = [&] {
            if (rng() % 4 == 0) return 0.0;
            const int e = low + static_cast<int>(rng() % static_cast<std::uint64_t>(high - low + 1));
            const double sign = rng() % 2 == 0 ? 1.0 : -1.0;
            return sign * static_cast<double>(1 + rng() % 97) / 10.0 * std::pow(10.0, e);
        };
        Mat A(n, Vec(n));
        Vec B(n);
        Vec C(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (double& x : A[i]) x = entry();
            B[i] = entry();
            C[i] = entry();
        }
        const auto r = tf(A, B, C, entry());
        if (!std::holds_alternative<vo::ProcOutput>(r)) {
            ++refused;
            continue;
        }
        ++answered;
        QMat F = exact(A);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) F[i][j] -= Q(B[i]) * Q(C[j]);
        const std::size_t bits = std::max(largest_recursion_bits(exact(A)), largest_recursion_bits(F));
        EXPECT_LE(n * n * n * bits, std::size_t{1} << 22) << "order " << n << ", 1e" << low << " to 1e" << high;
    }
    EXPECT_GT(answered, 8);
    EXPECT_GT(refused, 8);
}

// Systems of every shape the two capabilities meet: ordinary ones, tiny and
// huge entries, NaN and infinity, and shapes that do not agree.
const std::vector<std::vector<In>> kSystems = {
    {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}, {"D", 0.0}},
    {{"A", Mat{{0, 1, 0}, {0, 0, 1}, {-6, -11, -6}}}, {"B", Vec{0, 0, 1}}, {"C", Vec{4, 5, 1}}, {"D", 0.5}},
    {{"A", Mat{{-1}}}, {"B", Vec{2}}, {"C", Vec{3}}, {"D", 0.0}},
    {{"A", Mat{{1e-13, 2}, {3, 4}}}, {"B", Vec{1, 1e-20}}, {"C", Vec{-0.0, 1}}, {"D", -2.5}},
    {{"A", Mat{{1e300, 1e300}, {1e300, 1e300}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", 0.0}},
    {{"A", Mat{{1, 2, 3, 4}, {0, -1, 5, 2}, {7, 0.5, -3, 1}, {2, 2, 2, -9}}},
     {"B", Vec{1, -1, 0.25, 3}},
     {"C", Vec{0.1, 0, -4, 2}},
     {"D", 1e-3}},
    {{"A", Mat{{kNaN, 1}, {0, 1}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", 0.0}},
    {{"A", Mat{{kInf, 1}, {0, 1}}}, {"B", Vec{1, 1}}, {"C", Vec{1, 1}}, {"D", kInf}},
    {{"A", Mat{{0, 1}, {-2, -3}}}, {"B", Vec{0, 1}}, {"C", Vec{1}}, {"D", 0.0}},
    {{"A", Mat{{0, 1}, {-2}}}, {"B", Vec{0, 1}}, {"C", Vec{1, 0}}, {"D", 0.0}},
};

// The answer and the units of each request, pinned: the procedure's units
// first (nothing to answer when they run out), then the check's (the outputs
// stand, with no residual).
TEST(ControlStateSpace, RequestsChargeTheirUnitsAndStopWhereTheyRunOut) {
    struct Pinned {
        std::uint64_t body, units;
        const char* answer;
    };
    const Pinned transfer_functions[] = {
        {123, 324, R"(num=[0.0,0.0,1.0] den=[1.0,3.0,2.0] order=2.0 residual=0x1.d80a69c19e42ap-55)"},
        {484, 843, R"(num=[0.5,4.0,10.5,7.0] den=[1.0,6.0,11.0,6.0] order=3.0 residual=0x1.26d9291944337p-50)"},
        {18, 97, R"(num=[0.0,6.0] den=[1.0,1.0] order=1.0 residual=0x1.42533c0b5445ep-53)"},
        {123, 324, R"(num=[-2.5,10.00000000000025,17.999999999999] den=[1.0,-4.0000000000001,-5.9999999999996] order=2.0 residual=0x1.60e932654fa4fp-52)"},
        // 1e600 - 1e600 is exactly 0, on fractions.
        {123, 324, R"(num=[0.0,2.0,0.0] den=[1.0,-2e+300,0.0] order=2.0 residual=0x0p+0)"},
        {1365, 2074, R"(num=[0.001,5.112,-25.6365,-648.634,-441.0405] den=[1.0,12.0,-11.5,-434.0,-1165.5] order=4.0 residual=0x1.7e1991cf70f36p-53)"},
        // NaN and infinity have no exact value: the check cannot confirm.
        {123, 123, R"(num=[0.0,null,null] den=[1.0,null,null] order=2.0 residual=nan)"},
        {123, 123, R"(num=[null,null,null] den=[1.0,null,null] order=2.0 residual=nan)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
    };
    const Pinned ranks[] = {
        {26, 57, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        {117, 239, R"(controllability_rank=3.0 observability_rank=2.0 controllable=true observable=false residual=0x0p+0)"},
        {0, 5, R"(controllability_rank=1.0 observability_rank=1.0 controllable=true observable=true residual=0x0p+0)"},
        {27, 59, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        {28, 61, R"(controllability_rank=1.0 observability_rank=1.0 controllable=false observable=false residual=0x0p+0)"},
        {312, 628, R"(controllability_rank=4.0 observability_rank=4.0 controllable=true observable=true residual=0x0p+0)"},
        {28, 61, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        // AB = [inf, 1]: det [B AB] is infinite, not zero.
        {28, 60, R"(controllability_rank=2.0 observability_rank=2.0 controllable=true observable=true residual=0x0p+0)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
        {0, 0, R"(refused: A must be n x n and B, C must have n entries)"},
    };
    for (std::size_t i = 0; i < kSystems.size(); ++i) {
        const std::vector<In>& inputs = kSystems[i];
        const std::vector<In> without_d(inputs.begin(), inputs.end() - 1);
        for (const auto& [key, in, pinned] : {std::tuple{"state_space_to_tf", &inputs, &transfer_functions[i]},
                                              std::tuple{"controllability_observability", &without_d, &ranks[i]}}) {
            const LimitedRun full = run_limited(key, *in, std::nullopt);
            EXPECT_EQ(full.answer, pinned->answer) << key << " system " << i;
            EXPECT_EQ(full.charged, pinned->units) << key << " system " << i;
            const std::string no_residual = full.answer.substr(0, full.answer.rfind("residual=")) + "residual=nan";
            for (std::uint64_t k = 0; k <= pinned->units + 1; ++k) {
                const bool edge = k + 1 >= pinned->body && k <= pinned->body + 1;
                if (!sweep::taken(k) && !edge && k + 1 < pinned->units) continue;
                const LimitedRun run = run_limited(key, *in, k);
                const std::string expected =
                    k < pinned->body ? "nothing" : (k < pinned->units ? no_residual : full.answer);
                EXPECT_EQ(run.answer, expected) << key << " system " << i << " limit " << k;
                EXPECT_EQ(run.charged, k < pinned->units ? k + 1 : pinned->units)
                    << key << " system " << i << " limit " << k;
            }
        }
    }
}

}  // namespace
}  // namespace ee
