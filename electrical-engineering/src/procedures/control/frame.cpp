// The control toolkit.
//
// [SECTION] steps
// [SECTION] plain floats
// [SECTION] transfer functions: as_polynomial, polyval, frequency_response,
//           characteristic_polynomial, validate_transfer_function
// [SECTION] roots: poly_derivative, poly_roots (Aberth-Ehrlich, Newton-polished)
// [SECTION] crossovers: jw coefficients, products, positive real roots,
//           Newton refinement, the phase- and gain-crossover searches
//
// Every step is a runtime operation on Values in the order the formulas give;
// where the order matters each step has its own name.
#include "procedures/control/frame.h"

#include "procedures/wrapper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"
#include "vo/pymath.h"
#include "vo/pymethods.h"
#include "vo/pyorder.h"

namespace ee::control {

using vo::Value;
namespace math = vo::math;

// [SECTION] steps

std::size_t length_of(const Value& x) {
    const Value n = vo::unwrap(vo::py_len(x));
    return static_cast<std::size_t>(n.as_int());
}

Value largest(std::span<const Value> xs) {
    // Floats only: py_min_max's walk, one charged IEEE comparison per step.
    bool floats = true;
    for (const Value& x : xs) floats = floats && x.is_float();
    if (floats && !xs.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < xs.size(); ++i)
            if (Real(xs[best].as_float()) < Real(xs[i].as_float())) best = i;
        return xs[best];
    }
    const Value list = vo::new_list(std::vector<Value>(xs.begin(), xs.end()));
    return vo::unwrap(vo::py_min_max(std::span<const Value>(&list, 1), true));
}

Value get_or(const Value& d, const char* key, const Value& fallback) {
    const std::array<Value, 2> args{Value(key), fallback};
    return vo::unwrap(vo::py_call_method(d, "get", args));
}

// [SECTION] plain floats

Real largest(std::span<const Real> xs) {
    VO_ASSERT(!xs.empty(), "max of no floats");
    Real best = xs[0];
    for (const Real x : xs.subspan(1))
        if (best < x) best = x;
    return best;
}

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

// characteristic_polynomial(a, b) of two lists of floats: both padded with
// zeros in front to the longer length, then summed; charged as there.
std::vector<double> aligned_sum(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t m = Real(static_cast<double>(a.size())) < Real(static_cast<double>(b.size())) ? b.size() : a.size();
    for (int step = 0; step < 6; ++step) charge();  // two pads, two [0.0] * pad, two concatenations
    std::vector<double> out;
    out.reserve(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double x = i + a.size() < m ? 0.0 : a[i + a.size() - m];
        const double y = i + b.size() < m ? 0.0 : b[i + b.size() - m];
        out.push_back((Real(x) + Real(y)).x);
    }
    return out;
}

Value float_list(const std::vector<double>& xs) {
    std::vector<Value> items;
    items.reserve(xs.size());
    for (const double x : xs) items.emplace_back(x);
    return vo::new_list(std::move(items));
}

}  // namespace

Value as_polynomial(const Value& coefficients) {
    // Floats are their own float(): the front is looked at in place, each
    // look's count comparison charged.
    if (all_floats(coefficients)) {
        const auto items = coefficients.as_list().read();
        std::size_t start = 0;
        for (;;) {
            charge();
            if (!(items->size() - start > 1 && (*items)[start].as_float() == 0.0)) break;
            ++start;
        }
        return vo::new_list(std::vector<Value>(items->begin() + static_cast<std::ptrdiff_t>(start), items->end()));
    }
    std::vector<Value> p;
    for (const Value& c : items_of(coefficients)) p.push_back(vo::unwrap(vo::py_float(c)));
    std::size_t start = 0;
    while (count(p.size() - start) > Value(1) && p[start] == Value(0)) ++start;
    return vo::new_list(std::vector<Value>(p.begin() + static_cast<std::ptrdiff_t>(start), p.end()));
}

