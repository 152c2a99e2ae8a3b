// The expression core: order, canonical builders, function heads, printing
// and numeric evaluation.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sym_support.h"

namespace vo {
namespace {

using namespace symtest;
using F = FuncKind;
using K = Expr::Kind;

// ---- order

TEST(SymOrder, VariantsAndNames) {
    // A row states the order one way round, and the loop checks it both ways: a want of -1 also
    // demands +1 for the swapped pair, and a want of 0 demands 0 twice.
    struct Case {
        ExprRef a, b;
        int want;  // sign of expr_cmp(a, b)
    };
    // The first rows step through the ranks: a number before pi, pi before E, E before a symbol.
    // Rank beats value, so 5 sorts before pi although it is larger; value decides only between two
    // numbers, as with -3 and 1/2.
    const Case cases[] = {
        {n(5), pi(), -1},
        {pi(), E(), -1},
        {E(), s("a"), -1},
        {s("a"), s("b"), -1},
        {s("z"), add({s("x"), n(1)}), -1},  // any symbol before any sum
        {fn(F::Sin, s("x")), zoo(), -1},
        {zoo(), zoo(), 0},
        {s("x"), s("xy"), -1},                    // a prefix is less
        {s("B"), s("a"), -1},                     // bytes, not letters
        {fn(F::Sin, s("x")), fn(F::Cos, s("y")), -1},  // head code first
        {n(-3), q(1, 2), -1},
        {n(2), n(2), 0},
    };
    for (const Case& c : cases) {
        // The result is compared only with 0, so the test relies on its sign and not on a
        // magnitude.
        const auto got = expr_cmp(*c.a, *c.b);
        const int sign = got < 0 ? -1 : got > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.want) << str(c.a) << " vs " << str(c.b);
        // A comparison that answered "less" in both directions would pass the check above and
        // still break a sort, so the swapped call must give the opposite sign.
        const auto back = expr_cmp(*c.b, *c.a);
        EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.want);
    }
}

// The degree is the sum of the exponents on symbol factors: 3*x**2*y gives 2 + 1 = 3, and the
// coefficient adds nothing. The result is rational, which is why sqrt(x) can answer 1/2.
TEST(SymOrder, TermDegree) {
    const ExprRef x = s("x"), y = s("y");
    EXPECT_EQ(term_degree(*mul({n(3), pw(x, n(2)), y})), 3);
    EXPECT_EQ(term_degree(*pw(x, q(1, 2))), BigRational(1, 2));
    // The exponent of a power whose base is a sum is not counted: (x + 1)**2 has degree 0, not 2.
    EXPECT_EQ(term_degree(*pw(add({x, n(1)}), n(2))), 0);
    EXPECT_EQ(term_degree(*pi()), 0);
}

TEST(SymOrder, FreeSymbolsInWalkOrder) {
    const ExprRef e = add({mul({s("b"), s("a")}), pw(s("c"), s("a")), fn(F::Sin, s("d"))});
    // The factors were passed as b, a but come back as a, b because the product sorts them. The
    // symbol a occurs again in c**a and is listed once, at its first place in the walk.
    const auto names = free_symbols(*e);
    // Terms in canonical order: a*b, c**a, sin(d).
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
    // Constant means free of symbols, not a plain number: 2*pi qualifies although it is a product
    // node.
    EXPECT_TRUE(expr_is_constant(*mul({n(2), pi()})));
    EXPECT_FALSE(expr_is_constant(*e));
}

// A clone is a node of its own that shares every child of the original, so
// building on the clone never changes the original.
TEST(SymOrder, CloneSharesChildrenAndStaysUnchanged) {
    const ExprRef sum = add({s("x"), n(1)});
    const ExprRef power = pw(s("x"), s("y"));
    const ExprRef call = fn(F::Sin, s("x"));
    // The list covers a node with terms, one with base and exponent, one with arg, and three
    // leaves. A leaf uses none of these child members, so there the comparisons check that the
    // clone leaves them as they were.
    for (const ExprRef& e : {sum, power, call, q(-3, 4), s("x"), pi()}) {
        const ExprRef c = expr_clone(*e);
        EXPECT_NE(c.get(), e.get()) << str(e);
        EXPECT_TRUE(expr_cmp(*c, *e) == 0) << str(e);
        EXPECT_EQ(c->terms, e->terms) << str(e);
        // Base, exponent and arg are compared as references and not through expr_cmp. A clone that
        // copied its children deeply would pass the comparison above and fail here.
        EXPECT_EQ(c->base, e->base) << str(e);
        EXPECT_EQ(c->exponent, e->exponent) << str(e);
        EXPECT_EQ(c->arg, e->arg) << str(e);
    }
    // Adding y to the clone flattens x + 1 and y into one sum of three terms. The clone shares its
    // term list with the original, so a builder that appended in place would make sum print the y
    // as well.
    const ExprRef bigger = add({expr_clone(*sum), s("y")});
    EXPECT_EQ(str(sum), "x + 1");
    EXPECT_EQ(str(bigger), "x + y + 1");
}

