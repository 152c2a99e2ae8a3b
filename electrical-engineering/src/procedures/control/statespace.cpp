// State space.
//
// [SECTION] helpers: matrices as lists of rows, the shape rule
// [SECTION] controllability_observability: Kalman rank tests, checked by
//           ranking the transposes
// [SECTION] state_space_to_tf: Faddeev-LeVerrier, checked by solving
//           (sI - A) x = B at two complex points
#include "procedures/control/statespace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "procedures/control/frame.h"
#include "procedures/dc/linear.h"
#include "procedures/steps.h"
#include "procedures/wrapper.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"

namespace ee {

using vo::Value;
using namespace control;

namespace {

// [SECTION] helpers

// A matrix as its rows, of Values or of Reals: each computation below is
// written once over the number type and runs on Reals when every entry is a
// Float, on the runtime's Values otherwise.
template <class N>
using Matrix = std::vector<std::vector<N>>;
using Rows = Matrix<Value>;

Rows rows_of(const Value& M) {
    Rows out;
    for (const Value& row : items_of(M)) out.push_back(items_of(row));
    return out;
}

Value value_of(const Value& x) { return x; }
Value value_of(Real x) { return Value(x.x); }

template <class N>
Value list_from(const std::vector<N>& xs) {
    std::vector<Value> out;
    out.reserve(xs.size());
    for (const N& x : xs) out.push_back(value_of(x));
    return list_of(std::move(out));
}

template <class N>
Value matrix_of(const Matrix<N>& rows) {
    std::vector<Value> out;
    for (const auto& row : rows) out.push_back(list_from(row));
    return list_of(std::move(out));
}

// The Floats of a vector or of a matrix's rows as Reals; none when an entry
// is something else.
std::optional<std::vector<Real>> reals_of(const std::vector<Value>& xs) {
    std::vector<Real> out;
    out.reserve(xs.size());
    for (const Value& x : xs) {
        if (!x.is_float()) return std::nullopt;
        out.push_back(Real(x.as_float()));
    }
    return out;
}

std::optional<Matrix<Real>> reals_of(const Rows& rows) {
    Matrix<Real> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        auto reals = reals_of(row);
        if (!reals) return std::nullopt;
        out.push_back(std::move(*reals));
    }
    return out;
}

// f(A, B, C) on Reals when all three hold only Floats, else on the Values.
template <class F>
Value on_numbers(const Rows& A, const std::vector<Value>& B, const std::vector<Value>& C, F&& f) {
    if (auto a = reals_of(A))
        if (auto b = reals_of(B))
            if (auto c = reals_of(C)) return f(*a, *b, *c);
    return f(A, B, C);
}

double double_of(Real x) { return x.x; }
double double_of(const Value& x) { return x.is_float() ? x.as_float() : 0.0; }

// The plain-double form of times_two_to, so that the kernels below scale
// Reals and Values alike.
using ee::times_two_to;
Real times_two_to(Real x, int e) { return Real(std::ldexp(x.x, e)); }

template <class N>
Matrix<N> transpose(const Matrix<N>& rows) {
    Matrix<N> out;
    if (rows.empty()) return out;
    std::size_t width = rows[0].size();
    for (const auto& row : rows) width = std::min(width, row.size());
    for (std::size_t j = 0; j < width; ++j) {
        std::vector<N> column;
        for (const auto& row : rows) column.push_back(row[j]);
        out.push_back(std::move(column));
    }
    return out;
}

// A computed entry beside a bound on its distance from what exact
// arithmetic gives for the inputs as typed: a typed decimal reaches a double
// within half a unit in its last place, and each step adds its own
// rounding. The bounds are measured beside the values in plain doubles and,
// like a change of units, charge nothing.
constexpr double kHalfUlp = 0x1p-53;

// The share of the matrix's size past which a remainder's bound leaves too
// few digits to tell a zero from a small entry.
constexpr double kUndecidedShare = 0x1p-24;

template <class N>
struct Bounded {
    Matrix<N> values;
    Matrix<double> bounds;
};

// Rounding bounds grow a little while they are summed: this covers it.
double inflated(double bound) { return bound * (1.0 + 0x1p-48); }

template <class N>
std::vector<double> doubles_of(const std::vector<N>& xs) {
    std::vector<double> out;
    out.reserve(xs.size());
    for (const N& x : xs) out.push_back(double_of(x));
    return out;
}

// The power-of-two exponents e of a diagonal similarity D = diag(2^e) that
// balances A (each state's row and column alike in size), by the classic
// balancing sweeps. A' = D^-1 A D, D^-1 B and C D have the ranks of A, B
// and C, and their Krylov vectors do not grow by the sizes of A's largest
// entries alone. None when an entry is not finite or a scaled one would
// leave the normal range.
std::optional<std::vector<int>> balancing_exponents(const Matrix<double>& A) {
    const std::size_t n = A.size();
    for (const auto& row : A)
        for (double x : row)
            if (!std::isfinite(x)) return std::nullopt;
    std::vector<int> e(n, 0);
    const auto scaled = [&](std::size_t i, std::size_t j) { return std::ldexp(std::fabs(A[i][j]), e[j] - e[i]); };
    for (int sweep = 0; sweep < 64; ++sweep) {
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            double c = 0.0;
            double r = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                c += scaled(j, i);
                r += scaled(i, j);
            }
            if (c == 0.0 || r == 0.0 || !std::isfinite(c + r)) continue;
            int f = 0;
            double cs = c;
            while (cs < r / 2.0) {
                cs *= 4.0;
                ++f;
            }
            while (cs >= r * 2.0) {
                cs /= 4.0;
                --f;
            }
            // Only a clear gain moves a state, so that the sweeps end.
            if ((std::ldexp(c, f) + std::ldexp(r, -f)) < 0.95 * (c + r)) {
                e[i] += f;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const double x = std::fabs(A[i][j]);
            if (x == 0.0) continue;
            const double y = std::ldexp(x, e[j] - e[i]);
            if (!(y >= 0x1p-1000 && y <= 0x1p1000)) return std::nullopt;
        }
    return e;
}

// Each vector (a column of [B AB ...] or a row of [C; CA; ...]) in units of
// its own size, value and bound together, so that each is measured against
// itself and not against the largest power of A. Powers of two are exact
// and charge nothing, as a change of units.
template <class N>
void in_own_units(Matrix<N>& vectors, Matrix<double>& bounds) {
    for (std::size_t k = 0; k < vectors.size(); ++k) {
        LargestSize largest;
        for (std::size_t i = 0; i < vectors[k].size(); ++i)
            largest.add(std::fabs(double_of(vectors[k][i])) + bounds[k][i]);
        const int own = largest.exponent();
        for (N& x : vectors[k]) x = times_two_to(x, -own);
        for (double& x : bounds[k]) x = std::ldexp(x, -own);
    }
}

void require_state_space_shape(const Rows& A, std::size_t b_size, std::size_t c_size) {
    const std::size_t n = A.size();
    bool bad = false;
    for (const auto& row : A)
        if (row.size() != n) bad = true;
    if (bad || b_size != n || c_size != n) refuse("A must be n x n and B, C must have n entries");
}

// |A^0|, |A^1|, ..., |A^(n-1)| in plain doubles: an error made in a Krylov
// vector reaches the vectors after it through the powers of A itself, not
// through the far larger powers of |A|.
std::vector<Matrix<double>> absolute_powers(const Matrix<double>& A) {
    const std::size_t n = A.size();
    Matrix<double> P(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) P[i][i] = 1.0;
    std::vector<Matrix<double>> out;
    for (std::size_t k = 0; k < n; ++k) {
        Matrix<double> size = P;
        for (auto& row : size)
            for (double& x : row) x = std::fabs(x);
        out.push_back(std::move(size));
        Matrix<double> next(n, std::vector<double>(n, 0.0));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t m = 0; m < n; ++m)
                for (std::size_t j = 0; j < n; ++j) next[i][j] += P[i][m] * A[m][j];
        P = std::move(next);
    }
    return out;
}

