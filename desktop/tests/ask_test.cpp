// Questions in words on the desktop side: the reader's object turned into a
// reading or a failure, and the split of a read value into number and unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "ask.h"
#include "compute.h"
#include "data.h"
#include "layout.h"
#include "spawns.h"
#include "vo/json.h"
#include "vo/utf8.h"

namespace tembro {
namespace {

TEST(SplitNumberAndUnit, NumberThenBlankThenUnit) {
    struct Case { std::string_view text, value, unit; };
    const std::vector<Case> cases = {
        {"4 m/s", "4", "m/s"}, {"-1.5e3 V", "-1.5e3", "V"}, {"4m/s", "4m/s", ""}, {"12", "12", ""},
        {"1e V", "1e V", ""},  {"+ 5", "+ 5", ""},          {"", "", ""},         {". V", ". V", ""},
        {"2.5e-3  mA", "2.5e-3", "mA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_number_and_unit(c.text), (std::pair<std::string, std::string>{c.value, c.unit})) << c.text;
}

QuestionServices fake(std::string_view answer, std::string_view search = "[]") {
    QuestionServices s;
    s.ask = [a = std::string(answer)](std::string_view) { return *vo::parse_json(a); };
    s.search_json = [t = std::string(search)](std::string_view, std::size_t) { return t; };
    s.search_hits = [](std::string_view, std::size_t n) {
        std::vector<HitRow> rows;
        for (std::size_t i = 0; i < 8 && i < n; ++i) rows.push_back(make_hit_row("m", "hit" + std::to_string(i), "", 0, ""));
        return rows;
    };
    return s;
}

TEST(ReadQuestion, ReadingFromTheReaderObject) {
    const auto result = read_question_with(
        fake(R"({"capability":"diode_circuit","name":"Diode","request":{"key":"diode_circuit","inputs":{
              "Vs":"5 V","n":1,"ok":true,"none":null,"list":[1,"a",2.5],"deep":[[1]]},"target":"I"},
              "alternatives":[{"capability":"diode_circuit"},{"capability":"a"},{"capability":"a"},{"capability":7}],
              "outcome":"SOLVED","message":"Diode.","answer":{}})",
             R"([{"key":"other","score":9},{"key":"diode_circuit","score":1.25}])"),
        "  a question  ");
    const auto* r = std::get_if<QuestionReading>(&result);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->capability.key, "diode_circuit");
    EXPECT_FLOAT_EQ(r->capability.score, 1.25f);
    std::vector<std::string> read;
    for (const ReadInput& in : r->inputs) read.push_back(in.name + "=" + in.value + "|" + in.unit);
    EXPECT_EQ(read, (std::vector<std::string>{"Vs=5|V", "n=1|", "ok=true|", "none=|", "list=1, a, 2.5|",
                                              "deep=[[1]]|"}));
    EXPECT_EQ(r->target, "I");
    // The read capability itself and repeats are not offered again.
    ASSERT_EQ(r->alternatives.size(), 1u);
    EXPECT_EQ(r->alternatives[0].key, "a");
    EXPECT_TRUE(r->answered);
    EXPECT_EQ(r->question, "a question");
}

TEST(ReadQuestion, AmbiguousReadingIsNotAnswered) {
    const auto result = read_question_with(
        fake(R"({"capability":"k","outcome":"AMBIGUOUS","message":"m","answer":{}})"), "q");
    ASSERT_TRUE(std::holds_alternative<QuestionReading>(result));
    EXPECT_FALSE(std::get<QuestionReading>(result).answered);
}

