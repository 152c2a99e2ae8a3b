// Lists written in the question, bracketed or as runs of numbers joined by
// commas and "and", given to the vector, matrix and edges inputs: by the words
// before each list when several lists meet several list inputs, else in order.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "ask_values.h"
#include "binding_steps.h"
#include "harmless_words.h"
#include "reader_words.h"
#include "reading.h"
#include "search_index.h"
#include "vo/text.h"
#include "vo/units.h"

namespace vo::ask {
namespace {

struct ListCandidate {
    std::size_t token;  // the group, or the first number of a run
    Json value;
    std::size_t last;  // the group, or the last number of the run
};

constexpr std::size_t kMinRun = 3;
constexpr std::size_t kMinUnitRun = 2;
constexpr std::size_t kMaxRun = kMaxListElements;
constexpr float kListMargin = 1.25f;

bool fits(const InputSpec& input, const Json& value) {
    const std::size_t depth = list_depth(value);
    if (input.type == InputType::Vector) return depth == 1;
    return (input.type == InputType::Matrix || input.type == InputType::Edges) && depth == 2;
}

bool is_unused(const BindingState& state, std::size_t k) { return state.used[k] == 0; }

void bind_list(BindingState& state, const ListCandidate& list, const InputSpec& input) {
    state.bound.insert_or_assign(input.symbol, InputValue::json(list.value));
    state.list_inputs.insert_or_assign(list.last, input.symbol);
}

// The positions of the numbers of the run that starts at w (one at least).
// A run whose first number has a unit written after it ("15 nF and 33 nF")
// holds only numbers with that same unit after each.
std::vector<std::size_t> read_run(const BindingState& state, const std::vector<QuestionToken>& tokens, std::size_t w) {
    const std::size_t n = tokens.size();
    const std::optional<UnitReading> unit = read_unit_after(tokens, w);
    // The token after number k and its unit; none when k lacks the run's unit.
    auto after = [&](std::size_t k) -> std::optional<std::size_t> {
        if (!unit) return k + 1;
        const std::optional<UnitReading> own = read_unit_after(tokens, k);
        if (!own || own->text != unit->text) return std::nullopt;
        return k + 1 + own->tokens;
    };
    std::vector<std::size_t> run{w};
    for (std::size_t c = w;;) {
        std::size_t k = *after(c);
        bool joined = false;
        if (k < n && tokens[k].raw == ",") {
            ++k;
            joined = true;
        }
        bool after_and = false;
        if (k < n && tokens[k].text == "and") {
            ++k;
            joined = true;
            after_and = true;
            // "10, 22 and 47, ..." : a comma after the number that follows "and" ends the run before it.
            if (const auto next = k < n ? after(k) : std::nullopt; next && *next < n && tokens[*next].raw == ",") break;
        }
        if (!joined || k >= n || tokens[k].kind != TokenKind::Number || !is_unused(state, k) || !after(k)) break;
        if (run.size() == kMaxRun) break;
        run.push_back(k);
        if (after_and) break;
        c = k;
    }
    return run;
}

Json run_value(const std::vector<QuestionToken>& tokens, const std::vector<std::size_t>& run) {
    Json::Array items;
    items.reserve(run.size());
    for (std::size_t k : run) {
        const InputValue v = number_as_written(tokens[k].value, tokens[k]);
        items.push_back(v.is_float() ? Json::number(v.as_float()) : Json::string(v.as_text()));
    }
    return Json::array(std::move(items));
}

std::vector<ListCandidate> find_candidates(Reading& reading, BindingState& state, const Capability& capability,
                                           const std::vector<QuestionToken>& tokens) {
    const bool has_list_input = std::any_of(capability.inputs.begin(), capability.inputs.end(), is_list_input);
    const auto pairs_written = std::count_if(tokens.begin(), tokens.end(), [](const QuestionToken& t) {
        return t.kind == TokenKind::Group && t.raw.starts_with("(");
    });
    std::vector<ListCandidate> candidates;
    for (std::size_t w = 0; w < tokens.size();) {
        const QuestionToken& token = tokens[w];
        if (token.kind == TokenKind::Group && is_unused(state, w)) {
            if (token.raw.starts_with("(") && pairs_written >= 2)
                reading.doubts.push_back("points written as pairs are read only by a documented form");
            if (std::optional<Json> list = read_number_list(token.raw))
                candidates.push_back(ListCandidate{w, std::move(*list), w});
            else
                reading.doubts.push_back("a list that is not a list of numbers");
            state.used[w] = 1;
            ++w;
            continue;
        }
        if (token.kind == TokenKind::Number && is_unused(state, w) && has_list_input) {
            const std::vector<std::size_t> run = read_run(state, tokens, w);
            // A unit written after every number says the numbers are alike, two being a list already.
            if (run.size() >= (read_unit_after(tokens, w) ? kMinUnitRun : kMinRun)) {
                candidates.push_back(ListCandidate{w, run_value(tokens, run), run.back()});
                for (std::size_t k : run) state.used[k] = 1;
                w = run.back() + 1;
                continue;
            }
        }
        ++w;
    }
    return candidates;
}

// Pairs lists with list inputs by the words before each list; true when every
// list was paired. Otherwise nothing is bound.
bool assign_by_words(Reading& reading, BindingState& state, const AskIndex& index,
                     const std::vector<QuestionToken>& tokens, const std::vector<ListCandidate>& candidates,
                     const std::vector<const InputSpec*>& inputs) {
    std::vector<WordSet> words;
    words.reserve(inputs.size());
    for (const InputSpec* input : inputs) words.push_back(input_word_set(*input));
    ScoreMatrix scores(candidates.size(), std::vector<float>(inputs.size(), 0.0f));
    bool any_score = false;
    for (std::size_t r = 0; r < candidates.size(); ++r) {
        const std::vector<NearWord> near = words_near_value(tokens, candidates[r].token, 0);
        for (std::size_t c = 0; c < inputs.size(); ++c) {
            if (!fits(*inputs[c], candidates[r].value)) continue;
            scores[r][c] = near_word_score(near, words[c], index.idf);
            any_score = any_score || scores[r][c] > 0.0f;
        }
    }
    const Assignment a = assign_values_to_inputs(scores, kListMargin);
    if (a.rows_left.empty() && a.pairs.size() == candidates.size()) {
        for (const auto& [r, c] : a.pairs) bind_list(state, candidates[r], *inputs[c]);
        return true;
    }
    if (any_score) reading.doubts.push_back("which list is which is not clear from the words before them");
    return false;
}

// The list input that the word right before a list names, past a joining
// "=", ":", "of" or "is": its symbol ("den = 1, 2, 0") or a word of its
// meaning that no other list input's meaning has ("denominator 1, 3, 0").
const InputSpec* named_list_input(const std::vector<QuestionToken>& tokens, const ListCandidate& candidate,
                                  const Capability& capability) {
    std::size_t k = candidate.token;
    if (k > 0 && (tokens[k - 1].text == "=" || tokens[k - 1].text == ":" || tokens[k - 1].text == "of" ||
                  tokens[k - 1].text == "is"))
        --k;
    if (k == 0 || tokens[k - 1].kind != TokenKind::Word) return nullptr;
    const std::string& word = tokens[k - 1].text;
    const InputSpec* named = nullptr;
    for (const InputSpec& input : capability.inputs) {
        if (!is_list_input(input)) continue;
        if (text::to_lower(input.symbol) == word) return &input;
        if (!input_word_set(input).contains(normalize_word(word))) continue;
        if (named) return nullptr;
        named = &input;
    }
    return named;
}

// Each list to the next list input it fits; an optional input it does not fit
// is passed over, a required one keeps its place for the next list. A list
// whose words name another list input goes to that one or stays unplaced:
// "num = 4, den = 1, 2, 0" gives no numerator.
void place_by_order(Reading& reading, BindingState& state, const Capability& capability,
                    const std::vector<QuestionToken>& tokens, std::vector<ListCandidate> candidates,
                    std::vector<const InputSpec*> inputs) {
    std::erase_if(candidates, [&](const ListCandidate& candidate) {
        const InputSpec* named = named_list_input(tokens, candidate, capability);
        if (!named) return false;
        const auto open = std::find(inputs.begin(), inputs.end(), named);
        if (open != inputs.end() && fits(*named, candidate.value)) {
            bind_list(state, candidate, *named);
            inputs.erase(open);
        } else {
            ++reading.unread;
        }
        return true;
    });
    std::size_t p = 0;
    for (const ListCandidate& candidate : candidates) {
        bool placed = false;
        while (p < inputs.size()) {
            const InputSpec& input = *inputs[p];
            if (fits(input, candidate.value)) {
                bind_list(state, candidate, input);
                ++p;
                placed = true;
                break;
            }
            if (input.required) break;
            ++p;
        }
        if (!placed) ++reading.unread;
    }
}

// Whether the list input's meaning names the unit written after its list, as
// in "the resistance values in ohms" or "all in one unit (F, mF, uF ...)":
// only then are the list's numbers in that unit as they stand.
bool meaning_names_unit(const InputSpec& input, std::string_view unit) {
    // A symbol without a prefix is also named by its unit's name: "V" by "in volts".
    const auto symbol = unit_symbol(unit);
    auto names = [&](std::string_view word, std::string_view name) {
        return word == name || (word.size() == name.size() + 1 && word.starts_with(name) && word.ends_with('s'));
    };
    const std::string_view meaning = input.meaning;
    for (std::size_t from = 0; from < meaning.size();) {
        const std::size_t end = std::min(meaning.find_first_of(" ,;:()'\".", from), meaning.size());
        const std::string_view word = meaning.substr(from, end - from);
        if (names(word, unit) || (symbol && names(word, symbol->name))) return true;
        from = end + 1;
    }
    return false;
}

// What says that the rows a question lists are those where the function is
// 0: "maxterms", a product sign ("ΠM(1, 3)", "∏(1, 3)", "PI M(1, 3)", "POS"),
// "zeros", "false", or "F = 0 for". Gives the words as written.
std::optional<std::string> complement_terms_said(const std::vector<QuestionToken>& tokens) {
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const QuestionToken& t = tokens[k];
        const bool next_glued = k + 1 < tokens.size() && !tokens[k + 1].space_before;
        if (t.raw == "\u220F" || t.text.starts_with("\u03C0")) return t.typed;
        if (t.kind == TokenKind::Number && t.value == 0.0 && k > 0 && k + 1 < tokens.size()) {
            const std::string& before = tokens[k - 1].text;
            const std::string& after = tokens[k + 1].text;
            if ((before == "=" || before == "is" || before == "equals") &&
                (after == "for" || after == "at" || after == "on" || after == "in" || after == "when"))
                return tokens[k - 1].typed + " " + t.typed + " " + tokens[k + 1].typed;
        }
        if (t.kind != TokenKind::Word) continue;
        if (t.text == "pi" && k + 1 < tokens.size() &&
            (tokens[k + 1].text == "m" || (next_glued && tokens[k + 1].kind == TokenKind::Group)))
            return t.typed;
        for (std::string_view piece : dash_pieces(t.text)) {
            const std::string word = normalize_word(piece);
            if (word == "maxterm" || word == "pos" || word == "zero" || word == "zeroe" || word == "false")
                return t.typed;
        }
    }
    return std::nullopt;
}

}  // namespace

