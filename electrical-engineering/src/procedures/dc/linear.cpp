// Dense linear solver: elimination on a private augmented copy, then back
// substitution.
//
// Beside every working entry the elimination carries a bound on how far
// rounding has taken it from the value that exact arithmetic on the same
// system, in the same order, would give. A pivot is trusted only when it is
// larger than that bound, so the verdict is the same for a system and for any
// scaling of its rows or columns. Where the steps are exact (the factor -1 of
// two rows that cancel, say) the bound stays exactly zero, and an exactly
// zero column is singular for certain. A pivot within its bound is judged
// once the elimination is done, by a proof that the matrix is regular; a
// system that fails it is refused as too close to singular to tell. The
// bookkeeping is no step of the formulas and charges nothing.
#include "procedures/dc/linear.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/defect.h"
#include "vo/float_error.h"
#include "vo/num.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"

namespace ee {
namespace {

using vo::Value;

std::int64_t length_of(const Value& x) { return vo::unwrap(vo::py_len(x)).as_int(); }

constexpr const char* kBadShape = "the matrix must be square and the vector must have one entry per row";
constexpr const char* kSingular = "the system is singular: the equations do not determine every unknown";
constexpr const char* kUndecided =
    "the system is too close to singular for double precision to tell whether the equations determine every "
    "unknown";

// How an elimination in doubles ended: with a solution (Solved), or stopped
// at a column where the equations as given certainly leave an unknown open
// (Singular), where every pivot left is zero within its rounding error
// (Undecided), at an entry past the doubles (Overflow), or in back
// substitution at an unknown whose double lost its digits below the normal
// doubles (BelowNormal). Doubtful marks a pivot within its bound that the
// end of the elimination judges.
enum class FloatVerdict { Solved, Singular, Undecided, Overflow, BelowNormal, Doubtful };

// An elimination's unknowns and their bounds, or the verdict that stopped
// it, with the unknown it stopped at (BelowNormal), or the first whose pivot
// it could not settle (Undecided).
template <class N>
struct Eliminated {
    std::vector<N> x;
    std::vector<double> bounds;
    FloatVerdict verdict = FloatVerdict::Solved;
    std::size_t unknown = 0;
    // Whether a step fell below the normal doubles.
    bool underflowed = false;
};

// A number as plain doubles.
struct Plain {
    double re = 0.0;
    double im = 0.0;
    bool complex = false;
};

Plain plain(const Real& r) { return {r.x, 0.0, false}; }
Plain plain(const Value& v) {
    if (v.is_float()) return {v.as_float(), 0.0, false};
    if (v.is_complex()) return {v.as_complex().re, v.as_complex().im, true};
    auto read = vo::py_to_float(v);
    if (!read) vo::throw_py(std::move(read.error()));
    return {*read, 0.0, false};
}

double size_of(const Plain& p) { return p.complex ? std::hypot(p.re, p.im) : std::fabs(p.re); }

bool infinite(const Plain& p) { return std::isinf(p.re) || std::isinf(p.im); }

// Rounding slack for a complex step whose result or error may lie among
// the subnormals: each of its few real steps may lose the least subnormal.
double underflow_slack(double size) {
    return size != 0.0 && size < vo::kExactErrorEdge ? 4 * vo::kLeastDouble : 0.0;
}

// |a / d - q| for the rounded quotient q. For two reals the remainder
// a - q d is exact, so an exact quotient has no error at all; complex steps
// take the textbook bound of their formulas.
double quotient_error(const Plain& q, const Plain& a, const Plain& d) {
    if (q.complex || a.complex || d.complex) return 8 * vo::kUnitRoundoff * size_of(q) + underflow_slack(size_of(a));
    return vo::quotient_rounding(a.re, d.re, q.re);
}

// |f m - p| for the rounded product p.
double product_error(const Plain& f, const Plain& m, const Plain& p) {
    if (f.complex || m.complex || p.complex)
        return 4 * vo::kUnitRoundoff * size_of(f) * size_of(m) + underflow_slack(size_of(p));
    return vo::product_rounding(f.re, m.re, p.re);
}

// |a + sign b - s| for the rounded sum or difference s (sign is 1 or -1):
// exact for two reals.
double sum_error(const Plain& a, const Plain& b, double sign, const Plain& s) {
    if (a.complex || b.complex || s.complex) return 2 * vo::kUnitRoundoff * size_of(s);
    return vo::sum_rounding(a.re, sign * b.re, s.re);
}

// The row operations of an elimination in plain doubles, to solve again for
// another right-hand side: row i of the triangle started as row order[i],
// and lower[r * n + k] is the factor by which the row that started as r
// took off pivot row k.
struct Triangle {
    std::size_t n = 0;
    std::vector<std::size_t> order;
    std::vector<double> lower;
    std::vector<double> upper;
};

// A d = r for the system the triangle came from.
std::vector<double> solve_again(const Triangle& t, const std::vector<double>& r) {
    const std::size_t n = t.n;
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = r[t.order[i]];
        for (std::size_t k = 0; k < i; ++k) s -= t.lower[t.order[i] * n + k] * d[k];
        d[i] = s;
    }
    for (std::size_t i = n; i-- > 0;) {
        double s = d[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= t.upper[i * n + j] * d[j];
        d[i] = s / t.upper[i * n + i];
    }
    return d;
}

// Corrections of x by the residual. An unknown the system fixes well may
// need a few: each shrinks its error by the share of it that elimination
// rounds away. The unknowns are carried in two parts meanwhile, so that what
// a large one cannot hold is not left in the residual to blur the small
// ones. They go on while some unknown still moves by more than a share of
// its own rounding and by at most half its last move. Each bound widens by
// what its unknown moved, so it still holds for the equations as eliminated.
constexpr int kCorrections = 20;

void correct(const Triangle& t, const Residual& residual, std::vector<double>& x, std::vector<double>& bounds) {
    const std::vector<double> start = x;
    std::vector<double> low(t.n, 0.0);
    std::vector<double> r(t.n);
    std::vector<double> last(t.n, INFINITY);
    for (int step = 0; step < kCorrections; ++step) {
        residual(x, low, r);
        const std::vector<double> d = solve_again(t, r);
        if (!std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v); })) break;
        bool settled = true;
        bool shrinking = false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double move = std::fabs(d[i]);
            if (move <= vo::kUnitRoundoff * vo::kUnitRoundoff * std::fabs(x[i])) continue;
            settled = false;
            shrinking = shrinking || move <= last[i] / 2;
        }
        if (!settled && !shrinking) break;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const vo::TwoTerms sum = vo::two_sum(x[i], low[i] + d[i]);
            x[i] = sum.value;
            low[i] = sum.error;
            last[i] = std::fabs(d[i]);
        }
        if (settled) break;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double moved = std::fabs(x[i] - start[i]);
        if (moved != 0.0) bounds[i] = vo::widened(bounds[i] + moved);
    }
}

