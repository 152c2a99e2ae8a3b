// State space.
//
// [SECTION] helpers: matrices as lists of rows, the shape rule
// [SECTION] controllability_observability: Kalman rank tests, checked by
//           ranking the transposes
// [SECTION] state_space_to_tf: Faddeev-LeVerrier on exact fractions,
//           checked by solving (sI - A) x = B exactly at two complex points
#include "procedures/control/statespace.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "procedures/control/balancing.h"
#include "procedures/control/frame.h"
#include "procedures/exact_elimination.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/float_error.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"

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

// Each entry through `as`, or none when `as` gives none for one of them.
template <class F>
auto each_of(const std::vector<Value>& xs, F as) {
    using N = typename std::invoke_result_t<F, const Value&>::value_type;
    std::vector<N> out;
    out.reserve(xs.size());
    for (const Value& x : xs) {
        auto y = as(x);
        if (!y) return std::optional<std::vector<N>>();
        out.push_back(std::move(*y));
    }
    return std::optional<std::vector<N>>(std::move(out));
}

template <class F>
auto each_of(const Rows& rows, F as) {
    using N = typename std::invoke_result_t<F, const Value&>::value_type;
    Matrix<N> out;
    for (const auto& row : rows) {
        auto converted = each_of(row, as);
        if (!converted) return std::optional<Matrix<N>>();
        out.push_back(std::move(*converted));
    }
    return std::optional<Matrix<N>>(std::move(out));
}

// A Float as a Real.
std::optional<Real> real_from(const Value& x) {
    if (!x.is_float()) return std::nullopt;
    return Real(x.as_float());
}

template <class Xs>
auto reals_of(const Xs& xs) {
    return each_of(xs, real_from);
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
constexpr double kHalfUlp = vo::kUnitRoundoff;

// The share of the matrix's size past which a remainder's bound leaves too
// few digits to tell a zero from a small entry.
constexpr double kUndecidedShare = 0x1p-24;

template <class N>
struct Bounded {
    Matrix<N> values;
    Matrix<double> bounds;
};

template <class N>
std::vector<double> doubles_of(const std::vector<N>& xs) {
    std::vector<double> out;
    out.reserve(xs.size());
    for (const N& x : xs) out.push_back(double_of(x));
    return out;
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
        for (double& x : bound) x = vo::widened(2.0 * x);
        out.push_back(std::move(bound));
    }
    return out;
}

// The binary exponent of the largest entry, 0 for none.
template <class N>
int largest_exponent(const std::vector<N>& xs) {
    LargestSize largest;
    for (const N& x : xs) largest.add(double_of(x));
    return largest.exponent();
}

// A, B and C each times a power of two that brings its largest entry near
// 1, where the Krylov products of A's powers and B or C could otherwise
// leave the doubles: A^k B scales by a power of two per column, which
// changes no rank, and so does any scale of B or of C. As typed where no
// product comes near the edges. Like a change of units it charges nothing;
// an entry that falls below the normal doubles on the way raises the
// underflow that sends the ranks to the typed matrices. Whether it scaled.
template <class N>
bool in_krylov_range(Matrix<N>& A, std::vector<N>& B, std::vector<N>& C) {
    std::vector<N> entries;
    for (const auto& row : A) entries.insert(entries.end(), row.begin(), row.end());
    const int ea = largest_exponent(entries);
    const int eb = largest_exponent(B);
    const int ec = largest_exponent(C);
    // The bounds take A to the power n, each step a sum of n products.
    const int steps = static_cast<int>(A.size());
    if ((std::abs(ea) + 4) * steps + std::max(std::abs(eb), std::abs(ec)) <= 900) return false;
    for (auto& row : A)
        for (N& x : row) x = times_two_to(x, -ea);
    for (N& x : B) x = times_two_to(x, -eb);
    for (N& x : C) x = times_two_to(x, -ec);
    return true;
}

