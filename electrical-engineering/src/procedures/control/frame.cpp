// The control toolkit.
//
// [SECTION] steps
// [SECTION] plain floats
// [SECTION] transfer functions: as_polynomial, polyval, frequency_response,
//           characteristic_polynomial, validate_transfer_function
// [SECTION] roots: poly_roots (Aberth-Ehrlich, Newton-polished)
// [SECTION] crossovers: jw coefficients, products, positive real roots,
//           Newton refinement, the phase- and gain-crossover searches
//
// Every step is a runtime operation in the order the formulas give; where
// the order matters each step has its own name. The loops run on the Float
// and Complex numbers of procedures/real.h and complex_steps.h: step by step,
// or a sweep counted and charged at its end, one kernel either way.
#include "procedures/control/frame.h"

#include "procedures/control/big.h"
#include "procedures/control/complex_steps.h"
#include "procedures/control/exact_roots.h"
#include "procedures/control/inclusion_discs.h"
#include "procedures/typed.h"
#include "procedures/wrapper.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ranges>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include <gmpxx.h>
#include <mpfr.h>

#include "vo/float_error.h"
#include "vo/num.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pyfmt.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"

namespace ee::control {

using vo::Value;
using vo::widened;
namespace math = vo::math;

// [SECTION] steps

std::size_t length_of(const Value& x) {
    const Value n = vo::unwrap(vo::py_len(x));
    return static_cast<std::size_t>(n.as_int());
}

Value get_or(const Value& d, const char* key, const Value& fallback) {
    const std::array<Value, 2> args{Value(key), fallback};
    return vo::unwrap(vo::py_call_method(d, "get", args));
}

// [SECTION] plain floats

Real exp(Real a) { return Real(math::float_exp(a.x)); }
Real sin(Real a) { return Real(math::float_sin(a.x)); }
Real cos(Real a) { return Real(math::float_cos(a.x)); }

Real real_of(const Value& v) {
    VO_ASSERT(v.is_float(), "a plain float step on a value that is not a Float");
    return Real(v.as_float());
}

namespace {

bool all_zero(const std::vector<Value>& p) {
    for (const Value& c : p)
        if (!(c == Value(0))) return false;
    return true;
}

// [0.0] * n, the runtime's list repetition.
Value zeros_list(const Value& n) { return vo::new_list({Value(0.0)}) * n; }

}  // namespace

// [SECTION] transfer functions

namespace {

// A list all of whose items are Floats, read in place.
bool all_floats(const Value& list) {
    if (!list.is_list()) return false;
    for (const Value& c : *list.as_list().read())
        if (!c.is_float()) return false;
    return true;
}

// The items of a list of Floats as doubles, read in place while the list's
// items are held.
auto floats_of(const std::vector<Value>& items) {
    return items | std::views::transform([](const Value& c) { return c.as_float(); });
}

// a + b coefficient by coefficient, both padded with zeros in front to the
// longer length.
std::vector<double> aligned_sum(const std::vector<double>& a, const std::vector<double>& b) {
    const Real a_size(static_cast<double>(a.size()));
    const Real b_size(static_cast<double>(b.size()));
    const Real longer = larger_of(a_size, b_size);
    const Real pad_a = longer - a_size;
    const Real pad_b = longer - b_size;
    charge();  // [0.0] * pad_a
    charge();  // + a
    charge();  // [0.0] * pad_b
    charge();  // + b
    // The padded lists are read where they lie: zeros in front, then the
    // list's own entries.
    const auto skip_a = static_cast<std::size_t>(pad_a.x);
    const auto skip_b = static_cast<std::size_t>(pad_b.x);
    const auto padded = [](const std::vector<double>& x, std::size_t skip, std::size_t i) {
        return i < skip ? 0.0 : x[i - skip];
    };
    std::vector<double> out;
    out.reserve(skip_a + a.size());
    for (std::size_t i = 0; i < skip_a + a.size(); ++i)
        out.push_back((Real(padded(a, skip_a, i)) + Real(padded(b, skip_b, i))).x);
    return out;
}

Value float_list(const std::vector<double>& xs) {
    std::vector<Value> items;
    items.reserve(xs.size());
    for (const double x : xs) items.emplace_back(x);
    return vo::new_list(std::move(items));
}

}  // namespace

std::vector<double> float_items(const Value& list) {
    VO_ASSERT(all_floats(list), "a coefficient list that is not all Floats");
    const auto items = list.as_list().read();
    std::vector<double> out;
    out.reserve(items->size());
    for (const Value& c : *items) out.push_back(c.as_float());
    return out;
}

namespace {

// Where the Floats start after the leading zeros dropped while more than
// one remains, each look's count comparison charged.
std::size_t leading_zeros(const std::vector<Value>& p) {
    std::size_t start = 0;
    for (;;) {
        charge();  // len(p) - start > 1
        if (!(p.size() - start > 1 && p[start].as_float() == 0.0)) break;
        ++start;
    }
    return start;
}

Value from(const std::vector<Value>& p, std::size_t start) {
    return vo::new_list(std::vector<Value>(p.begin() + static_cast<std::ptrdiff_t>(start), p.end()));
}

}  // namespace

// Floats are their own float(), so a list of them is read in place, and
// one with nothing to drop stands for itself: no procedure writes into a
// coefficient list.
Value as_polynomial(const Value& coefficients) {
    if (all_floats(coefficients)) {
        const auto items = coefficients.as_list().read();
        const std::size_t start = leading_zeros(*items);
        return start == 0 ? coefficients : from(*items, start);
    }
    std::vector<Value> p;
    for (const Value& c : items_of(coefficients)) p.push_back(vo::unwrap(vo::py_float(c)));
    return from(p, leading_zeros(p));
}

Value polyval(const Value& p, const Value& x) {
    VO_ASSERT(all_floats(p), "polyval of a list that is not all Floats");
    const auto items = p.as_list().read();
    if (x.is_complex()) return Value(horner(*items, Complex<ChargeEachStep>(x.as_complex())).v);
    return Value(horner(*items, real_of(x)).x);
}

namespace {

// Whether D(jw) is exactly 0 for the Float coefficients and w as they are:
// its parts in rationals, by Horner's rule on s = jw. Measuring charges
// nothing. A w past the doubles is no number to take exactly: false.
template <class Coefficients>
bool vanishes_exactly(const Coefficients& den, double w) {
    if (!std::isfinite(w)) return false;
    const mpq_class at(w);
    mpq_class re(0), im(0);
    for (const auto& item : den) {
        double c = 0.0;
        if constexpr (std::is_convertible_v<decltype(item), double>)
            c = item;
        else
            c = item.as_float();
        if (!std::isfinite(c)) return false;
        // (re + j im)(j w) + c
        const mpq_class next_re = -im * at + mpq_class(c);
        im = re * at;
        re = next_re;
    }
    return re == 0 && im == 0;
}

// G(jw) = N(jw) / D(jw) over Float coefficients. Where no frequency was
// asked for (the margins), a refusal names w 2^k, the frequency in rad/s
// of a search in units s = 2^k u: `named` holds k.
template <class C, class Coefficients>
Complex<C> response_at(const Coefficients& num, const Coefficients& den, Float<C> w,
                       std::optional<int> named = std::nullopt) {
    const Complex<C> s = Complex<C>(vo::PyComplex{0.0, 1.0}) * Complex<C>(w.x);
    const Complex<C> d = horner(den, s);
    // A D(jw) of 0 is a pole on the axis only where it is 0 exactly: beside
    // a pair damped by 1e-300 its parts fall below the doubles instead.
    if (d.v.re == 0.0 && d.v.im == 0.0) {
        const std::string at = frequency_text(w.x, named.value_or(0));
        if (vanishes_exactly(den, w.x))
            refuse(named ? "G(s) has a pole on the imaginary axis at w = " + at + " rad/s"
                         : std::string("G(s) has a pole on the imaginary axis at this frequency"));
        refuse_unreliable("D(jw) falls below the smallest double at w = " + at +
                          " rad/s, so G(jw) cannot be formed in double precision");
    }
    const Complex<C> n = horner(num, s);
    return n / d;
}

}  // namespace

Value frequency_response(const Value& num, const Value& den, const Value& w, std::optional<int> named) {
    VO_ASSERT(all_floats(num) && all_floats(den), "a transfer function list that is not all Floats");
    return Value(response_at(*num.as_list().read(), *den.as_list().read(), real_of(w), named).v);
}

namespace {

// G(jw) with N scaled by 2^k and D by 2^down: G times 2^(k - down).
// Measuring it charges nothing.
template <class Floats>
vo::PyComplex shifted_response(const Floats& n, const Floats& d, double w, int k, int down) {
    // Each coefficient times its power of two as Horner's rule reads it.
    // A product with a normal power of two rounds as ldexp does.
    struct Scaled {
        int by;
        double factor = by >= -1022 && by <= 1023 ? std::ldexp(1.0, by) : 0.0;
        double operator()(double c) const { return factor != 0.0 ? c * factor : std::ldexp(c, by); }
    };
    const auto a = n | std::views::transform(Scaled{k});
    const auto b = d | std::views::transform(Scaled{down});
    vo::PyComplex H{0.0, 0.0};
    (void)units_of([&] { H = response_at(a, b, Float<Counting>(w)).v; });
    return H;
}

template <class Floats>
int exponent_of(const Floats& xs) {
    LargestSize largest;
    for (const double c : xs) largest.add(c);
    return largest.exponent();
}

bool finite_complex(vo::PyComplex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The power of two that brings the largest of xs near 1, or as near as
// keeps each of the others a normal double: one lost below the doubles
// could leave a pair just beside the axis on it, where p(jw) is 0.
template <class Floats>
int unit_shift(const Floats& xs) {
    const NormalShifts shifts = normal_shifts(xs);
    return shifts.any() ? shifts.nearest(-exponent_of(xs)) : -exponent_of(xs);
}

template <class Floats>
std::optional<int> exponent_of_response(const Floats& n, const Floats& d, double w) {
    // N in units of its own largest coefficient, for the size of G.
    const int up = unit_shift(n);
    const int down = unit_shift(d);
    const vo::PyComplex rough = shifted_response(n, d, w, up, down);
    if (!finite_complex(rough) || (rough.re == 0.0 && rough.im == 0.0)) return std::nullopt;
    int e = 0;
    std::frexp(std::hypot(rough.re, rough.im), &e);
    return e - up + down;
}

}  // namespace

std::optional<int> response_exponent(const Value& num, const Value& den, const Value& w) {
    const auto n = num.as_list().read();
    const auto d = den.as_list().read();
    return exponent_of_response(floats_of(*n), floats_of(*d), w.as_float());
}

Value characteristic_polynomial(const Value& a, const Value& b) {
    return float_list(aligned_sum(float_items(a), float_items(b)));
}

std::pair<Value, Value> validate_transfer_function(const Value& num_in, const Value& den_in) {
    const Value num = as_polynomial(num_in);
    const Value den = as_polynomial(den_in);
    // Both lists are as_polynomial's Floats, read in place.
    const auto n = num.as_list().read();
    const auto d = den.as_list().read();
    if (all_zero(*d)) refuse("the denominator must not be zero");
    if (all_zero(*n)) refuse("the numerator must not be zero");
    if (Real(static_cast<double>(d->size())) < Real(static_cast<double>(n->size())))
        refuse("the transfer function must be proper (numerator degree <= denominator degree)");
    charge();  // num + den
    for (const auto* list : {&*n, &*d})
        for (const Value& c : *list)
            if (!std::isfinite(c.as_float())) refuse("coefficients must be finite");
    return {num, den};
}

// [SECTION] roots

namespace {

using vo::PyComplex;

bool is_zero(PyComplex a) { return a.re == 0.0 && a.im == 0.0; }

[[gnu::noinline, noreturn]] void throw_error(vo::PyErr error) { vo::throw_py(std::move(error)); }

// Both parts at most 2^500: squares and moduli stay far from overflow.
bool moderate(PyComplex a) { return std::fabs(a.re) <= 0x1p500 && std::fabs(a.im) <= 0x1p500; }

// max(step_max, size_of(w) / max(floor, size_of(z))): one root's part of the
// test that ends the sweeps, in the runtime's order. size_of is abs, or the
// square of abs where the squares stand in for the moduli at the same units.
template <class C, class Size>
Float<C> larger_step(Float<C> step_max, Complex<C> z, Complex<C> w, Float<C> floor, Size size_of) {
    const Float<C> size = larger_of(floor, size_of(z));
    const Float<C> w_size = size_of(w);
    const Float<C> relative = w_size / size;
    return larger_of(step_max, relative);
}

// One Aberth-Ehrlich sweep over the roots; true when it ends the iteration,
// the largest step below 1e-16 of its root's size, or of floor where the
// root is smaller. max never takes a NaN
// ratio, so a NaN step never holds the iteration up. Where no modulus can
// overflow, the squares decide a root's part of the test as the moduli
// would (step_below_limit), at the units of larger_step, without two
// moduli per root.
template <class C>
bool aberth_sweep(const std::vector<double>& m, const std::vector<double>& mp, std::vector<PyComplex>& z,
                  double floor) {
    using Z = Complex<C>;
    using F = Float<C>;
    F step_max(0.0);
    bool small = true;
    const std::size_t degree = z.size();
    for (std::size_t i = 0; i < degree; ++i) {
        const Z at(z[i]);
        const Z p = horner(m, at);
        if (is_zero(p.v)) continue;
        const Z d = horner(mp, at);
        const Z r = !is_zero(d.v) ? p / d : p * Z(0.001);
        Z s(0.0);
        for (std::size_t k = 0; k < degree; ++k) {
            if (k == i || (z[k].re == z[i].re && z[k].im == z[i].im)) continue;
            const Z gap = at - Z(z[k]);
            const Z term = Z(1.0) / gap;
            s = s + term;
        }
        const Z rs = r * s;
        const Z denominator = Z(1.0) - rs;
        const Z w = r / denominator;
        const Z moved = at - w;
        z[i] = moved.v;
        if (moderate(moved.v) && moderate(w.v) && floor >= 0x1p-250) {
            // Every root's test is paid, also after one that has not converged.
            const bool below = step_below_limit<C>(moved.v, w.v, floor);
            small = small && below;
        } else {
            step_max = larger_step(step_max, moved, w, F(floor), [](Z a) { return magnitude(a); });
        }
    }
    const bool below = step_max < F(1e-16);
    return small && below;
}

// Up to `sweeps` sweeps, each counted and charged at its end, until one
// ends the iteration. A sweep depends on the points alone, so once one
// leaves them exactly where they stood p sweeps before (p at most
// kLongestCycle), every later sweep repeats one of those p bit for bit:
// each is then charged its units in turn, as it would be when run, and the
// points taken where the last of them would leave them. Such a cycle comes
// only once the points have converged, so the first sweeps are not kept.
constexpr int kLongestCycle = 8;
constexpr int kFirstKept = 8;

void run_sweeps(const std::vector<double>& m, const std::vector<double>& mp, std::vector<PyComplex>& z,
                double floor, int sweeps) {
    // The points after each of the last kLongestCycle + 1 sweeps and what
    // each sweep charged, at sweep % kKept.
    constexpr std::size_t kKept = kLongestCycle + 1;
    const std::size_t degree = z.size();
    std::vector<PyComplex> kept;
    std::array<std::uint64_t, kKept> units{};
    const auto points = [&](int sweep) {
        return kept.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(sweep) % kKept * degree);
    };
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        std::uint64_t spent = 0;
        const bool done = counted_stretch([&] {
            const bool small = aberth_sweep<Counting>(m, mp, z, floor);
            spent = Counting::units;
            return small;
        });
        if (done) return;
        if (sweep < kFirstKept) continue;
        if (kept.empty()) kept.resize(kKept * degree);
        std::copy(z.begin(), z.end(), points(sweep));
        units[static_cast<std::size_t>(sweep) % kKept] = spent;
        for (int p = 1; p <= kLongestCycle && sweep - p >= kFirstKept; ++p) {
            if (std::memcmp(&*points(sweep - p), z.data(), degree * sizeof(PyComplex)) != 0) continue;
            // Sweep sweep + j repeats sweep sweep - p + 1 + (j - 1) % p.
            for (int later = sweep + 1; later < sweeps; ++later)
                ChargeEachStep::take(units[static_cast<std::size_t>(sweep - p + 1 + (later - sweep - 1) % p) % kKept]);
            const auto last = points(sweep - p + (sweeps - 1 - sweep) % p);
            std::copy(last, last + static_cast<std::ptrdiff_t>(degree), z.begin());
            return;
        }
    }
}

// Two Newton steps on each root.
template <class C>
void polish(const std::vector<double>& m, const std::vector<double>& mp, std::vector<PyComplex>& z) {
    using Z = Complex<C>;
    for (PyComplex& root : z)
        for (int step_count = 0; step_count < 2; ++step_count) {
            const Z at(root);
            const Z d = horner(mp, at);
            if (is_zero(d.v)) continue;
            const Z value = horner(m, at);
            const Z step = value / d;
            root = (at - step).v;
        }
}

// cmath.exp(z). On the imaginary axis e^0 is 1.0, so the parts are cos and
// sin of the phase alone, and one sincos gives their bits. The start
// points' phases depend on the degree alone and recur from one call to the
// next, and a sincos costs more than the rest of a start point: each
// thread keeps the turns it made last, by the bits of their phase.
PyComplex turn_by(PyComplex z) {
    if (z.re == 0.0 && std::isfinite(z.im)) {
        struct Kept {
            std::uint64_t phase = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
            PyComplex turn{0.0, 0.0};
        };
        static thread_local std::array<Kept, 64> kept{};
        const auto phase = std::bit_cast<std::uint64_t>(z.im);
        Kept& slot = kept[(phase ^ (phase >> 17) ^ (phase >> 35)) % kept.size()];
        if (slot.phase == phase) return slot.turn;
        double sine = 0.0;
        double cosine = 0.0;
        ::sincos(z.im, &sine, &cosine);
        slot = {phase, {cosine, sine}};
        return slot.turn;
    }
    auto turned = vo::cmath_exp(z);
    if (!turned) [[unlikely]] throw_error(std::move(turned.error()));
    return *turned;
}

// One circle of start points: its radius's natural logarithm and how many
// points lie on it.
struct StartCircle {
    double log_radius;
    std::size_t points;
};

// The circles of the Newton polygon of the monic m: the upper convex hull
// of the points (i, log |m_i|), each of its segments from i to k a circle
// of radius (|m_i| / |m_k|)^(1/(k - i)) with k - i points, the sizes of
// the roots in its stretch. Measuring them charges nothing.
std::vector<StartCircle> newton_polygon(const std::vector<double>& m) {
    std::vector<std::size_t> hull;
    std::vector<double> heights(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) heights[i] = std::log(std::fabs(m[i]));
    const auto height = [&](std::size_t i) { return heights[i]; };
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == 0.0) continue;
        while (hull.size() >= 2) {
            const std::size_t a = hull[hull.size() - 2];
            const std::size_t b = hull.back();
            // Drop b when it lies on or below the line from a to i.
            const double cross = (height(b) - height(a)) * static_cast<double>(i - a) -
                                 (height(i) - height(a)) * static_cast<double>(b - a);
            if (cross > 0.0) break;
            hull.pop_back();
        }
        hull.push_back(i);
    }
    std::vector<StartCircle> out;
    for (std::size_t j = 0; j + 1 < hull.size(); ++j) {
        const std::size_t span = hull[j + 1] - hull[j];
        out.push_back({(height(hull[j + 1]) - height(hull[j])) / static_cast<double>(span), span});
    }
    return out;
}

}  // namespace