Value polyval(const Value& p, const Value& x) {
    // Float coefficients at a Float or Complex point: the same two charged
    // steps per coefficient on plain numbers, a real coefficient promoted to
    // (c, 0.0) as the runtime promotes it.
    if ((x.is_float() || x.is_complex()) && all_floats(p)) {
        const auto items = p.as_list().read();
        if (x.is_float()) {
            Real r(0.0);
            for (const Value& c : *items) r = r * Real(x.as_float()) + Real(c.as_float());
            return Value(r.x);
        }
        const vo::PyComplex at = x.as_complex();
        vo::PyComplex r{0.0, 0.0};
        for (const Value& c : *items) {
            charge();
            const vo::PyComplex rx = vo::complex_mul(r, at);
            charge();
            r = {rx.re + c.as_float(), rx.im + 0.0};
        }
        return Value(r);
    }
    Value r = x.is_complex() ? Value::complex(0.0, 0.0) : Value(0.0);
    auto horner = [&](const std::vector<Value>& coefficients) {
        for (const Value& c : coefficients) {
            Value rx = r * x;
            r = rx + c;
        }
    };
    // A list is read where it stands; nothing here changes it.
    if (p.is_list())
        horner(*p.as_list().read());
    else
        horner(items_of(p));
    return r;
}

Value frequency_response(const Value& num, const Value& den, const Value& w) {
    const Value s = Value::complex(0.0, 1.0) * w;
    const Value d = polyval(den, s);
    if (d == Value(0)) refuse("G(s) has a pole on the imaginary axis at this frequency");
    const Value n = polyval(num, s);
    return n / d;
}

Value characteristic_polynomial(const Value& a, const Value& b) {
    if (!tls_step_by_step && all_floats(a) && all_floats(b)) {
        std::vector<double> xs, ys;
        for (const Value& c : *a.as_list().read()) xs.push_back(c.as_float());
        for (const Value& c : *b.as_list().read()) ys.push_back(c.as_float());
        return float_list(aligned_sum(xs, ys));
    }
    const Value la = count(length_of(a));
    const Value lb = count(length_of(b));
    const Value m = larger_of(la, lb);
    const Value pad_a = m - la;
    const Value pad_b = m - lb;
    const Value a_full = zeros_list(pad_a) + a;
    const Value b_full = zeros_list(pad_b) + b;
    const std::vector<Value> xs = items_of(a_full);
    const std::vector<Value> ys = items_of(b_full);
    std::vector<Value> out;
    out.reserve(xs.size());
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) out.push_back(xs[i] + ys[i]);
    return vo::new_list(std::move(out));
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

Value poly_derivative(const Value& p) {
    const std::vector<Value> c = items_of(p);
    const Value n = count(c.size()) - Value(1);
    std::vector<Value> out;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const Value power = n - count(i);
        out.push_back(c[i] * power);
    }
    if (out.empty()) return vo::new_list({Value(0.0)});
    return vo::new_list(std::move(out));
}

namespace {

using vo::PyComplex;

bool is_zero(PyComplex a) { return a.re == 0.0 && a.im == 0.0; }

// a / 0 through the runtime: its charge, then its error. Out of line, so
// that the steps around it stay in registers.
[[gnu::noinline]] PyComplex divide_by_zero(PyComplex a, PyComplex b) {
    return vo::unwrap(vo::py_truediv(Value(a), Value(b))).as_complex();
}

[[gnu::noinline, noreturn]] void throw_error(vo::PyErr error) { vo::throw_py(std::move(error)); }

// Complex steps on plain doubles: each is the runtime operation it stands
// for, written the way the runtime computes it (reals promoted to (x, 0.0),
// Smith's division), charged through Budget (real.h), with the runtime's
// errors. The coefficients are Floats and the points Complex.
template <class Budget>
class ComplexSteps : public Budget {
public:
    PyComplex add(PyComplex a, PyComplex b) {
        this->take();
        return {a.re + b.re, a.im + b.im};
    }
    PyComplex sub(PyComplex a, PyComplex b) {
        this->take();
        return {a.re - b.re, a.im - b.im};
    }
    PyComplex mul(PyComplex a, PyComplex b) {
        this->take();
        return vo::complex_mul(a, b);
    }
    PyComplex div(PyComplex a, PyComplex b) {
        if (is_zero(b)) [[unlikely]] {
            this->settle();
            return divide_by_zero(a, b);
        }
        this->take();
        return vo::complex_quotient(a, b);
    }
    // abs of a complex value: the runtime's modulus and its overflow.
    double abs(PyComplex a) {
        auto modulus = vo::cmath_abs(a);
        if (!modulus) [[unlikely]] {
            this->settle();
            throw_error(std::move(modulus.error()));
        }
        return *modulus;
    }
    // max(a, b) of two floats: b only when a < b.
    double larger(double a, double b) {
        this->take();
        return a < b ? b : a;
    }
    // polyval: Horner's rule from complex zero.
    PyComplex polyval(const std::vector<double>& p, PyComplex x) {
        PyComplex r{0.0, 0.0};
        for (double c : p) r = add(mul(r, x), {c, 0.0});
        return r;
    }
};

// The steps charged one by one, as the runtime charges them.
using Sweeps = ComplexSteps<ChargeEachStep>;

std::vector<double> float_items(const std::vector<Value>& items) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const Value& c : items) out.push_back(c.as_float());
    return out;
}