// The bounds of the computed vectors v_k = A v_(k-1) from v_0 (each a row of
// vs): half an ulp of each typed entry of v_0 and of A, and the rounding of
// each product, carried to v_k by |A^(k-m)|. These are bounds to first order
// in the rounding, taken twice. With `rows`, the vectors are the rows w_k =
// w_(k-1) A, and everything is transposed.
Matrix<double> krylov_bounds(const Matrix<double>& A, const std::vector<Matrix<double>>& powers,
                             const Matrix<double>& vs, bool rows) {
    const std::size_t n = A.size();
    const double gamma = static_cast<double>(n) * kHalfUlp / (1.0 - static_cast<double>(n) * kHalfUlp);
    const auto a = [&](std::size_t i, std::size_t j) { return std::fabs(rows ? A[j][i] : A[i][j]); };
    const auto p = [&](std::size_t k, std::size_t i, std::size_t j) { return rows ? powers[k][j][i] : powers[k][i][j]; };
    // The errors made at step m: the sources.
    Matrix<double> sources;
    sources.push_back({});
    for (double x : vs[0]) sources.back().push_back(kHalfUlp * std::fabs(x));
    for (std::size_t m = 1; m < vs.size(); ++m) {
        std::vector<double> made(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) made[i] += (gamma + kHalfUlp) * a(i, j) * std::fabs(vs[m - 1][j]);
        sources.push_back(std::move(made));
    }
    Matrix<double> out;
    for (std::size_t k = 0; k < vs.size(); ++k) {
        std::vector<double> bound(n, 0.0);
        for (std::size_t m = 0; m <= k; ++m)
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) bound[i] += p(k - m, i, j) * sources[m][j];
        for (double& x : bound) x = inflated(2.0 * x);
        out.push_back(std::move(bound));
    }
    return out;
}

