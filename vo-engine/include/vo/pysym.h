#pragma once
// The symbolic payloads of the runtime and the hooks through which the
// operators reach the symbolic algebra. Until the algebra is in place the
// hooks answer Type "not a symbolic operand" for symbolic operands.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vo/py.h"

namespace vo {

using ExprRef = std::shared_ptr<const Expr>;

// A symbolic expression node; children are shared and never changed.
struct Expr {
    enum class Kind : std::uint8_t { Number, Pi, E, Symbol, Add, Mul, Pow, Func, Zoo, Nan };
    enum class Function : std::uint8_t {
        Sin, Cos, Tan, Asin, Acos, Atan, Exp, Log, Sqrt, Abs, Sinh, Cosh, Tanh, Other,
    };

    Kind kind = Kind::Number;
    BigRational number;                           // Number
    std::string name;                             // Symbol; Func when Function::Other
    std::shared_ptr<const std::vector<ExprRef>> terms;  // Add, Mul
    ExprRef base, exponent;                       // Pow
    Function function = Function::Other;          // Func
    ExprRef arg;                                  // Func

    static ExprRef make_number(BigRational q);
    static ExprRef make_symbol(std::string name);
    static ExprRef make_constant(Kind k);  // Pi, E, Zoo, Nan

    bool is_number() const { return kind == Kind::Number; }
    bool is_zero() const { return kind == Kind::Number && number == 0; }
};

// A polynomial in one generator over the rationals.
struct Poly {
    std::vector<BigRational> coeffs;  // entry i: the coefficient of g^i; no trailing zero
    std::string generator;
    std::shared_ptr<const std::vector<ExprRef>> expr_coeffs;  // absent unless made by the algebra
};
using PolyRef = std::shared_ptr<const Poly>;

std::string expr_to_string(const Expr& e);
// Numeric value with no symbol bound; nothing for a free symbol, zoo, nan,
// zero to a negative power, or a value that is not real.
std::optional<double> expr_to_f64(const Expr& e);
bool expr_eq(const Expr& a, const Expr& b);
ExprRef poly_as_expr(const Poly& p);
std::optional<ExprRef> py_to_expr(const Value& x);
// A Str's text or a symbol's name; else Type "a variable is expected".
std::expected<std::string, PyErr> sym_variable(const Value& x);
// + - * / ** when an operand is an Expr or a Poly.
std::optional<PyResult> sym_binop_hook(const Value& a, const Value& b, std::string_view op);
PyResult expr_neg_value(const Expr& e);
PyResult poly_neg_value(const Poly& p);

}  // namespace vo
