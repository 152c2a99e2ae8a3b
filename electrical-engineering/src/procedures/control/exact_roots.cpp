#include "procedures/control/exact_roots.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "procedures/typed.h"
#include "vo/pyconvert.h"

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

// den + K num as typed, leading zeros dropped.
Poly typed_sum(std::span<const double> den, std::span<const double> num, double K) {
    const std::size_t length = std::max(den.size(), num.size());
    const mpq_class gain = typed_fraction(K);
    Poly p(length);
    for (std::size_t i = 0; i < den.size(); ++i) p[den.size() - 1 - i] += typed_fraction(den[i]);
    for (std::size_t i = 0; i < num.size(); ++i) p[num.size() - 1 - i] += gain * typed_fraction(num[i]);
    trim(p);
    return p;
}

// Whether the doubles `kept`, highest power first, hold p to eight
// roundings of 2^-53 of each coefficient's size, at its degree.
bool holds(const Poly& p, std::span<const double> kept) {
    if (p.size() != kept.size()) return false;
    const mpq_class share(1UL, 1UL << 50);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!std::isfinite(kept[kept.size() - 1 - i])) return false;
        const mpq_class gap = abs(mpq_class(kept[kept.size() - 1 - i]) - p[i]);
        guard(gap);
        if (gap > abs(p[i]) * share) return false;
    }
    return true;
}

SquareFreeSplit split_of(const Poly& p, std::span<const double> kept) {
    SquareFreeSplit out;
    if (degree(p) < 1) return out;
    const std::vector<Poly> factors = square_free_split(p);
    for (std::size_t i = 0; i < factors.size(); ++i) {
        if (degree(factors[i]) < 1) continue;
        RepeatedFactor f{{}, static_cast<int>(i + 1)};
        for (auto c = factors[i].rbegin(); c != factors[i].rend(); ++c)
            f.coefficients.push_back(vo::rational_to_double_nearest(*c));
        out.factors.push_back(std::move(f));
    }
    // Roots at 0 the root finder splits off exactly, however often they
    // repeat: only a repeated root elsewhere needs the factors.
    bool repeated = false;
    for (std::size_t i = 1; i < factors.size(); ++i)
        repeated = repeated || degree(factors[i]) > 1 || (degree(factors[i]) == 1 && factors[i][0] != 0);
    out.needed = repeated && holds(p, kept);
    return out;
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

}  // namespace

std::optional<RootPlaces> exact_root_places(std::span<const double> den, std::span<const double> num, double K) {
    try {
        const Poly p = typed_sum(den, num, K);
        if (degree(p) < 1) return std::nullopt;
        return places(p);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::optional<SquareFreeSplit> characteristic_split(std::span<const double> den, std::span<const double> num,
                                                    double K, std::span<const double> kept) {
    try {
        return split_of(typed_sum(den, num, K), kept);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::optional<SquareFreeSplit> gain_crossover_split(std::span<const double> num, std::span<const double> den,
                                                    std::span<const double> kept) {
    try {
        const ComplexPoly n = at_jw(num);
        const ComplexPoly d = at_jw(den);
        Poly p = times_conjugate(n, n).re;
        const Poly dd = times_conjugate(d, d).re;
        if (p.size() < dd.size()) p.resize(dd.size());
        for (std::size_t i = 0; i < dd.size(); ++i) p[i] -= dd[i];
        trim(p);
        return split_of(p, kept);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::optional<SquareFreeSplit> phase_crossover_split(std::span<const double> num, std::span<const double> den,
                                                     std::span<const double> kept) {
    try {
        Poly p = times_conjugate(at_jw(num), at_jw(den)).im;
        trim(p);
        return split_of(p, kept);
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

std::optional<bool> exact_routh_zero(std::span<const double> coefficients, std::size_t row) {
    try {
        const std::size_t n = coefficients.size() - 1;
        const std::size_t w = n / 2 + 1;
        std::vector<std::vector<mpq_class>> rows(2, std::vector<mpq_class>(w));
        for (std::size_t i = 0; i < coefficients.size(); ++i) rows[i % 2][i / 2] = typed_fraction(coefficients[i]);
        for (std::size_t r = 0; r <= row && r <= n; ++r) {
            if (rows[r][0] == 0) return true;
            if (r + 1 >= rows.size() && r + 1 <= row) {
                // Row r + 1 from rows r - 1 and r.
                const std::vector<mpq_class>& prev = rows[r - 1];
                const std::vector<mpq_class>& cur = rows[r];
                std::vector<mpq_class> next(w);
                for (std::size_t j = 0; j + 1 < w; ++j) {
                    next[j] = (cur[0] * prev[j + 1] - prev[0] * cur[j + 1]) / cur[0];
                    guard(next[j]);
                }
                rows.push_back(std::move(next));
            }
        }
        return false;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

}  // namespace ee::control
