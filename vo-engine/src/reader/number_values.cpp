// The numbers left free by the earlier steps, given to the number and integer
// inputs: a unit must suit the input's kind, the words around each number
// decide among the suitable pairs, and one leftover number may still fill the
// one required input left when nothing speaks against it.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "ask_values.h"
#include "binding_steps.h"
#include "reader_words.h"
#include "reading.h"
#include "search_index.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

constexpr float kNumberMargin = 1.5f;

struct FreeNumber {
    std::size_t token;
    std::optional<UnitReading> unit;
    bool percent;
    std::vector<NearWord> near;
    bool unit_free;      // no unit, or a dimensionless one
    bool in_expression;  // part of a written expression, never one input's value
    bool in_reason;      // in a reason clause: a limit or a fact, not the input's value
};

struct NumberInput {
    const InputSpec* spec;
    std::optional<Dims> dims;  // none: dimensionless
    WordSet words;
};

// Signs that join the tokens on both sides into one written expression.
bool joins_expression(const QuestionToken& token) {
    return token.kind == TokenKind::Symbol &&
           std::string_view("+-*/^()'|&!~\u2220").find(token.raw) != std::string_view::npos;
}

bool is_single_capital(const QuestionToken& token) {
    return token.kind == TokenKind::Word && token.raw.size() == 1 && token.raw[0] >= 'A' && token.raw[0] <= 'Z';
}

// Per token: 1 for a number inside a written expression that the number step
// must never take apart: a transfer function in s or z ("G(s) = 5/(s(s+4))"),
// a phasor in angle notation ("240∠0°"), a Boolean expression ("A·B + 1") or
// a netlist element ("R1 1 2 100"). Its numbers describe the expression, not
// one input each.
std::vector<std::uint8_t> expression_numbers(const std::vector<QuestionToken>& tokens) {
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    std::vector<std::uint8_t> inside(tokens.size(), 0);
    std::size_t start = 0;
    while (start < tokens.size()) {
        std::size_t end = start + 1;
        while (end < tokens.size() && (!tokens[end].space_before || joins_expression(tokens[end]) ||
                                       joins_expression(tokens[end - 1])))
            ++end;
        bool sign = false, variable = false, angle = false;
        std::size_t capitals = 0;
        for (std::size_t k = start; k < end; ++k) {
            const QuestionToken& t = tokens[k];
            sign = sign || joins_expression(t);
            angle = angle || t.raw == "\u2220";
            // "π/3" is a number written with pi, not the number 3.
            variable = variable || (t.kind == TokenKind::Word && !in_unit[k] &&
                                    (t.text == "s" || t.text == "z" || t.text == "\u03C0" || t.text == "pi"));
            if (is_single_capital(t)) ++capitals;
        }
        if (angle || (sign && (variable || capitals >= 2)))
            for (std::size_t k = start; k < end; ++k)
                if (tokens[k].kind == TokenKind::Number) inside[k] = 1;
        start = end;
    }
    // A netlist element: its name, two nodes and its value.
    for (std::size_t k = 0; k + 3 < tokens.size(); ++k) {
        const std::string_view name = tokens[k].text;
        if (tokens[k].kind != TokenKind::Word || std::string_view("rvi").find(name[0]) == std::string_view::npos ||
            is_stop_word(name))
            continue;
        if (tokens[k + 1].kind == TokenKind::Number && tokens[k + 2].kind == TokenKind::Number &&
            tokens[k + 3].kind == TokenKind::Number)
            inside[k + 1] = inside[k + 2] = inside[k + 3] = 1;
    }
    return inside;
}

// Per token: 1 inside a reason clause, from "because" anywhere or "since"
// opening a sentence to the next comma or sentence end: "Because the ADC
// input tolerates only 3.3 V, ..." gives a limit, not the input's value.
std::vector<std::uint8_t> reason_clauses(const std::vector<QuestionToken>& tokens) {
    std::vector<std::uint8_t> inside(tokens.size(), 0);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const bool opens = tokens[k].kind == TokenKind::Word &&
                           (tokens[k].text == "because" ||
                            (tokens[k].text == "since" && (k == 0 || is_sentence_end_mark(tokens[k - 1]))));
        if (!opens) continue;
        for (; k < tokens.size() && tokens[k].raw != "," && !is_sentence_end_mark(tokens[k]); ++k) inside[k] = 1;
    }
    return inside;
}

// Value minus its truncation is exactly 0; NaN and infinities are not whole.
bool is_whole(double value) { return value - std::trunc(value) == 0.0; }

