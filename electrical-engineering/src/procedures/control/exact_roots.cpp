#include "procedures/control/exact_roots.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <numbers>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "procedures/control/big.h"
#include "procedures/control/inclusion_discs.h"
#include "procedures/rising_precision.h"
#include "procedures/typed.h"
#include "vo/pyconvert.h"
#include "vo/pympf.h"

namespace ee::control {
namespace {

// A polynomial in one variable: the coefficient of x^i at i, no zero last.
using Poly = std::vector<mpq_class>;

// Numbers past this many bits stop the exact work: with the at most 13
// coefficients of a loop, typed decimals stay far below it.
constexpr std::size_t kMostBits = 1 << 17;

struct TooLarge {};

void guard(const mpq_class& q) {
    if (mpz_sizeinbase(q.get_num_mpz_t(), 2) + mpz_sizeinbase(q.get_den_mpz_t(), 2) > kMostBits) throw TooLarge{};
}

void trim(Poly& p) {
    while (!p.empty() && p.back() == 0) p.pop_back();
}

int degree(const Poly& p) { return static_cast<int>(p.size()) - 1; }

int sign(const mpq_class& q) { return sgn(q); }

// The remainder of a by b (b not zero).
Poly remainder(Poly a, const Poly& b) {
    trim(a);
    while (a.size() >= b.size()) {
        const mpq_class factor = a.back() / b.back();
        const std::size_t shift = a.size() - b.size();
        for (std::size_t i = 0; i + 1 < b.size(); ++i) {
            a[shift + i] -= factor * b[i];
            guard(a[shift + i]);
        }
        a.pop_back();
        trim(a);
    }
    return a;
}

// a / b where b divides a.
Poly quotient(Poly a, const Poly& b) {
    trim(a);
    Poly q(a.size() >= b.size() ? a.size() - b.size() + 1 : 0);
    while (a.size() >= b.size()) {
        const std::size_t shift = a.size() - b.size();
        q[shift] = a.back() / b.back();
        for (std::size_t i = 0; i + 1 < b.size(); ++i) a[shift + i] -= q[shift] * b[i];
        a.pop_back();
        trim(a);
    }
    return q;
}

Poly monic(Poly p) {
    const mpq_class lead = p.back();
    for (mpq_class& c : p) c /= lead;
    return p;
}

Poly gcd(Poly a, Poly b) {
    trim(a);
    trim(b);
    while (!b.empty()) {
        Poly r = remainder(a, b);
        a = monic(std::move(b));
        b = std::move(r);
    }
    return a.empty() ? a : monic(std::move(a));
}

Poly derivative(const Poly& p) {
    Poly d;
    for (std::size_t i = 1; i < p.size(); ++i) d.push_back(p[i] * static_cast<unsigned long>(i));
    return d;
}

// p(-x).
Poly reflected(Poly p) {
    for (std::size_t i = 1; i < p.size(); i += 2) p[i] = -p[i];
    return p;
}

// Sign changes along a chain of signs, zeros skipped.
int variations(const std::vector<int>& signs) {
    int count = 0;
    int last = 0;
    for (const int s : signs) {
        if (s == 0) continue;
        if (last != 0 && s != last) ++count;
        last = s;
    }
    return count;
}

// The chain s0, s1, -rem(s0, s1), ... down to the last non-zero member.
std::vector<Poly> sturm_chain(Poly s0, Poly s1) {
    std::vector<Poly> chain{std::move(s0)};
    trim(s1);
    while (!s1.empty()) {
        Poly next = remainder(chain.back(), s1);
        for (mpq_class& c : next) c = -c;
        chain.push_back(std::move(s1));
        s1 = std::move(next);
    }
    return chain;
}

int variations_at_plus_infinity(const std::vector<Poly>& chain) {
    std::vector<int> signs;
    for (const Poly& p : chain) signs.push_back(sign(p.back()));
    return variations(signs);
}

int variations_at_minus_infinity(const std::vector<Poly>& chain) {
    std::vector<int> signs;
    for (const Poly& p : chain) signs.push_back(degree(p) % 2 == 0 ? sign(p.back()) : -sign(p.back()));
    return variations(signs);
}

int variations_at_zero(const std::vector<Poly>& chain) {
    std::vector<int> signs;
    for (const Poly& p : chain) signs.push_back(sign(p.front()));
    return variations(signs);
}

// The square-free factors f_1, f_2, ... of p, p a constant times
// f_1 f_2^2 f_3^3 ..., each monic, f_m at m - 1 (1 where p has no root of
// multiplicity m). With g_0 = p and g_i = gcd(g_(i-1), g_(i-1)'), each root
// of multiplicity at least i divides h_i = g_(i-1) / g_i once, and f_i is
// h_i / h_(i+1).
std::vector<Poly> square_free_split(const Poly& p) {
    std::vector<Poly> h;
    Poly g = monic(p);
    while (degree(g) > 0) {
        Poly repeated = gcd(g, derivative(g));
        h.push_back(quotient(g, repeated));
        g = std::move(repeated);
    }
    std::vector<Poly> out;
    for (std::size_t i = 0; i < h.size(); ++i) out.push_back(i + 1 < h.size() ? quotient(h[i], h[i + 1]) : h[i]);
    return out;
}

// The roots of g below zero, each as often as it repeats (g(0) not zero):
// those of each square-free factor, each counted once, by its Sturm chain.
int negative_roots(const Poly& g) {
    int count = 0;
    const std::vector<Poly> factors = square_free_split(g);
    for (std::size_t i = 0; i < factors.size(); ++i) {
        if (degree(factors[i]) < 1) continue;
        const std::vector<Poly> chain = sturm_chain(factors[i], derivative(factors[i]));
        count += static_cast<int>(i + 1) * (variations_at_minus_infinity(chain) - variations_at_zero(chain));
    }
    return count;
}

// Roots with a positive real part of h, which has none on the axis: with
// h(s) = sum a_i s^i of degree n, the Cauchy index I of p1/p0 over the real
// line, for p0 and p1 the parts of h(jx) that carry a_n and a_(n-1), gives
// n - 2 r = I, and the chain of remainders gives I.
int right_roots_off_axis(const Poly& h) {
    const int n = degree(h);
    if (n < 1) return 0;
    Poly p0(static_cast<std::size_t>(n) + 1);
    Poly p1(static_cast<std::size_t>(n));
    for (int k = 0; k <= n; ++k) {
        // a_(n-k) x^(n-k), with the sign of j^k folded in pairwise.
        const mpq_class& a = h[static_cast<std::size_t>(n - k)];
        const bool negate = (k / 2) % 2 == 1;
        Poly& part = k % 2 == 0 ? p0 : p1;
        part[static_cast<std::size_t>(n - k)] = negate ? mpq_class(-a) : a;
    }
    const std::vector<Poly> chain = sturm_chain(std::move(p0), std::move(p1));
    const int index = variations_at_minus_infinity(chain) - variations_at_plus_infinity(chain);
    return (n - index) / 2;
}

RootPlaces places(const Poly& p) {
    RootPlaces out;
    out.degree = degree(p);
    // f = gcd(p(s), p(-s)) holds the roots on the axis and every pair s, -s;
    // p / f has neither. f(s) = s^k g(s^2): a root u of g below zero is a
    // pair on the axis; any other root of g puts one root of f to the right.
    const Poly f = gcd(p, reflected(p));
    const Poly h = quotient(p, f);
    std::size_t k = 0;
    while (k < f.size() && f[k] == 0) ++k;
    Poly g;
    for (std::size_t i = k; i < f.size(); i += 2) g.push_back(f[i]);
    const int below = negative_roots(g);
    out.zero = static_cast<int>(k);
    out.axis = static_cast<int>(k) + 2 * below;
    out.right = degree(g) - below + right_roots_off_axis(h);
    return out;
}

// den + gain num as typed, leading zeros dropped.
Poly typed_sum(std::span<const double> den, std::span<const double> num, const mpq_class& gain) {
    const std::size_t length = std::max(den.size(), num.size());
    Poly p(length);
    for (std::size_t i = 0; i < den.size(); ++i) p[den.size() - 1 - i] += typed_fraction(den[i]);
    for (std::size_t i = 0; i < num.size(); ++i) p[num.size() - 1 - i] += gain * typed_fraction(num[i]);
    trim(p);
    return p;
}

// den + K num, K as typed.
Poly typed_sum(std::span<const double> den, std::span<const double> num, double K) {
    return typed_sum(den, num, typed_fraction(K));
}

// A polynomial in w with complex coefficients, the coefficient of w^i at i.
struct ComplexPoly {
    Poly re;
    Poly im;
};

// p(jw) for p as typed, highest power first: its coefficient of s^k times
// j^k at w^k.
ComplexPoly at_jw(std::span<const double> p) {
    ComplexPoly out{Poly(p.size()), Poly(p.size())};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::size_t k = p.size() - 1 - i;
        const mpq_class c = typed_fraction(p[i]);
        (k % 2 == 0 ? out.re : out.im)[k] = k % 4 < 2 ? c : mpq_class(-c);
    }
    return out;
}

// a(w) times the conjugate of b(w), for real w.
ComplexPoly times_conjugate(const ComplexPoly& a, const ComplexPoly& b) {
    const std::size_t size = a.re.size() + b.re.size() - 1;
    ComplexPoly out{Poly(size), Poly(size)};
    for (std::size_t i = 0; i < a.re.size(); ++i)
        for (std::size_t k = 0; k < b.re.size(); ++k) {
            out.re[i + k] += a.re[i] * b.re[k] + a.im[i] * b.im[k];
            out.im[i + k] += a.im[i] * b.re[k] - a.re[i] * b.im[k];
        }
    return out;
}

// The polynomial as typed that `typed` names.
Poly typed_polynomial(const TypedPolynomial& typed) {
    switch (typed.form) {
    case TypedPolynomial::Form::Characteristic:
        return typed_sum(typed.first, typed.second, typed.K);
    case TypedPolynomial::Form::GainCrossover: {
        const ComplexPoly n = at_jw(typed.first);
        const ComplexPoly d = at_jw(typed.second);
        Poly p = times_conjugate(n, n).re;
        const Poly dd = times_conjugate(d, d).re;
        if (p.size() < dd.size()) p.resize(dd.size());
        for (std::size_t i = 0; i < dd.size(); ++i) p[i] -= dd[i];
        trim(p);
        return p;
    }
    case TypedPolynomial::Form::PhaseCrossover: {
        Poly p = times_conjugate(at_jw(typed.first), at_jw(typed.second)).im;
        trim(p);
        return p;
    }
    }
    return {};
}

// ---------------------------------------------------------------- roots in MPFR

// The working precisions, doubled from the first to the last: beyond the
// last, the roots of a loop's polynomial are refused as too costly. The
// roots' last digits are those of the precision that certifies them, which
// the answers pin.
constexpr Precisions kRootPrecisions{.first = 128, .growth = 2, .last = 8192};
constexpr mpfr_prec_t kFirstBits = kRootPrecisions.first;
constexpr double kMostWork = kMostRootWork;
// Each refinement's work, counted as it is charged.
thread_local double counted_work = 0.0;

// The work of `sweeps` sweeps over d points at `bits`: each takes about d^2
// products, each (bits / 64)^1.58 times one at 64 bits, as GMP multiplies
// numbers of that size.
double sweep_work(int sweeps, std::size_t d, mpfr_prec_t bits) {
    const double size = static_cast<double>(d);
    return sweeps * size * size * std::pow(static_cast<double>(bits) / 64.0, 1.58);
}
// How close an inclusion disc must hold its root before the root is
// rounded to a double: far inside the last place.
constexpr long kCloseExponent = -62;
// How close it must hold each part a user reads, where asked: far inside
// the 1e-9 of itself that the part is shown to.
constexpr long kPartCloseExponent = -40;

constexpr mpfr_rnd_t kNear = MPFR_RNDN;

// MPFR numbers at one working precision, freed together.
class Bigs {
public:
    Bigs(std::size_t n, mpfr_prec_t bits) : xs_(n) {
        for (__mpfr_struct& x : xs_) mpfr_init2(&x, bits);
    }
    ~Bigs() {
        for (__mpfr_struct& x : xs_) mpfr_clear(&x);
    }
    Bigs(const Bigs&) = delete;
    Bigs& operator=(const Bigs&) = delete;
    mpfr_ptr operator[](std::size_t i) { return &xs_[i]; }
    // Each number rounded to `bits`, its value kept.
    void widen(mpfr_prec_t bits) {
        for (__mpfr_struct& x : xs_) mpfr_prec_round(&x, bits, kNear);
    }

private:
    std::vector<__mpfr_struct> xs_;
};

// A complex number as two MPFR numbers held elsewhere.
struct Cx {
    mpfr_ptr re;
    mpfr_ptr im;
};

// out = a b, with one scratch number; out may be a or b.
void multiply(Cx out, Cx a, Cx b, mpfr_ptr t) {
    mpfr_fmms(t, a.re, b.re, a.im, b.im, kNear);
    mpfr_fmma(out.im, a.re, b.im, a.im, b.re, kNear);
    mpfr_set(out.re, t, kNear);
}

// out = a / b for b not zero, with two scratch numbers; out may be a or b.
void divide(Cx out, Cx a, Cx b, mpfr_ptr t0, mpfr_ptr t1) {
    mpfr_fmma(t0, b.re, b.re, b.im, b.im, kNear);
    mpfr_fmma(t1, a.re, b.re, a.im, b.im, kNear);
    mpfr_fmms(out.im, a.im, b.re, a.re, b.im, kNear);
    mpfr_div(out.im, out.im, t0, kNear);
    mpfr_div(out.re, t1, t0, kNear);
}

bool is_zero(Cx a) { return mpfr_zero_p(a.re) && mpfr_zero_p(a.im); }

// A root as the nearest doubles give it, and its parts as found in MPFR,
// whose exponent reaches past the square of every double: a root of the
// even part of a polynomial is the square of one of its roots, and may lie
// beyond the doubles where that root does not.
struct FoundRoot {
    vo::PyComplex near;
    Big re;
    Big im;
};

// A part of a root as a double: one that is not 0 stays off 0, as the
// smallest double of its sign where it lies below every double, so that a
// root near 1e-400 is never taken for a root at 0.
double off_zero(double near, const Big& found) {
    const int sign = mpfr_sgn(found.get());
    if (near == 0.0 && sign != 0) return std::copysign(std::numeric_limits<double>::denorm_min(), sign);
    return near;
}

double off_zero(const Big& found) { return off_zero(mpfr_get_d(found.get(), kNear), found); }

// The square root of x + j|y| (not 0) whose real part is not negative, at
// kFirstBits, each part rounded once: the larger part is sqrt((|u| + |x|)
// / 2), the smaller |y| over twice it, so that no difference cancels.
std::complex<double> upper_square_root(const Big& x, const Big& y) {
    const Big::Precision scope(kFirstBits);
    const Big two(2.0);
    const Big larger = sqrt((sqrt(x * x + y * y) + fabs(x)) / two);
    const Big smaller = fabs(y) / (two * larger);
    if (mpfr_sgn(x.get()) >= 0) return {off_zero(larger), off_zero(smaller)};
    return {off_zero(smaller), off_zero(larger)};
}

// The parts of a complex root that its disc must hold to their own digits
// as well, beside its size.
enum class OwnParts { None, Imaginary, Both };

// The roots of one square-free factor with f(0) not zero, found by the
// Aberth-Ehrlich iteration at rising precision and certified by their
// inclusion discs at each: the coefficients' rounding to the working
// precision is inside the rounding of the evaluation that the discs allow.
// Each precision's sweeps are counted in `work` before they run, which
// stops the refinement past kMostWork.
class SimpleRoots {
public:
    SimpleRoots(const Poly& f, OwnParts parts, double& work)
        : f_(f), d_(static_cast<std::size_t>(degree(f))), parts_(parts), work_(work), bits_(kFirstBits),
          c_(f.size(), bits_), re_(d_, bits_), im_(d_, bits_), t_(12, bits_) {}

