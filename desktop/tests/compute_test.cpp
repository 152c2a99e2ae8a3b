// The computation as the window makes it: request text, record values, the
// engine's text entry, the result view and the explanation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "compute.h"
#include "data.h"
#include "layout.h"
#include "ee/model.h"
#include "vo/coerce.h"
#include "vo/engine.h"
#include "vo/explain.h"
#include "vo/json.h"
#include "vo/units.h"
#include "../../vo-engine/tests/typed_numbers.h"

namespace tembro {
namespace {

vo::Json parse(std::string_view text) {
    auto j = vo::parse_json(text);
    EXPECT_TRUE(j.has_value()) << text;
    return j ? *j : vo::Json::null();
}

// The fingerprint the reader gives a request text.
std::string fingerprint_of(std::string_view request_text) {
    std::string fingerprint;
    EXPECT_TRUE(vo::read_request_text(request_text, &fingerprint)) << request_text;
    return fingerprint;
}

InputRow row(std::string symbol, std::string value, std::string unit = "", std::string kind_unit = "ohm",
             std::string type = "number") {
    InputRow r;
    r.symbol = std::move(symbol);
    r.meaning = "meaning of " + r.symbol;
    r.value = std::move(value);
    r.unit = std::move(unit);
    r.kind_unit = std::move(kind_unit);
    r.input_type = vo::input_type_of(type);
    return r;
}

// ---------------------------------------------------------------- typed values

struct TypedCase {
    const char* text;
    const char* type;
    const char* json;  // compact JSON of the record value
};

TEST(ComputeRecordValue, DecidesBooleanWholeDecimalOrText) {
    const TypedCase cases[] = {
        {"TRUE", "boolean", "true"},
        {"False", "boolean", "false"},
        {"yes", "boolean", "\"yes\""},        // not a Boolean word: tried as number, kept as text
        {"1", "boolean", "1"},                 // a Boolean input still reads digits as a number
        {"true", "number", "\"true\""},        // Boolean words only for Boolean inputs
        {"007", "number", "7"},
        {"+5", "number", "5"},
        {"-000", "number", "-0"},
        {"000", "number", "0"},
        {"-0.50", "number", "-0.5"},
        {".5", "number", "0.5"},
        {"5.", "number", "5.0"},
        {"+.5", "number", "0.5"},
        {"1e3", "number", "1000.0"},
        {"2.5E-3", "number", "0.0025"},
        {"1e-400", "number", "0.0"},           // underflows to a finite zero
        {"1e999", "number", "\"1e999\""},      // not finite: stays text
        {"1,5", "number", "\"1,5\""},
        {".", "number", "\".\""},
        {"-", "number", "\"-\""},
        {"", "number", "\"\""},
        {"1e", "number", "\"1e\""},
        {"e5", "number", "\"e5\""},
        {"--5", "number", "\"--5\""},
        {"1.2.3", "number", "\"1.2.3\""},
        {"1e+5-", "number", "\"1e+5-\""},
        {"0x10", "number", "\"0x10\""},
        {"4 m/s", "number", "\"4 m/s\""},
        {"123456789012345678901234567890", "number", "123456789012345678901234567890"},
        {"-000123456789012345678901234567890", "integer", "-123456789012345678901234567890"},
    };
    for (const TypedCase& c : cases)
        EXPECT_EQ(typed_record_value(c.text, vo::input_type_of(c.type)).dump(), c.json) << c.text << " as " << c.type;
}

TEST(ComputeTrim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_white_space("  4.7 \t\n"), "4.7");
    EXPECT_EQ(trim_white_space("\u3000\u00a04.7\u2003\u0085"), "4.7");
    EXPECT_EQ(trim_white_space("\u200b4.7"), "\u200b4.7");  // zero-width space is not White_Space
    EXPECT_EQ(trim_white_space("k\u03a9 "), "k\u03a9");
    EXPECT_EQ(trim_white_space(" \u3000 "), "");
    EXPECT_EQ(trim_white_space("a b"), "a b");
    EXPECT_EQ(trim_white_space("\xff "), "\xff");  // a stray byte is kept, never read past
}

// ---------------------------------------------------------------- request

TEST(ComputeRequest, AllRowsEmptySendsNoInputs) {
    InputForm form;
    form.key = "inverting_amplifier";
    form.rows = {row("Rin", ""), row("Rf", "  \u3000")};
    const BuiltRequest built = build_request(form);
    EXPECT_EQ(built.text, R"({"key":"inverting_amplifier","inputs":{},"target":null})");
    EXPECT_EQ(built.input_record.dump(), "{}");
}

TEST(ComputeRequest, RowsInFormOrderWithTrimmedUnitsAfterOneSpace) {
    InputForm form;
    form.key = "k";
    form.rows = {row("R", " 4.7 ", "  k\u03a9 "), row("V", "5", ""), row("n", "3", "rad", "1"),
                 row("bits", "8", "V", ""), row("on", "TRUE", "", "", "boolean")};
    const BuiltRequest built = build_request(form);
    EXPECT_EQ(built.text,
              "{\"key\":\"k\",\"inputs\":{\"R\":\"4.7 k\u03a9\",\"V\":\"5\",\"n\":\"3\",\"bits\":\"8\",\"on\":\"TRUE\"},"
              "\"target\":null}");
    // A kind without a unit ignores what was typed, in the request and in the record.
    EXPECT_EQ(built.input_record.dump(),
              "{\"R\":{\"value\":4.7,\"unit\":\"k\u03a9\"},\"V\":{\"value\":5,\"unit\":\"\"},"
              "\"n\":{\"value\":3,\"unit\":\"\"},\"bits\":{\"value\":8,\"unit\":\"\"},"
              "\"on\":{\"value\":true,\"unit\":\"\"}}");
}

TEST(ComputeRequest, ChosenTargetRowIsNeitherSentNorRecorded) {
    InputForm form;
    form.key = "k";
    form.target = "V";
    form.rows = {row("R", "10"), row("V", "5")};
    const BuiltRequest built = build_request(form);
    EXPECT_EQ(built.text, R"({"key":"k","inputs":{"R":"10"},"target":"V"})");
    EXPECT_EQ(built.input_record.find("V"), nullptr);
}

// ---------------------------------------------------------------- engine call

TEST(ComputeJson, TextThatIsNotJsonIsUnrecognizedAndKeepsTheSlot) {
    const vo::Engine& engine = ee::model();
    last_solved().reset();
    (void)compute_json(engine, R"({"key":"inverting_amplifier","inputs":{"Rin":"10 kohm","Rf":"47 kohm","Vin":"0.5 V"}})");
    ASSERT_TRUE(last_solved().has_value());
    const std::string before = last_solved()->fingerprint;

    const vo::Json answer = parse(compute_json(engine, "{\"key\":"));
    EXPECT_EQ(answer.find("outcome")->as_string(), "UNRECOGNIZED_FORMAT");
    EXPECT_EQ(answer.find("message")->as_string().rfind("not a JSON request: ", 0), 0u);
    ASSERT_TRUE(last_solved().has_value());
    EXPECT_EQ(last_solved()->fingerprint, before);
}

TEST(ComputeJson, SolvedFillsTheSlotAndAnUnsolvedCallEmptiesIt) {
    const vo::Engine& engine = ee::model();
    const std::string request =
        R"({"key":"inverting_amplifier","inputs":{"Rin":"10000 ohm","Rf":"47000 ohm","Vin":"0.5 V"},"target":null})";
    const vo::Json answer = parse(compute_json(engine, request));
    EXPECT_EQ(answer.find("outcome")->as_string(), "SOLVED");
    ASSERT_TRUE(last_solved().has_value());
    EXPECT_EQ(last_solved()->fingerprint, fingerprint_of(request));
    EXPECT_EQ(last_solved()->response.outcome, "SOLVED");
    EXPECT_GT(last_solved()->work, 0u);

    (void)compute_json(engine, R"({"key":"inverting_amplifier","inputs":{}})");
    EXPECT_FALSE(last_solved().has_value());
}

TEST(ComputeJson, InputsAsPairsReadLikeTheObjectForm) {
    const vo::Engine& engine = ee::model();
    const std::string as_object = compute_json(
        engine, R"({"key":"inverting_amplifier","inputs":{"Rin":"10000 ohm","Rf":"47000 ohm","Vin":"0.5 V"}})");
    const std::string as_pairs = compute_json(
        engine, R"({"key":"inverting_amplifier","inputs":[["Rin","10000 ohm"],["Rf","47000 ohm"],["Vin","0.5 V"]]})");
    EXPECT_EQ(as_object, as_pairs);
    // A pair whose name is not a text has an empty name, which no capability takes.
    const vo::Json odd = parse(compute_json(engine, R"({"key":"inverting_amplifier","inputs":[[1,"2"]]})"));
    EXPECT_EQ(odd.find("outcome")->as_string(), "INVALID_INPUT");
}

// The text entry reads a request as any request from outside is read: one
// holding more values than any capability takes is refused while it is read.
TEST(ComputeJson, RequestPastTheValueLimitIsRefusedWhileRead) {
    std::string request = R"({"key":"parallel_resistance","inputs":{"R":[)";
    for (std::size_t i = 0; i < vo::kRequestValueLimit; ++i) request += "1,";
    request += "1]}}";
    const vo::Json answer = parse(compute_json(ee::model(), request));
    EXPECT_EQ(answer.find("outcome")->as_string(), "UNRECOGNIZED_FORMAT");
    EXPECT_EQ(answer.find("message")->as_string(), "not a JSON request: The text holds more than 10000 values.");
}

TEST(ComputeElapsed, ClockGoingBackwardsGivesZero) {
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(elapsed_ms_between(t, t), 0.0);
    EXPECT_EQ(elapsed_ms_between(t + std::chrono::seconds(1), t), 0.0);
    EXPECT_DOUBLE_EQ(elapsed_ms_between(t, t + std::chrono::nanoseconds(2500000001)), 2500.000001);
}

// ---------------------------------------------------------------- result view

ModelIndex index_with(std::string key, std::optional<std::string> short_tmpl, std::optional<std::string> standard) {
    ModelIndex index;
    CapData data;
    data.name = "Test capability";
    data.outputs = {{"P", "power from the index", "W"}, {"R", "index meaning of R", "ohm"}};
    index.caps.emplace(key, data);
    index.explain.emplace(key, Explain{std::move(short_tmpl), std::move(standard)});
    return index;
}

InputForm form_with_rows() {
    InputForm form;
    form.key = "cap";
    form.rows = {row("R", "10"), row("I", "")};
    return form;
}

TEST(ComputeView, ResponseThatIsNotAnObjectIsInternalError) {
    for (const char* text : {"", "not json", "[1,2]", "{\"outcome\":5}"}) {
        const ResultView view = read_result_view(text, form_with_rows(), vo::Json::object(), nullptr);
        EXPECT_EQ(view.outcome, "INTERNAL_ERROR") << text;
        EXPECT_EQ(view.message, "");
        EXPECT_FALSE(view.solved);
        EXPECT_TRUE(view.rows.empty());
    }
}

TEST(ComputeView, UnsolvedCarriesOutcomeAndMessageOnly) {
    const ResultView view = read_result_view(
        R"({"outcome":"NEEDS_INPUT","message":"needs R","values":[["P",1,"W"]],"name":"n","assumptions":["a"]})",
        form_with_rows(), vo::Json::object(), nullptr);
    EXPECT_EQ(view.outcome, "NEEDS_INPUT");
    EXPECT_EQ(view.message, "needs R");
    EXPECT_FALSE(view.solved);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.heading, "");
    EXPECT_TRUE(view.assumptions.empty());
    EXPECT_FALSE(view.explanation);
}

