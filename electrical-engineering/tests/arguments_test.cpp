// What a procedure receives from a request: its arguments in the order of its
// dispatch row, and the inputs dict its self-check reads, which holds each
// given input once, in the order the request first named it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dispatch_support.h"
#include "ee/model.h"
#include "golden_lines.h"
#include "procedures/wrapper.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/pyops.h"

namespace ee {
namespace {

// The arguments of the last run the model's engine handed to the dispatcher.
vo::InputMap g_seen;
// A separate flag is needed because g_seen keeps the arguments of an earlier run when a request
// stops before the dispatcher.
bool g_dispatched = false;

// The arguments are recorded before the real dispatcher runs and are passed on unchanged, so
// watching does not alter the answer.
vo::NativeResult seeing_dispatch(const std::string& key, const vo::InputMap& args) {
    g_seen = args;
    g_dispatched = true;
    return native_dispatch(key, args);
}

// The built-in model, its dispatcher watched.
const vo::Engine& watched_model() {
    // The engine is built on the first call and reused by every later one. The watching procedures
    // are bound to the local engine e.
    static const vo::Engine engine = [] {
        vo::Engine e = model();
        vo::bind_procedures(e, [](std::string_view key) -> vo::NativeProcedure {
            // The key is copied into the closure because the procedure is called long after
            // binding, when the viewed text may no longer exist.
            return [k = std::string(key)](const vo::InputMap& args) { return seeing_dispatch(k, args); };
        });
        return e;
    }();
    return engine;
}

// Runs a request through the watched model; false when it never reached the dispatcher.
bool run_request(std::string_view request_text, std::string& response) {
    // Clearing the flag first makes both early exits read as false: text that cannot be read as a
    // request, and a request the engine answers without dispatching.
    g_dispatched = false;
    const auto read = vo::read_request_text(request_text);
    if (!read) {
        response = read.error().message;
        return false;
    }
    const vo::RequestParts& parts = *read;
    // The response is kept as text even when nothing was dispatched, so that a caller can show
    // why.
    response = vo::response_dump(vo::engine_compute(watched_model(), parts.key, parts.inputs, parts.target));
    return g_dispatched;
}

struct Seen {
    std::string arguments;  // the body's arguments, reprs joined by " | "
    std::string inputs;     // the repr of the check's inputs dict
};

Seen seen_by_procedure(const std::string& request_text) {
    // The request is parsed here as well because the key is needed below to find the dispatch row.
    const auto request = vo::parse_json(request_text);
    EXPECT_TRUE(request.has_value()) << request_text;
    std::string response;
    if (!request || !run_request(request_text, response)) {
        // The failure is recorded without stopping the test, and the empty result lets the
        // remaining cases run.
        ADD_FAILURE() << "no dispatch for " << request_text << ": " << response;
        return {};
    }
    Seen out;
    // The body's arguments are rebuilt from the recorded inputs with the row of this key, rather
    // than captured inside the body.
    const auto arguments = dispatch_arguments(request->find("key")->as_string(), g_seen);
    // No expected text reads "<missing>", so a row that cannot be filled shows up as a plain
    // mismatch.
    if (!arguments) return {"<missing>", vo::py_repr(inputs_dict(g_seen))};
    for (const vo::Value& v : *arguments) {
        if (!out.arguments.empty()) out.arguments += " | ";
        out.arguments += vo::py_repr(v);
    }
    out.inputs = vo::py_repr(inputs_dict(g_seen));
    return out;
}

// The first field is printed when a case fails. The last two are the texts expected in the
// matching fields of Seen.
struct ArgumentsCase {
    const char* why;
    const char* request;
    const char* arguments;
    const char* inputs;
};

// Requests are raw JSON text so that a name can occur twice, which a map could not express. Units
// are already resolved in the expected texts: "1 kohm" appears as 1000.0 and "0.1 uF" as 1e-07. A
// count such as variables stays an integer, 2, while list entries become floats. Where a procedure
// takes one keyword dict, the arguments text is that single dict and has no separator.
const ArgumentsCase kArgumentsCases[] = {
    {"inputs in row order", R"({"key":"wye_to_delta","inputs":{"Ra":"5 ohm","Rb":"10 ohm","Rc":"20 ohm"}})",
     "5.0 | 10.0 | 20.0", "{'Ra': 5.0, 'Rb': 10.0, 'Rc': 20.0}"},
    {"the body takes row order whatever the request's; the dict keeps the request's",
     R"({"key":"wye_to_delta","inputs":{"Rc":"20 ohm","Ra":"5 ohm","Rb":"10 ohm"}})", "5.0 | 10.0 | 20.0",
     "{'Rc': 20.0, 'Ra': 5.0, 'Rb': 10.0}"},
    {"a repeated input: the last value, in the first place",
     R"({"key":"wye_to_delta","inputs":{"Ra":"5 ohm","Rb":"10 ohm","Ra":"1 kohm","Rc":"20 ohm"}})",
     "1000.0 | 10.0 | 20.0", "{'Ra': 1000.0, 'Rb': 10.0, 'Rc': 20.0}"},
    {"an optional float absent: its fallback, not in the dict",
     R"({"key":"rms_waveform","inputs":{"amplitude":"10 V","shape":"sine"}})", "'sine' | 10.0 | 0.0",
     "{'amplitude': 10.0, 'shape': 'sine'}"},
    {"an optional float given", R"({"key":"rms_waveform","inputs":{"shape":"square","amplitude":"5 V","offset":"2 V"}})",
     "'square' | 5.0 | 2.0", "{'shape': 'square', 'amplitude': 5.0, 'offset': 2.0}"},
    {"a repeated choice", R"({"key":"rms_waveform","inputs":{"shape":"sine","amplitude":"1 V","shape":"square"}})",
     "'square' | 1.0 | 0.0", "{'shape': 'square', 'amplitude': 1.0}"},
    {"lists and an optional float absent", R"({"key":"closed_loop_poles","inputs":{"num":"1","den":"1, 3, 0"}})",
     "[1.0] | [1.0, 3.0, 0.0] | 1.0", "{'num': [1.0], 'den': [1.0, 3.0, 0.0]}"},
    {"an optional None absent", R"({"key":"minterms_to_sop","inputs":{"minterms":"1, 3","variables":"2"}})",
     "[1.0, 3.0] | 2 | None", "{'minterms': [1.0, 3.0], 'variables': 2}"},
    {"the keyword dict in row order, the inputs dict in the request's",
     R"({"key":"series_capacitance","inputs":{"unit":"uF","C":"1, 2"}})", "{'C': [1.0, 2.0], 'unit': 'uF'}",
     "{'unit': 'uF', 'C': [1.0, 2.0]}"},
    {"a keyword dict without its optional entry", R"({"key":"parallel_resistance","inputs":{"R":"10, 40"}})",
     "{'R': [10.0, 40.0]}", "{'R': [10.0, 40.0]}"},
    {"a choice among numbers",
     R"({"key":"rc_filter","inputs":{"filter":"highpass","R":"1 kohm","C":"0.1 uF","f":"2 kHz"}})",
     "1000.0 | 1e-07 | 2000.0 | 'highpass'", "{'filter': 'highpass', 'R': 1000.0, 'C': 1e-07, 'f': 2000.0}"},
    {"a text", R"({"key":"dc_node_voltages","inputs":{"netlist":"V1 1 0 12; R1 1 0 100"}})",
     "'V1 1 0 12; R1 1 0 100'", "{'netlist': 'V1 1 0 12; R1 1 0 100'}"},
    {"texts and a repeated node",
     R"({"key":"thevenin_equivalent","inputs":{"node_b":"0","netlist":"V1 1 0 12; R1 1 2 100; R2 2 0 100","node_a":"1","node_a":"2"}})",
     "'V1 1 0 12; R1 1 2 100; R2 2 0 100' | '2' | '0'",
     "{'node_b': '0', 'netlist': 'V1 1 0 12; R1 1 2 100; R2 2 0 100', 'node_a': '2'}"},
    {"a matrix and a vector", R"({"key":"mesh_currents","inputs":{"b":"5, 0","A":"[[2, -1], [-1, 3]]"}})",
     "[[2.0, -1.0], [-1.0, 3.0]] | [5.0, 0.0]", "{'b': [5.0, 0.0], 'A': [[2.0, -1.0], [-1.0, 3.0]]}"},
};

TEST(ProcedureArguments, AsTheRequestGivesThem) {
    for (const ArgumentsCase& c : kArgumentsCases) {
        const Seen seen = seen_by_procedure(c.request);
        EXPECT_EQ(seen.arguments, c.arguments) << c.why;
        EXPECT_EQ(seen.inputs, c.inputs) << c.why;
    }
}

// The dispatcher's whole answer as text, the residual by its bits.
std::string answer_text(const vo::NativeResult& r) {
    // The two results without outputs are handled first, because std::get below throws if the
    // variant holds anything else.
    if (std::holds_alternative<vo::NativeNothing>(r)) return "nothing";
    if (const auto* e = std::get_if<vo::NativeError>(&r)) return "error: " + e->message;
    const auto& out = std::get<vo::ProcOutput>(r);
    // Decimal text from std::to_string has six places and would show residuals of 1e-15 and 2e-15
    // alike as 0.000000. The bit pattern exposes any difference.
    std::string text = "residual bits " + std::to_string(std::bit_cast<std::uint64_t>(out.residual));
    // Outputs are written in the order they are held, so a change in their order also counts as a
    // different answer.
    for (const auto& [name, value] : out.outputs) text += "; " + name + "=" + value.dump();
    return text;
}

// The arguments in another order: rotated by `by`, reversed when asked.
vo::InputMap reordered(const vo::InputMap& args, std::size_t by, bool reverse) {
    // The pointers refer to entries of args, which must stay unchanged until the copy is built.
    std::vector<const vo::InputMap::value_type*> entries;
    for (const auto& entry : args) entries.push_back(&entry);
    // by must not exceed the number of entries. For a, b, c a rotation by 1 gives b, c, a, and
    // reversing that gives a, c, b.
    std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(by), entries.end());
    if (reverse) std::reverse(entries.begin(), entries.end());
    vo::InputMap out;
    // Insertion sets the order of the new map, so the entries are added one by one in the
    // rearranged sequence.
    for (const auto* entry : entries) out.emplace(entry->first, entry->second);
    return out;
}

// The self-checks look inputs up by name only: no order of the inputs dict
// changes an answer, its residual or an error, for any worked example.
TEST(ProcedureArguments, NoAnswerDependsOnTheOrderOfTheInputs) {
    // Counts the examples that are really compared, since those that never reach the dispatcher
    // are skipped.
    int dispatched = 0;
    for (const GoldenLine& g : golden_lines()) {
        const auto doc = vo::parse_json(g.text);
        ASSERT_TRUE(doc.has_value()) << g.file << ":" << g.line;
        std::string response;
        if (!run_request(doc->find("request")->dump(), response)) continue;
        ++dispatched;
        const std::string key = doc->find("request")->find("key")->as_string();
        // A copy is taken because the next request overwrites g_seen.
        const vo::InputMap args = g_seen;
        // The reference answer comes from the dispatcher directly, as the reordered ones do, so
        // the engine's own handling of the request plays no part in the comparison.
        const std::string expected = answer_text(native_dispatch(key, args));
        // Rotations with and without reversal give every order of up to three inputs. With four
        // inputs they give 8 of the 24, enough to put each input in each place.
        for (std::size_t by = 0; by < args.size(); ++by)
            for (const bool reverse : {false, true}) {
                // This combination is the original order, already held in expected.
                if (by == 0 && !reverse) continue;
                EXPECT_EQ(answer_text(native_dispatch(key, reordered(args, by, reverse))), expected)
                    << g.file << ":" << g.line << " rotated by " << by << (reverse ? ", reversed" : "");
            }
    }
    // Without this floor the test would pass even if every example were skipped.
    EXPECT_GT(dispatched, 300);
}

}  // namespace
}  // namespace ee
