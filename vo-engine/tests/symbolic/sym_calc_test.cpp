// Derivative, expansion, integration, substitution, the symbolic module
// functions and the methods of Expr and Poly values.
#include <cmath>

#include <gtest/gtest.h>

#include "sym_support.h"
#include "vo/pymethods.h"
#include "vo/sympoly.h"

namespace vo {
namespace {

using namespace symtest;
using F = FuncKind;

// The type name in front lets a table tell "Expr 9" from "float 9.0" or "int 2". For an error only
// the message appears, not its kind, so a test that cares about the kind has to check it
// separately.
std::string show(const PyResult& r) {
    if (!r) return "error: " + r.error().message;
    return std::string(type_name(*r)) + " " + py_repr(*r);
}

// Module functions take all their operands in args, the expression included; method() passes the
// receiver apart from them. The same operation can thus be tested through both entry points.
PyResult call(std::string_view name, std::vector<Value> args) { return sympy_function(name, args); }
PyResult method(const Value& self, std::string_view name, std::vector<Value> args) {
    return py_call_method(self, name, args);
}

TEST(SymDiff, Rules) {
    const ExprRef x = s("x");
    struct Case {
        ExprRef e;
        const char* want;
    };
    // The wanted strings fix the printed form as well as the calculus. For x**x, rewriting it as
    // exp(x*log(x)) gives the factor log(x) + 1. For sin(2*x), the chain rule brings out the 2. An
    // expression without x, such as y or exp(3), gives 0, but zoo gives nan although it holds no
    // variable either.
    const Case cases[] = {
        {pw(x, n(3)), "3*x**2"},
        {pw(x, x), "(log(x) + 1)*x**x"},  // factors print in canonical order: a sum before a power
        {fn(F::Sin, mul({n(2), x})), "2*cos(2*x)"},
        {s("y"), "0"},
        {zoo(), "nan"},
        {fn(F::Abs, x), "x/Abs(x)"},
        {fn(F::Tan, x), "tan(x)**2 + 1"},
        {fn(F::Asin, x), "1/sqrt(-x**2 + 1)"},
        {fn(F::Log, x), "1/x"},
        {fn(F::Exp, n(3)), "0"},
        {fn(F::Cos, x), "-sin(x)"},
        {fn(F::Atan, x), "1/(x**2 + 1)"},
        {fn(F::Tanh, x), "-tanh(x)**2 + 1"},
        {mul({x, fn(F::Exp, x)}), "x*exp(x) + exp(x)"},
    };
    // The differentiated expression is the failure message, since these rows have no label of
    // their own.
    for (const Case& c : cases) EXPECT_EQ(str(expr_diff(c.e, "x")), c.want) << str(c.e);
}

TEST(SymDiff, Driver) {
    const Value x = ev(s("x"));
    const Value x4 = ev(pw(s("x"), n(4)));
    const Value xy = ev(mul({s("x"), s("y")}));
    struct Case {
        const char* what;
        PyResult got;
        const char* want;
    };
    // The variable may be a string or a symbol, and a number after it is a repeat count. A count
    // of 2.9 is cut to 2, giving 12*x**2 where rounding to 3 would give 24*x; 0 and -1 leave the
    // expression alone. Derivatives of sin repeat every 4 steps: 10**15 + 1 leaves remainder 1, so
    // cos(x), and 6 leaves 2, so -sin(x). Derivatives of x**4 are 0 from the fifth on. The count
    // 1e30 is beyond a 64-bit integer, yet exp(x) is its own derivative and stays as it is.
    const Case cases[] = {
        {"x**4, x, 2", call("diff", {x4, Value("x"), Value(2)}), "Expr 12*x**2"},
        {"x**4, x, 0", call("diff", {x4, Value("x"), Value(0)}), "Expr x**4"},
        {"x*y, x, y", call("diff", {xy, x, Value("y")}), "Expr 1"},
        {"x**4, x, 2.9", call("diff", {x4, x, Value(2.9)}), "Expr 12*x**2"},
        {"x**4, x, -1", call("diff", {x4, x, Value(-1)}), "Expr x**4"},
        {"no variable", call("diff", {x4}), "error: diff() needs a variable"},
        {"no expression", call("diff", {}), "error: sympy.diff() missing an argument"},
        {"bad variable", call("diff", {x4, Value(1.5)}), "error: a variable is expected"},
        {"exp(x), huge count", call("diff", {ev(fn(F::Exp, s("x"))), x, Value(1e30)}), "Expr exp(x)"},
        {"method", method(x4, "diff", {x}), "Expr 4*x**3"},
        // A huge count of a cyclic derivative is answered without running it through.
        {"sin(x), x, 10**15 + 1", call("diff", {ev(fn(F::Sin, s("x"))), x, Value(1000000000000001)}), "Expr cos(x)"},
        {"sin(x), x, 6", call("diff", {ev(fn(F::Sin, s("x"))), x, Value(6)}), "Expr -sin(x)"},
        {"x**4, x, 10**18", call("diff", {x4, x, Value(1000000000000000000)}), "Expr 0"},
    };
    // All the calls ran while the table was being initialised; the loop only compares. A row that
    // crashes or hangs therefore does so before any label is printed.
    for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
}

// Small positive powers of a sum are multiplied out, while a power of 65 is kept whole, as is a
// negative one. Expansion also goes into function arguments: (x + 1)*(x - 1) inside sin becomes
// x**2 - 1.
TEST(SymExpand, Products) {
    const ExprRef x = s("x"), y = s("y");
    EXPECT_EQ(str(expr_expand(pw(add({x, n(1)}), n(2)))), "x**2 + 2*x + 1");
    EXPECT_EQ(str(expr_expand(pw(add({x, n(1)}), n(65)))), "(x + 1)**65");
    EXPECT_EQ(str(expr_expand(pw(add({x, n(1)}), n(-1)))), "1/(x + 1)");
    EXPECT_EQ(str(expr_expand(mul({x, add({y, n(1)})}))), "x*y + x");
    EXPECT_EQ(str(expr_expand(fn(F::Sin, mul({add({x, n(1)}), add({x, n(-1)})})))), "sin(x**2 - 1)");
}

TEST(SymIntegrate, Table) {
    const ExprRef x = s("x");
    const Value vx = ev(x);
    // Taking specs by value gives the braced lists in the rows a vector that lives until
    // sym_integrate returns. Each spec is a variable, or a tuple of variable, lower and upper
    // bound.
    auto integ = [](const ExprRef& e, std::vector<Value> specs) { return sym_integrate(e, specs); };
    struct Case {
        const char* what;
        PyResult got;
        const char* want;
    };
    // A linear inner argument is undone by dividing by its slope: 2 for sin(2*x + 1), -1 for
    // exp(-x). Bounds are put into the antiderivative, so x**2 over 0..3 gives 27/3 - 0 = 9.
    // Several specs apply one after the other: x*y becomes x**2*y/2, then x**2*y**2/4. Forms
    // outside the table, 1/x and log(x) among them, must give the non-polynomial error and not an
    // unevaluated integral. A tuple of two is neither a variable nor a range, so it fails as a
    // variable.
    const Case cases[] = {
        {"3*x**2", integ(mul({n(3), pw(x, n(2))}), {vx}), "Expr x**3"},
        {"a*x", integ(mul({s("a"), x}), {vx}), "Expr a*x**2/2"},
        {"1", integ(n(1), {vx}), "Expr x"},
        {"0", integ(n(0), {vx}), "Expr 0"},
        {"sin(2x+1)", integ(fn(F::Sin, add({mul({n(2), x}), n(1)})), {vx}), "Expr -cos(2*x + 1)/2"},
        {"3*exp(-x)", integ(mul({n(3), fn(F::Exp, expr_neg(x))}), {vx}), "Expr -3*exp(-x)"},
        {"x + cos(x)", integ(add({x, fn(F::Cos, x)}), {vx}), "Expr x**2/2 + sin(x)"},
        {"x**2 over 0..3", integ(pw(x, n(2)), {new_tuple({vx, Value(0), Value(3)})}), "Expr 9"},
        {"x*y, x, y", integ(mul({x, s("y")}), {vx, Value("y")}), "Expr x**2*y**2/4"},
        {"x*sin(x)", integ(mul({x, fn(F::Sin, x)}), {vx}), "error: integrate of a non-polynomial"},
        {"1/x", integ(pw(x, n(-1)), {vx}), "error: integrate of a non-polynomial"},
        {"sin(x)**2", integ(pw(fn(F::Sin, x), n(2)), {vx}), "error: integrate of a non-polynomial"},
        {"exp(x**2)", integ(fn(F::Exp, pw(x, n(2))), {vx}), "error: integrate of a non-polynomial"},
        {"log(x)", integ(fn(F::Log, x), {vx}), "error: integrate of a non-polynomial"},
        {"no variable", integ(x, {}), "error: integrate without a variable"},
        {"pair", integ(x, {new_tuple({vx, Value(0)})}), "error: a variable is expected"},
        {"bad bound", integ(x, {new_tuple({vx, Value(0), Value("a")})}), "error: cannot use str as an expression"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
    // The same integration reached as a method, where the receiver takes the place of the
    // expression and the arguments are the specs.
    EXPECT_EQ(show(method(ev(pw(x, n(2))), "integrate", {vx})), "Expr x**3/3");
}

TEST(SymSubs, Methods) {
    const ExprRef x = s("x"), y = s("y");
    const Value vx = ev(x), vy = ev(y);
    struct Case {
        const char* what;
        PyResult got;
        const char* want;
    };
    // The dict form must replace all names at once: x - y with x and y swapped is y - x, whereas
    // replacing x first would give y - y = 0. has() looks for whole subexpressions, so x**2 is
    // found inside sin(x**2). The argument 5 to evalf does not shorten the result, which keeps
    // full double precision.
    const Case cases[] = {
        {"(x**2+1).subs(x, 2)", method(ev(add({pw(x, n(2)), n(1)})), "subs", {vx, Value(2)}), "Expr 5"},
        {"sin(x).subs(x, 0)", method(ev(fn(F::Sin, x)), "subs", {vx, Value(0)}), "Expr 0"},
        {"simultaneous", method(ev(sub(x, y)), "subs", {new_dict({{vx, vy}, {vy, vx}})}), "Expr y - x"},
        {"x.subs(1)", method(vx, "subs", {Value(1)}), "error: subs() arguments"},
        {"x.subs()", method(vx, "subs", {}), "error: .subs() missing an argument"},
        {"x.subs('x', 'a')", method(vx, "subs", {Value("x"), Value("a")}), "error: cannot use str as an expression"},
        {"(x+1).has(x)", method(ev(add({x, n(1)})), "has", {vx}), "bool True"},
        {"(x+1).has(1)", method(ev(add({x, n(1)})), "has", {Value(1)}), "bool False"},
        {"sin(x**2).has(x**2)", method(ev(fn(F::Sin, pw(x, n(2)))), "has", {ev(pw(x, n(2)))}), "bool True"},
        {"x.evalf()", method(ev(pi()), "evalf", {Value(5)}), "float 3.141592653589793"},
        {"expand", method(ev(pw(add({x, n(1)}), n(2))), "expand", {}), "Expr x**2 + 2*x + 1"},
        {"other", method(vx, "factor", {}), "error: expression method .factor"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
    // Replacement values are not substituted again.
    EXPECT_EQ(str(expr_subs(sub(x, y), {{"x", y}, {"y", x}})), "y - x");
    EXPECT_EQ(str(expr_subs(x, {{"x", y}, {"x", n(2)}})), "y");  // the first pair of a name wins
}

TEST(SymModule, Functions) {
    const Value vx = ev(s("x"));
    struct Case {
        const char* what;
        PyResult got;
        const char* want;
    };
    // N gives a float or complex even where no number exists: a free symbol and zoo both become
    // nan. sign needs a value it can decide, so pi - 4, about -0.86, gives -1 while a bare x is an
    // error. S accepts text with ^ for powers and an implied product, as in 2x, but refuses names
    // outside its fixed set. An empty prod is 1, the neutral factor.
    const Case cases[] = {
        {"N(pi)", call("N", {ev(pi())}), "float 3.141592653589793"},
        {"N(log(2))", call("N", {ev(fn(F::Log, n(2)))}), "float 0.6931471805599453"},
        {"N(sqrt(-1))", call("N", {ev(Expr::make_pow(n(-1), q(1, 2)))}), "complex (nan+nanj)"},
        {"N(x)", call("N", {vx}), "float nan"},
        {"N(zoo)", call("N", {ev(zoo())}), "float nan"},
        {"N(7)", call("N", {Value(7)}), "float 7.0"},
        {"N(1/0 power)", call("N", {ev(Expr::make_pow(n(0), n(-1)))}), "float nan"},
        {"sign(-3/4)", call("sign", {ev(q(-3, 4))}), "Expr -1"},
        {"sign(0)", call("sign", {Value(0)}), "Expr 0"},
        {"sign(pi - 4)", call("sign", {ev(sub(pi(), n(4)))}), "Expr -1"},
        {"sign(x)", call("sign", {vx}), "error: sign"},
        {"sign('a')", call("sign", {Value("a")}), "error: sign() of this value"},
        {"sqrt(8)", call("sqrt", {Value(8)}), "Expr 2*sqrt(2)"},
        {"sin(pi/6)", call("sin", {ev(dv(pi(), n(6)))}), "Expr 1/2"},
        {"Abs(-x)", call("Abs", {ev(expr_neg(s("x")))}), "Expr Abs(x)"},
        {"log('a')", call("log", {Value("a")}), "error: cannot use str as an expression"},
        {"prod([2, x, 3])", call("prod", {new_list({Value(2), vx, Value(3)})}), "Expr 6*x"},
        {"prod([])", call("prod", {new_list({})}), "Expr 1"},
        {"S(1/2 fraction)", call("S", {new_fraction(BigRational(1, 2))}), "Expr 1/2"},
        {"S('x^2 + 2x')", call("S", {Value("x^2 + 2x")}), "Expr x**2 + 2*x"},
        {"S('w')", call("S", {Value("w")}), "error: unknown name 'w' (this capability uses x, y, z, t)"},
        {"S()", call("S", {}), "error: sympy.S() missing an argument"},
        {"unknown", call("factor", {vx}), "error: sympy.factor"},
        {"Poly(x)", call("Poly", {vx}), "error: Poly without a generator"},
        {"Poly(sin(x), x)", call("Poly", {ev(fn(F::Sin, s("x"))), vx}), "error: PolynomialError"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
    // The table compares messages only, so the kinds are checked here: an undecidable sign is
    // Unsupported, while an unknown name in a text is a Value error.
    auto err = call("sign", {vx});
    EXPECT_EQ(err.error().kind, PyErrKind::Unsupported);
    EXPECT_EQ(call("S", {Value("w")}).error().kind, PyErrKind::Value);
}

TEST(SymModule, PolyMethods) {
    const Value vx = ev(s("x"));
    // Here p is (x + 1)**2 multiplied out, a perfect square, so that the square-free methods have
    // a repeated factor to find. The other two are edge cases: a polynomial without terms, and one
    // whose coefficient pi is not rational.
    const Value p = *call("Poly", {ev(add({pw(s("x"), n(2)), mul({n(2), s("x")}), n(1)})), vx});
    const Value zero = *call("Poly", {Value(0), vx});
    const Value irr = *call("Poly", {ev(mul({pi(), s("x")})), vx});
    struct Case {
        const char* what;
        PyResult got;
        const char* want;
    };
    // The type of the answer can depend on the input: degree is an int but float -inf for the zero
    // polynomial, and eval at 2 gives 4 + 4 + 1 = 9 as an Expr but at 2.0 as a float. With the
    // coefficient pi, degree and as_expr still work while monic is refused. Wrapping p again with
    // the generator t renames x to t and keeps the coefficients.
    const Case cases[] = {
        {"sqf_list", method(p, "sqf_list", {}), "tuple (1, [(Poly(x + 1, x, domain='QQ'), 2)])"},
        {"degree", method(p, "degree", {}), "int 2"},
        {"zero degree", method(zero, "degree", {}), "float -inf"},
        {"eval(2)", method(p, "eval", {Value(2)}), "Expr 9"},
        {"eval(2.0)", method(p, "eval", {Value(2.0)}), "float 9.0"},
        {"eval()", method(p, "eval", {}), "error: eval() needs a point"},
        {"monic", method(p, "monic", {}), "Poly Poly(x**2 + 2*x + 1, x, domain='QQ')"},
        {"diff", method(p, "diff", {}), "Poly Poly(2*x + 2, x, domain='QQ')"},
        {"integrate", method(p, "integrate", {}), "Poly Poly(x**3/3 + x**2 + x, x, domain='QQ')"},
        {"sqf_part", method(p, "sqf_part", {}), "Poly Poly(x + 1, x, domain='QQ')"},
        {"as_expr", method(p, "as_expr", {}), "Expr x**2 + 2*x + 1"},
        {"other", method(p, "roots", {}), "error: polynomial method .roots"},
        {"irrational degree", method(irr, "degree", {}), "int 1"},
        {"irrational as_expr", method(irr, "as_expr", {}), "Expr pi*x"},
        {"irrational monic", method(irr, "monic", {}),
         "error: method .monic of a polynomial with irrational coefficients"},
        {"Poly of a Poly", call("Poly", {p, Value("t")}), "Poly Poly(t**2 + 2*t + 1, t, domain='QQ')"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
}

}  // namespace
}  // namespace vo
