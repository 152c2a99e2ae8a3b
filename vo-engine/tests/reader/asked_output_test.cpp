/*
 * Checks how the words of a question are matched to one output of a capability, from the small
 * steps up to the whole choice. The word helpers reduce the asked words and pick a head word,
 * output_words collects the words an output is recognised by, and the naming and scoring helpers
 * compare the two. find_asked_output is then run on tokenized questions against small capabilities
 * built by hand, where an empty optional means that no output could be singled out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "asked_output.h"
#include "search_words.h"

namespace {

using namespace vo::ask;
using Words = std::vector<std::string>;

// Sets only the fields these tests rely on. Outputs keep the order of the list, which matters
// because outputs_named_by_head reports them by position. The key is the same for each capability
// built here, so it cannot tell them apart.
vo::Capability capability(std::string name, std::string primary,
                          std::vector<std::pair<std::string, std::string>> outputs) {
    vo::Capability cap;
    cap.key = "k";
    cap.name = std::move(name);
    cap.primary = std::move(primary);
    for (auto& [symbol, meaning] : outputs) {
        vo::OutputSpec out;
        out.symbol = symbol;
        out.meaning = meaning;
        cap.outputs.push_back(std::move(out));
    }
    return cap;
}

TEST(AskedOutput, AskedContentWords) {
    // A hyphenated word is followed by its pieces; "off" is a stop word.
    EXPECT_EQ(expand_asked_words({"cut-off", "frequency"}), (Words{"cut-off", "cut", "frequency"}));
    // Stop words and the dataset word "samples" drop out and the plural is reduced to "current",
    // so four words leave one.
    EXPECT_EQ(expand_asked_words({"of", "the", "samples", "currents"}), (Words{"current"}));
    // The head is the last word longer than one character, so a trailing "x" is passed over. A
    // one-character word counts only when it stands alone: "q" is a head, while "v", "c" and an
    // empty list give none.
    EXPECT_EQ(head_word({"q"}), "q");
    EXPECT_EQ(head_word({"collector", "current", "x"}), "current");
    EXPECT_EQ(head_word({"v", "c"}), std::nullopt);
    EXPECT_EQ(head_word({}), std::nullopt);
}

TEST(AskedOutput, OutputWordsHoldMeaningAndSymbol) {
    vo::OutputSpec out;
    out.symbol = "R4_balance";
    out.meaning = "R4 that balances the bridge";
    const OutputWords words = output_words(out);
    // The symbol counts both whole and split at the underscore, in lower case, while "bridge"
    // comes from the meaning alone.
    for (const char* w : {"r4", "balance", "r4_balance", "bridge"}) EXPECT_TRUE(words.words.contains(w)) << w;
    // Unlike the words, the symbol keeps its case, the form in which an answer is reported.
    EXPECT_EQ(words.symbol, "R4_balance");
}

// One question put to one capability. The string views are filled from literals, so they stay
// valid as long as the table does.
struct Case {
    std::string_view why;
    vo::Capability cap;
    std::string_view question;
    std::optional<std::string> output;
};

TEST(AskedOutput, ChoosesTheOutputTheQuestionNames) {
    const vo::Capability bjt = capability("BJT bias point", "IC_mA",
                                          {{"IC_mA", "collector current in mA"}, {"VCE", "collector-emitter voltage"}});
    // Both meanings hold "total" and "resistance", so the asked phrase fits them equally. Rs is
    // the primary output, yet that must not break the tie.
    const vo::Capability totals = capability("Resistor totals", "Rs", {{"Rs", "total resistance of the series branch"},
                                                                       {"Rp", "total resistance of the parallel branch"}});
    const vo::Capability charge = capability("Charge", "W", {{"W", "stored energy"}, {"Q", "stored charge"}});
    // The primary output is I, but "What is v c?" has to give V: the asked letters win over the
    // primary.
    const vo::Capability letters = capability("Letters", "I", {{"V", "output voltage"}, {"I", "current"}});
    // "Thevenin" from the name also occurs in the meaning of Vth, but not of Rth. The next two
    // capabilities differ in that none of their outputs holds a word of the asked phrase, so their
    // primary output is not returned.
    const vo::Capability thevenin = capability("Thevenin equivalent", "Vth",
                                               {{"Vth", "Thevenin (open-circuit) voltage"},
                                                {"Rth", "resistance seen from the terminals"}});
    const vo::Capability transfer =
        capability("Transfer function of a state-space model", "order",
                   {{"num", "numerator coefficients"}, {"den", "denominator coefficients"}, {"order", "system order n"}});
    const vo::Capability operating = capability("Operating point of a diode", "I_mA",
                                                {{"I_mA", "current in milliamperes"}, {"VD", "diode voltage"}});
    // This capability and the next get the same question and have a single output each. Only the
    // shared word "balanced" earns an answer; being the sole and primary output is not enough.
    const vo::Capability bridge = capability("Bridge", "balanced", {{"balanced", "whether the bridge is balanced"}});
    const vo::Capability other = capability("Bridge", "x", {{"x", "output code"}});
    const std::vector<Case> cases = {
        {"the head word is the last word of only the first meaning", bjt, "What is the collector current?", "IC_mA"},
        {"a symbol piece names an output", bjt, "What is the VCE?", "VCE"},
        {"equal scores never guess", totals, "What is the total resistance?", std::nullopt},
        {"one asked word of one character is still the head", charge, "What is Q?", "Q"},
        {"no head word: the question words decide", letters, "What is v c?", "V"},
        {"the head word is the capability's own name", thevenin, "What is the Thevenin equivalent?", "Vth"},
        {"the name names several outputs, not the primary one", transfer, "Find the transfer function.",
         std::nullopt},
        {"the name names several outputs, not the primary one", transfer, "What is the transfer function?",
         std::nullopt},
        {"the name names several outputs, not the primary one", operating, "Find the operating point.",
         std::nullopt},
        {"a result named by its own words still answers", transfer, "What is the system order?", "order"},
        {"no asked phrase, one output sharing a word", bridge, "Is the bridge balanced?", "balanced"},
        {"no asked phrase, one output sharing nothing", other, "Is the bridge balanced?", std::nullopt},
        {"only stop and dataset words", bjt, "Find the value of the result.", std::nullopt},
        {"no outputs", capability("Empty", "", {}), "What is the current?", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_asked_output(c.cap, tokenize_question(c.question)), c.output) << c.why;
}

TEST(AskedOutput, NamedByHeadAndScores) {
    const vo::Capability bjt = capability("BJT bias point", "IC_mA",
                                          {{"IC_mA", "collector current in mA"}, {"VCE", "collector-emitter voltage"}});
    // "collector" is in both meanings, but "current" only in that of output 0.
    EXPECT_EQ(outputs_named_by_head(bjt.outputs, "current"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(outputs_named_by_head(bjt.outputs, "ma"), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(outputs_named_by_head(bjt.outputs, "gain").empty());
    // Kept in the order of the outputs, so the positions 0 and 1 given to head_word_scores mean
    // the same outputs here.
    const std::vector<OutputWords> words = {output_words(bjt.outputs[0]), output_words(bjt.outputs[1])};
    // A word asked twice counts twice.
    const auto scores = head_word_scores({0, 1}, words, "collector", {"collector", "collector", "current"});
    // Ends the test on a wrong size, before the elements are indexed.
    ASSERT_EQ(scores.size(), 2u);
    // Each pair is a score and a symbol. IC_mA gets 2 for the repeated "collector" and 1 for
    // "current"; VCE gets 2, as "collector-emitter" supplies "collector" but nothing supplies
    // "current".
    EXPECT_EQ(scores[0], (std::pair<std::size_t, std::string>{3, "IC_mA"}));
    EXPECT_EQ(scores[1], (std::pair<std::size_t, std::string>{2, "VCE"}));
}

}  // namespace
