// Resistor network expressions: the reader, the two reducers, the check's
// evaluator, and the capability through the dispatcher and the engine.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/dc/rnet.h"
#include "vo/pyboundary.h"
#include "vo/pybuiltins.h"

namespace ee {
namespace {

using namespace proc_test;

// A refusal comes back inside the returned result instead of being thrown, so the tests below can
// hand either outcome to helpers such as refusal() or output().
vo::NativeResult network(const char* text) { return dispatch("resistor_network", {{"network", text}}); }

// The tree as text: leaves in their shortest form, groups as s(...) or p(...).
std::string shape(const vo::Value& tree) {
    // A bare float is a leaf and ends the recursion. Anything else is read as a tuple of a tag
    // string and a list of branches, so a new kind of node would need its own case here.
    if (tree.is_float()) return vo::py_repr(tree);
    const auto& items = tree.as_tuple().items;
    std::string out = items[0].as_str() + "(";
    bool first = true;
    // Nested groups print nested, which keeps s(s(10.0, 20.0), 30.0) distinct from the flat
    // s(10.0, 20.0, 30.0).
    for (const vo::Value& branch : *items[1].as_list().read()) {
        if (!first) out += ", ";
        out += shape(branch);
        first = false;
    }
    return out + ")";
}

// Folds both outcomes of the reader into one string, so that a table row can expect a tree or a
// message with the same comparison. A text that parses when it should be refused then shows its
// tree in the failure.
std::string parsed(const char* text) {
    const vo::PyResult r = vo::run_body([&] { return parse_network(vo::Value(text)); });
    return r ? shape(*r) : "error: " + r.error().message;
}

// Whole trees are compared, not values, because 10+20+30 and (10 + 20) + 30 have the same
// resistance. The first must be one group of three branches, the second a group inside a group,
// while parentheses round a lone value leave no trace.
TEST(DcRnet, TheReaderBuildsOneGroupPerChainAndNoneForParentheses) {
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"10 + (20 || 30)", "s(10.0, p(20.0, 30.0))"},
        {"10 + 20 || 30", "s(10.0, p(20.0, 30.0))"},  // || binds tighter than +
        {"(10 + 20) || 30", "p(s(10.0, 20.0), 30.0)"},
        {"10+20+30", "s(10.0, 20.0, 30.0)"},
        {"(10 + 20) + 30", "s(s(10.0, 20.0), 30.0)"},
        {"10", "10.0"},
        {"((10))", "10.0"},
        {"1e3 || 2.2E-1", "p(1000.0, 0.22)"},
        {".5 + .5", "s(0.5, 0.5)"},
        {"007 + 1", "s(7.0, 1.0)"},
        {"10+(20||30)", "s(10.0, p(20.0, 30.0))"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

// Reading stops at the first fault from the left: 10 + 0 + x is refused for its 0 and never gets
// as far as the x. 1e999 is too large for a double and 1e-999 too small, and both get the message
// of a plain 0.
TEST(DcRnet, TheReaderReportsTheFirstFaultInTheText) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1k", "unexpected 'k' in the network expression"},
        {"10 | 20", "unexpected '|' in the network expression"},
        {"1.5.2", "unexpected '.2' in the network expression"},
        {"10 || 20)", "unexpected ')' in the network expression"},
        {"10 + 20)", "unexpected ')' in the network expression"},
        {"-5 + 10", "expected a resistance value, found '-'"},
        // A text that ends where a resistance should come says so in the user's own text.
        {"10 +", "a resistance value is missing after the last '+' in '10 +'"},
        {"10 || 20 ||", "a resistance value is missing after the last '||' in '10 || 20 ||'"},
        {"(10 + 20) || (", "a resistance value is missing after the last '(' in '(10 + 20) || ('"},
        {"", "the network is empty: write at least two resistances joined by + or ||, for example 10 + 20"},
        {"  ", "the network is empty: write at least two resistances joined by + or ||, for example 10 + 20"},
        {"()", "expected a resistance value, found ')'"},
        {"(10 || 20", "the network expression ends too early (unbalanced parentheses?)"},
        // Inside parentheses too the refusal names what it could not read:
        // the parentheses balance.
        {"(10 20)", "unexpected '20' in the network expression"},
        {"(1k + 2k) || 3k", "unexpected 'k' in the network expression"},
        {"3k || (1k + 2k)", "unexpected 'k' in the network expression"},
        {"10 || (20 | 30)", "unexpected '|' in the network expression"},
        {"((10 + 20) ohm)", "unexpected 'o' in the network expression"},
        {"(10 + 20)(30)", "unexpected '(' in the network expression"},
        {"0 + 10", "every resistance must be positive"},
        {"1e999 + 1", "every resistance must be positive"},
        {"1e-999 + 1", "every resistance must be positive"},
        {"10 + 0 + x", "every resistance must be positive"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), std::string("error: ") + c.message) << c.text;
}

TEST(DcRnet, NetworkExamplesGiveTheirDigits) {
    const struct {
        const char* text;
        double equivalent, resistors;
    } cases[] = {
        {"10 + (20 || 30)", 22.0, 3.0},
        {"(100 || 100) + 50", 100.0, 3.0},
        {"4 || (6 + 6)", 3.0, 3.0},
        {"(10 + 20) || 30", 15.0, 3.0},
        {"10 || 10", 5.0, 2.0},
        {"47 + 0.5e1", 52.0, 2.0},
        {"1e3 || 2.2E-1", 0.2199516106456579, 2.0},
        {"10+(20||30)", 22.0, 3.0},
    };
    for (const auto& c : cases) {
        const auto r = network(c.text);
        EXPECT_EQ(output_names(r), (std::vector<std::string>{"equivalent", "resistors"}));
        // Equality is exact, with no tolerance: in 10 + (20 || 30) the inner pair rounds to just
        // under 12, yet the sum rounds back to exactly 22.
        EXPECT_EQ(output(r, "equivalent"), c.equivalent) << c.text;
        EXPECT_EQ(output(r, "resistors"), c.resistors) << c.text;
        // A right answer need not have a residual of 0, since rounding in a parallel group can
        // leave about 2.2e-16.
        EXPECT_LE(residual(r), 1e-15) << c.text;
    }
}

// The refusal quotes the text as typed, so (47) keeps its parentheses in the message.
TEST(DcRnet, ALoneResistorIsRefusedAfterReading) {
    for (const char* text : {"47", "(47)", "((47))", "5"})
        EXPECT_EQ(refusal(network(text)),
                  vo::py_repr(vo::Value(text)) + " is a single resistor: a network needs at least two, joined by + or ||")
            << text;
    // A fault of the reading comes first.
    EXPECT_EQ(refusal(network("47 k")), "unexpected 'k' in the network expression");
    // These two have enough resistors, and show that the reader's own messages reach the caller
    // through the dispatcher unaltered.
    EXPECT_EQ(refusal(network("10 + (20 || 0)")), "every resistance must be positive");
    EXPECT_EQ(refusal(network("10 + (20 || 30")), "the network expression ends too early (unbalanced parentheses?)");
}

// The evaluator with its accumulator, on a text.
std::pair<double, double> evaluated(const char* text, double start = 0.0) {
    // NaN equals nothing, itself included, so if the body fails before filling the pair, the
    // caller's comparisons fail too.
    std::pair<double, double> out{kNaN, kNaN};
    const vo::PyResult r = vo::run_body([&] {
        const vo::Value tree = parse_network(vo::Value(text));
        // The evaluator is built over this one-element list and leaves its largest deviation in
        // slot 0, so the slot is read only after the call.
        const vo::Value worst = vo::new_list({vo::Value(start)});
        const vo::Value eval = make_resistor_network_check_eval(worst);
        const vo::Value v = vo::unwrap(vo::py_call(eval, {&tree, 1}));
        out = {v.as_float(), vo::unwrap(vo::py_getitem(worst, vo::Value(0))).as_float()};
        return v;
    });
    // An ASSERT would not compile here, as gtest allows it only in functions returning void.
    EXPECT_TRUE(r.has_value()) << text;
    return out;
}

TEST(DcRnet, TheEvaluatorAgreesWithTheReducerAndTracksTheShares) {
    // 20 || 30 is 11.999999999999998, whose shares miss one by an ulp.
    EXPECT_EQ(evaluated("10 + (20 || 30)"), (std::pair<double, double>{22.0, 2.220446049250313e-16}));
    // Each branch carries 5 / 10 of the current, and 0.5 + 0.5 is exactly 1, so nothing is
    // recorded.
    EXPECT_EQ(evaluated("10 || 10"), (std::pair<double, double>{5.0, 0.0}));
    // A tree without a parallel group leaves the accumulator as it was.
    EXPECT_EQ(evaluated("10 + 20", 0.5), (std::pair<double, double>{30.0, 0.5}));
    // Covers a group of three, groups nested in each other, and branches twelve orders of
    // magnitude apart. Reducer and evaluator must agree to the last bit.
    for (const char* text : {"1 || 3 || 7", "(1 + 2) || (3 + (4 || 5)) + 6", "1e-6 || 1e6"}) {
        const vo::PyResult reduced = vo::run_body([&] { return network_resistance(parse_network(vo::Value(text))); });
        ASSERT_TRUE(reduced.has_value());
        EXPECT_EQ(evaluated(text).first, reduced->as_float()) << text;
        EXPECT_LE(evaluated(text).second, 1e-15) << text;
    }
}

// As || binds tighter than +, this is ((1 + 2) || 3) + 4, with four leaves at three depths. Groups
// must not be counted.
TEST(DcRnet, TheCountIsAnIntegerOfLeaves) {
    const vo::PyResult n = vo::run_body([] { return count_resistors(parse_network(vo::Value("(1 + 2) || 3 + 4"))); });
    ASSERT_TRUE(n.has_value());
    EXPECT_TRUE(n->is_int());
    EXPECT_EQ(n->as_int(), 4);
}

// Takes the outputs as arguments, so the check can be given wrong answers. A check that ends in an
// error yields NaN.
double check_with(const char* text, double equivalent, double resistors) {
    const vo::Value in = vo::new_dict({{vo::Value("network"), vo::Value(text)}});
    const vo::Value out = floats({{"equivalent", equivalent}, {"resistors", resistors}});
    const vo::PyResult r = vo::run_body([&] { return resistor_network_check(in, out); });
    return r ? r->as_float() : kNaN;
}

// Each case makes a different term the largest. A count of 3 against 2 gives 1.0, an equivalent of
// 5.5 against 5 gives 0.5 / 5.5, about 0.09, and with both right the rounding of the parallel
// shares is what remains.
TEST(DcRnet, TheCheckTakesTheLargestOfItsThreeTerms) {
    EXPECT_EQ(check_with("10 || 10", 5.0, 2.0), 0.0);
    EXPECT_EQ(check_with("10 || 10", 5.0, 3.0), 1.0);
    EXPECT_NEAR(check_with("10 || 10", 5.5, 2.0), 0.5 / 5.5, 1e-15);
    EXPECT_EQ(check_with("10 + (20 || 30)", 22.0, 3.0), 2.220446049250313e-16);
    EXPECT_TRUE(std::isnan(check_with("10 + ", 22.0, 3.0)));
}

// Where the dispatcher gives the bare message, the engine puts the capability's title and a colon
// before it and a full stop after.
TEST(DcRnet, TheEngineNamesTheCapabilityInARefusal) {
    const vo::Response ok = compute("resistor_network", {text_input("network", "10 + (20 || 30)")});
    EXPECT_EQ(ok.outcome, "SOLVED");
    const vo::Response bad = compute("resistor_network", {text_input("network", "10 + (20 || 0)")});
    EXPECT_EQ(bad.outcome, "INVALID_INPUT");
    EXPECT_EQ(bad.message, "Equivalent resistance of a series-parallel resistor network: every resistance must be positive.");
}

}  // namespace
}  // namespace ee
