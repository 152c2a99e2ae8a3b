/*
 * Checks an expression evaluator from reading to analysis: JSON text is parsed, turned into a tree
 * of nodes, then evaluated to a complex value, to a value with an error bound, or to judgements on
 * its size, sign and reliability. Small helpers carry text through the stages and report a failed
 * stage with the text that caused it, so the tables below hold only inputs and expected results.
 * Most expected values are compared exactly, so a change in the order of floating-point operations
 * can fail a test even when the mathematics is unchanged. The tests share no mutable state and can
 * run in any order.
 */
#include "vo/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vo/json.h"
#include "../big_float.h"

namespace vo {
namespace {

// The gap between 1.0 and the next double. The error bounds below are written as multiples of it,
// so a value v known to its last place carries about |v| * kEps.
constexpr double kEps = 0x1p-52;

// Keeps the reader's error for the caller, which is what the refusal tests compare. Text that is
// not valid JSON is a mistake in the test itself: it is recorded as a failure and returned as the
// separate error "test json", so it cannot pass for a refusal by expr_from_json.
std::expected<ExprNode, std::string> read(const std::string& text) {
    auto json = parse_json(text);
    EXPECT_TRUE(json.has_value()) << text;
    if (!json) return std::unexpected(std::string("test json"));
    return expr_from_json(*json);
}

// For trees that must be readable. The check is an EXPECT because an ASSERT can only be used in a
// function returning void; the NaN node lets the caller go on without dereferencing an empty
// result.
ExprNode node(const std::string& text) {
    auto n = read(text);
    EXPECT_TRUE(n.has_value()) << text << ": " << (n ? "" : n.error());
    return n ? *n : ExprNode{ExprNode::Number{NAN}};
}

// Evaluates text that must succeed. On failure it returns NaN in both parts, and since NaN equals
// nothing, an exact comparison in the caller fails as well.
ComplexPair eval(const std::string& text, const ExprBindings& env = {}) {
    auto v = expr_eval(node(text), env);
    EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error());
    return v ? *v : ComplexPair{NAN, NAN};
}

// Pins which key decides the node type when an object has several, and which malformed keys are
// passed over instead of refused.
TEST(ExprRead, KeysAreTriedInOrder) {
    // A non-string "k" and a non-array "q" are skipped; "n" beats everything.
    auto ratio = node(R"({"k": 5, "q": [1, 2]})");
    // The ASSERT has to come before std::get, which throws when the variant holds another
    // alternative.
    ASSERT_TRUE(std::holds_alternative<ExprNode::Ratio>(ratio.node));
    EXPECT_EQ(std::get<ExprNode::Ratio>(ratio.node).numerator, 1.0);
    EXPECT_EQ(std::get<ExprNode::Ratio>(ratio.node).denominator, 2.0);

    auto two = node(R"({"n": 2, "k": "pi"})");
    ASSERT_TRUE(std::holds_alternative<ExprNode::Number>(two.node));
    EXPECT_EQ(std::get<ExprNode::Number>(two.node).value, 2.0);

    // A "q" that is no array lets the reader move on to "c". An array that is too short is not
    // skipped in this way: RefusesBadTrees expects "bad ratio" for [1].
    auto complex = node(R"({"q": 7, "c": [1, 2]})");
    ASSERT_TRUE(std::holds_alternative<ExprNode::Complex>(complex.node));
    EXPECT_EQ(std::get<ExprNode::Complex>(complex.node).re, 1.0);
    EXPECT_EQ(std::get<ExprNode::Complex>(complex.node).im, 2.0);

    // The array has two entries, so it is taken as a ratio; entries that are not numbers then
    // become 0 for the numerator and 1 for the denominator, giving 0/1.
    auto fallback = node(R"({"q": ["x", "y"]})");
    ASSERT_TRUE(std::holds_alternative<ExprNode::Ratio>(fallback.node));
    EXPECT_EQ(std::get<ExprNode::Ratio>(fallback.node).numerator, 0.0);
    EXPECT_EQ(std::get<ExprNode::Ratio>(fallback.node).denominator, 1.0);

    // An unknown key beside a known one is ignored. An object with no usable key at all is refused
    // as "unknown expression node".
    auto var = node(R"({"zzz": 1, "s": "Vin"})");
    ASSERT_TRUE(std::holds_alternative<ExprNode::Variable>(var.node));
    EXPECT_EQ(std::get<ExprNode::Variable>(var.node).name, "Vin");

    // The second argument picks the branch while reading: {"n": -1} turns the call into
    // LambertWLower, so evaluation need not look at the branch again.
    auto w = node(R"({"f": "LambertW", "a": [{"n": -0.2}, {"n": -1}]})");
    ASSERT_TRUE(std::holds_alternative<ExprNode::Call>(w.node));
    EXPECT_EQ(std::get<ExprNode::Call>(w.node).function, ExprFunction::LambertWLower);
    EXPECT_EQ(std::get<ExprNode::Call>(w.node).args.size(), 2u);  // the branch node stays
}

// Shows how far bad numbers are tolerated in leaves. A ratio or complex entry of 1e400 is replaced
// by its fallback, whereas the same literal under "n" is refused as "bad number"; 1e-400 merely
// underflows to 0.
TEST(ExprRead, ValuesOfLeaves) {
    const std::vector<std::pair<std::string, ComplexPair>> cases = {
        {R"({"k": "e"})", {2.718281828459045, 0.0}},
        {R"({"k": "pi"})", {3.141592653589793, 0.0}},
        {R"({"q": [1, 3]})", {1.0 / 3.0, 0.0}},
        {R"({"q": [1, 2, 99]})", {0.5, 0.0}},
        {R"({"q": [1e400, 1e400]})", {0.0, 0.0}},  // non-finite entries fall back to 0 and 1
        {R"({"c": [1e400, -2]})", {0.0, -2.0}},
        {R"({"n": 1e-400})", {0.0, 0.0}},
        {R"({"n": -0.0})", {-0.0, 0.0}},
        {R"({"n": 1.7976931348623157e308})", {1.7976931348623157e308, 0.0}},
    };
    for (const auto& [text, want] : cases) {
        ComplexPair v = eval(text);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the row for -0.0 does not check the sign of
        // the zero.
        EXPECT_EQ(v.re, want.re) << text;
        EXPECT_EQ(v.im, want.im) << text;
    }
}

// The messages are matched word for word. Rows that look alike separate different paths: {"k": ""}
// is a string and so an unknown constant, while {"k": 1} is skipped and ends as an unknown node;
// "sin" without "a" is an unknown node, but with an empty "a" it is a bad list. A branch number is
// printed in short form, so 2.0 appears as 2.
TEST(ExprRead, RefusesBadTrees) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5", "an expression node must be an object"},
        {"[]", "an expression node must be an object"},
        {R"({"n": 1e400})", "bad number"},
        {R"({"n": "1"})", "bad number"},
        {R"({"n": null})", "bad number"},
        {R"({"k": "tau"})", "unknown constant tau"},
        {R"({"k": ""})", "unknown constant "},
        {R"({"c": 5})", "bad complex"},
        {R"({"c": [1]})", "bad complex"},
        {R"({"q": [1]})", "bad ratio"},
        {R"({"s": 1})", "bad symbol"},
        {R"({"+": 5})", "bad list"},
        {R"({"*": {"n": 1}})", "bad list"},
        {R"({"+": [{"n": 1}, 5]})", "an expression node must be an object"},
        {R"({"*": [{"n": 1}, {"n": 1e999}]})", "bad number"},
        {R"({"^": [{"n": 1}]})", "bad power"},
        {R"({"^": []})", "bad power"},
        {R"({"^": [{"n": 1}, {"k": "x"}]})", "unknown constant x"},
        {R"({})", "unknown expression node"},
        {R"({"k": 1})", "unknown expression node"},
        {R"({"f": "sin"})", "unknown expression node"},
        {R"({"a": []})", "unknown expression node"},
        {R"({"f": "sqrt", "a": [{"n": 1}]})", "unsupported function sqrt"},
        {R"({"f": "Sin", "a": [{"n": 1}]})", "unsupported function Sin"},
        {R"({"f": 5, "a": [{"n": 1}]})", "unsupported function "},
        {R"({"f": "sin", "a": 5})", "bad list"},
        {R"({"f": "sin", "a": []})", "bad list"},
        {R"({"f": "sin", "a": [7]})", "an expression node must be an object"},
        {R"({"f": "LambertW", "a": []})", "bad LambertW arguments"},
        {R"({"f": "LambertW", "a": {"n": 1}})", "bad LambertW arguments"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 0}, {"n": 0}]})", "bad LambertW arguments"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"s": "b"}]})", "bad LambertW branch"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": "0"}]})", "bad LambertW branch"},
        {R"({"f": "LambertW", "a": [{"n": 1}, 0]})", "bad LambertW branch"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 1}]})", "unsupported LambertW branch 1"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 2.0}]})", "unsupported LambertW branch 2"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 0.5}]})", "unsupported LambertW branch 0.5"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -2}]})", "unsupported LambertW branch -2"},
        {R"({"f": "LambertW", "a": [{"k": "x"}, {"n": 0}]})", "unknown constant x"},
    };
    for (const auto& [text, message] : cases) {
        auto n = read(text);
        // Must stop the test here, because calling error() on a result that holds a value is
        // undefined behaviour.
        ASSERT_FALSE(n.has_value()) << text;
        EXPECT_EQ(n.error(), message) << text;
    }
    // Two entries are bad, {"s": 2} and {"k": "x"}; the message tells which one was met first.
    auto list = parse_json(R"([{"n": 1}, {"s": 2}, {"k": "x"}])");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(expr_list_from_json(*list).error(), "bad symbol");  // the first failure ends the list
    EXPECT_EQ(expr_list_from_json(Json::object()).error(), "bad list");
    auto ok = parse_json(R"([{"n": 1}, {"s": "x"}])");
    EXPECT_EQ(expr_list_from_json(*ok)->size(), 2u);
}

