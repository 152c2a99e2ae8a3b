// Polynomials over the rationals and the operator hook of symbolic values.
#include <gtest/gtest.h>

#include "sym_support.h"
#include "vo/sympoly.h"
#include "vo/pyops.h"

namespace vo {
namespace {

using namespace symtest;

// Coefficients run from the constant term upwards: P({-1, 0, 1}) is x**2 - 1, and P({}) is the
// zero polynomial.
Poly P(std::initializer_list<long> c, const char* gen = "x") {
    std::vector<BigRational> v;
    for (long x : c) v.emplace_back(x);
    return poly_from_coeffs(std::move(v), gen);
}

// Prints in the same ascending order, with exact fractions. A leading zero left in by an operation
// would show up as an extra entry. The generator is not printed, so tests of it compare the field
// directly.
std::string coeffs(const Poly& p) {
    std::string out = "[";
    for (std::size_t i = 0; i < p.coeffs.size(); ++i) {
        if (i) out += ", ";
        out += p.coeffs[i].get_str();
    }
    return out + "]";
}

Value pv(const Poly& p) { return poly_value(std::make_shared<const Poly>(p)); }

TEST(SymPoly, Arithmetic) {
    struct Case {
        Poly got;
        const char* want;
    };
    // Results must drop vanished leading terms, so x + 1 plus its negative is "[]", not "[0, 0]".
    // A gcd comes out monic: x**2 - 1 and 2*x - 2 give x - 1, and 4*x + 2 with zero gives x + 1/2.
    // Dividing by a polynomial of higher degree gives quotient zero and the dividend as remainder.
    // The zero polynomial to the power 0 is 1.
    const Case cases[] = {
        {poly_add(P({1, 1}), P({-1, -1})), "[]"},
        {poly_neg(P({1, -2})), "[-1, 2]"},
        {poly_multiply(P({1, 1}), P({-1, 1})), "[-1, 0, 1]"},
        {poly_pow(P({}), 0), "[1]"},
        {poly_pow(P({1, 1}), 3), "[1, 3, 3, 1]"},
        {poly_divmod(P({-1, 0, 1}), P({-1, 1})).first, "[1, 1]"},
        {poly_divmod(P({-1, 0, 1}), P({-1, 1})).second, "[]"},
        {poly_divmod(P({3}), P({1, 1})).first, "[]"},
        {poly_divmod(P({3}), P({1, 1})).second, "[3]"},
        {poly_gcd(P({-1, 0, 1}), P({-2, 2})), "[-1, 1]"},
        {poly_gcd(P({}), P({})), "[]"},
        {poly_gcd(P({2, 4}), P({})), "[1/2, 1]"},
        {poly_monic(P({4, 2})), "[2, 1]"},
        {poly_diff(P({5})), "[]"},
        {poly_diff(P({1, 2, 3})), "[2, 6]"},
        {poly_integrate(P({3})), "[0, 3]"},
        {poly_integrate(P({})), "[]"},
        {poly_integrate(P({1, 1})), "[0, 1, 1/2]"},
        // (x - 1)**2 (x + 2) = x**3 - 3x + 2
        {poly_sqf_part(P({2, -3, 0, 1})), "[-2, 1, 1]"},
        {poly_sqf_part(P({5})), "[1]"},
    };
    for (const Case& c : cases) EXPECT_EQ(coeffs(c.got), c.want);
    // A product with the zero polynomial keeps the first operand's generator.
    EXPECT_EQ(poly_multiply(P({}, "t"), P({1, 1}, "x")).generator, "t");
    EXPECT_EQ(poly_multiply(P({1}, "t"), P({}, "x")).generator, "t");
}

TEST(SymPoly, SquareFreeList) {
    // 2 (x - 1)**2 (x + 2) = 2x**3 - 6x + 4
    auto [lc, factors] = poly_sqf_list(P({4, -6, 0, 2}));
    // The leading coefficient is split off so that the factors are monic, and these come in order
    // of multiplicity: x + 2 once, then x - 1 twice.
    EXPECT_EQ(lc, 2);
    ASSERT_EQ(factors.size(), 2u);
    EXPECT_EQ(coeffs(factors[0].first), "[2, 1]");
    EXPECT_EQ(factors[0].second, 1u);
    EXPECT_EQ(coeffs(factors[1].first), "[-1, 1]");
    EXPECT_EQ(factors[1].second, 2u);
    auto seven = poly_sqf_list(P({7}));
    EXPECT_EQ(seven.first, 7);
    EXPECT_TRUE(seven.second.empty());
    // Zero has no factorisation, so it is reported as coefficient 0 with an empty list; a constant
    // such as 7 has an empty list too.
    auto zero = poly_sqf_list(P({}));
    EXPECT_EQ(zero.first, 0);
    EXPECT_TRUE(zero.second.empty());
    // Multiplicities jump past constant factors: (x + 1)**3.
    auto cube = poly_sqf_list(P({1, 3, 3, 1}));
    ASSERT_EQ(cube.second.size(), 1u);
    EXPECT_EQ(cube.second[0].second, 3u);
}

TEST(SymPoly, FromExpressions) {
    const ExprRef x = s("x");
    // The index in the list is the power of x, so pi*x gives 0 and then pi. Coefficients may be
    // any expression free of x.
    auto l = expr_coeffs(mul({pi(), x}), "x");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 2u);
    EXPECT_EQ(str((*l)[0]), "0");
    EXPECT_EQ(str((*l)[1]), "pi");
    // The strict conversion refuses pi, while poly_from_expr keeps it in symbolic_coeffs and
    // leaves coeffs empty. Empty coeffs therefore mean the zero polynomial only when
    // symbolic_coeffs is not set.
    EXPECT_EQ(expr_to_poly(mul({pi(), x}), "x").error(), ToPolyError::SymbolicCoefficient);
    auto sym = poly_from_expr(mul({pi(), x}), "x");
    ASSERT_TRUE(sym);
    EXPECT_TRUE(sym->coeffs.empty());
    ASSERT_TRUE(sym->symbolic_coeffs);
    EXPECT_EQ(sym->symbolic_coeffs->size(), 2u);

