#include "vo/explain.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vo/json.h"

namespace vo {
namespace {

Json parsed_json(const std::string& text) {
    auto j = parse_json(text);
    EXPECT_TRUE(j.has_value()) << text;
    return j ? *j : Json();
}

TEST(ExplainFormatValue, ByJsonType) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"null", std::nullopt},
        {"true", "yes"},
        {"false", "no"},
        // integers keep their digits, whatever their length
        {"5", "5"},
        {"-0", "0"},
        {"-17", "-17"},
        {"12345678901234567890", "12345678901234567890"},
        // anything with a point or an exponent gets six significant digits
        {"5.0", "5"},
        {"2.5", "2.5"},
        {"0.01953125", "0.0195312"},
        {"1234567.0", "1.23457e+06"},
        {"3.0", "3"},
        {"-0.0", "-0"},
        {"0.000012345678", "1.23457e-05"},
        {"1e3", "1000"},
        {"1E-7", "1e-07"},
        {"1e400", "inf"},
        {"1e-400", "0"},
        {R"("4.7 kΩ")", "4.7 kΩ"},
        {R"("")", ""},
        {"[1, 2.5, true]", "[1, 2.5, yes]"},
        {"[]", "[]"},
        {"[[1, 2], [3]]", "[[1, 2], [3]]"},
        // An entry of a list left out below the doubles is said to be so.
        {"[1, null]", "[1, not shown]"},
        {"[[1, [null]]]", std::nullopt},
        {R"({"re": 3, "im": 4})", "3 + 4i"},
        {R"({"re": 0.5, "im": -1.25})", "0.5 - 1.25i"},
        {R"({"im": -0.0, "re": 1})", "1 - 0i"},
        {R"({"re": 1234567.0, "im": 0.000012345678})", "1.23457e+06 + 1.23457e-05i"},
        {R"({"re": "3", "im": 4})", std::nullopt},
        {R"({"re": 3, "im": null})", std::nullopt},
        // not exactly the two keys: an ordinary object
        {R"({"re": 3})", "{re: 3}"},
        {R"({"re": 3, "im": 4, "x": 1})", "{re: 3, im: 4, x: 1}"},
        {R"({"a": 1, "b": [true, "x"], "c": {"re": 1, "im": 2}})", "{a: 1, b: [yes, x], c: 1 + 2i}"},
        {R"({})", "{}"},
        {R"({"a": {"b": null}})", std::nullopt},
        // So is a member of an output of named values.
        {R"({"1": 1, "2": null, "3": 0.5})", "{1: 1, 2: not shown, 3: 0.5}"},
        {R"({"a": [null]})", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        auto got = explain_format_value(parsed_json(text));
        EXPECT_EQ(got, want) << text;
    }
}

TEST(ExplainFormatValue, DeepNestingIsNoProblem) {
    std::string text(100000, '[');
    text += "1";
    text += std::string(100000, ']');
    auto got = explain_format_value(parsed_json(text));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), 200001u);
    std::string with_null(100000, '[');
    with_null += "null";
    with_null += std::string(100000, ']');
    EXPECT_FALSE(explain_format_value(parsed_json(with_null)).has_value());
}

TEST(ExplainSplitPlaceholder, ReadsPrefixAndName) {
    struct Case {
        std::string text;
        std::optional<std::string> prefix;
        std::string name;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"in:Vin} rest", "in", "Vin", 7},
        {"out:R4_balance}", "out", "R4_balance", 15},
        {"val:IC_mA}", "val", "IC_mA", 10},
        {"unit:_x9}", "unit", "_x9", 9},
        {"if:ok}", "if", "ok", 6},
        {"unless:ok}", "unless", "ok", 10},
        {"end:ok}", "end", "ok", 7},
        {"when:ok}", std::nullopt, "", 0},
        {"In:Vin}", std::nullopt, "", 0},       // the prefix is lower case
        {"in Vin}", std::nullopt, "", 0},       // a space instead of the colon
        {"in:4R}", std::nullopt, "", 0},        // a name does not start with a digit
        {"in:}", std::nullopt, "", 0},
        {"in:V in}", std::nullopt, "", 0},
        {"in:Vin", std::nullopt, "", 0},
        {"val:R\u2081}", std::nullopt, "", 0},
        {"x} and {in:Vin}", std::nullopt, "", 0},  // the first colon decides the prefix
        {"", std::nullopt, "", 0},
    };
    for (const auto& c : cases) {
        auto p = explain_split_placeholder(c.text);
        ASSERT_EQ(p.has_value(), c.prefix.has_value()) << c.text;
        if (!p) continue;
        EXPECT_EQ(p->prefix, *c.prefix) << c.text;
        EXPECT_EQ(p->name, c.name) << c.text;
        EXPECT_EQ(p->length, c.length) << c.text;
    }
}