TEST(ReadQuestion, Failures) {
    struct Case { std::string_view answer; std::string message; std::vector<std::string> offered; };
    const std::string nobody =
        "No model reads this question. Try other words, use a worked example's wording, or search on the left.";
    const std::vector<Case> cases = {
        // Without alternatives the first six search hits are offered.
        {R"({"outcome":"OUT_OF_SCOPE","capability":null,"message":"reader's own"})", nobody,
         {"hit0", "hit1", "hit2", "hit3", "hit4", "hit5"}},
        {R"({"outcome":"AMBIGUOUS","capability":null,"message":"Choose one.","alternatives":[{"capability":"a"},{"capability":"a"}]})",
         "Choose one.", {"a", "a"}},
        {R"({"outcome":"AMBIGUOUS","capability":null,"message":""})", nobody,
         {"hit0", "hit1", "hit2", "hit3", "hit4", "hit5"}},
    };
    for (const Case& c : cases) {
        const auto result = read_question_with(fake(c.answer), "q");
        const auto* f = std::get_if<QuestionFailure>(&result);
        ASSERT_NE(f, nullptr) << c.answer;
        EXPECT_EQ(f->message, c.message);
        EXPECT_EQ(f->question, "q");
        std::vector<std::string> keys;
        for (const HitRow& row : f->suggestions) keys.push_back(row.key);
        EXPECT_EQ(keys, c.offered) << c.answer;
    }
    const auto blank = read_question_with(fake("{}"), " \t ");
    EXPECT_EQ(std::get<QuestionFailure>(blank).message, "Type a question, e.g. one of the worked examples.");
}

TEST(ReadQuestion, WorkedExampleOfTheModelIsAnswered) {
    const auto result = read_question("Find the energy stored in an inductor with L = 80 mH, I = 2 A.");
    const auto* r = std::get_if<QuestionReading>(&result);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->capability.key, "inductor_energy");
    EXPECT_EQ(r->outcome, "SOLVED");
    EXPECT_TRUE(r->answered);
    std::vector<std::string> read;
    for (const ReadInput& in : r->inputs) read.push_back(in.name + "=" + in.value + "|" + in.unit);
    // In the order of the documented inputs, with the units as typed.
    EXPECT_EQ(read, (std::vector<std::string>{"I=2|A", "L=80|mH"}));
}

TEST(ReadQuestion, TheQuestionBoxHintsAreQuestionsTheReaderAnswers) {
    const std::vector<std::string> questions = ask_hint_questions(model_index_for(kModelId));
    ASSERT_GE(questions.size(), 2u);
    for (const std::string& q : questions) {
        const auto result = read_question(q);
        const auto* r = std::get_if<QuestionReading>(&result);
        ASSERT_NE(r, nullptr) << q;
        EXPECT_EQ(r->outcome, "SOLVED") << q;
        EXPECT_TRUE(r->answered) << q;
        EXPECT_TRUE(r->needs.empty()) << q;
        EXPECT_FALSE(r->inputs.empty()) << q;
    }
    EXPECT_EQ(ask_hint(nullptr, 1000.0f, [](std::string_view t) { return static_cast<float>(t.size()); }), "Ask in words");
}

// Whatever the room, the hint is a whole documented question: the longest
// that fits, led by "Ask in words" where that fits too, never cut.
TEST(ReadQuestion, TheQuestionBoxHintIsWholeInEveryRoom) {
    const ModelIndex* index = model_index_for(kModelId);
    const std::vector<std::string> questions = ask_hint_questions(index);
    ASSERT_FALSE(questions.empty());
    const auto chars = [](std::string_view t) { return static_cast<float>(vo::text::char_count(t)); };
    std::size_t shortest = SIZE_MAX;
    for (const std::string& q : questions) shortest = std::min(shortest, vo::text::char_count(q));
    for (float room = static_cast<float>(shortest + 5); room < 120.0f; room += 1.0f) {
        const std::string hint = ask_hint(index, room, chars);
        EXPECT_LE(chars(hint), room) << hint;
        const std::string_view question =
            hint.starts_with("Ask in words, e.g. ") ? std::string_view(hint).substr(19) : std::string_view(hint).substr(5);
        EXPECT_NE(std::find(questions.begin(), questions.end(), question), questions.end()) << hint;
    }
    EXPECT_EQ(ask_hint(index, 200.0f, chars), "Ask in words, e.g. " + questions.front());
}

QuestionReading reading_of(std::string key, std::vector<ReadInput> inputs) {
    QuestionReading r;
    r.capability = make_hit_row(kModelId, key, "", 0.0f, "");
    r.inputs = std::move(inputs);
    return r;
}