TEST(ComputeView, RowsTakeMeaningsFromInputRowsThenIndexOutputs) {
    const ModelIndex index = index_with("cap", std::nullopt, std::nullopt);
    const ResultView view = read_result_view(
        R"({"outcome":"SOLVED","message":"","values":[["P",1.23456789012345678,"W"],["R",4700,"ohm"],["I",null,"A"],)"
        R"(["ok",true,"1"],["z",{"re":1,"im":-2},""],["L",[1,2.5],""],["s","text",""],["Q",1e300,""],7]})",
        form_with_rows(), vo::Json::object(), &index);
    ASSERT_TRUE(view.solved);
    ASSERT_EQ(view.rows.size(), 9u);
    auto expect_row = [&](std::size_t i, const char* name, const char* meaning, const char* display,
                          const char* exact, const char* unit) {
        EXPECT_EQ(view.rows[i].name, name) << i;
        EXPECT_EQ(view.rows[i].meaning, meaning) << i;
        EXPECT_EQ(view.rows[i].display, display) << i;
        EXPECT_EQ(view.rows[i].exact, exact) << i;
        EXPECT_EQ(view.rows[i].unit, unit) << i;
    };
    expect_row(0, "P", "power from the index", "1.23457", "1.23456789012345678", "W");
    expect_row(1, "R", "meaning of R", "4700", "4700", "ohm");  // the input row wins over the index
    expect_row(2, "I", "meaning of I", "none", "null", "A");    // an empty input row still lends its meaning
    expect_row(3, "ok", "", "true", "true", "");                 // unit "1" shows nothing
    expect_row(4, "z", "", "1 - 2i", "{\"re\":1,\"im\":-2}", "");
    expect_row(5, "L", "", "[1, 2.5]", "[1,2.5]", "");
    expect_row(6, "s", "", "text", "text", "");
    expect_row(7, "Q", "", "1e+300", "1e300", "");
    expect_row(8, "", "", "none", "null", "");                   // not a list: no name, no value
}

// An output an answer leaves out below the doubles reads as too small to
// show, never as a bare 0 or "none", and the message that names it stays.
TEST(ComputeView, AnOutputLeftOutBelowTheDoublesIsSaidSo) {
    const std::string message =
        "Step response of a series RLC circuit: i is below the smallest normal double (about 2.2e-308 A), where too "
        "few of its digits are kept: it is not 0, and is not shown.";
    const ResultView view = read_result_view(
        R"({"outcome":"SOLVED","message":")" + message +
            R"(","value":12.0,"unit":"V","values":[["vC",12.0,"V"],["i",null,"A"],["ok",null,""]]})",
        form_with_rows(), vo::Json::object(), nullptr);
    ASSERT_TRUE(view.solved);
    EXPECT_EQ(view.message, message);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].display, "12");
    EXPECT_EQ(view.rows[1].display, kBelowDoublesDisplay);
    EXPECT_EQ(view.rows[1].unit, "A");
    EXPECT_EQ(view.rows[2].display, "none");  // a null the message does not name
}

// Copying a row left out below the doubles gives the sentence that says why
// no number stands there, as its tooltip shows it: never "null", and no unit
// after it. A row of a number copies every digit with its unit, as before.
TEST(ComputeView, CopyingARowLeftOutBelowTheDoublesGivesItsSentence) {
    const std::string message =
        "Step response of a series RLC circuit: i is below the smallest normal double (about 2.2e-308 A), where too "
        "few of its digits are kept: it is not 0, and is not shown; zeta is below the smallest normal double (about "
        "2.2e-308), where too few of its digits are kept: it is not 0, and is not shown.";
    const ResultView view = read_result_view(
        R"({"outcome":"SOLVED","message":")" + message +
            R"(","value":12.0,"unit":"V","values":[["vC",12.0,"V"],["i",null,"A"],["zeta",null,"1"]]})",
        form_with_rows(), vo::Json::object(), nullptr);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(copy_text(view.rows[0]), "12.0 V");
    const char* const copies[] = {
        "i is below the smallest normal double (about 2.2e-308 A), where too few of its digits are kept: it is not 0, "
        "and is not shown.",
        "zeta is below the smallest normal double (about 2.2e-308), where too few of its digits are kept: it is not "
        "0, and is not shown.",
    };
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(copy_text(view.rows[i]), copies[i - 1]);
        EXPECT_EQ(view.rows[i].exact, copies[i - 1]);  // the tooltip
        EXPECT_EQ(view.rows[i].display, kBelowDoublesDisplay);
    }
}