std::vector<FreeNumber> free_numbers(const BindingState& state, const std::vector<QuestionToken>& tokens) {
    const std::vector<std::uint8_t> inside = expression_numbers(tokens);
    const std::vector<std::uint8_t> reason = reason_clauses(tokens);
    std::vector<FreeNumber> out;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].kind != TokenKind::Number || state.used[t]) continue;
        if (t > 0 && tokens[t - 1].raw == "^") continue;  // an exponent, not a value
        FreeNumber number{t,     read_unit_after(tokens, t), is_percent_after(tokens, t + 1), {},
                          false, inside[t] != 0,             reason[t] != 0};
        const std::size_t extra = number.percent ? 1 : number.unit ? number.unit->tokens : 0;
        number.near = words_near_value(tokens, t, extra);
        number.unit_free = !number.unit || is_dimensionless(number.unit->unit);
        out.push_back(std::move(number));
    }
    return out;
}

bool eligible(const FreeNumber& number, const NumberInput& input, const std::vector<QuestionToken>& tokens) {
    if (number.in_expression || number.in_reason) return false;
    const bool unit_fits = input.dims ? number.unit && number.unit->unit.dim == *input.dims : number.unit_free;
    if (!unit_fits) return false;
    if (number.percent && counts_items(*input.spec)) return false;
    if (input.spec->type == InputType::Integer) return is_whole(tokens[number.token].value);
    return true;
}

WordSet word_set_of(const std::vector<std::string>& words) { return WordSet(words.begin(), words.end()); }

// An input described only by generic words, such as "the number of samples".
// Of an integer input, the words that say which numbers it takes ("the
// signed whole number") say nothing a whole number typed is not.
bool only_generic_words(const InputSpec& input) {
    const std::vector<std::string> words = content_words(input.meaning);
    const bool integer = input.type == InputType::Integer;
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
        return is_dataset_word(w) || text::count_scalars(w) < 2 ||
               (integer && (w == "signed" || w == "whole" || w == "integer"));
    });
}

// The one number left to the one required input left, when nothing ties the
// number to any input or output and the input takes any plain number.
void apply_leftover_rule(Assignment& a, const ScoreMatrix& scores, const std::vector<FreeNumber>& numbers,
                         const std::vector<NumberInput>& inputs, const Capability& capability, const AskIndex& index,
                         const std::vector<QuestionToken>& tokens) {
    std::vector<std::size_t> missing;
    for (std::size_t c : a.columns_left)
        if (inputs[c].spec->required) missing.push_back(c);
    if (a.rows_left.size() != 1 || missing.size() != 1) return;
    const std::size_t r = a.rows_left.front();
    const std::size_t c = missing.front();
    if (std::any_of(scores[r].begin(), scores[r].end(), [](float s) { return s != 0.0f; })) return;
    const NumberInput& input = inputs[c];
    const FreeNumber& number = numbers[r];
    if (number.in_expression || number.in_reason) return;
    const bool fits = !input.dims && (input.spec->type != InputType::Integer || is_whole(tokens[number.token].value)) &&
                      number.unit_free && only_generic_words(*input.spec);
    for (const OutputSpec& output : capability.outputs)
        if (near_word_score(number.near, word_set_of(content_words(output.meaning)), index.idf) > 0.0f) return;
    if (!fits) return;
    a.pairs.emplace_back(r, c);
    a.rows_left.clear();
}

// The words near a number that the result's words hold and its input's do not,
// each once, nearest first.
std::vector<std::string> result_words_near(const FreeNumber& number, const WordSet& result, const WordSet& input) {
    std::vector<std::string> words;
    for (const NearWord& w : number.near)
        if (result.contains(w.word) && !input.contains(w.word) &&
            std::find(words.begin(), words.end(), w.word) == words.end())
            words.push_back(w.word);
    return words;
}

// Those words quoted as the question typed them ('source', 'load' and
// 'power'): each as the word nearest the number that it is a piece of writes it.
std::string quoted_as_typed(const std::vector<std::string>& words, const FreeNumber& number,
                            const std::vector<QuestionToken>& tokens) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t at = number.token;
        std::optional<std::string> typed;
        for (std::size_t d = 1; !typed && d < tokens.size(); ++d) {
            if (at >= d) typed = piece_as_written(tokens[at - d], words[i]);
            if (!typed && at + d < tokens.size()) typed = piece_as_written(tokens[at + d], words[i]);
        }
        if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
        out += '\'';
        out += typed.value_or(words[i]);
        out += '\'';
    }
    return out;
}