// The pivot row of column k: the row that partial pivoting chose when its
// entry is larger than its rounding bound, else the largest such row. A
// column with nothing but exact zeros left is singular. When every entry is
// zero within its bound the chosen row goes on, doubtful, if its entry is not
// zero: first-order bounds add up errors that often cancel, so the whole
// elimination is judged at its end instead. A trusted pivot has no verdict.
template <class N>
std::pair<std::size_t, std::optional<FloatVerdict>> settled_pivot(std::size_t n, std::size_t k, std::size_t chosen,
                                                                  const std::vector<N*>& M,
                                                                  const std::vector<double*>& E) {
    auto size_at = [&](std::size_t r) { return size_of(plain(M[r][k])); };
    // NaN is no evidence of a zero: it goes on and spreads through the answer.
    // A bound that is NaN (an overflow met a zero) says nothing: no trust.
    auto trusted = [&](std::size_t r) { return !(size_at(r) <= 2 * E[r][k]) && !std::isnan(E[r][k]); };
    if (trusted(chosen)) return {chosen, std::nullopt};
    std::optional<std::size_t> best;
    bool all_exact_zeros = true;
    for (std::size_t r = k; r < n; ++r) {
        if (trusted(r) && (!best || size_at(r) > size_at(*best))) best = r;
        if (!(size_at(r) == 0.0 && E[r][k] == 0.0)) all_exact_zeros = false;
    }
    if (best) return {*best, std::nullopt};
    if (all_exact_zeros) return {chosen, FloatVerdict::Singular};
    if (size_at(chosen) == 0.0) return {chosen, FloatVerdict::Undecided};
    return {chosen, FloatVerdict::Doubtful};
}