// (controllability matrix, observability matrix) as lists of rows, each
// entry with its bound: every product of a row first, then their sum. The
// state is balanced first, which changes neither rank.
template <class N>
std::pair<Bounded<N>, Bounded<N>> controllability_observability_matrices(Matrix<N> A, std::vector<N> B,
                                                                          std::vector<N> C) {
    const std::size_t n = A.size();
    Matrix<double> plain;
    for (const auto& row : A) plain.push_back(doubles_of(row));
    // Balanced first: A' = D^-1 A D, D^-1 B and C D have the ranks of A, B
    // and C, and their Krylov vectors do not grow by the sizes of A's
    // largest entries alone.
    if (const auto e = balancing_exponents<double>(plain)) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) A[i][j] = times_two_to(A[i][j], (*e)[j] - (*e)[i]);
            B[i] = times_two_to(B[i], -(*e)[i]);
            C[i] = times_two_to(C[i], (*e)[i]);
        }
        plain.clear();
        for (const auto& row : A) plain.push_back(doubles_of(row));
    }
    if (in_krylov_range(A, B, C)) {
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

// A matrix of exact fractions, as lists of rows.
using Exact = std::vector<std::vector<mpq_class>>;

// The controllability and observability matrices of the decimals typed for
// A, B and C, exactly; none when an entry is not a finite float. A rank that
// rounding leaves open is taken on these. Like a change of units this is no
// step of the formula and charges nothing.
std::optional<std::pair<Exact, Exact>> typed_kalman_matrices(const Rows& A, const std::vector<Value>& B,
                                                             const std::vector<Value>& C) {
    const std::size_t n = A.size();
    const auto typed = [](const Value& x) -> std::optional<mpq_class> {
        if (!x.is_float() || !std::isfinite(x.as_float())) return std::nullopt;
        return typed_fraction(x.as_float());
    };
    Exact a(n, std::vector<mpq_class>(n));
    std::vector<mpq_class> v(n);
    std::vector<mpq_class> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const auto x = typed(A[i][j]);
            if (!x) return std::nullopt;
            a[i][j] = *x;
        }
        const auto b = typed(B[i]);
        const auto c = typed(C[i]);
        if (!b || !c) return std::nullopt;
        v[i] = *b;
        w[i] = *c;
    }
    Exact controllability(n, std::vector<mpq_class>(n));
    Exact observability;
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < n; ++i) controllability[i][k] = v[i];
        observability.push_back(w);
        std::vector<mpq_class> next_v(n, 0);
        std::vector<mpq_class> next_w(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                next_v[i] += a[i][j] * v[j];
                next_w[j] += w[i] * a[i][j];
            }
        v = std::move(next_v);
        w = std::move(next_w);
    }
    return std::pair{std::move(controllability), std::move(observability)};
}

// The rank of a matrix of rows by elimination with partial pivoting, each
// entry carried with its bound. A column holds a pivot when an entry's
// magnitude exceeds its bound, so that it is not zero for the inputs as
// typed; it holds none when every candidate is zero within its bound. When
// those bounds are no longer small against the matrix's entries, double
// precision cannot tell a zero from a small entry and the rank is refused in
// words; an infinite bound is an overflow, which the engine reports. A zero
// within its bound may still be a small entry of the matrix as typed: where
// the `typed` matrix is known the rank is then taken on it, after the
// elimination has run its course. An empty matrix has no first row to read.
template <class N>
std::int64_t matrix_rank(Bounded<N> m, const char* what, const Exact* typed) {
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
    bool open = false;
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
            open = true;
            if (typed) continue;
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
            const double ef = vo::widened((E[i][c] + fs * E[r][c]) / room + kHalfUlp * fs);
            for (std::size_t k = 0; k < cols; ++k) {
                const N product = f * W[r][k];
                W[i][k] = W[i][k] - product;
                const double carried = E[i][k] + fs * E[r][k] + ef * (std::fabs(double_of(W[r][k])) + E[r][k]);
                const double rounding =
                    kHalfUlp * (std::fabs(double_of(product)) + std::fabs(double_of(W[i][k])));
                E[i][k] = vo::widened(carried + rounding);
            }
        }
        ++r;
        ++rank;
        if (r == rows) break;
    }
    if (open && typed) {
        const std::optional<std::size_t> exact = rank_exactly(*typed);
        if (!exact)
            refuse_unreliable(std::string("the rank of the ") + what +
                              " cannot be decided in double precision, and the matrix is too large to rank exactly "
                              "in the time an answer may take");
        return static_cast<std::int64_t>(*exact);
    }
    return rank;
}