// A refusal out of scope for a value below the doubles, an output's or an
// input's, is headed as such, not as outside the model; other refusals out of
// scope keep their heading.
TEST(ComputeView, ARefusalBelowTheDoublesIsHeadedSo) {
    const InputForm form = form_with_rows();
    EXPECT_EQ(outcome_heading("OUT_OF_SCOPE",
                              "Step-response specifications of a standard second-order system: percent_overshoot is "
                              "below the smallest normal double (about 2.2e-308), where too few of its digits are kept.",
                              form),
              kBelowDoublesHeading);
    EXPECT_EQ(outcome_heading("OUT_OF_SCOPE",
                              "Voltage divider: R1 = 1e-320 is below the smallest normal double (about 2.2e-308), where "
                              "too few of its digits are kept.",
                              form),
              kBelowDoublesHeading);
    EXPECT_EQ(outcome_heading("OUT_OF_SCOPE", "Voltage divider: with these inputs the computation reaches values beyond "
                                              "what this calculator can compute with (larger than about 1.8e308).",
                              form),
              "Outside this model");
    EXPECT_EQ(outcome_heading("INVALID_INPUT",
                              "R: '1e-320' is below the smallest normal double (about 2.2e-308 ohm), where too few of "
                              "its digits are kept.",
                              form),
              "An input cannot be used");
}

TEST(ComputeView, SingleValueIsNamedByTargetThenChosenTargetThenValue) {
    InputForm form = form_with_rows();
    const char* with_target = R"({"outcome":"SOLVED","message":"","value":2.5,"unit":"V","values":[],"target":"Vout"})";
    const char* without = R"({"outcome":"SOLVED","message":"","value":2.5,"unit":"1"})";
    EXPECT_EQ(read_result_view(with_target, form, vo::Json::object(), nullptr).rows.at(0).name, "Vout");
    EXPECT_EQ(read_result_view(without, form, vo::Json::object(), nullptr).rows.at(0).name, "value");
    EXPECT_EQ(read_result_view(without, form, vo::Json::object(), nullptr).rows.at(0).unit, "");
    form.target = "R";
    const ResultView chosen = read_result_view(without, form, vo::Json::object(), nullptr);
    EXPECT_EQ(chosen.rows.at(0).name, "R");
    EXPECT_EQ(chosen.rows.at(0).meaning, "meaning of R");
    EXPECT_TRUE(read_result_view(R"({"outcome":"SOLVED","value":null})", form, vo::Json::object(), nullptr)
                    .rows.empty());
}

TEST(ComputeView, HeadingJoinsNameAndADifferentEquation) {
    auto heading = [](const char* text) {
        return read_result_view(text, form_with_rows(), vo::Json::object(), nullptr).heading;
    };
    EXPECT_EQ(heading(R"({"outcome":"SOLVED","name":"Divider","equation":"V = IR"})"), "Divider: V = IR");
    EXPECT_EQ(heading(R"({"outcome":"SOLVED","name":"Divider","equation":"Divider"})"), "Divider");
    EXPECT_EQ(heading(R"({"outcome":"SOLVED","name":"Divider","equation":""})"), "Divider");
    EXPECT_EQ(heading(R"({"outcome":"SOLVED","equation":"V = IR"})"), ": V = IR");
}

TEST(ComputeView, AssumptionsKeepOnlyTexts) {
    const ResultView view = read_result_view(R"({"outcome":"SOLVED","assumptions":["ideal",3,null,"linear"]})",
                                             form_with_rows(), vo::Json::object(), nullptr);
    EXPECT_EQ(view.assumptions, (std::vector<std::string>{"ideal", "linear"}));
}

TEST(ComputeView, ExplanationShortThenStandardWhenEveryPlaceholderFills) {
    const char* response = R"({"outcome":"SOLVED","values":[["P",2.5,"W"],["n",3,"1"]]})";
    const vo::Json record = parse(R"({"R":{"value":10,"unit":"ohm"}})");
    struct Case {
        std::optional<std::string> short_tmpl;
        std::optional<std::string> standard;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"P is {out:P} for {in:R}.", "standard", "P is 2.5 W for 10 ohm."},
        // The short template names an input left empty: the standard one is used.
        {"P is {out:P} at {in:I}.", "P is {val:P}, n is {out:n}.", "P is 2.5 W, n is 3."},
        {"", "Only {out:P}.", "Only 2.5 W."},                   // an empty short template is not tried
        {std::nullopt, "Only {out:P}.", "Only 2.5 W."},
        {"{in:I}", "{out:missing}", std::nullopt},              // neither fills
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ModelIndex index = index_with("cap", c.short_tmpl, c.standard);
        const ResultView view = read_result_view(response, form_with_rows(), record, &index);
        EXPECT_EQ(view.explanation, c.expected) << c.short_tmpl.value_or("<none>");
    }
    // Without an index entry there is no explanation.
    const ModelIndex other = index_with("other", "P is {out:P}.", "P");
    EXPECT_FALSE(read_result_view(response, form_with_rows(), record, &other).explanation);
    EXPECT_FALSE(read_result_view(response, form_with_rows(), record, nullptr).explanation);
}

// ---------------------------------------------------------------- the whole computation

TEST(ComputeRun, WorkedExampleOfTheInvertingAmplifier) {
    const std::optional<InputForm> form = prefill_form("inverting_amplifier");
    ASSERT_TRUE(form);
    const ComputeResult result = run_compute(*find_model_entry(kModelId), *form);
    EXPECT_EQ(result.request_text,
              R"({"key":"inverting_amplifier","inputs":{"Rin":"10000 ohm","Rf":"47000 ohm","Vin":"0.5 V"},)"
              R"("target":null})");
    const ResultView& view = result.view;
    ASSERT_TRUE(view.solved) << view.message;
    EXPECT_EQ(view.outcome, "SOLVED");
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].name, "gain");
    EXPECT_EQ(view.rows[0].meaning, "closed-loop voltage gain");
    EXPECT_EQ(view.rows[0].display, "-4.7");
    EXPECT_EQ(view.rows[0].unit, "");
    EXPECT_EQ(view.rows[1].name, "Vout");
    EXPECT_EQ(view.rows[1].exact, "-2.35");
    EXPECT_EQ(view.rows[1].unit, "V");
    EXPECT_EQ(view.heading, "Inverting amplifier gain and output: gain = -Rf/Rin");
    EXPECT_EQ(view.assumptions, (std::vector<std::string>{"ideal op-amp, no saturation"}));
    EXPECT_EQ(view.explanation,
              "The inverting amplifier produces a gain of -4.7 and an output voltage of -2.35 V.");
    EXPECT_GE(view.elapsed_ms, 0.0);
    ASSERT_TRUE(last_solved());
    EXPECT_EQ(last_solved()->fingerprint, fingerprint_of(result.request_text));
}

TEST(ComputeRun, EmptyFormIsAnsweredNotFailed) {
    std::optional<InputForm> form = prefill_form("inverting_amplifier");
    ASSERT_TRUE(form);
    for (InputRow& r : form->rows) r.value.clear();
    const ResultView view = run_compute(*find_model_entry(kModelId), *form).view;
    EXPECT_FALSE(view.solved);
    EXPECT_NE(view.outcome, "SOLVED");
    EXPECT_FALSE(view.message.empty());
    EXPECT_TRUE(view.rows.empty());
}

// A value typed with its unit into a value box. While the unit box shows the
// unit the form opened with, or the same unit, a quantity of the input's kind
// in the value box is taken as typed; a unit of another kind is refused as the
// engine refuses it, naming the kind the input takes; otherwise the refusal
// says what each box holds, and why they cannot be read together, rather than
// quoting a text nobody typed.
struct BoxesCase {
    const char* key;
    const char* symbol;
    const char* value;
    const char* unit;  // nullptr: the unit box as the form opened it
    const char* sent;  // the input as the request sends it, when computed
    const char* refusal;
};