// ---- builders

TEST(SymBuild, Sums) {
    const ExprRef x = s("x");
    struct Case {
        ExprRef got;
        const char* text;
    };
    // Like terms merge by adding coefficients, so x and 2*x give 3*x, and x and -x cancel to 0. A
    // finite number vanishes into zoo, but two zoo terms have no defined sum and give nan, and nan
    // wins over zoo.
    const Case cases[] = {
        {add({}), "0"},
        {add({x}), "x"},
        {add({n(1), n(2)}), "3"},
        {add({x, expr_neg(x)}), "0"},
        {add({x, mul({n(2), x})}), "3*x"},
        {add({n(2), x}), "x + 2"},
        {add({zoo(), n(1)}), "zoo"},
        {add({zoo(), zoo()}), "nan"},
        {add({nan(), zoo()}), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.got), c.text);
    // A sum of one term is the term itself, not an Add with a single child. The printed text could
    // not tell the two apart, so the kind is checked.
    EXPECT_EQ(add({x})->kind, K::Symbol);
    // Storage order and print order differ: the node holds 2 before x, following expr_cmp, while
    // the text reads x + 2. Code that indexes terms must use the stored order.
    const ExprRef two_x = add({n(2), x});
    ASSERT_EQ(two_x->kind, K::Add);
    EXPECT_TRUE(expr_is_number(*(*two_x->terms)[0], 2));  // the constant stands first
}

