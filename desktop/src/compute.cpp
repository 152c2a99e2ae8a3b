// One computation: request, engine call through JSON text, result view and
// explanation.
//
// [SECTION] white space and typed values
// [SECTION] request
// [SECTION] engine call
// [SECTION] result view
#include "compute.h"

#include <cmath>

#include <fmt/format.h>

#include "vo/coerce.h"
#include "vo/engine.h"
#include "vo/explain.h"
#include "vo/num.h"
#include "vo/printing.h"
#include "vo/pybudget.h"
#include "vo/text.h"
#include "vo/units.h"

namespace tembro {

// ---------------------------------------------------------------- [SECTION] white space and typed values

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Where the number that starts a value box ends, as the engine reads it (0
// when none does): the window and the engine take one value grammar.
std::size_t number_end_of(std::string_view text) {
    std::size_t end = 0;
    return vo::text::read_leading_decimal(text, end) ? end : 0;
}

}  // namespace

bool unit_of_kind(std::string_view unit, std::string_view kind_unit) {
    const auto typed = vo::parse_unit(unit);
    const auto kind = vo::parse_unit(kind_unit);
    return typed && kind && typed->dim == kind->dim;
}

namespace {

// Whether two unit texts read as one unit: "uF" and "µF" do.
bool same_unit(std::string_view a, std::string_view b) {
    const auto first = vo::parse_unit(a);
    const auto second = vo::parse_unit(b);
    return first && second && first->dim == second->dim && first->scale == second->scale &&
           first->offset == second->offset;
}

}  // namespace

// The engine's one White_Space rule, so a box trims as the engine reads it.
std::string_view trim_white_space(std::string_view text) { return vo::text::trim(text); }

vo::Json typed_record_value(std::string_view trimmed, vo::InputType input_type) {
    if (input_type == vo::InputType::Boolean) {
        if (equals_ignoring_ascii_case(trimmed, "true")) return vo::Json::boolean(true);
        if (equals_ignoring_ascii_case(trimmed, "false")) return vo::Json::boolean(false);
    }
    const bool signed_text = !trimmed.empty() && (trimmed.front() == '+' || trimmed.front() == '-');
    const std::string_view unsigned_part = signed_text ? trimmed.substr(1) : trimmed;

    if (all_digits(unsigned_part)) {
        const std::size_t first = unsigned_part.find_first_not_of('0');
        std::string digits(first == std::string_view::npos ? std::string_view("0") : unsigned_part.substr(first));
        if (trimmed.front() == '-') digits.insert(0, 1, '-');
        return vo::Json::number(std::move(digits));
    }

    const bool decimal_characters =
        !unsigned_part.empty() && (is_digit(unsigned_part.front()) || unsigned_part.front() == '.') &&
        unsigned_part.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
    if (decimal_characters)
        if (const auto value = vo::text::parse_decimal_literal(trimmed); value && std::isfinite(*value))
            return vo::Json::number(*value);
    return vo::Json::string(std::string(trimmed));
}

// ---------------------------------------------------------------- [SECTION] request

BuiltRequest build_request(const InputForm& form) {
    vo::Json inputs = vo::Json::object();
    vo::Json record = vo::Json::object();
    std::optional<std::string> refusal;
    std::optional<std::string> missing;
    for (const InputRow& row : form.rows) {
        if (form.target && row.symbol == *form.target) continue;
        const std::string_view value = trim_white_space(row.value);
        if (value.empty()) {
            // The question gave this optional input: its default would answer another question.
            if (row.needed && !missing)
                missing = fmt::format("{}: the question gives a value for this input, which the reader could not "
                                      "place; type it into its box.",
                                      row.symbol);
            continue;
        }

        const bool takes_unit = !row.kind_unit.empty() && row.kind_unit != "1";
        std::string_view unit = takes_unit ? trim_white_space(row.unit) : std::string_view();
        std::string_view number = value;
        bool unit_in_value = false;

        // The value box joins the unit box only when it holds a number alone;
        // a number with its unit is taken as typed while the unit box shows
        // the unit the form opened with or the same unit. A unit of another
        // kind in the value box is the engine's to refuse, which names the
        // kind the input takes. Anything else is refused naming what each
        // box holds, never a text that joins them and nobody typed.
        if (!unit.empty() && row.input_type == vo::InputType::Number) {
            // A character that does not print is quoted by its code point, so
            // the message shows what the box holds and stays in its order.
            const auto shown = [](std::string_view text) { return vo::text::shown_text(vo::quoted_prefix(text)); };
            const std::size_t number_end = number_end_of(value);
            const std::string_view own = trim_white_space(value.substr(number_end));
            std::optional<std::string> refused;
            if (number_end == 0)
                refused = fmt::format(
                    "{}: the value box holds '{}', which does not start with a number, and the unit box holds '{}'.",
                    row.symbol, shown(value), shown(unit));
            else if (!own.empty() && !vo::parse_unit(own))
                refused = fmt::format(
                    "{}: the value box holds '{}' and the unit box holds '{}'; '{}' is not a unit this calculator "
                    "reads, so give the number alone in the value box and its unit in the unit box.",
                    row.symbol, shown(value), shown(unit), shown(own));
            else if (!own.empty() && unit_of_kind(own, row.kind_unit) &&
                     unit != trim_white_space(row.example_unit) && !same_unit(own, unit))
                refused = fmt::format(
                    "{}: the value box holds '{}' and the unit box holds '{}'; the two boxes disagree, so give the "
                    "unit in one of them only.",
                    row.symbol, shown(value), shown(unit));
            if (refused) {
                if (!refusal) refusal = std::move(refused);
                continue;
            }
            if (!own.empty()) {
                number = trim_white_space(value.substr(0, number_end));
                unit = own;
                unit_in_value = true;
            }
        }

        std::string sent(value);
        if (!unit_in_value && !unit.empty()) {
            sent += ' ';
            sent += unit;
        }
        inputs.set(row.symbol, vo::Json::string(std::move(sent)));

        vo::Json entry = vo::Json::object();
        entry.set("value", typed_record_value(number, row.input_type));
        entry.set("unit", vo::Json::string(std::string(unit)));
        record.set(row.symbol, std::move(entry));
    }

    BuiltRequest built;
    built.refusal = std::move(refusal);
    built.missing = std::move(missing);
    built.request = vo::Json::object();
    built.request.set("key", vo::Json::string(form.key));
    built.request.set("inputs", std::move(inputs));
    const std::optional<std::string>& target = form.target ? form.target : form.asked;
    built.request.set("target", target ? vo::Json::string(*target) : vo::Json::null());
    built.input_record = std::move(record);
    built.text = built.request.dump();
    return built;
}

// ---------------------------------------------------------------- [SECTION] engine call

std::optional<LastSolved>& last_solved() {
    thread_local std::optional<LastSolved> slot;
    return slot;
}

double elapsed_ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    if (b <= a) return 0.0;
    const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
    const double seconds = static_cast<double>(span / 1000000000);
    const double nanos = static_cast<double>(span % 1000000000);
    const double total_seconds = seconds + nanos / 1e9;
    return total_seconds * 1000.0;
}

