/*
 * Turns a question in plain words into an opened, filled-in capability page. The reader's JSON
 * answer becomes a QuestionReading when it names a capability, and otherwise a QuestionFailure
 * with suggestions. ask_in_words stores one of the two in the App and, for a reading, goes on to
 * open_with_reading, which opens the page, matches the values to form rows by input name and
 * either starts the computation or points the keyboard at a value still missing. The reader and
 * the search are reached through QuestionServices, so the `_with` functions work with whatever
 * services they are given.
 */
#include "ask.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "app.h"
#include "compute.h"
#include "data.h"
#include "layout.h"
#include "ee/model.h"
#include "vo/ask.h"
#include "vo/search.h"

namespace tembro {
namespace {

// Limits both the alternatives of a reading and the suggestions of a failure.
constexpr std::size_t kMaxOffered = 6;
// How many hits are searched for the read capability's score; one ranked below these scores 0.
constexpr std::size_t kScoreHits = 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds a missing field and a field of another type into the same empty text, so callers need not
// tell them apart.
std::string string_or_empty(const vo::Json* v) { return v && v->is_string() ? v->as_string() : std::string(); }

// The read capability's score in a search for the question; 0 when it is not among the hits.
float search_score(const QuestionServices& services, std::string_view question, std::string_view key) {
    const auto parsed = vo::parse_json(services.search_json(question, kScoreHits));
    if (!parsed || !parsed->is_array()) return 0.0f;
    for (const vo::Json& hit : parsed->as_array()) {
        if (!hit.is_object() || string_or_empty(hit.find("key")) != key) continue;
        const vo::Json* score = hit.find("score");
        if (!score || !score->is_number()) return 0.0f;
        return static_cast<float>(std::strtod(std::string(score->number_text()).c_str(), nullptr));
    }
    return 0.0f;
}

// Turns a JSON value into the text a form row holds. A null matches no branch and leaves value and
// unit empty. Only a string can bring a unit with it: "12 km" becomes value "12" and unit "km".
ReadInput read_input(const std::string& name, const vo::Json& value) {
    ReadInput in{name, "", ""};
    if (value.is_bool()) {
        in.value = value.as_bool() ? "true" : "false";
    } else if (value.is_number()) {
        // Takes the number's own text and does not convert it to a double, so no digits are lost
        // to rounding.
        in.value = value.number_text();
    } else if (value.is_string()) {
        std::tie(in.value, in.unit) = split_number_and_unit(trim_white_space(value.as_string()));
    } else if (value.is_array()) {
        const auto& items = value.as_array();
        // A flat list becomes what a user would type: [1, 2.5, "a"] gives "1, 2.5, a", with
        // strings unquoted. A list holding a list or an object, such as [[1, 2], [3, 4]], is kept
        // as JSON, because joining it with commas would lose the nesting.
        const bool flat = std::none_of(items.begin(), items.end(),
                                       [](const vo::Json& e) { return e.is_array() || e.is_object(); });
        if (flat) {
            for (std::size_t i = 0; i < items.size(); ++i)
                in.value += (i ? ", " : "") + (items[i].is_string() ? items[i].as_string() : items[i].dump());
        } else {
            in.value = value.dump();
        }
    } else if (value.is_object()) {
        in.value = value.dump();
    }
    return in;
}

// Reads the alternatives in the reader's order and skips entries without a text key. Expects `v`
// to be an object, which both callers check first. Duplicates are kept here; reading_of removes
// them.
std::vector<HitRow> offered(const vo::Json& v) {
    std::vector<HitRow> rows;
    const vo::Json* list = v.find("alternatives");
    if (!list || !list->is_array()) return rows;
    for (const vo::Json& item : list->as_array()) {
        const vo::Json* key = item.is_object() ? item.find("capability") : nullptr;
        if (!key || !key->is_string()) continue;
        rows.push_back(make_hit_row(kModelId, key->as_string(), string_or_empty(item.find("name")), 0.0f, ""));
    }
    return rows;
}

}  // namespace

// Splits "1.5e3 m" into "1.5e3" and "m". Text that does not begin with a number followed by white
// space comes back whole with an empty unit: "12km" stays "12km", and so does a plain word.
std::pair<std::string, std::string> split_number_and_unit(std::string_view t) {
    if (t.empty()) return {"", ""};
    const std::size_t s = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    std::size_t i = s;
    while (i < t.size() && (is_digit(t[i]) || t[i] == '.')) ++i;
    // The exponent is taken when a digit follows the e, after an optional sign. In "5eV" the scan
    // therefore stops behind the 5, and since no space follows, the text stays whole; "5 eV" gives
    // "5" and "eV".
    if (i > s && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && is_digit(t[j])) {
            while (j < t.size() && is_digit(t[j])) ++j;
            i = j;
        }
    }
    const std::string_view number = t.substr(0, i);
    const std::string_view rest = t.substr(i);
    // Looks past the sign for a digit, so that "+ m" or ". m" is not split into a number and a
    // unit.
    const bool has_digit = std::any_of(number.begin() + static_cast<std::ptrdiff_t>(s), number.end(), is_digit);
    // The unit must stand apart from the number.
    const bool starts_with_space = !rest.empty() && trim_white_space(rest).data() != rest.data();
    if (has_digit && starts_with_space) return {std::string(number), std::string(trim_white_space(rest))};
    return {std::string(t), ""};
}

