// Values written as "symbol = value" or "symbol: value": bound outright to the
// input of that symbol before any other step looks at the question.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ask_values.h"
#include "binding_steps.h"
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
            if (input.type != "choice" && input.type != "text") return std::nullopt;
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
            if (input.type.empty() || input.type == "number" || input.type == "integer") return std::nullopt;
            std::optional<Json> list = read_number_list(token.raw);
            if (!list) return std::nullopt;
            return InputValue::json(std::move(*list));
        }
        case TokenKind::Symbol: break;
    }
    return std::nullopt;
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
        if (state.bound.contains(input.symbol))
            reading.doubts.push_back(fmt::format("{} is given twice", input.symbol));
        state.bound.insert_or_assign(input.symbol, std::move(*value));
        state.used[i] = 1;
        state.used[i + 1] = 1;
        state.used[j] = 1;
    }
}

}  // namespace vo::ask
