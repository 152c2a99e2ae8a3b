/*
 * Checks what load_pack makes of JSON pack text, both the pack embedded in the program and small
 * packs written inline. Text that should load goes through load_ok, which hands back an Engine to
 * inspect; text that should be refused goes through load_error, which hands back the message to
 * compare. The inline packs pin down how the loader treats absent, mistyped, duplicate and
 * out-of-range values: some end the load, others fall back to a default. Tests share only the
 * helper functions and no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <tembro/embedded.h>

#include "vo/pack.h"

namespace vo {
namespace {

// Returns the engine by value or ends the test. The expectation records the loader's message, and
// the throw then stops the caller, which has no engine to go on with; GoogleTest reports the
// escaped exception as a failure of that test alone.
Engine load_ok(std::string_view text) {
    auto e = load_pack(text);
    EXPECT_TRUE(e.has_value()) << (e ? "" : e.error());
    if (!e) throw std::runtime_error(e.error());
    // Moves the engine out of the result object; returning *e plainly would copy it, since the
    // returned expression is not a local variable's name.
    return std::move(*e);
}

// Gives the refusal message. A pack that loads after all records a failure here and yields an
// empty string, so a caller comparing messages fails as well instead of reading an error that does
// not exist.
std::string load_error(std::string_view text) {
    auto e = load_pack(text);
    EXPECT_FALSE(e.has_value());
    return e ? std::string() : e.error();
}

// Builds a dimension from eight whole exponents, each over denominator 1. The order of the slots
// matters: resistance, kg m^2 s^-3 A^-2, is written {1, 2, -3, -2, 0, 0, 0, 0}, so mass, length,
// time and current come first.
Dims dims(std::array<std::int64_t, 8> whole) {
    Dims d{};
    for (std::size_t i = 0; i < 8; ++i) d[i] = Frac{whole[i], 1};
    return d;
}

// A pack with the two required keys around one procedure.
std::string with_procedure(std::string_view procedure) {
    // The argument is pasted in unparsed, so it may hold several list elements parted by commas,
    // as CapabilityFields does. The explicit std::string is there because a string joined to a
    // string_view with + does not compile in C++20.
    return R"({"kinds": {}, "relations": [], "procedures": [)" + std::string(procedure) + "]}";
}

// Leaves out the "procedures" key altogether, which the loader accepts; only "kinds" and
// "relations" must be present.
std::string with_relation(std::string_view relation) {
    return R"({"kinds": {}, "relations": [)" + std::string(relation) + "]}";
}

// Pins the identity and size of the embedded pack. Adding or removing a kind there means changing
// the count here too.
TEST(Pack, EmbeddedPackLoads) {
    const Engine e = load_ok(tembro::embedded_text("pack.json"));
    EXPECT_EQ(e.model, "electrical_engineering");
    EXPECT_EQ(e.distribution, "electrical-engineering-tembro");
    EXPECT_EQ(e.version, "1.0.3");
    EXPECT_EQ(e.kinds.size(), 53u);
    EXPECT_TRUE(e.relations.empty());
    for (const Capability& c : e.procedures) EXPECT_FALSE(c.procedure) << "the loader binds no procedure: " << c.key;
    std::size_t differences = 0;
    // Each kind is stored under a map key and also carries its own name; the two must agree, since
    // messages and lookups may use either.
    for (const auto& [name, kind] : e.kinds) {
        EXPECT_EQ(name, kind.name);
        EXPECT_EQ(kind.dim[6], (Frac{0, 1})) << "no kind uses the candela";
        // The flag adds 0 or 1, so the sum counts the difference kinds. With the total fixed at 1,
        // the lookup after the loop settles which kind it is.
        differences += kind.difference;
    }
    EXPECT_EQ(differences, 1u);
    EXPECT_TRUE(e.kinds.at("temperature_difference").difference);
    // Reactive and apparent power are powers written in var and VA.
    for (const auto& [name, unit] : {std::pair{"reactive_power", "var"}, std::pair{"apparent_power", "VA"}}) {
        EXPECT_EQ(e.kinds.at(name).unit, unit);
        EXPECT_EQ(e.kinds.at(name).dim, e.kinds.at("power").dim) << name;
    }
}

// The question reader's word tables: those known in full with every row, the
// situation phrases and the labels with the rows known so far.
TEST(Pack, EmbeddedTermsAndLabels) {
    const Engine e = load_ok(tembro::embedded_text("pack.json"));
    ASSERT_TRUE(e.terms.is_object());
    // Counts list elements or object members alike, because kind_tags is an object while tables
    // such as sign and refine are lists.
    const auto size = [&](std::string_view key) {
        const Json* t = e.terms.find(key);
        return t->is_array() ? t->as_array().size() : t->as_object().size();
    };
    EXPECT_EQ(size("sign"), 7u);
    EXPECT_EQ(size("refine"), 46u);
    EXPECT_EQ(size("kind_tags"), 6u);
    EXPECT_EQ(size("role_default_tags"), 16u);
    EXPECT_EQ(size("implied"), 20u);
    EXPECT_EQ(size("unsupported"), 0u);
    // Checks by position as well as by count: the second sign word, the last refine phrase and the
    // seventh implied row. Reordering a table in the pack therefore fails this test even when its
    // contents stay the same.
    EXPECT_EQ(e.terms.find("sign")->as_array()[1].as_string(), "decelerat");
    EXPECT_EQ(e.terms.find("refine")->as_array().back().as_string(), "voltage on");
    EXPECT_EQ(e.terms.find("kind_tags")->find("force")->as_string(), "force_stated");
    EXPECT_EQ(e.terms.find("role_default_tags")->as_array().back().as_string(), "wire");
    const Json& dropped = e.terms.find("implied")->as_array()[6];
    EXPECT_EQ(dropped.find("phrase")->as_string(), "dropped");
    EXPECT_EQ(dropped.find("kind")->as_string(), "acceleration");
    EXPECT_EQ(dropped.find("role")->as_string(), "gravity");
    EXPECT_EQ(dropped.find("unit")->as_string(), "m/s^2");
    // Compares the number's text, not a double, so the digits must come through the JSON reader
    // unchanged.
    EXPECT_EQ(dropped.find("value")->number_text(), "9.80665");
    for (const Json& row : e.terms.find("implied")->as_array())
        EXPECT_TRUE(e.kinds.contains(row.find("kind")->as_string())) << row.dump();
    // Every situation row names a phrase and a tag; "moon" gives two tags.
    std::size_t moon = 0;
    for (const Json& row : e.terms.find("context")->as_array()) {
        EXPECT_FALSE(row.find("phrase")->as_string().empty());
        EXPECT_FALSE(row.find("tag")->as_string().empty());
        // Adds 1 for each row whose phrase is exactly "moon". Two such rows must survive, which
        // shows that a repeated phrase in this list is not merged.
        moon += row.find("phrase")->as_string() == "moon";
    }
    EXPECT_EQ(moon, 2u);
    EXPECT_EQ(e.labels.at("initial speed").kind, "speed");
    EXPECT_EQ(e.role_name(e.labels.at("initial speed").role), "initial");
    EXPECT_EQ(e.role_name(e.labels.at("how far").role), "distance");
    // A label's role is stored as a Role value, and role_name turns it back into its word. For
    // "how fast" both sides are checked: the word "plain" and the constant Role::Plain.
    EXPECT_EQ(e.role_name(e.labels.at("how fast").role), "plain");
    EXPECT_EQ(e.labels.at("how fast").role, Role::Plain);
    // A label whose kind is not in the pack would point at nothing, so each one is looked up.
    for (const auto& [phrase, label] : e.labels) EXPECT_TRUE(e.kinds.contains(label.kind)) << phrase;
}

// Each kind's canonical unit must parse to exactly the kind's dimension, or
// a number typed without a unit could never be read.
TEST(Pack, EmbeddedKindsMatchTheirCanonicalUnits) {
    const Engine e = load_ok(tembro::embedded_text("pack.json"));
    for (const auto& [name, kind] : e.kinds) {
        const auto unit = parse_unit(kind.unit);
        // Stops at the first unit that does not parse, because the lines below read through the
        // result. The error text is only evaluated when the assertion fails, so asking a good
        // result for its error never happens.
        ASSERT_TRUE(unit.has_value()) << name << ": " << unit.error();
        EXPECT_EQ(unit->dim, kind.dim) << name;
        // The scale must be exactly 1, not merely close: a number typed without a unit is then
        // already in the canonical unit and needs no conversion.
        EXPECT_EQ(unit->scale, 1.0) << name;
    }
    EXPECT_EQ(e.kinds.at("resistance").unit, "ohm");
    EXPECT_EQ(e.kinds.at("resistance").dim, dims({1, 2, -3, -2, 0, 0, 0, 0}));
    // The last slot carries the angle, so rad/s has exponent 1 there and -1 for time; this keeps
    // it apart from a plain 1/s.
    EXPECT_EQ(e.kinds.at("angular_frequency").dim, dims({0, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(e.kinds.at("gas_constant").unit, "J/(mol*K)");
}

// Pairs broken packs with their exact messages. The order of the checks shows too: "{}" lacks both
// required keys yet reports the kinds, and a relation "{}" reports its symbols before its forms. A
// missing list and a missing expression node get general messages, while a bad default is prefixed
// with the relation's key, so a relation without a key gives ": bad default".
TEST(Pack, LoadFailures) {
    struct Case {
        std::string pack;
        std::string message;
    };
    const Case cases[] = {
        {"{}", "no kinds"},
        {R"({"kinds": []})", "no kinds"},
        {R"({"kinds": {}})", "no relations"},
        {R"({"kinds": {}, "relations": {}})", "no relations"},
        {R"({"kinds": {"odd": {"dim": ["x"]}}, "relations": []})", "bad dimension of odd"},
        {R"({"kinds": {"odd": {"dim": ["0", "1/0"]}}, "relations": []})", "bad dimension of odd"},
        {with_relation("{}"), "no symbols"},
        {with_relation("5"), "no symbols"},
        {with_relation(R"({"symbols": {}})"), "no forms"},
        {with_relation(R"({"symbols": {}, "forms": {"x": {}}})"), "bad forms"},
        {with_relation(R"({"symbols": {}, "forms": {}})"), "expected a list"},
        {with_relation(R"({"symbols": {}, "forms": {}, "residual_terms": []})"), "expected a list"},
        {with_relation(R"({"symbols": {}, "forms": {"x": [{"terms": [], "bounded_terms": []}]}})"),
         "an expression node must be an object"},
        {with_relation(R"({"symbols": {}, "forms": {"x": [{"form": {"s": "x"}, "bounded_terms": []}]}})"),
         "expected a list"},
        {with_relation(R"({"key": "k", "order": ["x"], "symbols": {"x": {"default": {"value": true}}}})"),
         "k: bad default"},
        {with_relation(R"({"order": ["x"], "symbols": {"x": {"default": {}}}})"), ": bad default"},
        {with_relation(R"({"order": ["x"], "symbols": {"x": {"default": {"value": "  "}}}})"),
         "cannot parse float from empty string"},
        {with_relation(R"({"order": ["x"], "symbols": {"x": {"default": {"value": "2.5 kg"}}}})"),
         "invalid float literal"},
        {with_procedure(R"({"outputs": [{"symbol": "y", "expr": "x"}]})"), "an expression node must be an object"},
        {with_procedure(R"({"outputs": [{"symbol": "y", "expr": {"n": "x"}}]})"), "bad number"},
        {with_procedure(R"({"conditions": [{"text": "x > 0", "op": ">"}]})"), "an expression node must be an object"},
        {with_procedure(R"({"equations": [{"lhs": {"s": "y"}}]})"), "an expression node must be an object"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.pack), c.message) << c.pack;
}

TEST(Pack, SyntaxErrorNamesLineAndColumn) {
    const std::string message = load_error("{\n  \"kinds\": {},\n  oops\n}");
    EXPECT_TRUE(message.ends_with(" at line 3 column 3")) << message;
}

TEST(Pack, MissingOrderSymbolFails) {
    // The other parts a relation needs are given as empty, so the name "x" in the order, with no
    // entry in symbols, is what remains to be refused. Only the refusal is checked, not its
    // wording.
    load_error(with_relation(R"({"order": ["x"], "symbols": {}, "forms": {}, "residual_terms": [],
                                 "residual_bounded": []})"));
}

// Both required keys may be empty. The optional parts then take their empty values, and terms in
// particular stays JSON null instead of becoming an empty object.
TEST(Pack, EmptyKindsAndRelationsLoadAnEmptyEngine) {
    const Engine e = load_ok(R"({"kinds": {}, "relations": []})");
    EXPECT_TRUE(e.procedures.empty());
    EXPECT_TRUE(e.kinds.empty());
    EXPECT_TRUE(e.terms.is_null());
    EXPECT_TRUE(e.forms.empty());
    EXPECT_TRUE(e.model.empty());
}

TEST(Pack, KindDimensionsReadExactly) {
    // The raw string needs the js delimiter because the unit "m^(1/2)" ends in a parenthesis and a
    // quote, which would close a plain raw string early.
    const Engine e = load_ok(R"js({"relations": [], "kinds": {
        "len": {"dim": ["0", "1"]},
        "root": {"dim": [3, "1/2", "-0.5", "0", "0", "0", "0", "0", "0", "9"], "unit": "m^(1/2)", "difference": true},
        "plain": 7,
        "twice": {"unit": "first"}, "twice": {"unit": "second"}}})js");
    // A list shorter than eight leaves the remaining exponents at 0.
    EXPECT_EQ(e.kinds.at("len").dim, dims({0, 1, 0, 0, 0, 0, 0, 0}));
    // The number 3 is not a string: skipped before counting.
    const Dims& root = e.kinds.at("root").dim;
    // With the 3 skipped, "1/2" lands in slot 0 and "-0.5" in slot 1, where it becomes the exact
    // fraction -1/2. Six zeros fill slots 2 to 7, and "9" would be a ninth exponent, so it is
    // dropped without an error.
    EXPECT_EQ(root[0], (Frac{1, 2}));
    EXPECT_EQ(root[1], (Frac{-1, 2}));
    EXPECT_EQ(root[7], (Frac{0, 1}));
    EXPECT_TRUE(e.kinds.at("root").difference);
    // A kind that is not an object still loads, with no dimension and no unit.
    EXPECT_EQ(e.kinds.at("plain").dim, dims({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(e.kinds.at("plain").unit, "");
    // When a name appears twice in the JSON object, the later entry wins.
    EXPECT_EQ(e.kinds.at("twice").unit, "second");
}

// Shows that an odd bound or flag on an input never stops the load: it is dropped or read as the
// default. Each input in the text exercises one such case, and the indexes below follow their
// order.
TEST(Pack, InputSpecDefaultsAndBounds) {
    const Engine e = load_ok(with_procedure(R"({"key": "k", "native": true, "inputs": [
        {"symbol": "a"},
        {"symbol": "b", "required": false},
        {"symbol": "c", "required": "no"},
        {"symbol": "d", "min": 32, "max": 32.0},
        {"symbol": "e", "min": "1", "max": 0.5},
        {"symbol": "f", "min": 1e3, "max": -7},
        {"symbol": "g", "min_length": 2, "max_length": -1},
        {"symbol": "h", "min_length": 2.5, "max_length": 18446744073709551615},
        {"symbol": "i", "min_length": 18446744073709551616, "max_length": 1e2},
        {"symbol": "j", "min": 1e400},
        5
    ]})"));
    ASSERT_EQ(e.procedures.size(), 1u);
    const auto& in = e.procedures[0].inputs;
    ASSERT_EQ(in.size(), 11u);
    EXPECT_TRUE(in[0].required);
    EXPECT_FALSE(in[1].required);
    EXPECT_TRUE(in[2].required) << "a non-Boolean required reads as required";
    // A bound keeps both a text and a value. 32 and 32.0 are equal as numbers but keep different
    // texts, so an integer bound can be told from a decimal one.
    EXPECT_EQ(in[3].min->text, "32");
    EXPECT_EQ(in[3].min->value, 32.0);
    EXPECT_EQ(in[3].max->text, "32.0");
    EXPECT_FALSE(in[4].min.has_value()) << "a bound written as a string is no bound";
    EXPECT_EQ(in[4].max->text, "0.5");
    // The text is not always the spelling in the pack: 1e3 is written out as "1000.0", still
    // marked as a decimal by its ".0".
    EXPECT_EQ(in[5].min->text, "1000.0");
    EXPECT_EQ(in[5].max->text, "-7");
    EXPECT_EQ(in[5].max->value, -7.0);
    EXPECT_EQ(*in[6].min_length, 2u);
    // Lengths must be whole and not negative, so -1 and 2.5 both leave the limit unset.
    EXPECT_FALSE(in[6].max_length.has_value());
    EXPECT_FALSE(in[7].min_length.has_value());
    // This is 2^64 - 1, the largest unsigned 64-bit value, and it is read without loss.
    EXPECT_EQ(*in[7].max_length, 18446744073709551615u);
    // One more than the largest 64-bit value does not fit and gives no limit, instead of wrapping
    // round to 0. The maximum 1e2 is refused too: it equals 100 but is written as a floating-point
    // number.
    EXPECT_FALSE(in[8].min_length.has_value());
    EXPECT_FALSE(in[8].max_length.has_value());
    // 1e400 is beyond the range of a double, so the bound is absent instead of infinite.
    EXPECT_FALSE(in[9].min.has_value());
    // The bare 5 still takes a place in the list, as an input with every field at its default.
    // This differs from a kind's dimension list, where an element of the wrong type is skipped.
    EXPECT_EQ(in[10].symbol, "");
    EXPECT_TRUE(in[10].required);
}

// An input's declared type, a condition's comparison and a symbol's sign are
// read once, at load; a text the engine does not know reads as the value that
// accepts or refuses nothing by itself, and an input keeps its declared text for
// the messages that name it.
TEST(Pack, DeclaredTypesComparisonsAndSignsReadAtLoad) {
    // In this table nullptr leaves the "type" member out, and "3" gives it a value that is not a
    // string; both read as Number, as does an empty string. Matching is case-sensitive, so
    // "Number" is Unknown.
    const struct {
        const char* declared;  // the JSON value of "type", or none
        InputType type;
    } types[] = {
        {nullptr, InputType::Number},     {R"("")", InputType::Number},        {R"("number")", InputType::Number},
        {R"("integer")", InputType::Integer}, {R"("boolean")", InputType::Boolean}, {R"("choice")", InputType::Choice},
        {R"("vector")", InputType::Vector}, {R"("matrix")", InputType::Matrix},  {R"("edges")", InputType::Edges},
        {R"("text")", InputType::Text},     {R"("Number")", InputType::Unknown}, {R"("complex")", InputType::Unknown},
        {"3", InputType::Number},
    };
    std::string inputs;
    for (const auto& t : types) {
        if (!inputs.empty()) inputs += ", ";
        // Doubled braces stand for single ones in a fmt format string. Each input uses the same
        // symbol "x", which the loader does not merge, so position alone ties an input to its row.
        inputs += t.declared ? fmt::format(R"({{"symbol": "x", "type": {}}})", t.declared) : R"({"symbol": "x"})";
    }
    const struct {
        const char* op;
        ConditionOp read;
    } ops[] = {{">", ConditionOp::Greater},         {"<", ConditionOp::Less},
               {">=", ConditionOp::GreaterOrEqual}, {"<=", ConditionOp::LessOrEqual},
               {"!=", ConditionOp::NotEqual},       {"==", ConditionOp::Unknown},
               {"", ConditionOp::Unknown},          {" >", ConditionOp::Unknown}};
    std::string conditions;
    for (const auto& o : ops) {
        if (!conditions.empty()) conditions += ", ";
        // The "diff" expression has to be there: a condition without one fails the load with "an
        // expression node must be an object".
        conditions += fmt::format(R"({{"text": "t", "diff": {{"n": 1}}, "op": "{}"}})", o.op);
    }
    const Engine e = load_ok(with_procedure(
        fmt::format(R"({{"key": "k", "inputs": [{}], "conditions": [{}]}})", inputs, conditions)));
    const Capability& c = e.procedures.at(0);
    // Sizes are asserted before indexing, so a lost input stops the test instead of reading past
    // the end.
    ASSERT_EQ(c.inputs.size(), std::size(types));
    for (std::size_t i = 0; i < std::size(types); ++i) {
        EXPECT_EQ(c.inputs[i].type, types[i].type) << (types[i].declared ? types[i].declared : "none");
        // Works out the expected type_name from the JSON spelling by cutting off its quotes:
        // "integer" with quotes is 9 characters, and substr(1, 7) leaves integer. An absent type
        // or the number 3 is replaced by a pair of quotes, which leaves an empty name.
        const std::string text = types[i].declared && types[i].declared[0] == '"' ? std::string(types[i].declared) : "\"\"";
        EXPECT_EQ(c.inputs[i].type_name, text.substr(1, text.size() - 2)) << "the declared text is kept as written";
    }
    ASSERT_EQ(c.conditions.size(), std::size(ops));
    for (std::size_t i = 0; i < std::size(ops); ++i) EXPECT_EQ(c.conditions[i].op, ops[i].read) << ops[i].op;

    const Engine r = load_ok(with_relation(R"({"key": "s", "order": ["a", "b", "c", "d", "e"], "symbols": {
        "a": {"sign": "nonnegative"}, "b": {"sign": "positive"}, "c": {"sign": "any"},
        "d": {"sign": "negative"}, "e": {"sign": "Positive"}}, "forms": {}, "residual_terms": [], "residual_bounded": []})"));
    // "negative" and the capitalised "Positive" are not known sign words, so both read as Any and
    // demand nothing of the symbol.
    const SignRequirement signs[] = {SignRequirement::Nonnegative, SignRequirement::Positive, SignRequirement::Any,
                                     SignRequirement::Any, SignRequirement::Any};
    ASSERT_EQ(r.relations.at(0).symbols.size(), std::size(signs));
    for (std::size_t i = 0; i < std::size(signs); ++i) EXPECT_EQ(r.relations[0].symbols[i].sign, signs[i]) << i;
    EXPECT_EQ(sign_name(SignRequirement::Nonnegative), "nonnegative");
    EXPECT_EQ(sign_name(SignRequirement::Positive), "positive");
    EXPECT_EQ(sign_name(SignRequirement::Any), "any");
}

// A role word is one Role wherever it stands, in a symbol or a label, and gives
// its word back; no role and an empty one are plain.
TEST(Pack, RolesAreInternedAcrossSymbolsAndLabels) {
    const Engine e = load_ok(R"({"kinds": {}, "labels": {"start speed": ["speed", "initial"],
                                                         "fall": ["acceleration", "gravity"],
                                                         "anything": ["speed", "plain"]},
        "relations": [{"key": "s", "order": ["u", "v", "g", "w", "x"], "symbols": {
            "u": {"role": "initial"}, "v": {"role": "final"}, "g": {"role": "gravity"}, "w": {"role": ""}, "x": {}},
            "forms": {}, "residual_terms": [], "residual_bounded": []},
                      {"key": "t", "order": ["v0"], "symbols": {"v0": {"role": "initial"}},
            "forms": {}, "residual_terms": [], "residual_bounded": []}]})");
    // The symbols come in the relation's "order", so indexes 0 to 4 are u, v, g, w and x.
    const auto& s = e.relations.at(0).symbols;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].role, e.labels.at("start speed").role);
    // The same word in a second relation must give the same Role, which shows that the numbering
    // belongs to the engine and does not start afresh for each relation.
    EXPECT_EQ(s[0].role, e.relations.at(1).symbols.at(0).role);
    EXPECT_EQ(s[2].role, e.labels.at("fall").role);
    EXPECT_NE(s[0].role, s[1].role);
    // Three spellings lead to Role::Plain: an empty role on w, none at all on x, and the word
    // "plain" itself in a label.
    EXPECT_EQ(s[3].role, Role::Plain);
    EXPECT_EQ(s[4].role, Role::Plain);
    EXPECT_EQ(e.labels.at("anything").role, Role::Plain);
    EXPECT_EQ(e.role_name(s[0].role), "initial");
    EXPECT_EQ(e.role_name(s[1].role), "final");
    EXPECT_EQ(e.role_name(s[2].role), "gravity");
    EXPECT_EQ(e.role_name(Role::Plain), "plain");
}

TEST(Pack, CapabilityFields) {
    // The js delimiter is needed because the structured example ends in a parenthesis and a quote.
    // The ", 7" after the object adds a second, non-object element to the procedures list.
    const Engine e = load_ok(with_procedure(R"js({
        "key": "ohm", "name": "Ohm's law", "topic": "DC circuits / basics", "method": "V = I R",
        "primary": "V", "structured_example": "solve('ohm', I='2 A', R='3 ohm')",
        "assumptions": ["linear", 5, "ideal"], "keywords": "no", "templates": ["t"], "questions": ["q1", "q2"],
        "native": "yes",
        "outputs": [{"symbol": "V", "kind": "voltage", "meaning": "voltage", "expr": {"*": [{"s": "I"}, {"s": "R"}]}},
                    {"symbol": "W", "expr": null}],
        "conditions": [{"text": "R > 0", "diff": {"s": "R"}, "op": ">"}],
        "equations": [{"lhs": {"s": "V"}, "rhs": {"*": [{"s": "I"}, {"s": "R"}]}}]
    }, 7)js"));
    ASSERT_EQ(e.procedures.size(), 2u);
    const Capability& c = e.procedures[0];
    EXPECT_EQ(c.key, "ohm");
    EXPECT_EQ(c.topic, "DC circuits / basics");
    // In a list of strings the 5 is skipped and the order of the rest is kept; a plain string
    // where a list belongs, as with keywords, gives an empty list.
    EXPECT_EQ(c.assumptions, (std::vector<std::string>{"linear", "ideal"}));
    EXPECT_TRUE(c.keywords.empty());
    EXPECT_EQ(c.questions.size(), 2u);
    EXPECT_FALSE(c.native) << "native must be a Boolean";
    ASSERT_EQ(c.outputs.size(), 2u);
    EXPECT_TRUE(c.outputs[0].expr.has_value());
    // An explicit null means the output has no expression, whereas a string there is a load error,
    // as LoadFailures shows.
    EXPECT_FALSE(c.outputs[1].expr.has_value());
    ASSERT_EQ(c.conditions.size(), 1u);
    EXPECT_EQ(c.conditions[0].op, ConditionOp::Greater);
    EXPECT_EQ(c.equations.size(), 1u);
    EXPECT_EQ(e.procedures[1].key, "") << "a non-object capability has every field at its default";
}

TEST(Pack, LabelsNeedExactlyTwoElements) {
    const Engine e = load_ok(R"({"kinds": {}, "relations": [], "labels": {
        "absolute pressure": ["pressure", "absolute"],
        "odd": ["a", "b", "c"],
        "half": [5, "plain"],
        "none": "x"}})");
    // "odd" has three elements and "none" is not a list, so both are dropped without an error.
    // "half" stays because it has two, although its first is no string and its kind is therefore
    // empty.
    EXPECT_EQ(e.labels.size(), 2u);
    EXPECT_EQ(e.labels.at("absolute pressure").kind, "pressure");
    EXPECT_EQ(e.role_name(e.labels.at("absolute pressure").role), "absolute");
    EXPECT_EQ(e.labels.at("half").role, Role::Plain);
    EXPECT_EQ(e.labels.at("half").kind, "");
    EXPECT_FALSE(e.labels.contains("Absolute pressure")) << "lookup is case-sensitive";
}

TEST(Pack, FormsAndTermsKeptAsJson) {
    const Engine e = load_ok(R"({"kinds": {}, "relations": [], "forms": [{"q": "a"}, 3],
                                 "terms": {"sign": ["slow down by"]}, "model": 5})");
    // Elements of forms are not checked for their type, so the bare 3 is kept beside the object.
    ASSERT_EQ(e.forms.size(), 2u);
    EXPECT_EQ(e.forms[0].dump(), R"({"q":"a"})");
    EXPECT_EQ(e.terms.dump(), R"({"sign":["slow down by"]})");
    EXPECT_EQ(e.model, "") << "a non-string model is empty";
}

TEST(Pack, RelationRecords) {
    const Engine e = load_ok(with_relation(R"({
        "key": "ke", "name": "kinetic energy", "equation": "E = m v^2 / 2", "lhs": "E",
        "order": ["E", "m", "v"],
        "symbols": {
            "E": {"kind": "energy", "role": "", "sign": ""},
            "m": {"kind": "mass", "sign": "positive", "desc": "mass",
                  "default": {"value": " 2.5 ", "unit": "kg", "assumption": "a default", "unless": ["u"]}},
            "v": {"kind": "speed", "default": {"value": 1e400, "assumption": 3}},
            "unused": {}},
        "forms": {"E": [{"form": {"s": "E"}, "alt": "nope", "variants": [{"n": 1}], "terms": [], "bounded_terms": []}],
                  "E": [{"form": {"s": "E2"}, "terms": [{"s": "m"}], "bounded_terms": []}]},
        "requires": ["r"], "dimensions_consistent": true,
        "residual_terms": [{"s": "E"}], "residual_bounded": [],
        "family": "mechanics", "examples": ["x"]
    })"));
    ASSERT_EQ(e.relations.size(), 1u);
    const Relation& r = e.relations[0];
    // "order" decides which symbols are kept and in what sequence: "unused" is defined but not
    // listed, so three remain.
    ASSERT_EQ(r.symbols.size(), 3u);
    EXPECT_EQ(r.symbols[0].name, "E");
    EXPECT_EQ(r.symbols[0].role, Role::Plain);
    EXPECT_EQ(r.symbols[0].sign, SignRequirement::Any);
    EXPECT_FALSE(r.symbols[0].default_value.has_value());
    EXPECT_EQ(r.symbols[1].sign, SignRequirement::Positive);
    ASSERT_TRUE(r.symbols[1].default_value.has_value());
    // The default was written as the string " 2.5 "; the spaces around it are trimmed before it is
    // read.
    EXPECT_EQ(r.symbols[1].default_value->value, 2.5);
    EXPECT_EQ(r.symbols[1].default_value->assumption, "a default");
    EXPECT_EQ(r.symbols[2].default_value->value, 0.0) << "a number beyond the float range reads as 0";
    EXPECT_FALSE(r.symbols[2].default_value->assumption.has_value());
    ASSERT_EQ(r.forms.size(), 1u);
    // The two "E" lists are not joined. The surviving form has one term, m, where the replaced one
    // had none, which is how the next line tells them apart.
    ASSERT_EQ(r.forms.at("E").size(), 1u);
    EXPECT_EQ(r.forms.at("E")[0].terms.size(), 1u) << "a later form list of the same name replaces the earlier";
    EXPECT_FALSE(r.forms.at("E")[0].alt.has_value());
    // The member has a trailing underscore because requires is a keyword in C++20.
    EXPECT_EQ(r.requires_, std::vector<std::string>{"r"});
    EXPECT_TRUE(r.dimensions_consistent);
    EXPECT_EQ(r.residual_terms.size(), 1u);
    EXPECT_EQ(r.family, "mechanics");
}

// The reverse of MissingOrderSymbolFails: a symbol that is defined but not listed is no error, it
// is simply left out.
TEST(Pack, RelationWithoutOrderHasNoSymbols) {
    const Engine e = load_ok(with_relation(
        R"({"symbols": {"x": {}}, "forms": {}, "residual_terms": [], "residual_bounded": []})"));
    ASSERT_EQ(e.relations.size(), 1u);
    EXPECT_TRUE(e.relations[0].symbols.empty());
}

TEST(Pack, DefaultStringsReadAsFloatLiterals) {
    for (const auto& [text, value] : std::vector<std::pair<std::string, double>>{
             {"\" 2.5 \"", 2.5}, {"\"-inf\"", -INFINITY}, {"\"Infinity\"", INFINITY}, {"\"1e3\"", 1000.0}}) {
        // The text already carries its JSON quotes, so it is pasted in as a string value. Infinity
        // can only be given this way, since JSON has no number for it.
        const Engine e = load_ok(with_relation(R"({"order": ["x"], "symbols": {"x": {"default": {"value": )" + text +
                                               R"(}}}, "forms": {}, "residual_terms": [], "residual_bounded": []})"));
        EXPECT_EQ(e.relations[0].symbols[0].default_value->value, value) << text;
    }
}

}  // namespace
}  // namespace vo