// Where the ratio of the squares is 2% or more away from 1e-32 it decides
// the test as the moduli do: its few roundings and the moduli's are far
// inside 2%, and an underflowing square is far below the limit. The ratio
// is larger_step's, for this root alone, and pays its units.
template <class C>
bool step_below_limit(PyComplex z, PyComplex w, double floor) {
    const auto square = [](Complex<C> a) { return Float<C>(a.v.re * a.v.re + a.v.im * a.v.im); };
    const Float<C> ratio =
        larger_step(Float<C>(0.0), Complex<C>(z), Complex<C>(w), Float<C>(floor * floor), square);
    if (ratio.x < 0.98e-32) return true;
    if (ratio.x > 1.02e-32) return false;
    const double z_size = *vo::cmath_abs(z);
    const double size = floor < z_size ? z_size : floor;
    const double relative = *vo::cmath_abs(w) / size;
    return relative < 1e-16;
}

template bool step_below_limit<Counting>(PyComplex z, PyComplex w, double floor);

namespace {

// The derivative's coefficients, highest power first: entry i is p[i] times
// n - i, n the degree; [0.0] where p has no power of s. Charges the degree,
// then each power and product.
std::vector<double> poly_derivative(std::span<const double> p) {
    charge();  // n = len(p) - 1
    const Real n(static_cast<double>(p.size()) - 1.0);
    if (p.size() < 2) return {0.0};
    std::vector<double> out(p.size() - 1);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Real power = n - Real(static_cast<double>(i));
        out[i] = (Real(p[i]) * power).x;
    }
    return out;
}

}  // namespace