    std::optional<std::vector<FoundRoot>> find() {
        set_coefficients();
        start();
        // The first precision starts from afar; each later one from the
        // points of the one before.
        const auto sweeps = [](mpfr_prec_t bits) { return bits == kFirstBits ? 400 : 60; };
        const auto affordable = [&](mpfr_prec_t bits) {
            const double more = sweep_work(sweeps(bits), d_, bits);
            work_ += more;
            if (work_ > kMostWork) return false;
            counted_work += more;
            return true;
        };
        const auto refine = [&](mpfr_prec_t bits) {
            if (bits != bits_) {
                bits_ = bits;
                for (Bigs* b : {&re_, &im_}) b->widen(bits_);
                for (Bigs* b : {&c_, &t_}) b->widen(bits_);
                set_coefficients();
            }
            // Past half the working digits the iteration converges in a
            // sweep or two more; then the discs decide.
            int more = -1;
            for (int sweep = 0; sweep < sweeps(bits) && more != 0; ++sweep) {
                const long step = aberth_sweep();
                if (more > 0) --more;
                else if (step < -static_cast<long>(bits_) / 2) more = 2;
            }
            return certified();
        };
        return at_rising_precision(kRootPrecisions, refine, affordable);
    }

private:
    Cx z(std::size_t i) { return {re_[i], im_[i]}; }
    Cx scratch(std::size_t i) { return {t_[i], t_[i + 1]}; }