std::vector<std::string> rows_of(const App& app) {
    std::vector<std::string> rows;
    for (const InputRow& row : capability_page(app)->form.rows) rows.push_back(row.symbol + "=" + row.value + "|" + row.unit);
    return rows;
}

TEST(OpenWithReading, AnsweredReadingFillsAndComputes) {
    Spawns spawns;
    App app;
    app.ask_reading = reading_of("inductor_energy", {{"L", "80", "mH"}, {"I", "2", ""}});
    app.ask_reading->answered = true;
    open_with_reading(app, spawns.host(), kModelId, "inductor_energy");
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(rows_of(app), (std::vector<std::string>{"L=80|mH", "I=2|"}));
    EXPECT_EQ(app.request_serial, 1u);
    EXPECT_FALSE(app.focus_input);
    EXPECT_EQ(app.reading_target, (CapRef{"electrical_engineering", "inductor_energy"}));
}

TEST(OpenWithReading, ReadingThatNeedsInputFocusesTheFirstNeed) {
    Spawns spawns;
    App app;
    app.ask_reading = reading_of("inductor_energy", {{"L", "80", "mH"}});
    app.ask_reading->needs = {"I"};
    app.ask_reading->outcome = "NEEDS_INPUT";
    open_with_reading(app, spawns.host(), kModelId, "inductor_energy");
    // A row the question did not give is emptied; nothing is computed.
    EXPECT_EQ(rows_of(app)[1].substr(0, 3), "I=|");
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_EQ(app.focus_input, "I");
}

TEST(OpenWithReading, SharingNoInputName) {
    Spawns spawns;
    App app;
    // Its own capability: the rows are emptied and the focus goes to the first required one.
    app.ask_reading = reading_of("inductor_energy", {{"zz", "1", ""}});
    open_with_reading(app, spawns.host(), kModelId, "inductor_energy");
    EXPECT_EQ(capability_page(app)->form.rows[0].value, "");
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_EQ(app.focus_input, "L");

    // Another capability: its worked example is not computed as if it
    // answered the question; the form is emptied, units kept, and its first
    // box has the keyboard.
    app.focus_input.reset();
    open_with_reading(app, spawns.host(), kModelId, "voltage_divider");
    EXPECT_EQ(rows_of(app), (std::vector<std::string>{"Vin=|V", "R1=|ohm", "R2=|ohm"}));
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_EQ(app.focus_input, "Vin");
    EXPECT_TRUE(capability_page(app)->takes_no_question_value);

    // One value of the question fits: the others are emptied and nothing
    // is computed until they are given, as before.
    app.ask_reading->inputs.push_back({"R2", "5", "kohm"});
    open_with_reading(app, spawns.host(), kModelId, "voltage_divider");
    EXPECT_EQ(rows_of(app), (std::vector<std::string>{"Vin=|V", "R1=|ohm", "R2=5|kohm"}));
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_EQ(app.focus_input, "Vin");
    EXPECT_FALSE(capability_page(app)->takes_no_question_value);
}

TEST(AskInWords, DocumentedQuestionOpensAndComputes) {
    Spawns spawns;
    App app;
    app.ask_text = "  Find the energy stored in an inductor with L = 80 mH, I = 2 A. ";
    ask_in_words(app, spawns.host());
    ASSERT_TRUE(app.ask_reading);
    EXPECT_FALSE(app.ask_failure);
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "inductor_energy");
    EXPECT_EQ(app.request_serial, 1u);
    // Typing on in the box without asking leaves the question that was read.
    app.ask_text = "hello";
    EXPECT_EQ(app.ask_reading->question, "Find the energy stored in an inductor with L = 80 mH, I = 2 A.");
}

TEST(AskInWords, AskOptionAtStartReadsTheQuestion) {
    Spawns spawns;
    LaunchOptions options;
    options.ask = "Find the energy stored in an inductor with L = 80 mH, I = 2 A.";
    options.open = "electrical_engineering/voltage_divider";
    const App app = make_app(options, true, spawns.host());
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "inductor_energy");
    EXPECT_EQ(app.ask_text, *options.ask);
}