TEST(ComputeRun, AValueTypedWithItsUnit) {
    const BoxesCase cases[] = {
        {"inverting_amplifier", "Rin", "10 kohm", nullptr, "10 kohm", nullptr},
        {"inverting_amplifier", "Rin", " 10kohm ", nullptr, "10kohm", nullptr},
        {"inverting_amplifier", "Rin", "0.01 M\u03a9", nullptr, "0.01 M\u03a9", nullptr},
        {"inverting_amplifier", "Rin", "1e4 ohm", nullptr, "1e4 ohm", nullptr},
        {"inverting_amplifier", "Vin", "500 mV", nullptr, "500 mV", nullptr},
        {"inverting_amplifier", "Rin", "-10 kohm", nullptr, "-10 kohm", nullptr},  // refused by the procedure
        {"inductor_energy", "L", "50 mH", nullptr, "50 mH", nullptr},
        // The unit in one box only, as before.
        {"inverting_amplifier", "Rin", "10", "kohm", "10 kohm", nullptr},
        {"inverting_amplifier", "Rin", "10 kohm", "", "10 kohm", nullptr},
        {"inverting_amplifier", "Rin", "10 kohm", " ohm ", "10 kohm", nullptr},  // the unit it opened with
        // A unit of the same dimensions but another kind is the engine's to refuse.
        {"power_factor_correction", "P", "10 kVA", nullptr, "10 kVA", nullptr},
        // The same unit in both boxes: they agree.
        {"inverting_amplifier", "Rin", "10 kohm", "kohm", "10 kohm", nullptr},
        {"opamp_integrator", "C", "4.7 uF", "uF", "4.7 uF", nullptr},
        {"opamp_integrator", "C", "4.7 \u00b5F", " uF ", "4.7 \u00b5F", nullptr},
        {"bode_point", "w", "3 rad/s", "rad/s", "3 rad/s", nullptr},
        // The two boxes disagree.
        {"opamp_integrator", "C", "4.7 nF", "uF", nullptr,
         "C: the value box holds '4.7 nF' and the unit box holds 'uF'; the two boxes disagree, so give the unit in "
         "one of them only."},
        {"inverting_amplifier", "Rin", "10 kohm", "Mohm", nullptr,
         "Rin: the value box holds '10 kohm' and the unit box holds 'Mohm'; the two boxes disagree, so give the "
         "unit in one of them only."},
        // A unit of another kind in the value box: the engine's refusal.
        {"inverting_amplifier", "Rin", "10 V", nullptr, nullptr,
         "Rin is a resistance: its unit must be like ohm, not 'V'."},
        {"voltage_divider", "R1", "10 V", "ohm", nullptr, "R1 is a resistance: its unit must be like ohm, not 'V'."},
        {"voltage_divider", "R1", "10 V", "kohm", nullptr, "R1 is a resistance: its unit must be like ohm, not 'V'."},
        {"inverting_amplifier", "Vin", "2 m", nullptr, nullptr, "Vin is a voltage: its unit must be like V, not 'm'."},
        {"bode_point", "w", "1 Hz", "rad/s", nullptr,
         "w is an angular frequency: its unit must be like rad/s, not 'Hz'."},
        {"bode_point", "w", "1 s", "rad/s", nullptr,
         "w is an angular frequency: its unit must be like rad/s, not 's'."},
        {"inverting_amplifier", "Rin", "abc", "", "abc", nullptr},  // the engine quotes the value box alone
    };
    for (const BoxesCase& c : cases) {
        std::optional<InputForm> form = prefill_form(c.key);
        ASSERT_TRUE(form) << c.key;
        const auto in = std::find_if(form->rows.begin(), form->rows.end(),
                                     [&](const InputRow& r) { return r.symbol == c.symbol; });
        ASSERT_NE(in, form->rows.end()) << c.key << " " << c.symbol;
        in->value = c.value;
        if (c.unit) in->unit = c.unit;
        const ComputeResult result = run_compute(*find_model_entry(kModelId), *form);
        const std::string what = std::string(c.symbol) + "='" + c.value + "' '" + (c.unit ? c.unit : "(opened)") + "'";
        if (c.refusal) {
            EXPECT_EQ(result.view.outcome, "INVALID_INPUT") << what;
            EXPECT_EQ(result.view.message, c.refusal) << what;
            continue;
        }
        const vo::Json request = parse(result.request_text);
        const vo::Json* inputs = request.find("inputs");
        const vo::Json* sent = inputs ? inputs->find(c.symbol) : nullptr;
        if (!sent || !sent->is_string()) {
            ADD_FAILURE() << what << ": " << result.request_text << " " << result.view.message;
            continue;
        }
        EXPECT_EQ(sent->as_string(), c.sent) << what;
        // The engine read the value box's quantity: any refusal is about the
        // value itself, never a text that joins the two boxes.
        EXPECT_EQ(result.view.message.find(std::string(c.value) + " " + in->unit), std::string::npos)
            << what << ": " << result.view.message;
    }
    // A long unit box is quoted briefly.
    std::optional<InputForm> pasted = prefill_form("inverting_amplifier");
    ASSERT_TRUE(pasted);
    pasted->rows[0].value = "10 kohm";
    pasted->rows[0].unit = std::string(5000, 'x');
    const ResultView refused = run_compute(*find_model_entry(kModelId), *pasted).view;
    EXPECT_EQ(refused.message, "Rin: the value box holds '10 kohm' and the unit box holds '" + std::string(80, 'x') +
                                   "\u2026'; the two boxes disagree, so give the unit in one of them only.");
    // The worked example's answer, from its resistance typed in kilohms.
    std::optional<InputForm> form = prefill_form("inverting_amplifier");
    ASSERT_TRUE(form);
    form->rows[0].value = "10 kohm";
    const ResultView view = run_compute(*find_model_entry(kModelId), *form).view;
    ASSERT_TRUE(view.solved) << view.message;
    EXPECT_EQ(view.rows[1].exact, "-2.35");
}

// The refusals of a value box the unit box cannot join: its text after the
// number is not a unit the calculator reads, or it starts with no number.
std::string unread_unit(std::string_view symbol, std::string_view value, std::string_view unit,
                        std::string_view tail) {
    return fmt::format(
        "{}: the value box holds '{}' and the unit box holds '{}'; '{}' is not a unit this calculator reads, so give "
        "the number alone in the value box and its unit in the unit box.",
        symbol, value, unit, tail);
}
std::string no_number(std::string_view symbol, std::string_view value, std::string_view unit) {
    return fmt::format("{}: the value box holds '{}', which does not start with a number, and the unit box holds '{}'.",
                       symbol, value, unit);
}

// Common ways of writing a unit that the calculator does not read, and
// values that start with no number, each refused naming both boxes.
TEST(ComputeRun, AValueBoxTheUnitBoxCannotJoin) {
    struct Case {
        const char* symbol;
        const char* value;
        const char* unit;  // nullptr: the unit box as the form opened it
        std::string message;
    };
    const Case cases[] = {
        {"Rin", "10 kohms", nullptr, unread_unit("Rin", "10 kohms", "ohm", "kohms")},
        {"Rin", "10k", nullptr, unread_unit("Rin", "10k", "ohm", "k")},
        {"Rin", "10 Kohm", nullptr, unread_unit("Rin", "10 Kohm", "ohm", "Kohm")},
        {"Rin", "10 ohms", nullptr, unread_unit("Rin", "10 ohms", "ohm", "ohms")},
        {"Rin", " 10 k ohm ", nullptr, unread_unit("Rin", "10 k ohm", "ohm", "k ohm")},
        {"Rin", "10 kohms", " kohm", unread_unit("Rin", "10 kohms", "kohm", "kohms")},
        {"Vin", "1/2", nullptr, unread_unit("Vin", "1/2", "V", "/2")},
        {"Rin", "abc", nullptr, no_number("Rin", "abc", "ohm")},
        {"Rin", "k10", "kohm", no_number("Rin", "k10", "kohm")},
        // A character that does not print is quoted by its code point, never raw.
        {"Rin", "10 k\u202eohm", nullptr, unread_unit("Rin", "10 k<U+202E>ohm", "ohm", "k<U+202E>ohm")},
        {"Rin", "\u200b10", "kohm", no_number("Rin", "<U+200B>10", "kohm")},
        {"Rin", "abc", "\u202ekohm", no_number("Rin", "abc", "<U+202E>kohm")},
    };
    for (const Case& c : cases) {
        std::optional<InputForm> form = prefill_form("inverting_amplifier");
        ASSERT_TRUE(form);
        const auto in = std::find_if(form->rows.begin(), form->rows.end(),
                                     [&](const InputRow& r) { return r.symbol == c.symbol; });
        ASSERT_NE(in, form->rows.end()) << c.symbol;
        in->value = c.value;
        if (c.unit) in->unit = c.unit;
        const ResultView view = run_compute(*find_model_entry(kModelId), *form).view;
        EXPECT_EQ(view.outcome, "INVALID_INPUT") << c.symbol << "='" << c.value << "'";
        EXPECT_EQ(view.message, c.message) << c.symbol << "='" << c.value << "'";
    }
}