    void set_coefficients() {
        for (std::size_t k = 0; k < f_.size(); ++k) mpfr_set_q(c_[k], f_[k].get_mpq_t(), kNear);
    }

    // Start points on the circles of the Newton polygon of f, the sizes of
    // its roots, turned by 0.4 from the real axis so that no point is real.
    void start() {
        std::vector<double> height(f_.size());
        {
            Bigs log(1, 64);
            for (std::size_t k = 0; k < f_.size(); ++k) {
                if (f_[k] == 0) continue;
                mpfr_set_q(log[0], f_[k].get_mpq_t(), kNear);
                mpfr_abs(log[0], log[0], kNear);
                mpfr_log2(log[0], log[0], kNear);
                height[k] = mpfr_get_d(log[0], kNear);
            }
        }
        std::vector<std::size_t> hull;
        for (std::size_t k = 0; k < f_.size(); ++k) {
            if (f_[k] == 0) continue;
            while (hull.size() >= 2) {
                const std::size_t a = hull[hull.size() - 2];
                const std::size_t b = hull.back();
                const double cross = (height[b] - height[a]) * static_cast<double>(k - a) -
                                     (height[k] - height[a]) * static_cast<double>(b - a);
                if (cross > 0.0) break;
                hull.pop_back();
            }
            hull.push_back(k);
        }
        std::size_t i = 0;
        for (std::size_t h = 0; h + 1 < hull.size(); ++h) {
            const std::size_t points = hull[h + 1] - hull[h];
            const double log_radius = (height[hull[h]] - height[hull[h + 1]]) / static_cast<double>(points);
            for (std::size_t k = 0; k < points; ++k, ++i) {
                const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(points) + 0.4 +
                                     0.7 * static_cast<double>(h);
                mpfr_set_d(t_[0], log_radius, kNear);
                mpfr_exp2(t_[0], t_[0], kNear);
                mpfr_mul_d(re_[i], t_[0], std::cos(angle), kNear);
                mpfr_mul_d(im_[i], t_[0], std::sin(angle), kNear);
            }
        }
    }

    // f and f' at z(i) by Horner's rule into p and dp.
    void evaluate(std::size_t i, Cx p, Cx dp, mpfr_ptr t) {
        mpfr_set(p.re, c_[d_], kNear);
        mpfr_set_zero(p.im, 1);
        mpfr_set_zero(dp.re, 1);
        mpfr_set_zero(dp.im, 1);
        for (std::size_t k = d_; k-- > 0;) {
            multiply(dp, dp, z(i), t);
            mpfr_add(dp.re, dp.re, p.re, kNear);
            mpfr_add(dp.im, dp.im, p.im, kNear);
            multiply(p, p, z(i), t);
            mpfr_add(p.re, p.re, c_[k], kNear);
        }
    }