// The ranks of the Kalman matrices of a, b and c, the controllability
// matrix's first; `transposed` ranks their transposes, as the check does. A
// product that fell below the doubles lost digits its bound does not hold,
// so where one did the ranks of the `typed` matrices decide, after the
// elimination has run its course.
template <class N>
std::pair<std::int64_t, std::int64_t> kalman_ranks(const Matrix<N>& a, const std::vector<N>& b,
                                                   const std::vector<N>& c,
                                                   const std::optional<std::pair<Exact, Exact>>& typed,
                                                   bool transposed) {
    const bool earlier = std::fetestexcept(FE_UNDERFLOW) != 0;
    std::feclearexcept(FE_UNDERFLOW);
    const auto [Kc, Ko] = controllability_observability_matrices(a, b, c);
    const bool lost = std::fetestexcept(FE_UNDERFLOW) != 0;
    if (earlier) std::feraiseexcept(FE_UNDERFLOW);
    const auto rank = [&](const Bounded<N>& m, const char* what, const Exact* exact) {
        const std::int64_t rounded = matrix_rank(transposed ? transpose(m) : m, what, exact);
        if (!lost) return rounded;
        const std::optional<std::size_t> held = exact ? rank_exactly(*exact) : std::nullopt;
        if (!held)
            refuse_unreliable(std::string("the rank of the ") + what +
                              " cannot be decided in double precision: a product of its entries lies below the "
                              "doubles");
        return static_cast<std::int64_t>(*held);
    };
    return {rank(Kc, "controllability matrix", typed ? &typed->first : nullptr),
            rank(Ko, "observability matrix", typed ? &typed->second : nullptr)};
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
    const auto typed = typed_kalman_matrices(A, B, C);
    on_numbers(A, B, C, [&]<class N>(const Matrix<N>& a, const std::vector<N>& b, const std::vector<N>& c) {
        const auto [kc, ko] = kalman_ranks(a, b, c, typed, false);
        rc = Value(kc);
        ro = Value(ko);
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
    auto typed = typed_kalman_matrices(A, B, C);
    if (typed) *typed = {transpose(typed->first), transpose(typed->second)};
    on_numbers(A, B, C, [&]<class N>(const Matrix<N>& a, const std::vector<N>& b, const std::vector<N>& c) {
        const auto [kc, ko] = kalman_ranks(a, b, c, typed, true);
        rc2 = Value(kc);
        ro2 = Value(ko);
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

// The identity is made of `one` and `zero`: 1.0 and 0.0 among floats, the
// integers among fractions, so that exact entries stay exact.
template <class N>
Faddeev<N> faddeev_leverrier(const Matrix<N>& A, const N& one, const N& zero) {
    const std::size_t n = A.size();
    Matrix<N> I(n, std::vector<N>(n, zero));
    for (std::size_t i = 0; i < n; ++i) I[i][i] = one;
    Matrix<N> M = I;
    Faddeev<N> out{{one}, {}};
    Matrix<N> P(n, std::vector<N>(n, zero));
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

// x as a double, for measuring: a fraction rounded to the nearest.
double measured(const Value& x) {
    const auto d = vo::py_to_float(x);
    return d ? *d : std::nan("");
}
// x as a double for a bound or a share: a fraction truncated, which is
// within a unit of its nearest (exact for the fraction of a double) and far
// cheaper to find.
double sized(Real x) { return x.x; }
double sized(const Value& x) {
    if (x.is_fraction()) return mpq_get_d(x.as_fraction().get_mpq_t());
    return measured(x);
}

template <class N>
double size_of(const N& x) {
    return std::fabs(sized(x));
}

// x as a double for a bound: sized(x), or the least normal double of its
// sign where x is not 0 but lies below the normal doubles, so that a factor
// of a bound is never lost there.
double bound_sized(Real x) { return std::fabs(x.x) < DBL_MIN && x.x != 0.0 ? std::copysign(DBL_MIN, x.x) : x.x; }
double bound_sized(const Value& x) {
    const double d = sized(x);
    if (std::fabs(d) >= DBL_MIN) return d;
    if (d != 0.0) return std::copysign(DBL_MIN, d);
    // A fraction's double may be 0 where the fraction is not.
    const int sign = x.is_fraction() ? sgn(x.as_fraction()) : 0;
    return sign == 0 ? 0.0 : std::copysign(DBL_MIN, sign);
}

// |x - y| for two numbers of the exact recursions as bound_sized gives it,
// their difference taken exactly: the doubles of two large entries that
// differ by far less than their size round to one value, and their
// difference to 0.
double gap_size(Real x, Real y) { return std::fabs(bound_sized(Real(x.x - y.x))); }
double gap_size(const Value& x, const Value& y) {
    const Value exact_x = x.is_fraction() ? x : vo::unwrap(vo::py_fraction(x));
    const Value exact_y = y.is_fraction() ? y : vo::unwrap(vo::py_fraction(y));
    const mpq_class difference = exact_x.as_fraction() - exact_y.as_fraction();
    const double size = std::fabs(mpq_get_d(difference.get_mpq_t()));
    return size < DBL_MIN && sgn(difference) != 0 ? DBL_MIN : size;
}

// How far the decimal typed for the entry x may lie from it.
template <class N>
double typed_room(const N& x) {
    return typed_error(sized(x));
}

// float(x): a fraction rounded once to the nearest double.
Value float_of(Real x) { return Value(x.x); }
Value float_of(const Value& x) { return vo::unwrap(vo::py_float(x)); }

// float(x) as an output: a fraction that is not 0 but rounds to 0 lies below
// the doubles, and is handed on for the engine to refuse by the output's name.
Value output_float(Real x) { return float_of(x); }
Value output_float(const Value& x) {
    return kept_below_doubles(float_of(x), Value(vo::truthy(x) ? 1.0 : 0.0));
}

// The exact fraction of a finite Float, as every finite double is a
// fraction; none for anything else.
std::optional<Value> fraction_from(const Value& x) {
    if (!x.is_float() || !std::isfinite(x.as_float())) return std::nullopt;
    return vo::unwrap(vo::py_fraction(x));
}

template <class Xs>
auto fractions_of(const Xs& xs) {
    return each_of(xs, fraction_from);
}

// The share of its own size within which a coefficient held is certain to
// lie of its value for the inputs as typed: a quarter of OWN_DIGITS, so that
// the check, which counts a gap twice, still finds it within its digits.
constexpr double kCertainShare = OWN_DIGITS / 4;

// Whether a coefficient's bound, the room the inputs as typed leave it,
// keeps it within kCertainShare of itself. A bound of 0 leaves it exact as
// typed; else one below the normal doubles has lost digits its bound does
// not hold, and a bound that is not finite tells nothing.
template <class N>
bool certain(const N& x, double bound) {
    if (bound == 0.0) return true;
    const double size = size_of(x);
    if (size < DBL_MIN && output_float(x).as_float() != 0.0) return false;
    return std::isfinite(bound) && bound <= kCertainShare * size;
}

// The coefficients as floats, each rounded once: the value held where its
// bound keeps it certain, or where it lies within kCertainShare of `typed`,
// its exact value for the inputs as typed; that value elsewhere (0.0 where
// it is 0).
template <class N>
Value zero_small_coefficients(const std::vector<N>& xs, const std::vector<double>& bounds,
                              const std::vector<mpq_class>* typed) {
    std::vector<Value> out;
    out.reserve(xs.size());
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const Value rounded = output_float(xs[k]);
        const double x = rounded.as_float();
        if (certain(xs[k], bounds[k]) || !typed) {
            out.push_back(rounded);
            continue;
        }
        const mpq_class& exact = (*typed)[k];
        const bool near =
            sgn(exact) != 0 && std::isnormal(x) && abs(mpq_class(x) - exact) <= kCertainShare * abs(exact);
        out.push_back(near ? rounded : Value(typed_output(exact, x)));
    }
    return list_of(std::move(out));
}

// num and den of a transfer function as exact fractions, highest power
// first.
struct ExactLists {
    std::vector<mpq_class> num, den;
};

// The transfer function's lists. den is det(sI - A); by the matrix
// determinant lemma C adj(sI - A) B = det(sI - F) - det(sI - A) with
// F = A - B C, so num is D den plus the difference of the two
// characteristic polynomials. On exact fractions every coefficient is exact
// for the inputs as they are held, and rounds once.
//
// Each coefficient has a bound, to first order and taken twice, on how far
// the rounding of each typed entry moves it: c_k moves by the entries of A
// times those of M(k-1), its derivative, and num's difference by those of
// MF(k-1) - MA(k-1) and of B C times MF(k-1). An entry whose double is the
// decimal typed has no rounding and moves nothing. A coefficient whose bound
// is not small beside itself may have lost its digits, or be zero, for the
// inputs as typed, and is taken on them. The bounds are measured in plain
// doubles and charge nothing.
template <class N, class Typed>
Value transfer_function(const Matrix<N>& A, const std::vector<N>& B, const std::vector<N>& C, const N& D,
                        const N& one, const N& zero, const Typed& typed_lists) {
    const std::size_t n = A.size();
    Matrix<N> F = A;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const N product = B[i] * C[j];
            F[i][j] = A[i][j] - product;
        }
    const Faddeev<N> fa = faddeev_leverrier(A, one, zero);
    const Faddeev<N> ff = faddeev_leverrier(F, one, zero);
    std::vector<N> num;
    num.reserve(n + 1);
    for (const N& c : fa.coefficients) num.push_back(D * c);
    for (std::size_t k = 1; k <= n; ++k) {
        const N gap = ff.coefficients[k] - fa.coefficients[k];
        num[k] = num[k] + gap;
    }
    std::vector<double> den_bounds(n + 1, 0.0);
    std::vector<double> num_bounds(n + 1, 0.0);
    const double d = size_of(D);
    // A bound past the largest double is infinite, and one whose products
    // fell below the doubles is taken as infinite: either leaves its
    // coefficient to the inputs as typed. Measuring them raises no flag of
    // the answer's steps.
    const bool overflowed_before = std::fetestexcept(FE_OVERFLOW) != 0;
    const bool underflowed_before = std::fetestexcept(FE_UNDERFLOW) != 0;
    for (std::size_t k = 1; k <= n; ++k) {
        std::feclearexcept(FE_UNDERFLOW);
        const Matrix<N>& MA = fa.matrices[k - 1];
        const Matrix<N>& MF = ff.matrices[k - 1];
        // Each product starts from an entry's rounding, so that only a bound
        // that is itself beyond range overflows.
        double moved = 0.0;
        double gap_moved = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                // An entry typed exactly moves nothing.
                const double a = 2.0 * typed_room(A[i][j]);
                if (a == 0.0) continue;
                moved += a * std::fabs(bound_sized(MA[j][i]));
                gap_moved += a * gap_size(MF[j][i], MA[j][i]);
            }
        // B_i moves the difference by sum_j C_j MF[j][i] and C_j by
        // sum_i B_i MF[j][i]: the terms of each sum cancel where B C is far
        // larger than A, so each is summed before its size is taken, with
        // the rounding of that sum. Each term starts from the rounding too.
        const double slack = 4.0 * static_cast<double>(n + 1) * kHalfUlp;
        for (std::size_t i = 0; i < n; ++i) {
            const double b_room = typed_room(B[i]);
            const double c_room = typed_room(C[i]);
            double by_b = 0.0;
            double by_c = 0.0;
            double terms = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                const double b_term = b_room * bound_sized(C[j]) * bound_sized(MF[j][i]);
                const double c_term = c_room * bound_sized(B[j]) * bound_sized(MF[i][j]);
                by_b += b_term;
                by_c += c_term;
                terms += std::fabs(b_term) + std::fabs(c_term);
            }
            gap_moved += 2.0 * (std::fabs(by_b) + std::fabs(by_c) + slack * terms);
        }
        den_bounds[k] = vo::widened(moved);
        num_bounds[k] =
            vo::widened(gap_moved + d * den_bounds[k] + typed_room(D) * std::fabs(bound_sized(fa.coefficients[k])));
        if (std::fetestexcept(FE_UNDERFLOW) != 0) den_bounds[k] = num_bounds[k] = HUGE_VAL;
    }
    if (!overflowed_before) std::feclearexcept(FE_OVERFLOW);
    // Each k cleared the underflow flag, so an earlier step's is raised again.
    if (underflowed_before)
        std::feraiseexcept(FE_UNDERFLOW);
    else
        std::feclearexcept(FE_UNDERFLOW);
    // A coefficient its bound leaves uncertain is taken on the inputs as typed.
    bool uncertain = false;
    for (std::size_t k = 0; k <= n; ++k)
        uncertain = uncertain || !certain(num[k], num_bounds[k]) || !certain(fa.coefficients[k], den_bounds[k]);
    const std::optional<ExactLists> typed = uncertain ? typed_lists() : std::nullopt;
    return dict_of({{"num"_key, zero_small_coefficients(num, num_bounds, typed ? &typed->num : nullptr)},
                    {"den"_key, zero_small_coefficients(fa.coefficients, den_bounds, typed ? &typed->den : nullptr)},
                    {"order"_key, Value(static_cast<double>(n))}});
}

// The exponents of the top and the lowest set bit of a finite double x that
// is not zero: x = m 2^low with m odd, and |x| < 2^top.
struct BitRange {
    int top;
    int low;
};

BitRange bit_range(double x) {
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    return {e, e - 53 + std::countr_zero(m)};
}

// The exact pass runs about n^3 steps on numbers of up to n times the span
// of bits of its entries, and its time grows with their product. Within this
// many bit-steps a system of order 10 whose entries span 200 binary orders
// of magnitude is answered well under a second.
constexpr std::int64_t kExactWork = std::int64_t{1} << 21;

// Refuses, naming the span, a system whose exact fractions would grow past
// kExactWork. The span is that of the entries of A, B, C and D, of the
// products B_i C_j in A - B C, and of the 1 of the identity: every number
// of the recursion and of the check's elimination is a sum of products of
// at most n of them. Measuring charges nothing.
void require_exact_span(const std::vector<double>& entries, const std::vector<double>& b,
                        const std::vector<double>& c, std::size_t n) {
    int top = 1;
    int low = 0;
    const auto widen = [&](BitRange r) {
        top = std::max(top, r.top);
        low = std::min(low, r.low);
    };
    for (const double x : entries)
        if (x != 0.0) widen(bit_range(x));
    for (const double x : b)
        for (const double y : c)
            if (x != 0.0 && y != 0.0) {
                const BitRange bx = bit_range(x);
                const BitRange cy = bit_range(y);
                widen({bx.top + cy.top, bx.low + cy.low});
            }
    const std::int64_t span = top - low;
    const auto order = static_cast<std::int64_t>(n);
    if (order * order * order * order * span <= kExactWork) return;
    const std::int64_t allowed = kExactWork / (order * order * order * order);
    refuse_unreliable("the entries of A, B, C and D (with the products of B and C) span " + std::to_string(span) +
                      " binary orders of magnitude, from 2^" + std::to_string(low) + " to 2^" + std::to_string(top) +
                      ": too wide for the exact transfer function of a system of order " + std::to_string(n) +
                      ", which allows a span of at most " + std::to_string(allowed));
}

// det(sI - M) = s^n + c1 s^(n-1) + ... + cn exactly, by Newton's identities
// on the traces p_j of the powers of M: k c_k = -(p_k + c_1 p_(k-1) + ... +
// c_(k-1) p_1). A route apart from the recursion of the procedure. M is
// taken as L M with L the least common denominator of its entries, whose
// coefficients are integers (so each division by k is exact), and c_k is
// that of L M over L^k: whole numbers need no reduction at each step.
std::vector<mpq_class> characteristic_by_traces(const Matrix<mpq_class>& M) {
    const std::size_t n = M.size();
    mpz_class L = 1;
    for (const auto& row : M)
        for (const mpq_class& x : row) mpz_lcm(L.get_mpz_t(), L.get_mpz_t(), x.get_den_mpz_t());
    Matrix<mpz_class> Z(n, std::vector<mpz_class>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            mpz_divexact(Z[i][j].get_mpz_t(), L.get_mpz_t(), M[i][j].get_den_mpz_t());
            Z[i][j] *= M[i][j].get_num();
        }
    std::vector<mpz_class> c(n + 1);
    std::vector<mpz_class> traces(n + 1);
    // The trace of a power is the sum of its diagonal, that of the last one
    // taken from the power before it and Z without forming it.
    Matrix<mpz_class> power;
    for (std::size_t i = 0; i < n; ++i) traces[1] += Z[i][i];
    for (std::size_t j = 2; j <= n; ++j) {
        const Matrix<mpz_class>& P = j == 2 ? Z : power;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t m = 0; m < n; ++m) {
                if (sgn(P[i][m]) == 0 || sgn(Z[m][i]) == 0) continue;
                mpz_addmul(traces[j].get_mpz_t(), P[i][m].get_mpz_t(), Z[m][i].get_mpz_t());
            }
        if (j == n) break;
        Matrix<mpz_class> next(n, std::vector<mpz_class>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < n; ++k)
                for (std::size_t m = 0; m < n; ++m) {
                    if (sgn(P[i][m]) == 0 || sgn(Z[m][k]) == 0) continue;
                    mpz_addmul(next[i][k].get_mpz_t(), P[i][m].get_mpz_t(), Z[m][k].get_mpz_t());
                }
        power = std::move(next);
    }
    c[0] = 1;
    for (std::size_t k = 1; k <= n; ++k) {
        mpz_class& sum = c[k];
        sum = traces[k];
        for (std::size_t i = 1; i < k; ++i) mpz_addmul(sum.get_mpz_t(), c[i].get_mpz_t(), traces[k - i].get_mpz_t());
        mpz_neg(sum.get_mpz_t(), sum.get_mpz_t());
        mpz_divexact_ui(sum.get_mpz_t(), sum.get_mpz_t(), static_cast<unsigned long>(k));
    }
    std::vector<mpq_class> out;
    out.reserve(n + 1);
    mpz_class scale = 1;
    for (std::size_t k = 0; k <= n; ++k) {
        out.emplace_back(c[k], scale);
        out.back().canonicalize();
        scale *= L;
    }
    return out;
}

// The lists for the entries of A, B, C and D, all finite floats, as exact
// fractions: the decimals typed for them, or the doubles held. den is
// det(sI - A) and num D den + det(sI - A + B C) - det(sI - A). Like a change
// of units this is no step of the formula and charges nothing.
ExactLists exact_lists(const Rows& A, const std::vector<Value>& B, const std::vector<Value>& C, const Value& D,
                       bool as_typed) {
    const auto exact = [&](const Value& x) {
        return as_typed ? typed_fraction(x.as_float()) : mpq_class(x.as_float());
    };
    const std::size_t n = A.size();
    std::vector<mpq_class> b;
    std::vector<mpq_class> c;
    for (std::size_t i = 0; i < n; ++i) {
        b.push_back(exact(B[i]));
        c.push_back(exact(C[i]));
    }
    Matrix<mpq_class> a(n, std::vector<mpq_class>(n));
    Matrix<mpq_class> f(n, std::vector<mpq_class>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            a[i][j] = exact(A[i][j]);
            f[i][j] = a[i][j] - b[i] * c[j];
        }
    const mpq_class d = exact(D);
    ExactLists out{{}, characteristic_by_traces(a)};
    const std::vector<mpq_class> closed = characteristic_by_traces(f);
    for (std::size_t k = 0; k <= n; ++k) {
        mpq_class x = d * out.den[k];
        if (k > 0) x += closed[k] - out.den[k];
        out.num.push_back(x);
    }
    return out;
}

// The lists for the decimals typed; none where each entry is its double,
// whose lists are then the ones held.
std::optional<ExactLists> typed_transfer_function(const Rows& A, const std::vector<Value>& B,
                                                  const std::vector<Value>& C, const Value& D) {
    bool as_held = typed_exactly(D.as_float());
    for (std::size_t i = 0; i < A.size(); ++i) {
        for (const Value& x : A[i]) as_held = as_held && typed_exactly(x.as_float());
        as_held = as_held && typed_exactly(B[i].as_float()) && typed_exactly(C[i].as_float());
    }
    if (as_held) return std::nullopt;
    return exact_lists(A, B, C, D, true);
}

// A coefficient of finite inputs, exact and rounded once, that lies past
// the largest double: the first such entry, num's before den's as the
// outputs stand, is refused by its name.
void refuse_entry_beyond(const Value& lists) {
    for (const char* list : {"num", "den"}) {
        const std::vector<Value> entries = items_of(item(lists, list));
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (std::isinf(entries[k].as_float()))
                refuse_unreliable(vo::beyond_largest_double("entry " + std::to_string(k + 1) + " of " + list));
    }
}

}  // namespace

