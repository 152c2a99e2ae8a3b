// Stability and accuracy.
//
// [SECTION] routh_hurwitz: the Routh array's first column and its sign changes
// [SECTION] closed_loop_poles: roots of den + K num, tidied
// [SECTION] steady_state_error: system type, error constant, e_ss; checked
//           by the exact limit in rational arithmetic
#include "procedures/control/stability.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cfenv>
#include <limits>
#include <optional>
#include <vector>

#include "procedures/control/complex_steps.h"
#include "procedures/control/exact_roots.h"
#include "procedures/control/frame.h"
#include "procedures/control/unbounded.h"
#include "procedures/control/wide.h"
#include "procedures/steps.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"
#include "vo/float_error.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyconvert.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"
#include "vo/pyorder.h"

namespace ee {

using vo::Value;
namespace math = vo::math;
using vo::product_rounding;
using vo::quotient_rounding;
using vo::sum_rounding;
using vo::widened;
using namespace control;

// [SECTION] routh_hurwitz

namespace {

// Adjacent pairs of the column in which exactly one side is positive.
template <class Number>
std::int64_t sign_changes(const std::vector<Number>& column) {
    std::int64_t changes = 0;
    for (std::size_t i = 0; i + 1 < column.size(); ++i) {
        const bool x = Number(0) < column[i];
        const bool y = Number(0) < column[i + 1];
        if (x != y) ++changes;
    }
    return changes;
}

// The coefficients as Floats, leading zeros dropped.
std::vector<Real> float_coefficients(const Value& coefficients) {
    const Value p = as_polynomial(coefficients);
    const auto items = p.as_list().read();
    std::vector<Real> out;
    out.reserve(items->size());
    for (const Value& c : *items) out.push_back(real_of(c));
    return out;
}

// An entry of the Routh array with a bound on its distance from the entry
// that exact arithmetic on the same coefficients gives. A step that rounds
// nothing adds nothing to the bound, so an entry that is exactly zero is
// known to be zero; any other entry has a sign only beyond its bound.
// Measuring the bound is no step of the procedure and charges nothing.
struct Entry {
    Real value;
    double error = 0.0;
};

// x y, with the error of x and y carried through and the rounding added.
Entry times(const Entry& x, const Entry& y) {
    const Real p = x.value * y.value;
    const double carried = std::fabs(x.value.x) * y.error + std::fabs(y.value.x) * x.error + x.error * y.error;
    return {p, widened(carried + product_rounding(x.value.x, y.value.x, p.x))};
}

// x - y.
Entry minus(const Entry& x, const Entry& y) {
    const Real d = x.value - y.value;
    return {d, widened(x.error + y.error + sum_rounding(x.value.x, -y.value.x, d.x))};
}

// x / y for a y farther from zero than its bound.
Entry over(const Entry& x, const Entry& y) {
    const Real q = x.value / y.value;
    const double size = std::fabs(y.value.x);
    const double rounding = quotient_rounding(x.value.x, y.value.x, q.x);
    const double carried = ((std::fabs(q.x) + rounding) * y.error + x.error) / (size - y.error);
    return {q, widened(rounding + carried)};
}

// The binary exponent of an entry's size, its bound included; far below
// any double for zero, and 0 for a size beyond the doubles, which no
// scaling brings back.
int size_exponent(const Entry& x) {
    const double size = std::fmax(std::fabs(x.value.x), x.error);
    if (size == 0.0) return -2200;
    return std::isfinite(size) ? std::ilogb(size) : 0;
}

// x 2^k with its bound, the bound rounded up where it falls among the
// subnormals.
Entry shifted(const Entry& x, int k) {
    if (k == 0) return x;
    double error = std::ldexp(x.error, k);
    if (std::ldexp(error, -k) < x.error) error = std::nextafter(error, HUGE_VAL);
    return {Real(std::ldexp(x.value.x, k)), error};
}

// x y 2^-k: the larger factor scaled before the product is formed.
Entry scaled_times(const Entry& x, const Entry& y, int k) {
    return size_exponent(x) >= size_exponent(y) ? times(shifted(x, -k), y) : times(x, shifted(y, -k));
}

// The entry (c a - p b) / c of the next row, computed as written. Where a
// product would pass the largest double though the entry itself may not,
// the exponents tell it before any product is formed: both products are
// then formed scaled down by one power of two and the entry scaled back.
// That rounds nothing, so the entry keeps the digits it has in a wider
// range, and the scaling is no step of the procedure.
Entry row_entry(const Entry& c, const Entry& a, const Entry& p, const Entry& b) {
    const int widest = std::max(size_exponent(c) + size_exponent(a), size_exponent(p) + size_exponent(b));
    const int k = std::max(0, widest + 2 - 1020);
    const Entry left = scaled_times(c, a, k);
    const Entry right = scaled_times(p, b, k);
    return shifted(over(minus(left, right), c), k);
}

enum class Sign { Zero, Unsure, Beyond, Negative, Positive };

// The sign of the exact entry: Zero only when the entry is exactly zero,
// Unsure when it lies within its bound of zero, Beyond when it or its bound
// left the doubles.
Sign sign_of(const Entry& x) {
    if (!std::isfinite(x.value.x) || !std::isfinite(x.error)) return Sign::Beyond;
    if (x.value.x == 0.0 && x.error == 0.0) return Sign::Zero;
    charge();  // abs(x) <= its bound
    if (std::fabs(x.value.x) <= x.error) return Sign::Unsure;
    return x.value.x > 0.0 ? Sign::Positive : Sign::Negative;
}

// The first column of the Routh array of coefficients a (each with its
// bound) and the sign of each entry. The array is built while each pivot's
// sign is known; the column ends with the first pivot whose sign is not,
// and that pivot's whole row is kept.
struct RouthColumn {
    std::vector<Entry> entries;
    std::vector<Sign> signs;
    std::vector<Entry> stopped_row;
};

RouthColumn routh_column(const std::vector<Entry>& a) {
    const std::size_t n = a.size() - 1;
    const std::size_t w = n / 2 + 1;
    std::vector<Entry> rows((n + 1) * w, Entry{Real(0.0)});
    const auto row = [&](std::size_t r) { return rows.begin() + static_cast<std::ptrdiff_t>(r * w); };
    for (std::size_t i = 0; i < a.size(); ++i) row(i % 2)[static_cast<std::ptrdiff_t>(i / 2)] = a[i];
    RouthColumn out;
    out.entries.push_back(row(0)[0]);
    out.signs.push_back(sign_of(row(0)[0]));
    for (std::size_t pass = 0; pass + 1 < n; ++pass) {
        const auto prev = row(pass);
        const auto cur = row(pass + 1);
        const auto next = row(pass + 2);
        out.entries.push_back(cur[0]);
        out.signs.push_back(sign_of(cur[0]));
        if (out.signs.back() < Sign::Negative) {
            out.stopped_row.assign(cur, cur + static_cast<std::ptrdiff_t>(w));
            return out;
        }
        for (std::size_t j = 0; j + 1 < w; ++j) {
            const auto at = static_cast<std::ptrdiff_t>(j + 1);
            next[static_cast<std::ptrdiff_t>(j)] = row_entry(cur[0], prev[at], prev[0], cur[at]);
        }
    }
    for (std::size_t r = out.entries.size(); r <= n; ++r) {
        out.entries.push_back(row(r)[0]);
        out.signs.push_back(sign_of(row(r)[0]));
    }
    return out;
}

struct Routh {
    std::vector<Real> first_column;
    std::int64_t changes = 0;
};

// A decision too close to call is refused in words, never guessed.
[[noreturn]] void refuse_unsure_column(Sign sign) {
    if (sign == Sign::Beyond)
        refuse_unreliable("the Routh array of these coefficients leaves the range of double precision (beyond about "
                          "1.8e308)");
    refuse_unreliable("whether an entry of the first column of the Routh array is zero cannot be decided in double "
                      "precision: it lies within the rounding error of its computation");
}

// Whether an entry shown as its double is within OWN_DIGITS of its exact
// value for the coefficients as typed, by its bound.
bool keeps_own_digits(const Entry& x) { return x.error <= OWN_DIGITS * (std::fabs(x.value.x) - x.error); }

// A zero in the first column says what it is true of the polynomial: a row
// of zeros puts roots on the imaginary axis or in pairs s, -s, symmetric
// about it; a zero alone in its row says nothing of the axis, but a
// polynomial whose roots all lie left of the axis has none, and with the
// factor of such roots taken out the rest has no root on the axis, so at
// least one lies to its right.
constexpr const char* kRowOfZeros =
    "a zero appears in the first column of the Routh array (a special case: roots on or symmetric about the "
    "imaginary axis); this capability does not handle it";
constexpr const char* kLoneZero =
    "a zero appears in the first column of the Routh array (a special case: a zero alone in its row, so at least "
    "one root lies in the right half-plane); this capability does not handle it";
constexpr const char* kZeroInColumn =
    "a zero appears in the first column of the Routh array (a special case); this capability does not handle it";

// Whether an entry is zero for the coefficients as typed, by its bound:
// none where the bound leaves it open. Read on the side of a refusal, it
// charges nothing.
std::optional<bool> known_zero(const Entry& x) {
    if (x.value.x == 0.0 && x.error == 0.0) return true;
    if (std::isfinite(x.value.x) && std::isfinite(x.error) && std::fabs(x.value.x) > x.error) return false;
    return std::nullopt;
}

// The array on plain floats, each step charged as the runtime charges it;
// the refusals of the procedure. A zero is decided against each entry's own
// rounding error, so scaling s never changes the verdict. An entry whose
// sign rounding leaves open, one past such a pivot, which the doubles never
// reach, and one whose bound leaves it fewer than its own digits are taken
// from the array of the coefficients as typed, exactly, rounded once; that
// work is worked out once, where first needed, and charges nothing.
Routh routh_array(const Value& coefficients) {
    const std::vector<Real> a = float_coefficients(coefficients);
    charge();  // len(a) < 2
    if (a.size() < 2) refuse("give a polynomial of degree 1 or more");
    for (const Real c : a)
        if (!std::isfinite(c.x)) refuse("coefficients must be finite");
    std::vector<Entry> typed;
    for (const Real c : a) typed.push_back({c, typed_error(c.x)});
    const RouthColumn column = routh_column(typed);
    std::vector<double> doubles;
    for (const Real c : a) doubles.push_back(c.x);
    std::optional<std::optional<TypedRouthColumn>> typed_column;
    const auto exact = [&]() -> const std::optional<TypedRouthColumn>& {
        if (!typed_column) typed_column = exact_routh_column(doubles);
        return *typed_column;
    };
    const std::size_t rows = a.size();
    const auto sign = [&](std::size_t r) { return r < column.signs.size() ? column.signs[r] : Sign::Unsure; };
    // An entry that rounding leaves open, or that left the doubles, is zero
    // where the array of the coefficients as typed has its zero there or
    // above it.
    const auto zero = [&](std::size_t r) {
        if (sign(r) == Sign::Zero) return true;
        if (sign(r) > Sign::Beyond) return false;
        const auto& e = exact();
        return e && e->column.size() <= r + 1 && e->column.back() == 0;
    };
    // A sign the doubles leave open is the exact one's, when that is known.
    const auto refuse_open = [&](std::size_t r) {
        if (sign(r) == Sign::Beyond || (sign(r) == Sign::Unsure && !exact())) refuse_unsure_column(sign(r));
    };
    // Whether the zero pivot of row r heads a row of zeros: from the row the
    // doubles built where each entry's bound tells, else from the array as
    // typed; none where neither can tell.
    const auto zero_row = [&](std::size_t r) -> std::optional<bool> {
        if (sign(r) == Sign::Zero) {
            bool all = true;
            for (const Entry& x : column.stopped_row) {
                const std::optional<bool> z = known_zero(x);
                if (z == false) return false;
                all = all && z == true;
            }
            if (all) return true;
        }
        if (!exact()) return std::nullopt;
        return exact()->zero_row;
    };
    // The pivots first, rows 1 to n - 1, then the whole column.
    for (std::size_t r = 1; r + 1 < rows; ++r) {
        if (zero(r)) {
            const std::optional<bool> whole = zero_row(r);
            refuse(!whole ? kZeroInColumn : *whole ? kRowOfZeros : kLoneZero);
        }
        refuse_open(r);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        if (zero(r)) refuse(kZeroInColumn);
        refuse_open(r);
    }
    Routh out;
    for (std::size_t r = 0; r < rows; ++r) {
        const bool settled = sign(r) != Sign::Unsure && keeps_own_digits(column.entries[r]);
        if (settled) {
            out.first_column.push_back(column.entries[r].value);
            continue;
        }
        if (!exact())
            refuse_unreliable("an entry of the first column of the Routh array cancels past the digits of double "
                              "precision, and the exact array of these coefficients is too large to work out");
        const double computed = r < column.entries.size() ? column.entries[r].value.x : 0.0;
        out.first_column.push_back(Real(typed_output(exact()->column[r], computed)));
    }
    out.changes = sign_changes(out.first_column);
    return out;
}

enum class Verdict { Stable, NotStable, Unsure };

// Bounds on the distance of each coefficient of den + K num, as
// characteristic_polynomial forms it (aligned at the constant term, as long
// as the longer list), from the coefficient formed from the decimals typed:
// num is scaled by K before the sum, so its coefficients carry the errors
// of K and of their products too.
std::vector<double> characteristic_slack(const std::vector<Value>& den, const std::vector<Value>& num, double K) {
    const std::size_t length = std::max(den.size(), num.size());
    const double k_error = typed_error(K);
    std::vector<double> out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double d = i + den.size() >= length ? den[i + den.size() - length].as_float() : 0.0;
        const double n = i + num.size() >= length ? num[i + num.size() - length].as_float() : 0.0;
        const double kn = K * n;
        const double c = d + kn;
        // A gain of 1 scales nothing.
        const double scaled_error = K == 1.0 ? typed_error(n)
                                             : std::fabs(K) * typed_error(n) + std::fabs(n) * k_error +
                                                   k_error * typed_error(n) + product_rounding(K, n, kn);
        out.push_back(widened(typed_error(d) + scaled_error + sum_rounding(d, kn, c)));
    }
    return out;
}

// Whether every root of the characteristic polynomial p = den + K num (as
// characteristic_polynomial formed it, leading zeros dropped) lies in the
// left half plane, for the coefficients as typed: every entry of the
// first column of its Routh array has the sign of the first. An entry that
// is exactly zero, or a change of sign, means a root on the axis or to the
// right of it.
Verdict hurwitz(const std::vector<Value>& den, const std::vector<Value>& num, double K, const std::vector<Value>& p) {
    const std::vector<double> slack = characteristic_slack(den, num, K);
    std::vector<Entry> typed;
    for (std::size_t i = 0; i < p.size(); ++i) typed.push_back({real_of(p[i]), slack[slack.size() - p.size() + i]});
    const RouthColumn column = routh_column(typed);
    for (const Sign sign : column.signs) {
        if (sign == Sign::Unsure || sign == Sign::Beyond) return Verdict::Unsure;
        if (sign == Sign::Zero || sign != column.signs[0]) return Verdict::NotStable;
    }
    return Verdict::Stable;
}

std::vector<double> doubles_of(const std::vector<Value>& items) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const Value& x : items) out.push_back(x.as_float());
    return out;
}