// Both parts at most 2^500: squares and moduli stay far from overflow.
bool moderate(PyComplex a) { return std::fabs(a.re) <= 0x1p500 && std::fabs(a.im) <= 0x1p500; }

// One Aberth-Ehrlich sweep over the roots; true when it ends the iteration,
// every step below 1e-16 of its root's size. The runtime form keeps the
// largest such ratio, max(step_max, relative), and tests it against 1e-16:
// the same as testing each ratio, a NaN one never counting.
template <class Budget>
bool aberth_sweep(ComplexSteps<Budget>& S, const std::vector<double>& m, const std::vector<double>& mp,
                  std::vector<PyComplex>& z) {
    bool small = true;
    const std::size_t degree = z.size();
    for (std::size_t i = 0; i < degree; ++i) {
        const PyComplex p = S.polyval(m, z[i]);
        if (is_zero(p)) continue;
        const PyComplex d = S.polyval(mp, z[i]);
        const PyComplex r = !is_zero(d) ? S.div(p, d) : S.mul(p, {0.001, 0.0});
        PyComplex s{0.0, 0.0};
        for (std::size_t k = 0; k < degree; ++k) {
            if (k == i || (z[k].re == z[i].re && z[k].im == z[i].im)) continue;
            const PyComplex gap = S.sub(z[i], z[k]);
            const PyComplex term = S.div({1.0, 0.0}, gap);
            s = S.add(s, term);
        }
        const PyComplex rs = S.mul(r, s);
        const PyComplex denominator = S.sub({1.0, 0.0}, rs);
        const PyComplex w = S.div(r, denominator);
        z[i] = S.sub(z[i], w);
        if (moderate(z[i]) && moderate(w)) {
            // No modulus can overflow: max(1.0, |z|), the ratio and
            // max(step_max, ratio) only charge their units.
            S.take();
            S.take();
            S.take();
            small = small && step_below_limit(z[i], w);
        } else {
            const double size = S.larger(1.0, S.abs(z[i]));
            const double w_size = S.abs(w);
            S.take();
            const double relative = w_size / size;
            S.take();
            small = small && !(relative >= 1e-16);
        }
    }
    S.take();
    return small;
}

// Up to 800 sweeps. A sweep that the budget covers whatever it meets is
// charged at its end; one that might run out is charged step by step.
void aberth_sweeps(const std::vector<double>& m, const std::vector<double>& mp, std::vector<PyComplex>& z) {
    const std::size_t degree = z.size();
    // Both evaluations, the quotient, the sum over the other roots, the
    // update and its size for every root; then the test.
    const std::uint64_t most = degree * (2 * (m.size() + mp.size()) + 3 * degree + 5) + 1;
    for (int sweep = 0; sweep < 800; ++sweep) {
        bool done;
        if (budget_covers(most)) {
            ComplexSteps<ChargeStretch> S;
            done = aberth_sweep(S, m, mp, z);
            S.settle();
        } else {
            Sweeps S;
            done = aberth_sweep(S, m, mp, z);
        }
        if (done) break;
    }
}

