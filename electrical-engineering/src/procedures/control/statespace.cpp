// State space.
//
// [SECTION] helpers: matrices as lists of rows, the shape rule
// [SECTION] controllability_observability: Kalman rank tests, checked by
//           ranking the transposes
// [SECTION] state_space_to_tf: Faddeev-LeVerrier, checked by solving
//           (sI - A) x = B at two complex points
#include "procedures/control/statespace.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "procedures/control/frame.h"
#include "procedures/dc/linear.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyorder.h"

namespace ee {

using vo::Value;
using namespace control;

namespace {

// [SECTION] helpers

using Rows = std::vector<std::vector<Value>>;

Rows rows_of(const Value& M) {
    Rows out;
    for (const Value& row : items_of(M)) out.push_back(items_of(row));
    return out;
}

Value matrix_of(const Rows& rows) {
    std::vector<Value> out;
    for (const auto& row : rows) out.push_back(list_of(row));
    return list_of(std::move(out));
}

Rows transpose(const Rows& rows) {
    Rows out;
    if (rows.empty()) return out;
    std::size_t width = rows[0].size();
    for (const auto& row : rows) width = std::min(width, row.size());
    for (std::size_t j = 0; j < width; ++j) {
        std::vector<Value> column;
        for (const auto& row : rows) column.push_back(row[j]);
        out.push_back(std::move(column));
    }
    return out;
}

// sum(terms) from the integer 0, left to right.
Value sum_of(const std::vector<Value>& terms) {
    Value total(0);
    for (const Value& t : terms) total = total + t;
    return total;
}

void require_state_space_shape(const Rows& A, std::size_t b_size, std::size_t c_size) {
    const std::size_t n = A.size();
    bool bad = false;
    for (const auto& row : A)
        if (row.size() != n) bad = true;
    if (bad || b_size != n || c_size != n) refuse("A must be n x n and B, C must have n entries");
}

// (controllability matrix, observability matrix) as lists of rows.
std::pair<Rows, Rows> kalman_matrices(const Rows& A, const std::vector<Value>& B, const std::vector<Value>& C) {
    const std::size_t n = A.size();
    Rows columns{B};
    for (std::size_t k = 1; k < n; ++k) {
        const std::vector<Value>& v = columns.back();
        std::vector<Value> next;
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<Value> terms;
            for (std::size_t j = 0; j < n; ++j) terms.push_back(A[i][j] * v[j]);
            next.push_back(sum_of(terms));
        }
        columns.push_back(std::move(next));
    }
    Rows observe{C};
    for (std::size_t k = 1; k < n; ++k) {
        const std::vector<Value>& w = observe.back();
        std::vector<Value> next;
        for (std::size_t j = 0; j < n; ++j) {
            std::vector<Value> terms;
            for (std::size_t i = 0; i < n; ++i) terms.push_back(w[i] * A[i][j]);
            next.push_back(sum_of(terms));
        }
        observe.push_back(std::move(next));
    }
    return {transpose(columns), observe};
}

// The floats of a list of Floats; none when an item is something else.
std::optional<std::vector<Real>> float_items(const std::vector<Value>& xs) {
    std::vector<Real> out;
    out.reserve(xs.size());
    for (const Value& x : xs) {
        if (!x.is_float()) return std::nullopt;
        out.push_back(Real(x.as_float()));
    }
    return out;
}

// sum(terms) from the integer 0: its first step is 0.0 + the first term.
Real sum_from_zero(const Real* terms, std::size_t count, std::size_t stride) {
    Real total(0.0);
    for (std::size_t i = 0; i < count; ++i) total = total + terms[i * stride];
    return total;
}

// The items of a Float matrix and two Float vectors, the matrix flat row by
// row; none when an entry is something else.
struct FloatSystem {
    std::vector<Real> A, B, C;
};

std::optional<FloatSystem> float_system(const Rows& A, const std::vector<Value>& B, const std::vector<Value>& C) {
    std::vector<Value> a_items;
    for (const auto& row : A) a_items.insert(a_items.end(), row.begin(), row.end());
    auto a = float_items(a_items);
    auto b = float_items(B);
    auto c = float_items(C);
    if (!a || !b || !c) return std::nullopt;
    return FloatSystem{std::move(*a), std::move(*b), std::move(*c)};
}

// kalman_matrices on plain floats, both n x n and flat row by row, each
// product and sum charged as there.
std::pair<std::vector<Real>, std::vector<Real>> kalman_floats(const FloatSystem& s) {
    const std::size_t n = s.B.size();
    std::vector<Real> controllability(n * n, Real(0.0));
    std::vector<Real> observability(n * n, Real(0.0));
    std::vector<Real> v = s.B;
    std::vector<Real> w = s.C;
    std::vector<Real> next(n, Real(0.0));
    std::vector<Real> terms(n, Real(0.0));
    for (std::size_t i = 0; i < n; ++i) controllability[i * n] = v[i];
    for (std::size_t k = 1; k < n; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) terms[j] = s.A[i * n + j] * v[j];
            next[i] = sum_from_zero(terms.data(), n, 1);
        }
        v.swap(next);
        for (std::size_t i = 0; i < n; ++i) controllability[i * n + k] = v[i];
    }
    std::copy(w.begin(), w.end(), observability.begin());
    for (std::size_t k = 1; k < n; ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t i = 0; i < n; ++i) terms[i] = w[i] * s.A[i * n + j];
            next[j] = sum_from_zero(terms.data(), n, 1);
        }
        w.swap(next);
        std::copy(w.begin(), w.end(), observability.begin() + static_cast<std::ptrdiff_t>(k * n));
    }
    return {std::move(controllability), std::move(observability)};
}

