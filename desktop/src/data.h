#pragma once
// The desktop's stored records: the catalogue of models, the table of built-in
// models with their model indexes, and the editable form of one capability.
//
// Both documents live in the executable and are read once, on first use, into
// process-wide globals that every thread then reads without locking. They are
// read strictly: member names match exactly, unknown members are skipped, a
// member named twice in one record rejects the whole document. A catalogue
// that does not read is a defect of the build; a model index that does not
// read is the empty index.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vo/json.h"
#include "vo/records.h"

namespace tembro {

// ---------------------------------------------------------------- catalogue

struct CatalogueRow {
    std::string key;
    std::string name;
    std::string kind;  // "procedure" or "formula" in the stored text; any text reads
};

struct IndexTopic {
    std::string name;
    std::vector<CatalogueRow> caps;
};

struct IndexModel {
    std::string id;
    std::string display;
    std::string field;
    std::string summary;
    std::string version;
    std::vector<IndexTopic> topics;
};

// Only the entries of the built-in model are kept, in stored order.
using Catalogue = std::vector<IndexModel>;

inline constexpr std::string_view kModelId = "electrical_engineering";

// Every entry of the text, before the built-in model's entries are picked out.
std::expected<std::vector<IndexModel>, std::string> read_catalogue_entries(std::string_view text);

// The entries whose id is the built-in model's; a text that does not read stops
// the calling thread (vo::Defect "the bundled index is valid: ...").
Catalogue load_catalogue(std::string_view text);

// The stored catalogue, built on first use; a failed build is tried again by the next caller.
const Catalogue& catalogue();

const IndexModel* find_model(const Catalogue& cat, std::string_view id);
struct RowInTopic {
    const IndexTopic* topic;
    const CatalogueRow* row;
};
// The first row with that key, across the topics in order.
std::optional<RowInTopic> find_row(const IndexModel& model, std::string_view key);
std::size_t row_count(const IndexModel& model);

// ---------------------------------------------------------------- model index

struct Output {
    std::string symbol;
    std::string meaning;
    std::string unit;
};

struct Explain {
    std::optional<std::string> short_;    // "short" (a keyword in C++)
    std::optional<std::string> standard;
};

// A formula as styled plain text: 0 base line, 1 superscript, 2 subscript.
using EqRun = std::pair<std::string, std::uint8_t>;

struct CapData {
    std::string name;
    std::string kind;
    std::string purpose;
    std::vector<EqRun> eq;
    std::optional<vo::Json> math;
    std::vector<vo::Json> conditions;
    std::vector<std::optional<vo::Json>> cond_math;
    std::vector<Output> outputs;
    std::string question;
    std::optional<std::string> target;
    // input name -> (value text, unit text)
    std::unordered_map<std::string, std::pair<std::string, std::string>> example;

    const Output* find_output(std::string_view symbol) const;
};

struct ModelIndex {
    std::string id;
    std::string dist;
    std::string display;
    std::string version;
    std::unordered_map<std::string, CapData> caps;
    std::unordered_map<std::string, Explain> explain;

    const CapData* find_cap(std::string_view key) const;
    const Explain* find_explain(std::string_view key) const;
};

// The index, or why the text breaks a reading rule.
std::expected<ModelIndex, std::string> read_model_index(std::string_view text);
// Never fails: a text that does not read gives the empty index, silently.
ModelIndex load_model_index(std::string_view text);

// One built-in model: its id, its engine accessor and its stored index text.
struct ModelEntry {
    std::string_view id;
    const vo::Engine& (*engine)();
    std::string_view index_text;
};

// The built-in models; exactly one row.
std::span<const ModelEntry> model_table();
const ModelEntry* find_model_entry(std::string_view id);

// The index of a built-in model, read into its slot on first use; none for an unknown id.
const ModelIndex* model_index_for(std::string_view model_id);

// ---------------------------------------------------------------- capability form

struct InputRow {
    std::string symbol;
    std::string meaning;
    std::string kind_unit;  // canonical unit of the input's kind; empty or "1" takes no unit
    vo::InputType input_type = vo::InputType::Number;
    std::vector<std::string> choices;
    std::string value;
    std::string unit;
    std::string example_value;
    std::string example_unit;
    bool required = true;
    // An optional input a question speaks of without its value being read:
    // the form needs it, so its box does not invite leaving it empty.
    bool needed = false;
};

// The editable request of a page, copied whole into every compute job.
struct InputForm {
    std::string key;
    std::vector<InputRow> rows;
    std::optional<std::string> target;
    std::optional<std::string> example_target;
    // The result a question read as this capability asks for, where it is not
    // a row to solve for: sent as the request's target, so that the page
    // refuses an asked output below the doubles as the question reader does.
    std::optional<std::string> asked;
    std::string_view model_id = kModelId;
    bool solve_for = false;
};

std::string canonical_unit_of_kind(const vo::Engine& engine, std::string_view kind);

// The form of a capability prefilled with its worked example, from the engine
// and index given; none when the key is neither a formula nor a procedure.
std::optional<InputForm> prefill_form_from(const vo::Engine& engine, const ModelIndex* index,
                                           std::string_view key);
// The same against the built-in model and its index (both built on first use).
std::optional<InputForm> prefill_form(std::string_view key);

// What a page shows as its title and topic before anything is computed.
std::string page_name(const ModelIndex* index, std::string_view key);
std::string page_topic(const Catalogue& cat, std::string_view key);

}  // namespace tembro
