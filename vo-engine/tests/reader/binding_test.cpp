/*
 * Runs the whole binding of a question to a given capability and checks the finished reading:
 * bound inputs, needed inputs, doubts and unread count. A small pack written in the file supplies
 * the capabilities, so the expected texts depend only on the wording found here. Each question is
 * tokenized and bound through one helper, and the bound inputs are compared as JSON text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ask_values.h"
#include "binding.h"
#include "search_index.h"
#include "search_words.h"
#include "vo/engine.h"
#include "vo/pack.h"

namespace {

using namespace vo::ask;
using Words = std::vector<std::string>;

// The meanings are part of the tests: doubts quote their words, and "load" and "sample" are there
// to be mentioned by a question. An input without a "required" field is required, so the divider
// needs Vin, R1 and R2, while the amplifier needs nothing.
constexpr std::string_view kPack = R"pack({
  "kinds": {
    "voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"},
    "resistance": {"dim": ["1", "2", "-3", "-2"], "unit": "ohm"}
  },
  "relations": [],
  "procedures": [
    {"key": "divider", "name": "Loaded divider", "method": "", "primary": "Vout",
     "inputs": [{"symbol": "Vin", "kind": "voltage", "type": "number", "meaning": "input voltage"},
                {"symbol": "R1", "kind": "resistance", "type": "number", "meaning": "top resistor"},
                {"symbol": "R2", "kind": "resistance", "type": "number", "meaning": "bottom resistor"},
                {"symbol": "RL", "kind": "resistance", "type": "number", "meaning": "load resistance", "required": false},
                {"symbol": "mode", "kind": "number", "type": "choice", "meaning": "load mode",
                 "choices": ["open", "shorted"], "required": false},
                {"symbol": "S", "kind": "number", "type": "integer", "meaning": "sample count", "required": false}],
     "outputs": [{"symbol": "Vout", "kind": "voltage", "meaning": "output voltage"}]},
    {"key": "amplifier", "name": "Gain stage", "method": "", "primary": "G",
     "inputs": [{"symbol": "g", "kind": "number", "type": "number", "meaning": "bias trim", "required": false}],
     "outputs": [{"symbol": "G", "kind": "number", "meaning": "gain"}]}
  ]
})pack";

// The pack is loaded on the first call and then shared, so pointers into its procedures stay valid
// from one reading to the next.
const vo::Engine& engine() {
    static const vo::Engine e = *vo::load_pack(kPack);
    return e;
}

// The key has to be one that kPack defines, because the capability found is dereferenced at once.
Reading read_with(std::string_view key, std::string_view question) {
    const auto index = ask_index(engine());
    return bind_question_values(engine(), *index, *vo::find_capability(engine().procedures, key),
                                tokenize_question(question));
}

// Writes the inputs in the order the reading holds them, so a comparison checks order as well as
// values. A reading with no bound input gives "{}".
std::string inputs_of(const Reading& r) {
    vo::Json out = vo::Json::object();
    for (const vo::Input& in : r.inputs) out.set(in.name, input_value_to_json(in.value));
    return out.dump();
}

TEST(ValueBinding, ReadsTheStepsInOrder) {
    struct Case { std::string_view why, key, question, inputs; Words needs, doubts; std::uint64_t unread; };
    // In the third case "top resistor" describes R1, but R1 = 10 kohm is stated outright and keeps
    // that input. The 47 kohm is left over and goes to R2, the only required resistance still
    // open. The result lists Vin first although the question gives it last: inputs follow the
    // capability, not the question.
    const std::vector<Case> cases = {
        {"fewer than 3 tokens and no value: every required input is needed, in input order", "divider", "divider",
         "{}", {"Vin", "R1", "R2"}, {"the result is the 'output' one, which the question does not say"}, 0},
        {"a capability whose inputs are all optional needs nothing", "amplifier", "What is the gain?", "{}", {}, {}, 0},
        {"a stated value keeps its input, the number step takes what is left", "divider",
         "What is the output voltage with a top resistor of 47 kohm, R1 = 10 kohm and Vin = 5 V?",
         R"({"Vin":"5 V","R1":"10 kohm","R2":"47 kohm"})", {}, {}, 0},
        {"an optional input the question names by a rare word but gives no value", "divider",
         "What is the output voltage when Vin = 5 V, R1 = 1 kohm, R2 = 2 kohm and a load is on?",
         R"({"Vin":"5 V","R1":"1 kohm","R2":"2 kohm"})", {},
         {"the question mentions 'load' of the optional input RL, which is not read"}, 0},
        {"a dataset word of an optional meaning is never such a mention", "divider",
         "What is the output voltage when Vin = 5 V, R1 = 1 kohm, R2 = 2 kohm in this sample?",
         R"({"Vin":"5 V","R1":"1 kohm","R2":"2 kohm"})", {}, {}, 0},
    };
    for (const Case& c : cases) {
        const Reading r = read_with(c.key, c.question);
        EXPECT_EQ(r.key, c.key) << c.why;
        EXPECT_EQ(inputs_of(r), c.inputs) << c.why;
        EXPECT_EQ(r.needs, c.needs) << c.why;
        EXPECT_EQ(r.doubts, c.doubts) << c.why;
        EXPECT_EQ(r.unread, c.unread) << c.why;
        // Only the ask entry scores a reading.
        EXPECT_EQ(r.score, 0.0f) << c.why;
    }
}

// Compares two readings with each other rather than with fixed values, so it fails if the first
// call leaves something behind in the shared engine or index that changes the second.
TEST(ValueBinding, TheSameQuestionReadsTheSame) {
    const std::string_view q = "Find the output voltage of a loaded divider: 12 V across 1 kohm and 2 kohm, load open.";
    const Reading a = read_with("divider", q);
    const Reading b = read_with("divider", q);
    EXPECT_EQ(inputs_of(a), inputs_of(b));
    EXPECT_EQ(a.needs, b.needs);
    EXPECT_EQ(a.doubts, b.doubts);
    EXPECT_EQ(a.unread, b.unread);
    EXPECT_EQ(a.target, b.target);
    // Exact equality is fair for this float, since both calls start from the same text and
    // capability.
    EXPECT_EQ(a.fit, b.fit);
}

}  // namespace