TEST(ExprRead, DeepTreesAreRefusedNotFatal) {
    // Wraps the number 1 in the given number of one-term sums: nested(2) is {"+": [{"+": [{"n":
    // 1}]}]}. Each sum has the value 1, so the expected results do not depend on the depth.
    auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += R"({"+": [)";
        text += R"({"n": 1})";
        for (std::size_t i = 0; i < depth; ++i) text += "]}";
        return text;
    };
    // The JSON parser accepts this depth, so the refusal has to come from expr_from_json.
    auto deep = parse_json(nested(100000));
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(expr_from_json(*deep).error(), "expression nested too deeply");

    // The limit itself is still allowed: kMaxExprDepth sums around the leaf are read. Evaluation
    // and the analyses are then run on that tree, since each of them must also cope with the
    // deepest tree the reader lets through.
    auto limit = parse_json(nested(kMaxExprDepth));
    ASSERT_TRUE(limit.has_value());
    auto n = expr_from_json(*limit);
    ASSERT_TRUE(n.has_value());
    auto v = expr_eval_with_error(*n, {});
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->value.re, 1.0);
    EXPECT_TRUE(value_is_determined(*n, {}));
    EXPECT_TRUE(magnitude_is_reliable(*n, {}));
    EXPECT_EQ(expr_sign(*n, {}), 1.0);
}

