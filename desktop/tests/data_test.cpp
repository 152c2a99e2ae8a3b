// The stored catalogue and model index, their strict readers, and the prefill
// of a capability's form.
#include <gtest/gtest.h>

#include <tembro/embedded.h>

#include <algorithm>
#include <set>
#include <span>
#include <vector>
#include <string>

#include "data.h"
#include "ee/model.h"
#include "vo/defect.h"
#include "vo/pack.h"

namespace tembro {
namespace {

// ---------------------------------------------------------------- catalogue

TEST(Catalogue, StoredTextHoldsTheBuiltInModelWithSevenTopicsAnd64Rows) {
    // The stored catalogue is reached through a reference, so the entry taken from it below is a
    // view into it and not a copy.
    const Catalogue& cat = catalogue();
    ASSERT_EQ(cat.size(), 1u);
    const IndexModel& m = cat[0];
    EXPECT_EQ(m.id, "electrical_engineering");
    EXPECT_EQ(m.display, "Electrical Engineering");
    EXPECT_EQ(m.field, "Engineering");
    EXPECT_EQ(m.version, "1.0.3");
    // This one asserts instead of expecting, because the loops and the indexes 0 and 6 below would
    // read past the end of a shorter list.
    ASSERT_EQ(m.topics.size(), 7u);
    // The rows are counted over all topics and compared with the engine's own constant, so a
    // capability added on one side alone fails here.
    EXPECT_EQ(row_count(m), ee::kCapabilityCount);
    const char* names[] = {"AC circuits", "Control systems", "DC circuits", "Digital logic",
                           "Diodes and transistors", "Operational amplifiers", "Transients"};
    // The sizes stand in the same order as the names above and add up to the 64 rows: 14 + 11 + 18
    // + 9 + 4 + 5 + 3.
    const std::size_t sizes[] = {14, 11, 18, 9, 4, 5, 3};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(m.topics[i].name, names[i]);
        EXPECT_EQ(m.topics[i].caps.size(), sizes[i]) << names[i];
    }
    EXPECT_EQ(m.topics[0].caps.front().key, "three_phase_load");
    EXPECT_EQ(m.topics[6].caps.back().key, "first_order_time_to_value");
    // The set drops duplicates, so its size equals the row count only when no key appears twice,
    // whether within one topic or in two different ones.
    std::set<std::string> keys;
    for (const IndexTopic& t : m.topics)
        for (const CatalogueRow& r : t.caps) {
            keys.insert(r.key);
            EXPECT_EQ(r.kind, "procedure");
        }
    EXPECT_EQ(keys.size(), ee::kCapabilityCount);
}

// This looks from the pack to the catalogue: for a procedure of the pack without a row, or with a
// row under another name, the key is printed with the failure.
TEST(Catalogue, EveryPackCapabilityHasARowWithThePackName) {
    const IndexModel& m = catalogue().at(0);
    for (const vo::Capability& cap : ee::model().procedures) {
        auto found = find_row(m, cap.key);
        // The lookup result is dereferenced on the next line, so a missing row has to end the test
        // here.
        ASSERT_TRUE(found) << cap.key;
        EXPECT_EQ(found->row->name, cap.name) << cap.key;
    }
}

// This looks from the index to the catalogue. The index may hold fewer capabilities than the
// catalogue, but none that the catalogue lacks.
TEST(Catalogue, StoredIndexAgreesWithTheCatalogue) {
    const IndexModel& m = catalogue().at(0);
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    // An index text that breaks a rule loads as an empty index, and the loop below would then pass
    // without checking anything.
    ASSERT_FALSE(index->caps.empty());
    for (const auto& [key, data] : index->caps) {
        auto found = find_row(m, key);
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(found->row->name, data.name) << key;
    }
}

// The index repeats the catalogue entry's descriptive members and its topic
// lists; the reader skips them, so only the stored text can show a mismatch.
TEST(Catalogue, StoredIndexRepeatsTheEntryAndItsTopics) {
    const IndexModel& m = catalogue().at(0);
    // The raw text is parsed here as plain JSON, because the loaded ModelIndex no longer carries
    // the topic lists that are compared below.
    auto doc = vo::parse_json(embedded_text("index.json"));
    ASSERT_TRUE(doc);
    // The first element spells out the pair type so that the bare braces after it can convert to
    // it. The strings are held by pointer, which avoids copying them out of the model.
    for (const auto& [member, expected] : {std::pair{"display", &m.display}, {"field", &m.field},
                                           {"summary", &m.summary}, {"version", &m.version}}) {
        const vo::Json* got = doc->find(member);
        // The member has to exist and be a string before as_string() is called on it. A null or a
        // number stops the test here with the member's name.
        ASSERT_TRUE(got != nullptr && got->is_string()) << member;
        EXPECT_EQ(got->as_string(), *expected) << member;
    }
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    const vo::Json* topics = doc->find("topics");
    ASSERT_TRUE(topics != nullptr && topics->is_array());
    // With equal lengths, one counter can walk both topic lists, so the topics are compared by
    // position and their order counts too.
    ASSERT_EQ(topics->as_array().size(), m.topics.size());
    for (std::size_t t = 0; t < m.topics.size(); ++t) {
        const vo::Json& topic = topics->as_array()[t];
        ASSERT_TRUE(topic.find("name") && topic.find("caps"));
        EXPECT_EQ(topic.find("name")->as_string(), m.topics[t].name);
        // The catalogue's rows of the capabilities the index holds, in catalogue order.
        std::vector<std::string> expected_keys;
        // A catalogue row without an index entry is left out of the expectation. A topic with no
        // indexed rows still has to be in the text, with an empty list.
        for (const CatalogueRow& row : m.topics[t].caps)
            if (index->find_cap(row.key)) expected_keys.push_back(row.key);
        std::vector<std::string> keys;
        for (const vo::Json& key : topic.find("caps")->as_array()) keys.push_back(key.as_string());
        // Comparing whole vectors catches a key in the wrong order as well as a missing or surplus
        // one.
        EXPECT_EQ(keys, expected_keys) << m.topics[t].name;
    }
}

// One valid entry with a single topic and a single row. It is a bare object, so the tests wrap it
// in brackets to form the list that the reader expects.
const char* kEntry =
    R"({"id":"electrical_engineering","display":"D","field":"F","summary":"S","version":"1.0.0",)"
    R"("topics":[{"name":"T","caps":[["k","K","formula"]]}]})";

// Gives a copy of kEntry with the first occurrence of a piece of text replaced, so that a case
// differs from a valid entry in one place.
std::string entry_with(std::string_view replace_from, std::string_view replace_to) {
    std::string e = kEntry;
    const auto at = e.find(replace_from);
    // An ASSERT cannot be used in a function that returns a value. If the piece is missing, the
    // replace below throws std::out_of_range, so a mistyped pattern cannot pass as an unchanged
    // entry.
    EXPECT_NE(at, std::string::npos) << replace_from;
    e.replace(at, replace_from.size(), replace_to);
    return e;
}

// The extra members sit in the entry and in the topic, "caps" comes before "name", and a blank
// follows the closing bracket. None of this may stop the reader.
TEST(CatalogueReader, AcceptsUnknownKeysAnyOrderAndAnyKindText) {
    const std::string text =
        R"([{"extra":{"deep":[1,{"x":null}]},"topics":[{"caps":[["a","A","anything"]],"name":"T","n":5}],)"
        R"("version":"1","summary":"S","field":"F","display":"D","id":"electrical_engineering"}] )";
    auto got = read_catalogue_entries(text);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].topics.at(0).caps.at(0).kind, "anything");
}