namespace {

// The reader's answer read into a reading when it names a capability.
std::optional<QuestionReading> reading_of(const QuestionServices& services, std::string_view q, const vo::Json& v) {
    const vo::Json* capability = v.is_object() ? v.find("capability") : nullptr;
    if (!capability || !capability->is_string()) return std::nullopt;
    const std::string& key = capability->as_string();
    QuestionReading r;
    r.question = std::string(q);
    // The score comes from a separate search for the same question, since the score is not read
    // from the reader's answer.
    r.capability = make_hit_row(kModelId, key, string_or_empty(v.find("name")), search_score(services, q, key), "");
    const vo::Json* request = v.find("request");
    const vo::Json* inputs = request && request->is_object() ? request->find("inputs") : nullptr;
    if (inputs && inputs->is_object())
        for (const auto& [name, value] : inputs->as_object()) r.inputs.push_back(read_input(name, value));
    // The result asked for, of a procedure too, whose request carries none.
    const vo::Json* target = v.find("target");
    // The top-level target wins; the one inside the request is used when the first is missing or
    // is not text.
    if (!target || !target->is_string()) target = request && request->is_object() ? request->find("target") : nullptr;
    if (target && target->is_string()) r.target = target->as_string();
    for (HitRow& row : offered(v)) {
        auto same = [&](const HitRow& other) { return other.model_id == row.model_id && other.key == row.key; };
        // Drops the read capability itself and repeats. The cut to kMaxOffered comes after the
        // loop, so entries dropped here do not use up places.
        if (same(r.capability) || std::any_of(r.alternatives.begin(), r.alternatives.end(), same)) continue;
        r.alternatives.push_back(std::move(row));
    }
    if (r.alternatives.size() > kMaxOffered) r.alternatives.resize(kMaxOffered);
    r.outcome = string_or_empty(v.find("outcome"));
    r.message = string_or_empty(v.find("message"));
    if (const vo::Json* needs = v.find("needs"); needs && needs->is_array())
        for (const vo::Json& n : needs->as_array())
            if (n.is_string()) r.needs.push_back(n.as_string());
    if (const vo::Json* units = v.find("units"); units && units->is_object())
        for (const auto& [name, unit] : units->as_object())
            if (unit.is_string()) r.units.emplace_back(name, std::string(trim_white_space(unit.as_string())));
    const vo::Json* answer = v.find("answer");
    // An ambiguous question does not count as answered even if an answer came with it, so
    // apply_reading will not compute it by itself.
    r.answered = r.outcome != "AMBIGUOUS" && answer && !answer->is_null();
    return r;
}

}  // namespace

QuestionResult read_question_with(const QuestionServices& services, std::string_view question) {
    const std::string_view q = trim_white_space(question);
    if (q.empty()) return QuestionFailure{"", "Type a question, e.g. one of the worked examples.", {}};
    const vo::Json v = services.ask(q);
    if (std::optional<QuestionReading> r = reading_of(services, q, v)) return std::move(*r);
    QuestionFailure failure;
    failure.question = std::string(q);
    failure.suggestions = v.is_object() ? offered(v) : std::vector<HitRow>{};
    // The reader's own alternatives come first; the search fills in when it offered none, and the
    // two are not mixed.
    if (failure.suggestions.empty()) failure.suggestions = services.search_hits(q, kMaxOffered);
    if (failure.suggestions.size() > kMaxOffered) failure.suggestions.resize(kMaxOffered);
    const std::string outcome = v.is_object() ? string_or_empty(v.find("outcome")) : std::string();
    const std::string message = v.is_object() ? string_or_empty(v.find("message")) : std::string();
    // The reader's message is shown for an ambiguous question, and when it is empty or the outcome
    // is another one, the general advice takes its place.
    failure.message = outcome == "AMBIGUOUS" && !message.empty()
                          ? message
                          : "No model reads this question. Try other words, use a worked example's wording, or "
                            "search on the left.";
    return failure;
}