Value state_space_to_tf(std::span<const Value> args) {
    const Rows A = rows_of(args[0]);
    const std::vector<Value> B = items_of(args[1]);
    const std::vector<Value> C = items_of(args[2]);
    const Value& D = args[3];
    require_state_space_shape(A, B.size(), C.size());
    // D joins the others as one more entry of B.
    std::vector<Value> BD = B;
    BD.push_back(D);
    if (const auto a = fractions_of(A))
        if (const auto bd = fractions_of(BD))
            if (const auto c = fractions_of(C)) {
                std::vector<double> entries;
                for (const auto& row : A) {
                    const std::vector<double> plain = doubles_of(row);
                    entries.insert(entries.end(), plain.begin(), plain.end());
                }
                entries.push_back(double_of(D));
                require_exact_span(entries, doubles_of(B), doubles_of(C), A.size());
                const std::vector<Value> b(bd->begin(), bd->end() - 1);
                Value lists = transfer_function(*a, b, *c, bd->back(), Value(1), Value(0),
                                                [&] { return typed_transfer_function(A, B, C, D); });
                refuse_entry_beyond(lists);
                return lists;
            }
    // An entry that is not finite has no fraction: the floats carry it.
    return on_numbers(A, BD, C, [&]<class N>(const Matrix<N>& a, const std::vector<N>& bd, const std::vector<N>& c) {
        const std::vector<N> b(bd.begin(), bd.end() - 1);
        return transfer_function(a, b, c, bd.back(), N(1.0), N(0.0), [] { return std::optional<ExactLists>(); });
    });
}