// Two Newton steps on each root.
template <class Budget>
void polish(ComplexSteps<Budget>& S, const std::vector<double>& m, const std::vector<double>& mp,
            std::vector<PyComplex>& z) {
    for (PyComplex& root : z)
        for (int step_count = 0; step_count < 2; ++step_count) {
            const PyComplex d = S.polyval(mp, root);
            if (is_zero(d)) continue;
            const PyComplex value = S.polyval(m, root);
            const PyComplex step = S.div(value, d);
            root = S.sub(root, step);
        }
}

}  // namespace

// Where the squares are 2% or more away from the limit they decide it as
// the moduli do: their few roundings and the moduli's are far inside 2%,
// and an underflowing square is far below the limit.
bool step_below_limit(PyComplex z, PyComplex w) {
    const double zz = z.re * z.re + z.im * z.im;
    const double ww = w.re * w.re + w.im * w.im;
    const double limit = 1e-32 * (1.0 < zz ? zz : 1.0);
    if (ww < 0.98 * limit) return true;
    if (ww > 1.02 * limit) return false;
    const double z_size = *vo::cmath_abs(z);
    const double size = 1.0 < z_size ? z_size : 1.0;
    const double relative = *vo::cmath_abs(w) / size;
    return relative < 1e-16;
}

namespace {

// The roots' start, sweeps, polish and the list of them with the zero roots
// after, for a polynomial without zero roots, monic coefficients m and their
// derivative mp.
Value find_roots(const std::vector<double>& m, const std::vector<double>& mp, std::vector<PyComplex> z,
                 std::size_t zeros);

// cmath.exp(z). On the imaginary axis e^0 is 1.0, so the parts are cos and
// sin of the phase alone, and one sincos gives their bits.
PyComplex turn_by(PyComplex z) {
    if (z.re == 0.0 && std::isfinite(z.im)) {
        double sine = 0.0;
        double cosine = 0.0;
        ::sincos(z.im, &sine, &cosine);
        return {cosine, sine};
    }
    auto turned = vo::cmath_exp(z);
    if (!turned) [[unlikely]] throw_error(std::move(turned.error()));
    return *turned;
}

// poly_roots of a list of Floats (as_polynomial's) on plain doubles: the Value
// form's steps in its order, each charged where it charges (the count
// comparisons and sums on Ints, the quotients, the products and sums of the
// start), the power and exponentials uncharged, with their errors.
Value float_roots(const std::vector<Value>& a_items) {
    charge();  // len(a) < 2
    if (a_items.size() < 2) return vo::new_list({});
    std::size_t size = a_items.size();
    std::size_t zeros = 0;
    for (;;) {
        charge();  // len(a) > 1
        if (!(size > 1 && a_items[size - 1].as_float() == 0.0)) break;
        --size;
        charge();  // zeros + 1
        ++zeros;
    }
    charge();  // n = len(a) - 1
    const std::size_t degree = size - 1;
    if (degree == 0) return zeros_list(count(zeros));
    const double n = static_cast<double>(degree);
    const double lead = a_items[0].as_float();
    std::vector<double> m(size);
    for (std::size_t i = 0; i < size; ++i) m[i] = (Real(a_items[i].as_float()) / Real(lead)).x;
    charge();  // len(c) - 1 of the derivative
    std::vector<double> mp(degree);
    for (std::size_t i = 0; i < degree; ++i) {
        charge();  // the power n - i
        mp[i] = (Real(m[i]) * Real(static_cast<double>(degree - i))).x;
    }
    const double exponent = (Real(1.0) / Real(n)).x;
    double R = vo::unwrap(vo::float_pow(std::fabs(m.back()), exponent)).as_float();
    if (R == 0.0) R = 1.0;
    const double two_pi = (Real(2.0) * Real(3.141592653589793)).x;
    std::vector<PyComplex> z;
    z.reserve(degree);
    for (std::size_t k = 0; k < degree; ++k) {
        const Real turn = Real(two_pi) * Real(static_cast<double>(k));
        const Real share = turn / Real(n);
        const Real theta = share + Real(0.4);
        charge();  // j * theta
        const PyComplex jtheta = vo::complex_mul({0.0, 1.0}, {theta.x, 0.0});
        charge();  // R * exp(j theta)
        z.push_back(vo::complex_mul({R, 0.0}, turn_by(jtheta)));
    }
    return find_roots(m, mp, std::move(z), zeros);
}

Value find_roots(const std::vector<double>& m, const std::vector<double>& mp, std::vector<PyComplex> z,
                 std::size_t zeros) {
    const std::size_t degree = z.size();
    aberth_sweeps(m, mp, z);
    // Each Newton step: both evaluations, the quotient and the update.
    if (budget_covers(degree * 2 * (2 * (m.size() + mp.size()) + 2))) {
        ComplexSteps<ChargeStretch> S;
        polish(S, m, mp, z);
        S.settle();
    } else {
        Sweeps S;
        polish(S, m, mp, z);
    }
    std::vector<Value> out;
    out.reserve(degree + zeros);
    for (const PyComplex root : z) out.push_back(Value(root));
    charge();  // [0.0] * zeros
    charge();  // the concatenation
    for (std::size_t i = 0; i < zeros; ++i) out.emplace_back(0.0);
    return vo::new_list(std::move(out));
}

}  // namespace

