// Answer assembly: the chosen reading with its request, and for a complete
// reading the engine's computed response.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ask_answer.h"
#include "ask_values.h"
#include "vo/defect.h"
#include "vo/engine.h"
#include "vo/printing.h"
#include "vo/thread.h"

namespace vo::ask {
namespace {

// The one fallback answer for compute_reading, used when a defect is caught on either path and
// when a run leaves no response behind, so a caller gets the same INTERNAL_ERROR wording in each
// case.
Response stopped_unexpectedly() {
    return response_error(outcome::kInternalError, "This computation stopped unexpectedly. Try other inputs.");
}

}  // namespace

// Computes with the `target` passed in and does not look at reading.target, so the caller decides
// which result is asked for.
Response compute_reading(const Engine& engine, const Reading& reading, const std::optional<std::string>& target) {
    // Stays empty until one of the callbacks or the inline path fills it. The callbacks write
    // through a reference to this local, so it has to outlive the worker.
    std::optional<Response> response;
    ThreadHandle worker = spawn_joinable(
        [&] { response = engine_compute(engine, reading.key, reading.inputs, target); },
        [&](const Defect&) { response = stopped_unexpectedly(); });
    if (!worker.joinable) {
        // No thread to be had: compute here, still catching a defect.
        try {
            response = engine_compute(engine, reading.key, reading.inputs, target);
        } catch (const Defect&) {
            response = stopped_unexpectedly();
        }
    } else {
        // Must come before the read of `response` below: the join orders the worker's write before
        // that read, and keeps this frame alive while the callbacks still refer to it.
        join(worker);
    }
    return response ? std::move(*response) : stopped_unexpectedly();
}

std::pair<std::string, std::string> capability_display(const Engine& engine, std::string_view key) {
    // Relations are searched first, so a key present in both lists is shown as a formula.
    for (const Relation& r : engine.relations)
        if (r.key == key) return {r.name, "formula"};
    if (const Capability* cap = find_capability(engine.procedures, key)) return {cap->name, "procedure"};
    // An unknown key is no error: alternatives_json then lists it with an empty name, and
    // build_ask_answer treats it as not a formula.
    return {"", ""};
}

Json alternatives_json(const Engine& engine, const std::vector<std::string>& keys) {
    Json list = Json::array();
    for (const std::string& key : keys) {
        Json entry = Json::object();
        entry.set("capability", Json::string(key));
        entry.set("name", Json::string(capability_display(engine, key).first));
        list.as_array().push_back(std::move(entry));
    }
    return list;
}

// Result for when there is no reading to show: capability and target are null and inputs is an
// empty object, so those keys are still present for a consumer.
Json base_ask_result(std::string_view outcome, std::string message) {
    Json result = Json::object();
    result.set("outcome", Json::string(std::string(outcome)));
    result.set("capability", Json::null());
    result.set("inputs", Json::object());
    result.set("target", Json::null());
    result.set("message", Json::string(std::move(message)));
    return result;
}

Json build_ask_answer(const Engine& engine, const Reading& reading, std::string_view label, const Json& alternatives) {
    const auto [name, kind] = capability_display(engine, reading.key);
    const bool formula = kind == "formula";

    Json inputs = Json::object();
    for (const Input& in : reading.inputs) {
        Json value = input_value_to_json(in.value);
        bool replaced = false;
        // The last value given for a name wins: x=1, y=2, x=3 leaves x=3 and y=2.
        for (auto& member : inputs.as_object())
            if (member.first == in.name) {
                member.second = value;  // a repeated name keeps its place
                replaced = true;
            }
        if (!replaced) inputs.set(in.name, std::move(value));
    }
    const Json target = reading.target ? Json::string(*reading.target) : Json::null();
    Json request = Json::object();
    request.set("key", Json::string(reading.key));
    request.set("inputs", inputs);
    // Only a formula's request carries the target. For a procedure it is null here, while the
    // outer "target" still reports what the question asked for.
    request.set("target", formula ? target : Json::null());

    Json result = Json::object();
    result.set("capability", Json::string(reading.key));
    result.set("name", Json::string(name));
    result.set("kind", Json::string(kind));
    result.set("inputs", inputs);
    result.set("target", target);
    result.set("request", std::move(request));
    result.set("reading", Json::string(std::string(label)));
    // The key is left out altogether when there are no alternatives, so a reader must not expect
    // an empty array.
    if (alternatives.is_array() && !alternatives.as_array().empty()) result.set("alternatives", alternatives);

    // Doubles as the completeness test: a single note means NEEDS_INPUT and nothing is computed.
    // With needs a and b and one unread value, the message's brackets hold "it needs: a, b; 1
    // stated value(s) could not be placed".
    std::vector<std::string> notes;
    if (!reading.needs.empty()) notes.push_back(fmt::format("it needs: {}", fmt::join(reading.needs, ", ")));
    if (reading.unread > 0) notes.push_back(fmt::format("{} stated value(s) could not be placed", reading.unread));
    // A card quotes the question as typed: what does not print is shown by its code point.
    for (const std::string& doubt : reading.doubts) notes.push_back(text::shown_text(doubt));
    if (!notes.empty()) {
        // Can end up empty, when only unread values or doubts made the reading incomplete; "needs"
        // is set even so.
        Json needs = Json::array();
        for (const std::string& need : reading.needs) needs.as_array().push_back(Json::string(need));
        result.set("outcome", Json::string("NEEDS_INPUT"));
        result.set("needs", std::move(needs));
        result.set("message", Json::string(fmt::format(
                                  "This looks like {}, but the question could not be read completely ({}). Check the "
                                  "inputs and solve it from the form.",
                                  name, fmt::join(notes, "; "))));
        // A value left out keeps the unit the question wrote it in.
        if (!reading.units.empty()) {
            Json units = Json::object();
            for (const auto& [input, unit] : reading.units) units.set(input, Json::string(unit));
            result.set("units", std::move(units));
        }
        // Leaves before the computation, so a NEEDS_INPUT result built here has no "answer".
        return result;
    }

    // A procedure is told the asked result too: an output below the doubles
    // withholds the answer only where it is the one asked for.
    const Response response = compute_reading(engine, reading, reading.target);
    result.set("outcome", Json::string(response.outcome));
    // A solved reading is announced by its name and a full stop, as the details are in "answer";
    // other outcomes pass on the engine's own message.
    result.set("message", Json::string(response.outcome == "SOLVED" ? fmt::format("{}.", name) : response.message));
    // Set for failed outcomes as well, so the presence of "answer" does not mean the reading was
    // solved; check "outcome".
    result.set("answer", response_to_json(response));
    return result;
}

}  // namespace vo::ask
