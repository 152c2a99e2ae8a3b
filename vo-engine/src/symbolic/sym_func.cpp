// Function heads: exact values at multiples of pi and at simple points, the
// sign rules of odd and even functions, exp/log cancellation.
#include "vo/sym.h"

namespace vo {

namespace {

using K = Expr::Kind;

// Callers pass only 2 and 3, the sines of pi/4 and pi/3. The factor 1/2 is built as 2**-1, so the
// value stays an exact expression and no double is involved.
ExprRef half_root(std::int64_t n) {
    // (1/2)*sqrt(n)
    return expr_mul({expr_pow(expr_number(n), Expr::make_number(rational_from_i64(1, 2))), expr_pow(expr_number(2), expr_number(-1))});
}

ExprRef pi_over(std::int64_t n) { return expr_div(expr_pi(), expr_number(n)); }

}  // namespace

// The table is indexed by the enumerator's value, so its order must follow FuncKind exactly.
// func_by_name scans it in the other direction, and expr_to_string prints from it.
std::string_view func_name(FuncKind f) {
    static constexpr std::string_view names[] = {"sin",  "cos",  "tan",  "sec", "csc", "cot", "asin", "acos",
                                                 "atan", "sinh", "cosh", "tanh", "exp", "log", "Abs"};
    return names[static_cast<int>(f)];
}

// Gives the k for which e equals k*pi, or nothing. A product counts only as exactly two terms with
// the number before pi, so this leans on products keeping their coefficient first; x*pi gives
// nothing.
std::optional<BigRational> pi_multiple(const Expr& e) {
    if (e.kind == K::Pi) return BigRational(1);
    if (e.is_zero()) return BigRational(0);
    if (e.kind == K::Mul && e.terms->size() == 2 && (*e.terms)[0]->kind == K::Number && (*e.terms)[1]->kind == K::Pi)
        return (*e.terms)[0]->number;
    return std::nullopt;
}

// Exact sin(k*pi) for the angles that have an entry here, nothing for others. With k = -1/6 the
// floor of k/2 is -1, so r = 11/6; that is at least 1, so r becomes 5/6 with sign -1; the
// reflection gives 1/6, and the result is -1/2.
std::optional<ExprRef> sin_pi_multiple(const BigRational& k) {
    // r = k mod 2 in [0, 2)
    const BigRational two(2);
    BigRational quotient = k / two;
    BigInt fl;
    // Floor division, not truncation, is what keeps r non-negative for a negative k.
    mpz_fdiv_q(fl.get_mpz_t(), quotient.get_num_mpz_t(), quotient.get_den_mpz_t());
    BigRational r = k - two * BigRational(fl);
    std::int64_t sign = 1;
    if (r >= 1) {
        r -= 1;
        sign = -1;
    }
    // sin(pi - a) equals sin(a), so the upper half of the range folds onto [0, 1/2] and five
    // comparisons are enough.
    if (r > BigRational(1, 2)) r = 1 - r;
    ExprRef value;
    if (r == 0)
        value = expr_number(0);
    else if (r == BigRational(1, 6))
        value = Expr::make_number(BigRational(1, 2));
    else if (r == BigRational(1, 4))
        value = half_root(2);
    else if (r == BigRational(1, 3))
        value = half_root(3);
    else if (r == BigRational(1, 2))
        value = expr_number(1);
    else
        return std::nullopt;
    return expr_mul({expr_number(sign), value});
}

// In a sum the first term that is not a plain number decides, so a constant in front has no say.
bool looks_negative(const ExprRef& e) {
    if (sgn(split_coefficient(e).first) < 0) return true;
    if (e->kind == K::Add)
        for (const ExprRef& t : *e->terms)
            if (t->kind != K::Number) return sgn(split_coefficient(t).first) < 0;
    return false;
}

// Returns -e when e counts as the negative one of the pair, so that f(-x) and f(x) end up in one
// form.
std::optional<ExprRef> extract_negation(const ExprRef& e) {
    if (!looks_negative(e)) return std::nullopt;
    ExprRef n = expr_mul({expr_number(-1), e});
    // Both e and -e may look negative. The comparison then lets only one direction through;
    // without it expr_func would flip the argument back and forth without end.
    if (looks_negative(n) && expr_cmp(*n, *e) > 0) return std::nullopt;
    return n;
}

// Builds f(a) in simplified form: exact values first, then sign rules, and an unevaluated node
// when nothing applies. Poles come back as zoo instead of an error, which parse_math_text later
// turns into a message through expr_has_undefined.
ExprRef expr_func(FuncKind f, ExprRef a) {
    using F = FuncKind;
    // Relies on the enum order: heads before Log give nan at zoo, while Log and those after it
    // give zoo.
    if (a->kind == K::ComplexInfinity) return static_cast<int>(f) < static_cast<int>(F::Log) ? expr_nan() : expr_zoo();
    if (a->kind == K::Nan) return expr_nan();
    auto node = [&] { return Expr::make_func(f, a); };
    auto is = [&](std::int64_t n) { return expr_is_number(*a, n); };

    switch (f) {
    case F::Sin:
    case F::Cos:
    case F::Tan:
    case F::Sec:
    case F::Csc:
    case F::Cot: {
        if (auto k = pi_multiple(*a)) {
            auto s = sin_pi_multiple(*k);
            // cos(k*pi) is sin((k + 1/2)*pi), so one table serves all six heads.
            auto c = sin_pi_multiple(*k + BigRational(1, 2));
            // Both values must be known. A multiple such as 1/5 has none and falls through to the
            // sign rule, which turns sin(-pi/5) into -sin(pi/5).
            if (s && c) {
                const bool s0 = (*s)->is_zero();
                const bool c0 = (*c)->is_zero();
                switch (f) {
                case F::Sin: return *s;
                case F::Cos: return *c;
                // At k = 1/2 the cosine is 0, so the zero test has to come before the division.
                case F::Tan: return c0 ? expr_zoo() : expr_div(*s, *c);
                case F::Sec: return c0 ? expr_zoo() : expr_div(expr_number(1), *c);
                case F::Csc: return s0 ? expr_zoo() : expr_div(expr_number(1), *s);
                default: return s0 ? expr_zoo() : expr_div(*c, *s);
                }
            }
        }
        if (auto n = extract_negation(a)) {
            // Cosine and secant are even and drop the sign; the other four are odd and carry it
            // outside.
            if (f == F::Cos || f == F::Sec) return expr_func(f, *n);
            return expr_neg(expr_func(f, *n));
        }
        return node();
    }
    case F::Asin:
    case F::Atan:
    case F::Sinh:
    case F::Tanh:
        if (is(0)) return expr_number(0);
        if (f == F::Atan && is(1)) return pi_over(4);
        if (f == F::Atan && is(-1)) return expr_neg(pi_over(4));
        if (f == F::Asin && is(1)) return pi_over(2);
        if (f == F::Asin && is(-1)) return expr_neg(pi_over(2));
        if (auto n = extract_negation(a)) return expr_neg(expr_func(f, *n));
        return node();
    // There is no sign rule here because acos is neither even nor odd; only three points are
    // folded.
    case F::Acos:
        if (is(0)) return pi_over(2);
        if (is(1)) return expr_number(0);
        if (is(-1)) return expr_pi();
        return node();
    case F::Cosh:
        if (is(0)) return expr_number(1);
        if (auto n = extract_negation(a)) return expr_func(f, *n);
        return node();
    case F::Exp:
        if (is(0)) return expr_number(1);
        if (is(1)) return expr_e();
        if (a->kind == K::Func && a->function == F::Log) return a->arg;
        return node();
    case F::Log:
        if (is(1)) return expr_number(0);
        if (a->kind == K::E) return expr_number(1);
        if (a->kind == K::Func && a->function == F::Exp) return a->arg;
        if (is(0)) return expr_zoo();
        return node();
    case F::Abs:
        if (a->kind == K::Number) return Expr::make_number(abs(a->number));
        if (auto n = extract_negation(a)) return expr_func(f, *n);
        if (a->kind == K::Func && a->function == F::Abs) return a;
        // An even integer power of a real base is never negative, so the Abs around it is dropped:
        // Abs(x**2) is x**2.
        if (a->kind == K::Pow && expr_is_integer(*a->exponent) && mpz_even_p(a->exponent->number.get_num_mpz_t()))
            return a;
        return node();
    }
    return node();
}

}  // namespace vo
