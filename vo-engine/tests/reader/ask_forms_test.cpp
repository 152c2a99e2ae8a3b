/*
 * Tests the path from a documented question to a matcher for questions of the same shape. The
 * lower layers come first: cutting the question to its span, reading a unit or a number list, and
 * comparing values. read_pack_forms() then turns a documented question into a DocumentedForm,
 * whose slots either hold a fixed value or point at a token with a reader, and
 * match_documented_form() runs such a form on a new question to get its inputs. Small helpers
 * render slots, units and inputs as short strings, so the tables can state the expected result as
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tembro/embedded.h>

#include "ask_forms.h"
#include "ask_values.h"
#include "vo/json.h"
#include "vo/pack.h"

#include "../test_pack.h"

namespace {

using namespace vo::ask;

// The text must be valid JSON, because the parse result is dereferenced without a check; it is
// meant for literals written in the tests.
vo::Json json(std::string_view text) { return *vo::parse_json(text); }

// The span is half open: tokens[end] is not part of it. Tokens are joined by one blank whatever
// the spacing was, so "G(s)" comes out as "G ( s )", and an empty span gives an empty string.
std::string span_text(std::string_view question) {
    const auto tokens = tokenize_question(question);
    const auto [start, end] = question_span(tokens);
    std::string out;
    for (std::size_t i = start; i < end; ++i) out += (out.empty() ? "" : " ") + tokens[i].raw;
    return out;
}

TEST(QuestionSpan, CutsCourtesyPhrasesAndEndMarks) {
    struct Case { std::string_view question, span; };
    const std::vector<Case> cases = {
        {"What is the gain margin of G(s) = 6/(s+1)^3?", "gain margin of G ( s ) = 6 / ( s + 1 ) ^ 3"},
        {"what is", "what is"},                                // a phrase is cut only when a token follows
        {"please find the voltage", "voltage"},               // three phrases, one after the other
        {"Could you tell me the current?!", "current"},
        {"the", "the"},
        {"?", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(span_text(c.question), c.span) << c.question;
}

// Token 0 is the number, and the unit is looked for right after it. The result is the unit's text,
// a slash and the count of tokens it took, so "0.02 N*m" gives "N*m/3" for N, * and m. In
// "rad/s/3" only the last slash is the separator.
std::optional<std::string> unit_after(std::string_view text) {
    const auto tokens = tokenize_question(text);
    auto reading = read_unit_after(tokens, 0);
    if (!reading) return std::nullopt;
    return reading->text + "/" + std::to_string(reading->tokens);
}

TEST(UnitAfterNumber, LongestGluedRunThatParses) {
    struct Case { std::string_view text; std::optional<std::string> unit; };
    // A blank ends the run: "12 V / 2" stops at V and "3 kg m/s" at kg, so a division or a
    // following word is not drawn into the unit. A bracket after the number gives no unit at all.
    const std::vector<Case> cases = {
        {"12 V", "V/1"},         {"12V", "V/1"},          {"0.02 N*m", "N*m/3"},
        {"12 V / 2", "V/1"},     {"3 kg m/s", "kg/1"},    {"20 %", "%/1"},
        {"20 (V)", std::nullopt}, {"5 m^2", "m^2/3"},     {"5 10", std::nullopt},
        {"1 rad/s", "rad/s/3"},  {"4 m/s. What", "m/s/3"},
    };
    for (const Case& c : cases) EXPECT_EQ(unit_after(c.text), c.unit) << c.text;
}

TEST(NumberList, StrictJsonThenLenientScanner) {
    struct Case { std::string_view text; std::optional<std::string> list; };
    // The dump shows which reader took the text: strict JSON keeps 1 as an integer, while the
    // lenient scanner, needed for a trailing comma, ".5" or "+3", yields 1.0. Round brackets count
    // as square ones, and lists may nest three deep but not four.
    const std::vector<Case> cases = {
        {"(1, 2, 3)", "[1,2,3]"},  {"[1, 2, 3,]", "[1.0,2.0,3.0]"}, {"[.5, +3]", "[0.5,3.0]"},
        {"[1 2]", std::nullopt},   {"[1, a]", std::nullopt},        {"1, 2, 3", std::nullopt},
        {"5", std::nullopt},       {"[[[1]]]", "[[[1]]]"},          {"[[[[1]]]]", std::nullopt},
        {"[]", "[]"},
    };
    for (const Case& c : cases) {
        const auto list = read_number_list(c.text);
        EXPECT_EQ(list ? std::optional(list->dump()) : std::nullopt, c.list) << c.text;
    }
}

TEST(NumberList, AtMostTwoThousandElements) {
    // Builds a list of n ones, such as "[1,1,1]" for 3, to test both sides of the limit.
    auto of = [](int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += (i ? ",1" : "1");
        return s + "]";
    };
    EXPECT_TRUE(read_number_list(of(2000)));
    EXPECT_FALSE(read_number_list(of(2001)));
}

TEST(ValuesAgree, TolerancesAndKinds) {
    struct Case { std::string_view a, b; bool si; bool agree; };
    // The relative difference decides for numbers: 1000 against 1000.0005 differs by 5e-7 and
    // agrees, against 1000.01 by 1e-5 and does not. An object holding "si" does not agree with the
    // bare number 0.5, though the values are equal.
    const std::vector<Case> cases = {
        {"1000", "1000.0005", false, true},
        {"1000", "1000.01", false, false},
        {"\"5\"", "\"5.0\"", false, true},                 // both read as one-element lists
        {"\"V1 1 0 12\"", "\"V1 1 0 12.0\"", false, true},  // token by token, numbers by value
        {"\"R1 1 2\"", "\"r1 1 2\"", false, false},        // raw texts differ in case
        {"\"1, 2, 3\"", "[1, 2, 3]", false, true},
        {"{\"si\": 0.5}", "{\"si\": 0.5000001}", true, true},
        {"{\"si\": 0.5}", "0.5", true, false},
        {"true", "true", false, true},
        {"{\"a\": 1, \"b\": 2}", "{\"b\": 2, \"a\": 1}", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(values_agree(json(c.a), json(c.b), c.si), c.agree) << c.a << " ~ " << c.b;
        // The same pair is compared the other way round, since agreement must not depend on which
        // value is the documented one.
        EXPECT_EQ(values_agree(json(c.b), json(c.a), c.si), c.agree) << c.b << " ~ " << c.a;
    }
    // numbers_agree() is stricter than values_agree(): 1e-10 passes and 1e-8 does not. It takes
    // numbers only, so even two equal texts fail.
    EXPECT_TRUE(numbers_agree(json("1"), json("1.0000000001")));
    EXPECT_FALSE(numbers_agree(json("1"), json("1.00000001")));
    EXPECT_FALSE(numbers_agree(json("\"a\""), json("\"a\"")));
}

// Renders a slot as its input name followed by either "fixed" and the value, or the reader's kind
// and settings. The final else has no type test: it serves ListText, and a new reader kind without
// a bracketed member would stop the build there until it gets a branch.
std::string describe(const FormSlot& slot) {
    if (const auto* fixed = std::get_if<vo::Json>(&slot.value)) return slot.name + " fixed " + fixed->dump();
    const auto& ts = std::get<TokenSlot>(slot.value);
    std::string r = std::visit(
        [](const auto& reader) -> std::string {
            using R = std::decay_t<decltype(reader)>;
            if constexpr (std::is_same_v<R, reader::Numeric>) return reader.whole ? "Numeric whole" : "Numeric";
            else if constexpr (std::is_same_v<R, reader::Percent>) return "Percent";
            else if constexpr (std::is_same_v<R, reader::Verbatim>)
                return "Verbatim " + reader.suffix + (reader.negate ? " negate" : "");
            else if constexpr (std::is_same_v<R, reader::WithUnit>) return "WithUnit " + reader.unit;
            else if constexpr (std::is_same_v<R, reader::ListElement>)
                return "ListElement " + std::to_string(reader.index) + (reader.whole ? " whole" : "");
            else if constexpr (std::is_same_v<R, reader::WholeList>) return "WholeList";
            else return reader.bracketed ? "ListText bracketed" : "ListText";
        },
        ts.reader);
    return slot.name + " " + r;
}

std::vector<std::string> slots_of(const DocumentedForm& form) {
    std::vector<std::string> out;
    for (const FormSlot& s : form.slots) out.push_back(describe(s));
    return out;
}

const vo::Engine kNoRelations = vo::testing::load_test_pack(vo::testing::pack_json({}));

// The first check changes only Vin, from 1.2 to 2.0, and the second only Vref, from 5.0 to 3.3.
// That is what confirms these two as slots.
constexpr std::string_view kAdcForm = R"({"q": "Find the ADC output code for Vin = 1.2 V, Vref = 5 V, bits = 8.",
  "outcome": "SOLVED", "key": "adc_conversion", "inputs": {"Vin": 1.2, "Vref": 5.0, "bits": 8.0},
  "checks": [{"q": "Find the ADC output code for Vin = 2.0 V, Vref = 5 V, bits = 8.", "inputs": {"Vin": 2.0, "Vref": 5.0, "bits": 8.0}},
             {"q": "Find the ADC output code for Vin = 1.2 V, Vref = 3.3 V, bits = 8.", "inputs": {"Vin": 1.2, "Vref": 3.3, "bits": 8.0}}]})";

TEST(DocumentedForms, SlotsConfirmedByChecks) {
    const auto form = read_pack_forms(kNoRelations, json(kAdcForm));
    ASSERT_TRUE(form);
    // bits is located but no check changes it, so it stays fixed.
    EXPECT_EQ(slots_of(*form), (std::vector<std::string>{"Vin Numeric", "Vref Numeric", "bits fixed 8.0"}));
    EXPECT_EQ(form->key, "adc_conversion");
    EXPECT_TRUE(std::all_of(form->exact.begin(), form->exact.end(), [](auto f) { return f == 0; }));
}

TEST(DocumentedForms, DiodeFormOfThePack) {
    const auto engine = vo::load_pack(tembro::embedded_text("pack.json"));
    ASSERT_TRUE(engine);
    const vo::Json* found = nullptr;
    // The form is found by its exact question text, so a change of wording in the pack makes the
    // assertion below fail. The pointer refers into engine->forms and is valid only while engine
    // lives.
    for (const vo::Json& f : engine->forms)
        if (f.find("q")->as_string() ==
            "Find the current of a diode circuit with Vs = 5 V, R = 1 kohm, Is = 1e-14 A, n = 1, VT = 25.85 mV.")
            found = &f;
    ASSERT_NE(found, nullptr);
    const auto form = read_pack_forms(*engine, *found);
    ASSERT_TRUE(form);
    // R and n: the number 1 is written twice, so neither is located.
    EXPECT_EQ(slots_of(*form), (std::vector<std::string>{"Is Numeric", "R fixed 1000.0", "VT WithUnit mV",
                                                         "Vs Numeric", "n fixed 1.0"}));
    std::vector<std::string> exact;
    // A WithUnit slot multiplies by the unit of the form, so 25.85 is read as 0.02585. Another
    // unit would make that factor wrong, which is why the token mV must stand exactly as written.
    for (std::size_t i = 0; i < form->tokens.size(); ++i)
        if (form->exact[i]) exact.push_back(form->tokens[i].raw);
    EXPECT_EQ(exact, std::vector<std::string>{"mV"});
}

TEST(DocumentedForms, LocatingRules) {
    struct Case { std::string_view form; std::vector<std::string> slots; };
    // A candidate is accepted when a way of reading the token gives the recorded value: 25 % gives
    // 0.25 as Percent, 10 kohm gives 10000 as WithUnit. A value found twice, like 5 and 5, is
    // ambiguous and stays fixed. List positions count from 0, so 10 in [1, 10, 100] is element 1.
    const std::vector<Case> cases = {
        // An empty checks list confirms nothing.
        {R"({"q": "Is (A·B)' equal to 3?", "outcome": "SOLVED", "key": "k", "inputs": {"x": 3}, "checks": []})",
         {"x fixed 3"}},
        // Without a checks list every accepted candidate survives.
        {R"({"q": "Gain of 25 % here", "outcome": "SOLVED", "key": "k", "inputs": {"g": 0.25}})", {"g Percent"}},
        {R"({"q": "R1 = 10 kohm now", "outcome": "SOLVED", "key": "k", "inputs": {"R1": 10000.0}})",
         {"R1 WithUnit kohm"}},
        {R"({"q": "Amplitude 12 V now", "outcome": "SOLVED", "key": "k", "inputs": {"a": "12 V"}})",
         {"a Verbatim V"}},
        {R"({"q": "Convert 255 to hex", "outcome": "SOLVED", "key": "k", "inputs": {"value": "255"}})",
         {"value fixed \"255\""}},  // a text holding only a number is never located
        {R"({"q": "Same 5 and 5", "outcome": "SOLVED", "key": "k", "inputs": {"a": 5, "b": 5}})",
         {"a fixed 5", "b fixed 5"}},
        {R"({"q": "Caps 3 uF and 6 uF", "outcome": "SOLVED", "key": "k", "inputs": {"C": [3.0, 6.0]}})",
         {"C fixed [3.0,6.0]"}},
        {R"({"q": "Caps [3, 6] here", "outcome": "SOLVED", "key": "k", "inputs": {"C": [3.0, 6.0]}})",
         {"C WholeList"}},
        {R"({"q": "Minterms (0, 1, 2, 5, 6, 7) here", "outcome": "SOLVED", "key": "k", "inputs": {"m": "0, 1, 2, 5, 6, 7"}})",
         {"m ListText"}},
        {R"({"q": "Matrix [[0, 1], [-2, -3]] here", "outcome": "SOLVED", "key": "k", "inputs": {"A": "[[0, 1], [-2, -3]]"}})",
         {"A ListText bracketed"}},
        {R"({"q": "Gains [1, 10, 100] here", "outcome": "SOLVED", "key": "k", "inputs": {"g": 10}})",
         {"g ListElement 1 whole"}},
    };
    for (const Case& c : cases) {
        const auto form = read_pack_forms(kNoRelations, json(c.form));
        ASSERT_TRUE(form) << c.form;
        EXPECT_EQ(slots_of(*form), c.slots) << c.form;
    }
}

// A form lacking its question, or a solved one lacking its key or inputs, is left out. A form with
// another outcome is kept without inputs, and its key is dropped even when one is written.
TEST(DocumentedForms, LeftOutOrKeptWithoutSlots) {
    EXPECT_FALSE(read_pack_forms(kNoRelations, json(R"({"outcome": "SOLVED"})")));
    EXPECT_FALSE(read_pack_forms(kNoRelations, json(R"({"q": "x", "outcome": "SOLVED", "inputs": {}})")));
    EXPECT_FALSE(read_pack_forms(kNoRelations, json(R"({"q": "x", "outcome": "SOLVED", "key": "k"})")));
    const auto needs = read_pack_forms(kNoRelations, json(R"({"q": "Find it.", "outcome": "NEEDS_INPUT", "key": "k"})"));
    ASSERT_TRUE(needs);
    EXPECT_EQ(needs->outcome, "NEEDS_INPUT");
    EXPECT_EQ(needs->key, "");
    EXPECT_TRUE(needs->slots.empty());
}

// Renders the matched inputs as "name=value" pairs in the order they are returned, or gives
// nullopt when the form does not match. The "int:" mark separates a whole-number value from a
// double, which would otherwise be hard to tell apart.
std::optional<std::string> match(const DocumentedForm& form, std::string_view question) {
    const auto inputs = match_documented_form(form, span_tokens(tokenize_question(question)));
    if (!inputs) return std::nullopt;
    std::string out;
    for (const vo::Input& in : *inputs) {
        out += (out.empty() ? "" : " ") + in.name + "=";
        if (in.value.is_int()) out += "int:" + std::to_string(in.value.as_int());
        else out += input_value_to_json(in.value).dump();
    }
    return out;
}

TEST(DocumentedFormMatch, AdcShape) {
    const auto form = read_pack_forms(kNoRelations, json(kAdcForm));
    ASSERT_TRUE(form);
    struct Case { std::string_view question; std::optional<std::string> inputs; };
    // A lower-case "vin" passes because Vin is not symbol-like, and the closing full stop may be
    // missing. 10 bits is refused rather than read, since that input is fixed at 8 and its token
    // must stay. An extra word at the end breaks the match as well.
    const std::vector<Case> cases = {
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8.", "Vin=2.5 Vref=3.3 bits=8.0"},
        {"find the ADC output code for vin = 2.5 V, vref = 3.3 V, bits = 8.", "Vin=2.5 Vref=3.3 bits=8.0"},
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8", "Vin=2.5 Vref=3.3 bits=8.0"},
        {"Find the adc output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8.", std::nullopt},  // ADC is symbol-like
        {"Find the ADC output code for Vin = 2.5 v, Vref = 3.3 V, bits = 8.", std::nullopt},  // so is V
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 10.", std::nullopt},
        {"Find the ADC output code for Vin = 2.5 mV, Vref = 3.3 V, bits = 8.", std::nullopt},
        {"Find the ADC output code for Vin = 2.5 V, Vref = 3.3 V, bits = 8 now.", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(match(*form, c.question), c.inputs) << c.question;
}

// Builds a form by hand with a single slot named x at the given token, so a reader can be tested
// without the locating step. The exact flags need one entry per token; here they are all 0.
DocumentedForm one_slot_form(std::string_view question, std::size_t token, SlotReader reader) {
    DocumentedForm form;
    form.tokens = tokenize_question(question);
    form.exact.assign(form.tokens.size(), 0);
    form.outcome = "SOLVED";
    form.key = "k";
    form.slots.push_back(FormSlot{"x", TokenSlot{token, std::move(reader)}});
    return form;
}

TEST(DocumentedFormMatch, SlotReaders) {
    struct Case { SlotReader reader; std::string_view form, question; std::optional<std::string> read; };
    // Whole readers refuse 10.5, and also 1e16 although it has no fraction. Negate turns the sign
    // over: 12 and +12 give -12, while -12 gives 12. ListElement needs the same length and
    // unchanged neighbours, so [2, 20, 100] and [1, 20] fail. WholeList lets the size vary, as in
    // [[5]], but not the nesting depth.
    const std::vector<Case> cases = {
        {reader::Numeric{true}, "n 10", "n 10", "x=int:10"},
        {reader::Numeric{true}, "n 10", "n 10.5", std::nullopt},
        {reader::Numeric{true}, "n 10", "n 1e16", std::nullopt},
        {reader::Verbatim{"", true}, "n 5", "n 12", "x=\"-12\""},
        {reader::Verbatim{"", true}, "n 5", "n +12", "x=\"-12\""},
        {reader::Verbatim{"", true}, "n 5", "n -12", "x=\"12\""},
        {reader::Verbatim{"V", false}, "n 5", "n 12", "x=\"12 V\""},
        {reader::WithUnit{"kohm"}, "n 5", "n 12", "x=12000.0"},
        {reader::Percent{}, "n 5", "n 12", "x=0.12"},
        {reader::ListElement{1, true}, "n [1, 10, 100]", "n [1, 20, 100]", "x=int:20"},
        {reader::ListElement{1, true}, "n [1, 10, 100]", "n [2, 20, 100]", std::nullopt},
        {reader::ListElement{1, true}, "n [1, 10, 100]", "n [1, 20]", std::nullopt},
        {reader::ListElement{1, true}, "n [1, 10, 100]", "n [1, [20], 100]", std::nullopt},
        {reader::WholeList{}, "n [[1, 2], [3, 4]]", "n [[5, 6], [7, 8]]", "x=[[5,6],[7,8]]"},
        {reader::WholeList{}, "n [[1, 2], [3, 4]]", "n [[5]]", "x=[[5]]"},
        {reader::WholeList{}, "n [[1, 2], [3, 4]]", "n [5, 6]", std::nullopt},
        {reader::ListText{true}, "n (3, 4)", "n (1, 2)", "x=\"[1, 2]\""},
        {reader::ListText{false}, "n (3, 4)", "n (1, 2)", "x=\"1, 2\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match(one_slot_form(c.form, 1, c.reader), c.question), c.read) << c.form << " / " << c.question;
}

TEST(DocumentedFormMatch, SymbolLikeWords) {
    // Symbol-like words are matched with their case, the others without. A capital letter alone
    // does not decide it: Vs counts as a symbol, Vin and Find do not.
    struct Case { std::string_view word; bool symbol_like; };
    for (const Case& c : std::vector<Case>{{"R1", true}, {"VCC", true}, {"Vs", true}, {"b", true},
                                           {"Vin", false}, {"beta", false}, {"Find", false}, {"the", false}})
        EXPECT_EQ(is_symbol_like_word(tokenize_question(c.word).front()), c.symbol_like) << c.word;
}

TEST(DocumentedFormMatch, VerifyWithUnitSlot) {
    const auto tokens = tokenize_question("R1 = 10 kohm");
    // Token 2 is the number, after R1 and the equals sign. The slot must read 11 kohm as 11000, so
    // the unscaled 11.0 is refused; with an empty second set of names the check fails even though
    // the value agrees.
    const ReadPositions positions{{"R1", TokenSlot{2, reader::WithUnit{"kohm"}}}};
    const auto check = tokenize_question("R1 = 11 kohm");
    const std::set<std::string> names{"R1"};
    EXPECT_TRUE(verify_form_slots(names, names, positions, kNoRelations, "k", check, json(R"({"R1": 11000.0})"), false));
    EXPECT_FALSE(verify_form_slots(names, names, positions, kNoRelations, "k", check, json(R"({"R1": 11.0})"), false));
    EXPECT_FALSE(verify_form_slots(names, {}, positions, kNoRelations, "k", check, json(R"({"R1": 11000.0})"), false));
}

TEST(DocumentedForms, PackFormsAllRead) {
    const auto engine = vo::load_pack(tembro::embedded_text("pack.json"));
    ASSERT_TRUE(engine);
    std::size_t read = 0;
    // Adds 1 for each form that can be read. On a failure the two totals show how many were left
    // out, but not which ones.
    for (const vo::Json& f : engine->forms) read += read_pack_forms(*engine, f).has_value();
    EXPECT_EQ(read, engine->forms.size());  // every documented question of the pack is well formed
}

}  // namespace
