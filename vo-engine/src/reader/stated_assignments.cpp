// Values written as "symbol = value" or "symbol: value": bound outright to the
// input of that symbol before any other step looks at the question.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ask_values.h"
#include "binding_steps.h"
#include "reader_words.h"
#include "reading.h"
#include "search_index.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

bool is_assignment_sign(const QuestionToken& token) {
    return token.kind == TokenKind::Symbol && (token.raw == "=" || token.raw == ":");
}

// A word value stands alone when nothing, a stop mark or "and" follows it.
bool ends_word_value(const std::vector<QuestionToken>& tokens, std::size_t next) {
    if (next >= tokens.size()) return true;
    const QuestionToken& t = tokens[next];
    if (t.raw == "!" || t.raw == "," || t.raw == "." || t.raw == ";" || t.raw == "?") return true;
    return t.kind == TokenKind::Word && t.text == "and";
}

// The value of the statement whose value starts at token j, or none (with a
// doubt when the statement is written in a way the reader does not take).
std::optional<InputValue> stated_value(Reading& reading, BindingState& state, const Engine& engine,
                                       const InputSpec& input, const std::vector<QuestionToken>& tokens,
                                       std::size_t j) {
    const QuestionToken& token = tokens[j];
    switch (token.kind) {
        case TokenKind::Word:
            if (input.type != InputType::Choice && input.type != InputType::Text) return std::nullopt;
            if (ends_word_value(tokens, j + 1)) return InputValue::text(token.raw);
            reading.doubts.push_back(
                fmt::format("{} is written as an expression this reader does not read", input.symbol));
            return std::nullopt;
        case TokenKind::Number: {
            if (!is_number_input(input)) return std::nullopt;
            const std::optional<Dims> dims = input_dimension(engine, input);
            const std::optional<UnitReading> unit = read_unit_after(tokens, j);
            if (dims) {
                if (unit && unit->unit.dim == *dims) {
                    for (std::size_t k = 1; k <= unit->tokens; ++k) state.used[j + k] = 1;
                    return InputValue::text(fmt::format("{} {}", token.raw, unit->text));
                }
                reading.doubts.push_back(fmt::format("{} needs a unit of its kind", input.symbol));
                return std::nullopt;
            }
            if (unit && !is_dimensionless(unit->unit)) {
                reading.doubts.push_back(
                    fmt::format("{} is a pure number, but a unit is written after it", input.symbol));
                return std::nullopt;
            }
            double x = token.value;
            if (j + 1 < tokens.size() && tokens[j + 1].raw == "%") {
                state.used[j + 1] = 1;
                x = x / 100.0;
            }
            // An integer input gets the float too: the engine's coercion decides.
            return number_as_written(x, token);
        }
        case TokenKind::Group: {
            if (input.type == InputType::Number || input.type == InputType::Integer) return std::nullopt;
            std::optional<Json> list = read_number_list(token.raw);
            if (!list) return std::nullopt;
            return InputValue::json(std::move(*list));
        }
        case TokenKind::Symbol: break;
    }
    return std::nullopt;
}

// The word of the question, as written, whose normalised piece is `word`,
// nearest before token i first, else the first in the question.
std::string written_near(const std::vector<QuestionToken>& tokens, std::size_t i, const std::string& word) {
    for (std::size_t k = i; k-- > 0;)
        if (auto written = piece_as_written(tokens[k], word)) return std::move(*written);
    return written_as(tokens, word);
}

// The words written right before a statement's symbol, back to the first
// stop word or mark: "the top resistor R2" gives "resistor" and "top".
std::vector<NearWord> role_words(const std::vector<QuestionToken>& tokens, std::size_t i) {
    constexpr std::size_t kMaxRoleWords = 3;
    std::vector<NearWord> words;
    for (std::size_t k = i; k-- > 0 && words.size() < kMaxRoleWords;) {
        if (tokens[k].kind != TokenKind::Word) break;
        const std::vector<std::string> pieces = question_words({tokens[k]});
        if (pieces.empty() || is_stop_word(normalize_word(pieces.front()))) break;
        for (const std::string& piece : pieces)
            if (std::string w = normalize_word(piece); !is_stop_word(w)) words.push_back(NearWord{std::move(w), 1.0f});
    }
    return words;
}

// A statement binds outright, so the words written right before its symbol
// must not describe another input of its kind better: "the top resistor
// R2 = 10 kohm" names R2 but describes R1. Words of the capability's name
// describe the whole circuit and say nothing of one input.
void check_stated_role(Reading& reading, const Capability& capability, const AskIndex& index,
                       const std::vector<QuestionToken>& tokens, std::size_t i, const InputSpec& named) {
    std::vector<NearWord> near = role_words(tokens, i);
    const std::vector<std::string> name = content_words(capability.name);
    std::erase_if(near, [&](const NearWord& w) { return std::find(name.begin(), name.end(), w.word) != name.end(); });
    if (near.empty()) return;
    const WordSet own = input_word_set(named);
    float best = near_word_score(near, own, index.idf);
    const InputSpec* better = nullptr;
    WordSet better_words;
    for (const InputSpec& input : capability.inputs) {
        if (&input == &named || input.type != named.type) continue;
        WordSet words = input_word_set(input);
        const float score = near_word_score(near, words, index.idf);
        if (score > best) {
            best = score;
            better = &input;
            better_words = std::move(words);
        }
    }
    if (!better) return;
    for (const NearWord& w : near)
        if (better_words.contains(w.word) && !own.contains(w.word)) {
            reading.doubts.push_back(fmt::format("the word '{}' next to {} describes {}",
                                                 written_near(tokens, i, w.word), named.symbol, better->symbol));
            return;
        }
}

}  // namespace

InputValue number_as_written(double value, const QuestionToken& token) {
    if (std::isfinite(value)) return InputValue::floating(value);
    return InputValue::text(token.raw);
}

void bind_stated_assignments(Reading& reading, BindingState& state, const Engine& engine,
                             const Capability& capability, const AskIndex& index,
                             const std::vector<QuestionToken>& tokens) {
    const std::size_t n = tokens.size();
    if (n < 3) return;
    std::vector<std::string> lowered;
    lowered.reserve(capability.inputs.size());
    for (const InputSpec& input : capability.inputs) lowered.push_back(text::to_lower(input.symbol));

    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (tokens[i].kind != TokenKind::Word || !is_assignment_sign(tokens[i + 1])) continue;
        const std::size_t j = i + 2;
        const auto named = std::find(lowered.begin(), lowered.end(), tokens[i].text);
        if (named == lowered.end()) {
            // Another capability's symbol: its value is taken, and not read here.
            const bool number_or_list = tokens[j].kind == TokenKind::Number || tokens[j].kind == TokenKind::Group;
            if (number_or_list && index.input_symbols.contains(tokens[i].text)) {
                state.used[j] = 1;
                ++reading.unread;
            }
            continue;
        }
        const InputSpec& input = capability.inputs[static_cast<std::size_t>(named - lowered.begin())];
        std::optional<InputValue> value = stated_value(reading, state, engine, input, tokens, j);
        if (!value) continue;
        check_stated_role(reading, capability, index, tokens, i, input);
        if (state.bound.contains(input.symbol))
            reading.doubts.push_back(fmt::format("{} is given twice", input.symbol));
        state.bound.insert_or_assign(input.symbol, std::move(*value));
        state.used[i] = 1;
        state.used[i + 1] = 1;
        state.used[j] = 1;
    }
}

}  // namespace vo::ask
