#pragma once
// The symbolic payloads of the runtime and the services through which the
// operators reach the symbolic algebra (vo/sym.h has the algebra itself).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "vo/pyvalue.h"

namespace vo {

using ExprRef = std::shared_ptr<const Expr>;

// The function heads; the codes order heads in expr_cmp, and the first
// thirteen (below Log) turn a zoo argument into nan.
enum class FuncKind : std::uint8_t {
    Sin, Cos, Tan, Sec, Csc, Cot, Asin, Acos, Atan, Sinh, Cosh, Tanh, Exp, Log, Abs,
};

// A symbolic expression node; children are shared and never changed. The
// order of Kind is the first key of expr_cmp.
struct Expr {
    enum class Kind : std::uint8_t { Number, Pi, E, Symbol, Add, Mul, Pow, Func, ComplexInfinity, Nan };

    Kind kind = Kind::Number;
    BigRational number;                           // Number
    std::string name;                             // Symbol
    std::shared_ptr<const std::vector<ExprRef>> terms;  // Add, Mul
    ExprRef base, exponent;                       // Pow
    FuncKind function = FuncKind::Sin;            // Func
    ExprRef arg;                                  // Func

    static ExprRef make_number(BigRational q);
    static ExprRef make_symbol(std::string name);
    static ExprRef make_constant(Kind k);  // Pi, E, ComplexInfinity, Nan
    // Nodes as given, without simplifying: only the canonical builders and
    // the cases they name use these.
    static ExprRef make_add(std::vector<ExprRef> terms);
    static ExprRef make_mul(std::vector<ExprRef> factors);
    static ExprRef make_pow(ExprRef base, ExprRef exponent);
    static ExprRef make_func(FuncKind f, ExprRef arg);

    bool is_number() const { return kind == Kind::Number; }
    bool is_zero() const { return kind == Kind::Number && number == 0; }
};

// A polynomial in one generator over the rationals.
struct Poly {
    std::vector<BigRational> coeffs;  // entry i: the coefficient of g^i; no trailing zero
    std::string generator;
    std::shared_ptr<const std::vector<ExprRef>> symbolic_coeffs;  // absent unless made by the algebra
};
using PolyRef = std::shared_ptr<const Poly>;

// What the runtime asks of the symbolic algebra. The algebra sits above the
// runtime and fills this table in when it is put in place
// (use_symbolic_algebra, vo/sym.h); whoever makes symbolic values has done
// so, and an entry used before that is a defect.
struct SymbolicServices {
    std::string (*expr_to_string)(const Expr& e);
    // Numeric value with no symbol bound; nothing for a free symbol, zoo, nan,
    // zero to a negative power, or a value that is not real.
    std::optional<double> (*expr_to_f64)(const Expr& e);
    bool (*expr_eq)(const Expr& a, const Expr& b);
    ExprRef (*poly_as_expr)(const Poly& p);
    std::optional<ExprRef> (*py_to_expr)(const Value& x);
    // + - * / ** when an operand is an Expr or a Poly.
    std::optional<PyResult> (*binop)(const Value& a, const Value& b, std::string_view op);
    PyResult (*expr_neg)(const Expr& e);
    PyResult (*poly_neg)(const Poly& p);
    PyResult (*expr_method)(const Value& self, std::string_view name, std::span<const Value> args);
    PyResult (*poly_method)(const Value& self, std::string_view name, std::span<const Value> args);
};

void install_symbolic_services(const SymbolicServices& services);
const SymbolicServices& symbolic_services();

}  // namespace vo
