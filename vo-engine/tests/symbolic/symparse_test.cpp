// Typed math text: normaliser, tokenizer, parser and the builder.
#include <gtest/gtest.h>

#include "vo/sym.h"
#include "vo/symparse.h"

namespace vo {
namespace {

// One message covers both blank and over-long input, so a row expecting it does not say which
// check fired.
const std::string kTooLong = "the expression is missing or too long";

// Success and failure are folded into one string, with failures marked by a prefix, so a single
// expected column can cover both.
std::string norm(std::string_view text) {
    auto r = normalise_math_text(text);
    return r ? *r : "error: " + r.error();
}

// The count is in units, not bytes: 300 copies of a two-byte character make 600 bytes, which is
// what separates a limit on characters from one on bytes.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

TEST(MathNormalise, Table) {
    // The longest accepted input is 300 characters, counted before surrounding spaces are trimmed.
    // Blank text fails with the same message.
    struct Case {
        std::string in, out;
    };
    // A run of letters is split only when it consists of single-letter names: xyz becomes x*y*z
    // and xe becomes x*e, while sinx, pix and theta stay whole. Greek letters are spelled out
    // without a separator, so a pi sign followed by r yields the one word pir. A digit before a
    // letter gets a *, unless it starts an exponent such as 2e3. Spacing matters too: x(y+1) gains
    // a *, but x (y) does not.
    const Case cases[] = {
        {"", "error: " + kTooLong},
        {"   ", "error: " + kTooLong},
        {repeat("1", 300), repeat("1", 300)},
        {repeat("1", 301), "error: " + kTooLong},
        {repeat("1", 300) + " ", "error: " + kTooLong},  // the trailing space counts
        {"x^2", "x**2"},
        {"2\u00b7x\u00d7y", "2*x*y"},
        {"\u2212x", "-x"},
        {"\u03c0r\u00b2", "pir**2"},
        {"\u03b8", "theta"},
        {"[x+1]*{2}", "(x+1)*(2)"},
        {"sin^2(x)+cos^2(x)", "(sin(x))**2+(cos(x))**2"},
        {"sin\u00b2(x)", "(sin(x))**2"},
        {"sin^2(x", "sin**2*(x"},  // left alone by the function-power step, then 2( gets its *
        {"2x", "2*x"},
        {"2 x", "2*x"},
        {"2(x)", "2*(x)"},
        {"2e3", "2e3"},
        {"2e-3", "2e-3"},
        {"2E+3", "2E+3"},
        {"2pi", "2*pi"},
        {"3 (x+1)", "3*(x+1)"},
        {"xyz", "x*y*z"},
        {"xe", "x*e"},
        {"x_1", "x_1"},
        {"sinx", "sinx"},
        {"xt(2)", "x*t*(2)"},
        {"x(y+1)", "x*(y+1)"},
        {"theta", "theta"},
        {"pix", "pix"},
        {"(a)(b)", "(a)*(b)"},
        {"(x+1)(x-1)", "(x+1)*(x-1)"},
        {"(x)2", "(x)*2"},
        {"(x) y", "(x)*y"},
        {"x (y)", "x (y)"},
        {"x2", "x2"},
        {"  x  ", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(norm(c.in), c.out) << c.in;
    // 300 characters of two bytes each pass the check.
    EXPECT_TRUE(normalise_math_text(repeat("\u03c0", 300)).has_value());
    // A fifth function power keeps its ** form.
    EXPECT_EQ(norm("sin^2(x)*sin^2(x)*sin^2(x)*sin^2(x)*sin^2(x)"),
              "(sin(x))**2*(sin(x))**2*(sin(x))**2*(sin(x))**2*sin**2*(x)");
}

// Tokens are written as one line so that a table row can show a whole list. Names and numbers keep
// their text, a string literal shrinks to S, and $ stands for the end token, so a missing or
// doubled end would show up.
std::string tokens(std::string_view text) {
    auto t = tokenize_math_text(text);
    if (!t) return "fail";
    std::string out;
    for (const MathToken& tok : *t) {
        if (!out.empty()) out += ' ';
        switch (tok.kind) {
        case MathToken::Kind::NumberLit: out += "N:" + tok.text; break;
        case MathToken::Kind::Ident: out += "I:" + tok.text; break;
        case MathToken::Kind::StringLit: out += "S"; break;
        case MathToken::Kind::Op: out += tok.text; break;
        case MathToken::Kind::End: out += "$"; break;
        }
    }
    return out;
}

TEST(MathTokenize, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A line break outside brackets ends the expression: blank lines and comments may follow it,
    // but further tokens make the text fail. Inside brackets, or after a backslash, the break is
    // skipped. Number tokens are not fully checked at this stage: 1e+ passes here and is refused
    // by read_number_literal. Letters before a quote belong to the string only if they form a
    // known prefix, so rx'a' is a name and then a string.
    const Case cases[] = {
        {"x*(y+1)", "I:x * ( I:y + N:1 ) $"},
        {"2**-3", "N:2 ** - N:3 $"},
        {"x**=2", "I:x **= N:2 $"},
        {"x # note", "I:x $"},
        {"x\n\n  # c\n", "I:x $"},
        {"x\ny", "fail"},
        {"(x\n+1)", "( I:x + N:1 ) $"},
        {"1.5e-3 .5 1. 1e5 1_000", "N:1.5e-3 N:.5 N:1. N:1e5 N:1_000 $"},
        {"1e+", "N:1e+ $"},
        {"r'a'", "S $"},
        {"Rb'a'", "S $"},
        {"rx'a'", "I:rx S $"},
        {"'abc", "fail"},
        {"'a\nb'", "fail"},
        {"'''a'''", "S $"},
        {"x $ y", "fail"},
        {"x ? y", "fail"},
        {"x ! y", "fail"},
        {"x != y", "I:x != I:y $"},
        {")", "fail"},
        {"(x", "fail"},
        {"x \\\n+ 1", "I:x + N:1 $"},
        {"x \\ 1", "fail"},
        {"\u03b8x", "I:\u03b8x $"},
        {"x\u00a0y", "fail"},
        {"a...b", "I:a ... I:b $"},
        {"", "$"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.in), c.out) << c.in;
}

// The value's type is part of the text, so 1e5 must come back as a float and not as an equal
// integer. to_string prints six decimals, which is why 0.5 is expected as 0.500000.
std::string number(std::string_view text) {
    auto v = read_number_literal(text);
    if (!v) return "fail";
    if (auto* n = std::get_if<BigInt>(&*v)) return "int " + n->get_str();
    if (auto* d = std::get_if<double>(&*v)) return "float " + std::to_string(*d);
    return "imaginary";
}

TEST(MathTokenize, NumberLiterals) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Leading zeros are allowed only when the whole integer is zero, so 00 is read and 012 is
    // refused. An underscore may not be doubled or stand at either end. Integers have no size
    // limit, while a float that is too large becomes infinity instead of failing; parse_math_text
    // turns that one away later.
    const Case cases[] = {
        {"42", "int 42"},
        {"00", "int 0"},
        {"012", "fail"},
        {"0.5", "float 0.500000"},
        {"1e5", "float 100000.000000"},
        {"1.2.3", "fail"},
        {"1e5e3", "fail"},
        {"4.j", "imaginary"},
        {"4J", "imaginary"},
        {"1234567890123456789012345678901234567890", "int 1234567890123456789012345678901234567890"},
        {"1_000", "int 1000"},
        {"1e_5", "float 100000.000000"},
        {"1__0", "fail"},
        {"_1", "fail"},
        {"1_", "fail"},
        {"1e+", "fail"},
        {".", "fail"},
        {"12", "int 12"},
        {"1e400", "float inf"},
        {"1x", "fail"},
    };
    for (const Case& c : cases) EXPECT_EQ(number(c.in), c.out) << c.in;
}

// Operators are written with full brackets, so precedence and grouping can be read straight from
// the expected text.
std::string tree(const MathParse& n) {
    using P = MathParse::Kind;
    switch (n.kind) {
    case P::Integer: return n.integer.get_str();
    case P::Float: return std::to_string(n.number);
    case P::Constant: return "C";
    case P::Name: return n.name;
    case P::Infix: {
        std::string out = "(";
        out += tree(*n.args[0]);
        return out + " " + n.op + " " + tree(*n.args[1]) + ")";
    }
    case P::Unary: return std::string("(") + n.op + tree(*n.args[0]) + ")";
    case P::Call: {
        std::string out = n.name + "[";
        for (std::size_t i = 0; i < n.args.size(); ++i) {
            if (i > 0) out += ", ";
            out += tree(*n.args[i]);
        }
        // The number after k is the size of the keyword arguments, which are not kept in args:
        // f(x=1) shows an empty list and k2, 1 for the keyword and 1 for its value.
        return out + "]k" + std::to_string(n.size);
    }
    case P::Unsupported: return std::string("U").append(std::to_string(n.size));
    }
    return "?";
}

// The two failure texts tell the stages apart: "fail" means that the tokens were read and the
// parser refused them, while "no tokens" means that the tokenizer had already given up.
std::string parsed(std::string_view text) {
    auto t = tokenize_math_text(text);
    if (!t) return "no tokens";
    auto p = parse_math_tokens(*t);
    if (!p) return "fail";
    return tree(**p) + " /" + std::to_string(parse_size(**p));
}

TEST(MathParser, Table) {
    // The number after the slash is the size that the complexity limit works on. A name counts 2,
    // a number 1, an operator 2 and a call 3 plus its arguments, so x+y*z is 3*2 + 2*2 = 10. Plain
    // brackets add nothing.
    struct Case {
        const char* in;
        const char* out;
    };
    // Valid syntax that has no meaning here, such as a comparison or a lambda, becomes a U node
    // that still carries its size; text that is no expression at all fails. Powers group to the
    // right and bind tighter than a minus sign before them, so -x**2 negates the square.
    const Case cases[] = {
        {"x+y*z", "(x + (y * z)) /10"},
        {"x-y-z", "((x - y) - z) /10"},
        {"2**3**2", "(2 ^ (3 ^ 2)) /7"},
        {"-x**2", "(-(x ^ 2)) /7"},
        {"2**-1", "(2 ^ (-1)) /6"},
        {"(x)", "x /2"},
        {"((x))", "x /2"},
        {"()", "U2 /2"},
        {"sin(x)", "sin[x]k0 /5"},
        {"sin()", "sin[]k0 /3"},
        {"log(x, 2)", "log[x, 2]k0 /6"},
        {"f(x=1)", "f[]k2 /5"},
        {"f(*x)", "U7 /7"},
        {"f(x for x in y)", "U11 /11"},
        {"x, y", "U6 /6"},
        {"x,", "U4 /4"},
        {"(x,)", "U4 /4"},
        {"a < b < c", "U9 /9"},
        {"not x", "U4 /4"},
        {"x and y or z", "U10 /10"},
        {"x if y else z", "U7 /7"},
        {"lambda x: x", "U6 /6"},
        {"x.y", "U4 /4"},
        {"x % y", "U6 /6"},
        {"'a'", "C /1"},
        {"'a' 'b'", "C /1"},
        {"True", "C /1"},
        {"None", "C /1"},
        {"x not in y", "U6 /6"},
        {"x is not y", "U6 /6"},
        {"x = 1", "fail"},
        {"x y", "fail"},
        {"x +", "fail"},
        {"await x", "fail"},
        {"f(a=1, b)", "fail"},
        {"x if y", "fail"},
        {"if", "fail"},
        {"x not y", "fail"},
        {"", "fail"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.in), c.out) << c.in;
}

// This runs the whole path from typed text to printed expression, so the expected strings are in
// the printer's canonical form and not in the order typed.
std::string read(std::string_view text) {
    auto e = parse_math_text(text);
    if (!e) return "error: " + e.error();
    return expr_to_string(**e);
}

TEST(MathText, Table) {
    // Most messages quote the text as typed, including outer spaces, but an unknown name is quoted
    // after normalising, so a typed Greek theta is reported as 'theta'.
    struct Case {
        std::string in, out;
    };
    // Decimals turn into exact fractions: 0.1 is 1/10, not the nearby binary value. Divisors are
    // checked after simplifying, which is how 1/(x-x) is caught. Numeric exponents may run from
    // -64 to 64, and the check sees the computed value: x^2^3 has exponent 8 and passes. A float
    // that underflows, like 1e-400, reads as 0, while one that overflows is refused.
    const Case cases[] = {
        {"x^2 + 2x + 1", "x**2 + 2*x + 1"},
        {"sin\u00b2(x)", "sin(x)**2"},
        {"(x+1)(x-1)", "(x - 1)*(x + 1)"},
        {"0.1", "1/10"},
        {"2.5e-3", "1/400"},
        {"1e400", "error: unsupported syntax in '1e400'"},
        {"1e-400", "0"},
        {"1/0", "error: division by zero in the expression"},
        {"1/(x-x)", "error: division by zero in the expression"},
        {"x/0.0", "error: division by zero in the expression"},
        {"2**64", "18446744073709551616"},
        {"2**-64", "1/18446744073709551616"},
        {"2**65", "error: exponents are limited to 64 in size"},
        {"2**-65", "error: exponents are limited to 64 in size"},
        {"x**100", "error: exponents are limited to 64 in size"},
        {"x**y", "x**y"},
        {"2**x", "2**x"},
        {"log(0)", "error: the expression is undefined"},
        {"sqrt(x)", "sqrt(x)"},
        {"ln(x)", "log(x)"},
        {"log(x, 2)", "error: unsupported syntax in 'log(x, 2)'"},
        {"Abs(x)", "error: unsupported syntax in 'Abs(x)'"},
        {"sin()", "error: unsupported syntax in 'sin()'"},
        {"f(x)", "error: unsupported syntax in 'f(x)'"},
        {"w", "error: unknown name 'w' (this capability uses x, y, z, t)"},
        {"X", "error: unknown name 'X' (this capability uses x, y, z, t)"},
        {"E", "error: unknown name 'E' (this capability uses x, y, z, t)"},
        {"theta", "error: unknown name 'theta' (this capability uses x, y, z, t)"},
        {"\u03b8", "error: unknown name 'theta' (this capability uses x, y, z, t)"},
        {"x < 1", "error: unsupported syntax in 'x < 1'"},
        {"x, y", "error: unsupported syntax in 'x, y'"},
        {"not x", "error: unsupported syntax in 'not x'"},
        {"'a'", "error: unsupported syntax in \"'a'\""},
        {"x = 1", "error: cannot read the expression 'x = 1'"},
        {"x y", "error: cannot read the expression 'x y'"},
        {"  x = 1 ", "error: cannot read the expression '  x = 1 '"},
        {"", "error: the expression is missing or too long"},
        {"e", "E"},
        {"pi/2", "pi/2"},
        {"sin(pi/6)", "1/2"},
        {"arctan(1)", "pi/4"},
        {"-x", "-x"},
        {"+x", "x"},
        {"x % 2", "error: unsupported syntax in 'x % 2'"},
        {"2.j", "error: unsupported syntax in '2.j'"},
        {"2j", "error: unknown name 'j' (this capability uses x, y, z, t)"},  // 2j is read as 2*j
        {"x**(1/0)", "error: division by zero in the expression"},
        {"1e22", "10000000000000000000000"},
        {"2e", "2*E"},
        {"2e3x", "2000*x"},
        {"pi x", "error: cannot read the expression 'pi x'"},
        {"2**(1/2)*2**(1/2)", "2"},
        {"x^2^3", "x**8"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.in), c.out) << c.in;
}

TEST(MathText, SizeLimit) {
    // A sum of n single-letter names has size 4n - 2.
    auto sum_of = [](int n) {
        std::string s = "x";
        for (int i = 1; i < n; ++i) s += "+x";
        return s;
    };
    // Forty names have size 4*40 - 2 = 158 and pass; forty-one have 162 and fail. Both texts are
    // far below 300 characters, so the length check plays no part.
    EXPECT_EQ(read(sum_of(40)), "40*x");
    EXPECT_EQ(read(sum_of(41)), "error: the expression is too complex");
    // A product of n digits has size 3n - 2.
    auto product_of = [](int n) {
        std::string s = "1";
        for (int i = 1; i < n; ++i) s += "*1";
        return s;
    };
    // Sizes here are 3*53 - 2 = 157 and 3*54 - 2 = 160. Together with the sums, this places the
    // limit at no less than 158 and below 160.
    EXPECT_EQ(read(product_of(53)), "1");
    EXPECT_EQ(read(product_of(54)), "error: the expression is too complex");
}

TEST(MathText, Shapes) {
    // sin²(x) is a power of the function head; sqrt(x) a power with 1/2.
    auto sq = parse_math_text("sin\u00b2(x)");
    // The assertion has to stop the test on failure, because the lines after it dereference both
    // the result and the expression inside it.
    ASSERT_TRUE(sq);
    EXPECT_EQ((*sq)->kind, Expr::Kind::Pow);
    EXPECT_EQ((*sq)->base->kind, Expr::Kind::Func);
    auto root = parse_math_text("sqrt(x)");
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)->kind, Expr::Kind::Pow);
    EXPECT_EQ((*root)->exponent->number, BigRational(1, 2));
    auto a = parse_math_text("ln(x)");
    auto b = parse_math_text("log(x)");
    ASSERT_TRUE(a && b);
    // The two spellings must build equal trees, so later code has a single logarithm head to
    // handle.
    EXPECT_TRUE(expr_eq(**a, **b));
}

}  // namespace
}  // namespace vo