// The zero roots are split off first (the count comparisons and sums on
// Ints charged as such); then the monic m and its derivative mp, the start
// on a circle of radius |m_n| ** (1/n) turned by 0.4, up to 800 sweeps and
// two Newton steps per root; the power and the exponentials are uncharged.
// Each sweep and the polish are counted and charged at their end.
Value poly_roots(const Value& coefficients) {
    const Value polynomial = as_polynomial(coefficients);
    const auto a = polynomial.as_list().read();
    charge();  // len(a) < 2
    if (a->size() < 2) return vo::new_list({});
    std::size_t size = a->size();
    std::size_t zeros = 0;
    for (;;) {
        charge();  // len(a) > 1
        if (!(size > 1 && (*a)[size - 1].as_float() == 0.0)) break;
        --size;
        charge();  // zeros + 1
        ++zeros;
    }
    charge();  // n = len(a) - 1
    const std::size_t degree = size - 1;
    if (degree == 0) return zeros_list(count(zeros));
    const Real n(static_cast<double>(degree));
    const Real lead((*a)[0].as_float());
    std::vector<double> m(size);
    for (std::size_t i = 0; i < size; ++i) m[i] = (Real((*a)[i].as_float()) / lead).x;
    const std::vector<double> mp = poly_derivative(m);
    const Real exponent = Real(1.0) / n;
    double R = vo::unwrap(vo::float_pow(std::fabs(m.back()), exponent.x)).as_float();
    if (R == 0.0) R = 1.0;
    // The points start on one circle of radius R, the geometric mean of the
    // roots' sizes. Where the roots' sizes spread beyond the precision of
    // doubles, a point on that circle is too far from either end for the
    // corrections to keep a digit (1 - r s rounds to 0), so the points start
    // instead on the circles of the Newton polygon, near the roots' sizes.
    // A circle's log radius is a difference of two coefficients' logs over
    // their distance: where the coefficients' binary exponents lie within
    // 24 of each other, the radii lie within 2^50 of each other and the
    // polygon is not drawn. A coefficient that left the doubles still
    // draws it, as before.
    double least = HUGE_VAL;
    double most = 0.0;
    bool unordered = false;
    for (const double c : m)
        if (c != 0.0) {
            unordered = unordered || !std::isfinite(c);
            least = std::min(least, std::fabs(c));
            most = std::max(most, std::fabs(c));
        }
    // No circles stand for the one circle of radius R.
    std::vector<StartCircle> circles;
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    if (unordered || vo::frexp_exponent(most) - vo::frexp_exponent(least) > 24) circles = newton_polygon(m);
    for (const StartCircle& c : circles) {
        low = std::min(low, c.log_radius);
        high = std::max(high, c.log_radius);
    }
    if (!(high - low > 53 * std::log(2.0))) circles.clear();
    const bool one_circle = circles.empty();
    using Z = Complex<ChargeEachStep>;
    const Real two_pi = Real(2.0) * Real(3.141592653589793);
    std::vector<PyComplex> z;
    z.reserve(degree);
    for (std::size_t ring = 0; ring < (one_circle ? 1 : circles.size()); ++ring) {
        const double radius = one_circle ? R : std::exp(circles[ring].log_radius);
        const std::size_t count = one_circle ? degree : circles[ring].points;
        const Real points(static_cast<double>(count));
        for (std::size_t k = 0; k < count; ++k) {
            const Real turn = two_pi * Real(static_cast<double>(k));
            const Real share = turn / points;
            const Real theta = share + Real(0.4);
            const Z jtheta = Z(PyComplex{0.0, 1.0}) * Z(theta.x);
            z.push_back((Z(radius) * Z(turn_by(jtheta.v))).v);
        }
    }

    // A step is small against the root's size, or against the size of the
    // smallest roots where that is below 1: small roots converge as far as
    // large ones, whatever the units of s.
    const double floor = one_circle ? std::min(1.0, R) : std::clamp(std::exp(low), 0x1p-1022, 1.0);
    run_sweeps(m, mp, z, floor, 800);
    counted_stretch([&] { polish<Counting>(m, mp, z); });

    std::vector<Value> out;
    out.reserve(degree + zeros);
    for (const PyComplex root : z) out.push_back(Value(root));
    charge();  // [0.0] * zeros
    charge();  // the concatenation
    for (std::size_t i = 0; i < zeros; ++i) out.emplace_back(0.0);
    return vo::new_list(std::move(out));
}