// A value typed in a unit of a power of ten reaches the form as the quantity typed.
TEST(ReadQuestion, AValueInAPrefixedUnitIsTheQuantityTyped) {
    const auto result = read_question(
        "A MOSFET has kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V. Find the drain current.");
    const auto* r = std::get_if<QuestionReading>(&result);
    ASSERT_NE(r, nullptr);
    const auto kn =
        std::find_if(r->inputs.begin(), r->inputs.end(), [](const ReadInput& in) { return in.name == "kn"; });
    ASSERT_NE(kn, r->inputs.end());
    EXPECT_EQ(kn->value, "0.0002");
}

// A declined reading fills the form only with the values it read in full:
// resistors whose unit after their list is not read stay empty, with the
// focus on them, and nothing is computed.
TEST(AskInWords, ADeclinedReadingLeavesADoubtedValueEmpty) {
    Spawns spawns;
    App app;
    app.ask_text = "A summing amplifier has V = 1, 2, -0.5 V, R = 10, 20, 10 kohm and Rf = 100 kohm. Find the output "
                   "voltage.";
    ask_in_words(app, spawns.host());
    ASSERT_TRUE(app.ask_reading);
    EXPECT_EQ(app.ask_reading->outcome, "NEEDS_INPUT");
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "summing_amplifier");
    for (const InputRow& row : capability_page(app)->form.rows)
        EXPECT_EQ(row.value.empty(), row.symbol == "R") << row.symbol << "=" << row.value << "|" << row.unit;
    for (const ReadInput& in : app.ask_reading->inputs) EXPECT_NE(in.name, "R") << in.value;
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_EQ(app.focus_input, "R");
}

// An optional input the question states but the reader cannot place is
// needed on the form: its box is empty, takes the focus and does not invite
// leaving it empty for the default; an optional input nobody spoke of does.
TEST(AskInWords, AStatedOptionalInputIsNeededOnTheForm) {
    Spawns spawns;
    App app;
    app.ask_text = "What is the average value of a sawtooth wave with amplitude = 4 V sitting 1 V below zero?";
    ask_in_words(app, spawns.host());
    ASSERT_TRUE(app.ask_reading);
    EXPECT_EQ(app.ask_reading->outcome, "NEEDS_INPUT");
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "rms_waveform");
    for (const InputRow& row : capability_page(app)->form.rows) {
        if (row.symbol != "offset") continue;
        EXPECT_TRUE(row.value.empty()) << row.value;
        EXPECT_EQ(value_hint(row), "");
    }
    EXPECT_EQ(app.focus_input, "offset");
    EXPECT_EQ(app.request_serial, 0u);

    app.ask_text = "What is the average value of a sawtooth wave with amplitude = 4 V?";
    ask_in_words(app, spawns.host());
    ASSERT_NE(capability_page(app), nullptr);
    for (const InputRow& row : capability_page(app)->form.rows) {
        if (row.symbol != "offset") continue;
        EXPECT_EQ(value_hint(row), "leave empty for the default");
    }
}