// The places of the roots of den + K num as typed, when exact arithmetic
// finds them for a polynomial of the degree that double precision kept.
std::optional<RootPlaces> typed_root_places(const std::vector<Value>& den, const std::vector<Value>& num, double K,
                                            std::size_t kept_degree) {
    const auto places = exact_root_places(doubles_of(den), doubles_of(num), K);
    if (!places || static_cast<std::size_t>(places->degree) != kept_degree) return std::nullopt;
    return places;
}

}  // namespace

Value routh_hurwitz(std::span<const Value> args) {
    const Routh routh = routh_array(args[0]);
    std::vector<Value> column;
    column.reserve(routh.first_column.size());
    for (const Real x : routh.first_column) column.push_back(Value(x.x));
    return dict_of({{"rhp_roots"_key, Value(static_cast<double>(routh.changes))},
                    {"stable"_key, Value(routh.changes == 0)},
                    {"first_column"_key, list_of(std::move(column))}});
}

Value routh_hurwitz_check(const Value& inputs, const Value& outputs) {
    std::int64_t right_half = 0;
    // The roots are Complex, or Float zeros: each real part's comparison with
    // the Int 0 is one charged comparison of doubles.
    const bool overflowed_before = overflowed_so_far();
    const vo::PyResult roots = vo::run_body([&] { return poly_roots(item(inputs, "coefficients")); });
    if (roots)
        for (const Value& r : *roots->as_list().read())
            if (Real(0.0) < Real(r.is_complex() ? r.as_complex().re : r.as_float())) ++right_half;
    // Real parts far below the roots' sizes are lost to the root finder's
    // rounding (a pair near +-1e143j with real part 2 has a random sign):
    // the count in exact arithmetic on the coefficients as typed stands
    // wherever that count is within reach.
    std::vector<double> typed;
    for (const Value& c : items_of(item(inputs, "coefficients")))
        typed.push_back(vo::unwrap(vo::py_float(c)).as_float());
    // A root beyond the doubles stops the root finder too.
    const auto places = exact_root_places(typed, {}, 1.0);
    const bool lost = !roots && (roots.error().kind == vo::PyErrKind::ZeroDivision ||
                                 roots.error().kind == vo::PyErrKind::Overflow);
    if (!roots && !(lost && places)) vo::throw_py(roots.error());
    if (places) right_half = places->right;
    // Nor is anything of the root finder's kept then: a step of its own that
    // passed the largest double leaves nothing behind in the residual.
    if (places && !overflowed_before && overflowed_so_far()) std::feclearexcept(FE_OVERFLOW);
    const Value expected(right_half);
    const std::vector<Value> col = items_of(get_or(outputs, "first_column", list_of({})));
    const Value changes = col.empty() ? expected : Value(sign_changes(col));
    Value extra(0.0);
    if (!col.empty()) {
        const std::vector<Real> col2 = routh_array(item(inputs, "coefficients")).first_column;
        if (col2.size() != col.size()) {
            extra = Value(1.0);
        } else {
            std::vector<Value> diffs;
            for (std::size_t i = 0; i < col.size(); ++i) diffs.push_back(rel_diff(col[i], Value(col2[i].x)));
            extra = largest(diffs);
        }
    }
    const Value t1 = magnitude(item(outputs, "rhp_roots") - expected);
    const Value t2 = magnitude(changes - expected);
    const bool stable_expected = expected == Value(0);
    const Value t3(item(outputs, "stable") == Value(stable_expected) ? 0 : 1);
    Value sum = t1 + t2;
    sum = sum + t3;
    return sum + extra;
}

