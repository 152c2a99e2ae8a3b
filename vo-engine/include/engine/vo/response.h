#pragma once
// What carries one computation into the engine (Input, read from a JSON
// request) and out of it (Response, with its outcome code), and the builders
// every answer is made with. The JSON form of a Response is shared by the
// whole system: key order and which keys are written are fixed.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vo/json.h"
#include "vo/records.h"

namespace vo {

// A user's value as handed to the engine. A JSON number is Int when its text
// is an integer that fits, else Float; a JSON string is Text; null, Booleans,
// arrays and objects stay Json.
struct InputValue {
    std::variant<Json, std::string, std::int64_t, double> v;

    static InputValue json(Json j) { return {std::move(j)}; }
    static InputValue text(std::string s) { return {std::move(s)}; }
    static InputValue integer(std::int64_t i) { return {i}; }
    static InputValue floating(double d) { return {d}; }

    bool is_json() const { return std::holds_alternative<Json>(v); }
    bool is_text() const { return std::holds_alternative<std::string>(v); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v); }
    bool is_float() const { return std::holds_alternative<double>(v); }
    const Json& as_json() const { return std::get<Json>(v); }
    const std::string& as_text() const { return std::get<std::string>(v); }
    std::int64_t as_int() const { return std::get<std::int64_t>(v); }
    double as_float() const { return std::get<double>(v); }
};

struct Input {
    std::string name;
    InputValue value;
};

// The outcome codes, written as they stand in responses.
namespace outcome {
inline constexpr std::string_view kSolved = "SOLVED";
inline constexpr std::string_view kNoSolution = "NO_SOLUTION";
inline constexpr std::string_view kUnrecognizedFormat = "UNRECOGNIZED_FORMAT";
inline constexpr std::string_view kAmbiguous = "AMBIGUOUS";
inline constexpr std::string_view kOutOfScope = "OUT_OF_SCOPE";
inline constexpr std::string_view kMissingInput = "MISSING_INPUT";
inline constexpr std::string_view kInvalidInput = "INVALID_INPUT";
inline constexpr std::string_view kNeedsInput = "NEEDS_INPUT";
inline constexpr std::string_view kInternalError = "INTERNAL_ERROR";
}  // namespace outcome

// One input as it took part, kept with a response but never written as JSON.
struct InputUsed {
    std::string name;
    std::string unit;   // canonical unit of the input's kind; empty for text
    double value = 0.0; // SI value; NaN for text
    std::string text;   // the text of a text input
};

struct OutputValue {
    std::string name;
    Json value;
    std::string unit;
};

struct Response {
    std::string outcome;
    std::string message;
    std::optional<double> value;
    std::optional<std::string> unit;
    std::optional<std::string> solved_for;
    std::vector<std::pair<std::string, double>> si;
    std::vector<OutputValue> values;
    std::optional<std::string> target;
    std::string phrase;
    std::vector<std::string> assumptions;
    std::string name;
    std::string equation;
    std::vector<InputUsed> inputs_used;
    // A capability's answer texts, shared rather than copied: each of phrase, assumptions,
    // name and equation left empty here is read from them.
    std::shared_ptr<const AnswerTexts> texts;

    const std::string& phrase_text() const { return phrase.empty() && texts ? texts->phrase : phrase; }
    const std::vector<std::string>& assumption_texts() const {
        return assumptions.empty() && texts ? texts->assumptions : assumptions;
    }
    const std::string& name_text() const { return name.empty() && texts ? texts->name : name; }
    const std::string& equation_text() const { return equation.empty() && texts ? texts->equation : equation; }
};

// The JSON object of a response, keys in their fixed order.
Json response_to_json(const Response& r);
// Its compact text.
std::string response_dump(const Response& r);

InputValue input_value_from_json(const Json& value);

// A request read into what the compute entry takes. Figure requests add a
// work budget and a time budget in milliseconds for the figure planner.
// Each member counts where it first occurs, and only when it is of the kind
// that carries it; members of other names are passed over.
struct RequestParts {
    std::string key;
    std::vector<Input> inputs;
    std::optional<std::string> target;
    std::optional<std::uint64_t> budget;
    std::optional<double> ms;
};

// The JSON of a request that came from outside. No capability takes anywhere
// near kRequestValueLimit values, so a request holding more (a huge list) is
// refused while it is read, before the rest of it costs anything.
inline constexpr std::size_t kRequestValueLimit = 10000;
std::expected<Json, JsonError> parse_request_json(std::string_view text);

