#pragma once
// The power-of-two exponents e of a diagonal similarity D = diag(2^e) that
// balances a square matrix A (each state's row and column alike in size),
// by the classic balancing sweeps, written once over the number type its
// sums are taken in. Each sum is kept in units of its largest term, its
// power of two apart, so that no sum nor power of four leaves the range of
// the doubles, however far apart the entries and exponents lie: the same
// exponents come out in doubles as in a type of wider range, and every
// loop ends by its own test.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace ee::control {

namespace balancing_detail {

// A sum of sizes m 2^e, m within [1, 2n] where not 0.
template <class Number>
struct Sum {
    Number m = Number(0);
    long e = 0;
};

// The sum of |x_k| 2^(s_k) over the pairs (x_k, s_k) given, each term in
// units of the largest, where a term far below it rounds away.
template <class Number, class Terms>
Sum<Number> sum_of(const Terms& terms) {
    long top = LONG_MIN;
    for (const auto& [x, s] : terms)
        if (x != 0.0) top = std::max(top, static_cast<long>(std::ilogb(x)) + s);
    if (top == LONG_MIN) return {};
    Sum<Number> out{Number(0), top};
    for (const auto& [x, s] : terms)
        if (x != 0.0) {
            const long shift = static_cast<long>(std::ilogb(x)) + s - top;
            // Below 2^-2000 of the largest, a term is 0 in every type here.
            if (shift < -2000) continue;
            out.m += std::ldexp(static_cast<Number>(std::fabs(std::scalbn(x, -std::ilogb(x)))), static_cast<int>(shift));
        }
    return out;
}

// m 2^(e - units), which stays within the range for the sums compared.
template <class Number>
Number in_units(const Number& m, long e, long units) {
    const long shift = std::clamp(e - units, -4000L, 4000L);
    return std::ldexp(m, static_cast<int>(shift));
}

}  // namespace balancing_detail

// None when an entry is not finite or a scaled one would leave 2^-1000 to
// 2^1000.
template <class Number>
std::optional<std::vector<int>> balancing_exponents(const std::vector<std::vector<double>>& A) {
    using balancing_detail::in_units;
    using balancing_detail::sum_of;
    const std::size_t n = A.size();
    for (const auto& row : A)
        for (double x : row)
            if (!std::isfinite(x)) return std::nullopt;
    std::vector<long> e(n, 0);
    std::vector<std::pair<double, long>> column;
    std::vector<std::pair<double, long>> row;
    for (int sweep = 0; sweep < 64; ++sweep) {
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            column.clear();
            row.clear();
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                column.emplace_back(A[j][i], e[i] - e[j]);
                row.emplace_back(A[i][j], e[j] - e[i]);
            }
            const auto c = sum_of<Number>(column);
            const auto r = sum_of<Number>(row);
            if (c.m == Number(0) || r.m == Number(0)) continue;
            // The power of four f that brings c within a factor of two of
            // r, from a first guess by the exponents, with both near 1.
            long f = (r.e - c.e) / 2;
            Number cs = in_units(c.m, c.e + 2 * f, r.e);
            const Number rs = r.m;
            while (std::isfinite(cs) && cs < rs / 2) {
                cs *= 4;
                ++f;
            }
            while (std::isfinite(cs) && cs >= rs * 2) {
                cs /= 4;
                --f;
            }
            if (!std::isfinite(cs)) return std::nullopt;
            // Only a clear gain moves a state, so that the sweeps end: c 2^f
            // + r 2^-f against c + r, all in units of the larger of c and r.
            const long units = std::max(c.e, r.e);
            const Number moved = in_units(c.m, c.e + f, units) + in_units(r.m, r.e - f, units);
            const Number kept = in_units(c.m, c.e, units) + in_units(r.m, r.e, units);
            if (!std::isfinite(moved) || !std::isfinite(kept)) return std::nullopt;
            if (moved < Number(95) / 100 * kept) {
                e[i] += f;
                changed = true;
            }
        }
        if (!changed) break;
    }
    // Each scaled entry |x| 2^(e_j - e_i) within 2^-1000 to 2^1000, by its
    // exponent.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const double x = std::fabs(A[i][j]);
            if (x == 0.0) continue;
            const long k = static_cast<long>(std::ilogb(x)) + e[j] - e[i];
            if (k < -1000 || k > 1000 || (k == 1000 && std::scalbn(x, -std::ilogb(x)) != 1.0)) return std::nullopt;
        }
    return std::vector<int>(e.begin(), e.end());
}

}  // namespace ee::control
