#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader_words.h"
#include "search_words.h"

namespace {

using namespace vo::ask;
using Words = std::vector<std::string>;

Words sorted(const WordSet& set) {
    Words out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

vo::InputSpec input(std::string symbol, std::string meaning) {
    vo::InputSpec spec;
    spec.symbol = std::move(symbol);
    spec.meaning = std::move(meaning);
    return spec;
}

TEST(WordClasses, TablesHoldTheirWordsExactly) {
    struct Case { bool (*test)(std::string_view); std::string_view word; bool member; };
    const std::vector<Case> cases = {
        {is_condition_word, "through", true}, {is_condition_word, "vs", true}, {is_condition_word, "the", false},
        {is_question_opening_word, "verify", true}, {is_question_opening_word, "three", true},
        {is_question_opening_word, "what", false},
        {is_arithmetic_word, "ratio", true}, {is_arithmetic_word, "combined", true},
        // Membership is exact: no case folding, no normalising.
        {is_arithmetic_word, "Ratio", false}, {is_arithmetic_word, "ratios", false},
        {is_question_verb, "determine", true}, {is_question_verb, "state", true}, {is_question_verb, "solve", false},
        {is_dataset_word, "measurement", true}, {is_dataset_word, "values", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(c.word), c.member) << c.word;
}

TEST(WordClasses, QuestionVerbIsTheLastOne) {
    struct Case { std::string_view question; std::size_t verb, end; };
    const std::vector<Case> cases = {
        {"What is the voltage? Then more.", 0, 4},
        // "state" is a verb too, and the last one counts.
        {"What is the steady state error?", 4, 6},
        {"Is the bridge balanced?", 0, 4},
        // A comma does not end the sentence.
        {"find the current, then the power", 0, 7},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        const VerbPosition at = find_question_verb(tokenize_question(c.question));
        EXPECT_EQ(at.verb, c.verb) << c.question;
        EXPECT_EQ(at.end, c.end) << c.question;
    }
}

TEST(WordClasses, AskedPhraseAfterTheVerb) {
    struct Case { std::string_view question; Words words, qualifier; };
    const std::vector<Case> cases = {
        {"what is the voltage across R2?", {"voltage"}, {}},
        {"find the power dissipated in the load", {"power", "dissipated"}, {"load"}},
        {"how much current flows through the 5 ohm resistor", {"current", "flows"}, {}},
        // Only fillers are tested before the first word, so "of" starts the phrase.
        {"What is 20% of 50?", {"of"}, {}},
        {"find the current in each of the three resistors of the ladder", {"current"},
         {"three", "resistors", "ladder"}},
        // Eight words at most; the ninth is tested as a qualifier opener.
        {"find alpha beta gamma delta epsilon zeta eta theta of iota", {"alpha", "beta", "gamma", "delta", "epsilon",
                                                                       "zeta", "eta", "theta"}, {"iota"}},
        // After the first word, fillers are collected like any other word.
        {"find voltage the gain", {"voltage", "the", "gain"}, {}},
        {"what is the capacitor's charge", {"capacitors", "charge"}, {}},
    };
    for (const Case& c : cases) {
        const auto tokens = tokenize_question(c.question);
        const VerbPosition at = find_question_verb(tokens);
        const AskedPhrase phrase = read_asked_phrase(tokens, at.verb + 1, at.end);
        EXPECT_EQ(phrase.words, c.words) << c.question;
        EXPECT_EQ(phrase.qualifier, c.qualifier) << c.question;
    }
    // An end beyond the tokens is cut; a start at the bound reads nothing.
    const auto tokens = tokenize_question("find the gain");
    EXPECT_EQ(read_asked_phrase(tokens, 1, 99).words, Words{"gain"});
    EXPECT_TRUE(read_asked_phrase(tokens, 3, 99).words.empty());
}

TEST(WordClasses, AskedQuantityWords) {
    struct Case { std::string_view question; Words words; };
    const std::vector<Case> cases = {
        {"Given a 10 ohm resistor, find the current. Then calculate the power.", {"power"}},
        {"What is the steady state error?", {"error"}},
        {"Is the bridge balanced?", {}},
        // No verb and no opening word: read from the first word to the end of the sentence.
        {"Voltage across a 5 kilo-ohm resistor carrying 2 mA?", {"voltage"}},
        {"5 V across it", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(asked_quantity_words(tokenize_question(c.question)), c.words) << c.question;
}

TEST(WordClasses, WordSetsOfInputsLabelsAndDescriptions) {
    EXPECT_EQ(sorted(input_word_set(input("R_load", "load resistance"))), (Words{"load", "r", "resistance"}));
    // The empty piece between two underscores is skipped; symbol pieces skip the stop-word test.
    EXPECT_EQ(sorted(input_word_set(input("V__in", ""))), (Words{"in", "v"}));
    EXPECT_EQ(label_words("step-by-step_value"), (Words{"step", "by", "step", "value"}));
    EXPECT_EQ(label_words("Delta"), (Words{"delta"}));
    EXPECT_EQ(question_words(tokenize_question("A low-pass filter's gain, 5 V")), (Words{"a", "low", "pass", "filters", "gain", "v"}));
    EXPECT_EQ(sorted(dataset_word_set("the measured values of the sample set")), (Words{"measured"}));
    // A hyphenated word gives only its pieces; "rc" is too short.
    EXPECT_EQ(sorted(dataset_word_set("two-port of RC filter")), (Words{"filter", "port", "two"}));
}

TEST(WordClasses, DatasetContentWords) {
    WordSet set;
    add_dataset_content_word(set, "Values");  // capitalised: never a table word
    add_dataset_content_word(set, "values");  // "value" is a stop word
    add_dataset_content_word(set, "samples");
    add_dataset_content_word(set, "ab");      // no length test here
    EXPECT_EQ(sorted(set), (Words{"Value", "ab"}));

    const Words words = {"of", "ab", "sample", "peak", "load", "peak"};
    std::size_t pos = 0;
    EXPECT_EQ(next_dataset_content_word(words, pos, WordSet{}), "peak");
    EXPECT_EQ(next_dataset_content_word(words, pos, WordSet{"load"}), "peak");
    EXPECT_EQ(next_dataset_content_word(words, pos, WordSet{}), std::nullopt);
}

TEST(WordClasses, FirstUnmatchedWordSkipsHow) {
    const WordSet walk = {"how", "gain", "load"};
    const WordSet other = {"load"};
    auto it = walk.cbegin();
    Words found;
    while (auto w = first_unmatched_word(it, walk.cend(), other)) found.push_back(*w);
    EXPECT_EQ(found, Words{"gain"});
    auto again = walk.cbegin();
    Words all;
    while (auto w = first_unmatched_word(again, walk.cend(), WordSet{})) all.push_back(*w);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Words{"gain", "load"}));
}

TEST(WordClasses, CapabilityHasWordLooksAtEveryTermSet) {
    std::vector<IndexEntry> entries(2);
    entries[0].terms.push_back(TermSet{4.0f, {"gain"}});
    entries[0].terms.push_back(TermSet{1.0f, {"load"}});
    EXPECT_TRUE(capability_has_word(entries, 0, "load"));
    EXPECT_FALSE(capability_has_word(entries, 0, "peak"));
    EXPECT_FALSE(capability_has_word(entries, 1, "gain"));
}

}  // namespace
