// Dense linear solver: elimination on a private augmented copy, then back
// substitution. The singularity threshold is relative to the largest entry of
// A, fixed once before the elimination.
#include "procedures/dc/linear.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/pybuiltins.h"

namespace ee {
namespace {

using vo::Value;

std::int64_t length_of(const Value& x) { return vo::unwrap(vo::py_len(x)).as_int(); }

constexpr const char* kBadShape = "the matrix must be square and the vector must have one entry per row";
constexpr const char* kSingular = "the system is singular: the equations do not determine every unknown";

// The largest |entry| of the n x n matrix A, the first entry taken as it
// is and each later one only when it is larger.
template <class N, class Entry>
N largest_entry(std::size_t n, const Entry& entry) {
    N scale = magnitude(entry(0, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i == 0 ? 1 : 0; j < n; ++j) {
            const N m = magnitude(entry(i, j));
            scale = larger_of(scale, m);
        }
    return scale;
}

// Elimination with partial pivoting on the n rows of an augmented system
// (each n + 1 long, swapped by their pointers), then back substitution; the
// same steps in the same order for Values and for Floats. `scale` is the
// largest |entry| of A, taken before any row changed.
template <class N>
std::vector<N> eliminate(std::size_t n, std::vector<N*> M, N scale) {
    if (scale == N(0)) scale = N(1.0);
    const N threshold_factor(1e-12);

    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        N best = magnitude(M[k][k]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const N candidate = magnitude(M[r][k]);
            if (best < candidate) {
                best = candidate;
                p = r;
            }
        }
        const N threshold = threshold_factor * scale;
        if (best <= threshold) refuse(kSingular);
        std::swap(M[k], M[p]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const N f = M[r][k] / M[k][k];
            if (f == N(0)) continue;
            for (std::size_t c = k; c <= n; ++c) {
                const N product = f * M[k][c];
                M[r][c] = M[r][c] - product;
            }
        }
    }

    std::vector<N> x(n, N(0.0));
    for (std::size_t i = n; i-- > 0;) {
        // The sum starts at the integer 0, which the first addition or the
        // subtraction below promotes.
        N s(0);
        for (std::size_t j = i + 1; j < n; ++j) {
            const N term = M[i][j] * x[j];
            s = s + term;
        }
        const N numerator = M[i][n] - s;
        x[i] = numerator / M[i][i];
    }
    return x;
}

// The rows of a flat augmented system, n rows of n + 1.
template <class N>
std::vector<N*> rows_in(std::vector<N>& augmented, std::size_t n) {
    std::vector<N*> rows(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = augmented.data() + i * (n + 1);
    return rows;
}

}  // namespace

Value solve_linear(const Value& A, const Value& b) {
    const std::int64_t n = length_of(A);
    if (n == 0) refuse(kBadShape);
    const std::vector<Value> rows = items_of(A);
    // Every row is measured before any is judged.
    std::vector<std::int64_t> widths;
    widths.reserve(rows.size());
    for (const Value& row : rows) widths.push_back(length_of(row));
    for (const std::int64_t w : widths)
        if (w != n) refuse(kBadShape);
    if (length_of(b) != n) refuse(kBadShape);

    const auto size = static_cast<std::size_t>(n);
    std::vector<std::vector<Value>> entries;
    entries.reserve(size);
    std::vector<Value> augmented;
    augmented.reserve(size * (size + 1));
    for (std::size_t i = 0; i < size; ++i) {
        entries.push_back(items_of(rows[i]));
        for (const Value& entry : entries.back())
            augmented.push_back(entry.is_complex() ? entry : vo::unwrap(vo::py_float(entry)));
        augmented.push_back(vo::unwrap(vo::py_getitem(b, Value(static_cast<std::int64_t>(i)))));
    }
    // The largest |entry| of A itself, not of the converted copy.
    const Value scale = largest_entry<Value>(size, [&](std::size_t i, std::size_t j) { return entries[i][j]; });
    return vo::new_list(eliminate(size, rows_in(augmented, size), scale));
}

std::vector<Real> solve_linear_floats(std::size_t n, std::vector<Real> augmented) {
    if (n == 0) refuse(kBadShape);
    VO_ASSERT(augmented.size() == n * (n + 1), "a Float system is square with one entry of b per row");
    const std::vector<Real*> rows = rows_in(augmented, n);
    const Real scale = largest_entry<Real>(n, [&](std::size_t i, std::size_t j) { return rows[i][j]; });
    return eliminate(n, rows, scale);
}

}  // namespace ee