// [SECTION] closed_loop_poles

namespace {

// (z.real, z.imag), the order of the published poles.
Value root_sort_key() {
    return vo::new_function([](std::span<const Value> args) -> vo::PyResult {
        return vo::run_body([&] { return vo::new_tuple({real_part(args[0]), imag_part(args[0])}); });
    });
}

Value sorted_by_root(const Value& list) { return vo::unwrap(vo::py_sorted_key(list, root_sort_key(), false)); }

}  // namespace

Value tidy_roots(const Value& roots, const Value& tolerance) {
    std::vector<Value> out;
    std::vector<Value> complex_roots;
    // An imaginary part is measured against the root's own size, so that a
    // root keeps its kind when the units of s change, and a small pair
    // beside large roots stays a pair; below the normal doubles, against
    // their least.
    const std::vector<Value> items = items_of(roots);
    const Value floor(0x1p-1022);
    for (const Value& root : items) {
        const Value z = as_complex(root);
        const Value limit = tolerance * larger_of(floor, magnitude(z));
        if (magnitude(imag_part(z)) <= limit)
            out.push_back(complex_of(real_part(z), Value(0.0)));
        else
            complex_roots.push_back(z);
    }
    std::vector<Value> upper_unsorted;
    std::vector<Value> lower;
    for (const Value& z : complex_roots)
        if (imag_part(z) > Value(0)) upper_unsorted.push_back(z);
    for (const Value& z : complex_roots)
        if (imag_part(z) < Value(0)) lower.push_back(z);
    const std::vector<Value> upper = items_of(sorted_by_root(list_of(upper_unsorted)));

    std::size_t paired = 0;
    for (const Value& u : upper) {
        if (lower.empty()) break;
        const Value target = vo::unwrap(vo::py_call_method(u, "conjugate", {}));
        // The key of the nearest lower root to pair with u.
        const auto conjugate_distance = [&](std::size_t k) { return magnitude(lower[k] - target); };
        std::size_t best = 0;
        Value best_distance = conjugate_distance(0);
        for (std::size_t k = 1; k < lower.size(); ++k) {
            const Value distance = conjugate_distance(k);
            if (distance < best_distance) {
                best = k;
                best_distance = distance;
            }
        }
        const Value c = lower[best];
        lower.erase(lower.begin() + static_cast<std::ptrdiff_t>(best));
        const Value re_sum = real_part(u) + real_part(c);
        const Value re = re_sum / Value(2);
        const Value im_gap = imag_part(u) - imag_part(c);
        const Value im = im_gap / Value(2);
        out.push_back(complex_of(re, -im));
        out.push_back(complex_of(re, im));
        ++paired;
    }
    for (const Value& z : lower) out.push_back(z);
    for (std::size_t i = paired; i < upper.size(); ++i) out.push_back(upper[i]);

    const Value list = list_of(std::move(out));
    vo::unwrap(vo::py_list_sort(list, root_sort_key()));
    std::vector<Value> result;
    for (const Value& z : items_of(list)) result.push_back(imag_part(z) == Value(0) ? real_part(z) : z);
    return list_of(std::move(result));
}