    // One sweep, each point moved in turn; the binary exponent of the
    // largest step against its point's size.
    long aberth_sweep() {
        const Cx p = scratch(0);
        const Cx dp = scratch(2);
        const Cx s = scratch(4);
        const Cx g = scratch(6);
        mpfr_ptr t0 = t_[8];
        mpfr_ptr t1 = t_[9];
        long largest = LONG_MIN;
        for (std::size_t i = 0; i < d_; ++i) {
            evaluate(i, p, dp, t0);
            if (is_zero(p)) continue;
            // p becomes the Newton correction r = f / f'.
            if (is_zero(dp)) {
                mpfr_mul_d(p.re, p.re, 1e-3, kNear);
                mpfr_mul_d(p.im, p.im, 1e-3, kNear);
            } else {
                divide(p, p, dp, t0, t1);
            }
            mpfr_set_zero(s.re, 1);
            mpfr_set_zero(s.im, 1);
            for (std::size_t j = 0; j < d_; ++j) {
                if (j == i) continue;
                mpfr_sub(g.re, re_[i], re_[j], kNear);
                mpfr_sub(g.im, im_[i], im_[j], kNear);
                if (is_zero(g)) continue;
                // 1 / g = conj(g) / |g|^2.
                mpfr_fmma(t0, g.re, g.re, g.im, g.im, kNear);
                mpfr_div(g.re, g.re, t0, kNear);
                mpfr_div(g.im, g.im, t0, kNear);
                mpfr_add(s.re, s.re, g.re, kNear);
                mpfr_sub(s.im, s.im, g.im, kNear);
            }
            // w = r / (1 - r s), into p.
            multiply(s, p, s, t0);
            mpfr_ui_sub(s.re, 1, s.re, kNear);
            mpfr_neg(s.im, s.im, kNear);
            if (!is_zero(s)) divide(p, p, s, t0, t1);
            mpfr_sub(re_[i], re_[i], p.re, kNear);
            mpfr_sub(im_[i], im_[i], p.im, kNear);
            mpfr_hypot(t0, p.re, p.im, kNear);
            mpfr_hypot(t1, re_[i], im_[i], kNear);
            if (mpfr_zero_p(t0)) continue;
            if (mpfr_zero_p(t1)) return LONG_MAX;
            mpfr_div(t0, t0, t1, kNear);
            largest = std::max(largest, static_cast<long>(mpfr_get_exp(t0)));
        }
        return largest;
    }

    // The roots, each within 2^-62 of its size by its inclusion disc, and
    // a complex pair as the mean of the two points, exactly conjugate.
    std::optional<std::vector<FoundRoot>> certified() {
        const Big::Precision scope(bits_);
        std::vector<Big> p;
        for (std::size_t k = f_.size(); k-- > 0;) p.emplace_back(c_[k]);
        std::vector<Point<Big>> z;
        for (std::size_t i = 0; i < d_; ++i) z.push_back({Big(re_[i]), Big(im_[i])});
        const DiscRules<Big> rules{.unit = Big(std::ldexp(1.0, -static_cast<int>(bits_))),
                                   .closeness = Big(std::ldexp(1.0, kCloseExponent)),
                                   .guard = Big(1.0 + 1e-12)};
        const auto discs = inclusion_discs<Big>(p, {}, z, rules);
        if (!discs) return std::nullopt;
        // A complex root's parts, where asked, each close to itself: neither
        // is 0 for a root off both axes.
        const Big part_closeness(std::ldexp(1.0, kPartCloseExponent));
        for (std::size_t i = 0; i < d_ && parts_ != OwnParts::None; ++i) {
            if (discs->partner[i] == d_) continue;
            const Big& radius = discs->radius[i];
            if (!(radius <= part_closeness * fabs(z[i].im))) return std::nullopt;
            if (parts_ == OwnParts::Both && !(radius <= part_closeness * fabs(z[i].re))) return std::nullopt;
        }
        std::vector<FoundRoot> out;
        for (std::size_t i = 0; i < d_; ++i) {
            const std::size_t partner = discs->partner[i];
            if (partner == d_) {
                out.push_back({{mpfr_get_d(re_[i], kNear), 0.0}, Big(re_[i]), Big(0.0)});
                continue;
            }
            if (mpfr_sgn(im_[i]) < 0) continue;  // listed with its partner
            const Big two(2.0);
            const Big mean_re = (z[i].re + z[partner].re) / two;
            const Big mean_im = (z[i].im - z[partner].im) / two;
            const double re = mpfr_get_d(mean_re.get(), kNear);
            const double im = mpfr_get_d(mean_im.get(), kNear);
            out.push_back({{re, -im}, mean_re, -mean_im});
            out.push_back({{re, im}, mean_re, mean_im});
        }
        if (out.size() != d_) return std::nullopt;
        return out;
    }

    const Poly& f_;
    std::size_t d_;
    OwnParts parts_;
    double& work_;
    mpfr_prec_t bits_;
    Bigs c_;     // the coefficients, the constant first
    Bigs re_, im_;
    Bigs t_;     // scratch
};

// The roots of a square-free quadratic c + b x + a x^2 by the formula, the
// sign of the discriminant exact: a few roundings at 128 bits, far inside
// what rounding to doubles leaves.
std::vector<FoundRoot> quadratic_roots(const Poly& f) {
    const Big::Precision scope(kFirstBits);
    const mpq_class& a = f[2];
    const mpq_class& b = f[1];
    const mpq_class& c = f[0];
    const mpq_class discriminant = b * b - 4 * a * c;
    Bigs x(3, kFirstBits);
    if (sgn(discriminant) < 0) {
        // -b / 2a +- j sqrt(-D) / 2|a|.
        const double re = vo::rational_to_double_nearest(mpq_class(-b / (2 * a)));
        mpfr_set_q(x[1], mpq_class(-b / (2 * a)).get_mpq_t(), kNear);
        mpfr_set_q(x[0], mpq_class(-discriminant / (4 * a * a)).get_mpq_t(), kNear);
        mpfr_sqrt(x[0], x[0], kNear);
        const double im = mpfr_get_d(x[0], kNear);
        const Big wide_re(x[1]);
        const Big wide_im(x[0]);
        return {{{re, -im}, wide_re, -wide_im}, {{re, im}, wide_re, wide_im}};
    }
    // q = -(b + sign(b) sqrt(D)) / 2, the roots q / a and c / q: no
    // difference cancels.
    mpfr_set_q(x[0], discriminant.get_mpq_t(), kNear);
    mpfr_sqrt(x[0], x[0], kNear);
    if (sgn(b) < 0) mpfr_neg(x[0], x[0], kNear);
    mpfr_set_q(x[1], b.get_mpq_t(), kNear);
    mpfr_add(x[0], x[0], x[1], kNear);
    mpfr_div_si(x[0], x[0], -2, kNear);
    mpfr_set_q(x[1], a.get_mpq_t(), kNear);
    mpfr_div(x[1], x[0], x[1], kNear);
    mpfr_set_q(x[2], c.get_mpq_t(), kNear);
    mpfr_div(x[2], x[2], x[0], kNear);
    return {{{mpfr_get_d(x[1], kNear), 0.0}, Big(x[1]), Big(0.0)},
            {{mpfr_get_d(x[2], kNear), 0.0}, Big(x[2]), Big(0.0)}};
}

// The roots of a square-free f with f(0) not zero. The formulas of the
// lower degrees give each part to its own digits.
std::optional<std::vector<FoundRoot>> simple_roots(const Poly& f, OwnParts parts, double& work) {
    if (degree(f) == 1) {
        const mpq_class root = -f[0] / f[1];
        Bigs x(1, kFirstBits);
        mpfr_set_q(x[0], root.get_mpq_t(), kNear);
        const Big::Precision scope(kFirstBits);
        return std::vector<FoundRoot>{{{vo::rational_to_double_nearest(root), 0.0}, Big(x[0]), Big(0.0)}};
    }
    if (degree(f) == 2) return quadratic_roots(f);
    return SimpleRoots(f, parts, work).find();
}

}  // namespace

