// Expressions to text (** for powers, * for products) and to doubles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "vo/sym.h"
#include "vo/pyconvert.h"

namespace vo {

namespace {

using K = Expr::Kind;

// Whole numbers print without a denominator, and the sign stays with the numerator: -3/2 prints as
// "-3/2".
std::string rational_text(const BigRational& q) {
    if (q.get_den() == 1) return q.get_num().get_str(10);
    return fmt::format("{}/{}", q.get_num().get_str(10), q.get_den().get_str(10));
}

// For factors inside a product: without the brackets, (x + 1)*y would read as x + 1*y.
std::string bracketed_if_sum(const Expr& e) {
    if (e.kind == K::Add) return fmt::format("({})", expr_to_string(e));
    return expr_to_string(e);
}

// Joins the terms in display order and folds a leading minus into the separator.
std::string add_text(const Expr& e) {
    // Sorts a copy, because the term list belongs to the expression and its own order must not
    // change.
    std::vector<ExprRef> terms = *e.terms;
    std::stable_sort(terms.begin(), terms.end(),
                     [](const ExprRef& a, const ExprRef& b) { return display_order_less(*a, *b); });
    std::string out;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        std::string t = expr_to_string(*terms[i]);
        if (i == 0)
            out = std::move(t);
        else if (!t.empty() && t[0] == '-')
            out += " - " + t.substr(1);
        else
            out += " + " + t;
    }
    return out;
}

// Prints a product as one fraction. Take -3/2 * x * y**-1: the sign goes in front, 3 and x form
// the numerator, 2 and y the denominator, and the text is "-3*x/(2*y)".
std::string mul_text(const ExprRef& e) {
    auto [c, rest] = split_coefficient(e);
    std::vector<ExprRef> factors;
    if (rest->kind == K::Mul)
        factors = *rest->terms;
    else
        factors.push_back(rest);
    std::vector<ExprRef> num, den;
    for (const ExprRef& f : factors) {
        // Only numeric negative exponents move below the line; a symbolic one such as y**(-x)
        // stays in the numerator.
        if (f->kind == K::Pow && f->exponent->kind == K::Number && sgn(f->exponent->number) < 0)
            den.push_back(expr_pow(f->base, Expr::make_number(-f->exponent->number)));
        else
            num.push_back(f);
    }
    std::vector<std::string> num_texts, den_texts;
    const BigInt c_num = abs(c.get_num());
    // A coefficient of 1 is left out unless the numerator would then be empty, as in 1/(x*y).
    if (!(c_num == 1 && !num.empty())) num_texts.push_back(c_num.get_str(10));
    for (const ExprRef& f : num) num_texts.push_back(bracketed_if_sum(*f));
    if (c.get_den() != 1) den_texts.push_back(c.get_den().get_str(10));
    for (const ExprRef& f : den) den_texts.push_back(bracketed_if_sum(*f));
    const char* sign = sgn(c) < 0 ? "-" : "";
    const std::string numerator = fmt::format("{}", fmt::join(num_texts, "*"));
    if (den_texts.empty()) return fmt::format("{}{}", sign, numerator);
    if (den_texts.size() == 1) return fmt::format("{}{}/{}", sign, numerator, den_texts[0]);
    // Several denominator factors need brackets, since x/2*y would mean (x/2)*y.
    return fmt::format("{}{}/({})", sign, numerator, fmt::join(den_texts, "*"));
}

// Bases that would bind wrongly are bracketed: sums, products, powers, fractions and negative
// numbers, as in (-2)**x.
std::string pow_text(const Expr& e) {
    const Expr& b = *e.base;
    const Expr& x = *e.exponent;
    const bool wrap = b.kind == K::Add || b.kind == K::Mul || b.kind == K::Pow ||
                      (b.kind == K::Number && (b.number.get_den() != 1 || sgn(b.number) < 0));
    const std::string bare = expr_to_string(b);
    const std::string base = wrap ? fmt::format("({})", bare) : bare;
    if (x.kind == K::Number) {
        const BigRational& q = x.number;
        // The square root forms use the bare text because the call already supplies the brackets.
        if (q == BigRational(1, 2)) return fmt::format("sqrt({})", bare);
        if (q == -1) return fmt::format("1/{}", base);
        if (q == BigRational(-1, 2)) return fmt::format("1/sqrt({})", bare);
        if (q.get_den() == 1 && sgn(q) >= 0) return fmt::format("{}**{}", base, rational_text(q));
        // Reached by negative and fractional exponents, which need brackets: x**(-2), x**(1/3).
        return fmt::format("{}**({})", base, rational_text(q));
    }
    // Single names can follow ** directly; other exponents are bracketed, as in x**(2*y).
    const bool plain = x.kind == K::Pi || x.kind == K::E || x.kind == K::Symbol;
    const std::string exp = plain ? expr_to_string(x) : fmt::format("({})", expr_to_string(x));
    return fmt::format("{}**{}", base, exp);
}

}  // namespace