// Whether a real matrix A (n x n, by rows) is certainly not singular, and
// neither is any matrix within `start` of it entry by entry (n rows of
// n + 1): with R an approximate inverse, |I - R A| below 1, every rounding of
// its own computation bounded, proves it. R comes from a factorization with
// complete pivoting, whose triangles keep R as accurate as the matrix allows.
bool proved_regular(std::size_t n, const std::vector<double>& A, const std::vector<double>& start) {
    std::vector<double> LU = A;
    std::vector<std::size_t> rows(n);
    std::vector<std::size_t> cols(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = cols[i] = i;
    auto at = [&](std::size_t i, std::size_t j) -> double& { return LU[i * n + j]; };
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pi = k;
        std::size_t pj = k;
        for (std::size_t i = k; i < n; ++i)
            for (std::size_t j = k; j < n; ++j)
                if (std::fabs(at(i, j)) > std::fabs(at(pi, pj))) {
                    pi = i;
                    pj = j;
                }
        if (!(std::fabs(at(pi, pj)) > 0.0)) return false;
        for (std::size_t j = 0; j < n; ++j) std::swap(at(k, j), at(pi, j));
        for (std::size_t i = 0; i < n; ++i) std::swap(at(i, k), at(i, pj));
        std::swap(rows[k], rows[pi]);
        std::swap(cols[k], cols[pj]);
        for (std::size_t i = k + 1; i < n; ++i) {
            at(i, k) /= at(k, k);
            for (std::size_t j = k + 1; j < n; ++j) at(i, j) -= at(i, k) * at(k, j);
        }
    }
    // Column j of R solves A r = e_j: P A Q = L U.
    std::vector<double> R(n * n, 0.0);
    std::vector<double> w(n);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            double z = rows[i] == j ? 1.0 : 0.0;
            for (std::size_t k = 0; k < i; ++k) z -= at(i, k) * w[k];
            w[i] = z;
        }
        for (std::size_t i = n; i-- > 0;) {
            double z = w[i];
            for (std::size_t k = i + 1; k < n; ++k) z -= at(i, k) * w[k];
            w[i] = z / at(i, i);
        }
        for (std::size_t i = 0; i < n; ++i) R[cols[i] * n + j] = w[i];
    }
    // Each entry of R A - I is a sum of n + 1 terms: its rounding is within
    // gamma times the sum of their sizes.
    const double steps = static_cast<double>(n + 2);
    const double gamma = steps * vo::kUnitRoundoff / (1.0 - steps * vo::kUnitRoundoff);
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double row = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            double c = i == j ? -1.0 : 0.0;
            double size = i == j ? 1.0 : 0.0;
            double moved = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                c += R[i * n + k] * A[k * n + j];
                size += std::fabs(R[i * n + k]) * std::fabs(A[k * n + j]);
                moved += std::fabs(R[i * n + k]) * start[k * (n + 1) + j];
            }
            row += std::fabs(c) + gamma * size + moved;
        }
        norm = std::max(norm, row);
    }
    // The sums above round too; a margin far wider than their rounding.
    return norm * (1.0 + 4.0 * gamma) < 1.0;
}