namespace {

// The largest binary exponent of the finite, non-zero parts of the poles:
// 2 to it is the size of the largest pole. 0 when there is none.
int pole_size_exponent(std::span<const Value> poles) {
    LargestSize largest;
    for (const Value& r : poles) {
        const vo::PyComplex z = as_complex(r).as_complex();
        largest.add(z.re);
        largest.add(z.im);
    }
    return largest.exponent();
}

// |z| in Number from the squares where no square leaves Number's normal
// range, as it never does in a long double of x87's reach; else from the
// parts in units of the larger, its exponent apart.
template <class Number>
Unbounded<Number> wide_modulus(vo::PyComplex z) {
    using L = std::numeric_limits<Number>;
    const double larger = std::max(std::fabs(z.re), std::fabs(z.im));
    const double smaller = std::min(std::fabs(z.re), std::fabs(z.im));
    const int e = larger == 0.0 ? 0 : std::ilogb(larger);
    if (e < L::max_exponent / 2 - 1 && (smaller == 0.0 || std::ilogb(smaller) > L::min_exponent / 2 + 1)) {
        const Number re = z.re;
        const Number im = z.im;
        return unbounded(std::sqrt(re * re + im * im));
    }
    const Number re = std::ldexp(static_cast<Number>(z.re), -e);
    const Number im = std::ldexp(static_cast<Number>(z.im), -e);
    return unbounded(std::sqrt(re * re + im * im), e);
}

// Room for taylor_reach's sums, kept from one pole to the next.
template <class Number>
struct TaylorRoom {
    std::vector<double> screen;
    std::vector<Number> bound;
    std::vector<Unbounded<Number>> sizes;
    std::vector<UnboundedComplex<Number>> t;
};

// Whether the k-th root of `ratio` stays above the cap whose k-th power is
// `cap_power`: its few roundings lie far inside the margin, unless that
// power fell below the normal numbers.
template <class N>
bool root_stays_above(N ratio, N cap_power) {
    return cap_power >= std::numeric_limits<N>::min() && ratio > cap_power * (N(1.0) + N(0x1p-30));
}

// Whether some k >= 2 may give a distance below `cap` (see taylor_reach):
// |t_k| is at most the sum of its terms' sizes at |z|, which each pass of
// Horner's rule over the coefficients' sizes leaves at n - k, so a k whose
// k-th root from that sum stays above the cap cannot; the k-th power's few
// roundings lie far inside the margin. Computed in N, in `bound` as room;
// none where a step left N's normal range or a power of the cap fell below
// it, for the wider type to decide.
template <class N>
std::optional<bool> may_shorten(std::span<const double> sizes, N z_size, N slack, N cap, std::vector<N>& bound) {
    const std::size_t n = sizes.size() - 1;
    bound.assign(sizes.begin(), sizes.end());
    N choose(1.0);     // C(n, k)
    N cap_power(1.0);  // cap^k
    for (std::size_t k = 0; k <= n; ++k) {
        for (std::size_t i = 1; i + k <= n; ++i) bound[i] += z_size * bound[i - 1];
        if (k == 0) continue;
        choose = choose * static_cast<N>(n - k + 1) / static_cast<N>(k);
        cap_power *= cap;
        if (k < 2) continue;
        const N ratio = choose * slack / bound[n - k];
        if (!(cap_power >= std::numeric_limits<N>::min()) || !std::isfinite(ratio)) return std::nullopt;
        if (!root_stays_above(ratio, cap_power)) return true;
    }
    return false;
}

// A distance within which p has a root, from the Taylor coefficients t_k of
// p at z beyond the first: with P(z + h) = sum t_k h^k over the roots r_i,
// t_k = P(z) e_k(1 / (z - r_i)), so that a root lies within
// (C(n, k) |P(z)| / |t_k|)^(1/k) of z, |P(z)| at most `slack`. Near a root
// of multiplicity m, where P' vanishes with P, t_m does not. Each t_k
// counts only beyond its rounding. Measured on the side in Number, its
// exponent kept apart so that no power of z leaves it: it charges nothing.
// The least of `reach` and those distances; a k-th root is taken only where
// it can fall below `reach`, as it does near a repeated root. The sums of
// the terms' sizes tell first whether any k can, in doubles where they hold
// them, else in Number: at a simple root none can, and the complex passes
// are left out. `room` is kept from one call to the next.
template <class Number>
Unbounded<Number> taylor_reach(std::span<const Value> p, std::span<const double> p_sizes, vo::PyComplex z,
                               double slack, double reach_in, TaylorRoom<Number>& room) {
    using U = Unbounded<Number>;
    using W = UnboundedComplex<Number>;
    const std::size_t n = p.size() - 1;
    const U rounding = unbounded(Number(8) * static_cast<Number>(n + 1) * Number(0x1p-53));
    const W w{unbounded(static_cast<Number>(z.re)), unbounded(static_cast<Number>(z.im))};
    const U w_size = wide_modulus<Number>(z);
    const U cap = unbounded(static_cast<Number>(reach_in));
    U reach = cap;
    std::optional<bool> may = with_flag_kept([&] {
        return may_shorten<double>(p_sizes, double_of(w_size), slack, reach_in, room.screen);
    });
    if (!may && in_range(w_size))
        may = may_shorten<Number>(p_sizes, std::ldexp(w_size.m, static_cast<int>(w_size.e)), static_cast<Number>(slack),
                                  static_cast<Number>(reach_in), room.bound);
    if (!may.value_or(true)) return reach;
    std::vector<U>& sizes = room.sizes;
    sizes.clear();
    for (const double c : p_sizes) sizes.push_back(unbounded(static_cast<Number>(c)));
    std::vector<W>& t = room.t;
    t.clear();
    for (const Value& c : p) t.push_back({unbounded(static_cast<Number>(c.as_float())), U{}});
    const U slack_u = unbounded(static_cast<Number>(slack));
    U choose = unbounded(Number(1));
    U cap_power = unbounded(Number(1));
    const U margin = unbounded(Number(1) + Number(0x1p-30));
    for (std::size_t k = 0; k <= n; ++k) {
        for (std::size_t i = 1; i + k <= n; ++i) {
            t[i] = t[i] + w * t[i - 1];
            sizes[i] = sizes[i] + w_size * sizes[i - 1];
        }
        if (k == 0) continue;
        choose = choose * unbounded(static_cast<Number>(n - k + 1)) / unbounded(static_cast<Number>(k));
        cap_power = cap_power * cap;
        const U known = modulus(t[n - k]) - rounding * sizes[n - k];
        if (k < 2 || !(known.m > 0)) continue;
        const U ratio = choose * slack_u / known;
        // The k-th root stays above the cap: its few roundings lie far
        // inside the margin.
        if (cap_power * margin < ratio) continue;
        const U root = kth_root(ratio, static_cast<long>(k));
        if (root < reach) reach = root;
    }
    return reach;
}

}  // namespace

namespace {

// sum slack[i] |z|^(D - i), D = len(slack) - 1: how far the coefficients'
// distance from those as typed can move the polynomial at z. Measured on
// the side in Number, its exponent apart, charging nothing; 0 for no slack.
template <class Number>
double slack_at(std::span<const double> slack, vo::PyComplex z) {
    // Coefficients typed as the doubles hold them move nothing.
    if (std::ranges::all_of(slack, [](double c) { return c == 0.0; })) return 0.0;
    const Unbounded<Number> modulus = wide_modulus<Number>(z);
    Unbounded<Number> sum;
    for (const double c : slack) sum = sum * modulus + unbounded(static_cast<Number>(c));
    return double_of(sum * unbounded(Number(1) + Number(1e-12L)));
}

}  // namespace

template <class Number>
std::vector<Real> pole_reaches_in(std::span<const Value> p, std::span<const Value> poles, std::span<const double> typed) {
    using Z = Complex<ChargeEachStep>;
    const std::size_t degree = p.size() - 1;
    const Real n(static_cast<double>(degree));
    // The rounding of the coefficients and of the sums of terms.
    const Real rounding = Real(4.0) * (n + Real(1.0)) * Real(0x1p-52);
    std::vector<double> sizes;
    std::vector<double> slopes;
    sizes.reserve(p.size());
    slopes.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) sizes.push_back(std::fabs(real_of(p[i]).x));
    for (std::size_t i = 0; i < degree; ++i) {
        const Real power = n - Real(static_cast<double>(i));
        slopes.push_back((real_of(p[i]) * power).x);
    }
    std::vector<Real> out;
    out.reserve(poles.size());
    TaylorRoom<Number> room;
    for (const Value& r : poles) {
        const Z z(as_complex(r).as_complex());
        const Real left = magnitude(horner(p, z));
        const Real size = horner(sizes, magnitude(z));
        const Real slope = magnitude(horner(slopes, z));
        const Real rounded = left + rounding * size;
        const Real slack(rounded.x + slack_at<Number>(typed, z.v));
        Real reach(0.0);
        if (slack == Real(0.0)) {
            reach = Real(0.0);
        } else if (slope == Real(0.0)) {
            reach = Real(HUGE_VAL);
        } else {
            const Real spread = n * slack;
            reach = spread / slope;
        }
        // A repeated root leaves P' near zero and the reach above wide.
        const double nearer = double_of(taylor_reach<Number>(p, sizes, z.v, slack.x, reach.x, room));
        if (nearer < reach.x) reach = Real(nearer);
        out.push_back(reach);
    }
    return out;
}

