// Symbolic values in the runtime: the operator hook for + - * / ** and the
// conversions between runtime values, expressions and polynomials.
#include <fmt/format.h>

#include "vo/sympoly.h"
#include "vo/pyconvert.h"

namespace vo {

namespace {

// Turns operators applied to symbolic values in the runtime into canonical expressions or
// polynomials, and moves values between the two forms. sym_binop_hook picks the path: a polynomial
// operand leads to poly_side, which stays polynomial when it can and otherwise drops to
// expressions, while other expression operands go straight to combine. combine takes an operator
// it does not test for as a power, so callers must pass just the five operators. The runtime gets
// these functions through the table that use_symbolic_algebra installs.
ExprRef combine(const ExprRef& a, const ExprRef& b, std::string_view op) {
    if (op == "+") return expr_add({a, b});
    if (op == "-") return expr_add({a, expr_neg(b)});
    if (op == "*") return expr_mul({a, b});
    if (op == "/") return b->is_zero() ? expr_zoo() : expr_div(a, b);
    return expr_pow(a, b);
}

Value poly_result(Poly p) { return poly_value(std::make_shared<const Poly>(std::move(p))); }

PyResult poly_side(const Value& lhs, const Value& rhs, std::string_view op) {
    // With two polynomials the left one's generator serves both sides; a side that cannot be
    // written in it sends the operation to the expression path below.
    const Poly& P = lhs.is_poly() ? lhs.as_poly() : rhs.as_poly();
    const std::string& g = P.generator;
    if (op == "+" || op == "-" || op == "*") {
        auto a = value_to_poly(g, lhs);
        auto b = value_to_poly(g, rhs);
        if (a && b) {
            if (op == "+") return poly_result(poly_add(*a, *b));
            if (op == "-") return poly_result(poly_add(*a, poly_neg(*b)));
            return poly_result(poly_multiply(*a, *b));
        }
    } else if (op == "**" && lhs.is_poly()) {
        if (auto n = py_to_expr(rhs); n && (*n)->is_number()) {
            const BigRational& q = (*n)->number;
            // get_ui is exact here because q is already known to be an integer from 0 to 512;
            // other exponents, such as 1/2 or 600, are left to expr_pow.
            if (q.get_den() == 1 && sgn(q) >= 0 && q <= 512)
                return poly_result(poly_pow(lhs.as_poly(), static_cast<std::uint32_t>(q.get_num().get_ui())));
        }
    }
    // Division lands here directly, so its result is an expression even for two polynomials.
    auto a = value_to_expr(lhs);
    if (!a) return std::unexpected(std::move(a.error()));
    auto b = value_to_expr(rhs);
    if (!b) return std::unexpected(std::move(b.error()));
    return expr_value(combine(*a, *b, op));
}

}  // namespace

std::optional<double> expr_to_f64(const Expr& e) {
    auto d = expr_to_f64(e, SymbolLookup{});
    if (!d) return std::nullopt;
    return *d;
}

ExprRef poly_as_expr(const Poly& p) {
    const ExprRef gen = Expr::make_symbol(p.generator);
    std::vector<ExprRef> terms;
    // The cursor that poly_terms_next moves past zero coefficients; a zero polynomial yields no
    // terms, and expr_add of nothing is 0.
    std::size_t next = 0;
    while (auto t = poly_terms_next(p.coeffs, gen, next)) terms.push_back(std::move(*t));
    return expr_add(std::move(terms));
}

std::optional<ExprRef> py_to_expr(const Value& x) {
    if (x.is_expr()) return x.expr_ref();
    if (x.is_float()) {
        auto q = float_to_rational(x.as_float());
        if (!q) return std::nullopt;
        return Expr::make_number(std::move(*q));
    }
    if (auto q = py_to_rational(x)) return Expr::make_number(std::move(*q));
    return std::nullopt;
}

std::expected<ExprRef, PyErr> value_to_expr(const Value& v) {
    if (v.is_poly()) return poly_as_expr(v.as_poly());
    if (auto e = py_to_expr(v)) return *e;
    return std::unexpected(PyErr::type(fmt::format("cannot use {} as an expression", type_name(v))));
}

std::expected<std::string, PyErr> sym_variable(const Value& x) {
    if (x.is_str()) return x.as_str();
    if (x.is_expr() && x.as_expr().kind == Expr::Kind::Symbol) return x.as_expr().name;
    return std::unexpected(PyErr::type("a variable is expected"));
}

// An empty optional means neither operand is symbolic and the operator is not handled here; a held
// PyResult with an error means it was handled and failed.
std::optional<PyResult> sym_binop_hook(const Value& a, const Value& b, std::string_view op) {
    if (a.is_poly() || b.is_poly()) return poly_side(a, b, op);
    if (a.is_expr() || b.is_expr()) {
        auto x = py_to_expr(a);
        auto y = py_to_expr(b);
        if (!x || !y) return PyResult(std::unexpected(unsupported_operand(op)));
        return PyResult(expr_value(combine(*x, *y, op)));
    }
    return std::nullopt;
}

PyResult expr_neg_value(const Expr& e) { return expr_value(expr_neg(expr_clone(e))); }

PyResult poly_neg_value(const Poly& p) { return poly_result(poly_neg(p)); }

void use_symbolic_algebra() {
    // Static storage keeps the table alive after this call returns. Its entries are matched by
    // position, so their order matters.
    static const SymbolicServices services{
        expr_to_string, expr_to_f64,     expr_eq,        poly_as_expr, py_to_expr,
        sym_binop_hook, expr_neg_value, poly_neg_value, expr_method,  poly_method,
    };
    install_symbolic_services(services);
}

}  // namespace vo
