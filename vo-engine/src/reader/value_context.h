#pragma once
// Internal: how the words written around a value tie it to an input. The
// type classes of inputs with the walk over the unbound ones, the weighted
// words near a value, the score of those words against an input's words, and
// the one-to-one assignment that takes a pair only when it clearly beats its
// rivals. Pure functions; scores are 32-bit floats.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search_words.h"
#include "vo/json.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::ask {

using BoundInputs = std::unordered_map<std::string, InputValue>;

// Number: "number", "integer" or no type; choice: "choice"; list: "vector",
// "matrix", "edges". "boolean" and "text" are in no class.
bool is_number_input(const InputSpec& input);
bool is_choice_input(const InputSpec& input);
bool is_list_input(const InputSpec& input);
// A count (of turns, of bits) is whole: it is never given in percent.
bool counts_items(const InputSpec& input);

// The next input of the class from `position` on whose symbol is not bound;
// `position` moves past it. Null once the inputs run out.
const InputSpec* next_unbound_number_input(const std::vector<InputSpec>& inputs, std::size_t& position,
                                           const BoundInputs& bound);
const InputSpec* next_unbound_choice_input(const std::vector<InputSpec>& inputs, std::size_t& position,
                                           const BoundInputs& bound);
const InputSpec* next_unbound_list_input(const std::vector<InputSpec>& inputs, std::size_t& position,
                                         const BoundInputs& bound);

struct NearWord {
    std::string word;  // normalised, never a stop word
    float weight;      // falls with the distance from the value
};

// Up to six words before the value and three after it, nearest first on each
// side, before-words first. `extra` tokens after the value's first belong to
// it (its unit). A value index beyond the tokens is a defect.
std::vector<NearWord> words_near_value(const std::vector<QuestionToken>& tokens, std::size_t value_index,
                                       std::size_t extra);

using FactorMap = std::unordered_map<std::string, float>;

// Each word of the set counted once, at its first occurrence, weighted by its
// factor (at least 0.5) when the map has one.
float near_word_score(const std::vector<NearWord>& near, const WordSet& words, const FactorMap& factors);

using ScoreMatrix = std::vector<std::vector<float>>;  // rows: values, columns: inputs

struct Assignment {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (row, column), in the order taken
    std::vector<std::size_t> rows_left;                      // ascending
    std::vector<std::size_t> columns_left;                   // ascending
};

// Greedy, best score first; a pair is taken only when `margin` times every
// other score of its row and of its column stays at or below it. A row of
// another length than the first is a defect.
Assignment assign_values_to_inputs(const ScoreMatrix& scores, float margin);

// 0 for anything but an array; an array is 1 deeper than its first element.
std::size_t list_depth(const Json& value);

}  // namespace vo::ask
