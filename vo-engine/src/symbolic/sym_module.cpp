// The functions of the symbolic module, called by name, and the numeric value
// behind N and sign.
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "vo/symparse.h"
#include "vo/sympoly.h"
#include "vo/pyconvert.h"
#include "vo/pyops.h"

namespace vo {

namespace {

using K = Expr::Kind;
using Numeric = std::expected<double, SymNumericFailure>;

Numeric failure(SymNumericFailure f) { return std::unexpected(f); }

// Evaluates the base first, then picks a method by the kind of exponent: repeated squaring for
// integers, sqrt for exactly 1/2, and std::pow for the rest. A failure in the base or exponent is
// passed on unchanged.
Numeric numeric_pow(const Expr& e, const SymbolLookup& lookup) {
    const Numeric w = sym_numeric_value(*e.base, lookup);
    if (!w) return w;
    const Expr& x = *e.exponent;
    if (expr_is_integer(x)) {
        const BigInt& num = x.number.get_num();
        const std::int64_t n = num < -2147483648L ? -2147483648L : num > 2147483647L ? 2147483647L : num.get_si();
        // Checked here because pow_by_squaring would divide 1 by 0 and hand back an infinity
        // instead of a failure.
        if (*w == 0.0 && n < 0) return failure(SymNumericFailure::DivisionByZero);
        return pow_by_squaring(*w, n);
    }
    // The exponent is compared as an exact rational, so this case does not depend on rounding.
    if (x.kind == K::Number && x.number == BigRational(1, 2)) {
        if (*w < 0) return failure(SymNumericFailure::NotReal);
        return std::sqrt(*w);
    }
    const Numeric v = sym_numeric_value(x, lookup);
    if (!v) return v;
    if (*w == 0.0 && *v < 0) return failure(SymNumericFailure::DivisionByZero);
    // A negative base with a fractional exponent has no real value under this rule: (-8)**(1/3) is
    // NotReal. Infinite and NaN exponents skip the test and are left to std::pow.
    if (*w < 0 && std::isfinite(*v) && *v != std::trunc(*v)) return failure(SymNumericFailure::NotReal);
    return std::pow(*w, *v);
}

// The argument is evaluated first and its failure passed on. Domain errors are reported as NotReal
// and a zero sine under a division as DivisionByZero, so that numeric_N can tell them apart.
Numeric numeric_func(const Expr& e, const SymbolLookup& lookup) {
    const Numeric a = sym_numeric_value(*e.arg, lookup);
    if (!a) return a;
    const double w = *a;
    switch (e.function) {
    case FuncKind::Sin: return std::sin(w);
    case FuncKind::Cos: return std::cos(w);
    case FuncKind::Tan: return std::tan(w);
    case FuncKind::Sec: return 1.0 / std::cos(w);
    case FuncKind::Csc:
        // The sine is exactly 0 for an argument of 0, which would otherwise give an infinity.
        if (std::sin(w) == 0.0) return failure(SymNumericFailure::DivisionByZero);
        return 1.0 / std::sin(w);
    case FuncKind::Cot:
        if (std::sin(w) == 0.0) return failure(SymNumericFailure::DivisionByZero);
        return std::cos(w) / std::sin(w);
    // A NaN argument fails the comparison, so it goes through asin and comes out as NaN, not as a
    // failure.
    case FuncKind::Asin: return std::fabs(w) > 1 ? failure(SymNumericFailure::NotReal) : Numeric(std::asin(w));
    case FuncKind::Acos: return std::fabs(w) > 1 ? failure(SymNumericFailure::NotReal) : Numeric(std::acos(w));
    case FuncKind::Atan: return std::atan(w);
    case FuncKind::Sinh: return std::sinh(w);
    case FuncKind::Cosh: return std::cosh(w);
    case FuncKind::Tanh: return std::tanh(w);
    case FuncKind::Exp: return std::exp(w);
    case FuncKind::Log:
        if (w < 0) return failure(SymNumericFailure::NotReal);
        // Zero gives minus infinity as an ordinary value here, whereas eval_func in sym_print.cpp
        // reports it as undefined.
        if (w == 0) return -std::numeric_limits<double>::infinity();
        return std::log(w);
    case FuncKind::Abs: return std::fabs(w);
    }
    return failure(SymNumericFailure::Undefined);
}

// Inverse of func_name by linear search. Abs has to remain the last enumerator, or later heads
// would not be found. The match is exact, so "Abs" is accepted and "abs" is not.
std::optional<FuncKind> func_by_name(std::string_view name) {
    for (int k = 0; k <= static_cast<int>(FuncKind::Abs); ++k)
        if (func_name(static_cast<FuncKind>(k)) == name) return static_cast<FuncKind>(k);
    return std::nullopt;
}

// Once the argument is an expression, failing to evaluate it is not an error: a value that is not
// real becomes a complex number with two NaN parts, and other failures become a plain NaN.
PyResult numeric_N(const Value& x) {
    if (x.is_int() || x.is_float()) {
        auto f = py_to_float(x);
        if (!f) return std::unexpected(std::move(f.error()));
        return Value(*f);
    }
    auto e = value_to_expr(x);
    if (!e) return std::unexpected(std::move(e.error()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lookup is empty, so a free symbol counts as Undefined and N of x is NaN.
    auto v = sym_numeric_value(**e, SymbolLookup{});
    if (v) return Value(*v);
    if (v.error() == SymNumericFailure::NotReal) return Value(PyComplex{nan, nan});
    return Value(nan);
}

// Yields -1, 0 or 1 as an expression, not as a Python integer.
PyResult sign_of(const Value& x) {
    auto e = py_to_expr(x);
    if (!e) return std::unexpected(PyErr::type("sign() of this value"));
    // Exact numbers take their sign from the rational itself, so a tiny value cannot be rounded to
    // 0 on the way through a double.
    if ((*e)->is_number()) return expr_value(expr_number(sgn((*e)->number)));
    auto v = sym_numeric_value(**e, SymbolLookup{});
    if (!v) return std::unexpected(PyErr::unsupported("sign"));
    return expr_value(expr_number(*v > 0 ? 1 : *v < 0 ? -1 : 0));
}

// The generator is mandatory and is checked before the first argument is converted. Arguments
// after the second are not looked at.
PyResult poly_of(std::span<const Value> args) {
    if (args.size() < 2) return std::unexpected(PyErr::unsupported("Poly without a generator"));
    auto g = sym_variable(args[1]);
    if (!g) return std::unexpected(std::move(g.error()));
    // An existing polynomial keeps its coefficients and only gets the new generator; nothing is
    // expanded or substituted.
    if (args[0].is_poly())
        return poly_value(std::make_shared<const Poly>(poly_from_coeffs(args[0].as_poly().coeffs, *g)));
    auto e = value_to_expr(args[0]);
    if (!e) return std::unexpected(std::move(e.error()));
    auto p = poly_from_expr(*e, *g);
    if (!p) return std::unexpected(std::move(p.error()));
    return poly_value(std::make_shared<const Poly>(std::move(*p)));
}

// Multiplies from left to right with py_mul and stops at the first failing item. The accumulator
// starts as the expression 1, which is also the result for an empty iterable.
PyResult product_of(const Value& iterable) {
    auto items = py_iter_to_vec(iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    Value acc = expr_value(expr_number(1));
    for (const Value& it : *items) {
        auto next = py_mul(acc, it);
        if (!next) return next;
        acc = std::move(*next);
    }
    return acc;
}

}  // namespace

// Recursive evaluation to a double, sharing the work with numeric_pow and numeric_func, which call
// back into it for their operands. Results are not tested for being finite, so infinities and NaN
// can travel up as values.
std::expected<double, SymNumericFailure> sym_numeric_value(const Expr& e, const SymbolLookup& lookup) {
    switch (e.kind) {
    case K::Number: return rational_to_double_nearest(e.number);
    case K::Pi: return std::numbers::pi;
    case K::E: return std::numbers::e;
    case K::Symbol: {
        // An empty lookup is allowed and must be tested before the call, since calling an empty
        // std::function would throw.
        auto v = lookup ? lookup(e.name) : std::nullopt;
        if (!v) return failure(SymNumericFailure::Undefined);
        return *v;
    }
    case K::ComplexInfinity:
    case K::Nan: return failure(SymNumericFailure::Undefined);
    case K::Add:
    case K::Mul: {
        // The start value is the neutral element of the operation: 0 for a sum, 1 for a product.
        double acc = e.kind == K::Add ? 0.0 : 1.0;
        for (const ExprRef& t : *e.terms) {
            const Numeric v = sym_numeric_value(*t, lookup);
            if (!v) return v;
            acc = e.kind == K::Add ? acc + *v : acc * *v;
        }
        return acc;
    }
    case K::Pow: return numeric_pow(e, lookup);
    case K::Func: return numeric_func(e, lookup);
    }
    return failure(SymNumericFailure::Undefined);
}

PyErr sym_type_error(std::string text) { return PyErr::type(std::move(text)); }

// Turns key/value pairs into substitutions, keeping their order and any repeated key. The first
// key that is no variable, or value that does not convert, ends the call and the pairs gathered so
// far are dropped.
std::expected<SubsList, PyErr> subs_pairs(std::span<const ValuePair> pairs) {
    SubsList out;
    for (const auto& [key, value] : pairs) {
        auto name = sym_variable(key);
        if (!name) return std::unexpected(std::move(name.error()));
        auto e = value_to_expr(value);
        if (!e) return std::unexpected(std::move(e.error()));
        out.emplace_back(std::move(*name), std::move(*e));
    }
    return out;
}

// Builds a list of (polynomial, multiplicity) tuples in the given order. Each polynomial is copied
// into its own shared object, so the result does not depend on the vector passed in.
Value sqf_list_value(const std::vector<std::pair<Poly, std::uint64_t>>& factors) {
    std::vector<Value> items;
    for (const auto& [p, m] : factors)
        items.push_back(new_tuple({poly_value(std::make_shared<const Poly>(p)), Value(static_cast<std::int64_t>(m))}));
    return new_list(std::move(items));
}

// Entry point by name. The checks run in a fixed order: name, presence of an argument, then the
// branch for that name, which does its own conversion. Conversion errors are returned as they
// come.
PyResult sympy_function(std::string_view name, std::span<const Value> args) {
    auto expr_result = [](std::expected<ExprRef, PyErr> e) -> PyResult {
        if (!e) return std::unexpected(std::move(e.error()));
        return expr_value(std::move(*e));
    };
    // Every function needs its first argument; an unknown name is refused first.
    const bool known = name == "S" || name == "N" || name == "sqrt" || func_by_name(name) || name == "diff" ||
                       name == "Poly" || name == "sign" || name == "prod";
    if (!known) return std::unexpected(PyErr::unsupported(fmt::format("sympy.{}", name)));
    if (args.empty()) return std::unexpected(PyErr::type(fmt::format("sympy.{}() missing an argument", name)));
    const Value& x = args[0];

    if (name == "S") {
        // Only S reads a string as typed math; a parse message becomes a value error.
        if (x.is_str()) {
            auto e = parse_math_text(x.as_str());
            if (!e) return std::unexpected(PyErr::value(std::move(e.error())));
            return expr_value(std::move(*e));
        }
        if (x.is_poly()) return x;
        return expr_result(value_to_expr(x));
    }
    if (name == "N") return numeric_N(x);
    if (name == "sqrt") {
        auto e = value_to_expr(x);
        if (!e) return std::unexpected(std::move(e.error()));
        return expr_value(expr_sqrt(std::move(*e)));
    }
    // Covers the names in func_name's table. The typed-text alias ln is not among them, so
    // sympy.ln is refused while sympy.log works.
    if (auto f = func_by_name(name)) {
        auto e = value_to_expr(x);
        if (!e) return std::unexpected(std::move(e.error()));
        return expr_value(expr_func(*f, std::move(*e)));
    }
    if (name == "diff") return sym_diff(args);
    if (name == "Poly") return poly_of(args);
    if (name == "sign") return sign_of(x);
    // Reached without testing the name, so prod is whatever remains. A name added to the known
    // list also needs its own branch above, or it would run as a product.
    return product_of(x);
}

}  // namespace vo