// The n x n transpose of a flat matrix.
std::vector<Real> transposed(const std::vector<Real>& M, std::size_t n) {
    std::vector<Real> out(n * n, Real(0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) out[j * n + i] = M[i * n + j];
    return out;
}

// matrix_rank of a flat n x n Float matrix (n > 0), each step as there.
std::int64_t rank_floats(std::vector<Real> W, std::size_t n, Real tol) {
    std::vector<Real> sizes;
    sizes.reserve(W.size());
    for (const Real x : W) sizes.push_back(magnitude(x));
    Real scale = largest(sizes);
    if (scale == Real(0.0)) scale = Real(1.0);
    const auto at = [&](std::size_t i, std::size_t j) -> Real& { return W[i * n + j]; };
    std::int64_t rank = 0;
    std::size_t r = 0;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = r;
        Real best = magnitude(at(r, c));
        for (std::size_t i = r + 1; i < n; ++i) {
            const Real size = magnitude(at(i, c));
            if (size > best) {
                p = i;
                best = size;
            }
        }
        if (magnitude(at(p, c)) <= tol * scale) continue;
        for (std::size_t k = 0; k < n; ++k) std::swap(at(r, k), at(p, k));
        for (std::size_t i = r + 1; i < n; ++i) {
            const Real f = at(i, c) / at(r, c);
            for (std::size_t k = 0; k < n; ++k) at(i, k) = at(i, k) - f * at(r, k);
        }
        ++r;
        ++rank;
        if (r == n) break;
    }
    return rank;
}

}  // namespace

// [SECTION] controllability_observability

Value matrix_rank(const Value& M, const Value& tol) {
    Rows W = rows_of(M);
    if (W.empty()) vo::throw_py(vo::PyErr::index());
    const std::size_t rows = W.size();
    const std::size_t cols = W[0].size();
    std::vector<Value> sizes;
    for (const auto& row : W)
        for (const Value& x : row) sizes.push_back(magnitude(x));
    Value scale = largest(sizes);
    if (scale == Value(0)) scale = Value(1.0);
    std::int64_t rank = 0;
    std::size_t r = 0;
    for (std::size_t c = 0; c < cols; ++c) {
        std::size_t p = r;
        Value best = magnitude(W[r][c]);
        for (std::size_t i = r + 1; i < rows; ++i) {
            const Value size = magnitude(W[i][c]);
            if (size > best) {
                p = i;
                best = size;
            }
        }
        if (magnitude(W[p][c]) <= tol * scale) continue;
        std::swap(W[r], W[p]);
        for (std::size_t i = r + 1; i < rows; ++i) {
            const Value f = W[i][c] / W[r][c];
            std::vector<Value> row;
            for (std::size_t k = 0; k < cols; ++k) row.push_back(W[i][k] - f * W[r][k]);
            W[i] = std::move(row);
        }
        ++r;
        ++rank;
        if (r == rows) break;
    }
    return Value(rank);
}

