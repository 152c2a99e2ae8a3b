#pragma once
// Internal: one reading of a question with one capability, the working state
// that the binding steps share, and the small helpers several steps use.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search_words.h"
#include "vo/records.h"
#include "vo/response.h"
#include "vo/units.h"

namespace vo::ask {

struct AskIndex;

struct Reading {
    std::string key;
    std::vector<Input> inputs;       // bound inputs, in the capability's input order
    std::vector<std::string> needs;  // required inputs without a value
    std::vector<std::string> doubts;
    std::vector<std::string> doubted;  // inputs whose value's unit, role or meaning a doubt is about
    std::vector<std::string> changed;  // inputs a word of the question changes ("if R2 is shorted")
    // The unit the question writes for a value left out, by input: a declined
    // form keeps it in that input's unit box.
    std::vector<std::pair<std::string, std::string>> units;
    std::optional<std::string> target;
    std::vector<std::string> results;  // the results asked together, when there is no one target
    std::uint64_t unread = 0;        // values of the question this reading does not take
    float score = 0.0f;
    float fit = 0.0f;

    bool complete() const { return needs.empty() && doubts.empty() && unread == 0; }
};

// Starts with the key alone: complete until a step adds a need, a doubt or an unread value.
Reading new_reading(std::string key);

// A doubt about the value read for one input: its unit, its role or what it
// means. Such a value is not handed on with a declined reading.
void doubt_value(Reading& reading, const std::string& input, std::string doubt);

// A declined reading fills the form only with the values it read in full: a
// doubted value is left out, and its input is needed, optional or not.
void leave_out_doubted_values(Reading& reading, const Capability& capability);

// A declined reading also leaves out the inputs that a word of the question
// changes: their values describe the circuit before the change.
void leave_out_changed_inputs(Reading& reading, const Capability& capability);

// What the binding steps of one question and one capability share.
struct BindingState {
    std::vector<std::uint8_t> used;                     // per token: taken as (part of) a value
    std::unordered_map<std::string, InputValue> bound;  // by input symbol; binding again replaces
    // The list input each list written in the question went to, by the list's
    // last token (a bracketed list, or the last number of a run).
    std::map<std::size_t, std::string> list_inputs;
    // The token of the number each number input took, by input symbol.
    std::map<std::string, std::size_t> value_tokens;
    // The last token of a value a statement gives an input but that is not
    // read ("R2 = ２ kohm"), by input symbol.
    std::map<std::string, std::size_t> unread_value_tokens;

    explicit BindingState(std::size_t token_count) : used(token_count, 0) {}
};

// Every word of the question, split at "-", apostrophes removed, normalised.
WordSet question_word_set(const std::vector<QuestionToken>& tokens);

// A word whose idf reaches this is held by at most about 15 capabilities.
// Computed in 32 bits, like the idf values it is compared with.
float rare_word_threshold(const AskIndex& index);

// The exponents of the input's kind; none when the kind is unknown or dimensionless.
std::optional<Dims> input_dimension(const Engine& engine, const InputSpec& input);

}  // namespace vo::ask
