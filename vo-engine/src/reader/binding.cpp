// The order of the binding steps and the collection of the bound inputs.
#include "binding.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "ask_values.h"
#include "binding_steps.h"
#include "harmless_words.h"
#include "reader_words.h"
#include "vo/coerce.h"
#include "vo/text.h"

namespace vo::ask {

// Runs the steps in a fixed order over two shared objects: `state`, where the binding steps claim
// tokens and hold values, and `reading`, which gathers inputs, needs and doubts. Values are placed
// first, from stated assignments to free numbers and choices, and checked while still in `state`;
// collect_bound_inputs then moves them into `reading`, where the later checks look for them. The
// last steps take out values and keep their units, so they rely on the doubts and needs gathered
// before them.
Reading bind_question_values(const Engine& engine, const AskIndex& index, const Capability& capability,
                             const std::vector<QuestionToken>& tokens, const std::vector<std::string>& wording) {
    Reading reading = new_reading(capability.key);
    BindingState state(tokens.size());
    check_unread_numbers(reading, state, capability, tokens);
    // "x = 5" needs three tokens.
    check_thousands_numbers(reading, state, capability, tokens);
    if (tokens.size() >= 3) bind_stated_assignments(reading, state, engine, capability, index, tokens);
    bind_lists(reading, state, capability, index, tokens);
    bind_numbers(reading, state, engine, capability, index, tokens);
    bind_choices(reading, state, capability, tokens);
    check_value_measures(reading, state, capability, tokens);
    check_stated_gaps(reading, state, capability, index, tokens);
    check_sign_words(reading, state, engine, capability, tokens);
    check_list_units(reading, state, capability, tokens);
    check_complement_terms(reading, state, capability, tokens);
    check_symbol_roles(reading, state, capability, tokens);
    check_parts_placed(reading, capability, tokens);
    // From here on the values are in `reading.inputs` and no longer in `state.bound`, so a step
    // that changes a bound value through `state` has to come earlier.
    collect_bound_inputs(reading, state, engine, capability, index, tokens);
    check_bound_units(reading, engine, capability);
    check_asked_result(reading, capability, tokens, &index);
    check_asked_unit(reading, capability, tokens);
    check_foreign_words(reading, capability, index, tokens);
    check_siblings(reading, engine, capability, index, tokens);
    check_asked_quantity(reading, capability, index.words_of(capability), tokens);
    check_asked_conditions(reading, capability, index, tokens);
    check_asked_reference(reading, capability, tokens);
    check_asked_point(reading, capability, tokens);
    // Added before the emptiness test below, so a doubt from the wording alone is enough to skip
    // check_every_word_read.
    reading.doubts.insert(reading.doubts.end(), wording.begin(), wording.end());
    leave_out_values_of_unread_words(reading, state, engine, capability, index, tokens);
    // Said once: a reading that is doubted already needs no second reason.
    if (reading.doubts.empty()) check_every_word_read(reading, state, engine, capability, index, tokens);
    leave_out_doubted_values(reading, capability);
    // Filled before leave_out_changed_inputs, which is given only the reading and the capability
    // and not the tokens.
    reading.changed = inputs_changed(state, engine, capability, index, tokens);
    leave_out_changed_inputs(reading, capability);
    // Has to follow the steps that leave values out: it passes over every input that still has an
    // entry in `reading.inputs`.
    keep_units_of_left_out_values(reading, state, engine, capability, tokens);
    return reading;
}

namespace {

// The first stated number no step placed whose unit has the input's
// dimensions: "sitting 1 V below zero" for a wave's offset.
std::optional<std::size_t> unplaced_value_of_kind(const BindingState& state, const Engine& engine,
                                                  const InputSpec& input, const std::vector<QuestionToken>& tokens) {
    // An input without a dimension cannot be matched by unit, so no number is offered for it.
    const std::optional<Dims> dims = input_dimension(engine, input);
    if (!dims) return std::nullopt;
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        // Passes over numbers already claimed, digits that belong to a unit, and exponents: in "10
        // ^ 3" the 3 follows "^" and is no value of its own.
        if (tokens[t].kind != TokenKind::Number || state.used[t] || in_unit[t] || (t > 0 && tokens[t - 1].raw == "^"))
            continue;
        const bool placed = std::any_of(state.value_tokens.begin(), state.value_tokens.end(),
                                        [&](const auto& v) { return v.second == t; });
        // A bare number never qualifies. Only dimensions are compared, not kinds, so the first
        // free number in volts fits any input measured in volts.
        const auto unit = read_unit_after(tokens, t);
        if (!placed && unit && unit->unit.dim == *dims) return t;
    }
    return std::nullopt;
}

}  // namespace