namespace {

// The digits of the wider numbers that the certificate retries in, those
// of x87's extended precision that it has always been taken to, their
// exponent kept apart so that nothing here leaves their range.
constexpr int kWideBits = 64;

// How close a root's disc must hold each part a user reads: a part within
// this of itself as shown is within OWN_DIGITS of itself as typed, with
// room for the rounding of a pair's mean.
constexpr double kPartCloseness = 0.9 * OWN_DIGITS;

// A root's share of the tidy step's near-real test, as tidy_roots makes it.
bool near_real(PyComplex z) {
    // |z| lies between its larger part and sqrt(2) times it: a part above
    // 1.5e-9 of that is far from the axis without it.
    if (std::fabs(z.im) > 1.5e-9 * std::fmax(0x1p-1022, std::fmax(std::fabs(z.re), std::fabs(z.im)))) return false;
    return std::fabs(z.im) <= 1e-9 * std::fmax(0x1p-1022, std::hypot(z.re, z.im));
}

// The roots that poly_roots found for p, certified for the polynomial as
// typed by their inclusion discs in doubles or wider numbers, each within
// 1e-10 of its size, and by `closeness` each part that the tidy step shows
// within kPartCloseness of that part; or false, the roots left as they
// were. The slack of each coefficient is its distance from the one typed.
// The certified roots stay as found, the real ones with imaginary part 0; a pair that the tidy
// step would split into a real root and a complex one is made an exact
// conjugate pair first.
bool certify(const std::vector<Value>& p, const std::vector<double>& slack, std::vector<Value>& roots,
             const TypedPolynomial& typed, RootCloseness closeness) {
    const std::size_t n = p.size() - 1;
    VO_ASSERT(slack.size() >= p.size(), "a slack list shorter than its polynomial");
    if (roots.size() != n) return false;
    // Leading coefficients dropped as zero are zero as typed only when
    // formed exactly.
    const std::size_t dropped = slack.size() - p.size();
    for (std::size_t i = 0; i < dropped; ++i)
        if (slack[i] != 0.0) return false;
    std::size_t zeros = 0;
    bool exact_zeros = true;
    while (zeros < n && p[n - zeros].as_float() == 0.0) {
        exact_zeros = exact_zeros && slack[dropped + n - zeros] == 0.0;
        ++zeros;
    }
    if (!exact_zeros) {
        const auto typed_zeros = typed_low_zeros(typed, zeros);
        if (!typed_zeros || !*typed_zeros) return false;
    }
    const std::size_t d = n - zeros;
    std::vector<Point<double>> z;
    z.reserve(d);
    for (std::size_t i = 0; i < d; ++i) {
        if (!roots[i].is_complex()) return false;
        const PyComplex c = roots[i].as_complex();
        if (!std::isfinite(c.re) || !std::isfinite(c.im)) return false;
        z.push_back({c.re, c.im});
    }
    const auto found = [&](std::size_t i) { return roots[i].as_complex(); };
    // A complex root's real part, and its imaginary part unless the tidy
    // step drops it, within the closeness of themselves.
    const auto parts_held = [&]<class Number>(const Discs<Number>& discs, Number close) {
        if (closeness == RootCloseness::Size) return true;
        for (std::size_t i = 0; i < d; ++i) {
            const std::size_t j = discs.partner[i];
            if (j == d) continue;
            using std::fabs;
            const Number reach = discs.radius[i] / close;
            if (!(reach <= fabs(Number(found(i).re)))) return false;
            const bool shown_real = near_real(found(i)) && near_real(found(j));
            if (!shown_real && !(reach <= fabs(Number(found(i).im)))) return false;
        }
        return true;
    };
    const std::span<const double> loose(slack.data() + dropped, d + 1);
    std::vector<double> coefficients;
    coefficients.reserve(d + 1);
    for (std::size_t i = 0; i <= d; ++i) coefficients.push_back(p[i].as_float());
    // In doubles first; where their rounding is too coarse for the discs,
    // or a step leaves their range, in 64-bit MPFR numbers, whose range
    // nothing here leaves. An overflow in the doubles only refuses their
    // discs: the run's flag stays as it was.
    auto discs = with_flag_kept([&] {
        return inclusion_discs<double>(coefficients, loose, z,
                                       {.unit = 0x1p-53, .closeness = 1e-10, .guard = 1.0 + 1e-12, .floor = DBL_MIN});
    });
    if (discs && !parts_held(*discs, kPartCloseness)) return false;
    if (!discs) {
        const Big::Precision scope(kWideBits);
        std::vector<Big> wide;
        std::vector<Big> wide_slack;
        std::vector<Point<Big>> wide_z;
        for (std::size_t i = 0; i <= d; ++i) {
            wide.emplace_back(coefficients[i]);
            wide_slack.emplace_back(loose[i]);
        }
        for (const Point<double>& w : z) wide_z.push_back({Big(w.re), Big(w.im)});
        const DiscRules<Big> rules{.unit = Big(std::ldexp(1.0, -kWideBits)),
                                   .closeness = Big("1e-10"),
                                   .guard = Big(1.0) + Big("1e-12")};
        const auto wide_discs = inclusion_discs<Big>(wide, wide_slack, wide_z, rules);
        if (!wide_discs || !parts_held(*wide_discs, Big(kPartCloseness))) return false;
        discs = Discs<double>{{}, wide_discs->partner};
    }
    const std::vector<std::size_t>& partner = discs->partner;
    // The tidy step pairs each root above the axis with the nearest below.
    const auto gap = [&](std::size_t lower, std::size_t upper) {
        return std::hypot(found(lower).re - found(upper).re, found(lower).im + found(upper).im);
    };
    for (std::size_t i = 0; i < d; ++i) {
        const std::size_t j = partner[i];
        if (j == d || !(found(i).im > 0.0)) continue;
        const double partner_gap = gap(j, i);
        for (std::size_t k = 0; k < d; ++k)
            if (k != j && partner[k] != d && found(k).im < 0.0 && !(partner_gap < gap(k, i))) return false;
    }
    // Certified: the roots are made what the certificate says, each pair
    // at once, as its mean is the same from either side: sums commute, and
    // the imaginary parts' difference changes only its sign.
    for (std::size_t i = 0; i < d; ++i) {
        const std::size_t j = partner[i];
        if (j == d) {
            roots[i] = Value(PyComplex{found(i).re, 0.0});
            continue;
        }
        if (j < i || near_real(found(i)) == near_real(found(j))) continue;
        const double re = (found(i).re + found(j).re) / 2;
        const double im = (found(i).im - found(j).im) / 2;
        roots[i] = Value(PyComplex{re, im});
        roots[j] = Value(PyComplex{re, -im});
    }
    return true;
}

}  // namespace