// (controllability matrix, observability matrix) as lists of rows, each
// entry with its bound: every product of a row first, then their sum. The
// state is balanced first, which changes neither rank.
template <class N>
std::pair<Bounded<N>, Bounded<N>> kalman_matrices(Matrix<N> A, std::vector<N> B, std::vector<N> C) {
    const std::size_t n = A.size();
    Matrix<double> plain;
    for (const auto& row : A) plain.push_back(doubles_of(row));
    if (const auto e = balancing_exponents(plain)) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) A[i][j] = times_two_to(A[i][j], (*e)[j] - (*e)[i]);
            B[i] = times_two_to(B[i], -(*e)[i]);
            C[i] = times_two_to(C[i], (*e)[i]);
        }
        plain.clear();
        for (const auto& row : A) plain.push_back(doubles_of(row));
    }
    Matrix<N> columns{B};
    std::vector<N> terms;
    for (std::size_t k = 1; k < n; ++k) {
        const std::vector<N>& v = columns.back();
        std::vector<N> next;
        for (std::size_t i = 0; i < n; ++i) {
            terms.clear();
            for (std::size_t j = 0; j < n; ++j) terms.push_back(A[i][j] * v[j]);
            next.push_back(running_sum(terms));
        }
        columns.push_back(std::move(next));
    }
    Matrix<N> observe{C};
    for (std::size_t k = 1; k < n; ++k) {
        const std::vector<N>& w = observe.back();
        std::vector<N> next;
        for (std::size_t j = 0; j < n; ++j) {
            terms.clear();
            for (std::size_t i = 0; i < n; ++i) terms.push_back(w[i] * A[i][j]);
            next.push_back(running_sum(terms));
        }
        observe.push_back(std::move(next));
    }
    const std::vector<Matrix<double>> powers = absolute_powers(plain);
    const auto plain_of = [](const Matrix<N>& m) {
        Matrix<double> out;
        for (const auto& v : m) out.push_back(doubles_of(v));
        return out;
    };
    Matrix<double> column_bounds = krylov_bounds(plain, powers, plain_of(columns), false);
    Matrix<double> observe_bounds = krylov_bounds(plain, powers, plain_of(observe), true);
    in_own_units(columns, column_bounds);
    in_own_units(observe, observe_bounds);
    return {{transpose(columns), transpose(column_bounds)}, {std::move(observe), std::move(observe_bounds)}};
}

template <class N>
Bounded<N> transpose(const Bounded<N>& m) {
    return {transpose(m.values), transpose(m.bounds)};
}

