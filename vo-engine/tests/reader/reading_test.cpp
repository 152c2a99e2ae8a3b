/*
 * Checks the small pieces that the question readings are built from, each on its own and without
 * asking a whole question. A reading starts complete and stops being so through its own fields,
 * while the rare-word threshold and an input's dimension are derived from the index and from the
 * engine's kinds. Float results are mostly compared exactly, so the steps of a calculation count
 * as well as its value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reading.h"
#include "search_index.h"

#include "../test_pack.h"

namespace {

using namespace vo::ask;

TEST(ReadingRecord, NewReadingIsCompleteUntilSomethingIsAdded) {
    Reading r = new_reading("rc_filter");
    EXPECT_EQ(r.key, "rc_filter");
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.score, 0.0f);
    EXPECT_EQ(r.fit, 0.0f);
    EXPECT_FALSE(r.target);
    struct Case { void (*add)(Reading&); };
    // Each case changes a fresh copy, so one open need, one doubt or one unread item is shown to
    // be enough by itself.
    for (const Case& c : std::vector<Case>{{[](Reading& x) { x.needs.push_back("R"); }},
                                           {[](Reading& x) { x.doubts.push_back("d"); }},
                                           {[](Reading& x) { x.unread = 1; }}}) {
        Reading copy = r;
        c.add(copy);
        EXPECT_FALSE(copy.complete());
    }
    // Inputs and a target keep it complete.
    r.inputs.push_back(vo::Input{"R", vo::InputValue::floating(1.0)});
    r.target = "fc";
    EXPECT_TRUE(r.complete());
}

TEST(ReadingRecord, BindingStateStartsUnused) {
    const BindingState state(5);
    EXPECT_EQ(state.used, std::vector<std::uint8_t>(5, 0));
    EXPECT_TRUE(state.bound.empty());
}

TEST(ReadingRecord, QuestionWordSetIsNormalised) {
    // The count of six shows what is left out: the number 5 gives no word, and "low-pass" is in
    // the set only as its two pieces.
    const WordSet words = question_word_set(tokenize_question("Two resistors' low-pass values, 5 V"));
    for (const char* w : {"two", "resistor", "low", "pass", "value", "v"}) EXPECT_TRUE(words.contains(w)) << w;
    EXPECT_EQ(words.size(), 6u);
}

TEST(ReadingRecord, RareWordThresholdIn32Bits) {
    struct Case { std::size_t entries; float threshold; };
    // With 64 entries the threshold is ln(64 / 15 + 1), about 1.6614. An empty index gives 0.
    for (const Case& c : std::vector<Case>{{64, std::log(64.0f / 15.0f + 1.0f)}, {15, std::log(2.0f)}, {0, 0.0f}}) {
        AskIndex index;
        index.entries.resize(c.entries);
        EXPECT_EQ(rare_word_threshold(index), c.threshold) << c.entries;
    }
    AskIndex index;
    index.entries.resize(64);
    const float rare = rare_word_threshold(index);
    EXPECT_NEAR(rare, 1.6614f, 1e-4f);
    // The idf of a word of n capabilities, as the index computes it.
    auto idf = [](float df) { return std::log(64.0f / df + 1.0f); };
    EXPECT_EQ(idf(15.0f), rare);  // the same 32-bit steps: a word of 15 is exactly at the threshold
    EXPECT_GE(idf(10.0f), rare);
    EXPECT_LT(idf(16.0f), rare);
    EXPECT_LT(idf(32.0f), rare);
}

TEST(ReadingRecord, DimensionOfAnInputsKind) {
    // A made-up voltage of kilograms per ampere and a kind with no dimension.
    const vo::Engine engine = vo::testing::load_test_pack(vo::testing::pack_json({{"voltage", "kg/A"}, {"ratio", "1"}}));
    const vo::Engine none = vo::testing::load_test_pack(vo::testing::pack_json({}));
    // The value initialisation leaves the other exponents at zero; kg/A then needs 1 at index 0
    // and -1 at index 3.
    vo::Dims voltage{};
    voltage[0] = vo::Frac{1, 1};
    voltage[3] = vo::Frac{-1, 1};
    vo::InputSpec in;
    struct Case { std::string kind; bool dimension; };
    for (const Case& c : std::vector<Case>{{"voltage", true}, {"ratio", false}, {"no_such_kind", false}}) {
        in.kind = c.kind;
        EXPECT_EQ(input_dimension(engine, in).has_value(), c.dimension) << c.kind;
    }
    in.kind = "voltage";
    EXPECT_EQ(*input_dimension(engine, in), voltage);
    // The same input has no dimension in an engine whose pack does not declare its kind.
    EXPECT_FALSE(input_dimension(none, in));
}

}  // namespace