namespace {

// A complex number with exact fraction parts, for G(s) at the check's test
// points: evaluated exactly, G does not lose its digits near a pole or where
// its terms cancel, and any gap to the answer is the answer's own.
struct ExactComplex {
    Value re;
    Value im;
};

ExactComplex operator+(const ExactComplex& a, const ExactComplex& b) { return {a.re + b.re, a.im + b.im}; }
ExactComplex operator-(const ExactComplex& a, const ExactComplex& b) { return {a.re - b.re, a.im - b.im}; }
ExactComplex operator*(const ExactComplex& a, const ExactComplex& b) {
    const Value re_re = a.re * b.re;
    const Value im_im = a.im * b.im;
    const Value re_im = a.re * b.im;
    const Value im_re = a.im * b.re;
    return {re_re - im_im, re_im + im_re};
}
ExactComplex operator/(const ExactComplex& a, const ExactComplex& b) {
    const Value re_re = b.re * b.re;
    const Value im_im = b.im * b.im;
    const Value norm = re_re + im_im;
    const ExactComplex top = a * ExactComplex{b.re, -b.im};
    return {top.re / norm, top.im / norm};
}
bool is_zero(const ExactComplex& z) { return z.re == Value(0) && z.im == Value(0); }

// The nearest complex float.
Value rounded(const ExactComplex& z) { return Value::complex(measured(z.re), measured(z.im)); }

// x with (sI - A) x = B by elimination on exact fractions, taking the first
// nonzero pivot; none when s is an eigenvalue of A.
std::optional<std::vector<ExactComplex>> state_space_eval(const Rows& A, const std::vector<Value>& B,
                                                           const ExactComplex& s) {
    const std::size_t n = A.size();
    const Value zero(0);
    std::vector<std::vector<ExactComplex>> M(n, std::vector<ExactComplex>(n, {zero, zero}));
    std::vector<ExactComplex> x;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            M[i][j] = i == j ? ExactComplex{s.re - A[i][j], s.im} : ExactComplex{zero - A[i][j], zero};
        x.push_back({B[i], zero});
    }
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        while (p < n && is_zero(M[p][c])) ++p;
        if (p == n) return std::nullopt;
        std::swap(M[c], M[p]);
        std::swap(x[c], x[p]);
        for (std::size_t i = c + 1; i < n; ++i) {
            if (is_zero(M[i][c])) continue;
            const ExactComplex f = M[i][c] / M[c][c];
            for (std::size_t k = c + 1; k < n; ++k) M[i][k] = M[i][k] - f * M[c][k];
            x[i] = x[i] - f * x[c];
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k) x[i] = x[i] - M[i][k] * x[k];
        x[i] = x[i] / M[i][i];
    }
    return x;
}