TEST(CatalogueReader, RejectsTheWholeTextForABrokenRule) {
    // The reader gives no partial result: one bad member anywhere fails the whole list. In the
    // case that is not JSON, the entry is cut after 40 characters, which is right behind the name
    // "display" and before its colon.
    const std::string cases[] = {
        "[" + entry_with(R"("summary":"S",)", "") + "]",                                  // missing key
        "[" + entry_with(R"("topics":)", R"("topics":[],"topics":)") + "]",              // key twice
        "[" + entry_with(R"(["k","K","formula"])", R"(["k","K"])") + "]",                 // row of two
        "[" + entry_with(R"(["k","K","formula"])", R"(["k","K","formula","x"])") + "]",   // row of four
        "[" + entry_with(R"("version":"1.0.0")", R"("version":1)") + "]",                 // number for text
        "[" + entry_with(R"("topics":[{"name":"T",)", R"("topics":[{"name":"T",)").substr(0, 40) + "]",  // not JSON
        "[" + entry_with(R"({"name":"T",)", R"({"name":"T","name":"U",)") + "]",          // topic key twice
        "[" + entry_with(R"("caps":[[)", R"("caps":{"x":[)") + "]",                        // caps not a list
        "[" + std::string(kEntry) + "] x",                                                // text after the list
        std::string(kEntry),                                                              // not a list
        "[" + entry_with(R"("id":"electrical_engineering")", R"("id":null)") + "]",
    };
    for (const std::string& text : cases) EXPECT_FALSE(read_catalogue_entries(text).has_value()) << text;
}