    // A sum may be raised to at most 512. Fractional and negative powers of x and functions of x
    // are not polynomials, but sin(y) is a constant as far as x is concerned.
    EXPECT_TRUE(expr_coeffs(pw(add({x, n(1)}), n(512)), "x"));
    EXPECT_FALSE(expr_coeffs(pw(add({x, n(1)}), n(513)), "x"));
    EXPECT_FALSE(expr_coeffs(pw(x, q(1, 2)), "x"));
    EXPECT_FALSE(expr_coeffs(pw(x, n(-1)), "x"));
    EXPECT_FALSE(expr_coeffs(fn(FuncKind::Sin, x), "x"));
    auto c = expr_coeffs(fn(FuncKind::Sin, s("y")), "x");
    ASSERT_TRUE(c);
    EXPECT_EQ(str((*c)[0]), "sin(y)");
    EXPECT_EQ(poly_from_expr(fn(FuncKind::Sin, x), "x").error(), PyErr::other("PolynomialError"));
    // (x + 1)**2 - 2*x is x**2 + 1: the middle terms cancel, but their 0 must keep its place in
    // the list.
    auto p = expr_to_poly(add({pw(add({x, n(1)}), n(2)), mul({n(-2), x})}), "x");
    ASSERT_TRUE(p);
    EXPECT_EQ(coeffs(*p), "[1, 0, 1]");
    EXPECT_FALSE(value_to_poly("x", Value("x")));
}

// ---- the operator hook

std::string show(const std::optional<PyResult>& r) {
    // The outer optional tells whether the hook handles the operands at all; the inner result
    // tells whether the operation worked. Unlike an error, an empty optional means that neither
    // value was symbolic, as in 1 + 2.
    if (!r) return "no answer";
    if (!*r) return "error: " + r->error().message;
    return std::string(type_name(**r)) + " " + py_str(**r);
}

TEST(SymHook, Table) {
    const Value x = ev(s("x"));
    const Value px = pv(P({0, 1}));
    const Value px1 = pv(P({1, 1}));
    struct Case {
        const char* what;
        Value a, b;
        const char* op;
        const char* want;
    };
    // A Poly result survives only while it stays a polynomial within the size limit: the powers
    // 513 and -1 and the quotient by 2 become Expr. A whole float exponent such as 2.0 counts as
    // an integer. Adding a string fails with a different message depending on whether the other
    // side is a Poly or an Expr.
    const Case cases[] = {
        {"Poly(x)+1", px, Value(1), "+", "Poly Poly(x + 1, x, domain='QQ')"},
        {"1+Poly(x)", Value(1), px, "+", "Poly Poly(x + 1, x, domain='QQ')"},
        {"Poly(x)-Poly(x)", px, px, "-", "Poly Poly(0, x, domain='QQ')"},
        {"Poly(x+1)**2", px1, Value(2), "**", "Poly Poly(x**2 + 2*x + 1, x, domain='QQ')"},
        {"Poly(x+1)**0", px1, Value(0), "**", "Poly Poly(1, x, domain='QQ')"},
        {"Poly(x+1)**513", px1, Value(513), "**", "Expr (x + 1)**513"},
        {"Poly(x+1)**-1", px1, Value(-1), "**", "Expr 1/(x + 1)"},
        {"Poly(x+1)**2.0", px1, Value(2.0), "**", "Poly Poly(x**2 + 2*x + 1, x, domain='QQ')"},
        {"2**Poly(x)", Value(2), px, "**", "Expr 2**x"},
        {"Poly(x)/2", px, Value(2), "/", "Expr x/2"},
        {"Poly(x)/0", px, Value(0), "/", "Expr zoo"},
        {"Poly(x)+'a'", px, Value("a"), "+", "error: cannot use str as an expression"},
        {"x+Poly(x**2)", x, pv(P({0, 0, 1})), "+", "Poly Poly(x**2 + x, x, domain='QQ')"},
        {"sin(x)+Poly(x)", ev(fn(FuncKind::Sin, s("x"))), px, "+", "Expr x + sin(x)"},
        {"Poly(x)*1/2", px, new_fraction(BigRational(1, 2)), "*", "Poly Poly(x/2, x, domain='QQ')"},
        {"x+'a'", x, Value("a"), "+", "error: unsupported operand for +"},
        {"x*[1]", x, new_list({Value(1)}), "*", "error: unsupported operand for *"},
        {"x/0", x, Value(0), "/", "Expr zoo"},
        {"Expr 0/0", ev(n(0)), Value(0), "/", "Expr zoo"},
        {"x-x", x, x, "-", "Expr 0"},
        {"x*0.5", x, Value(0.5), "*", "Expr x/2"},
        {"x**True", x, Value(true), "**", "Expr x"},
        {"1+2", Value(1), Value(2), "+", "no answer"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(sym_binop_hook(c.a, c.b, c.op)), c.want) << c.what;
}

TEST(SymHook, OperatorsReachTheAlgebra) {
    const Value x = ev(s("x"));
    // These go through the C++ operators of Value, not through the hook by name. Negation keeps
    // the kind of its operand: a sum stays an Expr with the sign spread over its terms, and a Poly
    // stays a Poly.
    EXPECT_EQ(py_str(x * x + Value(2) * x + Value(1)), "x**2 + 2*x + 1");
    EXPECT_EQ(py_str(-(x - Value(1))), "-x + 1");
    EXPECT_EQ(py_str(-pv(P({1, 1}))), "Poly(-x - 1, x, domain='QQ')");
}

TEST(SymHook, ValueConversions) {
    EXPECT_EQ(sym_variable(Value("t")).value(), "t");
    EXPECT_EQ(sym_variable(ev(s("y"))).value(), "y");
    EXPECT_EQ(sym_variable(Value(1)).error(), PyErr::type("a variable is expected"));
    EXPECT_EQ(value_to_expr(Value()).error(), PyErr::type("cannot use NoneType as an expression"));
    EXPECT_EQ(str(*value_to_expr(pv(P({1, 0, 3})))), "3*x**2 + 1");
    // A double is converted by its exact binary value, here over 2**55, and not rounded to 1/10.
    EXPECT_EQ(str(*value_to_expr(Value(0.1))), "3602879701896397/36028797018963968");
    EXPECT_EQ(str(poly_as_expr(P({}))), "0");
}

}  // namespace
}  // namespace vo