// Elimination with partial pivoting on the n rows of an augmented system
// (each n + 1 long, swapped by their pointers), then back substitution; the
// same steps in the same order for Values and for Floats. bound_store holds
// the bound each entry starts with (n rows of n + 1). Gives x and the
// rounding bound of each unknown (all infinite when the elimination had to be
// judged at its end, for its bounds then say nothing), or the verdict that
// stopped it at the step where it stopped. Given a residual, a real solution
// is then corrected with it, which charges nothing.
template <class N>
Eliminated<N> eliminate(std::size_t n, std::vector<N*> M, std::vector<double> bound_store, const Residual* residual) {
    // The work budget counts the pivot test as the runtime makes it: the
    // largest |entry| of A once, one comparison for each entry after the
    // first, then a product and a comparison for each column.
    ChargeEachStep::take(n * n - 1);
    bool any_infinite = false;
    bool any_complex = false;
    std::vector<double> A(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const Plain a = plain(M[i][j]);
            any_infinite = any_infinite || infinite(a);
            any_complex = any_complex || a.complex;
            A[i * n + j] = a.re;
        }
    const std::vector<double> start = bound_store;
    std::vector<double*> E(n);
    for (std::size_t i = 0; i < n; ++i) E[i] = bound_store.data() + i * (n + 1);
    bool doubtful = false;
    // The first unknown whose pivot the doubles could not settle.
    std::size_t first_doubtful = 0;
    // The row operations, kept for the corrections.
    Triangle triangle{n, std::vector<std::size_t>(n), std::vector<double>(n * n, 0.0), std::vector<double>(n * n)};
    for (std::size_t i = 0; i < n; ++i) triangle.order[i] = i;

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
        charge();
        charge();
        // An infinite entry leaves no pivot to trust.
        if (any_infinite) return {{}, {}, FloatVerdict::Overflow, 0};
        const auto [row, verdict] = settled_pivot(n, k, p, M, E);
        if (verdict && *verdict != FloatVerdict::Doubtful)
            return {{}, {}, *verdict, *verdict == FloatVerdict::Undecided ? k : 0};
        p = row;
        if (verdict && !doubtful) first_doubtful = k;
        doubtful = doubtful || verdict.has_value();
        std::swap(M[k], M[p]);
        std::swap(E[k], E[p]);
        std::swap(triangle.order[k], triangle.order[p]);
        const Plain d = plain(M[k][k]);
        const double d_size = size_of(d);
        const double d_bound = E[k][k];
        for (std::size_t r = k + 1; r < n; ++r) {
            const N f = M[r][k] / M[k][k];
            const Plain fp = plain(f);
            triangle.lower[triangle.order[r] * n + k] = fp.re;
            const double f_size = size_of(fp);
            // The exact factor differs by the quotient's own rounding and by
            // what the bounds of the two entries allow. A doubtful pivot
            // leaves the factor unbounded, and every bound that follows: no
            // later pivot is trusted on them.
            const double room = d_size - d_bound;
            const double f_bound = quotient_error(fp, plain(M[r][k]), d) +
                                   (room > 0.0 ? (E[r][k] + f_size * d_bound) / room : INFINITY);
            if (f == N(0)) {
                // Exact arithmetic might still subtract a little of the pivot row.
                if (f_bound != 0.0)
                    for (std::size_t c = k + 1; c <= n; ++c)
                        E[r][c] += f_bound * (size_of(plain(M[k][c])) + E[k][c]);
                continue;
            }
            for (std::size_t c = k; c <= n; ++c) {
                const N product = f * M[k][c];
                const N updated = M[r][c] - product;
                if (c > k) {
                    const Plain pivot_entry = plain(M[k][c]);
                    const Plain pp = plain(product);
                    E[r][c] += f_size * E[k][c] + f_bound * (size_of(pivot_entry) + E[k][c]) +
                               product_error(fp, pivot_entry, pp) + sum_error(plain(M[r][c]), pp, -1.0, plain(updated));
                }
                M[r][c] = updated;
            }
        }
    }
    if (doubtful && (any_complex || !proved_regular(n, A, start)))
        return {{}, {}, FloatVerdict::Undecided, first_doubtful};

    std::vector<N> x(n, N(0.0));
    std::vector<double> x_bound(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        // The sum starts at the integer 0, which the first addition or the
        // subtraction below promotes.
        N s(0);
        double s_bound = 0.0;
        for (std::size_t j = i + 1; j < n; ++j) {
            const N term = M[i][j] * x[j];
            const N next = s + term;
            const Plain entry = plain(M[i][j]);
            const Plain xj = plain(x[j]);
            const Plain tp = plain(term);
            s_bound += size_of(entry) * x_bound[j] + E[i][j] * (size_of(xj) + x_bound[j]) +
                       product_error(entry, xj, tp) + sum_error(plain(s), tp, 1.0, plain(next));
            s = next;
        }
        const N numerator = M[i][n] - s;
        const double numerator_bound =
            E[i][n] + s_bound + sum_error(plain(M[i][n]), plain(s), -1.0, plain(numerator));
        x[i] = numerator / M[i][i];
        const Plain xi = plain(x[i]);
        const Plain d = plain(M[i][i]);
        // A quotient of a finite numerator other than zero that comes out as
        // zero or subnormal lies below the doubles: its digits are gone.
        const double numerator_size = size_of(plain(numerator));
        if (numerator_size > 0.0 && numerator_size <= DBL_MAX && size_of(xi) < DBL_MIN)
            return {{}, {}, FloatVerdict::BelowNormal, i};
        x_bound[i] = quotient_error(xi, plain(numerator), d) +
                     (numerator_bound + size_of(xi) * E[i][i]) / (size_of(d) - E[i][i]);
    }
    const bool real = !any_complex && std::none_of(x.begin(), x.end(), [](const N& v) { return plain(v).complex; });
    if (residual && real) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) triangle.upper[i * n + j] = plain(M[i][j]).re;
        std::vector<double> plain_x(n);
        for (std::size_t i = 0; i < n; ++i) plain_x[i] = plain(x[i]).re;
        // The corrections are bookkeeping: a residual past the largest double
        // only ends them, and leaves the run's overflow flag as it was.
        with_flag_kept([&] {
            correct(triangle, *residual, plain_x, x_bound);
            return true;
        });
        for (std::size_t i = 0; i < n; ++i) x[i] = N(plain_x[i]);
    }
    if (doubtful) x_bound.assign(n, INFINITY);
    return {std::move(x), std::move(x_bound), FloatVerdict::Solved, 0};
}