// A pair stays bound, but is doubted when its number's words name an output better than its input.
void check_results(Reading& reading, const Assignment& a, const std::vector<FreeNumber>& numbers,
                   const std::vector<NumberInput>& inputs, const Capability& capability, const AskIndex& index,
                   const std::vector<QuestionToken>& tokens) {
    if (a.pairs.empty()) return;
    // The capability's name describes the whole circuit ("a lead compensator
    // with zero at 2 rad/s"), neither one of its results nor an input.
    // A piece of a joined word ("phase" of "three-phase") may still name a result.
    std::vector<std::string> named = content_words(capability.name);
    const std::string name = text::to_lower(capability.name);
    std::erase_if(named, [&](const std::string& w) {
        return name.find("-" + w) != std::string::npos || name.find(w + "-") != std::string::npos;
    });
    auto unnamed = [&](WordSet words) {
        for (const std::string& w : named) words.erase(w);
        return words;
    };
    std::vector<WordSet> outputs;
    outputs.reserve(capability.outputs.size());
    for (const OutputSpec& output : capability.outputs) outputs.push_back(unnamed(output_word_set(output)));
    for (const auto& [r, c] : a.pairs) {
        // "num = 1" bound to another input: the words before it name that
        // input. So does a word right before it that only the meaning of a
        // list input holds, which no lone number is bound to ("numerator 1"
        // bound to K).
        const std::size_t t = numbers[r].token;
        const bool stated = t >= 2 && tokens[t - 1].raw == "=" && tokens[t - 2].kind == TokenKind::Word;
        if (stated || (t >= 1 && tokens[t - 1].kind == TokenKind::Word)) {
            const std::string before = normalize_word(tokens[t - 1].text);
            const auto other = std::find_if(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
                if (&in == inputs[c].spec) return false;
                if (stated) return text::to_lower(in.symbol) == tokens[t - 2].text;
                return is_list_input(in) && !is_stop_word(before) && input_word_set(in).contains(before) &&
                       !inputs[c].words.contains(before);
            });
            if (other != capability.inputs.end()) {
                doubt_value(reading, inputs[c].spec->symbol,
                            fmt::format("the words before {} name {}, not {}", tokens[t].typed, other->symbol,
                                        inputs[c].spec->symbol));
                continue;
            }
        }
        const WordSet own = unnamed(inputs[c].words);
        const float s = near_word_score(numbers[r].near, own, index.idf);
        for (std::size_t o = 0; o < outputs.size(); ++o)
            if (near_word_score(numbers[r].near, outputs[o], index.idf) > s) {
                // The doubt quotes the words it rests on, the result's and not
                // the input's, rather than guessing what they describe: "a 9 V
                // source with 50 ohm" is no result, though "source" is a word
                // of the efficiency's meaning.
                const std::vector<std::string> words = result_words_near(numbers[r], outputs[o], own);
                doubt_value(reading, inputs[c].spec->symbol,
                            fmt::format("{} near {} {} of the result {}, not of {}",
                                        quoted_as_typed(words, numbers[r], tokens), tokens[t].typed,
                                        words.size() == 1 ? "is a word" : "are words", capability.outputs[o].symbol,
                                        inputs[c].spec->symbol));
                break;
            }
    }
}