Value certified_roots(const Value& p, const std::vector<double>& slack, const TypedPolynomial& typed,
                      const char* too_large, RootCloseness closeness) {
    vo::PyResult found = vo::run_body([&] { return poly_roots(p); });
    if (found) {
        // The list is poly_roots' own, held nowhere else: certified, it is
        // handed on as amended.
        if (certify(*p.as_list().read(), slack, *found->as_list().write(), typed, closeness)) return std::move(*found);
    } else if (found.error().kind != vo::PyErrKind::ZeroDivision && found.error().kind != vo::PyErrKind::Overflow) {
        vo::throw_py(found.error());
    }
    const auto exact = certified_typed_roots(typed, closeness);
    if (!exact) refuse_unreliable(too_large);
    std::vector<Value> out;
    for (const PyComplex z : exact->roots) out.push_back(Value(z));
    for (std::size_t i = 0; i < exact->zeros; ++i) out.emplace_back(0.0);
    return vo::new_list(std::move(out));
}

// [SECTION] crossovers

// n = len(p) - 1 and each power n - i on Ints; the powers of j uncharged.
std::vector<PyComplex> poly_jw_coefficients(const Value& p) { return poly_jw_coefficients(float_items(p)); }

std::vector<PyComplex> poly_jw_coefficients(std::span<const double> c) {
    using Z = Complex<ChargeEachStep>;
    const Real n = Real(static_cast<double>(c.size())) - Real(1.0);
    std::vector<PyComplex> out;
    out.reserve(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Real exponent = n - Real(static_cast<double>(i));
        const Z turn = power(Z(PyComplex{0.0, 1.0}), exponent);
        out.push_back((Z(c[i]) * turn).v);
    }
    return out;
}

std::vector<PyComplex> conjugates(const std::vector<PyComplex>& xs) {
    std::vector<PyComplex> out;
    out.reserve(xs.size());
    for (const PyComplex c : xs) out.push_back({c.re, -c.im});
    return out;
}

// The entries start as the Floats of [0.0] * (len(a) + len(b) - 1), which
// become complex as the runtime's += promotes them; each pair charges its
// index i + k, its product and its +=.
std::vector<PyComplex> poly_mul(const std::vector<PyComplex>& a, const std::vector<PyComplex>& b) {
    using Z = Complex<ChargeEachStep>;
    const Real size = Real(static_cast<double>(a.size())) + Real(static_cast<double>(b.size()));
    const Real entries = size - Real(1.0);
    charge();  // [0.0] * entries
    std::vector<PyComplex> out(entries.x < 1.0 ? 0 : static_cast<std::size_t>(entries.x), PyComplex{0.0, 0.0});
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < b.size(); ++k) {
            const auto at = static_cast<std::size_t>((Real(static_cast<double>(i)) + Real(static_cast<double>(k))).x);
            const Z product = Z(a[i]) * Z(b[k]);
            out[at] = (Z(out[at]) + product).v;
        }
    return out;
}

namespace {

// The positive real ones among roots, as positive_real_roots keeps them.
// The roots are Complex, or Float zeros. The kept real parts all exceed
// the floor, so none is a NaN and equal ones are equal as Values: any
// sort orders them as the runtime's stable list sort does, and its
// comparisons of Floats charge nothing. `merged`, where given, counts the
// roots merged into a neighbour.
Value positive_real(const Value& roots, std::size_t* merged = nullptr) {
    std::vector<double> out;
    for (const Value& r : *roots.as_list().read()) {
        const Complex<ChargeEachStep> z(r.is_complex() ? r.as_complex() : PyComplex{r.as_float(), 0.0});
        // abs(z) is free, as in the runtime: taken once for both tests, and
        // only where it tells. On the real axis it is |re|; on or left of
        // the imaginary axis the first test fails for any size. Where abs
        // could overflow, it is taken, as the runtime would fail there.
        const bool untold = (z.v.im == 0.0 || z.v.re <= 0.0) && moderate(z.v);
        const Real modulus = untold ? Real(std::fabs(z.v.re)) : magnitude(z);
        const Real floor = Real(POSITIVE_ROOT_FLOOR) * modulus;
        if (!(floor < Real(z.v.re))) continue;
        const Real size = larger_of(modulus, Real(1e-300));
        const Real limit = Real(REAL_ROOT_TOLERANCE) * size;
        if (magnitude(Real(z.v.im)) <= limit) out.push_back(z.v.re);
    }
    std::sort(out.begin(), out.end());
    std::vector<Value> uniq;
    uniq.reserve(out.size());
    for (const double w : out) {
        if (uniq.empty()) {
            uniq.emplace_back(w);
            continue;
        }
        const Real gap = Real(w) - Real(uniq.back().as_float());
        const Real tolerance = Real(ROOT_MERGE_TOLERANCE) * Real(w);
        if (magnitude(gap) > tolerance) uniq.emplace_back(w);
        else if (merged) ++*merged;
    }
    return vo::new_list(std::move(uniq));
}

}  // namespace

Value positive_real_roots(const Value& p) { return positive_real(poly_roots(p)); }

namespace {

// Newton steps by central differences, for runtime values and for plain
// floats alike.
template <class Number, class F>
Number newton_refine(const F& f, Number x) {
    for (int step_count = 0; step_count < NEWTON_MAX_STEPS; ++step_count) {
        const Number h = Number(NEWTON_STEP_FACTOR) * x;
        const Number fx = f(x);
        const Number f1 = f(x + h);
        const Number f2 = f(x - h);
        const Number rise = f1 - f2;
        const Number run = Number(2) * h;
        const Number d = rise / run;
        if (d == Number(0)) return x;
        const Number step = fx / d;
        const Number x_new = x - step;
        if (x_new <= Number(0)) return x;
        const Number stop = Number(NEWTON_STOP_FACTOR) * x;
        if (magnitude(step) <= stop) return x_new;
        x = x_new;
    }
    return x;
}

}  // namespace

namespace {

// G(jw) of one transfer function in a margin's search, over its Float
// coefficients read once and held by the caller, in units s = 2^k u.
class PlainResponse {
public:
    PlainResponse(std::span<const double> num, std::span<const double> den, int k = 0)
        : num_(num), den_(den), k_(k) {}

    template <class C>
    Complex<C> at(Float<C> w) const { return response_at(num_, den_, w, k_); }
    Complex<ChargeEachStep> operator()(Real w) const { return at(w); }
    std::span<const double> num() const { return num_; }
    std::span<const double> den() const { return den_; }

private:
    std::span<const double> num_, den_;
    int k_;
};

// The rounding bound of Horner's rule for p at s = jw, relative to |p(jw)|:
// a step multiplies by jw and adds a coefficient, a few roundings each.
template <class Floats>
double horner_rounding(const Floats& p, double w) {
    double size = 0.0;
    for (const double c : p) size = size * std::fabs(w) + std::fabs(c);
    PyComplex value{0.0, 0.0};
    (void)units_of([&] { value = horner(p, Complex<Counting>(PyComplex{0.0, w})).v; });
    const double at = std::hypot(value.re, value.im);
    return 4.0 * static_cast<double>(p.size() + 1) * 0x1p-53 * size / at;
}

template <class Floats>
double rounding_of(const Floats& num, const Floats& den, double w) {
    // Smith's division and the modulus add a few roundings of G itself.
    return horner_rounding(num, w) + horner_rounding(den, w) + 16 * 0x1p-53;
}

}  // namespace

double response_rounding(const Value& num, const Value& den, double w) {
    const auto n = num.as_list().read();
    const auto d = den.as_list().read();
    return rounding_of(floats_of(*n), floats_of(*d), w);
}

namespace {

// sin of the phase of G(jw): zero where G is real, whatever the loop gain.
// `scaled` where N was scaled so that |G| is near 1 at the crossover.
Real gain_margin_target(const PlainResponse& G, Real w, bool scaled) {
    const Real im(G(w).v.im);
    const Real size = magnitude(G(w));
    // Still G can fall below the doubles within a step of the crossover,
    // where its phase is lost; scaled, G itself may not, but it falls by
    // more than the doubles span below 1.
    if (size == Real(0) && scaled)
        refuse_unreliable("|G(jw)| falls by more than 300 decades between a phase crossover and the refinement's "
                          "steps beside it, past the range of double precision, so its phase cannot be followed "
                          "there");
    if (size == Real(0))
        refuse_unreliable("G(jw) falls below the smallest double within a part in 1e7 of a phase crossover, so "
                          "its phase cannot be followed there");
    return im / size;
}

// |G(jw)| - 1.
Real phase_margin_target(const PlainResponse& G, Real w) { return magnitude(G(w)) - Real(1.0); }

}  // namespace