// The rows of a flat augmented system, n rows of n + 1.
template <class N>
std::vector<N*> rows_in(std::vector<N>& augmented, std::size_t n) {
    std::vector<N*> rows(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = augmented.data() + i * (n + 1);
    return rows;
}

}  // namespace

void TwoPartSum::add(double term) {
    const vo::TwoTerms sum = vo::two_sum(high_, term);
    high_ = sum.value;
    low_ += sum.error;
}

void TwoPartSum::add_product(double a, double b) {
    const vo::TwoTerms product = vo::two_product(a, b);
    add(product.value);
    low_ += product.error;
}

Residual residual_of(std::size_t n, std::vector<double> augmented) {
    return [n, system = std::move(augmented)](std::span<const double> x, std::span<const double> x_low,
                                              std::span<double> r) {
        for (std::size_t i = 0; i < n; ++i) {
            const double* row = system.data() + i * (n + 1);
            TwoPartSum sum;
            sum.add(row[n]);
            for (std::size_t j = 0; j < n; ++j) {
                sum.add_product(-row[j], x[j]);
                sum.add_product(-row[j], x_low[j]);
            }
            r[i] = sum.value();
        }
    };
}

namespace {

constexpr const char* kTooLargeFor =
    " cannot be given to nine digits in double precision, and the system is too large to solve exactly in the time "
    "an answer may take";

std::string unknown_name(const UnknownNames& names, std::size_t i) {
    return names ? names(i) : "unknown " + std::to_string(i + 1) + " of the solution";
}

// The refusal of an elimination that stopped, where no exact path stands in.
// An unknown below the normal doubles is refused naming it.
[[noreturn]] void refuse_verdict(FloatVerdict verdict, std::size_t unknown, const UnknownNames& names) {
    if (verdict == FloatVerdict::Singular || verdict == FloatVerdict::Overflow) refuse(kSingular);
    if (verdict == FloatVerdict::BelowNormal) refuse_unreliable(vo::below_normal_doubles(unknown_name(names, unknown)));
    refuse_unreliable(kUndecided);
}

// The first unknown whose bound does not show it within kCertifiedShare of
// itself (an unknown of 0 only by a bound of 0), if any. Where a step fell
// below the doubles, an unknown of 0 and its bound may be a product that
// underflowed (1e-26 V through 1e-300 S) rather than a 0 of the circuit:
// then no unknown of 0 is certified by the doubles.
std::optional<std::size_t> first_uncertain(std::span<const double> x, std::span<const double> bounds,
                                           bool underflowed) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !(bounds[i] <= kCertifiedShare * std::fabs(x[i]))) return i;
        if (underflowed && x[i] == 0.0) return i;
    }
    return std::nullopt;
}