template std::vector<Real> pole_reaches_in<long double>(std::span<const Value> p, std::span<const Value> poles,
                                                       std::span<const double> typed);
template std::vector<Real> pole_reaches_in<double>(std::span<const Value> p, std::span<const Value> poles,
                                                  std::span<const double> typed);

std::vector<Real> pole_reaches(std::span<const Value> p, std::span<const Value> poles, std::span<const double> typed) {
    return pole_reaches_in<long double>(p, poles, typed);
}

Value pole_list_gap(std::span<const Value> p, std::span<const Value> poles, const std::vector<Real>& reaches) {
    using Z = Complex<ChargeEachStep>;
    // In units where the largest pole has size near 1, exact powers of two
    // that charge nothing, so that no product leaves the float range.
    const int e = pole_size_exponent(poles);
    std::vector<Z> expanded{Z(1.0)};
    std::vector<Real> sizes{Real(1.0)};
    Real reach(0.0);
    for (std::size_t i = 0; i < poles.size(); ++i) {
        const vo::PyComplex z = as_complex(poles[i]).as_complex();
        const Z w(vo::PyComplex{std::ldexp(z.re, -e), std::ldexp(z.im, -e)});
        const Real w_size = magnitude(w);
        expanded.push_back(Z(0.0));
        sizes.push_back(Real(0.0));
        for (std::size_t k = expanded.size() - 1; k > 0; --k) {
            const Z product = w * expanded[k - 1];
            expanded[k] = expanded[k] - product;
            const Real size_product = w_size * sizes[k - 1];
            sizes[k] = sizes[k] + size_product;
        }
        reach = reach + Real(std::ldexp(reaches[i].x, -e));
    }
    const Real lead = real_of(p[0]);
    Real worst(0.0);
    for (std::size_t k = 1; k < p.size() && k < expanded.size(); ++k) {
        const Real monic = real_of(p[k]) / lead;
        // A coefficient far beyond the poles' own sizes: they are not its roots.
        if (monic.x != 0.0 && std::ilogb(monic.x) - e * static_cast<int>(k) > 1000) return Value(1.0);
        const Z wanted(std::ldexp(monic.x, -e * static_cast<int>(k)));
        const Real gap = magnitude(expanded[k] - wanted);
        const Real size = sizes[k] + magnitude(wanted);
        const Real allowed = Real(1e9) * reach * sizes[k - 1];
        const Real room = larger_of(larger_of(size, allowed), Real(1e-300));
        worst = larger_of(worst, gap / room);
    }
    return Value(worst.x);
}

namespace {

// The poles with those on the imaginary axis moved onto it, when exactly
// `axis` poles lie within their reach of it and every other lies to the
// left of it beyond its reach: the others in their order, then the axis
// poles by their imaginary parts, as the published order sorts them.
std::optional<std::vector<Value>> poles_on_axis(const std::vector<Value>& poles, const std::vector<Real>& reaches,
                                                int axis) {
    std::vector<Value> out;
    std::vector<vo::PyComplex> moved;
    for (std::size_t i = 0; i < poles.size(); ++i) {
        const vo::PyComplex z = as_complex(poles[i]).as_complex();
        if (std::fabs(z.re) <= reaches[i].x)
            moved.push_back({0.0, z.im});
        else if (z.re + reaches[i].x < 0.0)
            out.push_back(poles[i]);
        else
            return std::nullopt;
    }
    if (moved.size() != static_cast<std::size_t>(axis)) return std::nullopt;
    std::stable_sort(moved.begin(), moved.end(), [](vo::PyComplex a, vo::PyComplex b) { return a.im < b.im; });
    for (const vo::PyComplex z : moved) out.push_back(z.im == 0.0 ? Value(0.0) : complex_of(Value(0.0), Value(z.im)));
    return out;
}

}  // namespace

namespace {

constexpr const char* kRootFinderOutOfRange =
    "the poles cannot be computed reliably: with these coefficients the root finder leaves the range of double "
    "precision";

// Whether a term p[i] z^(D - i) of the polynomial at a pole z, one within
// 2^-60 of the largest term, has a power z^(D - i) outside the normal
// doubles: that power underflows or overflows on its own, and the pole can
// no longer be shown to be a root. Measured in binary logarithms, charging
// nothing.
bool power_out_of_range(const std::vector<Value>& p, const std::vector<Value>& poles) {
    const std::size_t degree = p.size() - 1;
    for (const Value& pole : poles) {
        const vo::PyComplex z = as_complex(pole).as_complex();
        const double size = std::hypot(z.re, z.im);
        if (size == 0.0) continue;
        const double log_size = std::log2(size);
        double largest = -HUGE_VAL;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i].as_float() != 0.0)
                largest = std::max(largest, std::log2(std::fabs(p[i].as_float())) + (degree - i) * log_size);
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            if (p[i].as_float() == 0.0) continue;
            const double power = (degree - i) * log_size;
            const double term = std::log2(std::fabs(p[i].as_float())) + power;
            if ((power < -1022.0 || power > 1023.0) && term > largest - 60.0) return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// den + K num as formed, where a coefficient of it lies below the normal
// doubles: subnormal, or 0 inside the list from a K num[i] that is not, over
// a den[i] of 0, which is handed on as the least double of its sign. The
// constant term lost that way leaves a root at s = 0 and is handled with
// the poles. Measuring charges nothing.
std::optional<Value> characteristic_below_doubles(const Value& den, const Value& num, const Value& K,
                                                  const Value& characteristic) {
    std::vector<Value> terms = items_of(characteristic);
    // den and num are lists of Floats, read in place.
    const auto d_items = den.as_list().read();
    const auto n_items = num.as_list().read();
    const std::vector<Value>& d = *d_items;
    const std::vector<Value>& n = *n_items;
    const double k = K.as_float();
    bool below = false;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const double c = terms[i].as_float();
        const std::size_t from_end = terms.size() - 1 - i;
        const double d_i = from_end < d.size() ? d[d.size() - 1 - from_end].as_float() : 0.0;
        const double n_i = from_end < n.size() ? n[n.size() - 1 - from_end].as_float() : 0.0;
        if (c != 0.0 && std::fabs(c) < 0x1p-1022) below = true;
        if (c == 0.0 && from_end > 0 && d_i == 0.0 && k != 0.0 && n_i != 0.0) {
            terms[i] = Value(std::copysign(std::numeric_limits<double>::denorm_min(), std::copysign(1.0, k) * n_i));
            below = true;
        }
    }
    if (!below) return std::nullopt;
    return list_of(std::move(terms));
}

// A coefficient of den + K num that overflowed where den[i] cannot bring
// it back (0, or of the sign of K num[i]) lies beyond the doubles as
// typed: the characteristic, an output, is refused by its name. Measuring
// charges nothing.
void refuse_characteristic_beyond(const Value& den, const Value& num, const Value& K, const Value& characteristic) {
    // The three are lists of Floats, read in place.
    const auto terms_items = characteristic.as_list().read();
    const auto d_items = den.as_list().read();
    const auto n_items = num.as_list().read();
    const std::vector<Value>& terms = *terms_items;
    const std::vector<Value>& d = *d_items;
    const std::vector<Value>& n = *n_items;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (!std::isinf(terms[i].as_float())) continue;
        const std::size_t from_end = terms.size() - 1 - i;
        const double d_i = from_end < d.size() ? d[d.size() - 1 - from_end].as_float() : 0.0;
        const double n_i = from_end < n.size() ? n[n.size() - 1 - from_end].as_float() : 0.0;
        const bool apart = d_i != 0.0 && (d_i < 0.0) != ((K.as_float() < 0.0) != (n_i < 0.0));
        if (!apart) refuse_unreliable(vo::beyond_largest_double("a coefficient of the characteristic polynomial den + K num"));
    }
}

