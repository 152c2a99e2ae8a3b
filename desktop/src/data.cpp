// Reading the catalogue and the model index, the table of built-in models, and
// the prefill of a capability's form.
//
// [SECTION] strict record reading
// [SECTION] catalogue
// [SECTION] model index
// [SECTION] model table and index slots
// [SECTION] capability form
#include "data.h"

#include <tembro/embedded.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "ee/model.h"
#include "vo/defect.h"

namespace tembro {
namespace {

// ---------------------------------------------------------------- [SECTION] strict record reading

template <class T>
using Got = std::expected<T, std::string>;

// The result converts to a Got of whatever value type the caller returns, so an error text can be
// handed up through readers with different results.
std::unexpected<std::string> fail(std::string why) { return std::unexpected(std::move(why)); }

// One JSON object read as a record: its members are looked up by exact name,
// unknown ones are left alone, and a name given twice rejects the record.
class Record {
public:
    // The record keeps a pointer to the value and does not copy it, so the JSON document must
    // outlive the record. The where text becomes the prefix of each error message the record
    // makes.
    static Got<Record> open(const vo::Json& value, std::string where) {
        if (!value.is_object()) return fail(fmt::format("{}: expected an object", where));
        // The set holds views of the member names inside the value, which stays unchanged during
        // the loop. It is needed because a lookup by name returns a single member and could not
        // reveal a second one.
        std::unordered_set<std::string_view> names;
        for (const auto& [name, _] : value.as_object())
            if (!names.insert(name).second)
                return fail(fmt::format("{}: member \"{}\" given twice", where, name));
        return Record(value, std::move(where));
    }

    const vo::Json* get(std::string_view name) const { return value_->find(name); }
    const std::string& where() const { return where_; }

    // Only presence is checked here: a member that is present but null passes, and the type check
    // in the caller is what refuses it.
    Got<const vo::Json*> required(std::string_view name) const {
        const vo::Json* m = get(name);
        if (!m) return fail(fmt::format("{}: missing \"{}\"", where_, name));
        return m;
    }

    Got<std::string> required_text(std::string_view name) const {
        auto m = required(name);
        if (!m) return fail(m.error());
        return as_text(**m, name);
    }

    // Absent is empty; null or another type is an error.
    Got<std::string> text_or_empty(std::string_view name) const {
        const vo::Json* m = get(name);
        if (!m) return std::string();
        return as_text(*m, name);
    }

    // Absent and null are none.
    Got<std::optional<std::string>> nullable_text(std::string_view name) const {
        const vo::Json* m = get(name);
        if (!m || m->is_null()) return std::optional<std::string>();
        auto t = as_text(*m, name);
        if (!t) return fail(t.error());
        return std::optional<std::string>(std::move(*t));
    }

    // Absent is an empty list; null or another type is an error.
    Got<const vo::Json::Array*> array_or_empty(std::string_view name) const {
        // The empty list is static so that the pointer returned for an absent member stays valid
        // after the call, like a pointer into the document.
        static const vo::Json::Array kEmpty;
        const vo::Json* m = get(name);
        if (!m) return &kEmpty;
        if (!m->is_array()) return fail(fmt::format("{}: \"{}\" is not a list", where_, name));
        return &m->as_array();
    }

    Got<const vo::Json::Array*> required_array(std::string_view name) const {
        auto m = required(name);
        if (!m) return fail(m.error());
        if (!(*m)->is_array()) return fail(fmt::format("{}: \"{}\" is not a list", where_, name));
        return &(*m)->as_array();
    }

    // An object used as a map: absent is empty; a repeated key keeps the later value.
    Got<const vo::Json::Object*> map_or_empty(std::string_view name) const {
        // Repeated keys are not looked for here. The callers walk the entries in order and store
        // them with insert_or_assign, which is what makes the later value win.
        static const vo::Json::Object kEmpty;
        const vo::Json* m = get(name);
        if (!m) return &kEmpty;
        if (!m->is_object()) return fail(fmt::format("{}: \"{}\" is not an object", where_, name));
        return &m->as_object();
    }

private:
    // Private, so a record is made through open() and its value is known to be an object without
    // repeated names.
    Record(const vo::Json& value, std::string where) : value_(&value), where_(std::move(where)) {}