std::optional<QuestionReading> read_question_as_with(const QuestionServices& services, std::string_view question,
                                                     std::string_view key) {
    const std::string_view q = trim_white_space(question);
    if (q.empty() || !services.ask_as) return std::nullopt;
    std::optional<QuestionReading> r = reading_of(services, q, services.ask_as(q, key));
    // The reader may name another capability than the one asked about; its values would then
    // belong to a different form, so the reading is refused.
    if (r && r->capability.key != key) return std::nullopt;
    return r;
}

namespace {

// The lambdas capture nothing and do no work until they are called, so making the services costs
// little. Those that use ee::model() call ee::force_model() first, so the model is there even if
// the warm-up has not finished.
QuestionServices model_services() {
    QuestionServices services;
    services.ask = [](std::string_view q) {
        ee::force_model();
        return vo::ask_question(ee::model(), q);
    };
    services.ask_as = [](std::string_view q, std::string_view key) {
        ee::force_model();
        return vo::ask_question_as(ee::model(), q, key);
    };
    services.search_json = [](std::string_view q, std::size_t limit) {
        ee::force_model();
        return vo::search_capabilities(ee::model(), q, limit);
    };
    services.search_hits = [](std::string_view q, std::size_t limit) { return search_hits(q, limit); };
    return services;
}

}  // namespace

QuestionResult read_question(std::string_view question) { return read_question_with(model_services(), question); }

std::optional<QuestionReading> read_question_as(std::string_view question, std::string_view key) {
    return read_question_as_with(model_services(), question, key);
}

void ask_in_words(App& app, const Host& host) {
    const std::string_view q = trim_white_space(app.ask_text);
    if (q.empty()) return;
    // Runs on the calling thread, unlike the computation that may follow, so the caller waits for
    // the reader.
    QuestionResult result = read_question(q);
    if (auto* failure = std::get_if<QuestionFailure>(&result)) {
        // Setting one of ask_reading and ask_failure clears the other, so the two are never both
        // shown for one question. On failure the view is left as it is and an open page stays
        // open.
        app.ask_reading.reset();
        app.ask_failure = std::move(*failure);
        app.reveal_not_read = true;
        return;
    }
    app.ask_failure.reset();
    app.ask_reading = std::move(std::get<QuestionReading>(result));
    // This view points into app.ask_reading, so the reading must not be replaced or reset before
    // open_with_reading returns.
    const std::string_view model_id = app.ask_reading->capability.model_id;
    const std::string key = app.ask_reading->capability.key;
    open_with_reading(app, host, model_id, key);
}