// den + K num as typed, to be shown: each coefficient that the doubles may
// have formed off the sum of the decimals typed (its slack not 0) is that
// sum formed exactly and rounded once. One that is not 0 yet rounds to 0
// stays as the doubles formed it, where the poles' rule for a constant lost
// below the doubles finds it. Measured on the side, it charges nothing.
Value characteristic_as_typed(const Value& den, const Value& num, const Value& K, const Value& characteristic,
                              const std::vector<double>& slack) {
    if (std::ranges::all_of(slack, [](double c) { return c == 0.0; })) return characteristic;
    std::vector<Value> terms = items_of(characteristic);
    const std::vector<double> d = doubles_of(*den.as_list().read());
    const std::vector<double> n = doubles_of(*num.as_list().read());
    const mpq_class gain = typed_fraction(K.as_float());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (slack[i] == 0.0) continue;
        const std::size_t from_end = terms.size() - 1 - i;
        mpq_class sum;
        if (from_end < d.size()) sum += typed_fraction(d[d.size() - 1 - from_end]);
        if (from_end < n.size()) sum += gain * typed_fraction(n[n.size() - 1 - from_end]);
        const double rounded = vo::rational_to_double_nearest(sum);
        if (std::isinf(rounded))
            refuse_unreliable(vo::beyond_largest_double("a coefficient of the characteristic polynomial den + K num"));
        if (rounded != 0.0 || sum == 0) terms[i] = Value(rounded);
    }
    return list_of(std::move(terms));
}

// Refuses by its name a pole that lies past the largest double for the
// characteristic as typed (each coefficient rounded once): the poles sum to
// -p[1] / p[0], so the largest in size is at least |p[1] / p[0]| / n, and
// their product is p[n] / p[0] up to sign, so it is at least the n-th root
// of that. A bound past the largest double by more than the coefficients'
// roundings could move it tells that such a pole is there; the only pole
// of a first-order characteristic is entry 1. Measured in binary
// logarithms, charging nothing.
void refuse_pole_beyond(const Value& characteristic) {
    const std::vector<double> p = doubles_of(*characteristic.as_list().read());
    const std::size_t n = p.size() - 1;
    if (n == 0 || p[0] == 0.0 || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[n])) return;
    const double top = std::log2(std::fabs(p[0]));
    double least = -HUGE_VAL;
    if (p[1] != 0.0) least = std::log2(std::fabs(p[1])) - top - std::log2(static_cast<double>(n));
    if (p[n] != 0.0) least = std::fmax(least, (std::log2(std::fabs(p[n])) - top) / static_cast<double>(n));
    if (!(least > 1024.0 + 0x1p-20)) return;
    refuse_unreliable(
        vo::beyond_largest_double(n == 1 ? "entry 1 of poles" : "the largest of the poles in size (an entry of poles)"));
}

// The roots of p = den + K num, certified for the polynomial as typed;
// slack is characteristic_slack's.
Value closed_loop_roots(const Value& den, const Value& num, const Value& K, const Value& p,
                        const std::vector<double>& slack) {
    // Both are lists of Floats, read in place.
    const TypedPolynomial typed{TypedPolynomial::Form::Characteristic, doubles_of(*den.as_list().read()),
                                doubles_of(*num.as_list().read()), K.as_float()};
    return certified_roots(p, slack, typed,
                           "the poles cannot be computed reliably: the exact refinement of den + K num grows too "
                           "large",
                           RootCloseness::Parts);
}

}  // namespace

Value closed_loop_poles(std::span<const Value> args) {
    const auto [num, den] = validate_transfer_function(args[0], args[1]);
    const Value& K = args[2];
    if (!vo::truthy(math::isfinite(K))) refuse("the gain K must be finite");
    std::vector<Value> scaled;
    for (const Value& c : *num.as_list().read()) scaled.push_back(K * c);
    const Value characteristic = characteristic_polynomial(den, list_of(std::move(scaled)));
    const Value p = as_polynomial(characteristic);
    if (count(length_of(p)) < Value(2)) refuse("the closed-loop characteristic polynomial has no roots");
    refuse_characteristic_beyond(den, num, K, characteristic);
    const std::vector<double> full_slack =
        characteristic_slack(*den.as_list().read(), *num.as_list().read(), K.as_float());
    // The roots are sought on the sum as the doubles formed it; the sum
    // shown is the one typed.
    const Value shown = characteristic_as_typed(den, num, K, characteristic, full_slack);
    // A coefficient below the normal doubles is an output below them: the
    // characteristic goes to the engine's rule by its name before any root
    // is sought, as the root finder cannot use its few digits.
    if (const auto below = characteristic_below_doubles(den, num, K, shown))
        return dict_of({{"characteristic"_key, *below}});
    const Value poles = tidy_roots(closed_loop_roots(den, num, K, p, full_slack), Value(1e-9));
    // Both are lists, read in place.
    const auto p_items = p.as_list().read();
    const auto poles_items = poles.as_list().read();
    const std::vector<Value>& coefficients = *p_items;
    const std::vector<Value>& pole_items = *poles_items;
    bool finite = pole_items.size() + 1 == coefficients.size();
    for (const Value& pole : pole_items) {
        const vo::PyComplex z = as_complex(pole).as_complex();
        finite = finite && std::isfinite(z.re) && std::isfinite(z.im);
    }
    if (!finite) {
        refuse_pole_beyond(shown);
        refuse_unreliable(kRootFinderOutOfRange);
    }
    // A pole below the normal doubles keeps few digits, or none where it
    // came out as 0 though the constant term is not zero: the poles go to
    // the engine's rule by their name, a lost one as the least double of
    // the sign of -p[n] / p[n-1], the small root's.
    // Where den's constant term is 0, the characteristic's is K num[-1]:
    // one that came out 0 from a K and a num[-1] that are not has lost its
    // value below the doubles, and it is handed on as the least double of
    // its sign.
    const double last = coefficients.back().as_float();
    const double num_last = num.as_list().read()->back().as_float();
    const bool constant_lost =
        last == 0.0 && den.as_list().read()->back().as_float() == 0.0 && K.as_float() != 0.0 && num_last != 0.0;
    const double constant_sign = constant_lost ? std::copysign(1.0, K.as_float()) * std::copysign(1.0, num_last)
                                               : (last > 0.0) - (last < 0.0);
    const bool constant_zero = constant_sign == 0.0;
    // Whether the pole is 0 though the constant term is not, or lies below
    // the normal doubles: only a pole with both parts below them can.
    const auto lost = [&](const Value& pole) {
        const vo::PyComplex z = as_complex(pole).as_complex();
        if (std::fmax(std::fabs(z.re), std::fabs(z.im)) >= 0x1p-1022) return false;
        const double size = std::hypot(z.re, z.im);
        return size == 0.0 ? !constant_zero : size < 0x1p-1022;
    };
    if (constant_lost || std::ranges::any_of(pole_items, lost)) {
        std::vector<Value> kept;
        for (const Value& pole : pole_items) {
            const vo::PyComplex z = as_complex(pole).as_complex();
            if (z.re == 0.0 && z.im == 0.0 && !constant_zero) {
                const double before = coefficients[coefficients.size() - 2].as_float();
                const bool negative = before == 0.0 || (constant_sign > 0.0) == (before > 0.0);
                kept.emplace_back(std::copysign(std::numeric_limits<double>::denorm_min(), negative ? -1.0 : 1.0));
                continue;
            }
            kept.push_back(pole);
        }
        std::vector<Value> parts;
        for (const Value& pole : kept) parts.push_back(real_part(as_complex(pole)));
        const Value max_real = largest(parts);
        std::vector<Value> terms = items_of(shown);
        if (constant_lost) terms.back() = Value(std::copysign(std::numeric_limits<double>::denorm_min(), constant_sign));
        return dict_of({{"poles"_key, list_of(kept)},
                        {"max_real_part"_key, max_real},
                        {"stable"_key, Value(max_real < Value(0))},
                        {"characteristic"_key, list_of(std::move(terms))}});
    }
    if (power_out_of_range(coefficients, pole_items))
        refuse_unreliable("the poles cannot be checked reliably: a power of a pole that weighs in the "
                          "characteristic polynomial leaves the range of double precision (about 2.2e-308 to "
                          "1.8e308)");
    std::vector<Value> reals;
    for (const Value& pole : pole_items) reals.push_back(real_part(as_complex(pole)));
    const Value max_real = largest(reals);
    const bool stable = max_real < Value(0);
    // The largest real part lies between the largest of the poles' real
    // parts each moved down by its reach and the largest moved up. A real
    // part of exactly 0 stands only where the Routh array of the
    // polynomial as typed finds it unstable too: a pair far smaller than
    // the other poles can lose its real part to rounding.
    const std::span<const double> slack(full_slack.end() - static_cast<std::ptrdiff_t>(coefficients.size()),
                                        full_slack.end());
    const std::vector<Real> reaches = pole_reaches(coefficients, pole_items, slack);
    Real low(-HUGE_VAL);
    Real high(-HUGE_VAL);
    for (std::size_t i = 0; i < reals.size(); ++i) {
        const Real re = real_of(reals[i]);
        low = larger_of(low, re - reaches[i]);
        high = larger_of(high, re + reaches[i]);
    }
    const bool on_axis = max_real == Value(0);
    const bool unsure = stable ? !(high < Real(0.0))
                        : on_axis ? hurwitz(items_of(den), items_of(num), K.as_float(), coefficients) != Verdict::NotStable
                                  : !(Real(0.0) < low);
    if (!unsure)
        return dict_of({{"poles"_key, poles},
                        {"max_real_part"_key, max_real},
                        {"stable"_key, Value(stable)},
                        {"characteristic"_key, shown}});
    // Rounding cannot tell: the coefficients as typed decide, exactly. Such
    // an answer stands only where its check confirms the poles it shows.
    const auto places = typed_root_places(items_of(den), items_of(num), K.as_float(), coefficients.size() - 1);
    const auto confirmed = [&](const Value& answer) {
        const Value inputs = dict_of({{"num"_key, num}, {"den"_key, den}, {"K"_key, K}});
        return closed_loop_poles_check(inputs, answer).as_float() <= 1e-9;
    };
    if (places) {
        // The poles as computed already say what exact arithmetic finds.
        const bool exactly_stable = places->right == 0 && places->axis == 0;
        if (exactly_stable == stable && (stable || places->right > 0)) {
            const Value answer = dict_of({{"poles"_key, poles},
                                          {"max_real_part"_key, max_real},
                                          {"stable"_key, Value(stable)},
                                          {"characteristic"_key, shown}});
            if (confirmed(answer)) return answer;
        }
        // Roots on the axis and none to its right: the largest real part is
        // 0. A root at s = 0 stands only where the constant term is 0.
        const bool marginal = places->right == 0 && places->axis > 0 && (places->zero == 0 || constant_zero);
        if (marginal)
            if (const auto moved = poles_on_axis(pole_items, reaches, places->axis)) {
                const Value answer = dict_of({{"poles"_key, list_of(*moved)},
                                              {"max_real_part"_key, Value(0.0)},
                                              {"stable"_key, Value(false)},
                                              {"characteristic"_key, shown}});
                if (confirmed(answer)) return answer;
            }
    }
    refuse_unreliable("whether the loop is stable cannot be computed reliably: the largest real part of the "
                      "poles is within the rounding error of double precision of zero");
}