TEST(ExprEval, WorkedValues) {
    struct Case {
        std::string text;
        ComplexPair want;
    };
    // x is 400 so that 10^x overflows a double, which separates the plain power (infinity) from
    // its logarithm (400 * ln 10 = 921.03...).
    const ExprBindings env{{"x", 400.0}, {"y", -2.0}, {"z", 0.0}};
    // Several rows fix the rounding as well as the value. The real part of acos(2) is 4.44e-16 and
    // not 0, exactly the amount by which the real part of asin(2) falls short of pi/2, and the
    // root of -2 keeps a real part of 8.66e-17. A list with one exponent too many is not refused:
    // [2, 3, 4] gives 3^4 = 81.
    const std::vector<Case> cases = {
        // the last two entries of a power list are base and exponent
        {R"({"^": [{"n": 2}, {"n": 3}, {"n": 4}]})", {81.0, 0.0}},
        // a ratio exponent of 1/3 on a negative base gives the principal root
        {R"({"^": [{"n": -8}, {"q": [1, 3]}]})", {1.0, 1.732050807568877}},
        {R"({"^": [{"n": 8}, {"q": [-1, 3]}]})", {0.5, 0.0}},
        {R"({"^": [{"n": 8}, {"q": [1, 3]}]})", {2.0, 0.0}},
        {R"({"^": [{"n": -2}, {"n": 0.5}]})", {8.659560562354932e-17, 1.414213562373095}},
        {R"({"^": [{"n": -2}, {"n": 3}]})", {-8.0, 0.0}},
        {R"({"^": [{"n": 0}, {"n": -0.5}]})", {INFINITY, 0.0}},
        {R"({"^": [{"n": 0}, {"n": 0.5}]})", {0.0, 0.0}},
        {R"({"^": [{"n": 0}, {"c": [1, 1]}]})", {0.0, 0.0}},
        {R"({"^": [{"n": 10}, {"s": "x"}]})", {INFINITY, 0.0}},
        // log of a power of a positive real is e * ln(b), even past overflow
        {R"({"f": "log", "a": [{"^": [{"n": 10}, {"s": "x"}]}]})", {921.0340371976183, 0.0}},
        {R"({"f": "log", "a": [{"n": -1}]})", {0.0, 3.141592653589793}},
        {R"({"f": "log1p", "a": [{"n": -2}]})", {0.0, 3.141592653589793}},
        {R"({"f": "log1p", "a": [{"n": 1e-20}]})", {1e-20, 0.0}},
        {R"({"f": "expm1", "a": [{"n": 1e-20}]})", {1e-20, 0.0}},
        // tan is the textbook quotient of sin and cos, not the library tan
        {R"({"f": "tan", "a": [{"n": 1}]})", {1.557407724654902, 0.0}},
        {R"({"f": "asin", "a": [{"n": 2}]})", {1.5707963267948961, 1.3169578969248172}},
        {R"({"f": "acos", "a": [{"n": 2}]})", {4.440892098500626e-16, -1.3169578969248172}},
        {R"({"f": "asin", "a": [{"n": 0.5}]})", {std::asin(0.5), 0.0}},
        {R"({"f": "Abs", "a": [{"c": [3, -4]}]})", {5.0, 0.0}},
        {R"({"f": "cosh", "a": [{"c": [0, 5]}]})", {1.0, 0.0}},  // the imaginary part is ignored
        {R"({"f": "exp", "a": [{"n": 0}]})", {1.0, 0.0}},
        {R"({"f": "atan", "a": [{"n": 1}]})", {std::atan(1.0), 0.0}},
        {R"({"f": "LambertW", "a": [{"n": 1}]})", {0.5671432904097838, 0.0}},
        {R"({"f": "LambertW", "a": [{"k": "e"}]})", {1.0, 0.0}},
        {R"({"+": []})", {0.0, 0.0}},
        {R"({"*": []})", {1.0, 0.0}},
        {R"({"+": [{"s": "y"}, {"c": [1, 2]}, {"q": [1, 4]}]})", {-0.75, 2.0}},
        {R"({"*": [{"c": [0, 1]}, {"c": [0, 1]}]})", {-1.0, 0.0}},
        {R"({"*": [{"n": 3}, {"s": "y"}, {"n": 0.5}]})", {-3.0, 0.0}},
    };
    for (const auto& c : cases) {
        ComplexPair v = eval(c.text, env);
        EXPECT_EQ(v.re, c.want.re) << c.text;
        EXPECT_EQ(v.im, c.want.im) << c.text;
    }
    // A NaN imaginary part makes the product take the full complex formula.
    auto nan_im = expr_eval(ExprNode{ExprNode::Product{{ExprNode{ExprNode::Complex{2.0, NAN}},
                                                         ExprNode{ExprNode::Number{3.0}}}}},
                            {});
    // The full formula gives a real part of 2 * 3 - NaN * 0, which is NaN; a shortcut that
    // multiplied only the real parts would return 6 and hide the bad factor. The tree is built by
    // hand because JSON has no NaN.
    ASSERT_TRUE(nan_im.has_value());
    EXPECT_TRUE(std::isnan(nan_im->re));
    EXPECT_TRUE(std::isnan(nan_im->im));
}