std::optional<bool> typed_low_zeros(const TypedPolynomial& typed, std::size_t count) {
    try {
        const Poly p = typed_polynomial(typed);
        for (std::size_t i = 0; i < count; ++i)
            if (i < p.size() && p[i] != 0) return false;
        return true;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

namespace {

// The polynomial as typed without its roots at 0, and whether it was taken
// in x = w^2: a polynomial in w^2, as |N(jw)|^2 - |D(jw)|^2 is, has its
// positive roots in x one for one, and half the degree keeps a chain's
// numbers small.
std::pair<Poly, bool> positive_root_polynomial(const TypedPolynomial& typed) {
    Poly p = typed_polynomial(typed);
    std::size_t zeros = 0;
    while (zeros < p.size() && p[zeros] == 0) ++zeros;
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros));
    bool even = true;
    for (std::size_t i = 1; i < p.size(); i += 2) even = even && p[i] == 0;
    if (even) {
        Poly half;
        for (std::size_t i = 0; i < p.size(); i += 2) half.push_back(p[i]);
        p = std::move(half);
    }
    return {std::move(p), even};
}

}  // namespace

std::optional<int> typed_positive_roots(const TypedPolynomial& typed) {
    try {
        const Poly p = positive_root_polynomial(typed).first;
        if (degree(p) < 1) return 0;
        // The chain of p and p' counts each distinct root once, and p(0) is
        // not zero.
        const std::vector<Poly> chain = sturm_chain(p, derivative(p));
        return variations_at_zero(chain) - variations_at_plus_infinity(chain);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

namespace {

// The roots of p (p(0) not zero), each as often as it repeats, through its
// square-free factors; false when the work, counted in `work`, grows past
// its bound.
bool add_roots(const Poly& p, OwnParts parts, double& work, std::vector<FoundRoot>& out) {
    if (degree(p) < 1) return true;
    const std::vector<Poly> factors = square_free_split(p);
    for (std::size_t m = 0; m < factors.size(); ++m) {
        if (degree(factors[m]) < 1) continue;
        const auto roots = simple_roots(factors[m], parts, work);
        if (!roots) return false;
        for (const FoundRoot& z : *roots)
            for (std::size_t k = 0; k <= m; ++k) out.push_back(z);
    }
    return true;
}

}  // namespace

double root_work_counted() { return counted_work; }

std::optional<TypedRoots> certified_typed_roots(const TypedPolynomial& typed, RootCloseness closeness) {
    // MPFR's log 2 and the pool behind its logarithm and power keep
    // per-thread caches: borrowed, they are freed when the thread ends.
    const vo::MpfConstantsBorrow constants;
    const bool parts = closeness == RootCloseness::Parts;
    try {
        Poly p = typed_polynomial(typed);
        TypedRoots out;
        while (out.zeros < p.size() && p[out.zeros] == 0) ++out.zeros;
        p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(out.zeros));
        if (degree(p) < 1) return out;
        // f = gcd(p(s), p(-s)) holds the roots on the imaginary axis and
        // every pair s, -s: f(s) = g(s^2), and a root u of g gives the two
        // roots +-sqrt(u), on the axis exactly where u is real and negative.
        const Poly f = gcd(p, reflected(p));
        std::vector<FoundRoot> odd;
        double work = 0.0;
        if (!add_roots(quotient(p, f), parts ? OwnParts::Both : OwnParts::None, work, odd)) return std::nullopt;
        for (const FoundRoot& z : odd) out.roots.push_back({off_zero(z.near.re, z.re), off_zero(z.near.im, z.im)});
        Poly g;
        for (std::size_t i = 0; i < f.size(); i += 2) g.push_back(f[i]);
        // The root s of u = s^2 takes its smaller part from Im u over twice
        // the larger: Im u to its own digits gives both of s's.
        std::vector<FoundRoot> squares;
        if (!add_roots(g, parts ? OwnParts::Imaginary : OwnParts::None, work, squares)) return std::nullopt;
        for (const FoundRoot& found : squares) {
            // The root of the upper half plane or of the positive reals,
            // taken so that conjugate u give conjugate roots. A u whose
            // parts leave the normal doubles, as the square of a root near
            // 1e-300 does, has its square root taken in MPFR.
            const vo::PyComplex u = found.near;
            const auto normal = [](double x) { return x == 0.0 || (std::isfinite(x) && std::fabs(x) >= 0x1p-1022); };
            const bool in_doubles = normal(u.re) && normal(u.im) && (u.re != 0.0 || u.im != 0.0);
            std::complex<double> s;
            if (in_doubles) {
                s = std::sqrt(std::complex<double>(u.re, std::fabs(u.im)));
                if (u.im < 0.0) s = std::conj(s);
            } else {
                s = upper_square_root(found.re, found.im);
                if (mpfr_sgn(found.im.get()) < 0) s = std::conj(s);
            }
            const double re = s.real() == 0.0 ? 0.0 : s.real();
            const double im = s.imag() == 0.0 ? 0.0 : s.imag();
            out.roots.push_back({re, im});
            out.roots.push_back({re == 0.0 ? 0.0 : -re, im == 0.0 ? 0.0 : -im});
        }
        return out;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

namespace {

// p at x, exactly.
mpq_class value_at(const Poly& p, const mpq_class& x) {
    mpq_class out;
    for (std::size_t i = p.size(); i-- > 0;) {
        out = out * x + p[i];
        guard(out);
    }
    return out;
}

// sum i |p_i| x^(i-1) for x >= 0: the most |p'| reaches on [-x, x], so
// that p moves by at most that times a step within it.
mpq_class slope_bound(const Poly& p, const mpq_class& x) {
    mpq_class out;
    for (std::size_t i = p.size(); i-- > 1;) out = out * x + abs(p[i]) * static_cast<unsigned long>(i);
    return out;
}

// Whether p changes sign on [a, b] or vanishes at an end.
bool brackets_root(const Poly& p, const mpq_class& a, const mpq_class& b) {
    return sgn(value_at(p, a)) * sgn(value_at(p, b)) <= 0;
}

// x rounded down to a multiple of 2^e.
mpq_class on_grid(const mpq_class& x, long e) {
    mpz_class n = x.get_num();
    mpz_class d = x.get_den();
    if (e < 0) n <<= static_cast<unsigned long>(-e);
    else d <<= static_cast<unsigned long>(e);
    mpz_class q;
    mpz_fdiv_q(q.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    mpq_class out(q);
    if (e < 0) out /= mpq_class(mpz_class(1) << static_cast<unsigned long>(-e));
    else out *= mpq_class(mpz_class(1) << static_cast<unsigned long>(e));
    return out;
}

// The binary exponent of a positive x, within one.
long exponent_of(const mpq_class& x) {
    return static_cast<long>(mpz_sizeinbase(x.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(x.get_den_mpz_t(), 2));
}

// The most steps of the refinement of one crossover: each at least halves
// its bracket, and Newton's steps square its share of the root, so that a
// bracket within 2^-2000 of it takes some twenty.
constexpr int kMostEdgeSteps = 400;

}  // namespace

namespace {

// The polynomials in w of N(jw) and D(jw) as typed that the crossovers
// are read from.
struct CrossoverPolys {
    Poly dd;     // |D(jw)|^2
    Poly nn;     // |N(jw)|^2
    Poly gain;   // |N(jw)|^2 - |D(jw)|^2
    Poly phase;  // Im N(jw) conj(D(jw))
    Poly real;   // Re N(jw) conj(D(jw))
};

CrossoverPolys crossover_polys(std::span<const double> num, std::span<const double> den) {
    const ComplexPoly n = at_jw(num);
    const ComplexPoly d = at_jw(den);
    ComplexPoly nd = times_conjugate(n, d);
    CrossoverPolys out{times_conjugate(d, d).re, times_conjugate(n, n).re, {}, std::move(nd.im), std::move(nd.re)};
    out.gain = out.nn;
    if (out.gain.size() < out.dd.size()) out.gain.resize(out.dd.size());
    for (std::size_t i = 0; i < out.dd.size(); ++i) out.gain[i] -= out.dd[i];
    for (Poly* p : {&out.dd, &out.nn, &out.gain, &out.phase, &out.real}) trim(*p);
    return out;
}

// How many distinct roots p has in (a, b], by the Sturm chain of its
// square-free part.
int distinct_roots_in(const Poly& p, const mpq_class& a, const mpq_class& b) {
    const Poly simple = quotient(p, gcd(p, derivative(p)));
    const std::vector<Poly> chain = sturm_chain(simple, derivative(simple));
    const auto variations_at = [&](const mpq_class& x) {
        std::vector<int> signs;
        for (const Poly& q : chain) signs.push_back(sgn(value_at(q, x)));
        return variations(signs);
    };
    return variations_at(a) - variations_at(b);
}

// w 2^k as an exact fraction; a w that is not finite is past every bound.
mpq_class scaled_frequency(double w, int k) {
    if (!std::isfinite(w)) throw TooLarge{};
    mpq_class out(w);
    if (k >= 0) out *= mpq_class(mpz_class(1) << k);
    else out /= mpq_class(mpz_class(1) << -k);
    return out;
}

// The one root as typed of a crossover polynomial nearest w 2^k: the
// polynomial's square-free part, whose roots each change its sign once,
// and a bracket about the double, widened from 2^-52 to 2^-20 of it until
// it holds that root, which is the only root of the square-free part there
// by its Sturm chain.
struct LoneRoot {
    Poly simple;
    mpq_class a;
    mpq_class b;
};

std::expected<LoneRoot, EdgeGiveUp> lone_root(const Poly& root_of, double w, int k) {
    if (degree(root_of) < 1) return std::unexpected(EdgeGiveUp::NoRoot);
    LoneRoot out{quotient(root_of, gcd(root_of, derivative(root_of))), 0, 0};
    const mpq_class centre = scaled_frequency(w, k);
    if (!(centre > 0)) return std::unexpected(EdgeGiveUp::NoRoot);
    bool found = false;
    for (const int e : {52, 44, 36, 28, 20}) {
        const mpq_class half = centre / mpq_class(mpz_class(1) << e);
        out.a = centre - half;
        out.b = centre + half;
        if ((found = brackets_root(out.simple, out.a, out.b))) break;
    }
    if (!found) return std::unexpected(EdgeGiveUp::NoRoot);
    if (distinct_roots_in(out.simple, out.a, out.b) != 1 && sgn(value_at(out.simple, out.b)) != 0)
        return std::unexpected(EdgeGiveUp::NotAlone);
    return out;
}

// Whether q, a factor of the bracket's square-free part or sharing roots
// with it, vanishes at the bracket's root: their common factor, square-free
// too, then changes its sign there.
bool vanishes_at_root(const LoneRoot& root, const Poly& q) {
    const Poly common = gcd(root.simple, q);
    return degree(common) >= 1 && brackets_root(common, root.a, root.b);
}

}  // namespace

std::expected<CrossoverEdge, EdgeGiveUp> crossover_edge(TypedPolynomial::Form form, std::span<const double> num,
                                                         std::span<const double> den, double w, int k) {
    try {
        const CrossoverPolys polys = crossover_polys(num, den);
        const Poly& dd = polys.dd;
        const Poly& nn = polys.nn;
        const bool at_phase = form == TypedPolynomial::Form::PhaseCrossover;
        const Poly& root_of = at_phase ? polys.phase : polys.gain;
        const Poly& other = at_phase ? polys.gain : polys.phase;
        const auto lone = lone_root(root_of, w, k);
        if (!lone) return std::unexpected(lone.error());
        const Poly& simple = lone->simple;
        const Poly slope = derivative(simple);
        mpq_class a = lone->a;
        mpq_class b = lone->b;
        CrossoverEdge out;
        // N and D at the root as typed, evaluated once: Re G there, and the
        // other polynomial's value over |D|^2 where it is not yet known.
        const auto finish = [&](const mpq_class& at, const mpq_class* known) {
            const AxisValue N = typed_at_jw(num, at);
            const AxisValue D = typed_at_jw(den, at);
            const mpq_class size = D.size_squared();
            out.real = mpq_class((N.re * D.re + N.im * D.im) / size);
            out.gain_squared = mpq_class(N.size_squared() / size);
            if (known) out.other = mpq_class(*known / size);
            else if (!out.shared)
                out.other = mpq_class(
                    (at_phase ? mpq_class(N.size_squared() - size) : mpq_class(N.im * D.re - N.re * D.im)) / size);
            return out;
        };
        // The other polynomial shares the root exactly where their common
        // factor holds it: that factor divides the square-free part, so it
        // changes its sign there.
        if (vanishes_at_root(*lone, other)) {
            out.shared = true;
            return finish((a + b) / 2, nullptr);
        }
        // Narrow the bracket until the other polynomial and |D|^2 at its
        // middle are known to 2^-40 of themselves, and Re N conj(D) to 2^-40
        // of |N| |D|, so that Re G is known to 2^-40 of |G| (beside a pair
        // damped by 1e-17 it changes its sign within a rounding of the
        // root): by a Newton step from the middle where a bracket about its
        // result, near the square of the old one's share, still holds the
        // root; else by halving.
        const int sign_a = sgn(value_at(simple, a));
        const mpq_class limit = mpq_class(1, 1) / mpq_class(mpz_class(1) << 40);
        // At a phase crossover |G|^2 too is narrowed to 2^-40 of itself,
        // the other values kept from where they first were.
        bool settled = false;
        // At a root met exactly every value is exact there; the ones
        // already settled stay.
        const auto at_root = [&](const mpq_class& x) {
            if (!settled) return finish(x, nullptr);
            out.gain_squared =
                mpq_class(typed_at_jw(num, x).size_squared() / typed_at_jw(den, x).size_squared());
            return out;
        };
        for (int step = 0; step < kMostEdgeSteps; ++step) {
            const mpq_class middle = (a + b) / 2;
            const mpq_class width = b - a;
            const mpq_class v = value_at(other, middle);
            const mpq_class size = value_at(dd, middle);
            const auto real_known = [&] {
                const mpq_class spread = width * slope_bound(polys.real, b);
                return spread * spread <= limit * limit * value_at(nn, middle) * size;
            };
            if (!settled && v != 0 && width * slope_bound(other, b) <= limit * abs(v) &&
                width * slope_bound(dd, b) <= limit * size && real_known()) {
                finish(middle, &v);
                settled = true;
            }
            if (settled) {
                if (!at_phase) return out;
                const mpq_class squared = value_at(nn, middle);
                if (width * slope_bound(nn, b) <= limit * squared && width * slope_bound(dd, b) <= limit * size) {
                    out.gain_squared = mpq_class(squared / size);
                    return out;
                }
            }
            const mpq_class at_middle = value_at(simple, middle);
            if (sgn(at_middle) == 0) return at_root(middle);
            const mpq_class rise = value_at(slope, middle);
            bool narrowed = false;
            if (sgn(rise) != 0) {
                const long e = std::min(2 * exponent_of(width) - exponent_of(middle), exponent_of(width) - 4);
                const mpq_class x = on_grid(middle - at_middle / rise, e);
                const mpq_class h = e < 0 ? mpq_class(1) / mpq_class(mpz_class(1) << static_cast<unsigned long>(-e))
                                          : mpq_class(mpz_class(1) << static_cast<unsigned long>(e));
                const mpq_class lo = x - h;
                const mpq_class hi = x + 2 * h;
                if (a < lo && hi < b) {
                    const int sign_lo = sgn(value_at(simple, lo));
                    const int sign_hi = sgn(value_at(simple, hi));
                    if (sign_lo == 0) return at_root(lo);
                    if (sign_hi == 0) return at_root(hi);
                    if (sign_lo != sign_hi) {
                        a = lo;
                        b = hi;
                        narrowed = true;
                    }
                }
            }
            if (!narrowed) (sgn(at_middle) == sign_a ? a : b) = middle;
            guard(a);
            guard(b);
        }
        return std::unexpected(EdgeGiveUp::TooLong);
    } catch (const TooLarge&) {
        return std::unexpected(EdgeGiveUp::TooLarge);
    }
}

namespace {

// 2^e, exactly.
mpq_class power_of_two(long e) {
    return e < 0 ? mpq_class(1) / mpq_class(mpz_class(1) << static_cast<unsigned long>(-e))
                 : mpq_class(mpz_class(1) << static_cast<unsigned long>(e));
}

// p without its roots at 0.
Poly without_zero_roots(Poly p) {
    std::size_t zeros = 0;
    while (zeros < p.size() && p[zeros] == 0) ++zeros;
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros));
    return p;
}

// The least positive root of the square-free p, p(0) not 0, as a bracket
// (a, b] within 2^-64 of it that holds no other root; none where p has no
// root up to the largest double. Its Sturm chain counts the roots in
// (0, x]: a halving over binary exponents finds the octave of the least,
// and halvings within it narrow the bracket.
std::optional<std::pair<mpq_class, mpq_class>> least_positive_root(const Poly& p) {
    const std::vector<Poly> chain = sturm_chain(p, derivative(p));
    const auto below = [&](const mpq_class& x) {
        std::vector<int> signs;
        for (const Poly& q : chain) signs.push_back(sgn(value_at(q, x)));
        return variations_at_zero(chain) - variations(signs);
    };
    // The roots of a polynomial of typed doubles lie far inside these.
    long lo = -1100;
    long hi = 1024;
    if (below(power_of_two(hi)) == 0) return std::nullopt;
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        (below(power_of_two(mid)) > 0 ? hi : lo) = mid;
    }
    mpq_class a = power_of_two(lo);
    mpq_class b = power_of_two(hi);
    for (int step = 0; step < 66; ++step) {
        const mpq_class middle = (a + b) / 2;
        (below(middle) > 0 ? b : a) = middle;
    }
    return std::pair{a, b};
}

// Whether p is below 0 somewhere on w > 0: at either end, or where it
// changes its sign, at a root of odd multiplicity.
bool negative_somewhere(const Poly& q) {
    const Poly p = without_zero_roots(q);
    if (p.empty()) return false;
    if (sgn(p.front()) < 0 || sgn(p.back()) < 0) return true;
    const std::vector<Poly> factors = square_free_split(p);
    for (std::size_t i = 0; i < factors.size(); i += 2) {
        if (degree(factors[i]) < 1) continue;
        const std::vector<Poly> chain = sturm_chain(factors[i], derivative(factors[i]));
        if (variations_at_zero(chain) - variations_at_plus_infinity(chain) > 0) return true;
    }
    return false;
}

}  // namespace

std::expected<std::optional<RealResponse>, EdgeGiveUp> real_response(std::span<const double> num,
                                                                     std::span<const double> den) {
    try {
        const CrossoverPolys polys = crossover_polys(num, den);
        if (!polys.phase.empty()) return std::optional<RealResponse>();
        RealResponse out;
        // Where G is real, G = Re N conj(D) / |D|^2.
        out.negative = negative_somewhere(polys.real);
        // The poles on the axis are the real roots of the common factor of
        // the parts of D(jw).
        const ComplexPoly d = at_jw(den);
        const Poly axis = without_zero_roots(gcd(d.re, d.im));
        if (degree(axis) < 1) return out;
        const Poly simple = quotient(axis, gcd(axis, derivative(axis)));
        const auto least = least_positive_root(simple);
        if (!least) return out;
        out.pole = vo::rational_to_double_nearest((least->first + least->second) / 2);
        const ComplexPoly n = at_jw(num);
        const Poly common = gcd(simple, gcd(n.re, n.im));
        out.shared = degree(common) >= 1 && distinct_roots_in(common, least->first, least->second) > 0;
        return out;
    } catch (const TooLarge&) {
        return std::unexpected(EdgeGiveUp::TooLarge);
    }
}

std::optional<int> typed_roots_beyond(const TypedPolynomial& typed, long exponent) {
    try {
        const auto [p, even] = positive_root_polynomial(typed);
        if (degree(p) < 1) return 0;
        const std::vector<Poly> chain = sturm_chain(p, derivative(p));
        const long e = even ? 2 * exponent : exponent;
        const mpq_class bound = power_of_two(e);
        std::vector<int> signs;
        for (const Poly& q : chain) signs.push_back(sgn(value_at(q, bound)));
        return variations(signs) - variations_at_plus_infinity(chain);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::optional<UncrossedPhase> uncrossed_phase(std::span<const double> num, std::span<const double> den) {
    try {
        const Poly n = typed_sum(num, {}, 1.0);
        const Poly d = typed_sum(den, {}, 1.0);
        if (n.empty() || d.empty()) return std::nullopt;
        std::size_t zeros_n = 0;
        while (n[zeros_n] == 0) ++zeros_n;
        std::size_t zeros_d = 0;
        while (d[zeros_d] == 0) ++zeros_d;
        // G is near c s^m at low frequencies: m quarter turns, and a half
        // turn down for c < 0.
        const mpq_class c = n[zeros_n] / d[zeros_d];
        const long turns = static_cast<long>(zeros_n) - static_cast<long>(zeros_d) - (sgn(c) < 0 ? 2 : 0);
        UncrossedPhase out;
        if (((turns % 4) + 4) % 4 == 2) {
            // G starts on the negative real axis: it leaves it upwards (Im G
            // > 0), the phase below that half turn, or downwards, above it.
            const Poly phase = crossover_polys(num, den).phase;
            if (phase.empty()) return std::nullopt;
            std::size_t low = 0;
            while (phase[low] == 0) ++low;
            out.band = static_cast<int>((sgn(phase[low]) > 0 ? turns - 2 : turns + 2) / 4);
        } else {
            const long shifted = turns + 2;
            out.band = static_cast<int>(shifted >= 0 ? shifted / 4 : -((3 - shifted) / 4));
        }
        // A root of D + K N meets the imaginary axis only where G = -1/K
        // there; with G negative real at no w > 0, only at w = 0, for K =
        // -D(0)/N(0), or passes through infinity, for K = -(D's leading)/(N's
        // leading) of equal degrees. Between those gains the roots keep their
        // sides: the loop is tried at 1, at each such gain above it, between
        // them and beyond the last.
        std::vector<mpq_class> gains{1};
        const auto meets = [&](const mpq_class& n_at, const mpq_class& d_at) {
            if (n_at == 0 || d_at == 0 || sgn(n_at) == sgn(d_at)) return;
            const mpq_class gain = -d_at / n_at;
            if (gain > 1) gains.push_back(gain);
        };
        meets(n.front(), d.front());
        if (n.size() == d.size()) meets(n.back(), d.back());
        std::sort(gains.begin(), gains.end());
        const std::size_t edges = gains.size();
        for (std::size_t i = 1; i < edges; ++i) gains.push_back((gains[i - 1] + gains[i]) / 2);
        gains.push_back(2 * gains[edges - 1]);
        out.stable_upwards = std::ranges::all_of(gains, [&](const mpq_class& gain) {
            const Poly loop = typed_sum(den, num, gain);
            if (degree(loop) < 1) return !loop.empty();
            const RootPlaces at = places(loop);
            return at.right == 0 && at.axis == 0;
        });
        return out;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}


AxisValue typed_at_jw(std::span<const double> p, const mpq_class& w) {
    // Horner's rule at jw: (re + j im) jw = -im w + j re w.
    AxisValue out{0, 0};
    for (const double c : p) {
        mpq_class next = typed_fraction(c) - out.im * w;
        out.im = out.re * w;
        out.re = std::move(next);
    }
    return out;
}

std::optional<RootPlaces> exact_root_places(std::span<const double> den, std::span<const double> num, double K) {
    try {
        const Poly p = typed_sum(den, num, K);
        if (degree(p) < 1) return std::nullopt;
        return places(p);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::optional<SharedFactor> typed_shared_factor(std::span<const double> num, std::span<const double> den) {
    try {
        const Poly f = gcd(typed_sum(num, {}, 1.0), typed_sum(den, {}, 1.0));
        SharedFactor out;
        if (degree(f) < 1) return out;
        out.shared = places(f);
        // f divides D + N as it divides both.
        const Poly loop = quotient(typed_sum(den, num, 1.0), f);
        if (degree(loop) >= 1) out.cancelled = places(loop);
        return out;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::expected<AxisRoots, EdgeGiveUp> axis_roots_at(TypedPolynomial::Form form, std::span<const double> num,
                                                   std::span<const double> den, double w, int k) {
    try {
        // The roots on the axis of p are the real roots of the common
        // factor of the parts of p(jw). Where neither N nor D has one
        // within 2^-20 of w 2^k, which holds the root that w stands for,
        // neither vanishes there, however near the other roots lie.
        const mpq_class centre = scaled_frequency(w, k);
        const mpq_class half = centre / mpq_class(mpz_class(1) << 20);
        const auto axis_near = [&](std::span<const double> p) {
            const ComplexPoly at = at_jw(p);
            const Poly common = gcd(at.re, at.im);
            return degree(common) >= 1 && distinct_roots_in(common, centre - half, centre + half) > 0;
        };
        if (!axis_near(num) && !axis_near(den)) return AxisRoots{};
        const CrossoverPolys polys = crossover_polys(num, den);
        const auto lone =
            lone_root(form == TypedPolynomial::Form::PhaseCrossover ? polys.phase : polys.gain, w, k);
        if (!lone) return std::unexpected(lone.error());
        // p(jw0) is 0 for a real w0 exactly where |p(jw0)|^2 is.
        return AxisRoots{vanishes_at_root(*lone, polys.nn), vanishes_at_root(*lone, polys.dd)};
    } catch (const TooLarge&) {
        return std::unexpected(EdgeGiveUp::TooLarge);
    }
}

std::optional<TypedRouthColumn> exact_routh_column(std::span<const double> coefficients) {
    try {
        const std::size_t n = coefficients.size() - 1;
        const std::size_t w = n / 2 + 1;
        std::vector<mpq_class> prev(w);
        std::vector<mpq_class> cur(w);
        for (std::size_t i = 0; i < coefficients.size(); ++i)
            (i % 2 == 0 ? prev : cur)[i / 2] = typed_fraction(coefficients[i]);
        TypedRouthColumn out{{prev[0]}};
        std::vector<mpq_class>& column = out.column;
        for (std::size_t r = 1; r <= n; ++r) {
            column.push_back(cur[0]);
            if (cur[0] == 0) {
                out.zero_row = std::ranges::all_of(cur, [](const mpq_class& x) { return x == 0; });
                break;
            }
            if (r == n) break;
            // Row r + 1 from rows r - 1 and r.
            std::vector<mpq_class> next(w);
            for (std::size_t j = 0; j + 1 < w; ++j) {
                next[j] = (cur[0] * prev[j + 1] - prev[0] * cur[j + 1]) / cur[0];
                guard(next[j]);
            }
            prev = std::move(cur);
            cur = std::move(next);
        }
        return out;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

}  // namespace ee::control