TEST(SymBuild, Products) {
    const ExprRef x = s("x"), y = s("y");
    struct Case {
        ExprRef got;
        const char* text;
    };
    // Factors with the same base add their exponents: x and x**-1 reach exponent 0 and give 1. E
    // counts as exp(1), so E*exp(x) becomes exp(x + 1). In 2*sqrt(8) the root is already
    // 2*sqrt(2), which makes 4*sqrt(2). A zero factor may not settle the product before zoo has
    // been looked for, since 0*zoo is nan while 0*x is 0.
    const Case cases[] = {
        {mul({}), "1"},
        {mul({n(2), x, n(3)}), "6*x"},
        {mul({n(0), zoo()}), "nan"},
        {mul({n(0), x}), "0"},
        {mul({x, pw(x, n(-1))}), "1"},
        {mul({n(2), add({x, n(1)})}), "2*x + 2"},
        {mul({E(), fn(F::Exp, x)}), "exp(x + 1)"},
        {mul({E()}), "E"},
        {mul({x, x}), "x**2"},
        {mul({expr_sqrt(n(2)), expr_sqrt(n(2))}), "2"},
        {mul({n(2), expr_sqrt(n(8))}), "4*sqrt(2)"},
        {mul({fn(F::Exp, x), fn(F::Exp, y)}), "exp(x + y)"},
        {mul({E(), E()}), "exp(2)"},
        {expr_neg(sub(x, y)), "y - x"},
        {mul({expr_sqrt(n(2)), expr_sqrt(n(3))}), "sqrt(2)*sqrt(3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.got), c.text);
    // The 2 and the 3 on either side of x merge into a single coefficient, 6, stored as the first
    // term.
    const ExprRef six_x = mul({n(2), x, n(3)});
    ASSERT_EQ(six_x->kind, K::Mul);
    EXPECT_TRUE(expr_is_number(*(*six_x->terms)[0], 6));
    // A number times a lone sum is distributed, so the result is an Add. With a further factor the
    // product stays whole, as 2*z*(x + y) in the printing table shows.
    EXPECT_EQ(mul({n(2), add({x, n(1)})})->kind, K::Add);
    // -(x - y) is y - x: the sum of -x and y.
    EXPECT_TRUE(expr_eq(*expr_neg(sub(x, y)), *sub(y, x)));
}

TEST(SymBuild, Powers) {
    // The symbol x stands for a real value that may be negative. An integer outer exponent
    // multiplies through, so (x**2)**3 is x**6, but the square root of x**2 has to be Abs(x). The
    // root of x**4 is x**2, which needs no bars.
    const ExprRef x = s("x");
    struct Case {
        ExprRef got;
        const char* text;
    };
    // Roots of numbers give up their perfect powers: 12 = 2**2 * 3 gives 2*sqrt(3), and 2**(3/2)
    // splits into 2**1 * 2**(1/2). A negative base under a fractional exponent is left alone, so
    // (-8)**(1/3) does not become -2. For products, (2*x)**2 spreads over the factors while
    // sqrt(2*x) stays in one piece.
    const Case cases[] = {
        {pw(zoo(), n(0)), "1"},
        {pw(n(0), n(-1)), "zoo"},
        {pw(n(0), q(1, 2)), "0"},
        {pw(n(1), x), "1"},
        {pw(pw(x, n(2)), n(3)), "x**6"},
        {pw(pw(x, q(1, 2)), n(2)), "x"},
        {pw(mul({n(2), x}), n(2)), "4*x**2"},
        {pw(mul({n(2), x}), q(1, 2)), "sqrt(2*x)"},
        {pw(fn(F::Abs, x), n(2)), "x**2"},
        {pw(fn(F::Abs, x), n(3)), "Abs(x)**3"},
        {pw(n(2), q(1, 2)), "sqrt(2)"},
        {pw(n(12), q(1, 2)), "2*sqrt(3)"},
        {pw(n(9), q(-1, 2)), "1/3"},
        {pw(n(-8), q(1, 3)), "(-8)**(1/3)"},
        {pw(n(8), q(1, 2)), "2*sqrt(2)"},
        {pw(q(8, 27), q(1, 3)), "2/3"},
        {pw(n(2), q(3, 2)), "2*sqrt(2)"},
        {pw(q(1, 2), q(1, 2)), "1/sqrt(2)"},
        {pw(q(2, 3), q(1, 2)), "sqrt(2)/sqrt(3)"},
        {pw(n(4), q(-1, 2)), "1/2"},
        {pw(n(-4), q(1, 2)), "sqrt(-4)"},
        {pw(pw(x, n(2)), q(1, 2)), "Abs(x)"},
        {pw(pw(x, n(4)), q(1, 2)), "x**2"},
        {pw(pw(pi(), n(2)), q(1, 2)), "sqrt(pi**2)"},
        {pw(E(), x), "exp(x)"},
        {pw(zoo(), x), "nan"},
        {pw(zoo(), n(-2)), "0"},
        {pw(zoo(), n(3)), "zoo"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.got), c.text);
    // (2/3)**(1/2) keeps its two radicals as numerator root, denominator root.
    const ExprRef r = pw(q(2, 3), q(1, 2));
    ASSERT_EQ(r->kind, K::Mul);
    EXPECT_TRUE(expr_is_number(*(*r->terms)[0]->base, 2));
    EXPECT_TRUE(expr_is_number(*(*r->terms)[1]->base, 3));
    // (1/2)**(1/2) is 2**(-1/2).
    const ExprRef h = pw(q(1, 2), q(1, 2));
    // The result must be a bare Pow, with no coefficient in front. Raising 2 to -1/2 through pw
    // instead gives sqrt(2)/2, so the shape depends on which base was passed in.
    ASSERT_EQ(h->kind, K::Pow);
    EXPECT_TRUE(expr_is_number(*h->base, 2));
    EXPECT_EQ(h->exponent->number, BigRational(-1, 2));
}

TEST(SymBuild, HugeExponentsStayPowers) {
    // 2 ** (2**64 + 1/2): the integer part does not fit in 64 bits.
    BigInt big = 1;
    big <<= 64;
    // The numerator is odd, so the fraction over 2 cannot reduce to an integer. That forces the
    // path that splits an exponent into a whole part and a root, here with a whole part of 2**64.
    const ExprRef e = Expr::make_number(BigRational(big * 2 + 1, 2));
    EXPECT_EQ(pw(n(2), e)->kind, K::Pow);
    // An exact power too large to hold stays a power instead of exhausting memory.
    EXPECT_EQ(pw(n(3), n(1L << 40))->kind, K::Pow);
    // The size guard must not catch bases whose powers stay small: 2**40 is even, so -1 raised to
    // it is still folded to 1.
    EXPECT_EQ(str(pw(n(-1), n(1L << 40))), "1");
}

TEST(SymBuild, PerfectPowerSplit) {
    // The split keeps n = out**q * in, for example 72 = 6**2 * 2 with q = 2.
    struct Case {
        BigInt n;
        std::uint64_t q;
        BigInt out, in;
    };
    const BigInt p = 100003;
    // The factor left inside may still hold a perfect power: for 2*p*p the answer is out 1, since
    // p is too large to be found as a factor and the whole number is no square. For 2**40 with q =
    // 3, 40 = 3*13 + 1 gives 2**13 outside and 2 inside.
    const Case cases[] = {
        {72, 2, 6, 2},
        {1, 2, 1, 1},
        {1, 7, 1, 1},
        {p * p, 2, p, 1},  // found by the final root test
        {p * p * 2, 2, 1, p * p * 2},
        {BigInt(1) << 40, 3, BigInt(1) << 13, 2},
        {5, 4294967295UL, 1, 5},
    };
    for (const Case& c : cases) {
        auto [out, in] = perfect_power_split(c.n, c.q);
        EXPECT_EQ(out, c.out) << c.n.get_str() << " q=" << c.q;
        EXPECT_EQ(in, c.in) << c.n.get_str() << " q=" << c.q;
    }
}

TEST(SymBuild, PolyTermsInAscendingDegree) {
    // A coefficient's index is its degree, so this is 1 + 0*x - (3/2)*x**2.
    const std::vector<BigRational> c{BigRational(1), BigRational(0), BigRational(-3, 2)};
    const ExprRef x = s("x");
    // The caller owns this cursor: it starts at 0 and the same variable goes into each call. The
    // second call skips the zero coefficient at index 1 and returns the x**2 term; the third finds
    // nothing left and returns empty.
    std::size_t next = 0;
    auto t0 = poly_terms_next(c, x, next);
    auto t2 = poly_terms_next(c, x, next);
    auto end = poly_terms_next(c, x, next);
    ASSERT_TRUE(t0 && t2);
    EXPECT_EQ(str(*t0), "1");
    EXPECT_EQ(str(*t2), "-3*x**2/2");
    EXPECT_FALSE(end);
}

// ---- function heads

TEST(SymFunc, ExactValues) {
    // Both symbols stand for real values. That is why log(exp(x)) may fold to x and Abs(x**2) may
    // lose its bars, while Abs(x**3) keeps them because x**3 can be negative.
    const ExprRef x = s("x"), y = s("y");
    auto kpi = [](long a, long b) { return mul({q(a, b), pi()}); };
    struct Case {
        ExprRef got;
        const char* text;
    };
    // Angles are reduced by whole turns first: 13/4 of pi less 2*pi is 5/4 of pi, whose sine is
    // -sqrt(2)/2. An angle without a listed exact value, such as pi/5, stays a call, and poles
    // give zoo. Odd heads move a minus sign outside and even heads drop it; acos is neither, so
    // acos(-1/2) keeps its argument.
    const Case cases[] = {
        {fn(F::Sin, pi()), "0"},
        {fn(F::Sin, kpi(7, 6)), "-1/2"},
        {fn(F::Sin, kpi(-1, 6)), "-1/2"},
        {fn(F::Sin, kpi(13, 4)), "-sqrt(2)/2"},
        {fn(F::Cos, kpi(1, 3)), "1/2"},
        {fn(F::Cos, pi()), "-1"},
        {fn(F::Cos, n(0)), "1"},
        {fn(F::Tan, kpi(1, 4)), "1"},
        {fn(F::Tan, kpi(1, 2)), "zoo"},
        {fn(F::Tan, kpi(3, 4)), "-1"},
        {fn(F::Cot, kpi(1, 2)), "0"},
        {fn(F::Csc, kpi(1, 6)), "2"},
        {fn(F::Sec, kpi(1, 3)), "2"},
        {fn(F::Sin, kpi(1, 5)), "sin(pi/5)"},
        {fn(F::Sec, kpi(1, 2)), "zoo"},
        {fn(F::Csc, n(0)), "zoo"},
        {fn(F::Cot, n(0)), "zoo"},
        {fn(F::Cot, pi()), "zoo"},
        {fn(F::Sin, expr_neg(x)), "-sin(x)"},
        {fn(F::Cos, expr_neg(x)), "cos(x)"},
        {fn(F::Sin, sub(n(1), x)), "-sin(x - 1)"},
        {fn(F::Sin, sub(x, y)), "sin(x - y)"},
        {fn(F::Asin, q(-1, 2)), "-asin(1/2)"},
        {fn(F::Acos, q(-1, 2)), "acos(-1/2)"},
        {fn(F::Atan, n(1)), "pi/4"},
        {fn(F::Atan, n(-1)), "-pi/4"},
        {fn(F::Asin, n(1)), "pi/2"},
        {fn(F::Acos, n(0)), "pi/2"},
        {fn(F::Acos, n(-1)), "pi"},
        {fn(F::Acos, n(1)), "0"},
        {fn(F::Exp, n(0)), "1"},
        {fn(F::Exp, n(1)), "E"},
        {fn(F::Exp, fn(F::Log, x)), "x"},
        {fn(F::Log, fn(F::Exp, x)), "x"},
        {fn(F::Log, E()), "1"},
        {fn(F::Log, n(1)), "0"},
        {fn(F::Log, n(0)), "zoo"},
        {fn(F::Log, zoo()), "zoo"},
        {fn(F::Exp, zoo()), "nan"},
        {fn(F::Log, n(-1)), "log(-1)"},
        {fn(F::Abs, q(-3, 4)), "3/4"},
        {fn(F::Abs, expr_neg(x)), "Abs(x)"},
        {fn(F::Abs, fn(F::Abs, x)), "Abs(x)"},
        {fn(F::Abs, pw(x, n(2))), "x**2"},
        {fn(F::Abs, pw(x, n(3))), "Abs(x**3)"},
        {fn(F::Abs, zoo()), "zoo"},
        {fn(F::Cosh, expr_neg(x)), "cosh(x)"},
        {fn(F::Sinh, expr_neg(x)), "-sinh(x)"},
        {fn(F::Tanh, n(0)), "0"},
        {fn(F::Sin, nan()), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.got), c.text);
}

// ---- printing

TEST(SymPrint, Texts) {
    // The value 2**(-1/2) appears twice on purpose: make_pow skips the canonical builder and
    // prints 1/sqrt(2), while pw rewrites it to sqrt(2)/2.
    const ExprRef x = s("x"), y = s("y");
    struct Case {
        ExprRef e;
        const char* text;
    };
    // Terms of a sum print by falling degree, the constant after other terms of degree 0: x + 1 +
    // 1/x has degrees 1, 0 and -1. In a product, the coefficient's denominator joins the factors
    // under the slash, so 3/2 * x**2 * y**-1 prints as 3*x**2/(2*y). An exponent of -1 turns into
    // a slash, but a lone x**(-2) keeps its exponent.
    const Case cases[] = {
        {q(-7, 3), "-7/3"},
        {n(5), "5"},
        {n(0), "0"},
        {sub(x, n(1)), "x - 1"},
        {sub(n(1), x), "-x + 1"},
        {add({pw(x, n(2)), mul({n(-2), x}), n(1)}), "x**2 - 2*x + 1"},
        {add({n(1), x, pw(x, n(2))}), "x**2 + x + 1"},
        {add({n(1), pw(x, n(-1))}), "1 + 1/x"},
        {add({x, fn(F::Sin, x), n(1)}), "x + sin(x) + 1"},
        {add({x, n(1), pw(x, n(-1))}), "x + 1 + 1/x"},
        {mul({n(2), pi()}), "2*pi"},
        {dv(pi(), n(2)), "pi/2"},
        {expr_neg(dv(pi(), n(4))), "-pi/4"},
        {pw(x, n(-1)), "1/x"},
        {pw(x, q(-3, 2)), "x**(-3/2)"},
        {Expr::make_pow(n(2), q(-1, 2)), "1/sqrt(2)"},
        {pw(n(2), q(-1, 2)), "sqrt(2)/2"},
        {pw(fn(F::Exp, x), y), "exp(x)**y"},
        {pw(x, fn(F::Sin, y)), "x**(sin(y))"},
        {mul({q(3, 2), pw(x, n(2)), pw(y, n(-1))}), "3*x**2/(2*y)"},
        {expr_neg(x), "-x"},
        {expr_neg(pw(x, n(-1))), "-1/x"},
        {mul({pw(x, n(-1)), pw(y, n(-1))}), "1/(x*y)"},
        {dv(x, n(2)), "x/2"},
        {expr_sqrt(add({x, n(1)})), "sqrt(x + 1)"},
        {pw(add({x, n(1)}), n(2)), "(x + 1)**2"},
        {pw(x, q(1, 3)), "x**(1/3)"},
        {pw(x, n(-2)), "x**(-2)"},
        {pw(n(-2), x), "(-2)**x"},
        {pw(q(1, 2), x), "(1/2)**x"},
        {pw(n(2), add({x, n(1)})), "2**(x + 1)"},
        {pw(x, y), "x**y"},
        {pw(x, pi()), "x**pi"},
        {fn(F::Sin, add({x, n(1)})), "sin(x + 1)"},
        {mul({n(2), add({x, y}), s("z")}), "2*z*(x + y)"},
        {dv(n(1), add({x, n(1)})), "1/(x + 1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.e), c.text);
}

// ---- numeric evaluation

TEST(SymEval, Values) {
    // This lookup is left empty, so evaluation must cope with having no names at all: a bare x
    // then reports Undefined.
    const SymbolLookup none;
    const ExprRef x = s("x");
    struct Case {
        ExprRef e;
        std::optional<double> value;
        EvalError error;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // NotReal marks a value outside the real domain, such as log(-1) or a negative base under a
    // fractional exponent; Undefined marks poles, unknown names and overflow, such as exp(1000).
    // The rows using make_pow and make_func build nodes like 0**-1 and log(0) that the canonical
    // builders would fold to zoo, so they reach the evaluator's own checks.
    const Case cases[] = {
        {expr_sqrt(n(2)), 1.4142135623730951, {}},
        {pw(n(-8), q(1, 3)), std::nullopt, EvalError::NotReal},
        {x, std::nullopt, EvalError::Undefined},
        {fn(F::Log, n(-1)), std::nullopt, EvalError::NotReal},
        {fn(F::Acos, n(2)), std::nullopt, EvalError::NotReal},
        {fn(F::Exp, n(1000)), std::nullopt, EvalError::Undefined},
        {pw(pi(), n(1000)), inf, {}},  // the integer power is returned unchecked
        {pw(pi(), n(1L << 40)), std::nullopt, EvalError::Undefined},
        {zoo(), std::nullopt, EvalError::Undefined},
        {nan(), std::nullopt, EvalError::Undefined},
        {Expr::make_pow(n(0), n(-1)), std::nullopt, EvalError::Undefined},
        {Expr::make_pow(n(0), mul({n(-1), pi()})), std::nullopt, EvalError::Undefined},
        {Expr::make_pow(n(-2), pi()), std::nullopt, EvalError::NotReal},
        {Expr::make_pow(n(-2), q(1, 2)), std::nullopt, EvalError::NotReal},
        {Expr::make_func(F::Log, n(0)), std::nullopt, EvalError::Undefined},
        {pi(), 3.141592653589793, {}},
        {E(), 2.718281828459045, {}},
        {mul({n(2), pi()}), 6.283185307179586, {}},
        {q(1, 3), 1.0 / 3.0, {}},
        {fn(F::Sec, n(1)), 1.0 / std::cos(1.0), {}},
        {pw(n(2), n(-2)), 0.25, {}},
    };
    for (const Case& c : cases) {
        auto got = expr_to_f64(*c.e, none);
        if (c.value) {
            ASSERT_TRUE(got) << str(c.e);
            // Doubles are compared exactly, without a tolerance, so a change in the order of
            // operations that shifts the last bit fails here. Infinity equals itself, so the inf
            // row passes too.
            EXPECT_EQ(*got, *c.value) << str(c.e);
        } else {
            ASSERT_FALSE(got) << str(c.e);
            EXPECT_EQ(got.error(), c.error) << str(c.e);
        }
    }
    // A lookup that knows x.
    auto with_x = [](std::string_view name) -> std::optional<double> {
        // An empty result is how a lookup says that it does not know a name.
        if (name == "x") return 2.0;
        return std::nullopt;
    };
    EXPECT_EQ(*expr_to_f64(*add({pw(x, n(2)), n(1)}), with_x), 5.0);
}

TEST(SymEval, PolyEvalByHorner) {
    // Coefficients run from the constant upwards: 1 + 2*x + 3*x**2. At x = 2, Horner's steps are
    // 3, then 3*2 + 2 = 8, then 8*2 + 1 = 17. The arithmetic is rational, so x = 1/2 gives exactly
    // 11/4, and an empty list counts as the zero polynomial.
    const std::vector<BigRational> c{BigRational(1), BigRational(2), BigRational(3)};
    EXPECT_EQ(poly_eval(c, BigRational(2)), 17);
    EXPECT_EQ(poly_eval({}, BigRational(5)), 0);
    EXPECT_EQ(poly_eval(c, BigRational(1, 2)), BigRational(11, 4));
}

}  // namespace
}  // namespace vo
