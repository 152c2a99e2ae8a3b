// Fraction-free elimination (Bareiss) on rows scaled to integers.
//
// Step k replaces every entry below and right of pivot p by
// (p e - l u) / q, q being the pivot of step k - 1: the division is exact,
// and each entry is then a minor of the scaled system, so its size is bounded
// by the determinant's.
#include "procedures/exact_elimination.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "vo/pyconvert.h"

namespace ee {
namespace {

using IntegerRows = std::vector<std::vector<mpz_class>>;

double words(const mpz_class& z) { return static_cast<double>(std::max<std::size_t>(1, mpz_size(z.get_mpz_t()))); }

// Machine words multiplied by a product of a and b words, as GMP multiplies:
// word by word while the shorter is short, by Karatsuba's rule past that.
double product_work(double a, double b) {
    constexpr double kSchoolbook = 30.0;
    const double longer = std::max(a, b);
    const double shorter = std::min(a, b);
    if (shorter <= kSchoolbook) return longer * shorter;
    return longer * kSchoolbook * std::pow(shorter / kSchoolbook, 0.585);
}

// The work of one elimination, against the limit.
class Meter {
public:
    // Counts a product (or an exact quotient) of numbers of these sizes;
    // false once the work is past the limit.
    bool spend(const mpz_class& a, const mpz_class& b) {
        spent_ += product_work(words(a), words(b));
        return spent_ <= kExactWorkLimit;
    }

private:
    double spent_ = 0.0;
};

// A row of fractions times the least common multiple of its denominators,
// over the greatest common divisor of what that gives: integers of the
// fewest digits with the same ratios.
std::vector<mpz_class> integer_row(const mpq_class* row, std::size_t width) {
    mpz_class common = 1;
    for (std::size_t j = 0; j < width; ++j)
        if (row[j] != 0) mpz_lcm(common.get_mpz_t(), common.get_mpz_t(), row[j].get_den_mpz_t());
    std::vector<mpz_class> out(width);
    mpz_class content = 0;
    for (std::size_t j = 0; j < width; ++j) {
        if (row[j] == 0) continue;
        mpz_divexact(out[j].get_mpz_t(), common.get_mpz_t(), row[j].get_den_mpz_t());
        out[j] *= row[j].get_num();
        mpz_gcd(content.get_mpz_t(), content.get_mpz_t(), out[j].get_mpz_t());
    }
    if (content > 1)
        for (mpz_class& e : out)
            if (e != 0) mpz_divexact(e.get_mpz_t(), e.get_mpz_t(), content.get_mpz_t());
    return out;
}

// How the forward elimination ended: the rows are those of the triangle (row
// k as it stood when it gave pivot k), columns swapped so that pivot k sits
// in column k; `columns[k]` is the column it came from.
struct Forward {
    // False when it stopped at the work limit.
    bool within = true;
    // The number of pivots: the rank.
    std::size_t rank = 0;
    std::vector<std::size_t> columns;
};

// Fraction-free elimination of the first `columns` columns of m (rows may be
// longer: their tail is carried along, never pivoted on), rows and those
// columns swapped in place. Each pivot is the non-zero entry that makes the
// least fill (Markowitz's count), of fewest digits among those: a circuit's
// sparse rows stay sparse. A row that a step leaves alone would only be
// scaled by that step's pivot over the one before; the scalings telescope,
// so the row is brought up to date in one product and one exact quotient
// when it is next used. Stops when no entry is left to pivot on.
Forward forward(IntegerRows& m, std::size_t columns, Meter& meter) {
    Forward out;
    const std::size_t rows = m.size();
    const std::size_t width = rows == 0 ? 0 : m[0].size();
    out.columns.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) out.columns[c] = c;
    // pivots[k] is the pivot before step k (1 before the first); stamp[i] the
    // step row i is up to date for.
    std::vector<mpz_class> pivots{mpz_class(1)};
    std::vector<std::size_t> stamp(rows, 0);
    const auto bring_up_to_date = [&](std::size_t i, std::size_t k) {
        if (stamp[i] == k) return true;
        for (std::size_t j = k; j < width; ++j) {
            mpz_class& e = m[i][j];
            if (e == 0) continue;
            if (!meter.spend(e, pivots[k]) || !meter.spend(e, pivots[stamp[i]])) return false;
            e *= pivots[k];
            mpz_divexact(e.get_mpz_t(), e.get_mpz_t(), pivots[stamp[i]].get_mpz_t());
        }
        stamp[i] = k;
        return true;
    };
    std::vector<std::size_t> row_count(rows);
    std::vector<std::size_t> column_count(columns);
    mpz_class t;
    for (std::size_t k = 0; k < rows && k < columns; ++k) {
        std::fill(column_count.begin() + static_cast<std::ptrdiff_t>(k), column_count.end(), 0);
        for (std::size_t i = k; i < rows; ++i) {
            row_count[i] = 0;
            for (std::size_t j = k; j < columns; ++j)
                if (m[i][j] != 0) {
                    ++row_count[i];
                    ++column_count[j];
                }
        }
        std::optional<std::pair<std::size_t, std::size_t>> best;
        std::size_t best_fill = 0;
        std::size_t best_bits = 0;
        for (std::size_t i = k; i < rows; ++i)
            for (std::size_t j = k; j < columns; ++j) {
                if (m[i][j] == 0) continue;
                const std::size_t fill = (row_count[i] - 1) * (column_count[j] - 1);
                const std::size_t bits = mpz_sizeinbase(m[i][j].get_mpz_t(), 2);
                if (!best || fill < best_fill || (fill == best_fill && bits < best_bits)) {
                    best = {i, j};
                    best_fill = fill;
                    best_bits = bits;
                }
            }
        if (!best) break;
        const auto [r, c] = *best;
        std::swap(m[k], m[r]);
        std::swap(stamp[k], stamp[r]);
        if (c != k) {
            for (std::vector<mpz_class>& row : m) std::swap(row[k], row[c]);
            std::swap(out.columns[k], out.columns[c]);
        }
        if (!bring_up_to_date(k, k)) return {false, 0, {}};
        const std::vector<mpz_class>& top = m[k];
        const mpz_class& pivot = top[k];
        const mpz_class& previous = pivots[k];
        for (std::size_t i = k + 1; i < rows; ++i) {
            if (m[i][k] == 0) continue;
            if (!bring_up_to_date(i, k)) return {false, 0, {}};
            std::vector<mpz_class>& row = m[i];
            const mpz_class lead = row[k];
            for (std::size_t j = k + 1; j < width; ++j) {
                mpz_class& e = row[j];
                if (e == 0 && top[j] == 0) continue;
                if (!meter.spend(pivot, e) || !meter.spend(lead, top[j])) return {false, 0, {}};
                mpz_mul(t.get_mpz_t(), pivot.get_mpz_t(), e.get_mpz_t());
                mpz_submul(t.get_mpz_t(), lead.get_mpz_t(), top[j].get_mpz_t());
                if (!meter.spend(t, previous)) return {false, 0, {}};
                mpz_divexact(e.get_mpz_t(), t.get_mpz_t(), previous.get_mpz_t());
            }
            row[k] = 0;
            stamp[i] = k + 1;
        }
        pivots.push_back(pivot);
        ++out.rank;
    }
    return out;
}

}  // namespace