// The value of an optional input the question states is needed for Compute
// too: left empty (or blank) it is missing, never its default, and its
// caption says it is needed; typed, it is computed. An optional input that
// no question speaks of keeps its default.
TEST(AskInWords, ANeededOptionalInputIsNeededForCompute) {
    struct Case {
        const char* question;
        const char* offset;  // typed into its box
        const char* outcome;
        const char* average;  // the answer's, when solved
    };
    const char* below = "What is the average value of a sawtooth wave with amplitude = 4 V sitting 1 V below zero?";
    const char* plain = "What is the average value of a sawtooth wave with amplitude = 4 V?";
    const Case cases[] = {
        {below, "", "MISSING_INPUT", ""},  {below, " \u00a0", "MISSING_INPUT", ""}, {below, "-1", "SOLVED", "-1"},
        {below, "-1000 mV", "SOLVED", "-1"}, {plain, "", "SOLVED", "0"},          {plain, "-1", "SOLVED", "-1"},
    };
    for (const Case& c : cases) {
        Spawns spawns;
        App app;
        app.ask_text = c.question;
        ask_in_words(app, spawns.host());
        ASSERT_NE(capability_page(app), nullptr) << c.question;
        InputForm& form = capability_page(app)->form;
        const auto offset = std::find_if(form.rows.begin(), form.rows.end(), [](const InputRow& r) { return r.symbol == "offset"; });
        ASSERT_NE(offset, form.rows.end());
        const bool needed = std::string_view(c.question) == below;
        EXPECT_EQ(input_caption(*offset), offset->meaning + (needed ? " (needed: the question gives it)" : " (optional)"));
        offset->value = c.offset;
        const ResultView view = run_compute(*find_model_entry(kModelId), form).view;
        SCOPED_TRACE(testing::Message() << c.question << " offset '" << c.offset << "'");
        EXPECT_EQ(view.outcome, c.outcome) << view.message;
        if (view.solved) {
            const auto average = std::find_if(view.rows.begin(), view.rows.end(), [](const ResultRow& r) { return r.name == "average"; });
            ASSERT_NE(average, view.rows.end());
            EXPECT_EQ(average->display, c.average);
        } else {
            EXPECT_EQ(view.message.rfind("offset: ", 0), 0u) << view.message;
            EXPECT_EQ(outcome_heading(view.outcome, view.message, form), "A value is missing");
        }
    }
}

// A question that asks for a result below the doubles is refused on the page
// as the reader refuses it, naming that result, whatever the capability; the
// same values asking for another result are answered on the page as by the
// reader, that result left out. The page computes what the worker would.
TEST(AskInWords, AnAskedResultBelowTheDoublesIsRefusedAsTheReaderRefusesIt) {
    struct Case {
        const char* question;
        const char* outcome;  // the reader's
    };
    const Case cases[] = {
        {"A second-order system has zeta = 0.999995 and wn = 2 rad/s. Find the percent overshoot.", "OUT_OF_SCOPE"},
        {"A second-order system has zeta = 0.999995 and wn = 2 rad/s. Find the settling time.", "SOLVED"},
        {"A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF is connected to a 12 V step. Find the loop "
         "current at t = 2000 s.",
         "OUT_OF_SCOPE"},
        {"A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF is connected to a 12 V step. Find the "
         "capacitor voltage at t = 2000 s.",
         "SOLVED"},
        {"An RC low-pass filter has R = 1 kohm and C = 100 nF. Find the gain in dB at f = 1e-200 Hz.", "OUT_OF_SCOPE"},
        {"An RC low-pass filter has R = 1 kohm and C = 100 nF. Find the phase at f = 1e-310 kHz.", "OUT_OF_SCOPE"},
    };
    for (const Case& c : cases) {
        Spawns spawns;
        App app;
        app.ask_text = c.question;
        ask_in_words(app, spawns.host());
        ASSERT_TRUE(app.ask_reading) << c.question;
        EXPECT_EQ(app.ask_reading->outcome, c.outcome) << c.question;
        const CapabilityPage* page = capability_page(app);
        ASSERT_NE(page, nullptr) << c.question;
        EXPECT_EQ(app.request_serial, 1u) << c.question;  // the page computes it
        const ResultView view = run_compute(*find_model_entry(kModelId), page->form).view;
        EXPECT_EQ(view.outcome, app.ask_reading->outcome) << c.question;
        if (view.solved)
            EXPECT_NE(view.message.find("is below the smallest normal double"), std::string::npos) << c.question;
        else
            EXPECT_EQ(view.message, app.ask_reading->message) << c.question;
        EXPECT_EQ(outcome_heading(view.outcome, view.message, page->form),
                  view.solved ? std::string_view("Answer") : kBelowDoublesHeading)
            << c.question;
    }
}