constexpr double kCancelShare = 1e-3;

// How far the coefficients listed lie from their exact values for the
// entries as typed, each relative to itself: the test points weigh a
// coefficient only against the largest term beside it. One that is not 0
// but lies past the doubles, refused by name, is not judged here. Measuring
// charges nothing.
double coefficient_error(const Value& listed, const std::vector<mpq_class>& typed) {
    const mpq_class least(0x1p-1022);
    double worst = 0.0;
    const std::vector<Value> items = items_of(listed);
    for (std::size_t k = 0; k < std::min(items.size(), typed.size()); ++k) {
        if (!items[k].is_float()) return 1.0;
        const double x = items[k].as_float();
        const mpq_class& exact = typed[k];
        if (!std::isfinite(x) || (exact != 0 && abs(exact) < least)) continue;
        if (exact == 0) {
            if (x != 0.0) return 1.0;
            continue;
        }
        // What lies past the half unit that rounding once may move it, counted
        // twice, so that one 1e-9 off fails whichever way its rounding went.
        // At the largest double the gap above is that of its neighbour below.
        const double above = std::nextafter(std::fabs(x), HUGE_VAL) - std::fabs(x);
        const double half_unit = (std::isfinite(above) ? above : std::fabs(x) - std::nextafter(std::fabs(x), 0.0)) / 2;
        const mpq_class past = abs(mpq_class(x) - exact) - mpq_class(half_unit);
        if (past > 0) worst = std::max(worst, vo::rational_to_double_nearest(2 * past / abs(exact)));
    }
    return worst;
}