// The value box beside a filled unit box reads a number as the engine's boxes
// read it: a character of any kind at every place of a number gives the
// value the text means, with its sign, or a refusal.
TEST(ComputeRun, TheValueBoxReadsANumberAsTheEngineBoxesDo) {
    using namespace vo::testing;
    const std::optional<InputForm> opened = prefill_form("voltage_divider");
    ASSERT_TRUE(opened);
    const auto vin = std::find_if(opened->rows.begin(), opened->rows.end(),
                                  [](const InputRow& r) { return r.symbol == "Vin"; }) -
                     opened->rows.begin();
    ASSERT_FALSE(opened->rows[vin].unit.empty());
    const auto read = [&](const Typed& typed) -> std::optional<double> {
        InputForm form = *opened;
        form.rows[vin].value = utf8(typed);
        const ComputeResult result = run_compute(*find_model_entry(kModelId), form);
        if (!result.view.solved) {
            EXPECT_EQ(result.view.outcome, "INVALID_INPUT") << utf8(typed) << ": " << result.view.message;
            return std::nullopt;
        }
        for (const auto& [name, si] : last_solved()->response.si)
            if (name == "Vin") return si;
        ADD_FAILURE() << utf8(typed) << ": no Vin";
        return std::nullopt;
    };
    for (const Typed& typed : {Typed(U"\u22120.4"), Typed(U"1_000"), Typed(U"4.7e\u22126"), Typed(U"\u20130.4")})
        EXPECT_EQ(read(typed), true_reading(typed, false)) << utf8(typed);
    EXPECT_EQ(read(U"\u22120.4"), -0.4);
    const std::vector<char32_t> characters = sampled_characters();
    for (std::size_t k = 0; k < characters.size(); k += 3)
        for (const Typed& typed : texts_with(U"-12.5e-3", characters[k])) {
            EXPECT_EQ(read(typed), true_reading(typed, false)) << utf8(typed);
            if (::testing::Test::HasFailure()) return;
        }
}

// Over every input of every capability that reads a number in a unit, a
// value box the unit box cannot join is refused naming both boxes, and the
// refusal quotes only what was typed in each.
TEST(ComputeRun, EveryUnitInputNamesBothBoxes) {
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_TRUE(index);
    int inputs = 0;
    for (const auto& [key, data] : index->caps) {
        const std::optional<InputForm> opened = prefill_form(key);
        ASSERT_TRUE(opened) << key;
        for (std::size_t r = 0; r < opened->rows.size(); ++r) {
            const InputRow& row = opened->rows[r];
            if (!takes_unit(row) || row.input_type != vo::InputType::Number || trim_white_space(row.unit).empty())
                continue;
            ++inputs;
            const std::string_view unit = trim_white_space(row.unit);
            const std::pair<std::string, std::string> cases[] = {
                {"10 zz", unread_unit(row.symbol, "10 zz", unit, "zz")},
                {"zz", no_number(row.symbol, "zz", unit)},
            };
            for (const auto& [value, message] : cases) {
                InputForm form = *opened;
                form.rows[r].value = value;
                const ResultView view = run_compute(*find_model_entry(kModelId), form).view;
                EXPECT_EQ(view.outcome, "INVALID_INPUT") << key << " " << row.symbol << "='" << value << "'";
                EXPECT_EQ(view.message, message) << key;
            }
        }
    }
    EXPECT_GT(inputs, 0);
}

// A megabyte list pasted into one row of a worked example is refused with a
// message that quotes it briefly, whatever the row's type.
TEST(ComputeRun, PastedMegabyteListIsRefusedBriefly) {
    std::string pasted;
    for (int i = 0; i < 500'000; ++i) pasted += "1 ";
    const std::string quoted = "'" + pasted.substr(0, vo::kQuotedLength) + "\u2026'";
    struct Case {
        const char* key;
        const char* symbol;
        std::string message;
    };
    const Case cases[] = {
        {"parallel_resistance", "R", "R: allows at most 50 entries, got 500000."},
        {"dc_node_voltages", "netlist", "netlist: allows at most 2000 characters, got 999999."},
        {"nodal_voltages", "A", "A: allows at most 10000 entries, got 500000."},
        {"adc_conversion", "bits", "bits: " + quoted + " is not a number."},
        {"inverting_amplifier", "Rin",
         "Rin: the value box holds " + quoted + " and the unit box holds 'ohm'; " +
             quoted + " is not a unit this calculator reads, so give the number alone in the value box "
             "and its unit in the unit box."},
    };
    for (const Case& c : cases) {
        std::optional<InputForm> form = prefill_form(c.key);
        ASSERT_TRUE(form) << c.key;
        bool found = false;
        for (InputRow& r : form->rows)
            if (r.symbol == c.symbol) r.value = pasted, found = true;
        ASSERT_TRUE(found) << c.key << " " << c.symbol;
        const ResultView view = run_compute(*find_model_entry(kModelId), *form).view;
        EXPECT_EQ(view.outcome, "INVALID_INPUT") << c.key;
        EXPECT_EQ(view.message, c.message) << c.key;
    }
}

// ---------------------------------------------------------------- units in explanations

// A word that names a unit: a unit symbol the engine reads, or a unit spelled out.
bool names_a_unit(std::string_view word) {
    static const std::string_view kSpelled[] = {"volt",  "volts",   "ampere", "amperes", "amps",   "ohm",
                                                "ohms",  "hertz",   "watt",   "watts",   "radian", "radians",
                                                "second", "seconds", "farad", "farads",  "henry",  "henries",
                                                "joule", "joules",  "weber",  "webers",  "siemens", "degrees"};
    for (std::string_view spelled : kSpelled)
        if (word == spelled) return true;
    const auto unit = vo::parse_unit(word);
    if (!unit) return false;
    for (const vo::Frac& f : unit->dim)
        if (f.num != 0) return true;
    return unit->scale != 1.0;
}

// The word that starts after any blanks; it ends at a blank or a punctuation mark.
std::string_view next_word(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && std::string_view(" ,.;:()").find(text[j]) == std::string_view::npos) ++j;
    return text.substr(i, j - i);
}

// The unit a placeholder writes after its value: {unit:NAME} looks where
// {val:NAME} does, so it is asked of the part of the record the prefix reads.
std::optional<std::string> unit_written(const vo::ExplainPlaceholder& p, const vo::Json& record) {
    vo::Json part = vo::Json::object();
    for (const char* side : {"inputs", "outputs"}) {
        const bool read = p.prefix == "val" || (p.prefix == "in") == (std::string_view(side) == "inputs");
        if (read && record.find(side)) part.set(side, *record.find(side));
    }
    return vo::explain_fill("{unit:" + std::string(p.name) + "}", part);
}