// Both evaluators must fail with the same message, so a caller can switch between them. Where two
// names are unbound the leftmost is reported, and the base of a power comes before its exponent,
// also when log handles the power specially.
TEST(ExprEval, Failures) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"s": "R9"})", "no value for R9"},
        {R"({"+": [{"n": 1}, {"s": "a"}, {"s": "b"}]})", "no value for a"},
        {R"({"f": "sin", "a": [{"s": "t"}]})", "no value for t"},
        {R"({"f": "log", "a": [{"^": [{"s": "b"}, {"s": "e"}]}]})", "no value for b"},
        {R"({"f": "atan", "a": [{"c": [1, 1]}]})", "complex atan"},
        {R"({"f": "LambertW", "a": [{"c": [1, 1]}]})", "LambertW of a complex number"},
        {R"({"f": "LambertW", "a": [{"n": -1}]})", "LambertW below -1/e has no real value"},
        {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -1}]})",
         "the lower branch of LambertW is real only for -1/e <= x < 0"},
    };
    for (const auto& [text, message] : cases) {
        ExprNode n = node(text);
        auto v = expr_eval(n, {});
        ASSERT_FALSE(v.has_value()) << text;
        EXPECT_EQ(v.error(), message) << text;
        auto b = expr_eval_with_error(n, {});
        ASSERT_FALSE(b.has_value()) << text;
        EXPECT_EQ(b.error(), message) << text;
    }
    // A tiny imaginary part is tolerated by LambertW.
    EXPECT_EQ(eval(R"({"f": "LambertW", "a": [{"c": [1, 1e-13]}]})").re, 0.5671432904097838);
}