// Whether every coefficient listed is its exact value for the entries as
// held, rounded once. Measuring charges nothing.
bool rounds_held(const Value& listed, const std::vector<mpq_class>& held) {
    const std::vector<Value> items = items_of(listed);
    for (std::size_t k = 0; k < std::min(items.size(), held.size()); ++k)
        if (!items[k].is_float() || items[k].as_float() != vo::rational_to_double_nearest(held[k])) return false;
    return true;
}

// Whether rounding each coefficient of the list, and evaluating it by
// Horner's rule, at a point of modulus `at` moves its value, of modulus
// `value`, by less than OWN_DIGITS / 16 of itself. A list of zeros has no
// rounding. Measuring charges nothing.
bool rounding_keeps(const Value& listed, double value, double at) {
    const std::vector<Value> items = items_of(listed);
    double terms = 0.0;
    for (const Value& c : items) terms = terms * at + std::fabs(c.is_float() ? c.as_float() : 0.0);
    const double roundings = 4.0 * static_cast<double>(items.size() + 1) * kHalfUlp;
    return terms == 0.0 || roundings * terms <= OWN_DIGITS / 16 * value;
}

}  // namespace

Value state_space_to_tf_check(const Value& inputs, const Value& outputs) {
    const Rows typed_A = rows_of(item(inputs, "A"));
    const std::size_t n = typed_A.size();
    const std::vector<Value> typed_B = items_of(item(inputs, "B"));
    const std::vector<Value> typed_C = items_of(item(inputs, "C"));
    const Value& typed_D = item(inputs, "D");
    const auto held_A = fractions_of(typed_A);
    const auto held_B = fractions_of(typed_B);
    const auto held_C = fractions_of(typed_C);
    const auto held_D = fractions_of(std::vector<Value>{typed_D});
    // An entry that is not finite has no exact value to check against.
    if (!held_A || !held_B || !held_C || !held_D) return Value(std::nan(""));
    const ExactLists held = exact_lists(typed_A, typed_B, typed_C, typed_D, false);
    std::optional<ExactLists> as_typed = typed_transfer_function(typed_A, typed_B, typed_C, typed_D);
    const ExactLists& typed = as_typed ? *as_typed : held;
    // G is evaluated for the entries the lists read: as held where they are
    // the lists held rounded once, else as typed.
    const bool read_held =
        !as_typed || (rounds_held(item(outputs, "num"), held.num) && rounds_held(item(outputs, "den"), held.den));
    const auto typed_fractions = [](const std::vector<Value>& xs) {
        std::vector<Value> out;
        for (const Value& x : xs) out.push_back(typed_fraction(x));
        return out;
    };
    Rows A;
    std::vector<Value> B;
    std::vector<Value> C;
    Value D;
    if (read_held) {
        A = *held_A;
        B = *held_B;
        C = *held_C;
        D = (*held_D)[0];
    } else {
        for (const auto& row : typed_A) A.push_back(typed_fractions(row));
        B = typed_fractions(typed_B);
        C = typed_fractions(typed_C);
        D = typed_fraction(typed_D);
    }
    Value worst(0.0);
    for (const auto& [re, im] : {std::pair{0.37, 1.3}, std::pair{-2.1, 0.7}}) {
        const Value s = Value::complex(re, im);
        const ExactComplex exact_s{vo::unwrap(vo::py_fraction(Value(re))), vo::unwrap(vo::py_fraction(Value(im)))};
        // A test point on an eigenvalue of A tells nothing: skip it.
        const auto x = state_space_eval(A, B, exact_s);
        if (!x) continue;
        ExactComplex sum{Value(0), Value(0)};
        double terms = std::fabs(measured(D));
        for (std::size_t i = 0; i < n; ++i) {
            const ExactComplex term = ExactComplex{C[i], Value(0)} * (*x)[i];
            sum = sum + term;
            terms += std::hypot(sized(term.re), sized(term.im));
        }
        const Value g = rounded(sum + ExactComplex{D, Value(0)});
        const Value top = polyval(item(outputs, "num"), s);
        const Value bottom = polyval(item(outputs, "den"), s);
        // Beside a root of num or den the rounding of the listed coefficients
        // alone moves h by more than a share of OWN_DIGITS of itself: there
        // the point tells nothing of the lists, each judged on its own below.
        const double at = std::hypot(re, im);
        if (!rounding_keeps(item(outputs, "num"), magnitude(top).as_float(), at) ||
            !rounding_keeps(item(outputs, "den"), magnitude(bottom).as_float(), at))
            continue;
        const Value h = top / bottom;
        // A transfer function that is zero is measured against a share of
        // the terms that cancel in it.
        const Value floor = larger_of(Value(terms) * Value(kCancelShare), Value(1e-12));
        const Value rel = magnitude(g - h) / larger_of(magnitude(g), floor);
        worst = larger_of(worst, rel);
    }
    const double num_error = coefficient_error(item(outputs, "num"), typed.num);
    const double den_error = coefficient_error(item(outputs, "den"), typed.den);
    const double digits = std::max(num_error, den_error);
    worst = Value(worst.as_float() + digits);
    const Value den0 = vo::unwrap(vo::py_getitem(item(outputs, "den"), Value(0)));
    const Value t2 = magnitude(den0 - Value(1.0));
    const Value t3 = magnitude(item(outputs, "order") - Value(static_cast<std::int64_t>(n)));
    const Value t4(length_of(item(outputs, "num")) != n + 1 ? 1.0 : 0.0);
    Value sum = worst + t2;
    sum = sum + t3;
    return sum + t4;
}

}  // namespace ee
