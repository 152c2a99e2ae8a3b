// The asked result is one the asked words name. A word that a result's
// description uses only for another quantity ("peak" of "peak over rms") does
// not name that result: a question asking for that other quantity, which no
// output gives, is declined without a result put in its place.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ask_support.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/json.h"

namespace ee::asked_words_test {
namespace {

using ask_test::answered_value;
using ask_test::text_field;

struct Wave {
    const char* shape;
    double k;  // the mean square of the unit wave about its average
};

const std::vector<Wave> kWaves = {{"sine", 0.5}, {"square", 1.0}, {"triangle", 1.0 / 3.0}, {"sawtooth", 1.0 / 3.0}};
const std::vector<double> kAmplitudes = {0.5, 4, 10, 230};
const std::vector<double> kOffsets = {0, 1, 2.5, 12};

// What a wave of amplitude `a` about the average `offset` gives.
double rms(const Wave& w, double a, double offset) { return std::sqrt(offset * offset + w.k * a * a); }
double peak(double a, double offset) { return std::abs(offset) + a; }

struct AskedRow {
    std::string asked;
    // The output that answers it with its exact value, or none when no
    // output of the capability is what it asks.
    std::optional<std::string> output;
    double (*exact)(const Wave&, double, double);
};

const std::vector<AskedRow> kAskedRows = {
    {"What is its peak-to-peak value?", std::nullopt, nullptr},
    {"What is its peak value?", std::nullopt, nullptr},
    {"Find its peak.", std::nullopt, nullptr},
    {"What is the peak-to-peak voltage?", std::nullopt, nullptr},
    {"What is its crest factor?", "crest_factor",
     [](const Wave& w, double a, double offset) { return peak(a, offset) / rms(w, a, offset); }},
    {"What is its rms value?", "rms", [](const Wave& w, double a, double offset) { return rms(w, a, offset); }},
    {"Find the rms value of the AC part.", "ac_rms",
     [](const Wave& w, double a, double) { return std::sqrt(w.k) * a; }},
    {"What is its average value?", "average", [](const Wave&, double, double offset) { return offset; }},
};

// What is wrong with the reading of one question; empty when it holds.
std::string faults(const vo::Json& r, const std::optional<std::string>& output, std::optional<double> exact) {
    std::string found;
    const std::string target = text_field(r, "target");
    if (!output) {
        if (text_field(r, "outcome") == "SOLVED") found += " answered as " + target + ";";
        if (!target.empty()) found += " target " + target + ";";
        // The card names no result the question does not ask.
        if (text_field(r, "message").find("crest_factor") != std::string::npos) found += " card names crest_factor;";
        return found;
    }
    if (target != *output) found += " target '" + target + "';";
    const std::optional<double> got = answered_value(r, *output);
    if (!got || std::abs(*got - *exact) > 1e-9 * std::max(1.0, std::abs(*exact)))
        found += " answers " + (got ? fmt::format("{}", *got) : std::string("nothing")) + ";";
    return found;
}

TEST(AskAskedWords, AWaveIsAskedOnlyForWhatItsResultsAre) {
    std::size_t wrong = 0;
    for (const Wave& w : kWaves)
        for (double a : kAmplitudes)
            for (double offset : kOffsets)
                for (const AskedRow& row : kAskedRows) {
                    const std::string q = fmt::format("A {} wave has amplitude = {} V and offset = {} V. {}", w.shape,
                                                      a, offset, row.asked);
                    const vo::Json r = vo::ask_question(model(), q);
                    const std::string found =
                        faults(r, row.output, row.exact ? std::optional(row.exact(w, a, offset)) : std::nullopt);
                    if (found.empty()) continue;
                    if (++wrong <= 20) ADD_FAILURE() << q << "\n" << found << "\n" << text_field(r, "message");
                }
    EXPECT_EQ(wrong, 0u);
}

// A ratio is named whole, also when the asked words stop at its stroke; a
// word of another quantity in a description ("Vout" of "|Vout/Vin|" and of
// "phase of Vout relative to Vin", "truth-table" of "the variables in
// truth-table order") names neither result.
TEST(AskAskedWords, OtherCapabilitiesNameTheirResultsWhole) {
    struct Row {
        std::string question;
        std::optional<std::string> output;
        std::optional<double> exact;
        std::string outcome;
    };
    const std::vector<Row> rows = {
        {"A transformer has Np = 500, Ns = 50, Vp = 230 V, RL = 10 ohm. What is Np/Ns?", "turns_ratio", 10.0,
         "SOLVED"},
        {"A transformer has Np = 120, Ns = 480, Vp = 230 V, RL = 10 ohm. What is the turns ratio?", "turns_ratio",
         0.25, "SOLVED"},
        {"An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 2 kHz. What is Vout?", std::nullopt, std::nullopt,
         "NEEDS_INPUT"},
        {"Find the truth table and a minimal sum of products of A·B + A·B' + A'·B.", std::nullopt, std::nullopt,
         "SOLVED"},
    };
    for (const Row& row : rows) {
        const vo::Json r = vo::ask_question(model(), row.question);
        EXPECT_EQ(text_field(r, "outcome"), row.outcome) << row.question << "\n" << text_field(r, "message");
        EXPECT_EQ(text_field(r, "target"), row.output.value_or("")) << row.question;
        if (row.exact) {
            const std::optional<double> got = answered_value(r, *row.output);
            ASSERT_TRUE(got.has_value()) << row.question;
            EXPECT_NEAR(*got, *row.exact, 1e-12 * *row.exact) << row.question;
        }
    }
}

// The judge fails on a reading that takes the crest factor for the peak.
TEST(AskAskedWords, TheJudgeFindsAResultPutInPlaceOfTheAskedOne) {
    const vo::Json r =
        vo::ask_question(model(), "A sine wave has amplitude = 10 V and offset = 0 V. What is its crest factor?");
    EXPECT_NE(faults(r, std::nullopt, std::nullopt), "");
    EXPECT_NE(faults(r, "crest_factor", 20.0), "");
    EXPECT_EQ(faults(r, "crest_factor", std::sqrt(2.0)), "");
}

}  // namespace
}  // namespace ee::asked_words_test