TEST(ExprEval, ErrorBounds) {
    struct Case {
        std::string text;
        double bound;
    };
    const ExprBindings env{{"x", 0.5}, {"zero", 0.0}};
    // Without explicit errors a binding counts as off in its last place, so x = 0.5 starts with
    // 0.5 * kEps and a bound zero with 0. In 1 + 2 - 3 the first addition adds 3 * kEps and the
    // second, whose result is 0, adds nothing. The sum 0.5 - 0.5 is 0 with a bound of kEps: times
    // 3 that is 3 * kEps, and under a negative power the base may be 0, so the bound is infinite.
    // For sin(0.5) the figure equals (0.5 + 2 * sin(0.5)) * kEps.
    const std::vector<Case> cases = {
        // A whole number is read exactly; any other literal may be off in its last place.
        {R"({"n": 3})", 0.0},
        {R"({"n": 0.1})", 0.1 * kEps},
        {R"({"s": "x"})", 0.5 * kEps},
        {R"({"q": [1, 4]})", 0.25 * kEps},
        {R"({"c": [3, 4]})", 5.0 * kEps},
        {R"({"+": []})", 0.0},
        {R"({"*": []})", 0.0},
        // Each addition rounds by a unit of its own result, not of its terms.
        {R"({"+": [{"n": 1}, {"n": 2}]})", 3.0 * kEps},
        {R"({"+": [{"n": 1}, {"n": 2}, {"n": -3}]})", 3.0 * kEps},
        {R"({"+": [{"n": 0.5}, {"n": -0.25}]})", 0.5 * kEps + 0.25 * kEps + 0.25 * kEps},
        // A product the double holds exactly adds no rounding.
        {R"({"*": [{"n": 2}, {"n": 3}]})", 0.0},
        {R"({"*": [{"n": 3}, {"n": 0.1}]})", (kEps + kEps) * (3.0 * 0.1)},
        // a zero factor contributes its own error times the other moduli
        {R"({"*": [{"s": "zero"}, {"n": 3}]})", 0.0},
        {R"({"*": [{"+": [{"n": 0.5}, {"n": -0.5}]}, {"n": 3}]})", kEps * 3.0},
        {R"({"f": "sin", "a": [{"s": "x"}]})", 3.2393001108319686e-16},
        // a negative power of a base that is zero within its error
        {R"({"^": [{"s": "zero"}, {"n": -1}]})", INFINITY},
        {R"({"^": [{"+": [{"n": 0.5}, {"n": -0.5}]}, {"n": -2}]})", INFINITY},
        {R"({"^": [{"+": [{"n": 0.5}, {"n": -0.5}]}, {"n": 2}]})", std::pow(kEps, 2.0)},
        {R"({"^": [{"n": 4}, {"n": 0.5}]})", 2.0 * kEps + (0.5 * kEps * std::fabs(std::log(4.0))) * 2.0},
    };
    for (const auto& c : cases) {
        auto r = expr_eval_with_error(node(c.text), env);
        ASSERT_TRUE(r.has_value()) << c.text;
        // Compared exactly, so the expected formulas have to be written in an order of operations
        // that rounds to the same double.
        EXPECT_EQ(r->bound, c.bound) << c.text;
    }
}