// The rank of a matrix of rows by elimination with partial pivoting, each
// entry carried with its bound. A column holds a pivot when an entry's
// magnitude exceeds its bound, so that it is not zero for the inputs as
// typed; it holds none when every candidate is zero within its bound. When
// those bounds are no longer small against the matrix's entries, double
// precision cannot tell a zero from a small entry and the rank is refused in
// words; an infinite bound is an overflow, which the engine reports. An
// empty matrix has no first row to read.
template <class N>
std::int64_t matrix_rank(Bounded<N> m, const char* what) {
    Matrix<N>& W = m.values;
    Matrix<double>& E = m.bounds;
    if (W.empty()) vo::throw_py(vo::PyErr::index());
    const std::size_t rows = W.size();
    const std::size_t cols = W[0].size();
    LargestSize size;
    for (const auto& row : W)
        for (const N& x : row) size.add(double_of(x));
    const auto certain = [&](std::size_t i, std::size_t c) { return !(std::fabs(double_of(W[i][c])) <= E[i][c]); };
    std::int64_t rank = 0;
    std::size_t r = 0;
    for (std::size_t c = 0; c < cols; ++c) {
        // The largest candidate that is surely not zero.
        std::optional<std::size_t> p;
        N best(0.0);
        for (std::size_t i = r; i < rows; ++i) {
            if (!certain(i, c)) continue;
            const N magnitude_i = magnitude(W[i][c]);
            if (!p || magnitude_i > best) {
                p = i;
                best = magnitude_i;
            }
        }
        if (!p) {
            for (std::size_t i = r; i < rows; ++i)
                if (std::isfinite(E[i][c]) && E[i][c] > kUndecidedShare * size.size())
                    refuse_unreliable(std::string("the rank of the ") + what +
                                      " cannot be decided in double precision: a remainder of its elimination "
                                      "is zero only to within rounding errors too large against its entries");
            continue;
        }
        std::swap(W[r], W[*p]);
        std::swap(E[r], E[*p]);
        const double pivot = std::fabs(double_of(W[r][c]));
        const double room = pivot - E[r][c];
        for (std::size_t i = r + 1; i < rows; ++i) {
            const N f = W[i][c] / W[r][c];
            const double fs = std::fabs(double_of(f));
            const double ef = inflated((E[i][c] + fs * E[r][c]) / room + kHalfUlp * fs);
            for (std::size_t k = 0; k < cols; ++k) {
                const N product = f * W[r][k];
                W[i][k] = W[i][k] - product;
                const double carried = E[i][k] + fs * E[r][k] + ef * (std::fabs(double_of(W[r][k])) + E[r][k]);
                const double rounding =
                    kHalfUlp * (std::fabs(double_of(product)) + std::fabs(double_of(W[i][k])));
                E[i][k] = inflated(carried + rounding);
            }
        }
        ++r;
        ++rank;
        if (r == rows) break;
    }
    return rank;
}

}  // namespace

// [SECTION] controllability_observability

Value controllability_observability(std::span<const Value> args) {
    const Rows A = rows_of(args[0]);
    const std::vector<Value> B = items_of(args[1]);
    const std::vector<Value> C = items_of(args[2]);
    require_state_space_shape(A, B.size(), C.size());
    const Value n(static_cast<std::int64_t>(A.size()));
    Value rc;
    Value ro;
    on_numbers(A, B, C, [&]<class N>(const Matrix<N>& a, const std::vector<N>& b, const std::vector<N>& c) {
        const auto [Kc, Ko] = kalman_matrices(a, b, c);
        rc = Value(matrix_rank(Kc, "controllability matrix"));
        ro = Value(matrix_rank(Ko, "observability matrix"));
        return Value::none();
    });
    return dict_of({{"controllability_rank"_key, vo::unwrap(vo::py_float(rc))},
                    {"observability_rank"_key, vo::unwrap(vo::py_float(ro))},
                    {"controllable"_key, Value(rc == n)},
                    {"observable"_key, Value(ro == n)}});
}

Value controllability_observability_check(const Value& inputs, const Value& outputs) {
    const Rows A = rows_of(item(inputs, "A"));
    const std::vector<Value> B = items_of(item(inputs, "B"));
    const std::vector<Value> C = items_of(item(inputs, "C"));
    const Value n(static_cast<std::int64_t>(A.size()));
    Value rc2;
    Value ro2;
    on_numbers(A, B, C, [&]<class N>(const Matrix<N>& a, const std::vector<N>& b, const std::vector<N>& c) {
        const auto [Kc, Ko] = kalman_matrices(a, b, c);
        rc2 = Value(matrix_rank(transpose(Kc), "controllability matrix"));
        ro2 = Value(matrix_rank(transpose(Ko), "observability matrix"));
        return Value::none();
    });
    const Value t1 = magnitude(item(outputs, "controllability_rank") - rc2);
    const Value t2 = magnitude(item(outputs, "observability_rank") - ro2);
    const Value t3(item(outputs, "controllable") == Value(rc2 == n) ? 0 : 1);
    const Value t4(item(outputs, "observable") == Value(ro2 == n) ? 0 : 1);
    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] state_space_to_tf

namespace {

// det(sI - A) = s^n + c1 s^(n-1) + ... + cn and the matrices M0 .. M(n-1)
// of adj(sI - A), by the Faddeev-LeVerrier recursion.
template <class N>
struct Faddeev {
    std::vector<N> coefficients;
    std::vector<Matrix<N>> matrices;
};

template <class N>
Faddeev<N> faddeev_of(const Matrix<N>& A) {
    const std::size_t n = A.size();
    Matrix<N> I(n, std::vector<N>(n, N(0.0)));
    for (std::size_t i = 0; i < n; ++i) I[i][i] = N(1.0);
    Matrix<N> M = I;
    Faddeev<N> out{{N(1.0)}, {}};
    Matrix<N> P(n, std::vector<N>(n, N(0.0)));
    std::vector<N> terms;
    for (std::size_t k = 1; k <= n; ++k) {
        out.matrices.push_back(M);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                terms.clear();
                for (std::size_t m = 0; m < n; ++m) terms.push_back(A[i][m] * M[m][j]);
                P[i][j] = running_sum(terms);
            }
        terms.clear();
        for (std::size_t i = 0; i < n; ++i) terms.push_back(P[i][i]);
        const N trace = running_sum(terms);
        const N c = -trace / N(static_cast<std::int64_t>(k));
        out.coefficients.push_back(c);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const N share = c * I[i][j];
                M[i][j] = P[i][j] + share;
            }
    }
    return out;
}

