#pragma once
// The symbolic algebra: canonical builders, function heads with exact values,
// the total order, printing and numeric evaluation of Expr (vo/pysym.h).
// Building never fails: undefined results are the values zoo and nan.
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vo/pysym.h"

namespace vo {

// ---- the algebra in the runtime

// Puts the algebra in place behind the runtime's symbolic services; once is
// enough, and again does nothing. Whoever makes symbolic values calls it first.
void use_symbolic_algebra();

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

// Substitution pairs, a name and its replacement each.
using SubsList = std::vector<std::pair<std::string, ExprRef>>;
// Simultaneous: replacement values are not substituted again.
ExprRef expr_subs(const ExprRef& e, const SubsList& pairs);
std::expected<SubsList, PyErr> subs_pairs(std::span<const ValuePair> pairs);
// The derivative driver: [expression, var, [count], var, ...].
PyResult sym_diff(std::span<const Value> args);
// Each entry a variable or a (variable, lower, upper) tuple.
PyResult sym_integrate(const ExprRef& e, std::span<const Value> specs);
// The functions of the symbolic module, by name.
PyResult sympy_function(std::string_view name, std::span<const Value> args);
PyResult expr_method(const Value& self, std::string_view name, std::span<const Value> args);
PyResult poly_method(const Value& self, std::string_view name, std::span<const Value> args);

// ---- model and order

BigRational rational_from_i64(std::int64_t num, std::uint64_t den);
// A new node with e's tag and number, sharing every child of e.
ExprRef expr_clone(const Expr& e);
ExprRef expr_number(std::int64_t n);
ExprRef expr_pi();
ExprRef expr_e();
ExprRef expr_zoo();
ExprRef expr_nan();

std::strong_ordering expr_cmp(const Expr& a, const Expr& b);
bool expr_is_one(const Expr& e);
bool expr_is_number(const Expr& e, std::int64_t n);
// A Number with denominator 1.
bool expr_is_integer(const Expr& e);
BigRational term_degree(const Expr& e);
bool display_order_less(const Expr& a, const Expr& b);
std::vector<std::string> free_symbols(const Expr& e);
bool expr_is_constant(const Expr& e);
// target equal to e or to any sub-expression of it.
bool expr_has(const Expr& e, const Expr& target);

// ---- canonical sums, products, powers

ExprRef expr_add(std::vector<ExprRef> items);
ExprRef expr_mul(std::vector<ExprRef> items);
ExprRef expr_pow(ExprRef base, ExprRef exponent);
ExprRef expr_neg(ExprRef x);
ExprRef expr_div(ExprRef a, ExprRef b);
ExprRef expr_sqrt(ExprRef x);
ExprRef expr_mul2(ExprRef a, ExprRef b);
std::pair<BigRational, ExprRef> split_coefficient(const ExprRef& e);
ExprRef make_term(const BigRational& c, ExprRef e);
std::vector<ExprRef> distribute_coefficient(const BigRational& c, const std::vector<ExprRef>& terms);
std::vector<ExprRef> pow_each_factor(const std::vector<ExprRef>& factors, const ExprRef& n);
std::optional<ExprRef> rational_power(const BigRational& base, const BigRational& exponent);
// n = outside**q * inside, for n > 0 and 2 <= q < 2**32.
std::pair<BigInt, BigInt> perfect_power_split(const BigInt& n, std::uint64_t q);
// The next term c*g**i of a coefficient list from index `next` on; `next`
// moves past it. Nothing after the last nonzero coefficient.
std::optional<ExprRef> poly_terms_next(const std::vector<BigRational>& coeffs, const ExprRef& generator,
                                       std::size_t& next);

// ---- function heads

std::string_view func_name(FuncKind f);
ExprRef expr_func(FuncKind f, ExprRef arg);
std::optional<BigRational> pi_multiple(const Expr& e);
std::optional<ExprRef> sin_pi_multiple(const BigRational& k);
bool looks_negative(const ExprRef& e);
std::optional<ExprRef> extract_negation(const ExprRef& e);

// ---- numeric evaluation

enum class EvalError : std::uint8_t { Undefined, NotReal };
using SymbolLookup = std::function<std::optional<double>(std::string_view)>;
std::expected<double, EvalError> expr_to_f64(const Expr& e, const SymbolLookup& lookup);
// b**n by repeated squaring in double precision; n < 0 the reciprocal of b**|n|.
double pow_by_squaring(double b, std::int64_t n);
// Exact Horner's rule; coefficient i belongs to degree i.
BigRational poly_eval(const std::vector<BigRational>& coeffs, const BigRational& x);
std::optional<std::int64_t> bigint_to_i64(const BigInt& n);

}  // namespace vo