// A product of two exact values is exact only where its rounding error is
// a double: near the subnormals the fused multiply-add can round that error
// to zero, and the bound must still cover it.
TEST(ExprEval, ProductBoundsHoldDownToTheSubnormals) {
    const ExprNode product = node(R"({"*": [{"s": "x"}, {"s": "y"}]})");
    // Zero input errors replace the default last-place error of the bindings. The bound then has
    // only the rounding of the product to account for, and cannot pass thanks to slack from the
    // inputs.
    const ExprErrors exact_inputs{{"x", 0.0}, {"y", 0.0}};
    // The product is near 2^-(2k - k % 7), so k from 380 to 560 takes it from about 2^-758 through
    // the subnormals, which start below 2^-1022, to below the smallest double, 2^-1074. The k % 7
    // shift makes the exponent of the product take odd as well as even values.
    for (int k = 380; k <= 560; ++k) {
        // A tail of 0 makes x a power of two, whose product is exact in the normal range. The
        // others set low bits, so that the product needs more than 53 bits: (1 + 2^-52)^2 ends in
        // a 2^-104 term.
        for (const double tail : {0.0, 0x1p-52, 0x1p-30, 0.5 + 0x1p-52}) {
            const double x = std::ldexp(1.0 + tail, -k);
            const double y = std::ldexp(1.0 + 0x1p-52, -k + (k % 7));
            auto r = expr_eval_with_error(product, {{"x", x}, {"y", y}}, &exact_inputs);
            ASSERT_TRUE(r.has_value());
            // The true error can be smaller than any double, so it is formed in MPFR. Two 53-bit
            // factors need up to 106 bits, which Big has to hold for this gap to be exact.
            testing::Big gap = testing::Big(x) * testing::Big(y) - testing::Big(r->value.re);
            mpfr_abs(gap.get(), gap.get(), MPFR_RNDN);
            EXPECT_LE(mpfr_cmp(gap.get(), testing::Big(r->bound).get()), 0) << x << " * " << y;
        }
    }
}

TEST(LambertW, BranchesAndLimits) {
    // The double next to -1/e, where the two branches meet at w = -1. Just below it, at -0.37,
    // there is no real value, and at 0 only the upper branch is defined, since the lower one falls
    // to minus infinity there.
    const double inv_e = -0.36787944117144233;
    EXPECT_EQ(lambert_w(inv_e, false).value(), -1.0);
    EXPECT_EQ(lambert_w(inv_e, true).value(), -1.0);
    EXPECT_EQ(lambert_w(0.0, false).value(), 0.0);
    EXPECT_EQ(lambert_w(INFINITY, false).value(), INFINITY);
    EXPECT_EQ(lambert_w(0.0, true).error(), "the lower branch of LambertW is real only for -1/e <= x < 0");
    EXPECT_EQ(lambert_w(NAN, false).error(), "LambertW of NaN");
    EXPECT_EQ(lambert_w(-0.37, false).error(), "LambertW below -1/e has no real value");
    EXPECT_EQ(lambert_w(-INFINITY, false).error(), "LambertW below -1/e has no real value");

    auto lower = eval(R"({"f": "LambertW", "a": [{"n": -0.2}, {"n": -1}]})");
    EXPECT_NEAR(lower.re, -2.5426413577735265, 1e-15);
    // w e^w = x holds on both branches over the whole real range
    for (double x : {-0.3678, -0.3, -0.2, -0.1, -1e-3, -1e-10, -1e-300}) {
        for (bool lo : {false, true}) {
            auto w = lambert_w(x, lo);
            ASSERT_TRUE(w.has_value()) << x;
            // The tolerance scales with x; a fixed one would accept almost anything at x =
            // -1e-300.
            EXPECT_NEAR(*w * std::exp(*w), x, std::fabs(x) * 1e-12) << x << " lower=" << lo;
            if (lo) {
                // Both branches satisfy w e^w = x, so the check above cannot tell them apart. Only
                // the side of -1 on which w lies shows that the requested branch was returned.
                EXPECT_LE(*w, -1.0);
            } else {
                EXPECT_GE(*w, -1.0);
            }
        }
    }
    for (double x : {1e-300, 1e-5, 0.5, 2.9, 3.0, 10.0, 1e10, 1e300, 1e308}) {
        auto w = lambert_w(x, false);
        ASSERT_TRUE(w.has_value()) << x;
        // This is w e^w = x after taking logarithms, which is allowed because w is positive for x
        // > 0. It keeps the compared numbers moderate from 1e-300 to 1e308, and the floor of 1.0
        // stops the tolerance from shrinking when log(x) is near 0.
        EXPECT_NEAR(std::log(*w) + *w, std::log(x), 1e-12 * std::fmax(1.0, std::fabs(std::log(x)))) << x;
    }
    // Known limit: at the largest double the Halley step's slope e^w (w + 1)
    // overflows, so the iteration stops before it converges.
    EXPECT_EQ(lambert_w(1.7976931348623157e308, false).error(), "LambertW did not converge");
}

