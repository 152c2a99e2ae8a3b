/*
 * Pins down how request JSON becomes input values, request parts and a fingerprint, and how
 * responses are built and written back as JSON text. The request tests go through small helpers
 * that parse a literal, record a failure if it does not read, and hand back the result. The
 * response tests take a capability from one sample engine, built once and shared, and build most
 * solved answers through a helper that attaches units before making the response. Written text is
 * compared with an exact literal or with the text of the same response built as a JSON tree, so
 * key order and number spelling count as behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vo/response.h"

#include "../test_pack.h"

namespace vo {
namespace {

// A gtest ASSERT can only be used in a function returning void, so a bad literal is recorded with
// EXPECT and a default Json is returned. The calling test then goes on instead of dereferencing an
// empty result.
Json parse(std::string_view text) {
    auto j = parse_json(text);
    EXPECT_TRUE(j.has_value()) << text;
    return j ? std::move(*j) : Json();
}

InputValue from(std::string_view json_text) { return input_value_from_json(parse(json_text)); }

// A request's parts as its text reads, and its fingerprint.
RequestParts read_parts(std::string_view request_text, std::string* fingerprint = nullptr) {
    // The pointer is handed on as it came, so callers that want only the parts leave it null.
    auto parts = read_request_text(request_text, fingerprint);
    EXPECT_TRUE(parts.has_value()) << request_text;
    return parts ? std::move(*parts) : RequestParts{};
}

std::string fingerprint(std::string_view request_text) {
    std::string out;
    read_parts(request_text, &out);
    return out;
}

TEST(InputValueFromJson, NumbersBecomeIntOnlyWhenWrittenAsFittingIntegers) {
    EXPECT_EQ(from("3").as_int(), 3);
    // The integer reading drops the sign of zero, so "-0" gives plain 0.
    EXPECT_EQ(from("-0").as_int(), 0);
    // The lowest 64-bit integer still fits and stays an int. One past the highest,
    // 9223372036854775808, no longer fits and becomes a float below.
    EXPECT_EQ(from("-9223372036854775808").as_int(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(from("3.0").as_float(), 3.0);
    EXPECT_EQ(from("3e0").as_float(), 3.0);
    EXPECT_EQ(from("1e2").as_float(), 100.0);
    EXPECT_EQ(from("9223372036854775808").as_float(), 9.223372036854776e18);
    EXPECT_EQ(from("1e400").as_text(), "1e400") << "a number beyond the float range stays its text";
    // Below the normal doubles a number stays the text typed, for its input to refuse.
    EXPECT_EQ(from("1e-400").as_text(), "1e-400");
    // A double could hold this value as a subnormal, yet it stays text: the limit is the smallest
    // normal double, not zero.
    EXPECT_EQ(from("-1e-310").as_text(), "-1e-310");
    // The digits are zero, so the value is exactly 0 whatever the exponent, and nothing has
    // underflowed.
    EXPECT_EQ(from("0e-400").as_float(), 0.0);
    // This is the smallest normal double, so it marks the inclusive lower edge of what becomes a
    // float.
    EXPECT_EQ(from("2.2250738585072014e-308").as_float(), 2.2250738585072014e-308);
}

TEST(InputValueFromJson, OtherKinds) {
    EXPECT_EQ(from("\"10 ohm\"").as_text(), "10 ohm");
    EXPECT_TRUE(from("null").as_json().is_null());
    EXPECT_TRUE(from("true").as_json().as_bool());
    // Arrays and objects are kept whole as JSON. The dump has no blanks, and the object keeps its
    // members as written, with "b" before "a".
    EXPECT_EQ(from("[1, \"a\"]").as_json().dump(), "[1,\"a\"]");
    EXPECT_EQ(from("{\"b\": 1, \"a\": 2}").as_json().dump(), "{\"b\":1,\"a\":2}");
}

TEST(ReadRequest, ObjectInputs) {
    const RequestParts p = read_parts(R"({"key": "ohm", "inputs": {"R": "10 ohm", "I": 2}, "target": "V"})");
    EXPECT_EQ(p.key, "ohm");
    ASSERT_EQ(p.inputs.size(), 2u);
    // Inputs are checked by index because they keep the order of the object's members.
    EXPECT_EQ(p.inputs[0].name, "R");
    EXPECT_EQ(p.inputs[0].value.as_text(), "10 ohm");
    EXPECT_EQ(p.inputs[1].value.as_int(), 2);
    EXPECT_EQ(p.target, "V");
}

TEST(ReadRequest, ArrayInputsAndOddShapes) {
    // Each array item should be a name and value pair. An item lacking its value reads as null,
    // and an item that is no pair still takes a place, with an empty name and a null value, so
    // three items give three inputs.
    const RequestParts p = read_parts(R"({"inputs": [["R", "10 ohm"], ["C"], 5], "target": 3})");
    EXPECT_EQ(p.key, "") << "a missing key reads as the empty key";
    ASSERT_EQ(p.inputs.size(), 3u);
    EXPECT_EQ(p.inputs[0].name, "R");
    EXPECT_EQ(p.inputs[0].value.as_text(), "10 ohm");
    EXPECT_EQ(p.inputs[1].name, "C");
    EXPECT_TRUE(p.inputs[1].value.as_json().is_null());
    EXPECT_EQ(p.inputs[2].name, "");
    EXPECT_TRUE(p.inputs[2].value.as_json().is_null());
    EXPECT_FALSE(p.target.has_value()) << "a non-string target is none";

    // Inputs of a wrong type read as no inputs at all, and a request whose root is not an object
    // still reads, as one with an empty key. Neither is a read failure, which the helper would
    // report.
    EXPECT_TRUE(read_parts(R"({"key": 5, "inputs": "R=1"})").inputs.empty());
    EXPECT_EQ(read_parts(R"({"key": 5})").key, "");
    EXPECT_EQ(read_parts(R"([1, 2])").key, "");
}

TEST(ReadRequest, FigureBudgets) {
    // The budget here is 2^64 - 1, the largest unsigned 64-bit value, so it must be read without
    // passing through a double. The time does accept an exponent: 2.5e2 is 250.
    const RequestParts p = read_parts(R"({"key": "k", "budget": 18446744073709551615, "ms": 2.5e2})");
    EXPECT_EQ(p.budget, 18446744073709551615u);
    EXPECT_EQ(p.ms, 250.0);
    // A budget counts only when written as plain digits that fit 64 unsigned bits. So "2.0" and
    // "1e3" are refused for their spelling, "-0" for its sign, and 18446744073709551616 for being
    // one too large. The request itself still reads, with no budget.
    for (const char* budget : {"-1", "2.0", "1e3", "18446744073709551616", "\"5\"", "-0"})
        EXPECT_FALSE(read_parts(std::string(R"({"budget": )") + budget + "}").budget.has_value()) << budget;
    // 1e400 is beyond the range of a double, so the time is left out rather than read as infinity.
    EXPECT_FALSE(read_parts(R"({"ms": 1e400})").ms.has_value());
    EXPECT_FALSE(read_parts(R"({"ms": "5"})").ms.has_value());
    EXPECT_FALSE(read_parts(R"({"key": "k"})").budget.has_value());
}

TEST(RequestFingerprint, OnlyKeyInputsAndTargetCount) {
    // The first two requests differ only in budget, ms and the place of the key, so their
    // fingerprints agree. The third swaps two inputs and must differ.
    const std::string a = fingerprint(R"({"key": "k", "inputs": {"a": "1", "b": 2.50}, "budget": 5})");
    const std::string b = fingerprint(R"({"ms": 3.5, "key": "k", "inputs": {"a": "1", "b": 2.50}})");
    const std::string c = fingerprint(R"({"key": "k", "inputs": {"b": 2.50, "a": "1"}})");
    // The number keeps its typed spelling, 2.50, so the same value written as 2.5 would give
    // another fingerprint.
    EXPECT_EQ(a, R"(["k",{"a":"1","b":2.50},null])");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c) << "member order is part of the fingerprint";
    // Missing parts hold their places as null, so the array has three elements even for an empty
    // request.
    EXPECT_EQ(fingerprint("{}"), "[null,null,null]");
}

// Ohm's law twice: as "ohm" and as "ohm_plain", whose voltage is a plain number.
const Engine& sample_engine() {
    // The function-local static is built on first use and lives until the program ends, so
    // returning a reference to it is sound.
    static const Engine engine = [] {
        // This is the shared middle of both procedures. It ends in a comma because the key is put
        // before it and the outputs after it to complete the object.
        const std::string ohm = R"("name": "Ohm's law", "method": "V = I R", "primary": "V",
            "assumptions": ["linear resistor"],
            "inputs": [{"symbol": "I", "kind": "current", "type": "number", "meaning": "current"},
                       {"symbol": "R", "kind": "resistance", "type": "number", "meaning": "resistance"},
                       {"symbol": "label", "kind": "number", "type": "text", "meaning": "a label"}],)";
        // The power output is listed before the primary, V, so tests can tell what is taken from
        // the first output from what is taken from the primary one.
        const auto outputs = [](std::string_view voltage_kind) {
            return R"("outputs": [{"symbol": "P", "kind": "power", "meaning": "dissipated power"},
                           {"symbol": "V", "kind": ")" + std::string(voltage_kind) + R"(", "meaning": "voltage across"},
                           {"symbol": "note", "kind": "text", "meaning": "a note"}]})";
        };
        // Only these four kinds have a unit. "number" and "text" are not among them, so the
        // voltage of "ohm_plain" comes out with an empty unit.
        return testing::load_test_pack(testing::pack_json(
            {{"voltage", "V"}, {"power", "W"}, {"current", "A"}, {"resistance", "ohm"}},
            {R"({"key": "ohm", )" + ohm + outputs("voltage"), R"({"key": "ohm_plain", )" + ohm + outputs("number")}));
    }();
    return engine;
}

// Returns a copy, so a test may change its capability without touching the shared engine.
Capability sample_capability() { return sample_engine().procedures[0]; }

TEST(ResponseJson, ErrorWritesExactlyFourKeys) {
    // Value and unit are written as null when unset, while the other unset fields leave out their
    // keys.
    EXPECT_EQ(response_dump(response_error("INVALID_INPUT", "unknown capability 'x'")),
              R"({"outcome":"INVALID_INPUT","message":"unknown capability 'x'","value":null,"unit":null})");
}

TEST(ResponseJson, InternalErrorText) {
    EXPECT_EQ(response_dump(response_internal_error()),
              R"({"outcome":"INTERNAL_ERROR","message":"Internal error: this is a defect in the engine, not a )"
              R"(property of your question. Please report it with the question.","value":null,"unit":null})");
}

TEST(ResponseJson, InvalidInputCarriesSolvedForAndSi) {
    // The message is put together as the capability's name, a colon, the given text and a full
    // stop. The infinite input is written as null because JSON has no infinity.
    const Response r = response_invalid_input(sample_capability(), {{"R", 2000.0}, {"I", INFINITY}},
                                              "the frequency must be positive");
    EXPECT_EQ(response_dump(r),
              R"({"outcome":"INVALID_INPUT","message":"Ohm's law: the frequency must be positive.","value":null,)"
              R"("unit":null,"solved_for":"V","si":[["R",2000.0],["I",null]]})");
    // With no SI inputs the "si" key is dropped rather than written as an empty list.
    EXPECT_EQ(response_dump(response_invalid_input(sample_capability(), {}, "x")),
              R"({"outcome":"INVALID_INPUT","message":"Ohm's law: x.","value":null,"unit":null,"solved_for":"V"})");
}

// The default figures agree with each other: I = 2 and R = 3 give V = 6 and P = 12. The default
// capability is a temporary that is gone when the calling statement ends, so the response must not
// point into it.
Response solved(double residual, Json primary_value = Json::number(6.0), const Capability& c = sample_capability()) {
    // Units are looked up by output symbol. "extra" is no output of the capability, so it gets an
    // empty unit and is still kept.
    auto values = attach_output_units(c, {{"P", Json::number(12.0)}, {"V", std::move(primary_value)},
                                          {"note", Json::string("ok")}, {"extra", Json::boolean(true)}});
    return response_solved(c, std::move(values), {{"I", 2.0}, {"R", 3.0}}, {{"I", 2.0, "A"}, {"R", 3.0, "ohm"}},
                           {{"label", "x"}}, residual);
}

TEST(ResponseSolved, AcceptedAnswerInKeyOrder) {
    // Value and unit belong to the primary output V, but the phrase is the meaning of the first
    // output, P.
    EXPECT_EQ(response_dump(solved(0.0)),
              R"({"outcome":"SOLVED","message":"","value":6.0,"unit":"V","solved_for":"V",)"
              R"("si":[["I",2.0],["R",3.0]],)"
              R"("values":[["P",12.0,"W"],["V",6.0,"V"],["note","ok",""],["extra",true,""]],)"
              R"("target":"V","phrase":"dissipated power","assumptions":["linear resistor"],)"
              R"("name":"Ohm's law","equation":"V = I R"})");
}

TEST(ResponseSolved, InputsUsedKeptButNotWritten) {
    const Response r = solved(0.0);
    // The two numeric inputs come first and the text input after them. The text one carries NaN as
    // its value and an empty unit, with its content in the text field.
    ASSERT_EQ(r.inputs_used.size(), 3u);
    EXPECT_EQ(r.inputs_used[0].name, "I");
    EXPECT_EQ(r.inputs_used[0].unit, "A");
    EXPECT_EQ(r.inputs_used[1].value, 3.0);
    EXPECT_EQ(r.inputs_used[2].name, "label");
    EXPECT_EQ(r.inputs_used[2].unit, "");
    EXPECT_TRUE(std::isnan(r.inputs_used[2].value));
    EXPECT_EQ(r.inputs_used[2].text, "x");
    const Response copy = response_clone(r);
    // The dump does not show the inputs used, so equal dumps would not reveal that a clone had
    // lost them. Their count is checked apart.
    EXPECT_EQ(copy.inputs_used.size(), 3u);
    EXPECT_EQ(response_dump(copy), response_dump(r));
}

// A settled capability's answers share its texts: they outlive the capability, read as
// texts copied per answer would, and a text set on the answer itself stands instead.
TEST(ResponseSolved, SharedAnswerTexts) {
    // Declared outside the block so that it is still read after the capability is destroyed.
    Response shared;
    {
        Capability c = sample_capability();
        c.answer_texts = answer_texts_of(c);
        shared = solved(0.0, Json::number(6.0), c);
        // Both sides are handles to the texts, so equality here means the same object and not
        // merely equal content.
        EXPECT_EQ(shared.texts, c.answer_texts);
    }
    const Response own = solved(0.0);
    EXPECT_NE(shared.texts, own.texts);
    EXPECT_EQ(response_dump(shared), response_dump(own));
    EXPECT_EQ(response_dump(response_clone(shared)), response_dump(own));

    // The clone still shares the texts, and each field set below takes precedence over its shared
    // counterpart. The checks after the dump show that the original response is untouched.
    Response set = response_clone(shared);
    set.phrase = "power";
    set.assumptions = {"hot", "cold"};
    set.name = "Joule's law";
    set.equation = "P = V I";
    EXPECT_EQ(response_dump(set).substr(response_dump(set).find(R"("phrase")")),
              R"("phrase":"power","assumptions":["hot","cold"],"name":"Joule's law","equation":"P = V I"})");
    EXPECT_EQ(shared.name_text(), "Ohm's law");
    EXPECT_EQ(shared.assumption_texts(), std::vector<std::string>{"linear resistor"});

    // With no outputs there is no phrase, and an empty list of assumptions and an empty method
    // drop their keys too. Only the target and the name remain at the tail of the text.
    Capability bare = sample_capability();
    bare.outputs.clear();
    bare.assumptions.clear();
    bare.method.clear();
    bare.answer_texts = answer_texts_of(bare);
    const std::string dump = response_dump(solved(0.0, Json::number(6.0), bare));
    EXPECT_EQ(dump.substr(dump.find(R"("target")")), R"("target":"V","name":"Ohm's law"})");
}

// Shared texts are written as made once with the capability: the same text as the same
// texts set on the answer itself, and as the tree, whatever the texts hold.
TEST(ResponseSolved, SharedTextsWrittenOnceAsEachWouldBe) {
    // In each row the first text is the phrase, the last two are the name and the equation, and
    // those between are the assumptions. An empty row leaves all of them empty.
    const std::vector<std::string> texts[] = {
        {},
        {"", "", "", "", ""},
        {"p", "", "", "n", ""},
        {"", "", "", "", "e"},
        {"a\"b\\c", "line\nbreak", "\xCE\xA9 \xC2\xB5" "F", "bad \xFF byte", std::string("nul\0inside", 11)},
        {std::string(3000, 'x'), std::string(3000, '\x01'), "", "", std::string(700, 'y')},
    };
    for (const std::vector<std::string>& t : texts) {
        Capability c = sample_capability();
        c.outputs.front().meaning = t.empty() ? "" : t[0];
        // A row of five gives its second and third texts as assumptions. The size test keeps the
        // iterator arithmetic off rows too short to have any.
        c.assumptions = t.size() > 2 ? std::vector<std::string>(t.begin() + 1, t.end() - 2) : std::vector<std::string>{};
        c.name = t.size() > 1 ? t[t.size() - 2] : "";
        c.method = t.size() > 1 ? t.back() : "";
        c.answer_texts = answer_texts_of(c);
        const Response shared = solved(0.0, Json::number(6.0), c);
        Response own = response_clone(shared);
        // Dropping the shared texts makes the fields set below the only source, so the two dumps
        // come from different places.
        own.texts.reset();
        own.phrase = c.outputs.front().meaning;
        own.assumptions = c.assumptions;
        own.name = c.name;
        own.equation = c.method;
        EXPECT_EQ(response_dump(shared), response_dump(own));
        EXPECT_EQ(response_dump(shared), response_to_json(shared).dump());
        // The same texts are also written when the residual fails the check, so that form is
        // compared with its tree as well.
        EXPECT_EQ(response_dump(solved(1.0, Json::number(6.0), c)), response_to_json(solved(1.0, Json::number(6.0), c)).dump());
    }
}

// The check threshold is inclusive at 1e-9; NaN never passes.
TEST(ResponseSolved, ResidualThreshold) {
    EXPECT_EQ(solved(1e-9).outcome, "SOLVED");
    // nextafter gives the very next double above 1e-9, the closest value that must fail. Every
    // comparison with NaN is false, so the check has to accept small residuals rather than reject
    // large ones.
    for (double bad : {std::nextafter(1e-9, 1.0), std::numeric_limits<double>::quiet_NaN(), double(INFINITY)}) {
        const Response r = solved(bad);
        EXPECT_EQ(r.outcome, "INTERNAL_ERROR");
        // A rejected answer loses its value and the whole "values" list, but keeps its unit, SI
        // inputs and descriptive texts.
        EXPECT_EQ(response_dump(r),
                  R"({"outcome":"INTERNAL_ERROR","message":"I computed a value but it did not pass the checks, so I )"
                  R"(am not showing it.","value":null,"unit":"V","solved_for":"V","si":[["I",2.0],["R",3.0]],)"
                  R"("target":"V","phrase":"dissipated power","assumptions":["linear resistor"],)"
                  R"("name":"Ohm's law","equation":"V = I R"})");
    }
}

TEST(ResponseSolved, PrimaryThatIsNotAFiniteNumberHasNoValue) {
    EXPECT_FALSE(solved(0.0, Json::string("6 V")).value.has_value());
    EXPECT_FALSE(solved(0.0, Json::null()).value.has_value());
    // The number is well formed as JSON text but overflows a double, so it counts as not finite.
    EXPECT_FALSE(solved(0.0, Json::number(std::string("1e999"))).value.has_value());
}

TEST(ResponseSolved, DimensionlessPrimaryHasEmptyUnit) {
    // The second procedure is "ohm_plain", whose primary is of kind "number".
    Capability c = sample_engine().procedures[1];
    const Response r = response_solved(c, attach_output_units(c, {{"V", Json::number(1.0)}}), {}, {}, {}, 0.0);
    // The position found must equal the length of the expected opening, which proves that the
    // empty unit directly follows the value without spelling out the rest.
    EXPECT_EQ(response_dump(r).find(R"("unit":"")"), std::string(R"({"outcome":"SOLVED","message":"","value":1.0,)").size());
    // A primary that names no output still gives a unit that is set, though empty, while the value
    // stays unset.
    c.primary = "missing";
    const Response none = response_solved(c, {}, {}, {}, {}, 0.0);
    EXPECT_EQ(*none.unit, "");
    EXPECT_FALSE(none.value.has_value());
}

// The text is written straight into one buffer; the tree of the same response, written
// by the general JSON writer, is the reference. Floats at the edges of their texts, strings
// with escapes and stray bytes, outputs of every JSON kind.
TEST(ResponseJson, TextWrittenInPlaceEqualsTheTreeWritten) {
    // 1e16 and its neighbour just below it sit on either side of the switch to exponent notation.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is stored as
    // 9007199254740992.
    const double awkward[] = {5e-324, 2.2250738585072014e-308, -0.0, 0.0, 1e16, 9999999999999998.0, 1e-7, 0.0001,
                              0.1 + 0.2, 17.5, 9007199254740993.0, 1e308, -1.7976931348623157e308, 123456789.125};
    // The micro sign's literal is split before "F" because a hex escape would otherwise take F as
    // another digit. The length 11 keeps the text going past the inner NUL and takes in the
    // literal's closing one as well.
    const std::string texts[] = {"", "ohm", "a\"b\\c", "line\nbreak\ttab", "\xCE\xA9 \xC2\xB5" "F", "bad \xFF byte",
                                 std::string("nul\0inside", 11), "each delta resistance is the sum of pairwise products",
                                 std::string(3000, '\x01')};  // far beyond the room first estimated
    std::vector<Response> cases;
    for (double x : awkward) {
        Response r = response_error(outcome::kSolved, "");
        r.value = x;
        r.unit = "V";
        r.si = {{"x", x}, {"inf", INFINITY}, {"nan", NAN}};
        // One number is made from a double and the other from its text, which must be written back
        // unchanged as 1.50.
        r.values = {{"from_float", Json::number(x), "V"}, {"as_text", Json::number(std::string("1.50")), ""}};
        cases.push_back(std::move(r));
    }
    for (const std::string& t : texts) {
        // The same text goes into every string field, the outcome included, so escaping is checked
        // at each place a string is written.
        Response r = response_error(t, t);
        r.unit = t;
        r.solved_for = t;
        r.target = t;
        r.phrase = t;
        r.name = t;
        r.equation = t;
        r.assumptions = {t, t};
        r.si = {{t, 1.0}};
        r.values = {{t, Json::string(t), t}};
        cases.push_back(std::move(r));
    }
    Response kinds = response_error(outcome::kSolved, "");
    // An infinite value set directly on the response tests the writer itself, since the solving
    // path leaves such a value unset.
    kinds.value = -INFINITY;
    kinds.values = {{"null", Json::null(), ""},
                    {"bool", Json::boolean(false), ""},
                    {"int", Json::number(-7), ""},
                    {"list", Json::array({Json::number(0.5), Json::string("q\""), Json::array()}), ""},
                    {"complex", Json::object({{"re", Json::number(1.0)}, {"im", Json::number(-2.5)}}), "A"}};
    Json::Array many;
    // Most of these quotients have long decimal texts, so two thousand of them make the output
    // buffer grow many times over.
    for (int i = 0; i < 2000; ++i) many.push_back(Json::number(i / 7.0));
    kinds.values.push_back({"many", Json::array(std::move(many)), ""});
    cases.push_back(std::move(kinds));
    cases.push_back(response_internal_error());
    cases.push_back(solved(0.0));
    cases.push_back(solved(1.0));
    for (const Response& r : cases) EXPECT_EQ(response_dump(r), response_to_json(r).dump());
}

// "value" is written as its float's own text, even where an output holds the same
// number written otherwise.
TEST(ResponseJson, ValueIsWrittenFromItsFloat) {
    const std::pair<double, std::string> cases[] = {
        {5e-324, "5e-324"}, {1e16, "1e+16"}, {1e-7, "1e-07"}, {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},     {17.5, "17.5"},  {1e15, "1000000000000000.0"},
    };
    for (const auto& [x, text] : cases) {
        Response r = response_error(outcome::kSolved, "");
        r.value = x;
        // For the case 17.5, output "a" holds an equal number spelled 17.50. The value must still
        // be written as 17.5, so it may not borrow that output's text.
        r.values = {{"a", Json::number(std::string("17.50")), ""}, {"b", Json::number(x), ""}};
        EXPECT_EQ(response_dump(r), R"({"outcome":"SOLVED","message":"","value":)" + text + R"(,"unit":null,"values":)" +
                                        R"([["a",17.50,""],["b",)" + text + R"(,""]]})");
    }
}

TEST(KindUnit, NumberUnknownAndKnown) {
    const Engine& e = sample_engine();
    // Kinds without an entry in the pack's units give an empty string rather than an error.
    EXPECT_EQ(kind_unit(e, "number"), "");
    EXPECT_EQ(kind_unit(e, "text"), "");
    EXPECT_EQ(kind_unit(e, "voltage"), "V");
}

}  // namespace
}  // namespace vo