Value controllability_observability(std::span<const Value> args) {
    const Rows A = rows_of(args[0]);
    const std::vector<Value> B = items_of(args[1]);
    const std::vector<Value> C = items_of(args[2]);
    require_state_space_shape(A, B.size(), C.size());
    const Value n(static_cast<std::int64_t>(A.size()));
    const Value tol(1e-9);
    Value rc;
    Value ro;
    const std::optional<FloatSystem> floats = tls_step_by_step || A.empty() ? std::nullopt : float_system(A, B, C);
    if (floats) {
        const auto [Kc, Ko] = kalman_floats(*floats);
        rc = Value(rank_floats(Kc, A.size(), Real(1e-9)));
        ro = Value(rank_floats(Ko, A.size(), Real(1e-9)));
    } else {
        const auto [Kc, Ko] = kalman_matrices(A, B, C);
        rc = matrix_rank(matrix_of(Kc), tol);
        ro = matrix_rank(matrix_of(Ko), tol);
    }
    return dict_of({{"controllability_rank", vo::unwrap(vo::py_float(rc))},
                    {"observability_rank", vo::unwrap(vo::py_float(ro))},
                    {"controllable", Value(rc == n)},
                    {"observable", Value(ro == n)}});
}

Value controllability_observability_check(const Value& inputs, const Value& outputs) {
    const Rows A = rows_of(item(inputs, "A"));
    const std::vector<Value> B = items_of(item(inputs, "B"));
    const std::vector<Value> C = items_of(item(inputs, "C"));
    const Value n(static_cast<std::int64_t>(A.size()));
    const Value tol(1e-9);
    Value rc2;
    Value ro2;
    const bool square = B.size() == A.size() && C.size() == A.size();
    const std::optional<FloatSystem> floats =
        tls_step_by_step || A.empty() || !square ? std::nullopt : float_system(A, B, C);
    if (floats && floats->A.size() == A.size() * A.size()) {
        const auto [Kc, Ko] = kalman_floats(*floats);
        rc2 = Value(rank_floats(transposed(Kc, A.size()), A.size(), Real(1e-9)));
        ro2 = Value(rank_floats(transposed(Ko, A.size()), A.size(), Real(1e-9)));
    } else {
        const auto [Kc, Ko] = kalman_matrices(A, B, C);
        rc2 = matrix_rank(matrix_of(transpose(Kc)), tol);
        ro2 = matrix_rank(matrix_of(transpose(Ko)), tol);
    }
    const Value t1 = magnitude(item(outputs, "controllability_rank") - rc2);
    const Value t2 = magnitude(item(outputs, "observability_rank") - ro2);
    const Value t3(item(outputs, "controllable") == Value(rc2 == n) ? 0 : 1);
    const Value t4(item(outputs, "observable") == Value(ro2 == n) ? 0 : 1);
    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] state_space_to_tf