// "Vin = 3.3 V ... when the input is 5 V": a number left over whose unit
// fits only inputs that already have values gives one of them a second
// value, the one it has is doubted too: the only input that could hold it,
// or the one its words name clearly better (by the margin the number step
// asks) than any other input that could hold it, a list included.
void check_given_twice(Reading& reading, const BindingState& state, const Assignment& a,
                       const std::vector<FreeNumber>& numbers, const Engine& engine, const Capability& capability,
                       const AskIndex& index, const std::vector<QuestionToken>& tokens) {
    for (std::size_t r : a.rows_left) {
        const FreeNumber& number = numbers[r];
        if (number.in_expression || !number.unit || is_dimensionless(number.unit->unit)) continue;
        const bool open_input = std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
            const std::optional<Dims> dims = input_dimension(engine, in);
            return dims && *dims == number.unit->unit.dim && !state.bound.contains(in.symbol);
        });
        if (open_input) continue;
        const InputSpec* named = nullptr;
        float best = 0.0f;
        float rival = 0.0f;
        std::size_t holders = 0;
        const InputSpec* holder = nullptr;
        for (const InputSpec& input : capability.inputs) {
            const std::optional<Dims> dims = input_dimension(engine, input);
            if (!is_list_input(input) && !(dims && *dims == number.unit->unit.dim)) continue;
            ++holders;
            holder = &input;
            const float s = near_word_score(number.near, input_word_set(input), index.idf);
            if (s > best) {
                rival = best;
                best = s;
                named = &input;
            } else {
                rival = std::max(rival, s);
            }
        }
        const bool only = holders == 1 && best == 0.0f;
        if (only) named = holder;
        else if (named && kNumberMargin * rival > best) named = nullptr;
        if (!named || !state.bound.contains(named->symbol) || is_list_input(*named)) continue;
        if (std::find(reading.doubted.begin(), reading.doubted.end(), named->symbol) != reading.doubted.end()) continue;
        // "a 2 kohm load across R2": the value is said of a part the
        // capability assumes away, which changes the one R2 has; both
        // values are left out, and the doubt says why.
        const auto assumed = std::find_if(number.near.begin(), number.near.end(),
                                          [&](const NearWord& w) { return assumption_using(capability, w.word); });
        if (assumed != number.near.end()) {
            doubt_value(reading, named->symbol,
                        fmt::format("'{} {}' is said of '{}', and this capability assumes '{}'",
                                    tokens[number.token].typed, number.unit->text, assumed->word,
                                    *assumption_using(capability, assumed->word)));
            continue;
        }
        // The value held is left out with this doubt, so the doubt says what it was.
        const Json held = input_value_to_json(state.bound.at(named->symbol));
        doubt_value(reading, named->symbol,
                    only ? fmt::format("{} is given as '{}', but '{} {}' could only be {} too", named->symbol,
                                       held.is_string() ? held.as_string() : held.dump(), tokens[number.token].typed,
                                       number.unit->text, named->symbol)
                         : fmt::format("{} is given twice", named->symbol));
    }
}

// Toward zero; a whole value beyond the signed 64-bit range is not made to
// fit: it stays the float read, which the engine refuses for an integer input.
InputValue whole_number(const QuestionToken& token) {
    const double x = token.value;
    if (std::isnan(x)) return InputValue::integer(0);
    const double t = std::trunc(x);
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (t >= -kLimit && t < kLimit) return InputValue::integer(static_cast<std::int64_t>(t));
    return number_as_written(x, token);
}

InputValue number_value(const FreeNumber& number, const NumberInput& input, const std::vector<QuestionToken>& tokens) {
    const QuestionToken& token = tokens[number.token];
    if (input.dims) return InputValue::text(fmt::format("{} {}", token.raw, number.unit->text));
    if (number.percent && text::to_lower(input.spec->meaning).find("percent") == std::string::npos)
        return number_as_written(typed_percent(token), token);
    if (input.spec->type == InputType::Integer) return whole_number(token);
    return number_as_written(token.value, token);
}

}  // namespace

void bind_numbers(Reading& reading, BindingState& state, const Engine& engine, const Capability& capability,
                  const AskIndex& index, const std::vector<QuestionToken>& tokens) {
    const std::vector<FreeNumber> numbers = free_numbers(state, tokens);
    std::vector<NumberInput> inputs;
    std::size_t position = 0;
    while (const InputSpec* input = next_unbound_number_input(capability.inputs, position, state.bound))
        inputs.push_back(NumberInput{input, input_dimension(engine, *input), input_word_set(*input)});

    ScoreMatrix scores(numbers.size(), std::vector<float>(inputs.size(), 0.0f));
    for (std::size_t r = 0; r < numbers.size(); ++r)
        for (std::size_t c = 0; c < inputs.size(); ++c)
            if (eligible(numbers[r], inputs[c], tokens))
                scores[r][c] = near_word_score(numbers[r].near, inputs[c].words, index.idf);

    Assignment a = assign_values_to_inputs(scores, kNumberMargin);
    apply_leftover_rule(a, scores, numbers, inputs, capability, index, tokens);
    check_results(reading, a, numbers, inputs, capability, index, tokens);
    for (const auto& [r, c] : a.pairs) {
        const FreeNumber& number = numbers[r];
        const std::size_t extra = number.percent ? 1 : number.unit ? number.unit->tokens : 0;
        check_placed_value(reading, state, capability, tokens, number.token + 1 + extra, *inputs[c].spec);
        // The word "percent" is part of the value, as the sign is.
        if (number.percent && tokens[number.token + 1].kind == TokenKind::Word) state.used[number.token + 1] = 1;
        state.bound.insert_or_assign(inputs[c].spec->symbol, number_value(number, inputs[c], tokens));
        state.value_tokens.insert_or_assign(inputs[c].spec->symbol, number.token);
    }
    check_given_twice(reading, state, a, numbers, engine, capability, index, tokens);
    reading.unread += a.rows_left.size();
}

}  // namespace vo::ask
