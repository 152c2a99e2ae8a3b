// Responses out: the builders that make every answer and its JSON form.
#include "vo/response.h"

#include <cmath>
#include <limits>

#include "vo/text.h"
#include "vo/defect.h"

namespace vo {

Response response_clone(const Response& r) { return r; }

Response response_error(std::string_view outcome, std::string message) {
    Response r;
    r.outcome = std::string(outcome);
    r.message = std::move(message);
    return r;
}

Response response_invalid_input(const Capability& cap, std::vector<std::pair<std::string, double>> si,
                                std::string_view message) {
    Response r;
    r.outcome = std::string(outcome::kInvalidInput);
    r.message = cap.name + ": " + std::string(message) + ".";
    r.solved_for = cap.primary;
    r.si = std::move(si);
    return r;
}

Response response_internal_error() {
    return response_error(outcome::kInternalError,
                          "Internal error: this is a defect in the engine, not a property of your question. "
                          "Please report it with the question.");
}

std::string kind_unit(const Engine& engine, std::string_view kind) {
    if (kind == "number") return {};
    const auto it = engine.kinds.find(kind);
    return it == engine.kinds.end() ? std::string() : it->second.unit;
}

namespace {

const OutputSpec* first_output(const Capability& cap, std::string_view symbol) {
    for (const OutputSpec& o : cap.outputs)
        if (o.symbol == symbol) return &o;
    return nullptr;
}

}  // namespace

std::vector<OutputValue> attach_output_units(const Engine& engine, const Capability& cap,
                                             std::vector<std::pair<std::string, Json>> outputs) {
    std::vector<OutputValue> out;
    out.reserve(outputs.size());
    for (auto& [name, value] : outputs) {
        const OutputSpec* spec = first_output(cap, name);
        std::string unit = kind_unit(engine, spec ? spec->kind : std::string_view());
        out.emplace_back(std::move(name), std::move(value), std::move(unit));
    }
    return out;
}

Response response_solved(const Capability& cap, std::vector<OutputValue> values,
                         std::vector<std::pair<std::string, double>> si, const std::vector<NumberUsed>& numbers,
                         const std::vector<std::pair<std::string, std::string>>& text_values,
                         double residual, const Engine& engine) {
    const OutputSpec* primary_spec = first_output(cap, cap.primary);
    const std::string_view primary_kind = primary_spec ? std::string_view(primary_spec->kind) : std::string_view();

    std::optional<double> primary_number;
    for (const OutputValue& v : values) {
        if (v.name != cap.primary) continue;
        if (v.value.is_number()) {
            const double d = text::json_number_to_double(v.value.number_text());
            if (std::isfinite(d)) primary_number = d;
        }
        break;
    }

    const bool accepted = residual <= 1e-9;  // false for NaN
    Response r;
    r.outcome = std::string(accepted ? outcome::kSolved : outcome::kInternalError);
    if (!accepted) r.message = "I computed a value but it did not pass the checks, so I am not showing it.";
    if (accepted) r.value = primary_number;
    r.unit = kind_unit(engine, primary_kind);
    r.solved_for = cap.primary;
    r.target = cap.primary;
    r.si = std::move(si);
    if (accepted) r.values = std::move(values);
    if (!cap.outputs.empty()) r.phrase = cap.outputs.front().meaning;
    r.name = cap.name;
    r.equation = cap.method;
    r.assumptions = cap.assumptions;

    r.inputs_used.reserve(numbers.size() + text_values.size());
    for (const NumberUsed& n : numbers) r.inputs_used.push_back({n.name, n.unit, n.si, {}});
    for (const auto& [name, value] : text_values)
        r.inputs_used.push_back({name, {}, std::numeric_limits<double>::quiet_NaN(), value});
    return r;
}

namespace {

// The one description of a response's JSON form: its keys in their fixed order and
// which of them appear. `Out` receives it as JsonWriter calls: the writer itself for
// the text, TreeOut for the tree.
template <class Out>
void write_response(const Response& r, Out& out) {
    out.begin_object();
    out.key("outcome");
    out.string(r.outcome);
    out.key("message");
    out.string(r.message);
    out.key("value");
    if (r.value) out.number(*r.value);
    else out.null();
    out.key("unit");
    if (r.unit) out.string(*r.unit);
    else out.null();
    if (r.solved_for) {
        out.key("solved_for");
        out.string(*r.solved_for);
    }
    if (!r.si.empty()) {
        out.key("si");
        out.begin_array();
        for (const auto& [name, value] : r.si) {
            out.begin_array();
            out.string(name);
            out.number(value);
            out.end_array();
        }
        out.end_array();
    }
    if (!r.values.empty()) {
        out.key("values");
        out.begin_array();
        for (const OutputValue& v : r.values) {
            out.begin_array();
            out.string(v.name);
            out.json(v.value);
            out.string(v.unit);
            out.end_array();
        }
        out.end_array();
    }
    if (r.target) {
        out.key("target");
        out.string(*r.target);
    }
    if (!r.phrase.empty()) {
        out.key("phrase");
        out.string(r.phrase);
    }
    if (!r.assumptions.empty()) {
        out.key("assumptions");
        out.begin_array();
        for (const std::string& a : r.assumptions) out.string(a);
        out.end_array();
    }
    if (!r.name.empty()) {
        out.key("name");
        out.string(r.name);
    }
    if (!r.equation.empty()) {
        out.key("equation");
        out.string(r.equation);
    }
    out.end_object();
}

// Takes the writer's calls and builds the tree they describe.
class TreeOut {
public:
    void begin_object() { open_.push_back({Json::object(), take_key()}); }
    void begin_array() { open_.push_back({Json::array(), take_key()}); }
    void end_object() { close(); }
    void end_array() { close(); }
    void key(std::string_view k) { key_ = std::string(k); }
    void null() { add(Json::null()); }
    void number(double d) { add(Json::number(d)); }
    void string(std::string_view s) { add(Json::string(std::string(s))); }
    void json(const Json& j) { add(Json(j)); }

    Json take_root() { return std::move(root_); }

private:
    struct Open {
        Json node;
        std::string key;  // its key in the enclosing object
    };

    std::string take_key() { return std::exchange(key_, {}); }

    void add(Json value) {
        if (open_.empty()) root_ = std::move(value);
        else if (open_.back().node.is_array()) open_.back().node.push(std::move(value));
        else open_.back().node.set(take_key(), std::move(value));
    }

    void close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        key_ = std::move(done.key);
        add(std::move(done.node));
    }

    std::vector<Open> open_;
    std::string key_;
    Json root_;
};

}  // namespace

Json response_to_json(const Response& r) {
    TreeOut out;
    write_response(r, out);
    return out.take_root();
}

std::string response_dump(const Response& r) {
    JsonWriter out;
    out.reserve(512);  // most responses fit
    write_response(r, out);
    return out.take();
}

}  // namespace vo