TEST(ExplainFill, Templates) {
    const Json values = parsed_json(R"({
        "inputs": {
            "Vin": {"value": 5, "unit": "V"},
            "Vf": {"value": 5.0, "unit": "V"},
            "tiny": {"value": 0.000012345678, "unit": "F"},
            "x": {"value": 1, "unit": "m"},
            "both": {"value": 1, "unit": "A"},
            "bare": {"value": 7},
            "nullunit": {"value": 7, "unit": null},
            "numunit": {"value": 7, "unit": 5},
            "emptyunit": {"value": 7, "unit": ""},
            "novalue": {"unit": "V"},
            "nullvalue": {"value": null, "unit": "V"},
            "flat": 3
        },
        "outputs": {
            "gain": {"value": 2.5, "unit": "1"},
            "ok": {"value": true},
            "stable": {"value": false, "unit": ""},
            "full_rank": {"value": true},
            "flags": {"value": [true, false]},
            "both": {"value": 2, "unit": "mA"},
            "count": {"value": 12345678901234567890},
            "Z": {"value": {"re": 3, "im": -4}, "unit": "ohm"},
            "list": {"value": [1, 2.5], "unit": "s"},
            "controllable": {"value": false},
            "observable": {"value": true},
            "bits": {"value": 8},
            "eleven": {"value": 11, "unit": "V"},
            "response": {"value": "underdamped"},
            "damping": {"value": "critically damped"},
            "row": {"value": "none"}
        }
    })");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"The gain is {out:gain}.", "The gain is 2.5."},  // the unit "1" is dropped
        {"{in:Vin} in", "5 V in"},
        {"{in:Vf} in", "5 V in"},
        {"{in:tiny}", "1.23457e-05 F"},
        {"{val:both}", "2 mA"},  // outputs first
        {"{in:both} and {out:both}", "1 A and 2 mA"},
        {"{unit:both}", "mA"},
        {"{unit:x}", "m"},
        {"{val:x}", "1 m"},
        {"{out:x}", std::nullopt},  // x is only an input
        {"{in:gain}", std::nullopt},
        // a Boolean reads as the property it names, or "not" and its name
        {"{out:ok}", "ok"},
        {"the system is {out:stable}.", "the system is not stable."},
        // two Booleans joined by "and": each keeps its own clause
        {"{val:full_rank} and {out:stable}", "full rank, but not stable"},
        {"it is {out:controllable} and {out:observable}.", "it is not controllable, but observable."},
        {"it is {out:observable} and {out:ok}.", "it is observable and ok."},
        {"it is {out:stable} and {out:controllable}.", "it is neither stable nor controllable."},
        {"{out:stable} and {in:Vin}", "not stable and 5 V"},        // the second is not a Boolean
        {"{out:stable} and {out:nobody}", std::nullopt},
        {"{out:stable}  and {out:ok}", "not stable  and ok"},        // not joined by exactly " and "
        {"{out:stable} and {unit:both}", "not stable and mA"},
        // sections kept or dropped by a Boolean
        {"equal{unless:ok}; first row: {out:row}{end:ok}.", "equal."},
        {"equal{unless:stable}; first row: {out:row}{end:stable}.", "equal; first row: none."},
        {"{if:ok}A{if:stable}B{end:stable}C{end:ok}D", "ACD"},
        {"{unless:ok}{out:nobody}{end:ok}kept", "kept"},             // a dropped placeholder need not fill
        {"{if:response}x{end:response}", std::nullopt},              // a text is neither true nor false
        {"{if:nobody}x{end:nobody}", std::nullopt},
        {"{if:ok}x", std::nullopt},                                  // never closed
        {"x{end:ok}", std::nullopt},                                 // never opened
        {"{if:ok}{if:stable}x{end:ok}{end:stable}", std::nullopt},  // closed out of turn
        // "a" and "an" follow the text written after them
        {"as a {out:bits}-bit word", "as an 8-bit word"},
        {"An {out:eleven} supply; a {in:Vin} one", "An 11 V supply; a 5 V one"},
        {"A {in:Vin} supply", "A 5 V supply"},
        {"an {out:damping} response, a {out:response} one", "a critically damped response, an underdamped one"},
        {"banana {out:response}, Ba {out:bits}", "banana underdamped, Ba 8"},  // only the words a and an
        {"{out:flags}", "[yes, no]"},  // inside a list there is no name to write
        {"{out:count} items", "12345678901234567890 items"},
        {"Z = {out:Z}", "Z = 3 - 4i ohm"},
        {"{out:list}", "[1, 2.5] s"},
        {"{in:bare}|{in:nullunit}|{in:numunit}|{in:emptyunit}", "7|7|7 5|7"},
        {"{unit:bare}", std::nullopt},
        {"{unit:emptyunit}", std::nullopt},
        {"{unit:gain}", std::nullopt},
        {"{in:novalue}", std::nullopt},
        {"{in:nullvalue}", std::nullopt},
        {"{in:flat}", std::nullopt},  // an entry must be an object
        {"{in:nobody}", std::nullopt},
        {"{in:Vin} and {in:nobody}", std::nullopt},
        // not placeholders: copied as they stand
        {"{1in:Vin}", "{1in:Vin}"},
        {"{In:Vin} {in:4x} {in Vin}", "{In:Vin} {in:4x} {in Vin}"},
        {"{{in:Vin}}", "{5 V}"},  // of two braces the first is ordinary text
        {"{ {in:Vin}", "{ 5 V"},
        {"set {x} to {in:Vin}", "set {x} to 5 V"},
        {"ends with {", "ends with {"},
        {"{in:Vin", "{in:Vin"},
        {"no placeholders at all", "no placeholders at all"},
        {"", ""},
        {"Ω = {in:Vin}/{in:x} \u00B5", "Ω = 5 V/1 m \u00B5"},
    };
    for (const auto& [tmpl, want] : cases) EXPECT_EQ(explain_fill(tmpl, values), want) << tmpl;
}

