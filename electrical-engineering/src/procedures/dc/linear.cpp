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
    std::vector<std::vector<Value>> M;
    M.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        std::vector<Value> augmented;
        augmented.reserve(size + 1);
        for (const Value& entry : items_of(rows[i]))
            augmented.push_back(entry.is_complex() ? entry : vo::unwrap(vo::py_float(entry)));
        augmented.push_back(vo::unwrap(vo::py_getitem(b, Value(static_cast<std::int64_t>(i)))));
        M.push_back(std::move(augmented));
    }

    // The largest |entry| of A itself, not of the converted copy.
    Value scale;
    bool first = true;
    for (const Value& row : rows)
        for (const Value& entry : items_of(row)) {
            Value magnitude = abs_of(entry);
            if (first || scale < magnitude) scale = magnitude;
            first = false;
        }
    if (!vo::truthy(scale)) scale = Value(1.0);
    const Value threshold_factor(1e-12);

    for (std::size_t k = 0; k < size; ++k) {
        std::size_t p = k;
        Value best = abs_of(M[k][k]);
        for (std::size_t r = k + 1; r < size; ++r) {
            Value candidate = abs_of(M[r][k]);
            if (best < candidate) {
                best = candidate;
                p = r;
            }
        }
        Value threshold = threshold_factor * scale;
        if (best <= threshold) refuse(kSingular);
        std::swap(M[k], M[p]);
        for (std::size_t r = k + 1; r < size; ++r) {
            Value f = M[r][k] / M[k][k];
            if (f == Value(0)) continue;
            for (std::size_t c = k; c <= size; ++c) {
                Value product = f * M[k][c];
                M[r][c] = M[r][c] - product;
            }
        }
    }

    std::vector<Value> x(size, Value(0.0));
    for (std::size_t i = size; i-- > 0;) {
        Value s(0);
        for (std::size_t j = i + 1; j < size; ++j) {
            Value term = M[i][j] * x[j];
            s = s + term;
        }
        Value numerator = M[i][size] - s;
        x[i] = numerator / M[i][i];
    }
    return vo::new_list(std::move(x));
}

std::vector<Real> solve_linear_floats(std::size_t n, std::vector<Real> augmented) {
    if (n == 0) refuse(kBadShape);
    const std::size_t width = n + 1;
    VO_ASSERT(augmented.size() == n * width, "a Float system is square with one entry of b per row");

    // The rows, swapped by their pointers as the Value rows are.
    std::vector<Real*> M(n);
    for (std::size_t i = 0; i < n; ++i) M[i] = augmented.data() + i * width;

    // Taken before the elimination changes any row.
    Real scale(0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const Real m = magnitude(M[i][j]);
            if ((i == 0 && j == 0) || scale < m) scale = m;
        }
    if (scale == Real(0.0)) scale = Real(1.0);
    const Real threshold_factor(1e-12);

    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        Real best = magnitude(M[k][k]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const Real candidate = magnitude(M[r][k]);
            if (best < candidate) {
                best = candidate;
                p = r;
            }
        }
        const Real threshold = threshold_factor * scale;
        if (best <= threshold) refuse(kSingular);
        std::swap(M[k], M[p]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const Real f = M[r][k] / M[k][k];
            if (f == Real(0.0)) continue;
            for (std::size_t c = k; c <= n; ++c) {
                const Real product = f * M[k][c];
                M[r][c] = M[r][c] - product;
            }
        }
    }

    std::vector<Real> x(n, Real(0.0));
    for (std::size_t i = n; i-- > 0;) {
        // The sum starts at the integer 0, which the first addition or the
        // subtraction below promotes to 0.0.
        Real s(0.0);
        for (std::size_t j = i + 1; j < n; ++j) {
            const Real term = M[i][j] * x[j];
            s = s + term;
        }
        const Real numerator = M[i][n] - s;
        x[i] = numerator / M[i][i];
    }
    return x;
}

}  // namespace ee
