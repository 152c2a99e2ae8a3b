// Derivative, expansion, substitution and integration of expressions.
#include <cmath>

#include <fmt/format.h>

#include "vo/sympoly.h"
#include "vo/pyconvert.h"

namespace vo {

namespace {

using K = Expr::Kind;
using F = FuncKind;

// Does the calculus on expression trees: differentiation, expansion, substitution and integration,
// with results rebuilt through the canonical builders so that like parts merge. expr_diff is
// structural recursion, which sym_diff applies variable by variable. Integration expands first,
// reads off polynomial coefficients where it can, and gives the remaining terms one by one to
// integrate_term, which knows a small set of forms and reports the rest as unsupported.
// sym_integrate turns limits into two substitutions in the antiderivative.
ExprRef fn(F f, const ExprRef& u) { return expr_func(f, u); }
ExprRef sq(const ExprRef& e) { return expr_pow(e, expr_number(2)); }
ExprRef one() { return expr_number(1); }

// The derivative of the head f at u, before the chain rule's du.
ExprRef head_derivative(F f, const ExprRef& u) {
    const ExprRef minus_half = Expr::make_number(rational_from_i64(-1, 2));
    switch (f) {
    case F::Sin: return fn(F::Cos, u);
    case F::Cos: return expr_neg(fn(F::Sin, u));
    case F::Tan: return expr_add({one(), sq(fn(F::Tan, u))});
    case F::Sec: return expr_mul({fn(F::Sec, u), fn(F::Tan, u)});
    case F::Csc: return expr_neg(expr_mul({fn(F::Cot, u), fn(F::Csc, u)}));
    case F::Cot: return expr_neg(expr_add({one(), sq(fn(F::Cot, u))}));
    case F::Asin: return expr_pow(expr_add({one(), expr_neg(sq(u))}), minus_half);
    case F::Acos: return expr_neg(expr_pow(expr_add({one(), expr_neg(sq(u))}), minus_half));
    case F::Atan: return expr_pow(expr_add({one(), sq(u)}), expr_number(-1));
    case F::Sinh: return fn(F::Cosh, u);
    case F::Cosh: return fn(F::Sinh, u);
    case F::Tanh: return expr_add({one(), expr_neg(sq(fn(F::Tanh, u)))});
    case F::Exp: return fn(F::Exp, u);
    case F::Log: return expr_pow(u, expr_number(-1));
    case F::Abs: return expr_mul({u, expr_pow(fn(F::Abs, u), expr_number(-1))});
    }
    return expr_nan();
}

PyErr non_polynomial() { return PyErr::unsupported("integrate of a non-polynomial"); }

// One term of an integrand that is not polynomial in var: a constant times
// sin, cos or exp of a linear argument.
std::expected<ExprRef, PyErr> integrate_term(const ExprRef& term, const std::string& var) {
    std::vector<ExprRef> factors = term->kind == K::Mul ? *term->terms : std::vector<ExprRef>{term};
    std::vector<ExprRef> constants;
    std::optional<ExprRef> dependent;
    for (const ExprRef& f : factors) {
        if (expr_has_symbol(*f, var)) {
            // Two factors that depend on var, as in x*sin(x), are beyond the linear-argument rule
            // below, so the term is refused.
            if (dependent) return std::unexpected(non_polynomial());
            dependent = f;
        } else {
            constants.push_back(f);
        }
    }
    if (!dependent) return std::unexpected(non_polynomial());
    const ExprRef c = expr_mul(constants);
    const ExprRef& t = *dependent;
    ExprRef u;
    F kind;
    if (t->kind == K::Pow && t->base->kind == K::E) {
        u = t->exponent;
        kind = F::Exp;
    } else if (t->kind == K::Func && (t->function == F::Sin || t->function == F::Cos || t->function == F::Exp)) {
        u = t->arg;
        kind = t->function;
    } else {
        return std::unexpected(non_polynomial());
    }
    // Index 0 holds the offset and index 1 the slope, so size 2 with a nonzero slope means linear.
    // For 3*sin(2*x + 1), c is 3 and q is 2, and the result is -cos(2*x + 1) * 3/2.
    auto l = expr_coeffs(expr_expand(u), var);
    if (!l || l->size() != 2 || (*l)[1]->is_zero()) return std::unexpected(non_polynomial());
    const ExprRef& q = (*l)[1];
    ExprRef antiderivative;
    if (kind == F::Sin)
        antiderivative = expr_neg(fn(F::Cos, u));
    else if (kind == F::Cos)
        antiderivative = fn(F::Sin, u);
    else
        antiderivative = fn(F::Exp, u);
    return expr_div(expr_mul({c, antiderivative}), q);
}

}  // namespace

ExprRef expr_diff(const ExprRef& e, const std::string& var) {
    switch (e->kind) {
    case K::Number:
    case K::Pi:
    case K::E: return expr_number(0);
    case K::Symbol: return expr_number(e->name == var ? 1 : 0);
    case K::ComplexInfinity:
    case K::Nan: return expr_nan();
    case K::Add: {
        std::vector<ExprRef> d;
        for (const ExprRef& t : *e->terms) d.push_back(expr_diff(t, var));
        return expr_add(std::move(d));
    }
    case K::Mul: {
        const auto& f = *e->terms;
        std::vector<ExprRef> terms;
        // Product rule over n factors: the j-th term keeps the others and replaces factor j by its
        // derivative. Factors free of var add nothing, and with no terms at all expr_add gives 0.
        for (std::size_t j = 0; j < f.size(); ++j) {
            ExprRef d = expr_diff(f[j], var);
            if (d->is_zero()) continue;
            std::vector<ExprRef> parts;
            for (std::size_t i = 0; i < f.size(); ++i)
                if (i != j) parts.push_back(f[i]);
            parts.push_back(std::move(d));
            terms.push_back(expr_mul(std::move(parts)));
        }
        return expr_add(std::move(terms));
    }
    case K::Pow: {
        const ExprRef& b = e->base;
        const ExprRef& x = e->exponent;
        ExprRef db = expr_diff(b, var);
        ExprRef dx = expr_diff(x, var);
        // A constant exponent takes the plain power rule, x**3 giving 3*x**2, which avoids
        // building log(b) and dividing by b.
        if (dx->is_zero()) return expr_mul({x, expr_pow(b, expr_add({x, expr_number(-1)})), db});
        // Follows from b**x = exp(x*log(b)). For 2**x, dx is 1 and db is 0, so inner is log(2) and
        // the result is 2**x * log(2).
        ExprRef inner = expr_add({expr_mul({dx, fn(F::Log, b)}), expr_div(expr_mul({x, db}), b)});
        return expr_mul({expr_pow(b, x), inner});
    }
    case K::Func: {
        ExprRef du = expr_diff(e->arg, var);
        if (du->is_zero()) return expr_number(0);
        return expr_mul({head_derivative(e->function, e->arg), du});
    }
    }
    return expr_nan();
}

// Multiplies term by term, taking a non-sum as a sum of one. (x + 1)*(x + 1) makes four products,
// which expr_add folds into 1 + 2*x + x**2.
ExprRef expand_product(const ExprRef& a, const ExprRef& b) {
    const std::vector<ExprRef> as = a->kind == K::Add ? *a->terms : std::vector<ExprRef>{a};
    const std::vector<ExprRef> bs = b->kind == K::Add ? *b->terms : std::vector<ExprRef>{b};
    std::vector<ExprRef> out;
    out.reserve(as.size() * bs.size());
    for (const ExprRef& s : as)
        for (const ExprRef& t : bs) out.push_back(expr_mul({s, t}));
    return expr_add(std::move(out));
}

ExprRef expr_expand(const ExprRef& e) {
    switch (e->kind) {
    case K::Add: {
        std::vector<ExprRef> terms;
        for (const ExprRef& t : *e->terms) terms.push_back(expr_expand(t));
        return expr_add(std::move(terms));
    }
    case K::Mul: {
        ExprRef acc = one();
        for (const ExprRef& f : *e->terms) acc = expand_product(acc, expr_expand(f));
        return acc;
    }
    case K::Pow: {
        ExprRef b = expr_expand(e->base);
        const Expr& x = *e->exponent;
        // The limit of 64 bounds the repeated multiplication: (x + 1)**3 is multiplied out, (x +
        // 1)**65 stays a power of the expanded base. Negative and fractional exponents are not
        // multiplied out either.
        if (b->kind == K::Add && expr_is_integer(x) && sgn(x.number) > 0 && x.number <= 64) {
            ExprRef acc = one();
            for (unsigned long i = 0, n = x.number.get_num().get_ui(); i < n; ++i) acc = expand_product(acc, b);
            return acc;
        }
        return expr_pow(std::move(b), e->exponent);
    }
    case K::Func: return expr_func(e->function, expr_expand(e->arg));
    default: return e;
    }
}

// Replaces symbols in one pass: an inserted value is not searched again, so x to y together with y
// to x swaps the two. When a name is listed twice, the first pair wins. Parents go through the
// builders again, so x + 1 with x = 2 becomes 3.
ExprRef expr_subs(const ExprRef& e, const SubsList& pairs) {
    switch (e->kind) {
    case K::Symbol:
        for (const auto& [name, value] : pairs)
            if (name == e->name) return value;
        return e;
    case K::Add:
    case K::Mul: {
        std::vector<ExprRef> items;
        for (const ExprRef& t : *e->terms) items.push_back(expr_subs(t, pairs));
        return e->kind == K::Add ? expr_add(std::move(items)) : expr_mul(std::move(items));
    }
    case K::Pow: return expr_pow(expr_subs(e->base, pairs), expr_subs(e->exponent, pairs));
    case K::Func: return expr_func(e->function, expr_subs(e->arg, pairs));
    default: return e;
    }
}

namespace {

// count derivatives. The derivative is a function of the expression alone,
// so once a result repeats one of the last few (0, exp(x), the four-step
// cycle of sin(x)) the rest of the count only goes round that cycle.
ExprRef repeated_diff(ExprRef acc, const std::string& var, std::uint64_t count) {
    constexpr std::size_t kWatch = 4;
    std::vector<ExprRef> recent;  // the last results, oldest first
    for (std::uint64_t k = 0; k < count; ++k) {
        recent.push_back(acc);
        if (recent.size() > kWatch) recent.erase(recent.begin());
        acc = expr_diff(acc, var);
        for (std::size_t back = 1; back <= recent.size(); ++back) {
            if (!expr_eq(*recent[recent.size() - back], *acc)) continue;
            // k + 1 derivatives are done at this point. For sin(x) with count 10, the match comes
            // at k = 3 with back = 4, and left is 6 % 4 = 2: two more steps from sin(x) give
            // -sin(x). Trying back = 1 first finds the shortest cycle, so a result that repeats at
            // once, such as 0, needs no more steps.
            const std::uint64_t left = (count - k - 1) % back;
            for (std::uint64_t j = 0; j < left; ++j) acc = expr_diff(acc, var);
            return acc;
        }
    }
    return acc;
}

}  // namespace

PyResult sym_diff(std::span<const Value> args) {
    if (args.empty()) return std::unexpected(PyErr::type("sympy.diff() missing an argument"));
    auto e = value_to_expr(args[0]);
    if (!e) return std::unexpected(std::move(e.error()));
    if (args.size() < 2) return std::unexpected(PyErr::type("diff() needs a variable"));
    ExprRef acc = *e;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto var = sym_variable(args[i]);
        if (!var) return std::unexpected(std::move(var.error()));
        std::uint64_t count = 1;
        // A number directly after a variable is its repeat count, as in diff(e, x, 2, y), and the
        // extra step of i consumes it.
        if (i + 1 < args.size() && (args[i + 1].is_integer() || args[i + 1].is_float())) {
            auto f = py_to_float(args[i + 1]);
            if (!f) return std::unexpected(std::move(f.error()));
            ++i;
            // Fractions are cut off, 2.7 counting as 2, and nan, zero or negative counts leave the
            // expression as it is. The bounds are tested before the cast because converting a
            // double outside the range of the integer type is undefined.
            if (std::isnan(*f) || *f <= 0)
                count = 0;
            else if (*f >= 18446744073709551616.0)
                count = UINT64_MAX;
            else
                count = static_cast<std::uint64_t>(*f);
        }
        acc = repeated_diff(std::move(acc), *var, count);
    }
    return expr_value(acc);
}

