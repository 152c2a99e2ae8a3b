// The model pack reader. Validates only what the engine needs to build its
// records; everything else falls back to a default or is ignored.
#include "vo/pack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vo/text.h"
#include "json_lookup.h"
#include "vo/engine.h"
#include "vo/expr.h"
#include "vo/json.h"
#include "vo/num.h"
#include "vo/response.h"
#include "vo/sym.h"
#include "vo/units.h"

namespace vo {
namespace {

// Carries either a value or the message of the first failure. Readers that return it pass that
// message up unchanged, from read_form through read_relation to load_pack for instance, where the
// partly built Engine is dropped. Readers that return a bare value, such as read_text or
// read_input_spec, have no error path: a missing or mistyped member becomes a default. Which
// return type a reader has therefore decides whether a bad member stops the whole load.
template <class T>
using Loaded = std::expected<T, std::string>;

// A word of the pack and the value it stands for.
template <class E>
struct Word {
    // Views a string literal in the tables below, so it stays valid for the whole run and
    // sign_name can return it directly.
    std::string_view text;
    E value;
};

// Each mapping between the pack's words and an enum is written once, here:
// the loader reads words through it and sign_name writes a sign's word back.
constexpr Word<InputType> kInputTypes[] = {
    {"number", InputType::Number}, {"integer", InputType::Integer}, {"boolean", InputType::Boolean},
    {"choice", InputType::Choice}, {"vector", InputType::Vector},   {"matrix", InputType::Matrix},
    {"edges", InputType::Edges},   {"text", InputType::Text},
};
constexpr Word<ConditionOp> kConditionOps[] = {
    {">", ConditionOp::Greater},      {"<", ConditionOp::Less},         {">=", ConditionOp::GreaterOrEqual},
    {"<=", ConditionOp::LessOrEqual}, {"!=", ConditionOp::NotEqual},
};
constexpr Word<SignRequirement> kSigns[] = {
    {"nonnegative", SignRequirement::Nonnegative},
    {"positive", SignRequirement::Positive},
    {"any", SignRequirement::Any},
};

// The value a word stands for, or `unknown` for a word the table lacks.
template <class E, std::size_t N>
E value_of_word(const Word<E> (&table)[N], std::string_view text, E unknown) {
    // The match is exact and case-sensitive, so "Number" does not find "number" and yields the
    // fallback.
    for (const Word<E>& w : table)
        if (w.text == text) return w.value;
    return unknown;
}

// A missing sign arrives here as an empty text and reads as Any, and so does a misspelt one such
// as "Positive"; neither stops the load.
SignRequirement read_sign(std::string_view text) { return value_of_word(kSigns, text, SignRequirement::Any); }

// An absent member, one of another type and an empty string all come back as "", so a caller that
// must tell them apart has to use member itself. Since member returns null for a non-object, a
// body of the wrong type simply reads as empty.
std::string read_text(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return m && m->is_string() ? m->as_string() : std::string();
}

bool read_bool(const Json& object, std::string_view key, bool fallback) {
    const Json* m = member(object, key);
    return m && m->is_bool() ? m->as_bool() : fallback;
}

// Items that are not strings are dropped and the rest close up: ["a", 3, "b"] reads as a, b. A
// position in the result therefore need not be the position in the pack.
std::vector<std::string> read_text_list(const Json& object, std::string_view key) {
    std::vector<std::string> out;
    const Json* m = member(object, key);
    if (!m || !m->is_array()) return out;
    for (const Json& item : m->as_array())
        if (item.is_string()) out.push_back(item.as_string());
    return out;
}

// A record's members that hold a text or a list of texts, by the pack's key of each.
template <class R>
struct TextMember {
    std::string_view key;
    // Names a field of R without a record at hand; read_texts binds it to one with record.*member.
    std::string R::*member;
};
template <class R>
struct TextListMember {
    std::string_view key;
    std::vector<std::string> R::*member;
};

// The relation's "key" is not listed, because read_relation needs it earlier for its messages and
// stores it itself.
constexpr TextMember<Relation> kRelationTexts[] = {
    {"name", &Relation::name}, {"equation", &Relation::equation}, {"lhs", &Relation::lhs}, {"family", &Relation::family},
};
// The "requires" member lands in requires_ because requires is a C++ keyword; the key text must
// stay as the pack spells it.
constexpr TextListMember<Relation> kRelationTextLists[] = {
    {"assumptions", &Relation::assumptions}, {"requires", &Relation::requires_},
    {"excludes", &Relation::excludes},       {"examples", &Relation::examples},
};
// Unlike the relation table, this one includes "key", so a capability's key is empty until
// read_texts has run.
constexpr TextMember<Capability> kCapabilityTexts[] = {
    {"key", &Capability::key},         {"name", &Capability::name},       {"topic", &Capability::topic},
    {"method", &Capability::method},   {"primary", &Capability::primary},
    {"structured_example", &Capability::structured_example},
};
constexpr TextListMember<Capability> kCapabilityTextLists[] = {
    {"assumptions", &Capability::assumptions}, {"keywords", &Capability::keywords},
    {"templates", &Capability::templates},     {"questions", &Capability::questions},
};

// Reads each of those members; a missing or mistyped one is left empty.
template <class R, std::size_t N, std::size_t M>
void read_texts(const Json& body, R& record, const TextMember<R> (&texts)[N], const TextListMember<R> (&lists)[M]) {
    // Assigns rather than appends, so whatever the record held in a listed field is replaced, by
    // an empty value if the member is missing.
    for (const TextMember<R>& t : texts) record.*t.member = read_text(body, t.key);
    for (const TextListMember<R>& l : lists) record.*l.member = read_text_list(body, l.key);
}

// "min", "max": a whole number keeps its digits as text, anything else finite
// is shown as float_repr shows it.
std::optional<InputBound> read_bound(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (!m || !m->is_number()) return std::nullopt;
    const std::string_view t = m->number_text();
    // The integer reading comes first so that the text keeps digits a double cannot hold:
    // 9007199254740993 becomes 9007199254740992 as a double, while the text still ends in 3.
    if (const auto i = text::json_number_to_i64(t))
        return InputBound{static_cast<double>(*i), std::to_string(*i)};
    const auto d = text::parse_decimal_literal(t);
    // A number that does not parse or is not finite means no bound at all, not an error.
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return InputBound{*d, float_repr(*d)};
}

// Takes plain decimal digits with at most one leading plus. 12 gives 12, while -1, 12.0 and 1e3
// give nullopt, the same result as a missing member, so the input then has no such length limit.
std::optional<std::uint64_t> read_length(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (!m || !m->is_number()) return std::nullopt;
    std::string_view t = m->number_text();
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    // Catches a lone "+", which would otherwise skip the loop and come back as a length of 0.
    if (t.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // With n at 1844674407370955161, a next digit of 5 passes and gives exactly UINT64_MAX;
        // for 6 the quotient is 1844674407370955160, n exceeds it and the length is refused.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// A required expression: a missing one is reported by the expression reader.
Loaded<ExprNode> read_expr(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return expr_from_json(m ? *m : Json::null());
}

// Unlike read_text_list, a missing or non-array member is an error here, so a form must write out
// its terms and bounded_terms, and a relation its two residual lists.
Loaded<std::vector<ExprNode>> read_expr_list(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (!m || !m->is_array()) return std::unexpected(std::string("expected a list"));
    return expr_list_from_json(*m);
}

// Fills engine.kinds, which read_settled and kind_unit later draw on. Success carries an empty
// string that means nothing; the caller tests only whether there is an error. A kind name written
// twice keeps its last body, the same rule member follows.
Loaded<std::string> read_kinds(const Json& pack, Engine& engine) {
    const Json* kinds = member(pack, "kinds");
    if (!kinds || !kinds->is_object()) return std::unexpected(std::string("no kinds"));
    for (const auto& [name, body] : kinds->as_object()) {
        QuantityKind kind;
        kind.name = name;
        std::size_t slot = 0;
        for (const std::string& exponent : read_text_list(body, "dim")) {
            // Exponents beyond the base dimensions are ignored without being parsed, which also
            // keeps the write below inside kind.dim. A shorter list leaves the remaining slots as
            // a new QuantityKind has them.
            if (slot == kBaseDimCount) break;
            const auto frac = parse_exponent(exponent);
            if (!frac) return std::unexpected(fmt::format("bad dimension of {}", name));
            kind.dim[slot++] = *frac;
        }
        kind.unit = read_text(body, "unit");
        kind.difference = read_bool(body, "difference", false);
        engine.kinds.insert_or_assign(name, std::move(kind));
    }
    return {};
}

// A default's value: a number, or a string holding a float literal.
Loaded<double> read_default_value(const Json& def, const std::string& relation_key) {
    // A missing value, or one that is neither number nor string, falls through to the "bad
    // default" message at the end, the only one here that names the relation.
    const Json* v = member(def, "value");
    if (v && v->is_number()) {
        const double d = text::json_number_to_double(v->number_text());
        // A number that does not come out finite as a double is replaced by 0 and the load goes
        // on.
        return std::isfinite(d) ? d : 0.0;
    }
    if (v && v->is_string()) {
        // Trimming first means that a blank string gets the empty-string message instead of the
        // invalid-literal one.
        const std::string_view t = text::trim(v->as_string());
        if (t.empty()) return std::unexpected(std::string("cannot parse float from empty string"));
        const auto d = text::parse_decimal_literal(t);
        if (!d) return std::unexpected(std::string("invalid float literal"));
        return *d;
    }
    return std::unexpected(fmt::format("{}: bad default", relation_key));
}

// The Role of a role word, interned in the engine's list on first sight; an
// empty word is plain.
Role intern_role(Engine& engine, std::string_view word) {
    // A Role is the index of its word in engine.roles, so that list may only grow at its end;
    // reordering or removing words would change the meaning of roles already stored in symbols and
    // labels. If the list holds five words, a new word is put at index 5 and its Role has the
    // value 5, while a known word returns its existing index.
    if (word.empty()) return Role::Plain;
    for (std::size_t i = 0; i < engine.roles.size(); ++i)
        if (engine.roles[i] == word) return static_cast<Role>(i);
    engine.roles.emplace_back(word);
    return static_cast<Role>(engine.roles.size() - 1);
}

Loaded<RelationSymbol> read_symbol(Engine& engine, const std::string& name, const Json& body,
                                   const std::string& relation_key) {
    RelationSymbol s;
    // A default that is not an object is ignored, but once there is an object its value must be
    // readable, or the whole load fails.
    if (const Json* def = member(body, "default"); def && def->is_object()) {
        auto value = read_default_value(*def, relation_key);
        if (!value) return std::unexpected(value.error());
        SymbolDefault d;
        d.value = *value;
        d.unit = read_text(*def, "unit");
        // Assigned only when the pack has a string; read_text would overwrite the field with an
        // empty string in the other cases.
        if (const Json* a = member(*def, "assumption"); a && a->is_string()) d.assumption = a->as_string();
        d.unless = read_text_list(*def, "unless");
        s.default_value = std::move(d);
    }
    s.role = intern_role(engine, read_text(body, "role"));
    s.sign = read_sign(read_text(body, "sign"));
    s.name = name;
    s.kind = read_text(body, "kind");
    s.desc = read_text(body, "desc");
    return s;
}

// alt and variants may be missing; form, terms and bounded_terms may not. An expression that is
// present but unreadable is an error even in the optional members, so one bad variant rejects the
// form, its relation and the pack.
Loaded<RelationForm> read_form(const Json& body) {
    RelationForm f;
    if (const Json* alt = member(body, "alt"); alt && alt->is_object()) {
        auto node = expr_from_json(*alt);
        if (!node) return std::unexpected(node.error());
        f.alt = std::move(*node);
    }
    if (const Json* variants = member(body, "variants"); variants && variants->is_array()) {
        for (const Json& item : variants->as_array()) {
            auto node = expr_from_json(item);
            if (!node) return std::unexpected(node.error());
            f.variants.push_back(std::move(*node));
        }
    }
    auto form = read_expr(body, "form");
    if (!form) return std::unexpected(form.error());
    f.form = std::move(*form);
    auto terms = read_expr_list(body, "terms");
    if (!terms) return std::unexpected(terms.error());
    f.terms = std::move(*terms);
    auto bounded = read_expr_list(body, "bounded_terms");
    if (!bounded) return std::unexpected(bounded.error());
    f.bounded_terms = std::move(*bounded);
    return f;
}

// Builds the symbols first, because the residual check at the end compares names against the
// finished r.symbols. The engine is passed in only so that symbol roles can be interned.
Loaded<Relation> read_relation(Engine& engine, const Json& body) {
    Relation r;
    const std::string key = read_text(body, "key");
    const Json* symbols = member(body, "symbols");
    if (!symbols || !symbols->is_object()) return std::unexpected(std::string("no symbols"));
    // The "order" list decides both which symbols are read and their sequence in r.symbols. A
    // symbol defined under "symbols" but not listed is left out, and a listed name without a
    // definition is an error.
    for (const std::string& name : read_text_list(body, "order")) {
        const Json* sym = member(*symbols, name);
        if (!sym) return std::unexpected(fmt::format("symbol {} of {} is listed in order but not defined", name, key));
        auto s = read_symbol(engine, name, *sym, key);
        if (!s) return std::unexpected(s.error());
        r.symbols.push_back(std::move(*s));
    }
    const Json* forms = member(body, "forms");
    if (!forms || !forms->is_object()) return std::unexpected(std::string("no forms"));
    // Each name maps to a list of forms, kept in pack order. An empty list is stored as such, but
    // a value that is not a list fails the load.
    for (const auto& [name, list] : forms->as_object()) {
        if (!list.is_array()) return std::unexpected(std::string("bad forms"));
        std::vector<RelationForm> read;
        for (const Json& item : list.as_array()) {
            auto f = read_form(item);
            if (!f) return std::unexpected(f.error());
            read.push_back(std::move(*f));
        }
        r.forms.insert_or_assign(name, std::move(read));
    }
    r.key = key;
    read_texts(body, r, kRelationTexts, kRelationTextLists);
    r.dimensions_consistent = read_bool(body, "dimensions_consistent", false);
    auto residual_terms = read_expr_list(body, "residual_terms");
    if (!residual_terms) return std::unexpected(residual_terms.error());
    r.residual_terms = std::move(*residual_terms);
    auto residual_bounded = read_expr_list(body, "residual_bounded");
    if (!residual_bounded) return std::unexpected(residual_bounded.error());
    // Both lists must be in r by now, since the check below walks r's own copies.
    r.residual_bounded = std::move(*residual_bounded);
    // The residual checks every answer, so it may read only the relation's own symbols.
    for (const auto* terms : {&r.residual_terms, &r.residual_bounded})
        for (const ExprNode& term : *terms)
            for (const std::string& name : expr_variables(term))
                if (std::none_of(r.symbols.begin(), r.symbols.end(),
                                 [&](const RelationSymbol& s) { return s.name == name; }))
                    return std::unexpected(
                        fmt::format("the residual of {} reads {}, which is not one of its symbols", key, name));
    return r;
}

// Cannot fail: unknown words and unusable limits turn into defaults or absent values, and an item
// that is not an object gives a spec with default contents.
InputSpec read_input_spec(const Json& body) {
    InputSpec in;
    in.symbol = read_text(body, "symbol");
    in.kind = read_text(body, "kind");
    in.meaning = read_text(body, "meaning");
    in.type_name = read_text(body, "type");
    // type_name keeps the pack's own word, so it is still available when the type comes out as
    // Unknown. With no type given, the word is empty and the type is Number.
    in.type = input_type_of(in.type_name);
    // An input is required unless the pack says false outright.
    in.required = read_bool(body, "required", true);
    in.choices = read_text_list(body, "choices");
    in.min = read_bound(body, "min");
    in.max = read_bound(body, "max");
    in.min_length = read_length(body, "min_length");
    in.max_length = read_length(body, "max_length");
    return in;
}

Loaded<OutputSpec> read_output_spec(const Json& body) {
    OutputSpec out;
    out.symbol = read_text(body, "symbol");
    out.kind = read_text(body, "kind");
    out.meaning = read_text(body, "meaning");
    out.whole = read_bool(body, "whole", false);
    // A missing or null expr leaves the output without one; any other value has to parse, whereas
    // read_form skips an alt that is not an object.
    if (const Json* e = member(body, "expr"); e && !e->is_null()) {
        auto node = expr_from_json(*e);
        if (!node) return std::unexpected(node.error());
        out.expr = std::move(*node);
    }
    return out;
}

// The pointer refers into body and must not outlive it. Null covers both a missing and a mistyped
// member; load_pack turns that into an error for "relations" only, and the other callers carry on
// with nothing read.
const Json::Array* array_member(const Json& body, std::string_view key) {
    const Json* m = member(body, key);
    return m && m->is_array() ? &m->as_array() : nullptr;
}

// Each of the four lists may be absent. Inputs cannot fail, but an unreadable expression in an
// output, condition or equation rejects the capability and with it the pack.
Loaded<Capability> read_capability(const Json& body) {
    Capability c;
    if (const auto* inputs = array_member(body, "inputs"))
        for (const Json& item : *inputs) c.inputs.push_back(read_input_spec(item));
    if (const auto* outputs = array_member(body, "outputs")) {
        for (const Json& item : *outputs) {
            auto o = read_output_spec(item);
            if (!o) return std::unexpected(o.error());
            c.outputs.push_back(std::move(*o));
        }
    }
    if (const auto* conditions = array_member(body, "conditions")) {
        for (const Json& item : *conditions) {
            auto diff = read_expr(item, "diff");
            if (!diff) return std::unexpected(diff.error());
            // An operator outside kConditionOps, such as "==", is stored as Unknown and does not
            // stop the load.
            c.conditions.push_back({read_text(item, "text"), std::move(*diff), condition_op_of(read_text(item, "op"))});
        }
    }
    if (const auto* equations = array_member(body, "equations")) {
        for (const Json& item : *equations) {
            auto lhs = read_expr(item, "lhs");
            if (!lhs) return std::unexpected(lhs.error());
            auto rhs = read_expr(item, "rhs");
            if (!rhs) return std::unexpected(rhs.error());
            c.equations.push_back({std::move(*lhs), std::move(*rhs)});
        }
    }
    read_texts(body, c, kCapabilityTexts, kCapabilityTextLists);
    c.native = read_bool(body, "native", false);
    return c;
}

// 1-based line and column (in characters) of a byte offset.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
    // An offset past the end is treated as the end, which keeps the loop and the substr below
    // within the text.
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return {line, text::count_scalars(text.substr(line_start, offset - line_start)) + 1};
}

// The declared type is tested before cap.native, so number and choice inputs take their own path
// in native procedures too. An input of another type in a procedure that is not native keeps the
// path a new InputReading starts with.
InputReading read_settled(const Engine& engine, const Capability& cap, const InputSpec& spec) {
    InputReading r;
    if (spec.type == InputType::Number) r.path = InputReading::Path::Number;
    else if (spec.type == InputType::Choice) r.path = InputReading::Path::Choice;
    else if (cap.native) r.path = InputReading::Path::Coerced;
    // A plain number looks no kind up.
    if (spec.kind != "number") {
        // A kind the pack does not define is no error; the reading just keeps its initial kind and
        // unit.
        if (const auto it = engine.kinds.find(spec.kind); it != engine.kinds.end()) {
            r.kind = it->second;
            if (const auto unit = parse_unit(it->second.unit)) {
                r.unit = *unit;
                // A unit whose dimension differs from its kind's is recorded here, not rejected,
                // so whoever uses r.unit has to look at this flag.
                r.unit_fits = unit->dim == it->second.dim;
            }
        }
    }
    // Stays in step with spec.choices, so an index found in the lowered list also picks the
    // original spelling.
    for (const std::string& choice : spec.choices) r.lowered_choices.push_back(text::to_lower(choice));
    // Follows the kind word, not the declared type.
    r.whole = spec.kind == "integer";
    return r;
}

// Settles what every request would otherwise look up: each key's place, how
// each procedure input's values are read (its kind, its kind's unit read, its
// choices lowered), each output's unit and the answer texts.
void settle_procedures(Engine& engine) {
    // Stores positions in engine.procedures, so procedures must not be added, removed or reordered
    // afterwards. With emplace the first of two equal keys keeps its place: if entries 0 and 3
    // share a key, it leads to 0.
    for (std::size_t i = 0; i < engine.procedures.size(); ++i) engine.procedure_at.emplace(engine.procedures[i].key, i);
    for (Capability& cap : engine.procedures) {
        for (InputSpec& spec : cap.inputs) spec.reading = read_settled(engine, cap, spec);
        for (OutputSpec& out : cap.outputs) out.unit = kind_unit(engine, out.kind);
        // Comes after the loop over the outputs, so their units are already set when the texts are
        // made.
        cap.answer_texts = answer_texts_of(cap);
    }
}

}  // namespace

// Separates an absent type, which means Number, from an unrecognised one, which is Unknown.
InputType input_type_of(std::string_view declared) {
    if (declared.empty()) return InputType::Number;
    return value_of_word(kInputTypes, declared, InputType::Unknown);
}

// An empty text has no default meaning here and gives Unknown like any other word the table lacks.
ConditionOp condition_op_of(std::string_view text) { return value_of_word(kConditionOps, text, ConditionOp::Unknown); }

// The reverse of read_sign. A value missing from the table is written as "any", matching the
// fallback used when reading.
std::string_view sign_name(SignRequirement sign) {
    for (const Word<SignRequirement>& w : kSigns)
        if (w.value == sign) return w.text;
    return "any";
}

std::expected<Engine, std::string> load_pack(std::string_view text) {
    // The model's procedures may meet symbolic values.
    use_symbolic_algebra();
    auto parsed = parse_json(text);
    if (!parsed) {
        // The parser reports a byte offset, which is turned into a position a person can find in
        // the pack.
        const auto [line, column] = line_and_column(text, parsed.error().offset);
        return std::unexpected(fmt::format("{} at line {} column {}", parsed.error().message, line, column));
    }
    const Json& pack = *parsed;
    Engine engine;

    if (auto kinds = read_kinds(pack, engine); !kinds) return std::unexpected(kinds.error());

    const Json::Array* relations = array_member(pack, "relations");
    // The relations array must be there but may be empty; procedures and labels can be left out
    // altogether.
    if (!relations) return std::unexpected(std::string("no relations"));
    // Relations are read before labels, so roles used by symbols take their places in engine.roles
    // ahead of any that appear only in labels.
    for (const Json& item : *relations) {
        auto r = read_relation(engine, item);
        if (!r) return std::unexpected(r.error());
        engine.relations.push_back(std::move(*r));
    }

    if (const Json::Array* procedures = array_member(pack, "procedures")) {
        for (const Json& item : *procedures) {
            auto c = read_capability(item);
            if (!c) return std::unexpected(c.error());
            engine.procedures.push_back(std::move(*c));
        }
    }

    if (const Json* labels = member(pack, "labels"); labels && labels->is_object()) {
        for (const auto& [phrase, pair] : labels->as_object()) {
            // A label must be a pair of kind and role; one of another shape is skipped and the
            // others are still read.
            if (!pair.is_array() || pair.as_array().size() != 2) continue;
            const Json& kind = pair.as_array()[0];
            const Json& role = pair.as_array()[1];
            // Parts that are not strings are softened, not refused: ["length", 3] gives the kind
            // "length" with the plain role. A phrase written twice keeps its last pair.
            engine.labels.insert_or_assign(
                phrase, Label{kind.is_string() ? kind.as_string() : std::string(),
                              intern_role(engine, role.is_string() ? std::string_view(role.as_string()) : "")});
        }
    }

    engine.model = read_text(pack, "model");
    engine.distribution = read_text(pack, "distribution");
    engine.version = read_text(pack, "version");

    // Terms are taken whatever their JSON type, while forms are taken only as an array; if absent,
    // both stay as a new Engine has them.
    if (const Json* terms = member(pack, "terms")) engine.terms = *terms;
    if (const Json::Array* forms = array_member(pack, "forms")) engine.forms = *forms;
    // Has to run last, as it needs all the kinds for looking up units and the complete procedures
    // list for positions that stay right.
    settle_procedures(engine);
    return engine;
}

}  // namespace vo
