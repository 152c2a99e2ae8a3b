/*
 * Checks the helpers that decide which input a value in a question belongs to. Words near a value
 * are gathered with weights, those weights are summed into a score against an input's word set,
 * and a matrix of such scores is turned into pairs of value and input. Separate walks pick the
 * inputs of one class that are still unbound, and a list's nesting depth is read from its JSON.
 * Most tests are tables whose rule or question is printed on failure, and results are compared
 * exactly, order included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "search_words.h"
#include "value_context.h"
#include "vo/defect.h"

namespace {

using namespace vo::ask;

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
using Indices = std::vector<std::size_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ValueContext, AssignmentTakesOnlyPairsThatClearlyWin) {
    struct Case {
        const char* rule;
        ScoreMatrix scores;
        // A pair is refused when a rival in its row or column, times the margin, exceeds its
        // score. With 1.25, a rival of 0.9 against 1.0 gives 1.125 and blocks the pair.
        float margin;
        // Row (value) then column (input), in the order the pairs are taken, so a stronger pair
        // from a later row comes first.
        Pairs pairs;
        Indices rows_left, columns_left;
    };
    // In the two "rivals count" cases the second candidate is the one to follow. With {2.0, 0.0},
    // {1.9, 1.0}, the 1.0 still loses to the 1.9 in its own row although that column was already
    // set aside. With {3.0, 1.0}, {0.0, 1.0}, the 1.0 in row 1 is blocked by the equal score in
    // row 0, which is already paired.
    const std::vector<Case> cases = {
        {"an empty matrix pairs nothing", {}, 1.25f, {}, {}, {}},
        {"scores of 0 or below are never taken", {{0.0f, -1.0f}, {-2.0f, 0.0f}}, 1.25f, {}, {0, 1}, {0, 1}},
        {"a lone positive score has no rival", {{0.3f}}, 1.25f, {{0, 0}}, {}, {}},
        {"a diagonal pairs row by row", {{1.0f, 0.0f}, {0.0f, 1.0f}}, 1.25f, {{0, 0}, {1, 1}}, {}, {}},
        {"an input claimed by two values about equally is set aside", {{1.0f}, {0.9f}}, 1.25f, {}, {0, 1}, {0}},
        {"a value fitting two inputs about equally is set aside", {{1.0f, 0.9f}}, 1.25f, {}, {0}, {0, 1}},
        {"equal best scores: the first in row order is taken first", {{2.0f, 0.0f}, {0.0f, 2.0f}}, 1.25f,
         {{0, 0}, {1, 1}}, {}, {}},
        {"the higher score is taken first", {{1.0f, 0.0f}, {0.0f, 3.0f}}, 1.25f, {{1, 1}, {0, 0}}, {}, {}},
        {"a rival exactly margin times smaller is not greater: the pair is taken", {{1.5f, 1.0f}}, 1.5f, {{0, 0}},
         {}, {1}},
        {"a NaN score is neither chosen nor a rival", {{kNaN, 1.0f}, {kNaN, kNaN}}, 1.25f, {{0, 1}}, {1}, {0}},
        {"rivals count in set-aside columns too", {{2.0f, 0.0f}, {1.9f, 1.0f}}, 1.25f, {}, {0, 1}, {0, 1}},
        {"rivals count in paired rows too", {{3.0f, 1.0f}, {0.0f, 1.0f}}, 1.25f, {{0, 0}}, {1}, {1}},
        {"a margin of 1 only refuses strictly greater rivals", {{1.0f, 1.0f}}, 1.0f, {{0, 0}}, {}, {1}},
    };
    for (const Case& c : cases) {
        const Assignment a = assign_values_to_inputs(c.scores, c.margin);
        EXPECT_EQ(a.pairs, c.pairs) << c.rule;
        EXPECT_EQ(a.rows_left, c.rows_left) << c.rule;
        EXPECT_EQ(a.columns_left, c.columns_left) << c.rule;
    }
}

TEST(ValueContext, RaggedScoreMatrixIsADefect) {
    EXPECT_THROW(assign_values_to_inputs({{1.0f, 2.0f}, {1.0f}}, 1.25f), vo::Defect);
}

// Finds the first token whose raw text matches exactly. A miss records a failure but does not stop
// the test, and the index returned is then one past the last token.
std::size_t index_of(const std::vector<QuestionToken>& tokens, std::string_view raw) {
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].raw == raw) return i;
    ADD_FAILURE() << "no token " << raw;
    return tokens.size();
}

TEST(ValueContext, WordsNearAValueWeighByDistance) {
    using Near = std::vector<std::pair<std::string, float>>;
    struct Case {
        const char* question;
        const char* value;  // the raw text of the value's first token
        // How many tokens after the first still belong to the value, such as its unit; the words
        // after the value are looked for beyond them.
        std::size_t extra;
        Near near;
    };
    // Before the value the two nearest positions weigh 1 and the next four 0.8, so "alpha",
    // seventh back, is out of reach. An "and" or a semicolon ends the search just as a comma does,
    // while "=" and brackets take no position: "(R) = 5" still gives r the full 1.
    const std::vector<Case> cases = {
        // A stop word counts as a position but yields nothing.
        {"the load resistor R is 5 ohm", "5", 1, {{"r", 1.0f}, {"resistor", 0.8f}, {"load", 0.8f}}},
        // A comma hides the words behind it; after the value the second word weighs 0.5.
        {"R1 = 4 ohm, 5 ohm for R2", "5", 1, {{"r2", 0.5f}}},
        {"5 V across the load R", "5", 1, {{"across", 1.5f}, {"load", 0.5f}}},
        {"the voltage is 5", "5", 0, {{"voltage", 1.0f}}},
        // Only the pieces of a hyphenated word are near words.
        {"the cut-off frequency is 3", "3", 0, {{"frequency", 1.0f}, {"cut", 0.8f}}},
        {"R and 5", "5", 0, {}},
        {"2 R 5", "5", 0, {{"r", 1.0f}}},
        {"[1, 2] R 5", "5", 0, {{"r", 1.0f}}},
        {"(R) = 5", "5", 0, {{"r", 1.0f}}},
        {"alpha beta gamma delta epsilon zeta eta 5", "5", 0,
         {{"eta", 1.0f}, {"zeta", 1.0f}, {"epsilon", 0.8f}, {"delta", 0.8f}, {"gamma", 0.8f}, {"beta", 0.8f}}},
        {"5 ohm load resistor value here", "5", 1, {{"load", 1.5f}, {"resistor", 0.5f}}},
        {"the motor's speeds 5", "5", 0, {{"speed", 1.0f}, {"motor", 1.0f}}},
        {"R; 5 V; then T", "5", 1, {}},
        {"phase 5 phase", "5", 0, {{"phase", 1.0f}, {"phase", 1.5f}}},
    };
    for (const Case& c : cases) {
        const auto tokens = tokenize_question(c.question);
        Near got;
        for (const NearWord& w : words_near_value(tokens, index_of(tokens, c.value), c.extra))
            got.emplace_back(w.word, w.weight);
        // Words before the value come first, nearest first, then those after it; a word on both
        // sides is listed twice.
        EXPECT_EQ(got, c.near) << c.question;
    }
}

// An index equal to the token count is valid and leaves the whole question as context before the
// value; one more is a defect.
TEST(ValueContext, AValueMayStandJustPastTheLastToken) {
    const auto tokens = tokenize_question("load R");
    const std::vector<NearWord> near = words_near_value(tokens, tokens.size(), 0);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0].word, "r");
    EXPECT_THROW(words_near_value(tokens, tokens.size() + 1, 0), vo::Defect);
}

TEST(ValueContext, NearWordScoreCountsEachWordOnce) {
    struct Case {
        const char* rule;
        std::vector<NearWord> near;
        WordSet words;
        FactorMap factors;
        float score;
    };
    // The score sums weight times factor over the near words found in the set. A weight of 0.5
    // with factor 3 gives 1.5, while a factor of 0.1 is raised to 0.5.
    const std::vector<Case> cases = {
        {"no near words", {}, {"load"}, {}, 0.0f},
        {"an empty word set", {{"load", 1.0f}}, {}, {}, 0.0f},
        {"only the first occurrence counts", {{"load", 0.8f}, {"load", 1.5f}}, {"load"}, {}, 0.8f},
        {"words outside the set add nothing", {{"load", 1.0f}, {"gain", 1.5f}}, {"load"}, {}, 1.0f},
        {"an empty factor map weighs 1", {{"load", 0.5f}, {"r", 1.0f}}, {"load", "r"}, {}, 1.5f},
        {"a word missing from the factors weighs 1", {{"load", 0.5f}}, {"load"}, {{"gain", 3.0f}}, 0.5f},
        {"a factor multiplies the weight", {{"load", 0.5f}}, {"load"}, {{"load", 3.0f}}, 1.5f},
        {"a factor is never below 0.5", {{"load", 1.0f}}, {"load"}, {{"load", 0.1f}}, 0.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(near_word_score(c.near, c.words, c.factors), c.score) << c.rule;
}

vo::InputSpec typed_input(std::string symbol, std::string type) {
    vo::InputSpec spec;
    spec.symbol = std::move(symbol);
    // The type is derived before the string is moved into type_name; after the move its content
    // could not be relied on.
    spec.type = vo::input_type_of(type);
    spec.type_name = std::move(type);
    return spec;
}

TEST(ValueContext, WalksYieldTheUnboundInputsOfOneClass) {
    const std::vector<vo::InputSpec> inputs = {
        typed_input("a", "number"), typed_input("b", ""),       typed_input("c", "integer"), typed_input("d", "choice"),
        typed_input("e", "vector"), typed_input("f", "matrix"), typed_input("g", "edges"),   typed_input("h", "boolean"),
        typed_input("i", "text"),   typed_input("j", "number"), typed_input("k", "choice"),
    };
    // Bound inputs are recognised by symbol. Both stand last in the list and have a class that is
    // walked, so a walk ignoring this map would yield them too.
    BoundInputs bound;
    bound.emplace("j", vo::InputValue::floating(1.0));
    bound.emplace("k", vo::InputValue::text("x"));
    using Walk = const vo::InputSpec* (*)(const std::vector<vo::InputSpec>&, std::size_t&, const BoundInputs&);
    struct Case {
        const char* rule;
        Walk walk;
        std::vector<std::string> symbols;
    };
    const std::vector<Case> cases = {
        {"numbers: number, empty and integer types; bound ones skipped", next_unbound_number_input, {"a", "b", "c"}},
        {"choices", next_unbound_choice_input, {"d"}},
        {"lists: vector, matrix, edges", next_unbound_list_input, {"e", "f", "g"}},
    };
    for (const Case& c : cases) {
        // The walk advances this position through the reference, so each case needs its own start
        // at 0.
        std::size_t position = 0;
        std::vector<std::string> got;
        while (const vo::InputSpec* found = c.walk(inputs, position, bound)) got.push_back(found->symbol);
        EXPECT_EQ(got, c.symbols) << c.rule;
        EXPECT_EQ(c.walk(inputs, position, bound), nullptr) << c.rule << ": a finished walk stays finished";
    }
    std::size_t position = 0;
    EXPECT_EQ(next_unbound_number_input(inputs, position, {})->symbol, "a") << "with nothing bound every input passes";
}

TEST(ValueContext, ListDepthFollowsTheFirstElement) {
    struct Case {
        const char* json;
        std::size_t depth;
    };
    // An empty list still counts as one level, and later elements are not looked at, so "[1, [2]]"
    // has depth 1.
    const std::vector<Case> cases = {
        {"5", 0}, {"\"a\"", 0}, {"[]", 1}, {"[1, 2]", 1}, {"[[1, 0], [0, 1]]", 2},
        {"[[]]", 2}, {"[[[1]]]", 3}, {"[1, [2]]", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(list_depth(*vo::parse_json(c.json)), c.depth) << c.json;
}

}  // namespace