// Entry i is the coefficient of var**i and becomes coeffs[i]/(i + 1) * var**(i + 1): 1, 0, 3 gives
// x + x**3. No constant of integration is added.
ExprRef coeffs_antiderivative(const std::vector<ExprRef>& coeffs, const std::string& var) {
    const ExprRef x = Expr::make_symbol(var);
    std::vector<ExprRef> terms;
    for (std::size_t i = 0; i < coeffs.size(); ++i) {
        const auto k = static_cast<unsigned long>(i + 1);
        ExprRef scaled = expr_mul({coeffs[i], Expr::make_number(BigRational(1UL, k))});
        terms.push_back(expr_mul({std::move(scaled), expr_pow(x, Expr::make_number(BigRational(k)))}));
    }
    return expr_add(std::move(terms));
}

// Expands first, so a product of sums turns into separate terms. A fully polynomial integrand is
// finished in one step; otherwise polynomial terms are pooled and the others integrated singly,
// x**2 + sin(x) giving x**3/3 - cos(x). One unsupported term fails the whole integral.
std::expected<ExprRef, PyErr> expr_antiderivative(const ExprRef& e, const std::string& var) {
    const ExprRef x = expr_expand(e);
    if (auto l = expr_coeffs(x, var)) return coeffs_antiderivative(*l, var);
    const std::vector<ExprRef> terms = x->kind == K::Add ? *x->terms : std::vector<ExprRef>{x};
    std::vector<ExprRef> polynomial, integrated;
    for (const ExprRef& t : terms) {
        if (expr_coeffs(t, var)) {
            polynomial.push_back(t);
            continue;
        }
        auto r = integrate_term(t, var);
        if (!r) return r;
        integrated.push_back(std::move(*r));
    }
    if (!polynomial.empty()) {
        auto l = expr_coeffs(expr_add(polynomial), var);
        if (!l) return std::unexpected(non_polynomial());
        integrated.push_back(coeffs_antiderivative(*l, var));
    }
    return expr_add(std::move(integrated));
}