Value poly_roots(const Value& coefficients) {
    const Value polynomial = as_polynomial(coefficients);
    if (!tls_step_by_step) return float_roots(*polynomial.as_list().read());
    // The Value form, which the tests run beside the one on doubles.
    std::vector<Value> a = items_of(polynomial);
    if (count(a.size()) < Value(2)) return vo::new_list({});
    Value zeros(0);
    while (count(a.size()) > Value(1) && a.back() == Value(0)) {
        a.pop_back();
        zeros = zeros + Value(1);
    }
    const Value n = count(a.size()) - Value(1);
    if (n == Value(0)) return zeros_list(zeros);

    std::vector<Value> m_items;
    for (const Value& c : a) m_items.push_back(c / a[0]);
    const Value m = vo::new_list(m_items);
    const Value mp = poly_derivative(m);

    const Value exponent = Value(1.0) / n;
    Value R = vo::pow(magnitude(m_items.back()), exponent);
    if (R == Value(0)) R = Value(1.0);

    const std::size_t degree = a.size() - 1;
    const Value j = Value::complex(0.0, 1.0);
    const Value two_pi = Value(2) * Value(3.141592653589793);
    std::vector<PyComplex> z;
    for (std::size_t k = 0; k < degree; ++k) {
        Value turn = two_pi * count(k);
        Value share = turn / n;
        Value theta = share + Value(0.4);
        Value jtheta = j * theta;
        z.push_back((R * vo::cmath::exp(jtheta)).as_complex());
    }

    return find_roots(float_items(m_items), float_items(items_of(mp)), std::move(z),
                      static_cast<std::size_t>(zeros.as_int()));
}

// [SECTION] crossovers

Value poly_jw_coefficients(const Value& p) {
    const std::vector<Value> c = items_of(p);
    const Value n = count(c.size()) - Value(1);
    const Value j = Value::complex(0.0, 1.0);
    std::vector<Value> out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Value power = n - count(i);
        out.push_back(c[i] * vo::pow(j, power));
    }
    return vo::new_list(std::move(out));
}

Value poly_mul(const Value& a, const Value& b) {
    const std::vector<Value> xs = items_of(a);
    const std::vector<Value> ys = items_of(b);
    const Value size = count(xs.size()) + count(ys.size());
    const Value out = zeros_list(size - Value(1));
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t k = 0; k < ys.size(); ++k) {
            const Value at = count(i) + count(k);
            const Value old = vo::unwrap(vo::py_getitem(out, at));
            const Value product = xs[i] * ys[k];
            vo::unwrap(vo::py_setitem(out, at, vo::unwrap(vo::py_iadd(old, product))));
        }
    return out;
}

// Each c * j ** (n - i) as poly_jw_coefficients computes it: the power
// uncharged, the two subtractions and the product charged.
std::vector<vo::PyComplex> jw_coefficients(const Value& p) {
    VO_ASSERT(all_floats(p), "jw coefficients of a list that is not all Floats");
    const auto items = p.as_list().read();
    charge();  // n = len(p) - 1
    const auto n = static_cast<std::int64_t>(items->size()) - 1;
    std::vector<vo::PyComplex> out;
    out.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        charge();  // n - i
        const double power = static_cast<double>(n - static_cast<std::int64_t>(i));
        const vo::PyComplex turn = *vo::complex_pow({0.0, 1.0}, {power, 0.0});
        charge();
        out.push_back(vo::complex_mul({(*items)[i].as_float(), 0.0}, turn));
    }
    return out;
}