// Each place where a placeholder that writes a unit is followed by a unit again.
std::vector<std::string> units_written_twice(std::string_view tmpl, const vo::Json& record) {
    std::vector<std::string> found;
    for (std::size_t brace = tmpl.find('{'); brace != std::string_view::npos; brace = tmpl.find('{', brace + 1)) {
        const auto placeholder = vo::explain_split_placeholder(tmpl.substr(brace + 1));
        if (!placeholder || placeholder->prefix == "unit") continue;
        const std::optional<std::string> unit = unit_written(*placeholder, record);
        if (!unit || unit->empty()) continue;
        const std::string_view after = tmpl.substr(brace + 1 + placeholder->length);
        const std::string_view word = next_word(after);
        // Another placeholder right behind it may write a unit too ("{out:x} {out:unit}").
        const bool unit_behind = after.starts_with(" {") && !word.starts_with("{in:");
        if (word == *unit || names_a_unit(word) || unit_behind)
            found.push_back(std::string(tmpl.substr(brace, 1 + placeholder->length)) + " writes " + *unit +
                            ", then: " + std::string(word));
    }
    return found;
}

// A plain number whose meaning gives its unit ("current in milliamperes") has
// no unit of its own to write: the template must write it, in one of these words.
struct UnitInMeaning {
    std::string_view phrase;
    std::vector<std::string_view> written;
};
const UnitInMeaning kUnitsInMeanings[] = {
    {"milliamperes", {"mA", "milliamperes"}},
    {"millivolts", {"mV"}},
    {"in percent", {"%", "percent"}},
    {"degrees", {"degrees", "°"}},
    {"dB", {"dB"}},
    {"decibels", {"dB"}},
    {"in volts", {"V", "volts"}},
    {"in amperes", {"A", "amperes"}},
    {"V/s", {"V/s"}},
    {"A/V^2", {"A/V^2"}},  // before A/V, which it starts with
    {"A/V", {"A/V", "S", "siemens"}},
    {"weber-turns", {"weber-turns", "Wb"}},
    {"1/s", {"1/s", "per second"}},
};

// The meaning of what a placeholder writes, when that is a number or a list of them.
std::optional<std::string> numeric_meaning(const vo::Capability& cap, const vo::ExplainPlaceholder& p) {
    if (p.prefix != "in")
        for (const vo::OutputSpec& out : cap.outputs)
            if (out.symbol == p.name) {
                if (out.kind == "text" || out.kind == "boolean") return std::nullopt;
                return out.meaning;
            }
    if (p.prefix != "out")
        for (const vo::InputSpec& in : cap.inputs)
            if (in.symbol == p.name) {
                if (in.type != vo::InputType::Number && in.type != vo::InputType::Integer &&
                    in.type != vo::InputType::Vector)
                    return std::nullopt;
                return in.meaning;
            }
    return std::nullopt;
}

// Whether the text after a placeholder starts with the word, after at most one blank.
bool followed_by(std::string_view after, std::string_view word) {
    if (after.starts_with(' ')) after.remove_prefix(1);
    if (!after.starts_with(word)) return false;
    const std::string_view rest = after.substr(word.size());
    return rest.empty() || std::string_view(" ,.;:()").find(rest.front()) != std::string_view::npos;
}

// Each place where a number whose unit only its meaning gives is written without it.
std::vector<std::string> units_left_out(const vo::Capability& cap, std::string_view tmpl, const vo::Json& record) {
    std::vector<std::string> found;
    for (std::size_t brace = tmpl.find('{'); brace != std::string_view::npos; brace = tmpl.find('{', brace + 1)) {
        const auto placeholder = vo::explain_split_placeholder(tmpl.substr(brace + 1));
        if (!placeholder || placeholder->prefix == "unit") continue;
        if (const auto unit = unit_written(*placeholder, record); unit && !unit->empty()) continue;
        const std::optional<std::string> meaning = numeric_meaning(cap, *placeholder);
        if (!meaning) continue;
        const std::string_view after = tmpl.substr(brace + 1 + placeholder->length);
        for (const UnitInMeaning& u : kUnitsInMeanings) {
            if (meaning->find(u.phrase) == std::string::npos) continue;
            if (std::none_of(u.written.begin(), u.written.end(), [&](std::string_view w) { return followed_by(after, w); }))
                found.push_back(std::string(tmpl.substr(brace, 1 + placeholder->length)) + " (" + *meaning +
                                ") is not followed by " + std::string(u.written.front()));
            break;
        }
    }
    return found;
}

// Every stored template, filled from its worked example, writes each number's
// unit once: not twice after a placeholder, and not left out where only the
// number's meaning holds it.
TEST(Explanations, EveryStoredTemplateWritesEachUnitOnce) {
    const vo::Engine& engine = ee::model();
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    ASSERT_FALSE(index->explain.empty());
    for (const auto& [key, explain] : index->explain) {
        const vo::Capability* cap = vo::find_capability(engine.procedures, key);
        ASSERT_NE(cap, nullptr) << key;
        const std::optional<InputForm> form = prefill_form(key);
        ASSERT_TRUE(form) << key;
        const BuiltRequest built = build_request(*form);
        const auto response = vo::parse_json(compute_json(engine, built.text));
        ASSERT_TRUE(response) << key;
        const vo::Json record = explanation_record(*response, *form, built.input_record);
        for (const std::optional<std::string>* tmpl : {&explain.short_, &explain.standard}) {
            if (!*tmpl) continue;
            EXPECT_TRUE(vo::explain_fill(**tmpl, record)) << key << " does not fill: " << **tmpl;
            for (const std::string& twice : units_written_twice(**tmpl, record))
                ADD_FAILURE() << key << ": " << twice;
            for (const std::string& missing : units_left_out(*cap, **tmpl, record))
                ADD_FAILURE() << key << ": " << missing;
        }
    }
}

// A capability's worked example with some of its values changed.
std::optional<InputForm> example_form_with(const char* key,
                                           const std::vector<std::pair<const char*, const char*>>& changed) {
    std::optional<InputForm> form = prefill_form(key);
    if (!form) return form;
    for (const auto& [symbol, value] : changed)
        for (InputRow& r : form->rows)
            if (r.symbol == symbol) r.value = value;
    return form;
}