TEST(CatalogueReader, KeepsOnlyTheBuiltInModelEntries) {
    // Replacing the id text turns the sample into a well-formed entry of another model, so it is
    // dropped by the filter on the id and not by the reader's rules.
    const std::string other = entry_with("electrical_engineering", "mechanics");
    const Catalogue both = load_catalogue("[" + other + "," + kEntry + "," + kEntry + "]");
    ASSERT_EQ(both.size(), 2u);  // two entries with the id are both kept
    // The addresses are compared: with two entries of the same id, the lookup has to return the
    // first one.
    EXPECT_EQ(find_model(both, kModelId), &both[0]);
    // A valid list that holds nothing for the built-in model gives an empty catalogue and no
    // exception, as does an empty list.
    EXPECT_TRUE(load_catalogue("[" + other + "]").empty());
    EXPECT_TRUE(load_catalogue("[]").empty());
}

// Unlike load_model_index, which answers a broken text with an empty index, load_catalogue throws.
// A valid text without a matching entry is no error, but an id that is a number is.
TEST(CatalogueReader, InvalidTextStopsWithTheFixedText) {
    try {
        (void)load_catalogue("[{\"id\":1}]");
        FAIL() << "no defect";
    } catch (const vo::Defect& d) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The text
        // after the colon is left open.
        EXPECT_EQ(std::string(d.what()).rfind("the bundled index is valid: ", 0), 0u) << d.what();
    }
}

// Keys and ids are compared exactly: a capital letter or a hyphen in place of an underscore is a
// miss. page_topic answers a miss with an empty string, find_model with a null pointer.
TEST(CatalogueLookups, RowAndTopicByKey) {
    const Catalogue& cat = catalogue();
    EXPECT_EQ(page_topic(cat, "inverting_amplifier"), "Operational amplifiers");
    EXPECT_EQ(page_topic(cat, "thevenin_equivalent"), "DC circuits");
    EXPECT_EQ(page_topic(cat, "Inverting_amplifier"), "");
    EXPECT_EQ(page_topic(Catalogue{}, "inverting_amplifier"), "");
    EXPECT_EQ(find_model(cat, "electrical-engineering"), nullptr);
}

// ---------------------------------------------------------------- model index

const char* kIndex =
    R"({"id":"m","dist":"d","display":"M","field":"x","summary":null,"version":"1.0.3","topics":null,)"
    R"("caps":{"a":{"name":"A","kind":"procedure","purpose":"P","eq":[["W = ",0],["2",1],["x",2]],)"
    R"("conditions":["c1",{"weird":1}],"outputs":[{"symbol":"W","meaning":"energy","unit":"J"}],"question":"Q?",)"
    R"("math":["g",[["i","W"]]],"cond_math":[null,["g",[]]],"target":null,"example":{"L":["0.05",""],"I":["2","A"]}}},)"
    R"("explain":{"a":{"short":"S {out:W}","standard":null}}})";

// Does for kIndex what entry_with does for kEntry. Since the first match is the one replaced, a
// pattern must be long enough to hit the intended place: ["2",1] is found in "eq", while the
// example's ["2","A"] stays untouched.
std::string index_with(std::string_view from, std::string_view to) {
    std::string t = kIndex;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    t.replace(at, from.size(), to);
    return t;
}