std::pair<Value, Value> faddeev_leverrier(const Value& A_value) {
    const Rows A = rows_of(A_value);
    const std::size_t n = A.size();
    Rows I(n, std::vector<Value>(n, Value(0.0)));
    for (std::size_t i = 0; i < n; ++i) I[i][i] = Value(1.0);
    Rows M = I;
    std::vector<Value> coefficients{Value(1.0)};
    std::vector<Value> matrices;
    for (std::size_t k = 1; k <= n; ++k) {
        matrices.push_back(matrix_of(M));
        Rows P(n, std::vector<Value>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                std::vector<Value> terms;
                for (std::size_t m = 0; m < n; ++m) terms.push_back(A[i][m] * M[m][j]);
                P[i][j] = sum_of(terms);
            }
        std::vector<Value> diagonal;
        for (std::size_t i = 0; i < n; ++i) diagonal.push_back(P[i][i]);
        const Value trace = sum_of(diagonal);
        const Value c = -trace / Value(static_cast<std::int64_t>(k));
        coefficients.push_back(c);
        Rows next(n, std::vector<Value>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) next[i][j] = P[i][j] + c * I[i][j];
        M = std::move(next);
    }
    return {list_of(std::move(coefficients)), list_of(std::move(matrices))};
}

Value zero_small_coefficients(const Value& p) {
    const std::vector<Value> xs = items_of(p);
    Value scale(0.0);
    if (!xs.empty()) {
        std::vector<Value> sizes;
        for (const Value& x : xs) sizes.push_back(magnitude(x));
        scale = largest(sizes);
    }
    std::vector<Value> out;
    for (const Value& x : xs) {
        const Value limit = Value(1e-12) * scale;
        out.push_back(magnitude(x) <= limit ? Value(0.0) : x);
    }
    return list_of(std::move(out));
}

namespace {

// zero_small_coefficients on floats, charged as the Value form.
Value small_zeroed(const std::vector<Real>& xs) {
    Real scale(0.0);
    if (!xs.empty()) {
        std::vector<Real> sizes;
        sizes.reserve(xs.size());
        for (const Real x : xs) sizes.push_back(magnitude(x));
        scale = largest(sizes);
    }
    std::vector<Value> out;
    out.reserve(xs.size());
    for (const Real x : xs) {
        const Real limit = Real(1e-12) * scale;
        out.emplace_back(magnitude(x) <= limit ? 0.0 : x.x);
    }
    return list_of(std::move(out));
}

// state_space_to_tf's body for Float matrices and vectors: Faddeev-LeVerrier
// and the numerator on plain floats (matrices flat, row by row), each step
// the runtime's Float operation in the order of the Value form.
Value state_space_to_tf_floats(const std::vector<Real>& A, const std::vector<Real>& B, const std::vector<Real>& C,
                               Real D) {
    const std::size_t n = B.size();
    std::vector<Real> I(n * n, Real(0.0));
    for (std::size_t i = 0; i < n; ++i) I[i * n + i] = Real(1.0);
    std::vector<Real> M = I;
    std::vector<Real> coefficients{Real(1.0)};
    std::vector<std::vector<Real>> matrices;
    std::vector<Real> P(n * n, Real(0.0));
    std::vector<Real> terms(n, Real(0.0));
    for (std::size_t k = 1; k <= n; ++k) {
        matrices.push_back(M);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t m = 0; m < n; ++m) terms[m] = A[i * n + m] * M[m * n + j];
                P[i * n + j] = sum_from_zero(terms.data(), n, 1);
            }
        const Real trace = sum_from_zero(P.data(), n, n + 1);
        const Real c = -trace / Real(static_cast<double>(k));
        coefficients.push_back(c);
        for (std::size_t i = 0; i < n * n; ++i) M[i] = P[i] + c * I[i];
    }
    std::vector<Real> num;
    num.reserve(coefficients.size());
    for (const Real c : coefficients) num.push_back(D * c);
    for (std::size_t k = 0; k < n; ++k) {
        Real S(0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const Real CM = C[i] * matrices[k][i * n + j];
                S = S + CM * B[j];
            }
        num[k + 1] = num[k + 1] + S;
    }
    return dict_of({{"num", small_zeroed(num)},
                    {"den", small_zeroed(coefficients)},
                    {"order", Value(static_cast<double>(n))}});
}

}  // namespace