// Works through specs from left to right, each integrating the result of the one before. A tuple
// of three is variable, lower and upper limit; anything else must be a plain variable, or
// sym_variable returns an error.
PyResult sym_integrate(const ExprRef& e, std::span<const Value> specs) {
    if (specs.empty()) return std::unexpected(PyErr::unsupported("integrate without a variable"));
    ExprRef acc = e;
    for (const Value& spec : specs) {
        if (spec.is_tuple() && spec.as_tuple().items.size() == 3) {
            const auto& items = spec.as_tuple().items;
            auto var = sym_variable(items[0]);
            if (!var) return std::unexpected(std::move(var.error()));
            auto lower = value_to_expr(items[1]);
            if (!lower) return std::unexpected(std::move(lower.error()));
            auto upper = value_to_expr(items[2]);
            if (!upper) return std::unexpected(std::move(upper.error()));
            // This local F hides the FuncKind alias of the same name within the block.
            auto F = expr_antiderivative(acc, *var);
            if (!F) return std::unexpected(std::move(F.error()));
            // For 2*x from 1 to 3 the antiderivative is x**2 and the difference is 9 - 1 = 8.
            // Limits are expressions, so they may contain symbols that a later spec integrates
            // over.
            ExprRef at_upper = expr_subs(*F, {{*var, *upper}});
            ExprRef at_lower = expr_subs(*F, {{*var, *lower}});
            acc = expr_add({at_upper, expr_neg(at_lower)});
        } else {
            auto var = sym_variable(spec);
            if (!var) return std::unexpected(std::move(var.error()));
            auto F = expr_antiderivative(acc, *var);
            if (!F) return std::unexpected(std::move(F.error()));
            acc = *F;
        }
    }
    return expr_value(expr_expand(acc));
}

}  // namespace vo