// The sample also has null for "summary" and "topics". Both are members the reader skips, so their
// nulls do not make the text fail.
TEST(ModelIndexReader, ReadsEveryMember) {
    auto index = read_model_index(kIndex);
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->id, "m");
    EXPECT_EQ(index->dist, "d");
    EXPECT_EQ(index->display, "M");
    EXPECT_EQ(index->version, "1.0.3");
    const CapData* a = index->find_cap("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(a->kind, "procedure");
    EXPECT_EQ(a->purpose, "P");
    // A run is its text paired with its style number, and the runs keep the order of the text.
    EXPECT_EQ(a->eq, (std::vector<EqRun>{{"W = ", 0}, {"2", 1}, {"x", 2}}));
    ASSERT_EQ(a->conditions.size(), 2u);
    // A condition may be any JSON value, not just a string. It is kept as parsed, and dump()
    // writes it back without blanks, which allows a comparison with the literal text.
    EXPECT_EQ(a->conditions[1].dump(), R"({"weird":1})");
    ASSERT_TRUE(a->math);
    EXPECT_EQ(a->math->dump(), R"(["g",[["i","W"]]])");
    // A null in "cond_math" becomes an empty slot and is not dropped, so later elements keep their
    // positions: two in the text, two here, with the first one empty.
    ASSERT_EQ(a->cond_math.size(), 2u);
    EXPECT_FALSE(a->cond_math[0]);
    EXPECT_TRUE(a->cond_math[1]);
    ASSERT_EQ(a->outputs.size(), 1u);
    // The size check above guards this dereference, since find_output returns null for a symbol it
    // does not have, as the lower-case "w" shows.
    EXPECT_EQ(a->find_output("W")->meaning, "energy");
    EXPECT_EQ(a->find_output("w"), nullptr);
    EXPECT_EQ(a->question, "Q?");
    // A null target is read as no target, the same result as leaving the member out.
    EXPECT_FALSE(a->target);
    EXPECT_EQ(a->example.at("I"), (std::pair<std::string, std::string>{"2", "A"}));
    const Explain* e = index->find_explain("a");
    ASSERT_NE(e, nullptr);
    // The marker in braces comes through as plain text; the reader does not replace it.
    EXPECT_EQ(e->short_, "S {out:W}");
    EXPECT_FALSE(e->standard);
}

// The smallest text used here: an id, a display name and a "caps" map. Absent texts become empty
// strings, absent lists and maps become empty, and "math" and "target" stay unset.
TEST(ModelIndexReader, DefaultsForAbsentMembers) {
    auto index = read_model_index(R"({"id":"m","display":"M","caps":{"a":{"name":"A"}}})");
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->dist, "");
    EXPECT_EQ(index->version, "");
    EXPECT_TRUE(index->explain.empty());
    const CapData& a = index->caps.at("a");
    EXPECT_TRUE(a.eq.empty() && a.conditions.empty() && a.cond_math.empty() && a.outputs.empty());
    EXPECT_FALSE(a.math);
    EXPECT_FALSE(a.target);
    EXPECT_TRUE(a.example.empty());
    EXPECT_EQ(a.kind, "");
    EXPECT_EQ(a.question, "");
}

// Maps and records treat repeats differently. A second "a" under "caps" or a second "L" in an
// example replaces the first, whereas a member given twice within one record makes the text
// invalid.
TEST(ModelIndexReader, ExtraMembersAndRepeatedMapKeys) {
    // Extra members anywhere are skipped; in a map the later key wins.
    auto index = read_model_index(
        R"({"id":"m","display":"M","new":[1,{"a":null}],"caps":{"a":{"name":"First"},"a":{"name":"Second","z":{},)"
        R"("outputs":[{"symbol":"x","extra":null}],"target":"L","example":{"L":["1",""],"L":["2",""]}}},)"
        R"("explain":{"a":{"short":null,"more":1}}})");
    ASSERT_TRUE(index) << index.error();
    const CapData& a = index->caps.at("a");
    // The second record for "a" replaces the first as a whole, so the name is "Second", and the
    // outputs, target and example come from that record.
    EXPECT_EQ(a.name, "Second");
    EXPECT_EQ(a.target, "L");
    EXPECT_EQ(a.example.at("L").first, "2");
    EXPECT_EQ(a.outputs.at(0).symbol, "x");
    // The explanation exists although its "short" is null: the null empties the optional member
    // and leaves the entry in the map.
    EXPECT_FALSE(index->explain.at("a").short_);
}