TEST(ComplexHelpers, AbsAvoidsSpuriousOverflow) {
    EXPECT_EQ(complex_abs({3.0, 4.0}), 5.0);
    // Squaring 3e300 directly would overflow and squaring 3e-300 would underflow to 0, so these
    // rows fail if the scaling is dropped.
    EXPECT_EQ(complex_abs({-3e300, 4e300}), 5e300);
    // the split squares round once more than a correctly rounded hypot here
    EXPECT_EQ(complex_abs({3e-300, -4e-300}), 5.0000000000000006e-300);
    EXPECT_EQ(complex_abs({1e300, 1.0}), 1e300);  // exponents far apart: the sum
    EXPECT_EQ(complex_abs({0.0, -2.0}), 2.0);
    // An infinite part wins over a NaN in the other, as with std::hypot; with a finite partner the
    // NaN comes through.
    EXPECT_EQ(complex_abs({-INFINITY, NAN}), INFINITY);
    EXPECT_TRUE(std::isnan(complex_abs({1.0, NAN})));
    EXPECT_EQ(complex_abs({INFINITY, 1.0}), INFINITY);
    // The tolerance is slightly more than one kEps relative to the result. For two subnormal
    // arguments it underflows to 0, so there the result must equal std::hypot exactly.
    for (double a : {1e-310, 1e-200, 0.1, 1.0, 7.5, 1e150, 1e307})
        for (double b : {1e-310, 1e-200, 0.3, 2.0, 1e150, 1e307})
            EXPECT_NEAR(complex_abs({a, b}), std::hypot(a, b), std::hypot(a, b) * 2.3e-16) << a << " " << b;

    // raise: integer powers of negative reals stay real, others go complex
    auto r = complex_raise({-2.0, 0.0}, {2.0, 0.0});
    EXPECT_EQ(r.re, 4.0);
    EXPECT_EQ(r.im, 0.0);
    // A zero base with a complex exponent of negative real part has no value and gives NaN, unlike
    // 0^(1+i), which WorkedValues expects to be 0.
    auto nan_case = complex_raise({0.0, 0.0}, {-1.0, 2.0});
    EXPECT_TRUE(std::isnan(nan_case.re));
    // i^2 is only required to be near -1, while (-2)^2 above must be exactly 4 with no imaginary
    // part.
    auto unit = complex_raise({0.0, 1.0}, {2.0, 0.0});
    EXPECT_NEAR(unit.re, -1.0, 1e-15);
    EXPECT_NEAR(unit.im, 0.0, 1e-15);
    auto e = complex_exp({0.0, 3.141592653589793});
    EXPECT_EQ(e.re, -1.0);
    auto s = complex_sin({1.0, 0.0});
    EXPECT_EQ(s.re, std::sin(1.0));
    auto c = complex_cos({0.0, 1.0});
    EXPECT_EQ(c.re, std::cosh(1.0));
    EXPECT_EQ(c.im, -0.0);
}