// Recursive printer: the helpers above call back into it for their parts and add brackets where
// precedence demands them.
std::string expr_to_string(const Expr& e) {
    switch (e.kind) {
    case K::Number: return rational_text(e.number);
    case K::Pi: return "pi";
    case K::E: return "E";
    case K::ComplexInfinity: return "zoo";
    case K::Nan: return "nan";
    case K::Symbol: return e.name;
    case K::Add: return add_text(e);
    case K::Mul: {
        // split_coefficient hands back shared children; wrap without copying them.
        ExprRef self = Expr::make_mul(*e.terms);
        return mul_text(self);
    }
    case K::Pow: return pow_text(e);
    case K::Func: return fmt::format("{}({})", func_name(e.function), expr_to_string(*e.arg));
    }
    return "";
}

namespace {

using Eval = std::expected<double, EvalError>;

Eval undefined() { return std::unexpected(EvalError::Undefined); }
Eval not_real() { return std::unexpected(EvalError::NotReal); }

Eval eval(const Expr& e, const SymbolLookup& lookup);

// Same order of cases as numeric_pow, but failures are only Undefined or NotReal, and integer
// exponents beyond 32 bits are refused.
Eval eval_pow(const Expr& e, const SymbolLookup& lookup) {
    const Eval b = eval(*e.base, lookup);
    if (!b) return b;
    const Expr& x = *e.exponent;
    if (x.kind == K::Number && x.number.get_den() == 1) {
        const BigInt& n = x.number.get_num();
        // This range test must precede get_si, which does not report a number that is too large
        // for it.
        if (n < -2147483648L || n > 2147483647L) return undefined();
        const std::int64_t k = n.get_si();
        if (*b == 0.0 && k < 0) return undefined();
        return pow_by_squaring(*b, k);  // unchecked: overflow stays an infinity
    }
    if (x.kind == K::Number && x.number == BigRational(1, 2)) {
        if (*b < 0) return not_real();
        return std::sqrt(*b);
    }
    const Eval y = eval(x, lookup);
    if (!y) return y;
    // Infinite exponents equal their own truncation, so they pass this test and reach std::pow.
    if (*b < 0 && (std::isnan(*y) || *y != std::trunc(*y))) return not_real();
    if (*b == 0.0 && *y < 0) return undefined();
    return std::pow(*b, *y);
}

Eval eval_func(const Expr& e, const SymbolLookup& lookup) {
    const Eval a = eval(*e.arg, lookup);
    if (!a) return a;
    const double x = *a;
    switch (e.function) {
    case FuncKind::Sin: return std::sin(x);
    case FuncKind::Cos: return std::cos(x);
    case FuncKind::Tan: return std::tan(x);
    case FuncKind::Sec: return 1.0 / std::cos(x);
    // No zero test is needed: a zero sine gives an infinity, which finite_only turns into
    // Undefined in eval.
    case FuncKind::Csc: return 1.0 / std::sin(x);
    case FuncKind::Cot: return std::cos(x) / std::sin(x);
    case FuncKind::Asin: return std::fabs(x) > 1 ? not_real() : Eval(std::asin(x));
    case FuncKind::Acos: return std::fabs(x) > 1 ? not_real() : Eval(std::acos(x));
    case FuncKind::Atan: return std::atan(x);
    case FuncKind::Sinh: return std::sinh(x);
    case FuncKind::Cosh: return std::cosh(x);
    case FuncKind::Tanh: return std::tanh(x);
    case FuncKind::Exp: return std::exp(x);
    case FuncKind::Log:
        if (x < 0) return not_real();
        if (x == 0) return undefined();
        return std::log(x);
    case FuncKind::Abs: return std::fabs(x);
    }
    return undefined();
}

// Turns infinities and NaN into Undefined and lets earlier errors through unchanged.
Eval finite_only(Eval r) {
    if (r && !std::isfinite(*r)) return undefined();
    return r;
}

// The evaluator behind expr_to_f64. Unlike sym_numeric_value, it rejects non-finite results at
// nearly every node, the exception being certain powers.
Eval eval(const Expr& e, const SymbolLookup& lookup) {
    switch (e.kind) {
    case K::Number: return finite_only(rational_to_double_nearest(e.number));
    case K::Pi: return std::numbers::pi;
    case K::E: return std::numbers::e;
    case K::ComplexInfinity:
    case K::Nan: return undefined();
    case K::Symbol: {
        auto v = lookup ? lookup(e.name) : std::nullopt;
        if (!v) return undefined();
        return finite_only(*v);
    }
    case K::Add:
    case K::Mul: {
        double acc = e.kind == K::Add ? 0.0 : 1.0;
        for (const ExprRef& t : *e.terms) {
            const Eval v = eval(*t, lookup);
            if (!v) return v;
            acc = e.kind == K::Add ? acc + *v : acc * *v;
        }
        // Only the final total is tested, so a partial result that overflows or turns into NaN is
        // caught here.
        return finite_only(acc);
    }
    case K::Pow: {
        const Expr& x = *e.exponent;
        // Powers with an integer or 1/2 exponent may leave as an infinity, for example 1e200
        // squared. Inside a sum, product or function the enclosing check catches it.
        const bool unchecked = x.kind == K::Number && (x.number.get_den() == 1 || x.number == BigRational(1, 2));
        Eval r = eval_pow(e, lookup);
        return unchecked ? r : finite_only(r);
    }
    case K::Func: return finite_only(eval_func(e, lookup));
    }
    return undefined();
}

}  // namespace

// The caller must be ready for an infinity when the whole expression is an integer power or a
// square root.
std::expected<double, EvalError> expr_to_f64(const Expr& e, const SymbolLookup& lookup) { return eval(e, lookup); }

// Goes through the bits of |n| from the lowest. For b = 2, n = 13 (binary 1101) the result becomes
// 2, then 2*16 = 32, then 32*256 = 8192. n = 0 gives 1 for any b. A negative n takes the
// reciprocal at the end, so callers test for a zero base first.
double pow_by_squaring(double b, std::int64_t n) {
    // Negating in unsigned arithmetic keeps the smallest int64 value well defined.
    std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    double result = 1.0;
    double base = b;
    while (m) {
        if (m & 1) result *= base;
        base *= base;
        m >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}


// Horner's scheme, with the constant term at index 0. For {1, 2, 3} at x = 2 the accumulator goes
// 3, 8, 17. An empty list gives 0.
BigRational poly_eval(const std::vector<BigRational>& coeffs, const BigRational& x) {
    BigRational acc(0);
    for (std::size_t i = coeffs.size(); i-- > 0;) acc = acc * x + coeffs[i];
    return acc;
}

}  // namespace vo