mpq_class ExactSolution::value(std::size_t i) const {
    mpq_class q(numerators[i], denominator);
    q.canonicalize();
    return q;
}

mpq_class ExactSolution::difference(std::size_t i, std::size_t j) const {
    mpq_class q(numerators[i] - numerators[j], denominator);
    q.canonicalize();
    return q;
}

double ExactSolution::nearest(std::size_t i) const { return vo::rational_to_double_nearest(value(i)); }

ExactOutcome solve_exactly(std::size_t n, const std::vector<mpq_class>& augmented) {
    IntegerRows m;
    m.reserve(n);
    for (std::size_t i = 0; i < n; ++i) m.push_back(integer_row(augmented.data() + i * (n + 1), n + 1));
    Meter meter;
    const Forward f = forward(m, n, meter);
    if (!f.within) return {ExactVerdict::TooLarge, {}};
    if (f.rank < n) return {ExactVerdict::Singular, {}};
    // The last pivot is the scaled system's determinant, up to sign, and
    // determinant times each unknown is an integer (Cramer's rule): back
    // substitution stays in integers, each division exact.
    const mpz_class D = m[n - 1][n - 1];
    std::vector<mpz_class> X(n);
    mpz_class t;
    for (std::size_t i = n; i-- > 0;) {
        if (!meter.spend(D, m[i][n])) return {ExactVerdict::TooLarge, {}};
        t = D * m[i][n];
        for (std::size_t j = i + 1; j < n; ++j) {
            if (m[i][j] == 0) continue;
            if (!meter.spend(m[i][j], X[j])) return {ExactVerdict::TooLarge, {}};
            mpz_submul(t.get_mpz_t(), m[i][j].get_mpz_t(), X[j].get_mpz_t());
        }
        if (!meter.spend(t, m[i][i])) return {ExactVerdict::TooLarge, {}};
        mpz_divexact(X[i].get_mpz_t(), t.get_mpz_t(), m[i][i].get_mpz_t());
    }
    ExactOutcome out{ExactVerdict::Solved, {std::vector<mpz_class>(n), D}};
    for (std::size_t k = 0; k < n; ++k) out.solution.numerators[f.columns[k]] = std::move(X[k]);
    if (D < 0) {
        out.solution.denominator = -D;
        for (mpz_class& x : out.solution.numerators) x = -x;
    }
    return out;
}

std::optional<std::size_t> rank_exactly(const std::vector<std::vector<mpq_class>>& rows) {
    IntegerRows m;
    m.reserve(rows.size());
    for (const std::vector<mpq_class>& row : rows) m.push_back(integer_row(row.data(), row.size()));
    const std::size_t width = m.empty() ? 0 : m[0].size();
    Meter meter;
    const Forward f = forward(m, width, meter);
    if (!f.within) return std::nullopt;
    return f.rank;
}

}  // namespace ee