// An elimination, with whether a step of it fell below the normal doubles
// measured on the side: the thread's flag stays as it was. Only a raised
// flag is cleared first: clearing rewrites the whole floating-point
// environment, too dear to pay on every solve.
template <class N>
Eliminated<N> eliminated_watching_underflow(std::size_t n, std::vector<N*> rows, std::vector<double> bounds,
                                            const Residual* residual) {
    const bool earlier = std::fetestexcept(FE_UNDERFLOW) != 0;
    if (earlier) std::feclearexcept(FE_UNDERFLOW);
    Eliminated<N> solved = eliminate(n, std::move(rows), std::move(bounds), residual);
    solved.underflowed = std::fetestexcept(FE_UNDERFLOW) != 0;
    if (earlier) std::feraiseexcept(FE_UNDERFLOW);
    return solved;
}

// The solution of an elimination that ended with `verdict`: its own doubles
// where their bounds certify every unknown, else the exact solution of the
// system as typed, each unknown its nearest double. Singular as the doubles
// found it is singular as typed: the bounds started from the typed numbers,
// and only an exact zero with a zero bound counts. Refuses in words what
// neither can answer, naming the first unknown the doubles left open.
FloatSolution certify(FloatVerdict verdict, std::size_t unknown, std::vector<double> x, std::vector<double> bounds,
                      bool underflowed, const TypedSystem& typed) {
    if (verdict == FloatVerdict::Singular) refuse(kSingular);
    const std::size_t n = typed.n;
    const std::optional<std::size_t> uncertain =
        verdict == FloatVerdict::Solved ? first_uncertain(x, bounds, underflowed) : std::nullopt;
    if (verdict == FloatVerdict::Solved && !uncertain)
        return {std::vector<Real>(x.begin(), x.end()), std::move(bounds), nullptr, std::nullopt};
    ExactOutcome exact = solve_exactly(n, typed.exact());
    if (exact.verdict == ExactVerdict::Singular) refuse(kSingular);
    if (exact.verdict == ExactVerdict::TooLarge) {
        if (verdict == FloatVerdict::Undecided)
            refuse_unreliable(std::string(kUndecided) + ": " + unknown_name(typed.names, unknown) +
                              " is the first they may leave open, and the system is too large to solve exactly in "
                              "the time an answer may take");
        if (verdict == FloatVerdict::BelowNormal)
            refuse_unreliable(vo::below_normal_doubles(unknown_name(typed.names, unknown)));
        if (uncertain) refuse_unreliable(unknown_name(typed.names, *uncertain) + kTooLargeFor);
        refuse_unreliable(std::string("the solution") + kTooLargeFor);
    }
    FloatSolution out{std::vector<Real>(n, Real(0.0)), std::vector<double>(n),
                      std::make_shared<const ExactSolution>(std::move(exact.solution)), std::nullopt};
    for (std::size_t i = 0; i < n; ++i) {
        const mpq_class value = out.exact->value(i);
        const double nearest = vo::rational_to_double_nearest(value);
        out.x[i] = Real(nearest);
        // The nearest double is within half a unit in its last place; below
        // the normal doubles it keeps too few digits, and past the largest
        // none, for an answer to give.
        out.bounds[i] = vo::kUnitRoundoff * std::fabs(nearest);
        if (value != 0 && !std::isnormal(nearest)) {
            if (!out.out_of_range) out.out_of_range = i;
            out.bounds[i] = std::isinf(nearest) ? INFINITY : DBL_MIN;
        }
    }
    if (!typed.overflowed_before && overflowed_so_far()) std::feclearexcept(FE_OVERFLOW);
    return out;
}

// The decimal typed for an entry, as an exact fraction.
mpq_class typed_entry(const Value& entry) {
    if (entry.is_float()) return typed_fraction(entry.as_float());
    if (entry.is_int()) return mpq_class(mpz_class(static_cast<long>(entry.as_int())));
    if (entry.is_bigint()) return mpq_class(entry.as_bigint());
    if (entry.is_fraction()) return entry.as_fraction();
    auto read = vo::py_to_float(entry);
    if (!read) vo::throw_py(std::move(read.error()));
    return finite_fraction(*read, "an entry of the system");
}

}  // namespace

std::optional<std::string> out_of_range_refusal(const FloatSolution& solution, const UnknownNames& names) {
    if (!solution.out_of_range) return std::nullopt;
    for (std::size_t i = *solution.out_of_range; i < solution.x.size(); ++i)
        if (std::isinf(solution.x[i].x)) return vo::beyond_largest_double(unknown_name(names, i));
    return std::nullopt;
}