    Got<std::string> as_text(const vo::Json& m, std::string_view name) const {
        if (!m.is_string()) return fail(fmt::format("{}: \"{}\" is not a text", where_, name));
        return m.as_string();
    }

    const vo::Json* value_;
    std::string where_;
};

// The error gives the byte offset at which parsing stopped, since at this stage there is no model
// or capability to name.
Got<vo::Json> parse_document(std::string_view text) {
    auto doc = vo::parse_json(text);
    if (!doc) return fail(fmt::format("{} at byte {}", doc.error().message, doc.error().offset));
    return std::move(*doc);
}

// ---------------------------------------------------------------- [SECTION] catalogue

Got<CatalogueRow> read_catalogue_row(const vo::Json& value, const std::string& where) {
    // The size is checked before the items are read, so the three fixed indexes below are in
    // range. A row with a fourth item is refused, not cut short.
    if (!value.is_array() || value.as_array().size() != 3)
        return fail(fmt::format("{}: a row is a list of three texts", where));
    const auto& items = value.as_array();
    for (const vo::Json& item : items)
        if (!item.is_string()) return fail(fmt::format("{}: a row is a list of three texts", where));
    return CatalogueRow{items[0].as_string(), items[1].as_string(), items[2].as_string()};
}

Got<IndexTopic> read_topic(const vo::Json& value, const std::string& where) {
    auto rec = Record::open(value, where);
    if (!rec) return fail(rec.error());
    IndexTopic topic;
    auto name = rec->required_text("name");
    if (!name) return fail(name.error());
    topic.name = std::move(*name);
    auto caps = rec->required_array("caps");
    if (!caps) return fail(caps.error());
    for (std::size_t i = 0; i < (*caps)->size(); ++i) {
        // Places are nested and counted from 1, so a fault in the first model's second topic reads
        // "model 1, topic 2, row 3".
        auto row = read_catalogue_row((**caps)[i], fmt::format("{}, row {}", where, i + 1));
        if (!row) return fail(row.error());
        topic.caps.push_back(std::move(*row));
    }
    return topic;
}

Got<IndexModel> read_index_model(const vo::Json& value, const std::string& where) {
    auto rec = Record::open(value, where);
    if (!rec) return fail(rec.error());
    IndexModel model;
    // Each member name is paired with the address of the field it fills, so the five texts share
    // one check. The first pair is spelled out to give the list its element type; the others are
    // converted to it.
    for (auto [name, field] : {std::pair{"id", &model.id}, {"display", &model.display}, {"field", &model.field},
                               {"summary", &model.summary}, {"version", &model.version}}) {
        auto text = rec->required_text(name);
        if (!text) return fail(text.error());
        *field = std::move(*text);
    }
    // The list must be present, but it may be empty: a model without topics is accepted.
    auto topics = rec->required_array("topics");
    if (!topics) return fail(topics.error());
    for (std::size_t i = 0; i < (*topics)->size(); ++i) {
        auto topic = read_topic((**topics)[i], fmt::format("{}, topic {}", where, i + 1));
        if (!topic) return fail(topic.error());
        model.topics.push_back(std::move(*topic));
    }
    return model;
}

// ---------------------------------------------------------------- [SECTION] model index

Got<std::vector<EqRun>> read_eq(const vo::Json::Array& runs, const std::string& where) {
    std::vector<EqRun> out;
    out.reserve(runs.size());
    for (const vo::Json& run : runs) {
        if (!run.is_array() || run.as_array().size() != 2)
            return fail(fmt::format("{}: an \"eq\" run is a text and a style", where));
        const vo::Json& text = run.as_array()[0];
        const vo::Json& style = run.as_array()[1];
        if (!text.is_string() || !style.is_number())
            return fail(fmt::format("{}: an \"eq\" run is a text and a style", where));
        // The style is written as a bare whole number: no sign, point or exponent.
        const std::string digits(style.number_text());
        // Three digits at most keep std::stoi far from overflow. "12" passes and gives 12; "-1",
        // "1.0" and "1e2" hold other characters, become -1 and are refused by the range check
        // below, as "256" is by its size.
        const bool bare = !digits.empty() && digits.size() <= 3 &&
                          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int value = bare ? std::stoi(digits) : -1;
        if (value < 0 || value > 255) return fail(fmt::format("{}: an \"eq\" style is a whole number up to 255", where));
        out.emplace_back(text.as_string(), static_cast<std::uint8_t>(value));
    }
    return out;
}

Got<Output> read_output(const vo::Json& value, const std::string& where) {
    auto rec = Record::open(value, where);
    if (!rec) return fail(rec.error());
    Output out;
    // An absent member leaves its field empty, so an output may lack even its symbol. A member
    // that is null or not a text still refuses the output.
    for (auto [name, field] : {std::pair{"symbol", &out.symbol}, {"meaning", &out.meaning}, {"unit", &out.unit}}) {
        auto text = rec->text_or_empty(name);
        if (!text) return fail(text.error());
        *field = std::move(*text);
    }
    return out;
}

// Both templates may be absent or null. read_result_view tries the short one first and takes the
// standard one when the short one is missing, empty or cannot be filled.
Got<Explain> read_explain(const vo::Json& value, const std::string& where) {
    auto rec = Record::open(value, where);
    if (!rec) return fail(rec.error());
    Explain out;
    auto short_text = rec->nullable_text("short");
    if (!short_text) return fail(short_text.error());
    auto standard = rec->nullable_text("standard");
    if (!standard) return fail(standard.error());
    out.short_ = std::move(*short_text);
    out.standard = std::move(*standard);
    return out;
}

// Only the name is required; the other members may be absent and leave their fields empty. The
// first fault ends the read and drops the whole capability, so a caller never gets a half-filled
// one.
Got<CapData> read_cap(const vo::Json& value, const std::string& where) {
    auto rec = Record::open(value, where);
    if (!rec) return fail(rec.error());
    CapData cap;
    auto name = rec->required_text("name");
    if (!name) return fail(name.error());
    cap.name = std::move(*name);
    for (auto [member, field] : {std::pair{"kind", &cap.kind}, {"purpose", &cap.purpose}, {"question", &cap.question}}) {
        auto text = rec->text_or_empty(member);
        if (!text) return fail(text.error());
        *field = std::move(*text);
    }
    auto eq = rec->array_or_empty("eq");
    if (!eq) return fail(eq.error());
    auto runs = read_eq(**eq, where);
    if (!runs) return fail(runs.error());
    cap.eq = std::move(*runs);

    // The tree is copied as it stands, without a check of its shape. Absent and null both leave
    // the field as it was constructed.
    if (const vo::Json* math = rec->get("math"); math && !math->is_null()) cap.math = *math;

    auto conditions = rec->array_or_empty("conditions");
    if (!conditions) return fail(conditions.error());
    // Copied out of the document because the parsed JSON is gone once the index has been built.
    // The type of the elements is not checked.
    cap.conditions = **conditions;

    auto cond_math = rec->array_or_empty("cond_math");
    if (!cond_math) return fail(cond_math.error());
    // A null tree is kept as an empty entry and not skipped, so the trees after it keep their
    // positions in the list.
    for (const vo::Json& tree : **cond_math)
        cap.cond_math.push_back(tree.is_null() ? std::nullopt : std::optional<vo::Json>(tree));

    auto outputs = rec->array_or_empty("outputs");
    if (!outputs) return fail(outputs.error());
    for (std::size_t i = 0; i < (*outputs)->size(); ++i) {
        auto out = read_output((**outputs)[i], fmt::format("{}, output {}", where, i + 1));
        if (!out) return fail(out.error());
        cap.outputs.push_back(std::move(*out));
    }

    auto target = rec->nullable_text("target");
    if (!target) return fail(target.error());
    cap.target = std::move(*target);

    auto example = rec->map_or_empty("example");
    if (!example) return fail(example.error());
    for (const auto& [input, pair] : **example) {
        // Both halves must be texts, numbers included: ["10", "V"] is accepted and [10, "V"] is
        // refused. The size test comes first because the two indexes rely on it.
        const bool two_texts = pair.is_array() && pair.as_array().size() == 2 && pair.as_array()[0].is_string() &&
                               pair.as_array()[1].is_string();
        if (!two_texts) return fail(fmt::format("{}: example \"{}\" is not a value text and a unit text", where, input));
        // An input named twice keeps its later pair, as map_or_empty promises.
        cap.example.insert_or_assign(input,
                                     std::pair{pair.as_array()[0].as_string(), pair.as_array()[1].as_string()});
    }
    return cap;
}

}  // namespace

// ---------------------------------------------------------------- catalogue (public)

std::expected<std::vector<IndexModel>, std::string> read_catalogue_entries(std::string_view text) {
    // All or nothing: one faulty row in one model refuses the whole list, and the error names its
    // place. An empty list is a valid catalogue.
    auto doc = parse_document(text);
    if (!doc) return fail(doc.error());
    if (!doc->is_array()) return fail("the catalogue is a list of models");
    std::vector<IndexModel> models;
    const auto& items = doc->as_array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto model = read_index_model(items[i], fmt::format("model {}", i + 1));
        if (!model) return fail(model.error());
        models.push_back(std::move(*model));
    }
    return models;
}