namespace {

// Whether p(jw) is small enough, against the sizes of its terms, that p
// may vanish at the root as typed that w stands for: a certified root lies
// within 1e-10 of its size of that root, which moves p(jw) by at most 1e-10
// of the sizes of its terms for each power of s, twelve at most, and the
// rounding of p(jw) adds far less. Only a screen: p as typed decides. The
// steps are 1j * w, the sizes' Horner sum, the limit, p(jw) and the
// comparison, paid through C; the sizes of the terms are the coefficients'
// abs, free as in the runtime.
template <class C, class Coefficients>
bool vanishes_at(const Coefficients& p, double w) {
    const Complex<C> s = Complex<C>(PyComplex{0.0, 1.0}) * Complex<C>(w);
    const auto sizes = p | std::views::transform([](const auto& c) { return std::fabs(coefficient_value(c)); });
    const Float<C> size = horner(sizes, Float<C>(w));
    const Float<C> limit = size * Float<C>(1e-8);
    const Complex<C> at = horner(p, s);
    return magnitude(at) <= limit;
}

// The same of a list of Floats, read in place, each step charged as the
// phase-crossover search takes it.
bool vanishes_at(const Value& p, const Value& w) {
    VO_ASSERT(all_floats(p), "a coefficient list that is not all Floats");
    return vanishes_at<ChargeEachStep>(*p.as_list().read(), w.as_float());
}

// A pole of G on the imaginary axis at w = `at` rad/s, where N vanishes too
// when `zero`: refused by name. Nothing when there is none.
void refuse_axis_pole(bool pole, bool zero, const std::string& at) {
    if (pole && zero)
        refuse("N(s) and D(s) share a factor that vanishes on the imaginary axis at w = " + at +
               " rad/s, so G(jw) is 0/0 there: cancel the factor from both and ask again");
    if (pole) refuse("G(s) has a pole on the imaginary axis at w = " + at + " rad/s");
}

// A root of a crossover polynomial where N(jw) or D(jw) may vanish may be
// a zero or a pole of G on the imaginary axis rather than a crossover: the
// phase jumps by 180 degrees there instead of passing -180, and |G| falls
// to 0 or grows without bound. Rounding alone cannot tell such a root from
// one just beside the axis, so N and D as typed decide it exactly, at the
// root as typed that w 2^k stands for; where that work gives up, the
// answer is refused in words. The lists are those typed: N and D scaled by
// powers of two have other shortest decimals. Where both vanish there, a
// factor common to N and D cancels. Each refusal names the frequency: a
// margin has none of its own.
void refuse_axis_root_at(TypedPolynomial::Form form, const Value& typed_num, const Value& typed_den, const Value& w,
                         int k) {
    const auto axis = axis_roots_at(form, float_items(typed_num), float_items(typed_den), w.as_float(), k);
    const std::string at = frequency_text(w.as_float(), k);
    if (!axis)
        refuse_unreliable("whether G(s) has a zero or a pole on the imaginary axis near w = " + at +
                          " rad/s cannot be decided: " +
                          edge_cause(form == TypedPolynomial::Form::PhaseCrossover ? "phase crossover" : "gain crossover",
                                     w.as_float(), k, axis.error()));
    refuse_axis_pole(axis->pole, axis->zero, at);
    if (axis->zero)
        refuse("G(s) has a zero on the imaginary axis at w = " + at +
               " rad/s, where its phase jumps by 180 degrees");
}

// N times 2^-e where |G(jw)| is near 2^e beyond 2^64 or below 2^-64: G
// keeps its phase and its digits, and no step of a refinement near w
// leaves the doubles, even where |G| falls by hundreds of decades within
// the refinement's step (a lightly damped pair at 3e84 rad/s). N itself
// elsewhere, or where a scaled coefficient would leave the normal doubles.
// Like a change of units it charges nothing. n and d are the Floats of N
// and D; none where N stands as it is.
std::vector<double> numerator_near_unit(const std::vector<double>& n, const std::vector<double>& d, const Value& w) {
    const auto e = exponent_of_response(n, d, w.as_float());
    if (!e || std::abs(*e) <= 64) return {};
    std::vector<double> scaled;
    for (const double c : n) {
        const double x = std::ldexp(c, -*e);
        if (!std::isfinite(x) || (x != 0.0 && std::fabs(x) < 0x1p-1022)) return {};
        scaled.push_back(x);
    }
    return scaled;
}

// Whether a refined frequency meets its condition, condition(G(jw)) = 0,
// within the rounding of G there. A root that was real only to the root
// finder's tolerance (a complex pair close to the axis) leaves it far from
// zero and is no crossover. Measuring charges nothing.
bool meets(const PlainResponse& G, double w, double (*condition)(PyComplex)) {
    PyComplex g{0.0, 0.0};
    (void)units_of([&] { g = G.at(Float<Counting>(w)).v; });
    return std::fabs(condition(g)) <= rounding_of(G.num(), G.den(), w);
}

// The conditions of the two searches on G: the sine of its phase, and its
// magnitude less 1. The sine is 0 where G is positive real too, where a
// refinement that strayed can settle: there the condition is not met.
double phase_off_axis(PyComplex G) { return G.re < 0.0 ? G.im / std::hypot(G.re, G.im) : 1.0; }
double magnitude_off_one(PyComplex G) { return std::hypot(G.re, G.im) - 1.0; }

// The crossover a root w of the search's polynomial gives: its refined
// value where that meets the condition. Where G is known to few digits the
// condition is linear in w only over a stretch narrower than the central
// differences' step, and the refinement can leave a root that met it; the
// root then stands unrefined. Neither meeting it, w is no crossover.
// Where G's rounding bound reaches its own size, G keeps no correct digit
// and meets any condition: such a root can be neither kept nor dropped, and
// is refused in words, its frequency in rad/s where the search ran in
// units s = 2^k u.
std::optional<double> crossover(const PlainResponse& G, const Value& w, Real refined, double (*condition)(PyComplex),
                                int k = 0) {
    std::optional<double> kept;
    // The root is within 1e-10 of its size of a root of the polynomial as
    // typed: a refinement that moved it farther, as Newton's steps do where
    // the condition only touches zero, left the crossover.
    const double moved = std::fabs(refined.x - w.as_float());
    if (moved <= 2e-10 * w.as_float() && meets(G, refined.x, condition)) kept = refined.x;
    else if (meets(G, w.as_float(), condition)) kept = w.as_float();
    if (kept && !(rounding_of(G.num(), G.den(), *kept) < 1.0))
        refuse_unreliable("G(jw) keeps no correct digit in double precision near w = " + frequency_text(*kept, k) +
                          " rad/s, where the terms of N(jw) or D(jw) cancel, so whether it crosses there "
                          "cannot be told");
    return kept;
}

// A root w of Im N(jw) conj(D(jw)), where G is real, at which G in double
// precision is not: its phase turns faster than the doubles beside w can
// follow, and whether it crosses -180 degrees there is refused as unknown.
[[noreturn]] void refuse_turning_at(const Value& w) {
    refuse_unreliable("the phase of G(jw) turns too fast near w = " + vo::unwrap(vo::py_format(w, ".3g")).as_str() +
                      " rad/s for double precision to follow, so whether it crosses -180 degrees there cannot be "
                      "told");
}

}  // namespace

std::string frequency_text(double w, int k) {
    if (k == 0) return vo::unwrap(vo::py_format(Value(w), ".3g")).as_str();
    // w 2^k exactly, whatever the range of the machine's wide floats.
    mpfr_t x;
    mpfr_init2(x, std::numeric_limits<double>::digits);
    mpfr_set_d(x, w, MPFR_RNDN);
    mpfr_mul_2si(x, x, k, MPFR_RNDN);
    std::array<char, 32> text{};
    mpfr_snprintf(text.data(), text.size(), "%.3Rg", x);
    mpfr_clear(x);
    return text.data();
}