void check_complement_terms(Reading& reading, const BindingState& state, const Capability& capability,
                            const std::vector<QuestionToken>& tokens) {
    for (const InputSpec& input : capability.inputs) {
        const std::vector<std::string> meaning = content_words(input.meaning);
        const bool minterms = std::find(meaning.begin(), meaning.end(), "minterm") != meaning.end();
        if (!minterms || !state.bound.contains(input.symbol)) continue;
        if (const auto said = complement_terms_said(tokens)) {
            doubt_value(reading, input.symbol,
                        fmt::format("{} is {}, but the question gives the rows where the function is 0 ('{}')",
                                    input.symbol, the_meaning(input.meaning), *said));
            return;
        }
    }
}

void check_list_units(Reading& reading, const BindingState& state, const Capability& capability,
                      const std::vector<QuestionToken>& tokens) {
    // A unit's symbol ("mS") or its name spelled out ("millisiemens") at token k.
    auto unit_at = [&](std::size_t k) -> std::optional<std::string> {
        if (k >= tokens.size() || state.used[k]) return std::nullopt;
        if (tokens[k].kind == TokenKind::Word && unit_named_by_word(tokens[k].text)) return tokens[k].raw;
        if (k > 0)
            if (const auto symbol_read = read_unit_after(tokens, k - 1)) return symbol_read->text;
        return std::nullopt;
    };
    for (const auto& [last, symbol] : state.list_inputs) {
        // Right after the list ("[1, 2] mS"), after "in" ("1.2, 3.3 and 5.6 in
        // kilohms"), or said before the list ("the matrix in millisiemens, [[...]]").
        std::optional<std::string> unit = unit_at(last + 1);
        const bool after = unit.has_value();
        if (!unit && last + 1 < tokens.size() && tokens[last + 1].text == "in") unit = unit_at(last + 2);
        if (!unit && tokens[last].kind == TokenKind::Group) {
            std::size_t k = last;
            if (k > 0 && tokens[k - 1].raw == ",") --k;
            if (k >= 2 && tokens[k - 2].text == "in") unit = unit_at(k - 1);
        }
        if (!unit) continue;
        const auto input = std::find_if(capability.inputs.begin(), capability.inputs.end(),
                                        [&](const InputSpec& in) { return in.symbol == symbol; });
        if (input == capability.inputs.end() || meaning_names_unit(*input, *unit)) continue;
        doubt_value(reading, symbol,
                    after ? fmt::format("{} is {}, but '{}' is written after its numbers", symbol,
                                        the_meaning(input->meaning), *unit)
                          : fmt::format("{} is {}, but its numbers are given in '{}'", symbol,
                                        the_meaning(input->meaning), *unit));
    }
}

void bind_lists(Reading& reading, BindingState& state, const Capability& capability, const AskIndex& index,
                const std::vector<QuestionToken>& tokens) {
    const std::vector<ListCandidate> candidates = find_candidates(reading, state, capability, tokens);
    std::vector<const InputSpec*> inputs;
    std::size_t position = 0;
    while (const InputSpec* input = next_unbound_list_input(capability.inputs, position, state.bound))
        inputs.push_back(input);
    if (candidates.size() >= 2 && inputs.size() >= 2 &&
        assign_by_words(reading, state, index, tokens, candidates, inputs))
        return;
    place_by_order(reading, state, capability, tokens, candidates, inputs);
}

}  // namespace vo::ask