Catalogue load_catalogue(std::string_view text) {
    auto entries = read_catalogue_entries(text);
    // The catalogue is part of the program, so text that cannot be read is a defect of the build
    // and not a condition callers handle. The message tests entries again because error() may be
    // read only when the read failed.
    VO_ASSERT(entries.has_value(), "the bundled index is valid: " + (entries ? std::string() : entries.error()));
    Catalogue kept;
    // Models with another id are dropped here, so the catalogue can be empty even though its text
    // was read. That is why find_model may return null and its callers, such as page_topic, have a
    // fallback.
    for (IndexModel& m : *entries)
        if (m.id == kModelId) kept.push_back(std::move(m));
    return kept;
}

// The reference stays valid for the rest of the run, and so do the model, topic and row pointers
// that find_model and find_row take from it.
const Catalogue& catalogue() {
    // A function-local static: a build that throws leaves it unbuilt for the next caller.
    static const Catalogue CATALOGUE = load_catalogue(embedded_text("catalogue.json"));
    return CATALOGUE;
}

// The result points into the catalogue given, so it must not be used after that catalogue is
// changed or destroyed.
const IndexModel* find_model(const Catalogue& cat, std::string_view id) {
    for (const IndexModel& m : cat)
        if (m.id == id) return &m;
    return nullptr;
}

