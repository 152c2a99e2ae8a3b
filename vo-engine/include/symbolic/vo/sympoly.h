#pragma once
// Exact polynomial arithmetic over the rationals in one generator, and the
// conversions between expressions and polynomials. Results carry the
// generator of their first operand; generators are never compared.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vo/sym.h"

namespace vo {

Poly poly_from_coeffs(std::vector<BigRational> coeffs, std::string gen);
Poly poly_add(const Poly& a, const Poly& b);
Poly poly_neg(const Poly& p);
Poly poly_multiply(const Poly& a, const Poly& b);
Poly poly_pow(const Poly& p, std::uint32_t n);
// d must not be the zero polynomial.
std::pair<Poly, Poly> poly_divmod(const Poly& p, const Poly& d);
Poly poly_gcd(const Poly& a, const Poly& b);
Poly poly_monic(const Poly& p);
Poly poly_diff(const Poly& p);
Poly poly_integrate(const Poly& p);
Poly poly_sqf_part(const Poly& p);
std::pair<BigRational, std::vector<std::pair<Poly, std::uint64_t>>> poly_sqf_list(const Poly& p);

bool expr_has_symbol(const Expr& e, const std::string& name);
std::vector<ExprRef> coeff_list_mul(const std::vector<ExprRef>& a, const std::vector<ExprRef>& b);
std::optional<std::vector<ExprRef>> expr_coeffs(const ExprRef& e, const std::string& gen);
enum class ToPolyError : std::uint8_t { NotPolynomial, SymbolicCoefficient };
std::expected<Poly, ToPolyError> expr_to_poly(const ExprRef& e, const std::string& gen);
// Other "PolynomialError" when e is not polynomial in gen.
std::expected<Poly, PyErr> poly_from_expr(const ExprRef& e, const std::string& gen);
std::optional<Poly> value_to_poly(const std::string& gen, const Value& v);

// Type "cannot use {} as an expression" for a value with no expression form.
std::expected<ExprRef, PyErr> value_to_expr(const Value& v);

// ---- calculus

ExprRef expr_diff(const ExprRef& e, const std::string& var);
ExprRef expr_expand(const ExprRef& e);
ExprRef expand_product(const ExprRef& a, const ExprRef& b);
// Unsupported "integrate of a non-polynomial" outside polynomials and
// sin, cos, exp of a linear argument.
std::expected<ExprRef, PyErr> expr_antiderivative(const ExprRef& e, const std::string& var);
ExprRef coeffs_antiderivative(const std::vector<ExprRef>& coeffs, const std::string& var);

// ---- module functions

// The value of e on doubles for N and sign; infinities and nan are values.
enum class SymNumericFailure : std::uint8_t { DivisionByZero, Undefined, NotReal };
std::expected<double, SymNumericFailure> sym_numeric_value(const Expr& e, const SymbolLookup& lookup);
Value sqf_list_value(const std::vector<std::pair<Poly, std::uint64_t>>& factors);
PyErr sym_type_error(std::string text);

}  // namespace vo