// The sample uses the styles 0, 1 and 2, but the reader does not limit itself to those. It passes
// on 3 unchanged and accepts numbers up to 255.
TEST(ModelIndexReader, StyleOfThreeLoads) {
    auto index = read_model_index(index_with(R"(["2",1])", R"(["2",3])"));
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->caps.at("a").eq[1].second, 3);
    EXPECT_TRUE(read_model_index(index_with(R"(["2",1])", R"(["2",255])")));
}

TEST(ModelIndexReader, BrokenRulesLeaveTheIndexEmpty) {
    // For the style number, 256 and -1 fall outside the range of 0 to 255. 2.0 and 1e0 have whole
    // values but are still refused, because the number must be written as a plain integer. Example
    // pairs need exactly two strings.
    const std::string cases[] = {
        index_with(R"({"name":"A",)", R"({"name":"A","name":"B",)"),  // a member twice in one record
        index_with(R"(["2",1])", R"(["2",256])"),
        index_with(R"(["2",1])", R"(["2",-1])"),
        index_with(R"(["2",1])", R"(["2",1.5])"),
        index_with(R"(["2",1])", R"(["2",2.0])"),
        index_with(R"(["2",1])", R"(["2",1e0])"),
        index_with(R"(["2",1])", R"(["2","1"])"),
        index_with(R"(["2",1])", R"(["2"])"),
        index_with(R"(["0.05",""])", R"(["0.05"])"),
        index_with(R"(["0.05",""])", R"(["0.05","",""])"),
        index_with(R"(["0.05",""])", R"([0.05,""])"),
        index_with(R"("caps":{)", R"("caps2":{)"),                     // no "caps"
        index_with(R"("caps":{"a":)", R"("caps":null,"x":{"a":)"),     // "caps" null
        index_with(R"("id":"m",)", ""),                                 // no "id"
        index_with(R"("display":"M",)", R"("display":null,)"),
        index_with(R"("purpose":"P")", R"("purpose":null)"),          // null only for optional members
        index_with(R"("question":"Q?")", R"("question":7)"),
        index_with(R"("outputs":[{)", R"("outputs":[5,{)"),
        index_with(R"("symbol":"W")", R"("symbol":"W","symbol":"V")"),
        index_with(R"("short":"S {out:W}")", R"("short":1)"),
        index_with(R"("target":null)", R"("target":3)"),
        index_with(R"("conditions":["c1",{"weird":1}])", R"("conditions":"c1")"),
        index_with(R"("cond_math":[null,["g",[]]])", R"("cond_math":null)"),
        index_with(R"("example":{"L")", R"("example":[],"x":{"L")"),
        std::string(kIndex) + " x",                                     // text after the document
        "[" + std::string(kIndex) + "]",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(read_model_index(text).has_value()) << text;
        // The same text goes through both functions: read_model_index reports the error, and
        // load_model_index turns it into an index with no content, without keeping the members
        // read before the error.
        const ModelIndex empty = load_model_index(text);
        EXPECT_TRUE(empty.caps.empty() && empty.explain.empty() && empty.id.empty()) << text;
    }
}

// An id without an index gives null, so callers have to test the pointer. The lookup neither trims
// blanks nor folds case, as the two failed find_cap calls show.
TEST(ModelIndexSlots, OnlyTheBuiltInModelHasAnIndex) {
    EXPECT_EQ(model_index_for("electrical-engineering"), nullptr);
    EXPECT_EQ(model_index_for(""), nullptr);
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(model_index_for(kModelId), index);  // filled once
    EXPECT_EQ(index->id, "electrical_engineering");
    EXPECT_EQ(index->display, "Electrical Engineering");
    EXPECT_EQ(index->find_cap("Inverting_amplifier"), nullptr);
    EXPECT_EQ(index->find_cap("inverting_amplifier "), nullptr);
    ASSERT_NE(index->find_cap("inverting_amplifier"), nullptr);
    EXPECT_EQ(model_table().size(), 1u);
    // The table row and the embedded file are compared by content, which ties the model's slot to
    // the text that the catalogue tests parse themselves.
    EXPECT_EQ(model_table()[0].index_text, embedded_text("index.json"));
}

// ---------------------------------------------------------------- prefill