// Topics are searched in catalogue order and the first match wins, so a key listed under two
// topics is reported under the earlier one. Both pointers refer into the model.
std::optional<RowInTopic> find_row(const IndexModel& model, std::string_view key) {
    for (const IndexTopic& topic : model.topics)
        for (const CatalogueRow& row : topic.caps)
            if (row.key == key) return RowInTopic{&topic, &row};
    return std::nullopt;
}

// Counts rows, not distinct keys: a capability listed under two topics counts twice.
std::size_t row_count(const IndexModel& model) {
    std::size_t n = 0;
    for (const IndexTopic& topic : model.topics) n += topic.caps.size();
    return n;
}

// ---------------------------------------------------------------- model index (public)

const Output* CapData::find_output(std::string_view symbol) const {
    // Returns the first output with this symbol, since read_cap does not refuse repeated ones. The
    // pointer refers into this capability.
    for (const Output& o : outputs)
        if (o.symbol == symbol) return &o;
    return nullptr;
}

const CapData* ModelIndex::find_cap(std::string_view key) const {
    auto it = caps.find(std::string(key));
    return it == caps.end() ? nullptr : &it->second;
}

const Explain* ModelIndex::find_explain(std::string_view key) const {
    auto it = explain.find(std::string(key));
    return it == explain.end() ? nullptr : &it->second;
}

// Builds the index in one pass and returns it only when every capability and explanation could be
// read. The id, the display name and "caps" must be present; "dist", "version" and "explain" may
// be absent.
std::expected<ModelIndex, std::string> read_model_index(std::string_view text) {
    auto doc = parse_document(text);
    if (!doc) return fail(doc.error());
    auto rec = Record::open(*doc, "index");
    if (!rec) return fail(rec.error());
    ModelIndex index;
    auto id = rec->required_text("id");
    if (!id) return fail(id.error());
    auto display = rec->required_text("display");
    if (!display) return fail(display.error());
    auto dist = rec->text_or_empty("dist");
    if (!dist) return fail(dist.error());
    auto version = rec->text_or_empty("version");
    if (!version) return fail(version.error());
    index.id = std::move(*id);
    index.display = std::move(*display);
    index.dist = std::move(*dist);
    index.version = std::move(*version);

    auto caps = rec->required("caps");
    if (!caps) return fail(caps.error());
    if (!(*caps)->is_object()) return fail("index: \"caps\" is not an object");
    // This object is walked as a map and not opened as a record, so a capability key given twice
    // is no error: the later entry replaces the earlier one.
    for (const auto& [key, value] : (*caps)->as_object()) {
        auto cap = read_cap(value, fmt::format("capability \"{}\"", key));
        if (!cap) return fail(cap.error());
        index.caps.insert_or_assign(key, std::move(*cap));
    }

    auto explain = rec->map_or_empty("explain");
    if (!explain) return fail(explain.error());
    // Explanation keys are not compared with the capability keys, so an explanation may stand
    // without a capability and a capability without an explanation. find_explain returns null for
    // the latter.
    for (const auto& [key, value] : **explain) {
        auto e = read_explain(value, fmt::format("explanation \"{}\"", key));
        if (!e) return fail(e.error());
        index.explain.insert_or_assign(key, std::move(*e));
    }
    return index;
}