// A number opens {if:NAME} when it is above 0 and {unless:NAME} otherwise,
// so a template can say what holds at 0 or below: a sum that cancels, a power
// that flows back.
TEST(ExplainFill, ANumberHoldsWhenItIsAbove0) {
    const Json values = parsed_json(R"({"inputs": {"n": {"value": "x"}}, "outputs": {
        "pos": {"value": 0.5}, "tiny": {"value": 5e-324}, "zero": {"value": 0}, "negzero": {"value": -0.0},
        "neg": {"value": -1}, "big": {"value": 12345678901234567890}, "huge_neg": {"value": -1e308}}})");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pos", "above"}, {"tiny", "above"}, {"big", "above"}, {"zero", "not"},
        {"negzero", "not"}, {"neg", "not"}, {"huge_neg", "not"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(explain_fill("{if:" + name + "}above{end:" + name + "}{unless:" + name + "}not{end:" + name + "}",
                               values),
                  want)
            << name;
    EXPECT_EQ(explain_fill("{if:n}x{end:n}", values), std::nullopt);  // a text input holds nothing
}

// An output left out below the doubles drops each sentence that needs it
// (through a placeholder or a section), and only those: the others stand, a
// template none of whose sentences stands gives nothing, and a null that is
// not marked left out still leaves the whole template unfilled.
TEST(ExplainFill, ALeftOutOutputDropsOnlyTheSentencesThatNeedIt) {
    const Json values = parsed_json(R"({"inputs": {"t": {"value": 2, "unit": "s"}}, "outputs": {
        "vC": {"value": 12.0, "unit": "V"}, "i": {"value": null, "unit": "A", "left_out": true},
        "ok": {"value": null, "left_out": true}, "stable": {"value": true},
        "plain_null": {"value": null, "unit": "A"}, "marked_no": {"value": 3, "left_out": false}}})");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"At {in:t} the voltage is {out:vC}. The current is {out:i}.", "At 2 s the voltage is 12 V."},
        {"The current is {out:i}. At {in:t} the voltage is {out:vC}.", "At 2 s the voltage is 12 V."},
        {"A {out:vC}. B {out:i}, or {val:i} again. C {in:t}.", "A 12 V. C 2 s."},
        {"A {out:vC}! B {unit:i}? C.", "A 12 V! C."},
        {"The current is {out:i}.", std::nullopt},  // nothing stands
        {"The current is {out:i}", std::nullopt},
        {"A 2.5 {out:vC}; B {out:i}. C.", "C."},     // "2.5" ends no sentence; a sentence goes whole
        {"Sure.{if:ok} Fine.{end:ok} Next {out:vC}.", "Sure. Next 12 V."},
        {"Sure.{if:stable} It holds {out:i}.{end:stable} Next.", "Sure. Next."},
        {"Sure.{unless:stable} It holds {out:i}.{end:stable} Next.", "Sure. Next."},  // dropped with its section
        {"The voltage is {out:vC}{if:stable}: it holds{end:stable}.", "The voltage is 12 V: it holds."},
        {"The voltage is {out:vC}. The current is {out:plain_null}.", std::nullopt},
        {"The voltage is {out:vC}. The current is {out:nobody}.", std::nullopt},
        {"The voltage is {out:vC}. {if:stable}Open.", std::nullopt},  // a section never closed
        {"The count is {out:marked_no}.", "The count is 3."},
    };
    for (const auto& [tmpl, want] : cases) EXPECT_EQ(explain_fill(tmpl, values), want) << tmpl;
}

TEST(ExplainFill, MissingOrMalformedRecords) {
    // without entries only placeholder-free templates fill
    for (const char* record : {"{}", "null", "[]", R"({"inputs": 5, "outputs": []})"}) {
        Json values = parsed_json(record);
        EXPECT_EQ(explain_fill("plain text", values), "plain text") << record;
        EXPECT_EQ(explain_fill("{in:x}", values), std::nullopt) << record;
        EXPECT_EQ(explain_fill("{val:x}", values), std::nullopt) << record;
    }
    // a duplicate name: the first entry counts
    Json dup = parsed_json(R"({"outputs": {"y": {"value": 1}, "y": {"value": 2}}})");
    EXPECT_EQ(explain_fill("{out:y}", dup), "1");
}

}  // namespace
}  // namespace vo