// The same products and sums as poly_mul, each charged where it charges
// (the list's size, its [0.0] * n, and per pair the index, the product and
// the +=).
std::vector<vo::PyComplex> times_conjugate(const std::vector<vo::PyComplex>& xs, const std::vector<vo::PyComplex>& ys) {
    charge();  // len(xs) + len(ys)
    charge();  // size - 1
    charge();  // [0.0] * (size - 1)
    std::vector<vo::PyComplex> out(xs.size() + ys.size() - 1, vo::PyComplex{0.0, 0.0});
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t k = 0; k < ys.size(); ++k) {
            charge();  // i + k
            charge();
            const vo::PyComplex product = vo::complex_mul(xs[i], {ys[k].re, -ys[k].im});
            charge();
            out[i + k] = {out[i + k].re + product.re, out[i + k].im + product.im};
        }
    return out;
}

namespace {

// positive_real_roots of the root finder's roots (Complex, or Float zeros) at
// a Float scale on plain doubles, each comparison and product charged as the
// Value form charges it. The kept real parts all exceed the floor, so none is
// a NaN and equal ones are equal as Values: any stable sort orders them as
// the runtime's does, and its comparisons of Floats charge nothing.
Value positive_real_floats(const std::vector<Value>& roots, double scale) {
    std::vector<double> out;
    for (const Value& r : roots) {
        const PyComplex z = r.is_complex() ? r.as_complex() : PyComplex{r.as_float(), 0.0};
        const Real floor = Real(1e-9) * Real(scale);
        if (!(floor < Real(z.re))) continue;
        const Real size = larger_of(Real(vo::unwrap(vo::py_abs(Value(z))).as_float()), Real(1e-300));
        const Real limit = Real(1e-7) * size;
        if (magnitude(Real(z.im)) <= limit) out.push_back(z.re);
    }
    std::stable_sort(out.begin(), out.end());
    std::vector<Value> uniq;
    uniq.reserve(out.size());
    for (const double w : out) {
        if (uniq.empty()) {
            uniq.emplace_back(w);
            continue;
        }
        const Real gap = Real(w) - Real(uniq.back().as_float());
        const Real tolerance = Real(1e-7) * Real(w);
        if (magnitude(gap) > tolerance) uniq.emplace_back(w);
    }
    return vo::new_list(std::move(uniq));
}

}  // namespace

Value positive_real_roots(const Value& p, const Value& scale) {
    const Value roots = poly_roots(p);
    if (!tls_step_by_step && scale.is_float()) return positive_real_floats(*roots.as_list().read(), scale.as_float());
    const Value out = vo::new_list({});
    for (const Value& r : items_of(roots)) {
        const Value z = as_complex(r);
        const Value floor = Value(1e-9) * scale;
        if (!(floor < real_part(z))) continue;
        const Value size = larger_of(magnitude(z), Value(1e-300));
        const Value limit = Value(1e-7) * size;
        if (magnitude(imag_part(z)) <= limit) {
            const Value re = real_part(z);
            vo::unwrap(vo::py_call_method(out, "append", std::span<const Value>(&re, 1)));
        }
    }
    vo::unwrap(vo::py_list_sort(out, std::nullopt));
    std::vector<Value> uniq;
    for (const Value& w : items_of(out)) {
        if (uniq.empty()) {
            uniq.push_back(w);
            continue;
        }
        const Value gap = w - uniq.back();
        const Value tolerance = Value(1e-7) * w;
        if (magnitude(gap) > tolerance) uniq.push_back(w);
    }
    return vo::new_list(std::move(uniq));
}

namespace {

// Newton steps by central differences, for runtime values and for plain
// floats alike.
template <class Number, class F>
Number newton(const F& f, Number x) {
    for (int step_count = 0; step_count < 30; ++step_count) {
        const Number h = Number(1e-7) * x;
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
        const Number stop = Number(1e-16) * x;
        if (magnitude(step) <= stop) return x_new;
        x = x_new;
    }
    return x;
}

}  // namespace

