// Methods of Expr and Poly receivers.
//
// The polynomial methods work on the exact coefficient lists here. The
// expression methods that rebuild an expression (subs, diff, evalf, expand,
// integrate, and as_expr of a polynomial with expression coefficients) need
// the canonical builders of the symbolic algebra; until it is in place they
// check their arguments and then answer Type "not a symbolic operand", as the
// operator hooks do.
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vo/pymethods.h"
#include "vo/pysym.h"

namespace vo {

namespace {

using Args = std::span<const Value>;
using Coeffs = std::vector<BigRational>;

PyErr algebra_missing() { return PyErr::type("not a symbolic operand"); }

// ---- Expr ------------------------------------------------------------------------

// Whether target is e or occurs in it (terms, factors, base, exponent, argument).
bool expr_contains(const Expr& e, const Expr& target) {
    // Whole nodes are compared, so a partial sum is not found: x + y does not occur in x + y + z,
    // since that sum is tested as a whole and then term by term.
    if (expr_eq(e, target)) return true;
    switch (e.kind) {
        case Expr::Kind::Pow:
            return (e.base && expr_contains(*e.base, target)) || (e.exponent && expr_contains(*e.exponent, target));
        case Expr::Kind::Func: return e.arg && expr_contains(*e.arg, target);
        case Expr::Kind::Add:
        case Expr::Kind::Mul:
            if (e.terms)
                for (const ExprRef& t : *e.terms)
                    if (t && expr_contains(*t, target)) return true;
            return false;
        default: return false;
    }
}

// The expression form of a substituted value: a Poly through its expression,
// anything else through py_to_expr.
std::expected<ExprRef, PyErr> value_as_expr(const Value& v) {
    if (v.is_poly()) return poly_as_expr(v.as_poly());
    if (auto e = py_to_expr(v)) return *e;
    return std::unexpected(PyErr::type(fmt::format("cannot use {} as an expression", type_name(v))));
}

// The argument checks of subs, in the order they are made.
std::expected<void, PyErr> check_subs_args(Args args) {
    if (args.empty()) return std::unexpected(PyErr::type(".subs() missing an argument"));
    if (args.size() == 1) {
        if (!args[0].is_dict()) return std::unexpected(PyErr::type("subs() arguments"));
        // The pairs are copied out of the dict first, so the checks below work on a local list.
        const std::vector<ValuePair> pairs = *args[0].as_dict().read();
        for (const ValuePair& kv : pairs) {
            if (auto name = sym_variable(kv.first); !name) return std::unexpected(std::move(name.error()));
            if (auto e = value_as_expr(kv.second); !e) return std::unexpected(std::move(e.error()));
        }
        return {};
    }
    // With two or more arguments, the first is the variable and the second its value.
    if (auto name = sym_variable(args[0]); !name) return std::unexpected(std::move(name.error()));
    if (auto e = value_as_expr(args[1]); !e) return std::unexpected(std::move(e.error()));
    return {};
}

// ---- Poly ------------------------------------------------------------------------

void trim(Coeffs& c) {
    while (!c.empty() && c.back() == 0) c.pop_back();
}

// Every polynomial result is built here. Trimming keeps the rule that the last coefficient is
// nonzero, so the degree is size() - 1 and the zero polynomial is an empty list.
Value poly_of(Coeffs c, const std::string& gen) {
    trim(c);
    auto p = std::make_shared<Poly>();
    p->coeffs = std::move(c);
    p->generator = gen;
    return poly_value(std::move(p));
}

// Needs a trimmed list, because it divides by the last coefficient. The empty list has none and is
// returned as it is. 2 + 4x becomes 1/2 + x.
Coeffs monic(Coeffs c) {
    if (c.empty()) return c;
    const BigRational inv = 1 / c.back();
    for (BigRational& x : c) x *= inv;
    trim(c);
    return c;
}

// Index i is the power, so i * c[i] lands one place lower: 5 + 3x + 2x^2 gives 3 + 4x. A constant
// gives the empty list.
Coeffs diff(const Coeffs& c) {
    Coeffs out;
    for (std::size_t i = 1; i < c.size(); ++i) out.push_back(BigRational(static_cast<unsigned long>(i)) * c[i]);
    trim(out);
    return out;
}

// The leading 0 is the constant of integration and shifts each term up one power: 3 + 4x gives 0 +
// 3x + 2x^2. For the zero polynomial that lone 0 is trimmed away again.
Coeffs integrate(const Coeffs& c) {
    Coeffs out{BigRational(0)};
    for (std::size_t i = 0; i < c.size(); ++i) out.push_back(c[i] / BigRational(static_cast<unsigned long>(i + 1)));
    trim(out);
    return out;
}

// Trimmed because equal leading terms cancel, and divmod and gcd rely on a nonzero last
// coefficient.
Coeffs subtract(const Coeffs& a, const Coeffs& b) {
    Coeffs out(std::max(a.size(), b.size()), BigRational(0));
    for (std::size_t i = 0; i < a.size(); ++i) out[i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i) out[i] -= b[i];
    trim(out);
    return out;
}

// Long division by a nonzero d: (quotient, remainder).
std::pair<Coeffs, Coeffs> divmod(const Coeffs& p, const Coeffs& d) {
    // Besides giving the right answer for a lower degree, this keeps the unsigned subtraction for
    // n from wrapping.
    if (p.size() < d.size()) return {Coeffs{}, p};
    const std::size_t m = d.size();
    const std::size_t n = p.size() - m + 1;
    const BigRational& lc = d.back();
    Coeffs q(n, BigRational(0));
    Coeffs r = p;
    // Works from the highest quotient power down; each step cancels the top remaining coefficient
    // exactly, as the numbers are rational. For x^2 - 1 by x - 1, k = 1 gives 1 and leaves x - 1,
    // then k = 0 gives 1 and leaves 0, so the quotient is x + 1.
    for (std::size_t k = n; k-- > 0;) {
        const BigRational c = r[k + m - 1] / lc;
        for (std::size_t i = 0; i < m; ++i) r[k + i] -= c * d[i];
        q[k] = c;
    }
    trim(q);
    // gcd stops on an empty remainder, so zeros left by the cancelling must go.
    trim(r);
    return {std::move(q), std::move(r)};
}

// Euclid's algorithm: each remainder is shorter than the divisor, so the loop ends. If x is the
// shorter one, the first round just swaps the two. The result is made monic because a gcd is fixed
// only up to a constant factor.
Coeffs gcd(Coeffs x, Coeffs y) {
    while (!y.empty()) {
        Coeffs r = divmod(x, y).second;
        x = std::move(y);
        y = std::move(r);
    }
    return monic(std::move(x));
}

Coeffs sqf_part(const Coeffs& p) {
    // Constants have no repeated factor: a nonzero one becomes 1 and zero stays empty.
    if (p.size() < 2) return monic(p);
    // The gcd with the derivative holds each repeated factor one time fewer than p, so dividing by
    // it leaves each factor once: (x - 1)^2 (x + 2) gives (x - 1)(x + 2).
    const Coeffs g = gcd(p, diff(p));
    return monic(divmod(p, g).first);
}

// Yun's square-free decomposition: (leading coefficient, monic factors by
// increasing multiplicity).
std::pair<BigRational, std::vector<std::pair<Coeffs, std::int64_t>>> sqf_list(const Coeffs& p) {
    std::vector<std::pair<Coeffs, std::int64_t>> factors;
    if (p.empty()) return {BigRational(0), factors};
    if (p.size() == 1) return {p[0], factors};
    const BigRational lc = p.back();
    const Coeffs f = monic(p);
    const Coeffs f1 = diff(f);
    const Coeffs g = gcd(f, f1);
    Coeffs b = divmod(f, g).first;
    Coeffs c = divmod(f1, g).first;
    Coeffs d = subtract(c, diff(b));
    // For (x - 1)^2 (x + 2) the loop starts with b = x^2 + x - 2 and d = x + 2. Round 1 takes out
    // a = x + 2 and leaves b = x - 1 and d = 0; round 2 takes out a = x - 1 and leaves b = 1,
    // which ends it. The round number is the multiplicity.
    for (std::int64_t i = 1; b.size() >= 2; ++i) {
        Coeffs a = gcd(b, d);
        b = divmod(b, a).first;
        c = divmod(d, a).first;
        d = subtract(c, diff(b));
        // A constant gcd means that no factor has multiplicity i, so nothing is listed for it.
        if (a.size() >= 2) factors.emplace_back(std::move(a), i);
    }
    return {lc, std::move(factors)};
}

PyResult poly_eval_at(const Poly& p, Args args) {
    if (args.empty()) return std::unexpected(PyErr::type("eval() needs a point"));
    const Value& x = args[0];
    // Floats must skip the exact branch: py_to_expr would turn them into rationals and the answer
    // would be exact instead of a float.
    if (!x.is_float()) {
        if (auto e = py_to_expr(x); e && (*e)->is_number()) {
            const BigRational& point = (*e)->number;
            BigRational acc(0);
            // Horner's scheme from the highest coefficient: 1 + 2x at 3 gives 2, then 2 * 3 + 1 =
            // 7. The zero polynomial gives 0.
            for (std::size_t i = p.coeffs.size(); i-- > 0;) acc = acc * point + p.coeffs[i];
            return expr_value(Expr::make_number(std::move(acc)));
        }
    }
    auto point = py_to_float(x);
    if (!point) return std::unexpected(std::move(point.error()));
    double acc = 0.0;
    for (std::size_t i = p.coeffs.size(); i-- > 0;) {
        // Coefficients are rounded to double one by one here, so the result may differ in the last
        // digits from the exact branch at the same point.
        const double c = rational_to_double_nearest(p.coeffs[i]);
        const double scaled = acc * *point;
        acc = scaled + c;
    }
    return Value(acc);
}

}  // namespace

PyResult expr_method(const Value& self, std::string_view name, std::span<const Value> args) {
    const Expr& e = self.as_expr();
    if (name == "has") {
        // One match among the arguments is enough; arguments that are not expressions are passed
        // over, and no arguments give false.
        for (const Value& a : args)
            if (a.is_expr() && expr_contains(e, a.as_expr())) return Value(true);
        return Value(false);
    }
    if (name == "as_expr") return expr_value(self.expr_ref());
    if (name == "subs") {
        if (auto ok = check_subs_args(args); !ok) return std::unexpected(std::move(ok.error()));
        return std::unexpected(algebra_missing());
    }
    if (name == "diff" || name == "evalf" || name == "expand" || name == "integrate")
        return std::unexpected(algebra_missing());
    return std::unexpected(PyErr::unsupported(fmt::format("expression method .{}", name)));
}

PyResult poly_method(const Value& self, std::string_view name, std::span<const Value> args) {
    const Poly& p = self.as_poly();
    // Such a polynomial keeps its coefficients in expr_coeffs, so it must be dealt with before the
    // methods below, which read coeffs.
    if (p.expr_coeffs) {
        if (name == "degree") return Value(static_cast<std::int64_t>(p.expr_coeffs->size()) - 1);
        if (name == "as_expr") return std::unexpected(algebra_missing());
        return std::unexpected(PyErr::unsupported(fmt::format("method .{}", name)));
    }
    if (name == "degree") {
        // The zero polynomial has degree minus infinity, which is a float; the other degrees are
        // integers.
        if (p.coeffs.empty()) return Value(-std::numeric_limits<double>::infinity());
        return Value(static_cast<std::int64_t>(p.coeffs.size()) - 1);
    }
    if (name == "monic") return poly_of(monic(p.coeffs), p.generator);
    if (name == "eval") return poly_eval_at(p, args);
    if (name == "diff") return poly_of(diff(p.coeffs), p.generator);
    if (name == "integrate") return poly_of(integrate(p.coeffs), p.generator);
    if (name == "sqf_part") return poly_of(sqf_part(p.coeffs), p.generator);
    if (name == "sqf_list") {
        // Bound by value, so the factors and the leading coefficient can be moved into the result,
        // which has the shape (coefficient, [(factor, multiplicity), ...]).
        auto [lc, factors] = sqf_list(p.coeffs);
        std::vector<Value> items;
        for (auto& [f, m] : factors) items.push_back(new_tuple({poly_of(std::move(f), p.generator), Value(m)}));
        return new_tuple({expr_value(Expr::make_number(std::move(lc))), new_list(std::move(items))});
    }
    if (name == "as_expr") return expr_value(poly_as_expr(p));
    return std::unexpected(PyErr::unsupported(fmt::format("polynomial method .{}", name)));
}

}  // namespace vo