// The unit the reader hands back for a value it left out goes into that
// input's unit box, where it reads as a unit of the input's kind; anything
// else leaves the box as the form opened it.
TEST(OpenWithReading, ALeftOutValueKeepsTheUnitTheQuestionWrote) {
    const auto read = read_question_with(
        fake(R"({"capability":"voltage_divider","request":{"inputs":{"Vin":"8 V"}},"outcome":"NEEDS_INPUT",
                 "needs":["R1","R2"],"units":{"R1":" kohm ","R2":7,"Vin":"mV"},"message":"m"})"),
        "q");
    const auto* r = std::get_if<QuestionReading>(&read);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->units, (std::vector<std::pair<std::string, std::string>>{{"R1", "kohm"}, {"Vin", "mV"}}));

    struct Case { const char* key; const char* symbol; const char* unit; const char* box; };
    const Case cases[] = {
        {"voltage_divider", "R2", "kohm", "kohm"},  {"voltage_divider", "R2", "k\u03a9", "k\u03a9"},
        {"voltage_divider", "R2", "kV", "ohm"},     {"voltage_divider", "R2", "kohms!", "ohm"},
        {"voltage_divider", "R2", "", "ohm"},       {"voltage_divider", "Vin", "mV", "mV"},
        {"inductor_energy", "I", "mA", "mA"},       {"transformer", "Ns", "kohm", ""},
        {"transformer", "Ns", "%", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.symbol << " '" << c.unit << "'");
        Spawns spawns;
        App app;
        app.ask_reading = reading_of(c.key, {});
        app.ask_reading->needs = {c.symbol};
        app.ask_reading->units = {{c.symbol, c.unit}};
        open_with_reading(app, spawns.host(), kModelId, c.key);
        ASSERT_NE(capability_page(app), nullptr);
        for (const InputRow& row : capability_page(app)->form.rows) {
            EXPECT_EQ(row.value, "") << row.symbol;
            EXPECT_EQ(row.unit, row.symbol == c.symbol ? std::string(c.box) : row.example_unit) << row.symbol;
        }
    }
}