// Walks the inputs in the capability's order, and each takes one path: a bound value is moved out,
// a missing required input becomes a need, and a missing optional one is looked for in the
// question's words and then among its unplaced numbers. An optional choice without a value is
// passed over silently.
void collect_bound_inputs(Reading& reading, BindingState& state, const Engine& engine, const Capability& capability,
                          const AskIndex& index, const std::vector<QuestionToken>& tokens) {
    const WordSet said = question_word_set(tokens);
    const float rare = rare_word_threshold(index);
    for (const InputSpec& input : capability.inputs) {
        if (auto it = state.bound.find(input.symbol); it != state.bound.end()) {
            reading.inputs.push_back(Input{input.symbol, std::move(it->second)});
            // The value was just moved from, so its entry goes too and no emptied value stays
            // behind in the map.
            state.bound.erase(it);
        } else if (input.required) {
            reading.needs.push_back(input.symbol);
        } else if (input.type != InputType::Choice) {
            // A word of the capability's own name ("loop" of "closed-loop
            // poles") does not single out the optional input, nor does a
            // letter ("G" of "G(s)"), which is a symbol.
            const std::vector<std::string> name = content_words(capability.name);
            // Set at the first rare word found, so an input gets at most one such doubt and the
            // search by unit below is skipped for it.
            bool mentioned = false;
            for (const std::string& word : content_words(input.meaning)) {
                if (is_dataset_word(word) || !said.contains(word) || text::count_scalars(word) < 2 ||
                    std::find(name.begin(), name.end(), word) != name.end())
                    continue;
                // A word the index does not hold, or one below the rarity threshold, is too weak a
                // sign that this input is meant.
                const auto idf = index.idf.find(word);
                if (idf == index.idf.end() || idf->second < rare) continue;
                reading.doubts.push_back(fmt::format("the question mentions '{}' of the optional input {}, which is not read",
                                                     written_as(tokens, word), input.symbol));
                // A value stated for it that was not placed keeps the form
                // incomplete: its default is not what the question says.
                if (reading.unread > 0) reading.needs.push_back(input.symbol);
                mentioned = true;
                break;
            }
            // A stated value of its kind that no step placed may be its
            // value: the input is needed rather than left at its default.
            if (const auto t = (mentioned || reading.unread == 0)
                                   ? std::nullopt
                                   : unplaced_value_of_kind(state, engine, input, tokens)) {
                // The number is not claimed here. With one unplaced "1 V" and two unmentioned
                // optional inputs in volts, both are doubted and both become needs.
                reading.doubts.push_back(fmt::format("{} may be the optional input {}, which is not read",
                                                     written_value(tokens, unit_tokens(tokens), *t), input.symbol));
                reading.needs.push_back(input.symbol);
            }
        }
    }
}

// Works on inputs that are needed, have a known kind and dimension, and hold no value in the
// reading. The token of the value gives the place to read the unit from.
void keep_units_of_left_out_values(Reading& reading, const BindingState& state, const Engine& engine,
                                   const Capability& capability, const std::vector<QuestionToken>& tokens) {
    auto has = [](const auto& list, const std::string& symbol) {
        return std::find(list.begin(), list.end(), symbol) != list.end();
    };
    for (const InputSpec& input : capability.inputs) {
        const auto kind = engine.kinds.find(input.kind);
        if (!has(reading.needs, input.symbol) || kind == engine.kinds.end() || !input_dimension(engine, input) ||
            std::any_of(reading.inputs.begin(), reading.inputs.end(),
                        [&](const Input& in) { return in.name == input.symbol; }))
            continue;
        std::optional<std::size_t> at;
        // `value_tokens` still has the place of a value after collect_bound_inputs has emptied
        // `bound`. A placed value is preferred, and the token of an unread one is used only when
        // there is none.
        if (const auto bound = state.value_tokens.find(input.symbol); bound != state.value_tokens.end())
            at = bound->second;
        else if (const auto unread = state.unread_value_tokens.find(input.symbol);
                 unread != state.unread_value_tokens.end())
            at = unread->second;
        if (!at) continue;
        const std::optional<UnitReading> unit = read_unit_after(tokens, *at);
        // Nothing is kept when no unit follows, when a second unit follows the first, or when
        // refuse_unit objects to the unit for this kind.
        if (!unit || second_unit_after(tokens, *at, *unit) ||
            refuse_unit(engine, input.symbol, kind->second, unit->unit, unit->text))
            continue;
        // The unit is stored as its text, paired with the symbol; the number itself is not carried
        // along.
        reading.units.emplace_back(input.symbol, unit->text);
    }
}

}  // namespace vo::ask