namespace {

const ReadInput* read_for(const QuestionReading& r, const InputRow& row) {
    for (const ReadInput& in : r.inputs)
        if (in.name == row.symbol) return &in;
    return nullptr;
}

const std::string* left_out_unit(const QuestionReading& r, const InputRow& row) {
    for (const auto& [name, unit] : r.units)
        if (name == row.symbol) return &unit;
    return nullptr;
}

bool is_target(const InputForm& form, const InputRow& row) { return form.target && row.symbol == *form.target; }

// The form rows, other than the target row, that the reading has a value for.
std::size_t rows_read(const InputForm& form, const QuestionReading& r) {
    // The target row is left out because its value is what the page has to find. If a question's
    // one matching input is the target, the count is 0, and the reading is treated as having
    // nothing for this form.
    return static_cast<std::size_t>(std::count_if(form.rows.begin(), form.rows.end(), [&](const InputRow& row) {
        return !is_target(form, row) && read_for(r, row);
    }));
}

// The reading's values go into the form by input name; then the page is
// computed, or the keyboard goes to the first value still missing. `own`: the
// reading is of this capability itself, so it computes only when the reader
// answered it.
void apply_reading(App& app, const Host& host, const QuestionReading& r, bool own, bool compute_when_complete) {
    // The page is used without a null check, so a capability page must be open when this is
    // called.
    InputForm& form = capability_page(app)->form;
    // Only a reading of this capability asks for one of its results.
    if (own && !form.solve_for) form.asked = r.target;
    for (InputRow& row : form.rows) {
        row.needed = own && std::find(r.needs.begin(), r.needs.end(), row.symbol) != r.needs.end();
        // The quantity to find takes nothing from the reading and is not cleared; its row keeps
        // what the form held.
        if (is_target(form, row)) continue;
        if (const ReadInput* in = read_for(r, row)) {
            row.value = in->value;
            if (takes_unit(row)) row.unit = in->unit;
        } else {
            // The form was opened with example values. One left standing would look like a value
            // from the question and would be computed with it.
            row.value.clear();
            // A value the reader left out keeps the unit the question wrote,
            // so that the number typed again is read in it.
            if (const std::string* unit = left_out_unit(r, row); unit && takes_unit(row) && unit_of_kind(*unit, row.kind_unit))
                row.unit = *unit;
        }
    }
    auto missing = [&](const InputRow& row) {
        // An optional row may stay blank, and so may the target; white space counts as blank.
        return row.required && !is_target(form, row) && trim_white_space(row.value).empty();
    };
    const bool complete = std::none_of(form.rows.begin(), form.rows.end(), missing);
    // Reads as own ? r.answered : (complete && compute_when_complete). An own reading that fills
    // every row but was not answered is therefore not computed, while a foreign reading with all
    // required rows filled is computed if the caller allows it.
    if (own ? r.answered : complete && compute_when_complete) {
        start_compute(app, host);
        return;
    }
    app.focus_input.reset();
    // The reader's first need goes before the form's first blank row, since the reader may ask for
    // a value in another order than the rows have. With neither, focus_input stays empty.
    if (own && !r.needs.empty()) {
        app.focus_input = r.needs.front();
    } else if (const auto row = std::find_if(form.rows.begin(), form.rows.end(), missing); row != form.rows.end()) {
        app.focus_input = row->symbol;
    }
}

}  // namespace

void open_with_reading(App& app, const Host& host, std::string_view model_id, std::string_view key) {
    // Without a question there are no values to carry over, so the page opens with its worked
    // example computed.
    if (!app.ask_reading) {
        open_capability(app, host, model_id, key, true);
        return;
    }
    // Works on a copy, so the reading stays whole whatever happens to the app while the page is
    // opened and filled.
    const QuestionReading r = *app.ask_reading;
    const bool same = r.capability.model_id == model_id && r.capability.key == key;
    const std::string key_copy(key);
    open_capability(app, host, model_id, key_copy, false);
    // Has to follow open_capability, which resets reading_target.
    app.reading_target = CapRef{std::string(model_id), key_copy};
    CapabilityPage* page = capability_page(app);
    if (!page) return;
    InputForm& form = page->form;
    auto has_row = [&](std::string_view symbol) {
        return std::any_of(form.rows.begin(), form.rows.end(), [&](const InputRow& row) { return row.symbol == symbol; });
    };
    // The target is set before rows_read counts, because that count leaves out the target row. A
    // target without a row in this form is ignored and the form keeps its own.
    if (form.solve_for && r.target && has_row(*r.target)) form.target = r.target;
    // One shared input name is enough for another capability: if the question gave two values and
    // the form has a row for one of them, that one is filled in and the remaining rows, the target
    // aside, are cleared. The question's own capability goes this way even with no value read.
    if (same || rows_read(form, r) > 0) {
        apply_reading(app, host, r, same, true);
        return;
    }
    // No value of the question has this capability's input names. Read as
    // this capability itself, the question may still give all its values:
    // then it is answered as a question read as it would be.
    if (std::optional<QuestionReading> own = read_question_as(r.question, key_copy)) {
        // Stored in the page first and passed on from there, since `own` is empty of its contents
        // after the move.
        page->own_reading = std::move(own);
        apply_reading(app, host, *page->own_reading, true, true);
        return;
    }
    // Computed, the worked example would stand under the question as if it
    // were its answer: the form is handed over empty instead.
    page->takes_no_question_value = true;
    // As no input name matches, this clears each row but the target and puts the keyboard on the
    // first required one. The last argument keeps a form without required rows from counting as
    // complete and being computed.
    apply_reading(app, host, r, false, false);
}

}  // namespace tembro