Value state_space_to_tf(std::span<const Value> args) {
    const Rows A = rows_of(args[0]);
    const std::vector<Value> B = items_of(args[1]);
    const std::vector<Value> C = items_of(args[2]);
    const Value& D = args[3];
    require_state_space_shape(A, B.size(), C.size());
    const std::size_t n = A.size();
    if (!tls_step_by_step && D.is_float()) {
        std::vector<Value> a_items;
        a_items.reserve(n * n);
        for (const auto& row : A) a_items.insert(a_items.end(), row.begin(), row.end());
        const auto a = float_items(a_items);
        const auto b = float_items(B);
        const auto c = float_items(C);
        if (a && b && c) return state_space_to_tf_floats(*a, *b, *c, Real(D.as_float()));
    }
    const auto [coefficients, matrices] = faddeev_leverrier(args[0]);
    std::vector<Value> num;
    for (const Value& c : items_of(coefficients)) num.push_back(D * c);
    const std::vector<Value> Ms = items_of(matrices);
    for (std::size_t k = 0; k < n; ++k) {
        const Rows M = rows_of(Ms[k]);
        Value S(0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const Value CM = C[i] * M[i][j];
                S = S + CM * B[j];
            }
        num[k + 1] = num[k + 1] + S;
    }
    return dict_of({{"num", zero_small_coefficients(list_of(std::move(num)))},
                    {"den", zero_small_coefficients(coefficients)},
                    {"order", Value(static_cast<double>(n))}});
}

namespace {

// x with (sI - A) x = B, B taken as complex numbers.
Value state_space_eval(const Value& system, const std::vector<Value>& B) {
    std::vector<Value> rhs;
    for (const Value& b : B) rhs.push_back(as_complex(b));
    return solve_linear(system, list_of(std::move(rhs)));
}

}  // namespace

namespace {
constexpr double kCancelShare = 1e-3;
}  // namespace

Value state_space_to_tf_check(const Value& inputs, const Value& outputs) {
    const Rows A = rows_of(item(inputs, "A"));
    const std::vector<Value> B = items_of(item(inputs, "B"));
    const std::vector<Value> C = items_of(item(inputs, "C"));
    const Value D = item(inputs, "D");
    const std::size_t n = A.size();
    Value worst(0.0);
    for (const Value& s : {Value::complex(0.37, 1.3), Value::complex(-2.1, 0.7)}) {
        Rows system(n, std::vector<Value>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) system[i][j] = i == j ? s - A[i][j] : Value(0) - A[i][j];
        vo::PyResult solved = vo::run_body([&] { return state_space_eval(matrix_of(system), B); });
        if (!solved) {
            // A test point on an eigenvalue of A tells nothing: skip it.
            if (solved.error().kind == vo::PyErrKind::Value) continue;
            vo::throw_py(std::move(solved.error()));
        }
        const std::vector<Value> x = items_of(*solved);
        Value g(0);
        Value terms(0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const Value term = C[i] * x[i];
            g = g + term;
            terms = terms + magnitude(term);
        }
        g = g + D;
        terms = terms + magnitude(D);
        const Value top = polyval(item(outputs, "num"), s);
        const Value bottom = polyval(item(outputs, "den"), s);
        const Value h = top / bottom;
        // Terms that cancel (a transfer function that is zero) leave a g of
        // rounding size: it is measured against a share of the terms.
        const Value floor = larger_of(terms * Value(kCancelShare), Value(1e-12));
        const Value rel = magnitude(g - h) / larger_of(magnitude(g), floor);
        worst = larger_of(worst, rel);
    }
    const Value den0 = vo::unwrap(vo::py_getitem(item(outputs, "den"), Value(0)));
    const Value t2 = magnitude(den0 - Value(1.0));
    const Value t3 = magnitude(item(outputs, "order") - Value(static_cast<std::int64_t>(n)));
    const Value t4(length_of(item(outputs, "num")) != n + 1 ? 1.0 : 0.0);
    Value sum = worst + t2;
    sum = sum + t3;
    return sum + t4;
}

}  // namespace ee