TEST(Prefill, InvertingAmplifierOpensWithItsWorkedExample) {
    const std::optional<InputForm> form = prefill_form("inverting_amplifier");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->key, "inverting_amplifier");
    EXPECT_EQ(form->model_id, "electrical_engineering");
    // This capability is a procedure, so there is no variable to choose and the three members
    // about solving stay unset. Compare the formula test further down.
    EXPECT_FALSE(form->target);
    EXPECT_FALSE(form->example_target);
    EXPECT_FALSE(form->solve_for);
    // The loop reads three rows by index, so the count has to hold first.
    ASSERT_EQ(form->rows.size(), 3u);
    const char* expected[][3] = {{"Rin", "10000", "ohm"}, {"Rf", "47000", "ohm"}, {"Vin", "0.5", "V"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const InputRow& r = form->rows[i];
        EXPECT_EQ(r.symbol, expected[i][0]);
        EXPECT_EQ(r.value, expected[i][1]);
        EXPECT_EQ(r.unit, expected[i][2]);
        EXPECT_EQ(r.kind_unit, expected[i][2]);
        // A fresh form shows the example itself: value and unit start out equal to the example's
        // copies, which are held in members of their own.
        EXPECT_EQ(r.example_value, r.value);
        EXPECT_EQ(r.example_unit, r.unit);
        EXPECT_EQ(r.input_type, vo::InputType::Number);
        EXPECT_TRUE(r.required);
    }
    EXPECT_EQ(form->rows[0].meaning, "input resistor");
}

// An unknown, empty or differently capitalised key gives an empty optional, not a form without
// rows.
TEST(Prefill, KeysThatAreNoCapability) {
    EXPECT_FALSE(prefill_form("no_such_capability"));
    EXPECT_FALSE(prefill_form(""));
    EXPECT_FALSE(prefill_form("Inverting_amplifier"));
}

// A small engine of our own: a kind with a unit, a dimensionless kind, a kind
// it does not hold, and one formula.
const vo::Engine& small_engine() {
    // The static local is parsed on the first call and lives until the program ends, so the
    // returned reference stays valid for each test that uses it.
    static const vo::Engine engine = vo::load_pack(R"({
        "kinds": {"resistance": {"unit": "ohm"}, "gain": {"unit": "1"}},
        "relations": [{"key": "ohm", "lhs": "V", "order": ["V", "R", "I"],
                       "symbols": {"V": {"kind": "voltage", "desc": "voltage"}, "R": {"kind": "resistance"},
                                   "I": {"kind": "electric_current", "desc": "current",
                                         "default": {"value": 1.0, "unit": "A"}}},
                       "forms": {}, "residual_terms": [], "residual_bounded": []}],
        "procedures": [
            {"key": "cap", "inputs": [
                {"symbol": "R", "kind": "resistance", "meaning": "a resistor"},
                {"symbol": "g", "kind": "gain", "type": "number", "meaning": "a ratio"},
                {"symbol": "bits", "kind": "number", "type": "integer", "meaning": "bits"},
                {"symbol": "mode", "kind": "number", "type": "choice", "meaning": "mode", "required": false,
                 "choices": ["a", "b"]}]},
            {"key": "ohm"}]})").value();  // the formula is found before the procedure of its key
    return engine;
}

