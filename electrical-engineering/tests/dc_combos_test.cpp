// Series and parallel combinations of component value lists, through the
// dispatcher (body, wrapper and self-check together) and through the engine.
#include <cfloat>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "procedure_support.h"
#include "procedures/dc/combos.h"
#include "vo/pyboundary.h"

namespace ee {
namespace {

using namespace proc_test;

// One list input under its name, and the unit text when given.
vo::NativeResult combine(const char* key, const char* name, std::vector<double> values,
                         std::optional<std::string> unit = std::nullopt) {
    // The unit is added only when the caller gives one, so leaving it out tests an absent input
    // and not an input without content.
    vo::InputMap args;
    args.emplace(name, vo::CoercedArg::vector(std::move(values)));
    if (unit) args.emplace("unit", vo::CoercedArg::text(*unit));
    return native_dispatch(key, args);
}

// A missing or non-text output comes back as a marker string instead of a failure of its own, so
// the caller's comparison fails and prints which of the two it was.
std::string text_output(const vo::NativeResult& r, const std::string& name) {
    for (const auto& [n, v] : solved(r).outputs)
        if (n == name) return v.is_string() ? v.as_string() : "<not a text>";
    return "<absent>";
}

// One row of the table below. The equivalent is compared exactly, so it must be the double the
// procedure really returns, rounding included.
struct Case {
    const char* key;
    const char* name;
    std::vector<double> values;
    double equivalent;
};

TEST(DcCombos, WorkedValuesGiveTheirDigits) {
    // Resistors in parallel: 10 x 40 / 50 = 8, and 1/30 + 1/60 + 1/20 = 6/60 gives 10. Capacitors
    // swap the rules, so 3 and 6 in series give 18 / 9 = 2. For two resistors of 1e308 the product
    // overflows and each reciprocal is already below the normal doubles, yet the answer 5e307 must
    // keep all its digits.
    const Case cases[] = {
        {"series_resistance", "R", {10, 20, 30}, 60.0},
        {"parallel_resistance", "R", {10, 40}, 8.0},
        {"parallel_resistance", "R", {30, 60, 20}, 10.0},
        {"parallel_resistance", "R", {1000, 1000}, 500.0},
        {"series_capacitance", "C", {3, 6}, 2.0},
        {"parallel_capacitance", "C", {3, 6}, 9.0},
        {"series_inductance", "L", {10, 22}, 32.0},
        {"parallel_inductance", "L", {10, 40}, 8.0},
        // Sums run left to right without compensation.
        {"series_resistance", "R", std::vector<double>(10, 0.1), 0.9999999999999999},
        {"series_capacitance", "C", {0.10000000000000002, 0.1}, 0.05},
        {"parallel_resistance", "R", {1e308, 1e308}, 5e307},
    };
    // The equivalent and count are compared exactly, while the residual may hold a rounding error,
    // because the check can reach its own value by different arithmetic. The key is printed with a
    // failure to tell the rows apart.
    for (const Case& c : cases) {
        const auto r = combine(c.key, c.name, c.values);
        EXPECT_EQ(output(r, "equivalent"), c.equivalent) << c.key;
        EXPECT_EQ(output(r, "count"), static_cast<double>(c.values.size())) << c.key;
        EXPECT_LE(residual(r), 1e-15) << c.key;
    }
    EXPECT_EQ(residual(combine("series_resistance", "R", {10, 20, 30})), 0.0);
}

TEST(DcCombos, OnlyInductanceAndCapacitanceHandTheUnitBack) {
    // The names are compared as an ordered list, so an extra unit output for resistors would fail
    // here.
    EXPECT_EQ(output_names(combine("series_resistance", "R", {10, 20})),
              (std::vector<std::string>{"equivalent", "count"}));
    EXPECT_EQ(output_names(combine("parallel_resistance", "R", {10, 20})),
              (std::vector<std::string>{"equivalent", "count"}));
    const auto uf = combine("series_capacitance", "C", {3, 6}, "uF");
    EXPECT_EQ(output_names(uf), (std::vector<std::string>{"equivalent", "count", "unit"}));
    EXPECT_EQ(text_output(uf, "unit"), "uF");
    EXPECT_EQ(text_output(combine("series_inductance", "L", {10, 22}, "mH"), "unit"), "mH");
    // The unit is handed back as typed: nothing is scaled by it. A text that
    // is no unit of the quantity is refused, never handed back.
    EXPECT_EQ(output(combine("parallel_inductance", "L", {10, 40}, "uH"), "equivalent"), 8.0);
    EXPECT_EQ(refusal(combine("parallel_inductance", "L", {10, 40}, "nonsense")),
              "unit must be a unit of inductance, such as H, mH, uH or nH");
    // With no unit to hand back, the output is still present and holds a fixed phrase, so the list
    // of outputs does not depend on what was typed.
    for (const char* key : {"series_inductance", "parallel_inductance"}) {
        EXPECT_EQ(text_output(combine(key, "L", {1, 2}), "unit"), "the unit of the inputs") << key;
        EXPECT_EQ(text_output(combine(key, "L", {1, 2}, ""), "unit"), "the unit of the inputs") << key;
    }
    EXPECT_EQ(text_output(combine("parallel_capacitance", "C", {1, 2}), "unit"), "the unit of the inputs");
}

TEST(DcCombos, TheCountIsTestedBeforeAnyValue) {
    // -5 is also an invalid value, but with a single entry the message is about the count. Testing
    // the values first would give the wrong refusal here and for the lone 0 below.
    EXPECT_EQ(refusal(combine("series_resistance", "R", {-5})), "give at least two resistors");
    EXPECT_EQ(refusal(combine("parallel_resistance", "R", {})), "give at least two resistors");
    EXPECT_EQ(refusal(combine("series_inductance", "L", {0})), "give at least two inductors");
    EXPECT_EQ(refusal(combine("parallel_capacitance", "C", {1})), "give at least two capacitors");
}

TEST(DcCombos, AValueThatIsNotPositiveAndFiniteIsRefusedWithoutNamingIt) {
    // The bad value stands first in some rows and last in others, so a test that stops at the
    // first entry would be noticed. NaN and both infinities share one message with zero and
    // negatives.
    const struct {
        const char* key;
        const char* name;
        std::vector<double> values;
        const char* message;
    } cases[] = {
        {"series_resistance", "R", {3, 0}, "every resistor must be a positive finite number"},
        {"parallel_resistance", "R", {10, -40}, "every resistor must be a positive finite number"},
        {"series_capacitance", "C", {kNaN, 1}, "every capacitor must be a positive finite number"},
        {"parallel_inductance", "L", {1, 2, kInf}, "every inductor must be a positive finite number"},
        {"series_inductance", "L", {-kInf, 2}, "every inductor must be a positive finite number"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(combine(c.key, c.name, c.values)), c.message) << c.key;
    // The smallest positive values pass.
    EXPECT_LE(residual(combine("series_resistance", "R", {1e-300, 1e-300})), 1e-15);
}

TEST(DcCombos, ResultsBeyondTheFloatRangeAreWithheld) {
    // A series sum past the largest double is refused by its name.
    EXPECT_EQ(refusal(combine("series_resistance", "R", {1e308, 1e308})),
              "equivalent is beyond the largest number double precision holds (about 1.8e308 ohm)");
    // A value below the normal doubles (the engine refuses it where it is
    // read) no longer makes its reciprocal overflow and the equivalent 0: the
    // equivalent keeps its size, below the normal doubles, where the engine's
    // rule refuses it by its name.
    const auto tiny = combine("parallel_resistance", "R", {1e-320, 1.0});
    // The 1 ohm branch changes the result by only about one part in 1e320, so the equivalent is
    // close to 1e-320. Doubles that small hold about three digits, so the test brackets the value
    // between 0 and DBL_MIN instead of comparing digits.
    EXPECT_GT(output(tiny, "equivalent"), 0.0);
    EXPECT_LT(output(tiny, "equivalent"), DBL_MIN);
}

TEST(DcCombos, AMissingListGivesNoAnswer) {
    vo::InputMap only_unit;
    // A unit without its list leaves nothing to combine. The result expected is no answer at all,
    // which is a different outcome from a refusal with a message.
    only_unit.emplace("unit", vo::CoercedArg::text("uF"));
    EXPECT_TRUE(no_answer(native_dispatch("series_capacitance", only_unit)));
    EXPECT_TRUE(no_answer(native_dispatch("series_resistance", vo::InputMap{})));
}

TEST(DcCombos, SeriesAndParallelBracketEveryValueOverAGrid) {
    // The bounds allow equality because of rounding: 1e9 + 1e-9 is exactly 1e9 in double
    // precision, so the series value can equal the larger resistor.
    for (double a : {1e-9, 1.0, 4.7e3, 1e6})
        for (double b : {1e-6, 10.0, 2.2e3, 1e9}) {
            const double s = output(combine("series_resistance", "R", {a, b}), "equivalent");
            const double p = output(combine("parallel_resistance", "R", {a, b}), "equivalent");
            EXPECT_GE(s, std::max(a, b));
            EXPECT_LE(p, std::min(a, b));
            // Capacitors follow the opposite rule.
            EXPECT_EQ(output(combine("series_capacitance", "C", {a, b}), "equivalent"), p);
            // The comparisons between quantities are exact, with no tolerance. Resistors and
            // capacitors must therefore go through the same arithmetic in the same order, or a
            // last-digit difference would fail some pair of the grid.
            EXPECT_EQ(output(combine("parallel_capacitance", "C", {a, b}), "equivalent"), s);
        }
}

// The check run on hand-made dicts.
double check_of(vo::Value (*check)(const vo::Value&, const vo::Value&), const vo::Value& in, const vo::Value& out) {
    // An error raised by the check is turned into NaN, which fails any comparison with a number.
    // An expectation of NaN, however, cannot tell a raised error from a residual that is itself
    // NaN.
    const vo::PyResult r = vo::run_body([&] { return check(in, out); });
    return r ? r->as_float() : kNaN;
}

TEST(DcCombos, TheCheckWeighsTheEquivalentAndTheCount) {
    // One list serves both checks: 10 and 40 make 8 in parallel and 50 in series. A claim of 8.8
    // is off by 0.8 / 8 = 0.1, and 55 is off by 5 / 50 = 0.1.
    const vo::Value in = vo::new_dict({{vo::Value("R"), vo::new_float_list(std::vector<double>{10, 40})}});
    EXPECT_EQ(check_of(parallel_resistance_check, in, floats({{"equivalent", 8.0}, {"count", 2.0}})), 0.0);
    // A wrong count adds its whole difference; a missing count is the number of values.
    EXPECT_EQ(check_of(parallel_resistance_check, in, floats({{"equivalent", 8.0}, {"count", 3.0}})), 1.0);
    EXPECT_EQ(check_of(parallel_resistance_check, in, floats({{"equivalent", 8.0}})), 0.0);
    EXPECT_NEAR(check_of(parallel_resistance_check, in, floats({{"equivalent", 8.8}})), 0.1, 1e-12);
    EXPECT_NEAR(check_of(series_resistance_check, in, floats({{"equivalent", 55.0}})), 0.1, 1e-12);
    // A missing count can be filled in from the list, but a missing equivalent leaves nothing to
    // measure, so the result must not be a number that could pass.
    EXPECT_TRUE(std::isnan(check_of(series_resistance_check, in, floats({{"count", 2.0}}))));
}

TEST(DcCombos, TheValidatorTakesIntegersAndAnyNoun) {
    // These are integer values, not floats, and must be accepted as they are. Success is signalled
    // by a None result, not by a returned list.
    const vo::Value ints = vo::new_list({vo::Value(1), vo::Value(2)});
    const vo::PyResult ok = vo::run_body([&] { return validate_component_list(ints, vo::Value("resistors")); });
    // An ASSERT ends the test here, so the result is not dereferenced on the next line when it
    // holds an error.
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(ok->is_none());
    const vo::Value bad = vo::new_list({vo::Value(1), vo::Value(0)});
    // The noun is placed in the message just as it is passed, so callers have to give it in the
    // singular to read well after "every".
    const vo::PyResult refused = vo::run_body([&] { return validate_component_list(bad, vo::Value("fuse")); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "every fuse must be a positive finite number");
}

TEST(DcCombos, TheEngineReadsTheListAndAnswers) {
    // Through the engine the list arrives as one text with commas, so this also covers the parsing
    // that the tests above skip by passing vectors.
    const vo::Response r = compute("series_resistance", {text_input("R", "10, 20, 30")});
    EXPECT_EQ(r.outcome, "SOLVED");
    const vo::Response bad = compute("parallel_resistance", {text_input("R", "10, -40")});
    EXPECT_EQ(bad.outcome, "INVALID_INPUT");
    EXPECT_EQ(bad.message,
              "Equivalent resistance of resistors in parallel: every resistor must be a positive finite number.");
}

}  // namespace
}  // namespace ee