Value newton_refine(const Value& f, Value x) {
    return newton([&](const Value& at) { return call(f, at); }, std::move(x));
}

namespace {

// The items of validate_transfer_function's list of Floats, read in place.
std::vector<double> floats_of(const Value& list) {
    VO_ASSERT(all_floats(list), "a transfer function list that is not all Floats");
    return float_items(*list.as_list().read());
}

// G(jw) as frequency_response computes it, on plain doubles.
class PlainResponse {
public:
    PlainResponse(const Value& num, const Value& den) : num_(floats_of(num)), den_(floats_of(den)) {}

    vo::PyComplex operator()(Real w) const {
        const vo::PyComplex s = Sweeps().mul({0.0, 1.0}, {w.x, 0.0});
        const vo::PyComplex d = Sweeps().polyval(den_, s);
        if (is_zero(d)) refuse("G(s) has a pole on the imaginary axis at this frequency");
        const vo::PyComplex n = Sweeps().polyval(num_, s);
        return Sweeps().div(n, d);
    }

private:
    std::vector<double> num_, den_;
};

// sin of the phase of G(jw): zero where G is real, whatever the loop gain.
Real gain_margin_target(const PlainResponse& G, Real w) {
    const Real im(G(w).im);
    const Real size(Sweeps().abs(G(w)));
    return im / size;
}

// |G(jw)| - 1.
Real phase_margin_target(const PlainResponse& G, Real w) { return Real(Sweeps().abs(G(w))) - Real(1.0); }

}  // namespace

namespace {

// A root of the phase-crossover polynomial where D(jw) vanishes to rounding
// is a pole of G on the imaginary axis, not a crossover: the phase jumps
// there instead of passing -180 degrees, and no refinement can settle on it.
void refuse_pole_at(const Value& den, const Value& w) {
    const Value s = Value::complex(0.0, 1.0) * w;
    std::vector<Value> sizes;
    for (const Value& c : items_of(den)) sizes.push_back(magnitude(c));
    const Value size = polyval(vo::new_list(std::move(sizes)), w);
    const Value limit = size * Value(1e-9);
    if (magnitude(polyval(den, s)) <= limit) refuse("G(s) has a pole on the imaginary axis at this frequency");
}

}  // namespace

Value phase_crossovers(const Value& num, const Value& den) {
    const std::vector<vo::PyComplex> Nj = jw_coefficients(num);
    const std::vector<vo::PyComplex> Dj = jw_coefficients(den);
    std::vector<Value> imags;
    for (const vo::PyComplex c : times_conjugate(Nj, Dj)) imags.emplace_back(c.im);
    const Value im = as_polynomial(vo::new_list(std::move(imags)));
    std::vector<Value> result;
    if (count(length_of(im)) < Value(2)) return vo::new_list({});
    std::vector<Value> candidates;
    for (const Value& w : items_of(positive_real_roots(im, Value(1.0)))) {
        refuse_pole_at(den, w);
        if (real_part(frequency_response(num, den, w)) < Value(0)) candidates.push_back(w);
    }
    const PlainResponse G(num, den);
    const auto target = [&](Real w) { return gain_margin_target(G, w); };
    for (const Value& w : candidates) result.push_back(Value(newton(target, real_of(w)).x));
    return vo::new_list(std::move(result));
}

Value gain_crossovers(const Value& num, const Value& den) {
    const std::vector<vo::PyComplex> n = jw_coefficients(num);
    const std::vector<vo::PyComplex> d = jw_coefficients(den);
    std::vector<double> nn;
    for (const vo::PyComplex c : times_conjugate(n, n)) nn.push_back(c.re);
    std::vector<double> minus_dd;
    for (const vo::PyComplex c : times_conjugate(d, d)) minus_dd.push_back(-c.re);
    const Value p = as_polynomial(float_list(aligned_sum(nn, minus_dd)));
    std::vector<Value> result;
    const PlainResponse G(num, den);
    const auto target = [&](Real w) { return phase_margin_target(G, w); };
    for (const Value& w : items_of(positive_real_roots(p, Value(1.0))))
        result.push_back(Value(newton(target, real_of(w)).x));
    return vo::new_list(std::move(result));
}

}  // namespace ee::control