// One request per line from a stream: a line is refused once it passes
// kRequestLineLimit bytes, while it is read, and the rest of it is passed
// over unkept, so that no line costs more memory than that. No request of
// kRequestValueLimit values comes near it.
inline constexpr std::size_t kRequestLineLimit = std::size_t{16} << 20;
enum class LineRead { Line, TooLong, End };
// The next line of `in` into `line`, without its newline (a last line may
// lack one); TooLong, with `line` empty, for a line of more than `most`
// bytes; End when nothing is left.
LineRead read_request_line(std::istream& in, std::string& line, std::size_t most = kRequestLineLimit);
// The refusal of a line past kRequestLineLimit bytes.
std::string request_line_too_long();

// A request text read straight into its parts, without its tree, with the error
// parse_request_json gives a text it refuses; and, when `fingerprint` is given,
// the request's request_fingerprint.
std::expected<RequestParts, JsonError> read_request_text(std::string_view text, std::string* fingerprint = nullptr);
// What identifies a computation, so that a figure request finds the solve of the
// compute request it follows: the compact JSON text of [key, inputs, target],
// given each as the compact JSON text of the request's first member of that
// name, or empty when it has none, which is written null. A budget or any other
// member takes no part.
std::string request_fingerprint(std::string_view key, std::string_view inputs, std::string_view target);
// The parts of a text that is a JSON object holding the request's own members and no
// other; none for any other text (an error, another value, a line that asks or searches).
std::optional<RequestParts> read_bare_request(std::string_view text);

Response response_clone(const Response& r);
// A list of inputs of its own: each name and value copied, in order.
std::vector<Input> clone_inputs(const std::vector<Input>& inputs);
Response response_error(std::string_view outcome, std::string message);
Response response_invalid_input(const Capability& cap, std::vector<std::pair<std::string, double>> si,
                                std::string_view message);
Response response_internal_error();
// The capability's refusal of sound inputs it cannot answer: like
// response_invalid_input, but OUT_OF_SCOPE.
Response response_out_of_scope(const Capability& cap, std::vector<std::pair<std::string, double>> si,
                               std::string_view message);
// A computation that went past the largest double: OUT_OF_SCOPE, never SOLVED.
Response response_beyond_range(const Capability& cap, std::vector<std::pair<std::string, double>> si);
// The names an answer tells a part of an output by: the entry at index 1 of
// a list output is "entry 2 of den", the member "2" of an output of named
// values "entry \"2\" of node_voltages".
std::string entry_name(std::string_view output, std::size_t entry);
std::string member_name(std::string_view output, std::string_view member);
// The one rule for an answer below the doubles: an output, or a number of
// one, that is not 0 but lies below the smallest normal double has lost its
// digits there (a procedure hands one it knows is not 0 that way even where
// its double came out 0). Where that output is the one asked for (`asked`,
// or the primary output), or no other output stands beside it, or a 0 does
// (which may be a value its procedure did not hand on as lost; a count's,
// an output the pack marks whole, is exact), or the run
// is not confirmed (`checked` false), the answer is OUT_OF_SCOPE, naming the
// first such output with its unit. Otherwise the other outputs stand: each
// such output is written null, and `note` says which outputs were left out
// and why. None when every number of the outputs is 0 or normal.
std::optional<Response> response_output_below_doubles(const Capability& cap,
                                                      std::vector<std::pair<std::string, Json>>& outputs,
                                                      std::vector<std::pair<std::string, double>>& si,
                                                      const std::optional<std::string>& asked, bool checked,
                                                      std::string& note);
// Whether a self-check's residual lets the answer be shown (never for NaN).
inline bool residual_accepted(double residual) { return residual <= 1e-9; }

std::string kind_unit(const Engine& engine, std::string_view kind);
// A capability's answer texts in one shared block.
std::shared_ptr<const AnswerTexts> answer_texts_of(const Capability& cap);

// An output value that is a finite number, as a float; nullopt for anything else.
std::optional<double> finite_output_number(const Json& value);

std::vector<OutputValue> attach_output_units(const Capability& cap, std::vector<std::pair<std::string, Json>> outputs);

// A numeric input as a run read it: its SI value and the canonical unit of its kind
// (empty for a plain number).
struct NumberUsed {
    std::string name;
    double si = 0.0;
    std::string unit;
};

Response response_solved(const Capability& cap, std::vector<OutputValue> values,
                         std::vector<std::pair<std::string, double>> si, const std::vector<NumberUsed>& numbers,
                         const std::vector<std::pair<std::string, std::string>>& text_values,
                         double residual);

}  // namespace vo