// Entries that are 1e-12 or less of what their neighbours give at every
// scale of s written as 0.0: coefficient k is dropped when, for some i < k
// < j, |c_k| is at most 1e-12 of the geometric interpolation of |c_i| and
// |c_j|, so that c_k s^(n-k) stays below 1e-12 of c_i s^(n-i) or of c_j
// s^(n-j) at every s. Measured so, a coefficient is small against those
// of nearby powers, not against the largest one, and scaling s (the units
// of time) never changes which are dropped. The first and the last entry
// always matter at some scale. The logarithms are free; the chords and
// their comparisons are charged. Entries that are not finite stay.
template <class N>
Value small_zeroed(const std::vector<N>& xs) {
    const std::size_t n = xs.size();
    std::vector<double> logs(n, 0.0);
    std::vector<bool> usable(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        const double v = std::fabs(double_of(xs[k]));
        usable[k] = std::isfinite(v) && v > 0.0;
        if (usable[k]) logs[k] = std::log10(v);
    }
    std::vector<Value> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        bool small = double_of(xs[k]) == 0.0;
        for (std::size_t i = 0; i < k && usable[k] && !small; ++i)
            for (std::size_t j = k + 1; j < n && !small; ++j) {
                if (!usable[i] || !usable[j]) continue;
                const Real left = Real(logs[i]) * Real(static_cast<double>(j - k));
                const Real right = Real(logs[j]) * Real(static_cast<double>(k - i));
                const Real chord = (left + right) / Real(static_cast<double>(j - i));
                small = Real(logs[k]) + Real(12.0) <= chord;
            }
        out.push_back(small ? Value(0.0) : value_of(xs[k]));
    }
    return list_of(std::move(out));
}

// The transfer function's lists: den from the recursion, num = D den plus
// C M(k) B added to each coefficient after the first.
template <class N>
Value transfer_function(const Matrix<N>& A, const std::vector<N>& B, const std::vector<N>& C, const N& D) {
    const std::size_t n = A.size();
    const Faddeev<N> fl = faddeev_of(A);
    std::vector<N> num;
    num.reserve(fl.coefficients.size());
    for (const N& c : fl.coefficients) num.push_back(D * c);
    for (std::size_t k = 0; k < n; ++k) {
        const Matrix<N>& M = fl.matrices[k];
        N S(0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const N CM = C[i] * M[i][j];
                S = S + CM * B[j];
            }
        num[k + 1] = num[k + 1] + S;
    }
    return dict_of({{"num"_key, small_zeroed(num)},
                    {"den"_key, small_zeroed(fl.coefficients)},
                    {"order"_key, Value(static_cast<double>(n))}});
}

}  // namespace

std::pair<Value, Value> faddeev_leverrier(const Value& A) {
    const Faddeev<Value> fl = faddeev_of(rows_of(A));
    std::vector<Value> matrices;
    for (const Rows& M : fl.matrices) matrices.push_back(matrix_of(M));
    return {list_of(fl.coefficients), list_of(std::move(matrices))};
}

Value zero_small_coefficients(const Value& p) { return small_zeroed(items_of(p)); }

Value state_space_to_tf(std::span<const Value> args) {
    const Rows A = rows_of(args[0]);
    const std::vector<Value> B = items_of(args[1]);
    const std::vector<Value> C = items_of(args[2]);
    const Value& D = args[3];
    require_state_space_shape(A, B.size(), C.size());
    // D joins the Reals only as a Float.
    std::vector<Value> BD = B;
    BD.push_back(D);
    return on_numbers(A, BD, C, [&]<class N>(const Matrix<N>& a, const std::vector<N>& bd, const std::vector<N>& c) {
        const std::vector<N> b(bd.begin(), bd.end() - 1);
        return transfer_function(a, b, c, bd.back());
    });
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
            // A test point on an eigenvalue of A, or too near one to tell,
            // tells nothing: skip it.
            if (solved.error().kind == vo::PyErrKind::Value || solved.error().kind == vo::PyErrKind::Unreliable)
                continue;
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