// Unlike load_catalogue, this does not stop on text it cannot read: the error is dropped and the
// index is empty. Lookups then return null, forms open without example values and page names are
// made from the keys.
ModelIndex load_model_index(std::string_view text) {
    auto index = read_model_index(text);
    return index ? std::move(*index) : ModelIndex{};
}

// ---------------------------------------------------------------- [SECTION] model table and index slots

std::span<const ModelEntry> model_table() {
    // The engine is stored as a function, so making the table does not call it; run_compute does
    // when it needs the engine. The array is static because the returned span only refers to it.
    static const std::array<ModelEntry, 1> MODEL_TABLE{
        ModelEntry{kModelId, &ee::model, embedded_text("index.json")},
    };
    return MODEL_TABLE;
}

const ModelEntry* find_model_entry(std::string_view id) {
    for (const ModelEntry& e : model_table())
        if (e.id == id) return &e;
    return nullptr;
}

// Null means that the id is not in the table. A known model gets a pointer even when its text
// could not be read, and then the index behind it is empty. May be called from several threads at
// once.
const ModelIndex* model_index_for(std::string_view model_id) {
    const auto table = model_table();
    // The table size stands for "not found", as no row can have that number.
    std::size_t row = table.size();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == model_id) row = i;
    if (row == table.size()) return nullptr;

    // One slot per table row, filled once and never changed or freed: readers
    // hold references into it for the whole run.
    struct Slots {
        std::mutex build;
        std::array<std::atomic<const ModelIndex*>, 1> filled{};
    };
    static Slots INDEX_SLOTS;
    // The row number found above is used as the slot number, so there must be as many slots as
    // rows in model_table(). A second model needs a second slot.
    static_assert(std::tuple_size_v<decltype(INDEX_SLOTS.filled)> == 1, "one index slot per built-in model");

    // The usual path takes no lock. This acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished index behind it.
    if (const ModelIndex* ready = INDEX_SLOTS.filled[row].load(std::memory_order_acquire)) return ready;
    std::lock_guard lock(INDEX_SLOTS.build);
    // Another thread may have filled the slot while this one waited for the lock; without this
    // second look the index would be built twice. A relaxed load is enough because the mutex
    // already orders it after that store.
    if (const ModelIndex* ready = INDEX_SLOTS.filled[row].load(std::memory_order_relaxed)) return ready;
    // The slot is written only after the build has finished, so a build that throws leaves it
    // null, releases the lock and lets the next caller try again.
    const ModelIndex* built = new ModelIndex(load_model_index(table[row].index_text));
    INDEX_SLOTS.filled[row].store(built, std::memory_order_release);
    return built;
}

// ---------------------------------------------------------------- [SECTION] capability form

std::string canonical_unit_of_kind(const vo::Engine& engine, std::string_view kind) {
    auto it = engine.kinds.find(std::string(kind));
    return it == engine.kinds.end() ? std::string() : it->second.unit;
}