// Per pole z: each term p[i] * z ** (D - i) (D - i on Ints, the power
// uncharged), their sum from the Int 0, its modulus over the sum of the
// terms' moduli (1.0 when that is 0), and the largest such ratio.
Value worst_pole_residual(std::span<const Value> p, const Value& D, std::span<const Value> poles,
                          std::span<const double> typed) {
    using Z = Complex<ChargeEachStep>;
    const Real degree(static_cast<double>(D.small_int()));
    Real worst(0.0);
    std::vector<Z> terms(p.size(), Z(0.0));
    for (const Value& r : poles) {
        const Z z(as_complex(r).as_complex());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Real exponent = degree - Real(static_cast<double>(i));
            terms[i] = Z(real_of(p[i]).x) * power(z, exponent);
        }
        const Real sum = magnitude(running_sum(terms));
        // What the coefficients as typed allow the value at a root of theirs.
        const Real value(std::fmax(0.0, sum.x - slack_at<long double>(typed, z.v)));
        Real scale(0.0);
        for (const Z t : terms) scale = scale + magnitude(t);
        if (scale == Real(0.0)) scale = Real(1.0);
        worst = larger_of(worst, value / scale);
    }
    return Value(worst.x);
}

Value closed_loop_poles_check(const Value& inputs, const Value& outputs) {
    const Value n_norm = as_polynomial(item(inputs, "num"));
    const Value d_norm = as_polynomial(item(inputs, "den"));
    const Value K = get_or(inputs, "K", Value(1.0));
    std::vector<Value> scaled;
    for (const Value& c : *n_norm.as_list().read()) scaled.push_back(K * c);
    // A list of Floats, read in place.
    const Value p_list = as_polynomial(characteristic_polynomial(d_norm, list_of(std::move(scaled))));
    const auto p_items = p_list.as_list().read();
    const std::vector<Value>& p = *p_items;
    const Value D = count(p.size()) - Value(1);
    const std::vector<Value> poles = items_of(item(outputs, "poles"));
    if (!(count(poles.size()) == D)) return Value(1.0);
    std::vector<double> slack = characteristic_slack(*d_norm.as_list().read(), *n_norm.as_list().read(), K.as_float());
    slack.erase(slack.begin(), slack.end() - static_cast<std::ptrdiff_t>(std::min(slack.size(), p.size())));
    const Value worst = worst_pole_residual(p, D, poles, slack);
    std::vector<Value> reals;
    for (const Value& r : poles) reals.push_back(real_part(as_complex(r)));
    const Value m = largest(reals);
    const Value t2 = magnitude(item(outputs, "max_real_part") - m);
    const bool stable = m < Value(0);
    const Value t3(item(outputs, "stable") == Value(stable) ? 0 : 1);
    // Each pole a root is not enough: a root listed twice passes that.
    const Value t4 = pole_list_gap(p, poles, pole_reaches(p, poles, slack));
    Value sum = worst + t2;
    sum = sum + t3;
    return sum + t4;
}

// [SECTION] steady_state_error

Value input_kinds() {
    // Per thread: a Value's count is not atomic, so no thread shares it.
    thread_local const Value kinds = dict_of({{"step"_key, Value(0)}, {"ramp"_key, Value(1)}, {"parabola"_key, Value(2)}});
    return kinds;
}

