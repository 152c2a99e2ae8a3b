// Polynomials over the rationals: dense coefficient lists by ascending degree,
// never ending in a zero.
#include <algorithm>

#include "vo/sympoly.h"

namespace vo {

namespace {

using Coeffs = std::vector<BigRational>;
using K = Expr::Kind;

// Every Poly built through make() passes here. Zero is therefore the empty list, the degree is
// size() - 1, and back() of a nonempty list is a nonzero value that can be divided by.
void trim(Coeffs& c) {
    while (!c.empty() && c.back() == 0) c.pop_back();
}

Poly make(Coeffs c, const std::string& gen) {
    trim(c);
    Poly p;
    p.coeffs = std::move(c);
    p.generator = gen;
    return p;
}

}  // namespace

Poly poly_from_coeffs(std::vector<BigRational> coeffs, std::string gen) { return make(std::move(coeffs), gen); }

// The result takes a's generator and b's is not compared, so both must be in the same variable.
// Leading terms can cancel, which make() trims: x plus 1 - x leaves {1}.
Poly poly_add(const Poly& a, const Poly& b) {
    Coeffs out(std::max(a.coeffs.size(), b.coeffs.size()), BigRational(0));
    for (std::size_t i = 0; i < a.coeffs.size(); ++i) out[i] += a.coeffs[i];
    for (std::size_t i = 0; i < b.coeffs.size(); ++i) out[i] += b.coeffs[i];
    return make(std::move(out), a.generator);
}

Poly poly_neg(const Poly& p) {
    Coeffs out = p.coeffs;
    for (BigRational& c : out) c = -c;
    return make(std::move(out), p.generator);
}

Poly poly_multiply(const Poly& a, const Poly& b) {
    // Without this test two empty lists would make the size below wrap around.
    if (a.coeffs.empty() || b.coeffs.empty()) return make({}, a.generator);
    Coeffs out(a.coeffs.size() + b.coeffs.size() - 1, BigRational(0));
    for (std::size_t i = 0; i < a.coeffs.size(); ++i)
        for (std::size_t j = 0; j < b.coeffs.size(); ++j) out[i + j] += a.coeffs[i] * b.coeffs[j];
    return make(std::move(out), a.generator);
}

// A power of zero gives 1, even for the zero polynomial.
Poly poly_pow(const Poly& p, std::uint32_t n) {
    Poly r = make({BigRational(1)}, p.generator);
    for (std::uint32_t i = 0; i < n; ++i) r = poly_multiply(r, p);
    return r;
}

// Long division returning quotient and remainder; d must not be zero, because its last coefficient
// is the divisor. For x^2 - 1 by x - 1, k = 1 gives c = 1 and turns r into {-1, 1, 0}, then k = 0
// gives c = 1 and leaves all zeros: quotient {1, 1}, remainder empty.
std::pair<Poly, Poly> poly_divmod(const Poly& p, const Poly& d) {
    if (p.coeffs.size() < d.coeffs.size()) return {make({}, p.generator), p};
    const std::size_t m = d.coeffs.size();
    const std::size_t n = p.coeffs.size() - m + 1;
    const BigRational& lc = d.coeffs.back();
    Coeffs q(n, BigRational(0));
    Coeffs r = p.coeffs;
    for (std::size_t k = n; k-- > 0;) {
        const BigRational c = r[k + m - 1] / lc;
        // Rational arithmetic is exact, so the top coefficient cancels to exactly zero and the
        // next step can move one place down.
        for (std::size_t i = 0; i < m; ++i) r[k + i] -= c * d.coeffs[i];
        q[k] = c;
    }
    return {make(std::move(q), p.generator), make(std::move(r), p.generator)};
}

Poly poly_monic(const Poly& p) {
    if (p.coeffs.empty()) return p;
    const BigRational inv = 1 / p.coeffs.back();
    Coeffs out = p.coeffs;
    for (BigRational& c : out) c *= inv;
    return make(std::move(out), p.generator);
}

// Euclid's algorithm. Each remainder is shorter than its divisor, so the loop ends. The monic
// result makes the answer unique: coprime inputs give {1}, and two zeros give zero.
Poly poly_gcd(const Poly& a, const Poly& b) {
    Poly x = a;
    Poly y = b;
    while (!y.coeffs.empty()) {
        Poly r = poly_divmod(x, y).second;
        x = std::move(y);
        y = std::move(r);
    }
    return poly_monic(x);
}

Poly poly_diff(const Poly& p) {
    Coeffs out;
    for (std::size_t i = 1; i < p.coeffs.size(); ++i)
        out.push_back(BigRational(static_cast<unsigned long>(i)) * p.coeffs[i]);
    return make(std::move(out), p.generator);
}

// The constant of integration is zero: 2 + 6x, stored as {2, 6}, becomes {0, 2, 3}.
Poly poly_integrate(const Poly& p) {
    Coeffs out{BigRational(0)};
    for (std::size_t i = 0; i < p.coeffs.size(); ++i)
        out.push_back(p.coeffs[i] / BigRational(static_cast<unsigned long>(i + 1)));
    return make(std::move(out), p.generator);
}

// Dividing by the gcd with the derivative leaves each repeated factor once: x^2(x + 1) becomes x(x
// + 1). A nonzero constant becomes 1, and zero stays zero.
Poly poly_sqf_part(const Poly& p) {
    if (p.coeffs.size() < 2) return poly_monic(p);
    const Poly g = poly_gcd(p, poly_diff(p));
    return poly_monic(poly_divmod(p, g).first);
}

// Yun's algorithm: p equals the returned constant times each factor raised to its number. For x^3
// + x^2, g is x, b is x^2 + x and d is x + 1. Round 1 yields x + 1 and leaves b = x, d = 0; round
// 2 yields x with multiplicity 2 and leaves b = 1, which ends the loop.
std::pair<BigRational, std::vector<std::pair<Poly, std::uint64_t>>> poly_sqf_list(const Poly& p) {
    std::vector<std::pair<Poly, std::uint64_t>> factors;
    if (p.coeffs.empty()) return {BigRational(0), factors};
    if (p.coeffs.size() == 1) return {p.coeffs[0], factors};
    const BigRational lc = p.coeffs.back();
    const Poly f = poly_monic(p);
    const Poly f1 = poly_diff(f);
    const Poly g = poly_gcd(f, f1);
    Poly b = poly_divmod(f, g).first;
    Poly c = poly_divmod(f1, g).first;
    Poly d = poly_add(c, poly_neg(poly_diff(b)));
    for (std::uint64_t i = 1; b.coeffs.size() >= 2; ++i) {
        Poly a = poly_gcd(b, d);
        // A constant gcd means no factor has multiplicity i, so that number is skipped: x^2 alone
        // lists only (x, 2).
        if (a.coeffs.size() >= 2) factors.emplace_back(a, i);
        b = poly_divmod(b, a).first;
        c = poly_divmod(d, a).first;
        d = poly_add(c, poly_neg(poly_diff(b)));
    }
    return {lc, std::move(factors)};
}

bool expr_has_symbol(const Expr& e, const std::string& name) {
    const auto names = free_symbols(e);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The same convolution as poly_multiply, on expressions. The result is not trimmed and may end in
// zeros.
std::vector<ExprRef> coeff_list_mul(const std::vector<ExprRef>& a, const std::vector<ExprRef>& b) {
    if (a.empty() || b.empty()) return {};
    std::vector<ExprRef> out(a.size() + b.size() - 1, expr_number(0));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] = expr_add({out[i + j], expr_mul({a[i], b[j]})});
    return out;
}

std::optional<std::vector<ExprRef>> expr_coeffs(const ExprRef& e, const std::string& gen) {
    // An expression without gen is a constant term, whatever its kind. Past this point e contains
    // gen, so a Symbol in the switch must be gen itself, giving 0 + 1 * gen.
    if (!expr_has_symbol(*e, gen)) return std::vector<ExprRef>{e};
    switch (e->kind) {
    case K::Symbol: return std::vector<ExprRef>{expr_number(0), expr_number(1)};
    case K::Add: {
        std::vector<ExprRef> acc{expr_number(0)};
        for (const ExprRef& t : *e->terms) {
            auto l = expr_coeffs(t, gen);
            if (!l) return std::nullopt;
            std::vector<ExprRef> next(std::max(acc.size(), l->size()));
            for (std::size_t k = 0; k < next.size(); ++k) {
                ExprRef x = k < acc.size() ? acc[k] : expr_number(0);
                ExprRef y = k < l->size() ? (*l)[k] : expr_number(0);
                next[k] = expr_add({x, y});
            }
            acc = std::move(next);
        }
        return acc;
    }
    case K::Mul: {
        std::vector<ExprRef> acc{expr_number(1)};
        for (const ExprRef& f : *e->terms) {
            auto l = expr_coeffs(f, gen);
            if (!l) return std::nullopt;
            acc = coeff_list_mul(acc, *l);
        }
        return acc;
    }
    case K::Pow: {
        const Expr& x = *e->exponent;
        // The exponent must be a whole number from 0 to 512. The bounds limit the repeated
        // multiplication and make the get_ui() conversion below exact. Negative powers, and
        // exponents containing gen, are not polynomial.
        if (x.kind != K::Number || x.number.get_den() != 1 || sgn(x.number) < 0 || x.number > 512) return std::nullopt;
        auto l = expr_coeffs(e->base, gen);
        if (!l) return std::nullopt;
        std::vector<ExprRef> acc{expr_number(1)};
        for (unsigned long i = 0, n = x.number.get_num().get_ui(); i < n; ++i) acc = coeff_list_mul(acc, *l);
        return acc;
    }
    default: return std::nullopt;
    }
}

// Tells two failures apart: sin(x) in x is NotPolynomial, while a*x has a coefficient list whose
// entry a is no number and gives SymbolicCoefficient.
std::expected<Poly, ToPolyError> expr_to_poly(const ExprRef& e, const std::string& gen) {
    auto l = expr_coeffs(e, gen);
    if (!l) return std::unexpected(ToPolyError::NotPolynomial);
    Coeffs c;
    for (const ExprRef& x : *l) {
        if (x->kind != K::Number) return std::unexpected(ToPolyError::SymbolicCoefficient);
        c.push_back(x->number);
    }
    return make(std::move(c), gen);
}

std::expected<Poly, PyErr> poly_from_expr(const ExprRef& e, const std::string& gen) {
    auto p = expr_to_poly(e, gen);
    if (p) return std::move(*p);
    if (p.error() == ToPolyError::NotPolynomial) return std::unexpected(PyErr::other("PolynomialError"));
    // Only a symbolic coefficient gets this far, which means expr_coeffs has already returned a
    // list for the same input, so the result can be dereferenced.
    std::vector<ExprRef> l = *expr_coeffs(e, gen);
    while (!l.empty() && l.back()->is_zero()) l.pop_back();
    Poly out;
    out.generator = gen;
    // coeffs stays empty in this form, and the arithmetic above reads only coeffs, so
    // symbolic_coeffs must be checked before such a Poly is used there.
    out.symbolic_coeffs = std::make_shared<const std::vector<ExprRef>>(std::move(l));
    return out;
}

std::optional<Poly> value_to_poly(const std::string& gen, const Value& v) {
    // An existing Poly is returned as it is, with its own generator; gen is used only when
    // converting an expression.
    if (v.is_poly()) return v.as_poly();
    auto e = py_to_expr(v);
    if (!e) return std::nullopt;
    auto p = expr_to_poly(*e, gen);
    if (!p) return std::nullopt;
    return std::move(*p);
}

}  // namespace vo