// The explanation shown for a worked example, or for it with some inputs
// changed: a Boolean output reads as the property it names, two of them each
// keep a clause of their own, a clause with nothing to say is left out, and
// a number whose meaning holds its unit shows that unit. At the edges of an
// answer (a balanced bridge, a bridge without supply, a gain margin below 1,
// a negative phase margin, a system of rank 0) every sentence holds for that
// answer, in the standard text too, which stands in where the short one
// cannot be filled; it is long, and its end is checked.
TEST(Explanations, WorkedExamplesReadAsSentences) {
    const vo::Engine& engine = ee::model();
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    struct Case {
        const char* key;
        std::vector<std::pair<const char*, const char*>> changed;  // input, value
        const char* want;
        const char* standard_ends = nullptr;
    };
    const char* const unbalanced = "represents the potential at the left midpoint relative to the right midpoint. The "
                                   "bridge is not balanced: the ratios of resistors in the two arms differ, and the "
                                   "output grows with the supply and with the deviation from equilibrium.";
    const Case cases[] = {
        {"closed_loop_poles", {},
         "The closed-loop poles are [-2.61803, -0.381966], with the largest real part being -0.381966, indicating "
         "that the system is stable."},
        {"controllability_observability", {},
         "The system has a controllability rank of 2 and an observability rank of 2, indicating it is controllable "
         "and observable."},
        {"controllability_observability", {{"B", "[-1, 1]"}},
         "The system has a controllability rank of 1 and an observability rank of 2, indicating it is not "
         "controllable, but observable."},
        {"controllability_observability", {{"C", "[1, 1]"}},
         "The system has a controllability rank of 2 and an observability rank of 1, indicating it is controllable, "
         "but not observable."},
        {"controllability_observability", {{"B", "[-1, 1]"}, {"C", "[1, 1]"}},
         "The system has a controllability rank of 1 and an observability rank of 1, indicating it is neither "
         "controllable nor observable."},
        {"routh_hurwitz", {},
         "The Routh array first column is [1, 2, 1, -6, 5], so the count of right-half-plane roots is 2: the system "
         "is not stable."},
        {"boolean_equivalence", {}, "The expressions are equivalent."},
        {"boolean_equivalence", {{"expression2", "A'·B'"}},
         "The expressions are not equivalent; first differing row: A=0, B=1."},
        {"diode_circuit", {},
         "The operating point yields a current of 4.30751 mA and a diode voltage of 0.69249 V, satisfying the source "
         "constraint with a resistor drop of 4.30751 V."},
        {"second_order_step", {},
         "For damping ratio 0.5 and natural frequency 4 rad/s, the percent overshoot is 16.3034% with a peak time of "
         "0.9069 s."},
        {"mosfet_saturation", {},
         "The drain current is 0.00169 A, calculated using an overdrive voltage of 1.3 V and a transconductance of "
         "0.0026 A/V."},
        // The parts of a point at a multiple of 30 degrees as they are: 0, not 3.06e-16.
        {"polar_to_rectangular", {{"magnitude", "5"}, {"angle_deg", "90"}},
         "The phasor of magnitude 5 at 90 degrees has real part 0 and imaginary part 5."},
        {"polar_to_rectangular", {{"angle_deg", "-30"}},
         "The phasor of magnitude 10 at -30 degrees has real part 8.66025 and imaginary part -5."},
        {"wheatstone_bridge", {{"R4", "300"}},
         "The bridge output voltage is 0 V: the bridge is balanced, its two arms dividing the supply in the same ratio.",
         "The result, 0 V, represents the potential at the left midpoint relative to the right midpoint. The bridge is "
         "balanced: the ratio of resistors in the left arm matches the ratio in the right arm, so the output is zero "
         "whatever the supply."},
        {"wheatstone_bridge", {},
         "The bridge output voltage is 0.416667 V: the bridge is not balanced, its two arms dividing the supply in "
         "different ratios.",
         unbalanced},
        {"wheatstone_bridge", {{"Vs", "0"}},
         "The bridge output voltage is 0 V: the bridge is not balanced, its two arms dividing the supply in "
         "different ratios.",
         unbalanced},
        {"gain_margin", {{"num", "100"}},
         "The gain margin is 0.3 (-10.4576 dB) at a phase crossover frequency of 2.23607 rad/s.",
         "The gain margin, expressed as 0.3 or -10.4576 dB, is the factor by which the open-loop gain would have to be "
         "multiplied for the open-loop magnitude at this frequency to reach one, the edge of stability."},
        {"phase_margin", {{"num", "100"}, {"den", "1, 2, 1, 0"}},
         "The phase margin is -65.3132 degrees at a gain crossover frequency of 4.56978 rad/s.",
         "At this specific frequency, the phase margin is computed as -65.3132 degrees: the open-loop phase there "
         "lies that far above minus one hundred eighty degrees, the verge of instability, and below it where the "
         "margin is negative."},
        {"controllability_observability", {{"A", "[[0, 0], [0, 0]]"}, {"B", "[0, 0]"}, {"C", "[0, 0]"}},
         "The system has a controllability rank of 0 and an observability rank of 0, indicating it is neither "
         "controllable nor observable.",
         "the system is classified as neither controllable nor observable; full-state feedback needs a controllable "
         "system, and a state observer an observable one."},
    };
    for (const Case& c : cases) {
        const std::optional<InputForm> form = example_form_with(c.key, c.changed);
        ASSERT_TRUE(form) << c.key;
        const BuiltRequest built = build_request(*form);
        const std::string answer = compute_json(engine, built.text);
        const ResultView view = read_result_view(answer, *form, built.input_record, index);
        EXPECT_EQ(view.explanation.value_or("<none>"), c.want) << c.key << " " << built.text << " " << view.message;
        if (c.standard_ends == nullptr) continue;
        const auto response = vo::parse_json(answer);
        ASSERT_TRUE(response) << c.key;
        const Explain* explain = index->find_explain(c.key);
        ASSERT_TRUE(explain && explain->standard) << c.key;
        const std::optional<std::string> standard =
            vo::explain_fill(*explain->standard, explanation_record(*response, *form, built.input_record));
        EXPECT_TRUE(standard && standard->ends_with(c.standard_ends))
            << c.key << " " << built.text << ": " << standard.value_or("<none>");
    }
}

// At the edges of an answer every sentence shown holds: a power factor of -1
// is no unity load, sinusoids that cancel have no phase, a waveform 0
// everywhere has a crest factor of 0/0, an exponential with nothing to
// change makes no change, a count of one takes no plural, and a negative
// efficiency is said in words. Where an output is left out below the doubles
// the sentences that need it go and the rest stand (the short text needs it
// in each case, so the standard one stands in, and its end is checked).
TEST(Explanations, EveryShownSentenceHoldsAtTheEdgesOfAnAnswer) {
    const vo::Engine& engine = ee::model();
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    struct EdgeCase {
        const char* key;
        std::vector<std::pair<const char*, const char*>> changed;  // input, value
        const char* want;       // the whole explanation, or its end
        const char* never;      // a phrase it must not hold
    };
    const EdgeCase cases[] = {
        {"complex_power", {{"V_phase", "180"}, {"I_phase", "0"}},
         "The load takes a real power of -2300 W and a reactive power of 0 var, an apparent power of 2300 VA at a power "
         "factor of -1. A power factor of 0 or below means the load takes no real power from the source on average; "
         "below 0 it gives real power back, acting as a source itself.",
         "unity"},
        {"complex_power", {},
         "The load takes a real power of 1991.86 W and a reactive power of 1150 var, an apparent power of 2300 VA at a "
         "power factor of 0.866025 (lagging).",
         "or below"},
        {"phasor_sum", {{"amplitudes", "3, 3"}, {"phases_deg", "0, 180"}},
         "The sinusoids cancel: their sum is 0 at every instant and has no phase, so the phase shown, 0 degrees, is "
         "none.",
         "amplitude 0"},
        {"rms_waveform", {{"amplitude", "0"}},
         "The rms value is 0 V, with an average of 0 V. The waveform is 0 everywhere, so its crest factor, the peak "
         "over the rms value, is 0/0 and undefined: the 0 shown for it is no crest factor.",
         "a crest factor of 0"},
        {"first_order_transient", {{"V0", "5"}, {"Vf", "5"}},
         "The voltage at time 0.002 s is 5 V. The exponential 1 − e^(−t/τ) has then reached 0.864665, the fraction "
         "made of any change from 5 V to 5 V; where the two are equal there is none, and the voltage stays where it "
         "started.",
         "of the total change"},
        {"truth_table_sop", {{"expression", "A·B"}}, "with product terms: 1; literals: 2.", "1 terms"},
        {"dc_motor", {{"T", "-0.02"}},
         "The steady-state speed is 238.462 rad/s and the armature current is 0.0769231 A. Its efficiency, -5.16667, is "
         "no share of power delivered: the shaft gives its load no mechanical power (the output power is -4.76923 W; a "
         "negative one is power the load drives into the shaft) for the 0.923077 W the motor takes from the supply.",
         "It delivers"},
        {"dc_motor", {},
         "It delivers 4.46154 W to its load for the 10.1538 W it takes from the supply, an efficiency of 0.439394.",
         "no share"},
        // A load that drives the motor: the supply takes power back.
        {"dc_motor", {{"T", "-1"}},
         "(the output power is -615.385 W; a negative one is power the load drives into the shaft), and the supply "
         "gives the motor no power: the input power is -225.231 W, and a negative one is power the motor gives back "
         "to the supply.",
         "takes from the supply"},
        {"routh_hurwitz", {{"coefficients", "1, -1"}},
         "The Routh array first column is [1, -1], so the count of right-half-plane roots is 1: the system is not "
         "stable.",
         "1 right-half-plane roots"},
        {"second_order_step", {{"zeta", "0.999995"}, {"wn", "2"}},
         "The first peak occurs at", "overshoot reaches"},
        {"series_rlc_step", {{"t", "2000"}}, "The resulting damping ratio is", "loop current"},
    };
    for (const EdgeCase& c : cases) {
        const std::optional<InputForm> form = example_form_with(c.key, c.changed);
        ASSERT_TRUE(form) << c.key;
        const BuiltRequest built = build_request(*form);
        const ResultView view = read_result_view(compute_json(engine, built.text), *form, built.input_record, index);
        ASSERT_TRUE(view.solved) << c.key << " " << view.message;
        const std::string text = view.explanation.value_or("<none>");
        EXPECT_NE(text.find(c.want), std::string::npos) << c.key << " " << built.text << "\n" << text;
        EXPECT_EQ(text.find(c.never), std::string::npos) << c.key << " " << built.text << "\n" << text;
    }
}

