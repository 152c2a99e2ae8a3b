/*
 * Builds up a reading and withdraws the values it cannot vouch for. Doubting works in two steps:
 * symbols are first collected in the reading's doubted list, then one pass removes their values
 * and marks them as needed. The remaining functions derive words, a threshold and dimensions for
 * matching.
 */
#include "reading.h"

#include <algorithm>
#include <cmath>

#include "reader_words.h"
#include "search_index.h"

namespace vo::ask {

Reading new_reading(std::string key) {
    Reading reading;
    reading.key = std::move(key);
    return reading;
}

// The value itself stays in the inputs until leave_out_doubted_values runs.
void doubt_value(Reading& reading, const std::string& input, std::string doubt) {
    reading.doubts.push_back(std::move(doubt));
    reading.doubted.push_back(input);
}

void leave_out_doubted_values(Reading& reading, const Capability& capability) {
    auto doubted = [&](const std::string& symbol) {
        return std::find(reading.doubted.begin(), reading.doubted.end(), symbol) != reading.doubted.end();
    };
    std::erase_if(reading.inputs, [&](const Input& in) { return doubted(in.name); });
    // The needs keep the capability's input order. An optional input left
    // out is needed too: its default is not the value the question states.
    std::vector<std::string> needs;
    // Rebuilding from the capability's list also drops duplicates and any need that is not one of
    // its inputs.
    for (const InputSpec& input : capability.inputs) {
        const bool needed = std::find(reading.needs.begin(), reading.needs.end(), input.symbol) != reading.needs.end();
        if (needed || doubted(input.symbol)) needs.push_back(input.symbol);
    }
    reading.needs = std::move(needs);
}

// Must run after completeness can be judged, since a complete reading keeps its values.
void leave_out_changed_inputs(Reading& reading, const Capability& capability) {
    if (reading.complete() || reading.changed.empty()) return;
    reading.doubted.insert(reading.doubted.end(), reading.changed.begin(), reading.changed.end());
    leave_out_doubted_values(reading, capability);
}

WordSet question_word_set(const std::vector<QuestionToken>& tokens) {
    WordSet set;
    for (const std::string& word : question_words(tokens)) word_set_insert(set, normalize_word(word));
    return set;
}

// Grows with the index: 0 for no entries, ln 3 or about 1.10 for 30.
float rare_word_threshold(const AskIndex& index) {
    const float n = static_cast<float>(index.entries.size());
    return std::log(n / 15.0f + 1.0f);
}

std::optional<Dims> input_dimension(const Engine& engine, const InputSpec& input) {
    const auto it = engine.kinds.find(input.kind);
    if (it == engine.kinds.end()) return std::nullopt;
    const Dims& dim = it->second.dim;
    // A dimensionless kind gives none, just like an unknown kind.
    if (std::all_of(dim.begin(), dim.end(), [](const Frac& f) { return f.num == 0; })) return std::nullopt;
    return dim;
}

}  // namespace vo::ask