std::string edge_cause(std::string_view crossover, double w, int k, EdgeGiveUp why) {
    const std::string at = frequency_text(w, k);
    const std::string what(crossover);
    switch (why) {
    case EdgeGiveUp::NoRoot:
        return "double precision finds a " + what + " near w = " + at +
               " rad/s, where the coefficients as typed have none, or more than one, within a part in a million";
    case EdgeGiveUp::NotAlone:
        return "the coefficients as typed have more than one " + what + " within a part in a million of w = " + at +
               " rad/s";
    case EdgeGiveUp::TooLong:
    case EdgeGiveUp::TooLarge:
        break;
    }
    return "the exact work at the " + what + " near w = " + at + " rad/s, on the coefficients as typed, grows past "
           "its bound";
}

std::vector<double> product_slack(const std::vector<double>& a, const std::vector<double>& b, bool imaginary) {
    const std::size_t size = a.size() + b.size() - 1;
    // The typed slack of each product sum, the sums of the products' sizes
    // and each factor's typed error, in one block, whose first `size`
    // entries become the answer.
    std::vector<double> block(2 * size + a.size() + b.size(), 0.0);
    const std::span<double> typed(block.data(), size);
    const std::span<double> terms(block.data() + size, size);
    const std::span<double> a_error(block.data() + 2 * size, a.size());
    const std::span<double> b_error(block.data() + 2 * size + a.size(), b.size());
    std::transform(a.begin(), a.end(), a_error.begin(), typed_error);
    // |N|^2 and |D|^2 multiply a list by itself: its errors are measured once.
    if (&a == &b) std::copy(a_error.begin(), a_error.end(), b_error.begin());
    else std::transform(b.begin(), b.end(), b_error.begin(), typed_error);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < b.size(); ++k) {
            // a[i] (jw)^(la - i) times b[k] (-jw)^(lb - k): real or imaginary
            // as the sum of the powers is even or odd.
            const std::size_t powers = (a.size() - 1 - i) + (b.size() - 1 - k);
            if ((powers % 2 == 1) != imaginary) continue;
            const double x = a[i];
            const double y = b[k];
            const double xy = x * y;
            const double ex = a_error[i];
            const double ey = b_error[k];
            typed[i + k] += std::fabs(x) * ey + std::fabs(y) * ex + ex * ey + vo::product_rounding(x, y, xy);
            terms[i + k] += std::fabs(xy);
        }
    // Each sum of m products rounds at most m - 1 times. The sum at i + k
    // has one product for each i that both lists reach, or none where the
    // powers' parity leaves them out, and then no terms.
    for (std::size_t at = 0; at < size; ++at) {
        const std::size_t first = at + 1 > b.size() ? at + 1 - b.size() : 0;
        const std::size_t last = std::min(at, a.size() - 1);
        const auto count = static_cast<double>(last - first + 1);
        typed[at] = widened(typed[at] + count * 0x1p-52 * terms[at]);
    }
    block.resize(size);
    return block;
}

namespace {

// Where the doubles find G(jw) real at every w, the coefficients as typed
// decide, exactly. G as typed real there, its phase is 0 or -180 degrees on
// whole bands, changing only where N or D vanishes on the axis. Where G is
// negative real on a band, a pole on the axis is named, the least above 0,
// as for other loops with such a pole; without one, the band has no one
// phase crossover. Where G is nowhere negative the phase never reaches
// -180 degrees, and no crossover stands (nor where G as typed is not real
// at every w, as the doubles' search found). The work charges nothing.
void refuse_real_response(const Value& typed_num, const Value& typed_den) {
    const auto real = real_response(float_items(typed_num), float_items(typed_den));
    if (!real)
        refuse_unreliable("whether G(jw) is real at every frequency cannot be decided reliably, as the exact test "
                          "grows too large");
    if (!*real || !(*real)->negative) return;
    if ((*real)->pole) refuse_axis_pole(true, (*real)->shared, frequency_text(*(*real)->pole));
    refuse("G(jw) is negative real over a whole band of frequencies, where its phase stays at -180 degrees "
               "instead of crossing it: this capability needs exactly one phase crossover");
}

}  // namespace

Value phase_crossovers(const Value& num, const Value& den) { return phase_crossovers(num, den, num, den); }

Value phase_crossovers(const Value& num, const Value& den, const Value& typed_num, const Value& typed_den) {
    const TypedPolynomial typed{TypedPolynomial::Form::PhaseCrossover, float_items(num), float_items(den)};
    const std::vector<PyComplex> Nj = poly_jw_coefficients(typed.first);
    const std::vector<PyComplex> Dj = poly_jw_coefficients(typed.second);
    std::vector<Value> imags;
    imags.reserve(Nj.size() + Dj.size() - 1);
    for (const PyComplex c : poly_mul(Nj, conjugates(Dj))) imags.emplace_back(c.im);
    const Value im = as_polynomial(vo::new_list(std::move(imags)));
    std::vector<Value> result;
    if (count(length_of(im)) < Value(2)) {
        refuse_real_response(typed_num, typed_den);
        return vo::new_list({});
    }
    std::vector<Value> candidates;
    const Value roots = certified_roots(im, product_slack(typed.first, typed.second, true), typed,
                                        "whether G(jw) is real at a frequency cannot be decided reliably, as the "
                                        "exact test grows too large");
    // Each candidate's N, scaled or (empty) as it stands, and whether it
    // stands as found.
    std::vector<std::vector<double>> numerators;
    std::vector<bool> as_found;
    const auto numerator = [&](const std::vector<double>& scaled) {
        return std::span<const double>(scaled.empty() ? typed.first : scaled);
    };
    for (const Value& w : items_of(positive_real(roots))) {
        const bool near_pole = vanishes_at(den, w);
        const bool near_zero = vanishes_at(num, w);
        if (near_pole || near_zero)
            refuse_axis_root_at(TypedPolynomial::Form::PhaseCrossover, typed_num, typed_den, w, 0);
        std::vector<double> scaled = numerator_near_unit(typed.first, typed.second, w);
        // Where G at w keeps no correct digit (a lightly damped pair), Re G
        // at the root as typed tells whether G is negative real there; the
        // root, certified, stands as found. Where that work gives up, it is
        // refused in words: the doubles' G there tells nothing.
        if (!(rounding_of(numerator(scaled), std::span<const double>(typed.second), w.as_float()) < 1.0)) {
            const auto edge = crossover_edge(TypedPolynomial::Form::PhaseCrossover, float_items(typed_num),
                                             float_items(typed_den), w.as_float(), 0);
            if (!edge)
                refuse_unreliable("G(jw) keeps no correct digit in double precision near w = " +
                                  frequency_text(w.as_float()) + " rad/s, and whether it is negative real there "
                                  "cannot be told: " + edge_cause("phase crossover", w.as_float(), 0, edge.error()));
            if (sgn(edge->real) < 0) {
                candidates.push_back(w);
                numerators.push_back(std::move(scaled));
                as_found.push_back(true);
            }
            continue;
        }
        // frequency_response on the Floats already read.
        const Value G(response_at(numerator(scaled), std::span<const double>(typed.second), real_of(w)).v);
        // G is real at a root of the polynomial; purely imaginary at the
        // double nearest it, G turns through 90 degrees between the two.
        if (real_part(G) == Value(0) && !(imag_part(G) == Value(0))) refuse_turning_at(w);
        if (real_part(G) < Value(0)) {
            candidates.push_back(w);
            numerators.push_back(std::move(scaled));
            as_found.push_back(false);
        }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (as_found[i]) {
            result.push_back(candidates[i]);
            continue;
        }
        const PlainResponse G(numerator(numerators[i]), typed.second);
        const auto target = [&](Real w) { return gain_margin_target(G, w, !numerators[i].empty()); };
        const Value& w = candidates[i];
        const auto kept = crossover(G, w, newton_refine(target, real_of(w)), phase_off_axis);
        // G is real at the root and negative real to the doubles beside it,
        // yet real within its rounding nowhere the refinement looked.
        if (!kept) refuse_turning_at(w);
        result.push_back(Value(*kept));
    }
    return vo::new_list(std::move(result));
}

void refuse_gain_crossings(std::size_t n) {
    std::string text = "|G(jw)| crosses 1 ";
    text += n == 0 ? std::string("nowhere")
                   : vo::unwrap(vo::py_format(Value(static_cast<std::int64_t>(n)), "")).as_str() + " times";
    refuse(text + ": this capability needs exactly one gain crossover");
}