std::string compute_json(const vo::Engine& engine, std::string_view request_text) {
    // Read under the limits of any request from outside: what the form holds was typed or pasted.
    std::string fingerprint;
    auto parts = vo::read_request_text(request_text, &fingerprint);
    if (!parts)
        return vo::response_dump(
            vo::response_error(vo::outcome::kUnrecognizedFormat, "not a JSON request: " + parts.error().message));
    const std::uint64_t before = vo::work_budget().counter;
    vo::Response response = vo::engine_compute(engine, parts->key, parts->inputs, parts->target);
    const std::uint64_t after = vo::work_budget().counter;
    if (response.outcome == vo::outcome::kSolved)
        last_solved() = LastSolved{vo::response_clone(response), std::move(fingerprint), after - before};
    else
        last_solved().reset();
    return vo::response_dump(response);
}

// ---------------------------------------------------------------- [SECTION] result view

namespace {

struct RawValue {
    std::string name;
    vo::Json value;
    std::string unit;
};

const vo::Json* member(const vo::Json& object, std::string_view key) {
    return object.is_object() ? object.find(key) : nullptr;
}

std::optional<std::string> text_member(const vo::Json& object, std::string_view key) {
    const vo::Json* m = member(object, key);
    if (m && m->is_string()) return m->as_string();
    return std::nullopt;
}

std::vector<RawValue> raw_values(const vo::Json& response, const InputForm& form) {
    std::vector<RawValue> raw;
    const vo::Json* values = member(response, "values");
    if (values && values->is_array() && !values->as_array().empty()) {
        for (const vo::Json& element : values->as_array()) {
            RawValue v;
            if (element.is_array()) {
                const auto& items = element.as_array();
                if (!items.empty() && items[0].is_string()) v.name = items[0].as_string();
                if (items.size() >= 2) v.value = items[1];
                if (items.size() >= 3 && items[2].is_string()) v.unit = items[2].as_string();
            }
            raw.push_back(std::move(v));
        }
        return raw;
    }
    const vo::Json* value = member(response, "value");
    if (value && !value->is_null()) {
        RawValue v;
        if (auto target = text_member(response, "target"))
            v.name = *target;
        else if (form.target)
            v.name = *form.target;
        else
            v.name = "value";
        v.value = *value;
        v.unit = text_member(response, "unit").value_or("");
        raw.push_back(std::move(v));
    }
    return raw;
}

std::string display_text(const vo::Json& value) {
    if (value.is_null()) return "none";
    if (value.is_bool()) return value.as_bool() ? "true" : "false";
    if (auto text = vo::explain_format_value(value)) return *text;
    return value.dump();
}

std::string exact_text(const vo::Json& value) {
    if (value.is_number()) return std::string(value.number_text());
    if (value.is_string()) return value.as_string();
    return value.dump();
}

// Whether a solved answer leaves this output, or this entry or member of one,
// out below the doubles: it is null, and named in the response's message.
bool is_left_out(const vo::Json& value, const std::string& name, std::string_view message) {
    return value.is_null() && !name.empty() &&
           message.find(name + " is below the smallest normal double") != std::string_view::npos;
}

bool is_left_out(const RawValue& v, std::string_view message) { return is_left_out(v.value, v.name, message); }

// The value as a row shows it: each entry of a list, or member of named
// values, that the answer leaves out reads as an output left out does.
vo::Json shown_parts(const RawValue& v, std::string_view message) {
    vo::Json shown = v.value;
    const auto show = [&](vo::Json& part, const std::string& name) {
        if (is_left_out(part, name, message)) part = vo::Json::string(std::string(kBelowDoublesDisplay));
    };
    if (shown.is_array()) {
        vo::Json::Array& entries = shown.as_array();
        for (std::size_t k = 0; k < entries.size(); ++k) show(entries[k], vo::entry_name(v.name, k));
    } else if (shown.is_object() && !vo::is_complex_record(shown)) {
        for (auto& [key, member] : shown.as_object()) show(member, vo::member_name(v.name, key));
    }
    return shown;
}

std::string meaning_of(std::string_view name, const InputForm& form, const CapData* data) {
    for (const InputRow& row : form.rows)
        if (row.symbol == name) return row.meaning;
    if (data)
        if (const Output* out = data->find_output(name)) return out->meaning;
    return {};
}

}  // namespace