TEST(ExprAnalyses, MagnitudesSignsAndReliability) {
    const ExprBindings env{{"big", 1e300}, {"x", 400.0}};
    // The magnitude is the base-10 logarithm of the absolute value, worked out from the tree:
    // 1e300 * 1e300 gives 300 + 300 = 600, and exp(1000) gives 1000 / ln 10 = 434.29.
    auto mag = [&](const std::string& text) { return decimal_magnitude(node(text), env); };
    // magnitudes survive overflow of the value itself
    EXPECT_EQ(mag(R"({"*": [{"s": "big"}, {"s": "big"}]})"), 600.0);
    EXPECT_EQ(mag(R"({"^": [{"n": 10}, {"s": "x"}]})"), 400.0);
    EXPECT_EQ(mag(R"({"f": "exp", "a": [{"n": 1000}]})"), 434.2944819032518);
    EXPECT_EQ(mag(R"({"+": [{"*": [{"s": "big"}, {"s": "big"}]}, {"n": 1}]})"), 600.0);
    EXPECT_EQ(mag(R"({"n": 1000})"), 3.0);
    EXPECT_EQ(mag(R"({"*": []})"), 0.0);
    // no unique dominant term
    EXPECT_FALSE(mag(R"({"+": [{"*": [{"s": "big"}, {"s": "big"}]}, {"*": [{"s": "big"}, {"n": -1e300}]}]})"));
    EXPECT_FALSE(mag(R"({"+": [{"n": 1}, {"n": -1}]})"));
    EXPECT_FALSE(mag(R"({"+": []})"));
    EXPECT_FALSE(mag(R"({"n": 0})"));
    // The variant that goes through the evaluated double has nothing to report here, because the
    // product has already overflowed to infinity.
    EXPECT_FALSE(decimal_magnitude_by_value(node(R"({"*": [{"s": "big"}, {"s": "big"}]})"), env));

    // A zero counts as determined only when its error bound allows no other value. 1 - 1 uses
    // exact whole numbers, but 0.1 - 0.1 carries 0.2 * kEps of literal error around its 0. An
    // unbound name or an overflow gives false, not an error.
    auto det = [&](const std::string& text) { return value_is_determined(node(text), env); };
    EXPECT_TRUE(det(R"({"n": 3})"));
    EXPECT_TRUE(det(R"({"n": 0})"));
    EXPECT_TRUE(det(R"({"+": [{"n": 1}, {"n": -1}]})"));
    EXPECT_FALSE(det(R"({"+": [{"n": 0.1}, {"n": -0.1}]})"));
    EXPECT_FALSE(det(R"({"s": "nobody"})"));
    EXPECT_FALSE(det(R"({"*": [{"s": "big"}, {"s": "big"}]})"));

    // Asks only whether the size can be relied on, so an overflowing product passes here though it
    // fails det. In 1e20 + 1 - 1e20 the 1 is lost to rounding and the computed 0 says nothing
    // about the true size.
    auto rel = [&](const std::string& text) { return magnitude_is_reliable(node(text), env); };
    EXPECT_TRUE(rel(R"({"*": [{"s": "big"}, {"s": "big"}]})"));
    EXPECT_FALSE(rel(R"({"+": [{"n": 1e20}, {"n": 1}, {"n": -1e20}]})"));
    EXPECT_TRUE(rel(R"({"+": [{"*": [{"s": "big"}, {"s": "big"}]}, {"n": 1}]})"));
    EXPECT_TRUE(rel(R"({"^": [{"n": 10}, {"s": "x"}]})"));
    EXPECT_TRUE(rel(R"({"f": "exp", "a": [{"n": 1000}]})"));
    // an exponent ruined by cancellation does not give a reliable power
    EXPECT_FALSE(rel(R"({"^": [{"n": 1e300}, {"+": [{"n": 1e17}, {"n": 1}, {"n": -1e17}]}]})"));

    // Only the sign of the result carries meaning. Where the value is at hand it comes back as it
    // is (-3, -2, 6), while powers, exp and overflowing sums give plain 1 or -1, so callers must
    // not compare against 1.
    auto sign = [&](const std::string& text) { return expr_sign(node(text), env); };
    EXPECT_EQ(sign(R"({"n": -3})"), -3.0);
    EXPECT_EQ(sign(R"({"+": [{"n": -3}, {"n": 1}]})"), -2.0);
    EXPECT_EQ(sign(R"({"^": [{"n": -2}, {"n": 3}]})"), -1.0);
    EXPECT_EQ(sign(R"({"^": [{"n": -2}, {"n": 4}]})"), 1.0);
    EXPECT_EQ(sign(R"({"^": [{"n": 2}, {"n": 0.5}]})"), 1.0);
    // A negative base with a fractional exponent is not real, so it has no sign.
    EXPECT_FALSE(sign(R"({"^": [{"n": -2}, {"n": 0.5}]})"));
    EXPECT_EQ(sign(R"({"f": "exp", "a": [{"n": 1e6}]})"), 1.0);
    EXPECT_EQ(sign(R"({"*": [{"n": -2}, {"n": -3}]})"), 6.0);
    EXPECT_EQ(sign(R"({"*": []})"), 1.0);
    EXPECT_FALSE(sign(R"({"n": 0})"));
    // the dominant term decides the sign of an overflowing sum
    EXPECT_EQ(sign(R"({"+": [{"n": 5}, {"*": [{"n": -1}, {"f": "exp", "a": [{"n": 1000}]}]}]})"), -1.0);

    // The search goes through exponents, products and function arguments. It looks for the
    // function itself, so log(1 + x), equal in mathematics, does not count.
    EXPECT_TRUE(contains_log1p(node(R"({"^": [{"n": 2}, {"*": [{"f": "log1p", "a": [{"s": "x"}]}]}]})")));
    EXPECT_TRUE(contains_log1p(node(R"({"f": "sin", "a": [{"f": "log1p", "a": [{"s": "x"}]}]})")));
    EXPECT_FALSE(contains_log1p(node(R"({"f": "log", "a": [{"+": [{"n": 1}, {"s": "x"}]}]})")));
}

}  // namespace
}  // namespace vo