// A question whose value the reader leaves out, for any cause, opens with the
// unit the question wrote in that input's unit box: the number typed again
// is read in that unit, and Compute gives the closed form's answer for it.
// A unit the input cannot take leaves the box as the form opened it.
TEST(AskInWords, ANumberTypedAgainIsReadInTheQuestionsUnit) {
    const double pi = 3.141592653589793;
    struct Case {
        const char* question;
        const char* symbol;  // the input left out
        const char* unit;    // its unit box
        const char* output;
        std::function<double(double)> exact;  // the output for the number typed in that unit
    };
    const auto divider = [](double vin, double r1, double r2) { return vin * r2 / (r1 + r2); };
    const auto transient = [](double tau, double t) { return 10.0 - 10.0 * std::exp(-t / tau); };
    const auto resonance = [pi](double l, double c) { return 1.0 / (2.0 * pi * std::sqrt(l * c)); };
    const Case cases[] = {
        // A digit of another script.
        {"A voltage divider has Vin = 8 V, R1 = 1 kohm and R2 = \uff12 kohm. What is the output voltage?", "R2",
         "kohm", "Vout", [&](double x) { return divider(8.0, 1e3, x * 1e3); }},
        {"Find the resonance and bandwidth of a series RLC circuit with R = 10 ohm, L = \u0661\u0660 mH, C = 1 uF.",
         "L", "mH", "f0", [&](double x) { return resonance(x * 1e-3, 1e-6); }},
        {"Find the first-order transient value with V0 = 0 V, Vf = 10 V, tau = 1 ms, t = \u0968 ms.", "t", "ms", "v",
         [&](double x) { return transient(1e-3, x * 1e-3); }},
        // A blank inside the number, or a thousands separator.
        {"Find the energy stored in an inductor with L = 80 mH, I = 2 000 mA.", "I", "mA", "energy",
         [](double x) { return 0.5 * 0.08 * (x * 1e-3) * (x * 1e-3); }},
        {"Find the resonance and bandwidth of a series RLC circuit with R = 10 ohm, L = 10 mH, C = 1,000 nF.", "C",
         "nF", "f0", [&](double x) { return resonance(1e-2, x * 1e-9); }},
        // A hidden character.
        {"A voltage divider has Vin = 8\u2060000 mV, R1 = 1 kohm and R2 = 2 kohm. What is the output voltage?", "Vin",
         "mV", "Vout", [&](double x) { return divider(x * 1e-3, 1e3, 2e3); }},
        {"Find the first-order transient value with V0 = 0 V, Vf = 10 V, tau = 1\u200b ms, t = 2 ms.", "tau", "ms",
         "v", [&](double x) { return transient(x * 1e-3, 2e-3); }},
        {"Find the output of an op-amp integrator with R = 10 kohm, C = 1\u00ad uF, Vin = 0.5 V, t = 5 ms, V0 = 0 V.",
         "C", "uF", "Vout", [](double x) { return -0.5 * 5e-3 / (1e4 * (x * 1e-6)); }},
        {"Find the output of an op-amp integrator with R = 10\ufeff M\u03a9, C = 1 uF, Vin = 0.5 V, t = 5 ms, V0 = 0 V.",
         "R", "M\u03a9", "Vout", [](double x) { return -0.5 * 5e-3 / ((x * 1e6) * 1e-6); }},
        // A word the reader doubts.
        {"Find the energy stored in an inductor with L = about 80 mH, I = 2 A.", "L", "mH", "energy",
         [](double x) { return 0.5 * (x * 1e-3) * 4.0; }},
        {"Find the first-order transient value with V0 = 0 V, Vf = roughly 10 kV, tau = 1 ms, t = 2 ms.", "Vf", "kV",
         "v", [](double x) { return x * 1e3 * (1.0 - std::exp(-2.0)); }},
        // Two units, a unit of other dimensions, a unit of another kind of
        // the same dimensions: the box keeps the unit the form opened with.
        {"A voltage divider has Vin = 8 V, R1 = 1 kohm and R2 = \uff12 kohm ohm. What is the output voltage?", "R2",
         "ohm", "Vout", [&](double x) { return divider(8.0, 1e3, x); }},
        {"A voltage divider has Vin = 8 V, R1 = 1 kohm and R2 = \uff12 kV. What is the output voltage?", "R2", "ohm",
         "Vout", [&](double x) { return divider(8.0, 1e3, x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        Spawns spawns;
        App app;
        app.ask_text = c.question;
        ask_in_words(app, spawns.host());
        ASSERT_TRUE(app.ask_reading);
        EXPECT_EQ(app.ask_reading->outcome, "NEEDS_INPUT");
        ASSERT_NE(capability_page(app), nullptr);
        InputForm& form = capability_page(app)->form;
        const auto row = std::find_if(form.rows.begin(), form.rows.end(), [&](const InputRow& r) { return r.symbol == c.symbol; });
        ASSERT_NE(row, form.rows.end());
        EXPECT_EQ(row->value, "");
        EXPECT_EQ(row->unit, c.unit);
        EXPECT_EQ(app.focus_input, c.symbol);
        for (const char* typed : {"2", "0.47", "33", "1.5e2"}) {
            row->value = typed;
            const ResultView view = run_compute(*find_model_entry(kModelId), form).view;
            ASSERT_TRUE(view.solved) << typed << ": " << view.message;
            const auto out = std::find_if(view.rows.begin(), view.rows.end(), [&](const ResultRow& r) { return r.name == c.output; });
            ASSERT_NE(out, view.rows.end());
            const double want = c.exact(std::strtod(typed, nullptr));
            EXPECT_NEAR(std::strtod(out->exact.c_str(), nullptr), want, 1e-12 * std::abs(want)) << typed << " " << c.unit;
        }
    }
}

TEST(AskInWords, UnreadQuestionKeepsAFailure) {
    Spawns spawns;
    App app;
    // A documented question that the package does not answer names no capability.
    app.ask_text = "Find the current of a diode circuit with Vs = 5 V, R = 1 kohm, n = 1, VT = 25.85 mV.";
    ask_in_words(app, spawns.host());
    EXPECT_FALSE(app.ask_reading);
    ASSERT_TRUE(app.ask_failure);
    EXPECT_FALSE(app.ask_failure->suggestions.empty());
    EXPECT_TRUE(std::holds_alternative<Home>(app.view));
    app.ask_text = " ";
    ask_in_words(app, spawns.host());  // a blank box does nothing
    EXPECT_TRUE(app.ask_failure);
}

}  // namespace
}  // namespace tembro