vo::Json explanation_record(const vo::Json& response, const InputForm& form, const vo::Json& input_record) {
    vo::Json outputs = vo::Json::object();
    const vo::Json* message = member(response, "message");
    const std::string_view said = message && message->is_string() ? std::string_view(message->as_string()) : "";
    for (const RawValue& v : raw_values(response, form)) {
        vo::Json entry = vo::Json::object();
        entry.set("value", v.value);
        entry.set("unit", vo::Json::string(v.unit));
        // The sentences that need an output left out are dropped, the rest stand.
        if (is_left_out(v, said)) entry.set("left_out", vo::Json::boolean(true));
        outputs.set(v.name, std::move(entry));
    }
    vo::Json record = vo::Json::object();
    record.set("inputs", input_record);
    record.set("outputs", std::move(outputs));
    return record;
}

ResultView read_result_view(std::string_view response_text, const InputForm& form, const vo::Json& input_record,
                            const ModelIndex* index) {
    auto parsed = vo::parse_json(response_text);
    const vo::Json response = parsed ? std::move(*parsed) : vo::Json::null();

    ResultView view;
    view.outcome = text_member(response, "outcome").value_or(std::string(vo::outcome::kInternalError));
    view.solved = view.outcome == vo::outcome::kSolved;
    view.message = text_member(response, "message").value_or("");
    if (!view.solved) return view;

    const CapData* data = index ? index->find_cap(form.key) : nullptr;
    const std::vector<RawValue> raw = raw_values(response, form);
    for (const RawValue& v : raw) {
        ResultRow row;
        row.name = v.name;
        row.meaning = meaning_of(v.name, form, data);
        const bool left_out = is_left_out(v, view.message);
        const vo::Json shown = shown_parts(v, view.message);
        row.display = left_out ? std::string(kBelowDoublesDisplay) : display_text(shown);
        row.unit = v.unit == "1" ? std::string() : v.unit;
        // Its tooltip and its copy say why no number stands there, not "null".
        row.exact = left_out ? vo::left_out_below_doubles(v.name, row.unit) + "." : exact_text(shown);
        row.left_out = left_out;
        view.rows.push_back(std::move(row));
    }

    const std::string name = text_member(response, "name").value_or("");
    const std::string equation = text_member(response, "equation").value_or("");
    view.heading = !equation.empty() && equation != name ? name + ": " + equation : name;

    if (const vo::Json* assumptions = member(response, "assumptions"); assumptions && assumptions->is_array())
        for (const vo::Json& a : assumptions->as_array())
            if (a.is_string()) view.assumptions.push_back(a.as_string());

    const Explain* explain = index ? index->find_explain(form.key) : nullptr;
    if (explain) {
        const vo::Json context = explanation_record(response, form, input_record);
        for (const std::optional<std::string>* tmpl : {&explain->short_, &explain->standard}) {
            if (!*tmpl || (*tmpl)->empty()) continue;
            if (auto filled = vo::explain_fill(**tmpl, context)) {
                view.explanation = std::move(*filled);
                break;
            }
        }
    }
    return view;
}

ComputeResult run_compute(const ModelEntry& entry, const InputForm& form) {
    const vo::Engine& engine = entry.engine();
    BuiltRequest built = build_request(form);
    ComputeResult result;
    if (built.missing || built.refusal) {
        // A needed value is not there, or the boxes of one input disagree:
        // nothing is sent to the engine.
        last_solved().reset();
        result.view.outcome = std::string(built.missing ? vo::outcome::kMissingInput : vo::outcome::kInvalidInput);
        result.view.message = std::move(built.missing ? *built.missing : *built.refusal);
        result.request_text = std::move(built.text);
        return result;
    }
    // The span timed is the engine call alone: reading the request through
    // writing the response.
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = compute_json(engine, built.text);
    const double elapsed_ms = elapsed_ms_between(start, std::chrono::steady_clock::now());
    result.view = read_result_view(answer, form, built.input_record, model_index_for(entry.id));
    result.view.elapsed_ms = elapsed_ms;
    result.request_text = std::move(built.text);
    return result;
}

}  // namespace tembro
