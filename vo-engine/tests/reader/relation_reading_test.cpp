// Worded questions read as formula capabilities, on a pack of relations with
// its own labels and terms: the question's situation and the relation readings.
#include <gtest/gtest.h>

#include "../relations_pack.h"


#include "relation_reading.h"
#include "search_words.h"
#include "vo/ask.h"

namespace vo::ask {
namespace {

const Engine& pack() { return testing::relations_pack(); }

std::string field(const Json& result, std::string_view key) {
    const Json* v = result.find(key);
    return v ? v->dump() : "<absent>";
}

QuestionContext context_of(std::string_view question) { return question_context(pack(), tokenize_question(question)); }

TEST(RelationReading, PhraseInWords) {
    const std::vector<std::string> words = {"slows", "down", "by", "5"};
    EXPECT_TRUE(phrase_in_words({"slows", "down", "by"}, words));
    EXPECT_TRUE(phrase_in_words({"5"}, words));
    EXPECT_FALSE(phrase_in_words({"down", "slows"}, words));
    EXPECT_FALSE(phrase_in_words({}, words)) << "an empty phrase never occurs";
    EXPECT_FALSE(phrase_in_words({"slows", "down", "by", "5", "m"}, words));
    EXPECT_FALSE(phrase_in_words({"slows"}, {}));
}

// The notes come in their order: unsupported, sign and refine, lists, role defaults.
TEST(RelationReading, ContextNotes) {
    struct Case {
        const char* question;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"The car slows down by 5 m/s, twice as fast.",
         {"the wording 'twice as' is not read by this reader", "the wording 'slows down by' is not read by this reader"}},
        // A one-word phrase of 6 bytes or more also stands at the start of a longer word.
        {"It decelerates.", {"the wording 'decelerat' is not read by this reader"}},
        {"It decel.", {}},
        // Shorter ones match whole words only; "period" matches "periodic".
        {"going there", {}},
        {"Where does it go?", {"the wording 'go' is not read by this reader"}},
        {"a periodic signal", {"the wording 'period' is not read by this reader"}},
        {"What is the sum of [1, 2, 3] and [4, 5]?", {"a list of values", "a list of values"}},
        {"A charged particle.", {"the wording sets which state a stated quantity belongs to"}},
    };
    for (const Case& c : cases) EXPECT_EQ(context_of(c.question).notes, c.notes) << c.question;
}

TEST(RelationReading, ContextTagsAndValues) {
    const QuestionContext c = context_of("A 12 N push on the moon in a uniform field, 10^3 times, 4 more.");
    EXPECT_EQ(c.tags, (std::set<std::string>{"non_earth", "uniform_field", "force_stated"}));
    // A power such as 10^3 is no value the grammar of a value reads.
    ASSERT_EQ(c.values.size(), 2u);
    EXPECT_EQ(c.values[0].text, "12 N");
    EXPECT_EQ(c.values[1].text, "4");
    // A number without a unit is dimensionless and states no kind's tag, even of a dimensionless kind.
    EXPECT_EQ(context_of("a ratio of 4").tags, std::set<std::string>{});
}

TEST(RelationReading, AskedLabel) {
    const QuestionContext how_far = context_of("How far does the stone fall?");
    ASSERT_TRUE(how_far.asked_label.has_value());
    EXPECT_EQ(how_far.asked_label->kind, "length");
    EXPECT_EQ(how_far.asked_label->words, (std::vector<std::string>{"how", "far"}));
    EXPECT_TRUE(how_far.unmatched_words.empty());
    // The longer phrase wins over the shorter one inside it.
    const QuestionContext terminal = context_of("What is the terminal voltage?");
    EXPECT_EQ(terminal.asked_label->words, (std::vector<std::string>{"terminal", "voltage"}));
    // Two phrases of one length naming different quantities cancel; the words still count as covered.
    const QuestionContext both = context_of("What is the resistance voltage peak?");
    EXPECT_FALSE(both.asked_label.has_value());
    EXPECT_EQ(both.unmatched_words, (std::vector<std::string>{"peak", "voltage"}));
    EXPECT_FALSE(context_of("Is the resistance 5 ohm?").asked_label.has_value());
}

// Each field as JSON text; an empty message is not checked.
struct Asked {
    const char* question;
    const char* outcome;
    const char* capability;
    const char* inputs;
    const char* target;
    const char* message;
};

void expect_asked(const std::vector<Asked>& cases) {
    for (const Asked& c : cases) {
        const Json r = ask_question(pack(), c.question);
        EXPECT_EQ(field(r, "outcome"), c.outcome) << c.question << "\n" << r.dump();
        EXPECT_EQ(field(r, "capability"), c.capability) << c.question;
        EXPECT_EQ(field(r, "inputs"), c.inputs) << c.question;
        EXPECT_EQ(field(r, "target"), c.target) << c.question;
        if (*c.message) {
            EXPECT_EQ(field(r, "message"), c.message) << c.question;
        }
    }
}

TEST(RelationReading, CompleteReadingsAreComputed) {
    expect_asked({
        {"What is the resistance when the voltage across the resistor is 10 V and the current through the resistor "
         "is 2 A?",
         R"("SOLVED")", R"("ohms_law")", R"({"V":"10 V","I":"2 A"})", R"("R")", R"("Ohm's law.")"},
        // "dropped" implies the acceleration due to gravity.
        {"How far does a stone fall in 2 s when dropped in a uniform field?", R"("SOLVED")", R"("free_fall")",
         R"({"g":"9.80665 m/s^2","t":"2 s"})", R"("h")", R"("Free fall.")"},
        // "at rest" implies a speed of 0 for the first speed symbol nothing else has bound.
        {"How much kinetic energy does a 4 kg mass at rest have?", R"("SOLVED")", R"("kinetic_energy")",
         R"({"m":"4 kg","v":"0.0 m/s"})", R"("E")", R"("Kinetic energy.")"},
        // A symbol with a default needs no value.
        {"How far does a stone fall in 2 s in a uniform field?", R"("SOLVED")", R"("free_fall")", R"({"t":"2 s"})",
         R"("h")", ""},
        // Values of one dimension go to the symbols their nearby words name.
        {"What is the difference, with the first voltage at 5 V and the second voltage at 3 V?", R"("SOLVED")",
         R"("difference")", R"({"a":"5 V","b":"3 V"})", R"("d")", ""},
        // A complete reading is computed; the engine's own outcome stands.
        {"How fast does a 4 kg mass move with 8 J of kinetic energy?", R"("AMBIGUOUS")", R"("kinetic_energy")",
         R"({"E":"8 J","m":"4 kg"})", R"("v")",
         R"("Kinetic energy: these inputs allow 2 values of velocity (v): 2 m/s, -2 m/s. The formula alone cannot )"
         R"(choose between them; use a capability or a condition that tells them apart.")"},
    });
    const Json r = ask_question(pack(), "How far does a stone fall in 2 s when dropped in a uniform field?");
    EXPECT_EQ(field(r, "kind"), R"("formula")");
    EXPECT_EQ(field(r, "request"), R"({"key":"free_fall","inputs":{"g":"9.80665 m/s^2","t":"2 s"},"target":"h"})");
    EXPECT_EQ(field(*r.find("answer"), "value"), "19.6133");
}

TEST(RelationReading, IncompleteReadingsSayWhy) {
    expect_asked({
        {"What is the resistance when the voltage across the resistor is 10 V?", R"("NEEDS_INPUT")", R"("ohms_law")",
         R"({"V":"10 V"})", R"("R")",
         R"("This looks like Ohm's law, but the question could not be read completely (it needs: I). Check the )"
         R"(inputs and solve it from the form.")"},
        {"How far does a stone fall in 2 s when dropped?", R"("NEEDS_INPUT")", R"("free_fall")",
         R"({"g":"9.80665 m/s^2","t":"2 s"})", R"("h")",
         R"("This looks like Free fall, but the question could not be read completely (the situation 'uniform )"
         R"(field' is not stated). Check the inputs and solve it from the form.")"},
        // A stated situation overrules a default.
        {"How far does a stone fall in 2 s on the moon in a uniform field?", R"("NEEDS_INPUT")", R"("free_fall")",
         R"({"t":"2 s"})", R"("h")",
         R"("This looks like Free fall, but the question could not be read completely (it needs: g). Check the )"
         R"(inputs and solve it from the form.")"},
        {"What is the maximum resistance when the voltage across the resistor is 10 V and the current through the "
         "resistor is 2 A?",
         R"("NEEDS_INPUT")", R"("ohms_law")", R"({"V":"10 V","I":"2 A"})", R"("R")",
         R"("This looks like Ohm's law, but the question could not be read completely (the asked 'maximum' is not )"
         R"(part of resistance). Check the inputs and solve it from the form.")"},
        // A value written with a character the reader does not know is no stated value.
        {"What is the resistance when the voltage across the resistor is 10 V and the current through the resistor "
         "is \u00b12 A?",
         R"("NEEDS_INPUT")", R"("ohms_law")", R"({"V":"10 V"})", R"("R")",
         R"("This looks like Ohm's law, but the question could not be read completely (it needs: I; '±2' is )"
         R"(written with '±' (U+00B1), which this reader does not read). Check the inputs and solve it from the )"
         R"(form.")"},
        {"How fast does a 4 kg mass move with 8 J of kinetic energy as it decelerates?", R"("NEEDS_INPUT")",
         R"("kinetic_energy")", R"({"E":"8 J","m":"4 kg"})", R"("v")",
         R"("This looks like Kinetic energy, but the question could not be read completely (the wording )"
         R"('decelerat' is not read by this reader). Check the inputs and solve it from the form.")"},
    });
}

// Notes on wording the reader does not read reach the procedure readings too; the
// other notes only the relation readings and the out-of-scope message.
TEST(RelationReading, WordingNotesDoubtProcedureReadings) {
    expect_asked({
        {"What is the power taken by the load when the voltage is 2 V and the current is 3 A?", R"("SOLVED")",
         R"("electric_power")", R"({"V":"2 V","I":"3 A"})", R"("P")", R"("Electric power.")"},
        {"What is the power taken by the load over one period when the voltage is 2 V and the current is 3 A?",
         R"("NEEDS_INPUT")", R"("electric_power")", R"({"V":"2 V","I":"3 A"})", R"("P")",
         R"("This looks like Electric power, but the question could not be read completely (the wording 'period' )"
         R"(is not read by this reader). Check the inputs and solve it from the form.")"},
    });
}

TEST(RelationReading, NoReading) {
    expect_asked({
        // An excluded situation removes the relation.
        {"How far does a stone fall in 2 s when thrown up in a uniform field?", R"("OUT_OF_SCOPE")", "null", "{}",
         "null", R"("No capability of this model reads this question. Search the capabilities, or use a documented )"
                 R"(example.")"},
        {"Is the resistance 5 ohm?", R"("OUT_OF_SCOPE")", "null", "{}", "null",
         R"("No capability of this model reads this question (the asked quantity is not named). Search the )"
         R"(capabilities, or use a documented example.")"},
        // Two voltages that nothing near them tells apart.
        {"What is the difference between 5 V and 3 V?", R"("OUT_OF_SCOPE")", "null", "{}", "null", ""},
        // A value is paired only when it beats every other score of its symbol, paired or not: "difference"
        // names both voltages, so the first value claims the second voltage too strongly.
        {"What is the difference when the first voltage is 5 V and the second voltage is 3 V?", R"("OUT_OF_SCOPE")",
         "null", "{}", "null", ""},
    });
}

}  // namespace
}  // namespace vo::ask