// An entry of a list output, or a member of an output of named values, that
// the answer leaves out below the doubles reads in its row as an output left
// out does, the others with their values: never "null", nor the row written
// as raw JSON. Its tooltip and copy keep every digit of the others. The
// explanation says the part is not shown. Answers without such a part are
// shown as before.
TEST(ComputeRun, APartOfAnOutputLeftOutBelowTheDoublesReadsAsAnOutputLeftOut) {
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    struct PartCase {
        const char* key;
        std::vector<std::pair<const char*, const char*>> changed;  // input, value
        const char* output;
        const char* display;
        const char* exact;
        const char* explained;  // part of the explanation
    };
    const PartCase cases[] = {
        {"mesh_currents", {{"A", "[[1, 0], [0, 1e300]]"}, {"b", "[1, 1e-10]"}}, "currents",
         "[1, too small to show]", R"([1.0,"too small to show"])", "The mesh currents are [1, not shown] A"},
        {"mesh_currents", {}, "currents", "[1.5, 0.75]", "[1.5,0.75]", "The mesh currents are [1.5, 0.75] A"},
        {"nodal_voltages", {{"A", "[[1, 0], [0, 1e300]]"}, {"b", "[1, 1e-10]"}}, "voltages",
         "[1, too small to show]", R"([1.0,"too small to show"])", "The node voltages are [1, not shown] V"},
        {"dc_node_voltages", {{"netlist", "V1 1 0 1; R1 1 0 1; R2 1 2 1e300; R3 2 0 1e-10"}}, "node_voltages",
         "{1: 1, 2: too small to show}", R"({"1":1.0,"2":"too small to show"})",
         "The node voltages are {1: 1, 2: not shown} V"},
        // Two members left out, one between them shown; names other than numbers.
        {"dc_node_voltages",
         {{"netlist", "V1 a 0 1; R1 a 0 1; R2 a b 1e300; R3 b 0 1e-10; R4 a c 1; R5 c 0 1; R6 a d 1e300; "
                      "R7 d 0 1e-12"}},
         "node_voltages", "{a: 1, b: too small to show, c: 0.5, d: too small to show}",
         R"({"a":1.0,"b":"too small to show","c":0.5,"d":"too small to show"})",
         "The node voltages are {a: 1, b: not shown, c: 0.5, d: not shown} V"},
        {"dc_node_voltages", {}, "node_voltages", "{1: 12, 2: 8}", R"({"1":12.0,"2":8.0})",
         "The node voltages are {1: 12, 2: 8} V"},
    };
    for (const PartCase& c : cases) {
        const std::optional<InputForm> form = example_form_with(c.key, c.changed);
        ASSERT_TRUE(form) << c.key;
        const ResultView view = run_compute(*find_model_entry(kModelId), *form).view;
        ASSERT_TRUE(view.solved) << c.key << " " << view.message;
        const auto row = std::ranges::find(view.rows, std::string(c.output), &ResultRow::name);
        ASSERT_NE(row, view.rows.end()) << c.key;
        EXPECT_EQ(row->display, c.display) << c.key;
        EXPECT_EQ(row->exact, c.exact) << c.key;
        EXPECT_EQ(copy_text(*row), c.exact) << c.key;
        EXPECT_FALSE(row->left_out) << c.key;
        EXPECT_NE(view.explanation.value_or("<none>").find(c.explained), std::string::npos)
            << c.key << "\n" << view.explanation.value_or("<none>");
        // The other outputs stand with their numbers.
        for (const ResultRow& other : view.rows)
            EXPECT_EQ(other.display.find("null"), std::string::npos) << c.key << " " << other.name;
    }
}

// The part a message names is the one shown as left out: the member whose
// name it quotes (a character that does not print by its code point), the
// entry it counts from 1; a null it does not name (no answer holds one) is
// not said to be too small.
TEST(ComputeView, OnlyThePartsTheMessageNamesReadAsLeftOut) {
    const std::string message = "Test capability: entry \"a<U+200B>b\" of V is below the smallest normal double (about "
                                "2.2e-308), where too few of its digits are kept: it is not 0, and is not shown; entry "
                                "12 of L is below the smallest normal double (about 2.2e-308), where too few of its "
                                "digits are kept: it is not 0, and is not shown.";
    vo::Json response = parse(R"({"outcome":"SOLVED","values":[["V",{"ab":null,"a\u200bb":null,"b":2},""],)"
                              R"(["L",[0.5,null,3,4,5,6,7,8,9,10,11,null],""],["z",{"re":1,"im":null},""]]})");
    response.set("message", vo::Json::string(message));
    const ResultView view = read_result_view(response.dump(), form_with_rows(), vo::Json::object(), nullptr);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].exact, "{\"ab\":null,\"a\u200bb\":\"too small to show\",\"b\":2}");
    EXPECT_EQ(view.rows[1].exact, R"([0.5,null,3,4,5,6,7,8,9,10,11,"too small to show"])");
    EXPECT_EQ(view.rows[2].exact, R"({"re":1,"im":null})");  // a complex number is one number
}

// A value in a unit of another kind is refused with the kind named after
// the article it takes.
TEST(Explanations, RefusedUnitNamesTheKindWithItsArticle) {
    const vo::Engine& engine = ee::model();
    const std::pair<const char*, const char*> cases[] = {
        {R"({"key":"second_order_step","inputs":{"zeta":"0.5","wn":"4 V"}})",
         "wn is an angular frequency: its unit must be like rad/s, not 'V'."},
        {R"({"key":"inductor_energy","inputs":{"L":"2 V","I":"1 A"}})",
         "L is an inductance: its unit must be like H, not 'V'."},
        {R"({"key":"voltage_divider","inputs":{"Vin":"5 V","R1":"2 V","R2":"1 ohm"}})",
         "R1 is a resistance: its unit must be like ohm, not 'V'."},
    };
    for (const auto& [request, want] : cases) {
        const vo::Json response = parse(compute_json(engine, request));
        const vo::Json* message = response.find("message");
        ASSERT_NE(message, nullptr) << request;
        EXPECT_EQ(message->as_string(), want) << request;
    }
}

// A real power typed in kVA or var in the form is refused, not computed as
// watts: the number is another power of the load.
TEST(Explanations, ApparentOrReactivePowerForARealPowerIsRefused) {
    const vo::Engine& engine = ee::model();
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    const struct {
        const char* unit;
        const char* message;  // empty: solved as in watts
    } cases[] = {
        {"kVA", "P is a power: its unit must be like W, not 'kVA', which is a unit of apparent power."},
        {"kvar", "P is a power: its unit must be like W, not 'kvar', which is a unit of reactive power."},
        {"kVAr", "P is a power: its unit must be like W, not 'kVAr', which is a unit of reactive power."},
        {"kW", ""},
    };
    for (const auto& c : cases) {
        std::optional<InputForm> form = prefill_form("power_factor_correction");
        ASSERT_TRUE(form);
        for (InputRow& r : form->rows)
            if (r.symbol == "P") {
                r.value = "10";
                r.unit = c.unit;
            }
        const BuiltRequest built = build_request(*form);
        const ResultView view =
            read_result_view(compute_json(engine, built.text), *form, built.input_record, index);
        if (*c.message) {
            EXPECT_EQ(view.outcome, "INVALID_INPUT") << built.text;
            EXPECT_EQ(view.message, c.message) << built.text;
        } else {
            EXPECT_EQ(view.outcome, "SOLVED") << built.text << " " << view.message;
        }
    }
}

}  // namespace
}  // namespace tembro
