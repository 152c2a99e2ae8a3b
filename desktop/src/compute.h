#pragma once
// One computation as the window makes it: a filled form written as a JSON
// request, answered by the engine through JSON text, read back into a result
// view with its explanation. Runs on worker threads; shares only read-only
// globals, and keeps the last solved response in a per-thread slot for the
// figure request that follows on the same thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data.h"
#include "figures.h"
#include "vo/json.h"
#include "vo/response.h"

namespace tembro {

struct ResultRow {
    std::string name;
    std::string meaning;
    std::string display;  // for reading: numbers with 6 significant digits
    std::string exact;    // for copying: every digit the response carries
    std::string unit;     // "1" shows as no unit
    bool left_out = false;  // an output left out below the doubles: `exact` says so in words
};

// What a result row shows for an output too small for the doubles.
inline constexpr std::string_view kBelowDoublesDisplay = "too small to show";

struct ResultView {
    std::string outcome;
    std::string message;
    std::vector<ResultRow> rows;
    std::string heading;
    std::vector<std::string> assumptions;
    std::optional<std::string> explanation;
    double elapsed_ms = 0.0;
    bool solved = false;
};

// The last solved computation of this thread, for the figure request after it.
struct LastSolved {
    vo::Response response;
    std::string fingerprint;
    std::uint64_t work = 0;  // work units the engine call used
};
std::optional<LastSolved>& last_solved();

// ---------------------------------------------------------------- request

// Leading and trailing Unicode White_Space removed.
std::string_view trim_white_space(std::string_view text);

// Whether a unit text reads as a unit of the same dimensions as `kind_unit`.
bool unit_of_kind(std::string_view unit, std::string_view kind_unit);

// The record value of a typed text (already trimmed): a Boolean for a boolean
// input, a whole number with every digit, a finite decimal number, else the text.
vo::Json typed_record_value(std::string_view trimmed, vo::InputType input_type);

struct BuiltRequest {
    vo::Json request;       // {"key", "inputs", "target"}
    vo::Json input_record;  // {symbol: {"value", "unit"}} for the explanation
    std::string text;       // the request as compact JSON text
    std::optional<std::string> refusal;  // an input whose value and unit boxes cannot be read together
    std::optional<std::string> missing;  // an input the form needs left empty
};
BuiltRequest build_request(const InputForm& form);

// ---------------------------------------------------------------- engine call

// The engine's text entry: one request text in, one response text out. The
// text is read as any request from outside is (vo::read_request_text).
std::string compute_json(const vo::Engine& engine, std::string_view request_text);

// Milliseconds from a to b; 0 when b is not later than a.
double elapsed_ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b);

// ---------------------------------------------------------------- result view

// The view of a response text for the form it answers. The index gives the
// output meanings and the explanation templates; without one there are none.
ResultView read_result_view(std::string_view response_text, const InputForm& form, const vo::Json& input_record,
                            const ModelIndex* index);

// What the explanation templates are filled from: {"inputs": the input
// record, "outputs": {name: {"value", "unit"}}} of the response's values.
vo::Json explanation_record(const vo::Json& response, const InputForm& form, const vo::Json& input_record);

// ---------------------------------------------------------------- computation

struct ComputeResult {
    ResultView view;
    std::string request_text;
};

// The body of every computation. Never fails for any form content.
ComputeResult run_compute(const ModelEntry& entry, const InputForm& form);

}  // namespace tembro
