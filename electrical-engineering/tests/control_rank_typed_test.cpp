// The Kalman ranks of random systems whose typed entries span many decades,
// against the exact ranks of the decimals as typed in GMP fractions: every
// answer is the exact rank, and none is withheld by the checks.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "control_support.h"
#include "decimal_support.h"

namespace ee::control_test::rank_typed {
namespace {

using proc_test::Decimal;
using QMat = std::vector<std::vector<mpq_class>>;

std::int64_t rank_of(QMat m) {
    std::int64_t rank = 0;
    std::size_t r = 0;
    for (std::size_t c = 0; c < m[0].size() && r < m.size(); ++c) {
        std::size_t p = r;
        while (p < m.size() && m[p][c] == 0) ++p;
        if (p == m.size()) continue;
        std::swap(m[r], m[p]);
        for (std::size_t i = r + 1; i < m.size(); ++i) {
            const mpq_class f = m[i][c] / m[r][c];
            for (std::size_t k = c; k < m[0].size(); ++k) m[i][k] -= f * m[r][k];
        }
        ++r;
        ++rank;
    }
    return rank;
}

struct Typed {
    std::vector<std::vector<Decimal>> A;
    std::vector<Decimal> B, C;
};

// The exact ranks of [B AB ...] and [C; CA; ...] of the decimals.
std::pair<std::int64_t, std::int64_t> exact_ranks(const Typed& s) {
    const std::size_t n = s.B.size();
    QMat K(n, std::vector<mpq_class>(n));
    QMat O;
    std::vector<mpq_class> v(n);
    std::vector<mpq_class> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = s.B[i].exact();
        w[i] = s.C[i].exact();
    }
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < n; ++i) K[i][k] = v[i];
        O.push_back(w);
        std::vector<mpq_class> nv(n, 0);
        std::vector<mpq_class> nw(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                nv[i] += s.A[i][j].exact() * v[j];
                nw[j] += w[i] * s.A[i][j].exact();
            }
        v = std::move(nv);
        w = std::move(nw);
    }
    return {rank_of(K), rank_of(O)};
}

vo::NativeResult run(const Typed& s) {
    Mat A;
    for (const auto& row : s.A) {
        A.emplace_back();
        for (const Decimal& x : row) A.back().push_back(x.typed());
    }
    Vec B;
    Vec C;
    for (const Decimal& x : s.B) B.push_back(x.typed());
    for (const Decimal& x : s.C) C.push_back(x.typed());
    return kalman(A, B, C);
}

// Random systems at spans of 1e3 to 1e180: some states unreached by B or
// unseen by C through a block of zeros in A, and some B or C with one
// entry far larger than the rest, as in the reported case.
std::vector<Typed> random_systems() {
    std::vector<Typed> out;
    // As reported: ranks 3 and 3.
    out.push_back({{{{5, -1}, {0, 0}, {2, 0}}, {{0, 0}, {5, -1}, {2, 0}}, {{1, 0}, {2, 0}, {1, 0}}},
                   {{-1, 0}, {-5, 0}, {494, 86}},
                   {{47, -1}, {5, 0}, {22, 0}}});
    std::mt19937_64 rng(115);
    for (const int span : {3, 30, 90, 180}) {
        std::uniform_int_distribution<int> exponent(-span / 2, span / 2);
        std::uniform_int_distribution<int> mantissa(-99, 99);
        for (int draw = 0; draw < 150; ++draw) {
            const std::size_t n = 2 + static_cast<std::size_t>(draw % 3);
            const auto entry = [&] { return Decimal{mantissa(rng), exponent(rng)}; };
            Typed s{std::vector<std::vector<Decimal>>(n, std::vector<Decimal>(n)), std::vector<Decimal>(n),
                    std::vector<Decimal>(n)};
            for (auto& row : s.A)
                for (Decimal& x : row) x = entry();
            for (Decimal& x : s.B) x = entry();
            for (Decimal& x : s.C) x = entry();
            // The last states form a block that the first ones do not reach.
            const std::size_t split = 1 + static_cast<std::size_t>(rng() % (n - 1));
            if (draw % 4 == 1)
                for (std::size_t i = split; i < n; ++i) {
                    for (std::size_t j = 0; j < split; ++j) s.A[i][j] = {0, 0};
                    s.B[i] = {0, 0};
                }
            if (draw % 4 == 2)
                for (std::size_t i = 0; i < split; ++i) {
                    for (std::size_t j = split; j < n; ++j) s.A[i][j] = {0, 0};
                    s.C[i] = {0, 0};
                }
            // One entry of B or C beyond the others by the whole span.
            if (draw % 4 == 3) {
                s.B[rng() % n].exponent = span;
                s.C[rng() % n].exponent = span;
            }
            out.push_back(std::move(s));
        }
    }
    return out;
}

TEST(ControlKalmanTyped, RanksAreTheExactRanksOfTheDecimalsTyped) {
    int wrong = 0;
    const std::vector<Typed> systems = random_systems();
    for (std::size_t k = 0; k < systems.size(); ++k) {
        const auto [rc, ro] = exact_ranks(systems[k]);
        const auto r = run(systems[k]);
        const auto* out = std::get_if<vo::ProcOutput>(&r);
        const bool right = out && output(r, "controllability_rank") == static_cast<double>(rc) &&
                           output(r, "observability_rank") == static_cast<double>(ro) && out->residual == 0.0;
        if (right) continue;
        ++wrong;
        ADD_FAILURE() << "system " << k << ": exact ranks " << rc << ", " << ro << "; "
                      << (out ? "answered otherwise" : "refused: " + proc_test::refusal(r));
    }
    EXPECT_EQ(wrong, 0) << "of " << systems.size();
}

}  // namespace
}  // namespace ee::control_test::rank_typed
