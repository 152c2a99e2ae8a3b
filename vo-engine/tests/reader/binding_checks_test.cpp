#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding.h"
#include "search_index.h"
#include "search_words.h"
#include "shipped_pack.h"
#include "vo/engine.h"
#include "vo/pack.h"

namespace {

using namespace vo::ask;
using Doubts = std::vector<std::string>;

const vo::Capability& procedure(std::string_view key) {
    const vo::Capability* cap = vo::find_capability(pack_engine().procedures, key);
    EXPECT_NE(cap, nullptr) << key;
    return *cap;
}

// An amplifier whose outputs differ by their modifiers.
vo::Capability amplifier(std::string primary = "Vout") {
    vo::Capability cap;
    cap.key = "test_amplifier";
    cap.name = "Test amplifier";
    cap.topic = "amplifiers";
    cap.keywords = {"gain"};
    cap.primary = std::move(primary);
    for (auto [symbol, meaning] : {std::pair{"Vin", "the input voltage"}, std::pair{"RL", "load resistance"}}) {
        vo::InputSpec in;
        in.symbol = symbol;
        in.meaning = meaning;
        cap.inputs.push_back(in);
    }
    for (auto [symbol, meaning] : {std::pair{"Vout", "output voltage"}, std::pair{"Ipk", "peak current"},
                                   std::pair{"P", "half-power frequency"}}) {
        vo::OutputSpec out;
        out.symbol = symbol;
        out.meaning = meaning;
        cap.outputs.push_back(out);
    }
    return cap;
}

TEST(AskedResult, TargetAndTheWordsThatSingleItOut) {
    struct Case { std::string_view question; std::optional<std::string> target; Doubts doubts; };
    const std::vector<Case> cases = {
        {"What is the output voltage?", "Vout", {}},
        {"What is the peak current?", "Ipk", {}},
        // "peak" tells this output from other currents, and the question does not say it.
        {"What is the current?", "Ipk", {"the result is the 'peak' one, which the question does not say"}},
        {"What is the torque?", std::nullopt, {"the question does not name a result this capability gives"}},
    };
    for (const Case& c : cases) {
        Reading r = new_reading("test_amplifier");
        check_asked_result(r, amplifier(), tokenize_question(c.question));
        EXPECT_EQ(r.target, c.target) << c.question;
        EXPECT_EQ(r.doubts, c.doubts) << c.question;
    }
}

TEST(AskedQuantity, FitAndDoubtsOfTheAskedPhrase) {
    struct Case { std::string_view question; std::optional<std::string> target; std::string primary; float fit;
                  Doubts doubts; };
    const std::vector<Case> cases = {
        {"What is the output voltage?", "Vout", "Vout", 3.5f, {}},
        {"What is the output voltage?", "Vout", "Ipk", 2.0f, {}},
        // The primary output alone is worth 1.5.
        {"Find it.", "Vout", "Vout", 1.5f, {}},
        // A question that asks whether names no quantity, and its card says so.
        {"Is the bridge balanced?", "Vout", "Vout", 0.0f, {"the question asks yes or no, which this reader does not answer"}},
        {"Is the bridge balanced", "Vout", "Vout", 0.0f, {"the question does not say which quantity it asks for"}},
        // "input" is a word of this capability (of its input Vin), not of the result read.
        {"What is the input voltage?", "Vout", "Vout", 2.5f,
         {"the asked quantity is the input Vin", "the asked 'input' is not a word of the result Vout"}},
        {"What is V?", std::nullopt, "Vout", 0.0f, {"the asked quantity is written as the symbol 'V'"}},
        {"What is the torque?", std::nullopt, "Vout", 0.0f, {"the asked 'torque' is not a word of this capability"}},
        // Doubts quote the asked word as written, not the form it was compared in.
        {"What are the Torques?", std::nullopt, "Vout", 0.0f, {"the asked 'Torques' is not a word of this capability"}},
        // A hyphenated word passes when each of its pieces does.
        {"What is the output-voltage?", "Vout", "Vout", 1.5f, {}},
        // Qualifier words may be any word of the inputs and outputs.
        {"What is the output voltage in the load?", "Vout", "Vout", 3.5f, {}},
        {"What is the output voltage in the motor?", "Vout", "Vout", 3.5f,
         {"the question asks about a result of 'motor', which this capability does not name"}},
        {"What is the output voltage in the Motors?", "Vout", "Vout", 3.5f,
         {"the question asks about a result of 'Motors', which this capability does not name"}},
    };
    for (const Case& c : cases) {
        Reading r = new_reading("test_amplifier");
        r.target = c.target;
        check_asked_quantity(r, amplifier(c.primary), tokenize_question(c.question));
        EXPECT_EQ(r.fit, c.fit) << c.question;
        EXPECT_EQ(r.doubts, c.doubts) << c.question;
    }
}

TEST(ForeignWords, WordsThisCapabilityNeverUses) {
    struct Case { std::string_view key, question; Doubts doubts; };
    const std::vector<Case> cases = {
        {"voltage_divider", "What is the RMS voltage?",
         {"the question asks about 'RMS', which this capability does not mention"}},
        // Capitals the model does not know are never reported.
        {"voltage_divider", "What is the XQZW voltage?", {}},
        {"inductor_energy", "What is the ratio of the two energies?",
         {"the question asks about 'ratio', which this capability does not mention"}},
        {"inductor_energy", "What is V/I?", {"the question asks about '/', which this capability does not mention"}},
        // A sign inside a unit is no operator.
        {"lead_compensator", "What is the maximum phase lead at 10 rad/s?", {}},
        {"lead_compensator", "What is the maximum phase lead in rad/s?", {}},
        {"dc_motor", "What is the steady-state speed of a DC motor with a load of 0.02 N*m?", {}},
        // The unit of a stated value is part of the value, in either rule.
        {"inductor_energy", "What is the energy stored in an inductance of 50 uH carrying a current of 2 mA?", {}},
        {"inductor_energy", "What is the energy of 2 uH?", {}},
        {"voltage_divider", "What is the output voltage with 12 V across 16 VA?", {}},
        // The same word with no number before it is still asked about.
        {"inductor_energy", "What is the energy in uH?",
         {"the question asks about 'uH', which this capability does not mention"}},
    };
    const auto index = ask_index(pack_engine());
    for (const Case& c : cases) {
        Reading r = new_reading(std::string(c.key));
        check_foreign_words(r, procedure(c.key), *index, tokenize_question(c.question));
        EXPECT_EQ(r.doubts, c.doubts) << c.question;
    }
}

TEST(SiblingCapabilities, TheQuestionMustSayWhatTellsThemApart) {
    struct Case { std::string_view key, question; Doubts doubts; };
    const std::vector<Case> cases = {
        {"series_resistance", "Find the equivalent resistance of 10 ohm, 20 ohm and 30 ohm resistors in series.", {}},
        // Name words are compared in their normal form ("series" is "sery") but quoted as the name writes them.
        {"series_resistance", "Find the equivalent resistance of 10 ohm, 20 ohm and 30 ohm resistors.",
         {"the question does not say 'series', which tells this capability from Equivalent resistance of resistors in "
          "parallel"}},
        // A capability without siblings is never doubted.
        {"inductor_energy", "Find the energy.", {}},
    };
    const auto index = ask_index(pack_engine());
    for (const Case& c : cases) {
        Reading r = new_reading(std::string(c.key));
        check_siblings(r, pack_engine(), procedure(c.key), *index, tokenize_question(c.question));
        EXPECT_EQ(r.doubts, c.doubts) << c.question;
    }
}

}  // namespace