TEST(Prefill, RowsTakeTheKindsUnitsWhenTheExampleGivesNone) {
    ModelIndex index;
    CapData data;
    data.name = "Cap";
    // "bits" is left out on purpose, and R and g have a value but an empty unit, so that the rows
    // cover the sources a unit can come from.
    data.example = {{"R", {"10", ""}}, {"g", {"3", ""}}, {"mode", {"b", "x"}}};
    index.caps.emplace("cap", data);
    // The unit is the example's text if it has one, otherwise the unit of the kind, otherwise
    // empty. So R gets "ohm", g gets "1", bits gets "" and mode gets "x".
    const std::optional<InputForm> form = prefill_form_from(small_engine(), &index, "cap");
    ASSERT_TRUE(form);
    ASSERT_EQ(form->rows.size(), 4u);
    EXPECT_EQ(form->rows[0].input_type, vo::InputType::Number);  // an empty type counts as a number
    EXPECT_EQ(form->rows[0].unit, "ohm");
    EXPECT_EQ(form->rows[1].unit, "1");             // a dimensionless kind keeps its "1"
    EXPECT_EQ(form->rows[2].kind_unit, "");         // kind "number" is in no table
    EXPECT_EQ(form->rows[2].unit, "");
    EXPECT_EQ(form->rows[2].value, "");             // not named by the example
    EXPECT_EQ(form->rows[3].unit, "x");             // the example's own unit text wins
    EXPECT_EQ(form->rows[3].choices, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(form->rows[3].required);

    // Without an index entry: empty values and the kinds' units.
    const std::optional<InputForm> bare = prefill_form_from(small_engine(), nullptr, "cap");
    // A null index is accepted: the rows come from the engine alone, and the index adds just the
    // example.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->rows[0].value, "");
    EXPECT_EQ(bare->rows[0].unit, "ohm");
}

TEST(Prefill, FormulaTakesTheExampleTargetWhenItNamesAVariable) {
    ModelIndex index;
    CapData data;
    data.name = "Ohm";
    // The formula's own left side is V, so a target of R shows that the form took it from the
    // index.
    data.target = "R";
    index.caps.emplace("ohm", data);
    // The engine also has a procedure "ohm" without inputs. Getting three rows with a target shows
    // that the formula was the one found.
    const std::optional<InputForm> form = prefill_form_from(small_engine(), &index, "ohm");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->solve_for);
    EXPECT_EQ(form->target, "R");
    EXPECT_EQ(form->example_target, "R");
    // The rows follow the formula's "order" list of V, R, I, so index 1 is the resistance and
    // index 2 the current.
    ASSERT_EQ(form->rows.size(), 3u);  // the target's row is listed too
    EXPECT_EQ(form->rows[1].meaning, "resistance");  // kind name when the meaning is empty
    EXPECT_EQ(form->rows[2].meaning, "current");
    EXPECT_TRUE(form->rows[0].required);
    EXPECT_FALSE(form->rows[2].required);  // it has a default
    EXPECT_EQ(form->rows[0].input_type, vo::InputType::Number);

    index.caps.at("ohm").target = "Z";  // not a variable: the formula's own
    // With an unknown target or no index at all, the form falls back to the left side V, so a
    // formula's form still has something to solve for.
    EXPECT_EQ(prefill_form_from(small_engine(), &index, "ohm")->target, "V");
    EXPECT_EQ(prefill_form_from(small_engine(), nullptr, "ohm")->target, "V");
}

TEST(Prefill, KindNameWithUnderscoresAsMeaning) {
    // The symbol has no description and its kind is missing from the empty table, so the kind's
    // name in the symbol itself is the one text left for the meaning.
    const vo::Engine e = vo::load_pack(R"({"kinds": {}, "relations": [{"key": "r", "order": ["I"],
        "symbols": {"I": {"kind": "electric_current"}}, "forms": {}, "residual_terms": [], "residual_bounded": []}]})")
                             .value();
    // Underscores become blanks for display: "electric_current" turns into "electric current".
    EXPECT_EQ(prefill_form_from(e, nullptr, "r")->rows.at(0).meaning, "electric current");
}

// The name in the index comes first. If the key is not in it, or there is no index, the key itself
// is shown with blanks for underscores, so a page has a title in either case.
TEST(PageTitle, FromTheIndexOrTheKey) {
    const ModelIndex* index = model_index_for(kModelId);
    EXPECT_EQ(page_name(index, "inverting_amplifier"), "Inverting amplifier gain and output");
    EXPECT_EQ(page_name(index, "not_in_index"), "not in index");
    EXPECT_EQ(page_name(nullptr, "a_b_c"), "a b c");
}

}  // namespace
}  // namespace tembro

// Released pages come back from the executable unchanged: every file, not only
// the faces, so that a file moved to writable memory would show here.
TEST(EmbeddedFiles, ReleasedPagesReadTheSameBytesAgain) {
    // This test stands outside the namespaces above, so the calls are written with their full
    // names.
    for (std::string_view name : tembro::embedded_names()) {
        const std::span<const std::byte> bytes = tembro::embedded(name);
        // The bytes have to be copied before the release. The span is just a view of the embedded
        // memory, and without a copy the comparison would set that memory against itself.
        const std::vector<std::byte> before(bytes.begin(), bytes.end());
        tembro::release_embedded(name);
        // Reading through the old span after the release is the point of the test: the address
        // must still be valid and give the same content.
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), before.begin(), before.end())) << name;
    }
    // A name that matches no file must be ignored; the test passes if the call simply returns.
    tembro::release_embedded("no such file");  // nothing to give back
}