double given_unknown(double x, const ExactSolution* exact, std::size_t i) {
    if (x != 0.0 || !exact) return x;
    const int sign = sgn(exact->value(i));
    return sign == 0 ? x : std::copysign(std::numeric_limits<double>::denorm_min(), static_cast<double>(sign));
}

Value solve_linear(const Value& A, const Value& b, const UnknownNames& names) {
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
    const bool overflowed_before = overflowed_so_far();
    std::vector<Value> augmented;
    augmented.reserve(size * (size + 1));
    // Each entry as given, for the system as typed.
    std::vector<Value> given;
    given.reserve(size * (size + 1));
    // An entry typed as a decimal that no double spells exactly starts as far
    // from it as its rounding allows, so that a system singular as typed is
    // never solved for the rounding of its digits, and the solution's bounds
    // hold for the decimals typed.
    std::vector<double> bounds;
    bounds.reserve(size * (size + 1));
    for (std::size_t i = 0; i < size; ++i) {
        for (const Value& entry : items_of(rows[i])) {
            given.push_back(entry);
            augmented.push_back(entry.is_complex() ? entry : vo::unwrap(vo::py_float(entry)));
            const double typed = augmented.back().is_float() ? augmented.back().as_float() : 0.0;
            bounds.push_back(typed_error(typed));
        }
        given.push_back(vo::unwrap(vo::py_getitem(b, Value(static_cast<std::int64_t>(i)))));
        augmented.push_back(given.back());
        bounds.push_back(given.back().is_float() ? typed_error(given.back().as_float()) : 0.0);
    }
    // The residual of a real system from its entries as solved; a complex
    // one is left as eliminated.
    std::vector<double> system(augmented.size());
    bool real = true;
    for (std::size_t i = 0; i < augmented.size() && real; ++i) {
        const Value& entry = augmented[i];
        const auto read = entry.is_complex() ? std::nullopt : std::optional(vo::py_to_float(entry));
        real = read && read->has_value();
        if (real) system[i] = **read;
    }
    const Residual residual = residual_of(size, std::move(system));
    Eliminated<Value> solved =
        eliminated_watching_underflow(size, rows_in(augmented, size), std::move(bounds), real ? &residual : nullptr);
    const bool real_solution = std::none_of(solved.x.begin(), solved.x.end(), [](const Value& v) { return v.is_complex(); });
    if (!real || !real_solution || solved.verdict == FloatVerdict::Overflow) {
        if (solved.verdict != FloatVerdict::Solved) refuse_verdict(solved.verdict, solved.unknown, names);
        return vo::new_list(std::move(solved.x));
    }
    std::vector<double> x;
    x.reserve(size);
    for (const Value& v : solved.x) x.push_back(plain(v).re);
    const TypedSystem typed{[&] {
                                std::vector<mpq_class> exact;
                                exact.reserve(given.size());
                                for (const Value& entry : given) exact.push_back(typed_entry(entry));
                                return exact;
                            },
                            names, size, overflowed_before};
    const FloatSolution certain =
        certify(solved.verdict, solved.unknown, std::move(x), std::move(solved.bounds), solved.underflowed, typed);
    if (const auto refusal = out_of_range_refusal(certain, names)) refuse_unreliable(*refusal);
    if (!certain.exact) return vo::new_list(std::move(solved.x));
    std::vector<Value> exact;
    exact.reserve(size);
    for (std::size_t i = 0; i < size; ++i) exact.emplace_back(given_unknown(certain.x[i].x, certain.exact.get(), i));
    return vo::new_list(std::move(exact));
}

FloatSolution solve_linear_floats(std::size_t n, std::vector<Real> augmented, std::vector<double> start,
                                  const Residual& residual, const TypedSystem& typed) {
    if (n == 0) refuse(kBadShape);
    VO_ASSERT(augmented.size() == n * (n + 1) && start.size() == augmented.size() && typed.n == n,
              "a Float system is square with one entry of b per row");
    Eliminated<Real> solved = eliminated_watching_underflow(n, rows_in(augmented, n), std::move(start), &residual);
    std::vector<double> x;
    x.reserve(solved.x.size());
    for (const Real v : solved.x) x.push_back(v.x);
    return certify(solved.verdict, solved.unknown, std::move(x), std::move(solved.bounds), solved.underflowed, typed);
}

}  // namespace ee