// Relations are searched before procedures, so a key found in both opens as a relation. None is
// returned only when the engine has neither; a missing index or example still gives a form, with
// empty value boxes.
std::optional<InputForm> prefill_form_from(const vo::Engine& engine, const ModelIndex* index, std::string_view key) {
    const CapData* data = index ? index->find_cap(key) : nullptr;
    const bool has_example = data && !data->example.empty();

    // The example's texts for one input; the unit falls back to the kind's.
    auto fill = [&](InputRow& row) {
        if (has_example) {
            if (auto it = data->example.find(row.symbol); it != data->example.end()) {
                row.value = it->second.first;
                // With a kind unit of "ohm", the example pair ("10", "") fills the boxes with "10"
                // and "ohm", while ("10", "kohm") keeps "kohm".
                row.unit = it->second.second.empty() ? row.kind_unit : it->second.second;
                // The opening texts are kept beside the editable ones. build_request compares the
                // unit box with example_unit to tell whether it still shows the unit the form
                // opened with.
                row.example_value = row.value;
                row.example_unit = row.unit;
                return;
            }
        }
        // An input the example does not mention starts with an empty value but still shows its
        // kind's unit.
        row.value.clear();
        row.unit = row.kind_unit;
        row.example_value = row.value;
        row.example_unit = row.unit;
    };

    InputForm form;
    form.key = std::string(key);
    form.model_id = kModelId;

    auto relation = std::find_if(engine.relations.begin(), engine.relations.end(),
                                 [&](const vo::Relation& r) { return r.key == key; });
    if (relation != engine.relations.end()) {
        for (const vo::RelationSymbol& sym : relation->symbols) {
            InputRow row;
            row.symbol = sym.name;
            row.meaning = sym.desc;
            // A symbol without a description is labelled by its kind: "magnetic_flux" becomes
            // "magnetic flux".
            if (row.meaning.empty()) {
                row.meaning = sym.kind;
                std::replace(row.meaning.begin(), row.meaning.end(), '_', ' ');
            }
            row.kind_unit = canonical_unit_of_kind(engine, sym.kind);
            row.input_type = vo::InputType::Number;
            // A symbol that has a default may be left empty: build_request sends nothing for an
            // empty row.
            row.required = !sym.default_value.has_value();
            fill(row);
            form.rows.push_back(std::move(row));
        }
        // The example's target when it names a variable, else the formula's own.
        std::string target = relation->lhs;
        // With a left side of "V" and a symbol "I", an example target "I" is taken, while "X",
        // which is no symbol, leaves "V". The check matters because the target has to match a row
        // for build_request to leave that row out.
        if (data && data->target) {
            const std::string& wanted = *data->target;
            if (std::any_of(relation->symbols.begin(), relation->symbols.end(),
                            [&](const vo::RelationSymbol& s) { return s.name == wanted; }))
                target = wanted;
        }
        // The row of the target stays in the form with its example value. build_request skips it,
        // so the value to be solved for is not sent as an input.
        form.target = target;
        form.example_target = target;
        form.solve_for = true;
        return form;
    }

    auto procedure = std::find_if(engine.procedures.begin(), engine.procedures.end(),
                                  [&](const vo::Capability& c) { return c.key == key; });
    if (procedure == engine.procedures.end()) return std::nullopt;
    // A procedure's rows carry the type, the choices and the required flag from its specification.
    // The target and solve_for are left as constructed, because nothing is solved for here.
    for (const vo::InputSpec& spec : procedure->inputs) {
        InputRow row;
        row.symbol = spec.symbol;
        row.meaning = spec.meaning;
        row.kind_unit = canonical_unit_of_kind(engine, spec.kind);
        row.input_type = spec.type;
        row.choices = spec.choices;
        row.required = spec.required;
        fill(row);
        form.rows.push_back(std::move(row));
    }
    return form;
}

std::optional<InputForm> prefill_form(std::string_view key) {
    ee::force_model();
    const vo::Engine& engine = ee::model();
    return prefill_form_from(engine, model_index_for(kModelId), key);
}

// Falls back to the key when there is no index or the capability is not in it: "ohms_law" gives
// "ohms law".
std::string page_name(const ModelIndex* index, std::string_view key) {
    if (const CapData* data = index ? index->find_cap(key) : nullptr) return data->name;
    std::string name(key);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Empty when the catalogue lacks the built-in model or no topic lists the key. The name is
// returned as a copy, so it does not depend on the catalogue's lifetime.
std::string page_topic(const Catalogue& cat, std::string_view key) {
    const IndexModel* model = find_model(cat, kModelId);
    if (!model) return {};
    auto found = find_row(*model, key);
    return found ? found->topic->name : std::string();
}

}  // namespace tembro