namespace {

// Zero coefficients at the end of a list: its factors s.
std::int64_t trailing_zeros(const std::vector<Value>& p) {
    std::int64_t n = 0;
    while (count(static_cast<std::size_t>(n)) < count(p.size()) && p[p.size() - 1 - static_cast<std::size_t>(n)] == Value(0))
        n = (Value(n) + Value(1)).as_int();
    return n;
}

// How many roundings Kp = N(0) / D(0) and 1 + Kp carry: the decimals typed
// for N(0) and D(0) read as doubles, the quotient and the sum.
constexpr double kStepErrorRoundings = 4.0;

// 1 / (1 + Kp) for a step, Kp = N(0) / D(0) on the lowest non-zero
// coefficients. Kp near -1 leaves 1 + Kp a small difference that keeps the
// typed coefficients' rounding, magnified: where the doubles' bound says it
// may keep fewer than its own digits, the error is taken on the decimals
// typed, D(0) / (D(0) + N(0)) exactly, and rounded once. That exact work is
// no step of the formula and charges nothing.
Value step_error(const Value& n0, const Value& d0, const Wide& one, const Wide& K) {
    const auto typed = [&] {
        const mpq_class d = typed_fraction(d0.as_float());
        const mpq_class sum = d + typed_fraction(n0.as_float());
        // D(0) + N(0) is the closed loop's constant term: 0 puts a pole at
        // the origin.
        if (sgn(sum) == 0) refuse("the closed loop is not stable, so there is no steady-state error");
        return mpq_class(d / sum);
    };
    const Wide closed = one + K;
    // A sum of 0 in doubles leaves no quotient to take: only the typed
    // value can stand.
    if (is_zero(closed)) return Value(typed_output(typed(), 0.0));
    const double Kp = double_of(K);
    return settled_output(output_of(one / closed, "the steady-state error", ""), 1.0, -Kp, std::fabs(Kp),
                          kStepErrorRoundings, typed);
}

// A loop that is not stable as typed may be so only through a factor that N
// and D share: D + N keeps its roots, which G = N / D cancels. Where the
// loop with that factor cancelled is stable, and only there, the refusal
// says so, as the margins do; a constant N shares no factor. The exact work
// is a refusal's and charges nothing.
[[noreturn]] void refuse_not_stable(const std::vector<Value>& num, const std::vector<Value>& den) {
    if (num.size() > 1) {
        const auto factor = typed_shared_factor(doubles_of(num), doubles_of(den));
        if (factor && factor->shared.degree > 0 && factor->cancelled.right == 0 && factor->cancelled.axis == 0) {
            const RootPlaces& f = factor->shared;
            const std::string where = f.zero > 0   ? "at s = 0"
                                      : f.axis > 0 ? "on the imaginary axis"
                                                   : "in the right half-plane";
            refuse("N(s) and D(s) share a factor with a root " + where +
                   ", which D(s) + N(s) keeps though the loop is stable once the factor is cancelled: cancel the "
                   "factor from both and ask again");
        }
    }
    refuse("the closed loop is not stable, so there is no steady-state error");
}

}  // namespace

Value steady_state_error(std::span<const Value> args) {
    const auto [num_list, den_list] = validate_transfer_function(args[0], args[1]);
    const Value& input = args[2];
    const Value characteristic = as_polynomial(characteristic_polynomial(den_list, num_list));
    const std::vector<Value> p = items_of(characteristic);
    // A constant G leaves D + N a constant: no closed-loop pole to judge.
    if (count(p.size()) < Value(2)) refuse("the closed-loop characteristic polynomial has no roots");
    // Stability is decided from the Routh array of D + N with the rounding
    // error of each entry, never against a margin: the poles may lie at
    // any distance from the axis, at any time scale.
    Verdict verdict = hurwitz(items_of(den_list), items_of(num_list), 1.0, p);
    // Too close to call in double precision: exact arithmetic on the
    // coefficients as typed decides.
    if (verdict == Verdict::Unsure)
        if (const auto places = typed_root_places(items_of(den_list), items_of(num_list), 1.0, p.size() - 1))
            verdict = places->right == 0 && places->axis == 0 ? Verdict::Stable : Verdict::NotStable;
    if (verdict == Verdict::NotStable) refuse_not_stable(items_of(num_list), items_of(den_list));
    if (verdict == Verdict::Unsure)
        refuse_unreliable("whether the closed loop is stable cannot be decided in double precision: an entry of the "
                          "Routh array of D(s) + N(s) lies within the rounding error of its computation, or beyond "
                          "the range of doubles");

    const Value k = vo::unwrap(vo::py_getitem(input_kinds(), input));
    const std::vector<Value> num = items_of(num_list);
    const std::vector<Value> den = items_of(den_list);
    const std::int64_t poles = trailing_zeros(den);
    const std::int64_t zeros = trailing_zeros(num);
    const Value N = Value(poles) - Value(zeros);
    const Value num_r = vo::unwrap(vo::py_slice(num_list, std::nullopt, count(num.size()) .as_int() - zeros, std::nullopt));
    const Value den_r = vo::unwrap(vo::py_slice(den_list, std::nullopt, count(den.size()).as_int() - poles, std::nullopt));
    const Value inf(std::numeric_limits<double>::infinity());
    const bool fewer = N < k;
    if (!fewer && k == N) {
        // The constant and the error with their powers of two apart: both
        // ends are not zero, and a constant below or beyond the doubles
        // leaves an error that may lie inside them. An output outside them
        // is refused by its name.
        const Value n0 = vo::unwrap(vo::py_getitem(num_r, Value(-1)));
        const Value d0 = vo::unwrap(vo::py_getitem(den_r, Value(-1)));
        const Wide K = wide(n0) / wide(d0);
        const Wide one = wide(Value(1.0));
        const Value e =
            k == Value(0) ? step_error(n0, d0, one, K) : output_of(one / K, "the steady-state error", "");
        return dict_of({{"steady_state_error"_key, e},
                        {"error_constant"_key, output_of(K, "the error constant", "")},
                        {"system_type"_key, vo::unwrap(vo::py_float(N))}});
    }
    const Value K = fewer ? Value(0.0) : inf;

    Value e;
    if (k == Value(0)) {
        if (K == inf) {
            e = Value(0.0);
        } else {
            const Value one_plus = Value(1.0) + K;
            e = Value(1.0) / one_plus;
        }
    } else if (K == inf) {
        e = Value(0.0);
    } else if (K == Value(0)) {
        e = Value("infinite");
    } else {
        e = Value(1.0) / K;
    }
    const Value constant = K == inf ? Value("infinite") : K;
    return dict_of({{"steady_state_error"_key, e},
                    {"error_constant"_key, constant},
                    {"system_type"_key, vo::unwrap(vo::py_float(N))}});
}

namespace {

// The coefficients as the decimals typed, lowest power first: the limit is
// then the error for the loop typed, not for its doubles, whose rounding a
// cancelling 1 + Kp magnifies.
std::vector<Value> fractions_reversed(const Value& coefficients) {
    std::vector<Value> out;
    for (const Value& c : items_of(as_polynomial(coefficients))) out.push_back(typed_fraction(c));
    return std::vector<Value>(out.rbegin(), out.rend());
}

std::size_t first_nonzero(const std::vector<Value>& p) {
    for (std::size_t i = 0; i < p.size(); ++i)
        if (!(p[i] == Value(0))) return i;
    vo::throw_py(vo::PyErr::other("StopIteration"));
}

}  // namespace

Value steady_state_error_check(const Value& inputs, const Value& outputs) {
    const std::vector<Value> An = fractions_reversed(item(inputs, "num"));
    const std::vector<Value> Ad = fractions_reversed(item(inputs, "den"));
    const Value k = vo::unwrap(vo::py_getitem(input_kinds(), item(inputs, "input")));
    const std::vector<Value>& P = Ad;
    std::vector<Value> Q;
    for (std::int64_t i = 0; i < k.as_int(); ++i) Q.push_back(vo::unwrap(vo::py_fraction(Value(0))));
    const std::size_t m = std::max(Ad.size(), An.size());
    for (std::size_t i = 0; i < m; ++i) {
        const Value d = i < Ad.size() ? Ad[i] : Value(0);
        const Value n = i < An.size() ? An[i] : Value(0);
        Q.push_back(d + n);
    }
    const std::size_t pd = first_nonzero(P);
    const std::size_t pq = first_nonzero(Q);
    std::optional<Value> expected;
    if (count(pq) < count(pd))
        expected = vo::unwrap(vo::py_fraction(Value(0)));
    else if (pd == pq)
        expected = P[pd] / Q[pq];
    const Value got = item(outputs, "steady_state_error");
    if (!expected) return Value(got == Value("infinite") ? 0.0 : 1.0);
    if (got.is_str()) return Value(1.0);
    const Value exact = vo::unwrap(vo::py_float(*expected));
    const Value gap = magnitude(got - exact);
    // Each error is judged against its own size, a small one too; an exact
    // 0 only as 0. An error below the normal doubles is refused by its name
    // before its check counts.
    return gap / larger_of(Value(DBL_MIN), magnitude(exact));
}

}  // namespace ee