Value gain_crossovers(const Value& num, const Value& den) { return gain_crossovers(num, den, 0, num, den); }

Value gain_crossovers(const Value& num, const Value& den, int k, const Value& typed_num, const Value& typed_den) {
    // The Floats of N and D, read once: as typed, and for the jw-coefficients.
    const TypedPolynomial typed{TypedPolynomial::Form::GainCrossover, float_items(num), float_items(den)};
    const std::vector<PyComplex> n = poly_jw_coefficients(typed.first);
    const std::vector<PyComplex> d = poly_jw_coefficients(typed.second);
    std::vector<double> nn;
    nn.reserve(2 * n.size() - 1);
    for (const PyComplex c : poly_mul(n, conjugates(n))) nn.push_back(c.re);
    std::vector<double> minus_dd;
    minus_dd.reserve(2 * d.size() - 1);
    for (const PyComplex c : poly_mul(d, conjugates(d))) minus_dd.push_back(-c.re);
    const std::vector<double> formed = aligned_sum(nn, minus_dd);
    const Value p = as_polynomial(float_list(formed));
    std::vector<Value> result;
    const PlainResponse G(typed.first, typed.second, k);
    const auto target = [&](Real w) { return phase_margin_target(G, w); };
    // The slack of |N|^2 and of |D|^2, and the rounding of their difference,
    // each list read as padded in front to the length formed.
    const std::vector<double>& nums = typed.first;
    const std::vector<double>& dens = typed.second;
    std::vector<double> nn_slack = product_slack(nums, nums, false);
    std::vector<double> dd_slack = product_slack(dens, dens, false);
    const auto padded = [&](const std::vector<double>& x, std::size_t i) {
        const std::size_t pad = formed.size() - x.size();
        return i < pad ? 0.0 : x[i - pad];
    };
    // The longer slack list is as long as the sum formed, and becomes its
    // slack in place: each entry is read before it is written.
    std::vector<double>& slack = nn_slack.size() >= dd_slack.size() ? nn_slack : dd_slack;
    VO_ASSERT(slack.size() == formed.size(), "a slack list not as long as the sum it bounds");
    for (std::size_t i = 0; i < slack.size(); ++i)
        slack[i] = widened(padded(nn_slack, i) + padded(dd_slack, i) +
                           vo::sum_rounding(padded(nn, i), padded(minus_dd, i), formed[i]));
    const Value roots = certified_roots(p, slack, typed,
                                        "whether |G(jw)| is 1 at a frequency cannot be decided reliably, as the "
                                        "exact test grows too large");
    // How often x is a certified real root, read in place where asked:
    // it charges nothing.
    const auto certified_real = [](const Value& r) {
        return r.is_complex() && r.as_complex().im == 0.0 && r.as_complex().re > 0.0;
    };
    const auto times_certified = [&](double x) {
        const auto listed = roots.as_list().read();
        return std::ranges::count_if(*listed, [&](const Value& r) { return certified_real(r) && r.as_complex().re == x; });
    };
    std::size_t merged_away = 0;
    const Value found_list = positive_real(roots, &merged_away);
    const auto found_items = found_list.as_list().read();
    const std::vector<Value>& found = *found_items;
    // Roots of odd multiplicity are crossovers of the polynomial as typed,
    // which neither the rounding of G nor the merging of near-equal roots
    // may drop. Such a root below the normal doubles is counted and not
    // refined; so is one where |G| meets 1 within its rounding nowhere the
    // refinement looked, or where the doubles cannot form G at all: they
    // cannot follow G there, but the crossover stands.
    bool below = false;
    std::optional<double> unfollowed;
    // Whether the doubles' count may differ from the count as typed: a
    // root found that is not one certified real root as typed (several
    // that meet at one double, or one that is no real root as typed), or
    // roots merged. `held` keeps the real roots as typed, met an even
    // number of times, where G keeps no correct digit: the count as typed
    // says whether they are the crossovers.
    bool doubtful = merged_away > 0;
    std::vector<Value> held;
    // The crossovers kept from roots that are none as typed: one of a pair
    // just beside the axis, which the root finder's tolerance took for real.
    std::vector<double> beside_axis;
    for (const Value& w : found) {
        const auto times = times_certified(w.as_float());
        doubtful = doubtful || times != 1;
        // |G| is 1 where D vanishes only where N vanishes too: a factor
        // common to both, decided as typed. The screen charges nothing.
        bool near_both = false;
        (void)units_of([&] {
            near_both = vanishes_at<Counting>(G.den(), w.as_float()) && vanishes_at<Counting>(G.num(), w.as_float());
        });
        if (near_both) refuse_axis_root_at(TypedPolynomial::Form::GainCrossover, typed_num, typed_den, w, k);
        if (w.as_float() < DBL_MIN && times % 2 == 1) {
            result.push_back(w);
            below = true;
            continue;
        }
        std::optional<double> kept;
        try {
            kept = crossover(G, w, newton_refine(target, real_of(w)), magnitude_off_one, k);
        } catch (const vo::PyError& e) {
            if (e.err().kind != vo::PyErrKind::Unreliable) throw;
            if (times % 2 == 0) {
                if (times > 0) held.push_back(w);
                continue;
            }
        }
        if (kept) {
            result.push_back(Value(*kept));
            if (times == 0) beside_axis.push_back(*kept);
            continue;
        }
        if (times_certified(w.as_float()) % 2 == 1) {
            result.push_back(w);
            unfollowed = w.as_float();
        }
    }
    // A certified crossover merged into a neighbour less than a part in 1e7
    // away is a crossover still.
    if (merged_away > 0) {
        std::vector<double> merged;
        const std::vector<Value> listed = items_of(roots);
        for (const Value& r : listed) {
            if (!certified_real(r)) continue;
            const double x = r.as_complex().re;
            if (std::ranges::find(merged, x) != merged.end() || times_certified(x) % 2 == 0) continue;
            if (std::ranges::none_of(found, [&](const Value& w) { return w.as_float() == x; })) {
                merged.push_back(x);
                result.push_back(Value(x));
                unfollowed = x;
            }
        }
    }
    if (doubtful) {
        const auto count = typed_positive_roots(typed);
        if (!count)
            refuse_unreliable("whether |G(jw)| is 1 at a frequency cannot be decided reliably, as the exact test grows "
                              "too large");
        const auto n = static_cast<std::size_t>(*count);
        // Where the count as typed disagrees, those kept beside the axis are
        // no crossovers of the coefficients as typed: the refinement met
        // |G| = 1 within G's rounding near a pair whose peak only touches 1.
        if (n != result.size() + held.size())
            std::erase_if(result, [&](const Value& x) {
                return std::ranges::find(beside_axis, x.as_float()) != beside_axis.end();
            });
        if (n != result.size() + held.size()) {
            if (n != 1) refuse_gain_crossings(n);
            refuse_unreliable("|G(jw)| crosses 1 once for the coefficients as typed, but double precision cannot "
                              "tell where, so the phase margin cannot be told");
        }
        // The certified roots are the crossovers; G keeps no digit at a held
        // one, and the margin there is taken on the coefficients as typed.
        result.insert(result.end(), held.begin(), held.end());
    }
    if (below && result.size() == 1) refuse_unreliable(vo::below_normal_doubles("gain_crossover", "rad/s"));
    // Crossovers past the largest double, w 2^k, are none the doubles can
    // find: the count as typed tells them.
    if (result.empty() && held.empty()) {
        const auto beyond = typed_roots_beyond(typed, 1024L - k);
        if (!beyond)
            refuse_unreliable("whether |G(jw)| is 1 at a frequency cannot be decided reliably, as the exact test grows "
                              "too large");
        if (*beyond > 1) refuse_gain_crossings(static_cast<std::size_t>(*beyond));
        if (*beyond == 1) refuse_unreliable(vo::beyond_largest_double("gain_crossover", "rad/s"));
    }
    if (unfollowed && result.size() == 1)
        refuse_unreliable("|G(jw)| passes 1 near w = " + frequency_text(*unfollowed, k) +
                          " rad/s, where double precision cannot follow G(jw), so the phase margin there cannot "
                          "be told");
    return vo::new_list(std::move(result));
}

}  // namespace ee::control
