// Values written as "symbol = value" or "symbol: value": bound outright to the
// input of that symbol before any other step looks at the question.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ask_values.h"
#include "harmless_words.h"
#include "binding_steps.h"
#include "reader_words.h"
#include "reading.h"
#include "search_index.h"
#include "vo/coerce.h"
#include "vo/printing.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

// A word value stands alone when nothing, a stop mark or "and" follows it.
bool ends_word_value(const std::vector<QuestionToken>& tokens, std::size_t next) {
    if (next >= tokens.size()) return true;
    const QuestionToken& t = tokens[next];
    if (t.raw == "!" || t.raw == "," || t.raw == "." || t.raw == ";" || t.raw == "?") return true;
    return t.kind == TokenKind::Word && t.text == "and";
}

// Whether a documented question of the capability writes "symbol = number
// unit" with exactly this unit text.
bool documents_unit(const Capability& capability, const InputSpec& input, std::string_view unit) {
    const std::string symbol = text::to_lower(input.symbol);
    auto writes = [&](const std::string& question) {
        const std::vector<QuestionToken> t = tokenize_question(question);
        for (std::size_t i = 0; i + 2 < t.size(); ++i) {
            if (t[i].text != symbol || !is_assignment_sign(t[i + 1]) || t[i + 2].kind != TokenKind::Number) continue;
            if (const auto u = read_unit_after(t, i + 2); u && u->text == unit) return true;
        }
        return false;
    };
    return std::any_of(capability.templates.begin(), capability.templates.end(), writes) ||
           std::any_of(capability.questions.begin(), capability.questions.end(), writes);
}

// A unit written in brackets after token k, "(uA/V^2)", read as the unit inside.
std::optional<UnitReading> bracketed_unit_after(const std::vector<QuestionToken>& tokens, std::size_t k) {
    if (k + 1 >= tokens.size() || tokens[k + 1].raw != "(") return std::nullopt;
    auto inside = read_unit_after(tokens, k + 1);
    const std::size_t close = inside ? k + 2 + inside->tokens : 0;
    if (!inside || close >= tokens.size() || tokens[close].raw != ")" || tokens[close].space_before) return std::nullopt;
    inside->tokens += 2;
    return inside;
}

bool is_place_word(std::string_view word);

// The word right after a value where its unit would stand ("2.5 amps"),
// unless it is a stop word, a verb of state or a word that leads on to a
// place ("I = 2 A" has its unit read before this is asked), as written.
std::optional<std::string_view> word_in_unit_place(const std::vector<QuestionToken>& tokens, std::size_t k) {
    if (k >= tokens.size() || tokens[k].kind != TokenKind::Word || !tokens[k].space_before) return std::nullopt;
    const std::string word = normalize_word(text::replace_all(tokens[k].text, "'", ""));
    if (is_stop_word(tokens[k].text) || is_stop_word(word) || is_state_verb(tokens[k].text) || is_place_word(word) ||
        (k + 1 < tokens.size() && is_assignment_sign(tokens[k + 1])))
        return std::nullopt;
    return tokens[k].typed;
}

// A lone SI prefix letter written as a word: "k", "M", "u", "µ".
bool is_prefix_word(const QuestionToken& token) {
    if (token.kind != TokenKind::Word) return false;
    for (std::string_view prefix : {"f", "p", "n", "u", "\u00b5", "\u03bc", "m", "k", "M", "G"})
        if (token.raw == prefix) return true;
    return false;
}

// The value of the statement whose value starts at token j, or none (with a
// doubt when the statement is written in a way the reader does not take).
std::optional<InputValue> stated_value(Reading& reading, BindingState& state, const Engine& engine,
                                       const Capability& capability, const InputSpec& input,
                                       const std::vector<QuestionToken>& tokens, std::size_t j) {
    const QuestionToken& token = tokens[j];
    switch (token.kind) {
        case TokenKind::Word:
            if (input.type != InputType::Choice && input.type != InputType::Text) return std::nullopt;
            if (ends_word_value(tokens, j + 1)) return InputValue::text(token.raw);
            // "filter: R = 10 kohm": the colon opens the statements that follow.
            if (j + 1 < tokens.size() && is_assignment_sign(tokens[j + 1])) return std::nullopt;
            reading.doubts.push_back(
                fmt::format("{} is written as an expression this reader does not read", input.symbol));
            return std::nullopt;
        case TokenKind::Number: {
            if (!is_number_input(input)) return std::nullopt;
            const std::optional<Dims> dims = input_dimension(engine, input);
            // "V = 120∠10° V": the unit follows the angle, and the magnitude
            // and the angle are one phasor.
            if (j + 1 < tokens.size() && tokens[j + 1].raw == "\u2220") {
                reading.doubts.push_back(
                    fmt::format("{} is written as a phasor with '\u2220', which this reader does not take apart",
                                input.symbol));
                return std::nullopt;
            }
            std::optional<UnitReading> unit = read_unit_after(tokens, j);
            if (dims) {
                if (unit && unit->unit.dim == *dims) {
                    // "R2 = 56 Ω kohm", "Vin = 9.5 mV V": a second unit of
                    // the kind leaves it open which one the number is in.
                    if (const auto second = second_unit_after(tokens, j, *unit)) {
                        doubt_value(reading, input.symbol, fmt::format("{} is written with two units, '{}' and '{}'",
                                                                       input.symbol, unit->text, second->text));
                        return std::nullopt;
                    }
                    for (std::size_t k = 1; k <= unit->tokens; ++k) state.used[j + k] = 1;
                    return InputValue::text(fmt::format("{} {}", token.raw, unit->text));
                }
                // "Vin = 0.45F V": the unit read is named, so that the card says what stands there.
                if (unit) {
                    doubt_value(reading, input.symbol,
                                fmt::format("{} needs a unit of its kind, not '{}'", input.symbol, unit->text));
                    return std::nullopt;
                }
                // "I = -2.5 amps": a word in the unit's place that is no unit
                // this reader knows is named as such, not taken for a word asked about.
                if (const auto word = word_in_unit_place(tokens, j + 1)) {
                    doubt_value(reading, input.symbol, fmt::format("'{}' after the value of {} is not a unit this reader knows",
                                                                   *word, input.symbol));
                    return std::nullopt;
                }
                doubt_value(reading, input.symbol, fmt::format("{} needs a unit of its kind", input.symbol));
                return std::nullopt;
            }
            // "kn = 200 (uA/V^2)": a unit in brackets after the number is its unit.
            if (!unit) unit = bracketed_unit_after(tokens, j);
            if (!unit && j + 1 < tokens.size() && is_prefix_word(tokens[j + 1])) {
                // "Np = 500 k": a prefix after a pure number says a scale this input does not take.
                doubt_value(reading, input.symbol, fmt::format("{} is a pure number, but '{}' is written after it",
                                                               input.symbol, tokens[j + 1].typed));
                return std::nullopt;
            }
            // "kn = 200 [uA/V^2]", "kn = 200 {uA/V^2}": brackets of another
            // kind after a pure number hold what this reader does not read.
            if (!unit && j + 1 < tokens.size() &&
                (tokens[j + 1].raw.starts_with('[') || tokens[j + 1].raw == "{")) {
                std::string written = tokens[j + 1].typed;
                for (std::size_t k = j + 2; tokens[j + 1].raw == "{" && k < tokens.size() && k < j + 2 + kMaxUnitTokens; ++k) {
                    written += tokens[k].typed;
                    if (tokens[k].raw == "}") break;
                }
                state.used[j] = 1;
                doubt_value(reading, input.symbol,
                            fmt::format("{} is a pure number, but '{}' is written after it", input.symbol, written));
                return std::nullopt;
            }
            if (unit && !is_dimensionless(unit->unit)) {
                // "kn = 200 uA/V^2": the capability's own questions write this
                // unit after this symbol, and the input takes the value in SI.
                if (documents_unit(capability, input, unit->text)) {
                    for (std::size_t k = 1; k <= unit->tokens; ++k) state.used[j + k] = 1;
                    return number_as_written(typed_in_si(token, unit->unit), token);
                }
                std::string written;
                for (std::size_t k = 1; k <= unit->tokens; ++k) written += tokens[j + k].typed;
                doubt_value(reading, input.symbol,
                            fmt::format("{} is a pure number, but the unit '{}' is written after it", input.symbol, written));
                return std::nullopt;
            }
            double x = token.value;
            if (is_percent_after(tokens, j + 1)) {
                // "Np = 500 %": a count in percent says nothing this reader reads.
                if (counts_items(input)) {
                    state.used[j] = 1;
                    doubt_value(reading, input.symbol, fmt::format("{} is {}, a count, but '{}' is written after it",
                                                                   input.symbol, the_meaning(input.meaning),
                                                                   tokens[j + 1].typed));
                    return std::nullopt;
                }
                state.used[j + 1] = 1;
                x = typed_percent(token);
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

// A word after which the words said of a value say where it is.
bool is_place_word(std::string_view word) {
    for (std::string_view place : {"on", "across", "to", "at", "from", "between", "through", "into"})
        if (word == place) return true;
    return false;
}

// A word said of a stated value: normalised and whole, and as written.
struct RoleWord {
    std::string word;
    std::string_view written;
    bool placed = false;  // after a place word ("on", "across", "between" ...): where the value is
};

RoleWord role_word(const QuestionToken& token) {
    return RoleWord{normalize_word(text::replace_all(token.text, "'", "")), token.typed};
}

// The words written right before a statement's symbol, back to the first
// stop word or mark: "the top resistor R2" gives "resistor" and "top". The
// unit of a value before is that value's ("V0 = 0 V toward Vf").
std::vector<RoleWord> words_before(const std::vector<QuestionToken>& tokens, std::size_t i) {
    constexpr std::size_t kMaxRoleWords = 3;
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    std::vector<RoleWord> words;
    for (std::size_t k = i; k-- > 0 && words.size() < kMaxRoleWords;) {
        if (tokens[k].kind != TokenKind::Word || in_unit[k]) break;
        RoleWord w = role_word(tokens[k]);
        if (is_stop_word(w.word)) break;
        words.push_back(std::move(w));
    }
    return words;
}

// Whether the words from token k on, none of them a stop word, run straight
// into a value, after "of" or not: "lagging power factor of 0.7".
bool names_later_value(const std::vector<QuestionToken>& tokens, std::size_t k) {
    constexpr std::size_t kMaxNameWords = 4;
    for (std::size_t n = 0; k < tokens.size() && n < kMaxNameWords; ++k, ++n) {
        if (tokens[k].kind != TokenKind::Word || is_stop_word(role_word(tokens[k]).word)) break;
        const std::size_t next = k + 1 < tokens.size() && tokens[k + 1].text == "of" ? k + 2 : k + 1;
        if (next < tokens.size() && tokens[next].kind == TokenKind::Number) return true;
    }
    return false;
}

// The words written right after a statement's value, from token k on: "as
// the top resistor", "(top)", "applied to the non-inverting input", or after
// one comma ", the top resistor,". Words that lead to the next statement's
// symbol are that statement's.
std::vector<RoleWord> words_after(const std::vector<QuestionToken>& tokens, std::size_t k) {
    constexpr std::size_t kMaxRoleWords = 4;
    std::vector<RoleWord> words;
    bool comma = false;
    bool placed = false;
    for (; k < tokens.size() && words.size() < kMaxRoleWords; ++k) {
        const QuestionToken& t = tokens[k];
        if (t.kind == TokenKind::Symbol) {
            if (t.raw == "(" || t.raw == ")") continue;
            if (t.raw == "," && !comma && words.empty()) {
                comma = true;
                continue;
            }
            break;
        }
        if (t.kind != TokenKind::Word) break;
        // "R2 = 2 kohm", "R2 ≤ 2 kohm": the word names the next value, read or not.
        if (k + 1 < tokens.size() && (is_assignment_sign(tokens[k + 1]) || is_unread_number(tokens[k + 1]))) return {};
        // "at an angle of 60 degrees": the words name the next value.
        if (k + 2 < tokens.size() && tokens[k + 1].text == "of" && tokens[k + 2].kind == TokenKind::Number) return {};
        // "50 Hz supply runs at a lagging power factor of 0.7": words that
        // lead on to a later value name that value, not this one.
        if (names_later_value(tokens, k)) break;
        RoleWord w = role_word(t);
        if (w.word == "and" || w.word == "or" || w.word == "but" || w.word == "with" || w.word == "while") break;
        if (is_place_word(w.word)) placed = true;
        w.placed = placed;
        if (!is_stop_word(w.word)) words.push_back(std::move(w));
    }
    return words;
}

// The words of the capability's name, whole: "inverting" is no word of the
// name "Non-inverting amplifier".
WordSet name_words(const Capability& capability) {
    WordSet name;
    for (const QuestionToken& t : tokenize_question(capability.name))
        if (t.kind == TokenKind::Word) word_set_insert(name, role_word(t).word);
    return name;
}

// Whether a place said of a value names its own input ("to the inverting input").
bool places_own(const std::vector<RoleWord>& near, const WordSet& own) {
    return std::any_of(near.begin(), near.end(), [&](const RoleWord& w) { return w.placed && own.contains(w.word); });
}

// "R2 = 2.2 kohm from base to collector", "Vin = 0.2 V between the input and
// the output": the two ends said of a value are read only where the input's
// meaning states its own ends with those words ("divider resistor from the
// base to ground"); any other connection is doubted.
void check_stated_ends(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens,
                       std::size_t after, const InputSpec& named) {
    if (after >= tokens.size() || tokens[after].kind != TokenKind::Word) return;
    const std::string opener = tokens[after].text;
    if (opener != "from" && opener != "between") return;
    constexpr std::size_t kMaxEndWords = 8;
    std::vector<RoleWord> ends;
    bool joined = false;  // the "to" or "and" between the two ends
    for (std::size_t k = after + 1; k < tokens.size() && k <= after + kMaxEndWords; ++k) {
        if (tokens[k].kind != TokenKind::Word) break;
        RoleWord w = role_word(tokens[k]);
        if (w.word == (opener == "from" ? "to" : "and")) {
            if (joined) break;
            joined = true;
            continue;
        }
        if (w.word == "with" || w.word == "or" || w.word == "but" || w.word == "while") break;
        if (!is_stop_word(w.word)) ends.push_back(std::move(w));
    }
    if (!joined || ends.empty()) return;
    const WordSet name = name_words(capability);
    const WordSet own = input_role_set(named);
    const bool own_ends =
        named.meaning.find(" from ") != std::string::npos || named.meaning.find(" between ") != std::string::npos;
    for (const RoleWord& w : ends) {
        // An input that states its own ends is held to them; the words of the
        // capability's name describe the whole circuit only for one that does not.
        if (own_ends ? own.contains(w.word) : name.contains(w.word)) continue;
        doubt_value(reading, named.symbol, fmt::format("{} is {}, not a part connected {} '{}'", named.symbol,
                                             the_meaning(named.meaning), opener, w.written));
        return;
    }
}

// How the two parts of an equivalent source join, when the input is one of
// them and another input the other: a Thevenin voltage is in series with the
// Thevenin resistance, a Norton current in parallel with the Norton resistance.
std::optional<std::string_view> equivalent_join(const Capability& capability, const InputSpec& named) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kJoins{
        {{"thevenin", "series"}, {"norton", "parallel"}}};
    for (const auto& [source, how] : kJoins) {
        const std::string word = normalize_word(source);
        if (input_role_set(named).contains(word) &&
            std::any_of(capability.inputs.begin(), capability.inputs.end(),
                        [&](const InputSpec& in) { return &in != &named && input_role_set(in).contains(word); }))
            return how;
    }
    return std::nullopt;
}

// "RL = 2 kohm in series with the diode": a value said to be in series or in
// parallel with something is read only for an input whose meaning says so
// ("series resistor"), or for one joined so to another input of a circuit
// that says it joins its inputs so ("R1 in parallel with R2" of a divider
// whose current enters "the parallel pair"), or, for a part of an equivalent
// source, to the other part or a value stated there ("a Thevenin source of
// 9 V in series with 50 ohm"). Whether the words are read as said of the
// circuit; they are doubted otherwise.
bool check_stated_connection(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens,
                             std::size_t after, const InputSpec& named) {
    if (after + 2 >= tokens.size() || tokens[after].text != "in" || tokens[after + 2].text != "with") return false;
    const std::string& how = tokens[after + 1].text;
    if (how != "series" && how != "parallel") return false;
    const std::string word = normalize_word(how);
    if (input_role_set(named).contains(word)) return false;
    std::size_t joined = after + 3;
    if (joined < tokens.size() && (tokens[joined].text == "a" || tokens[joined].text == "an")) ++joined;
    // "with Rth", or "with a Thevenin resistance ..." by the whole meaning.
    auto names_input = [&](const InputSpec& in) {
        if (text::to_lower(in.symbol) == tokens[joined].text) return true;
        const std::vector<std::string> meaning = content_words(in.meaning);
        std::size_t m = 0;
        for (std::size_t q = joined; q < tokens.size() && m < meaning.size() && tokens[q].kind == TokenKind::Word; ++q, ++m)
            if (normalize_word(tokens[q].text) != meaning[m]) return false;
        return !meaning.empty() && m == meaning.size();
    };
    const bool joins_inputs =
        joined < tokens.size() && std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
            return &in != &named && names_input(in);
        });
    const bool circuit_says = name_words(capability).contains(word) ||
                              std::any_of(capability.inputs.begin(), capability.inputs.end(),
                                          [&](const InputSpec& in) { return input_role_set(in).contains(word); });
    if (joins_inputs && circuit_says) return false;
    const auto equivalent = equivalent_join(capability, named);
    if (equivalent && normalize_word(*equivalent) == word &&
        (joins_inputs || (joined < tokens.size() && tokens[joined].kind == TokenKind::Number)))
        return true;
    doubt_value(reading, named.symbol, 
        fmt::format("{} is {}, not a part said to be in {} with another", named.symbol, the_meaning(named.meaning),
                    how));
    return false;
}

// "L = 50 mH per turn": a value given per something is another quantity than
// the input, unless the input's meaning is given per the same thing
// ("resistance per phase").
void check_stated_per(Reading& reading, const std::vector<QuestionToken>& tokens, std::size_t after,
                      const InputSpec& named) {
    if (after + 1 >= tokens.size() || tokens[after].text != "per" || tokens[after + 1].kind != TokenKind::Word) return;
    const std::string unit = normalize_word(tokens[after + 1].text);
    const std::vector<QuestionToken> meaning = tokenize_question(named.meaning);
    for (std::size_t m = 0; m + 1 < meaning.size(); ++m)
        if (meaning[m].text == "per" && normalize_word(meaning[m + 1].text) == unit) return;
    doubt_value(reading, named.symbol, fmt::format("{} is {}, but the value is given per '{}'", named.symbol,
                                                   the_meaning(named.meaning), tokens[after + 1].typed));
}

// "400 V line to line": words written apart right after a value that the
// input's meaning joins with hyphens ("line-to-line") are its own word.
bool spells_own_word(const std::vector<QuestionToken>& tokens, std::size_t after, const WordSet& own) {
    constexpr std::size_t kMaxJoined = 4;
    std::string joined;
    for (std::size_t k = after; k < tokens.size() && k < after + kMaxJoined && tokens[k].kind == TokenKind::Word; ++k) {
        if (k > after) joined.push_back('-');
        joined.append(text::replace_all(tokens[k].text, "'", ""));
        if (k > after && own.contains(normalize_word(joined))) return true;
    }
    return false;
}

// Whether two words, one after the other, are a phrase of an input's
// meaning ("power factor") whose first word another input holds without
// it (the power P): the first word is then part of the phrase and
// describes nothing alone.
bool in_known_phrase(const Capability& capability, const std::string& first, const std::string& second) {
    auto holds_phrase = [&](const InputSpec& in) {
        const std::vector<std::string> words = content_words(in.meaning);
        for (std::size_t k = 0; k + 1 < words.size(); ++k)
            if (words[k] == first && words[k + 1] == second) return true;
        return false;
    };
    return std::any_of(capability.inputs.begin(), capability.inputs.end(), holds_phrase) &&
           std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
               return !holds_phrase(in) && input_role_set(in).contains(first);
           });
}

// A statement binds outright, so the words said of it must not describe
// another input of its kind instead: "the top resistor R2 = 10 kohm" and
// "R2 = 10 kohm as the top resistor" name R2 but describe R1. A word counts
// only where it tells the two inputs apart ("resistor" describes both), and
// a word that describes the named input clears it ("in series with the
// load"). Words of the capability's name describe the whole circuit.
void check_stated_role(Reading& reading, const Capability& capability, std::vector<RoleWord> near,
                       const InputSpec& named) {
    const WordSet name = name_words(capability);
    std::erase_if(near, [&](const RoleWord& w) { return name.contains(w.word); });
    if (near.empty()) return;
    const WordSet own = input_role_set(named);
    // "Vin applied to the inverting input" where Vin is at the non-inverting
    // one: a word whose negation describes the named input describes another.
    for (const RoleWord& w : near) {
        if (own.contains(w.word) || !own.contains("non-" + w.word)) continue;
        for (const InputSpec& input : capability.inputs)
            if (&input != &named && input_role_set(input).contains(w.word)) {
                doubt_value(reading, named.symbol, 
                    fmt::format("the word '{}' next to {} describes {}", w.written, named.symbol, input.symbol));
                return;
            }
    }
    for (const InputSpec& input : capability.inputs) {
        if (&input == &named || input.type != named.type || input.kind != named.kind) continue;
        const WordSet other = input_role_set(input);
        const RoleWord* telling = nullptr;
        bool own_told = false;
        for (const RoleWord& w : near) {
            if (other.contains(w.word) && !own.contains(w.word) && !telling) telling = &w;
            own_told = own_told || (own.contains(w.word) && !other.contains(w.word));
        }
        if (telling && !own_told) {
            doubt_value(reading, named.symbol, 
                fmt::format("the word '{}' next to {} describes {}", telling->written, named.symbol, input.symbol));
            return;
        }
    }
    // A place said of the value that only another input has, of any kind
    // ("RL = 10 ohm on the primary"), puts the value somewhere the named
    // input is not; a place that names the input ("to the inverting input")
    // is its own. Results are left out: "to a wye" after a delta's value
    // says what is asked, not where the value is.
    if (places_own(near, own)) return;
    auto describes_other = [&](const WordSet& other, std::string_view symbol) {
        for (const RoleWord& w : near)
            if (own.contains(w.word) && !other.contains(w.word)) return false;
        for (const RoleWord& w : near)
            if (w.placed && other.contains(w.word) && !own.contains(w.word)) {
                doubt_value(reading, named.symbol, 
                    fmt::format("the word '{}' next to {} describes {}", w.written, named.symbol, symbol));
                return true;
            }
        return false;
    };
    for (const InputSpec& input : capability.inputs)
        if (&input != &named && describes_other(input_role_set(input), input.symbol)) return;
}

}  // namespace

void check_symbol_roles(Reading& reading, const BindingState& state, const Capability& capability,
                        const std::vector<QuestionToken>& tokens) {
    // "2 V" is a value in volts, not the input V.
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Word || state.used[i] || in_unit[i]) continue;
        if (i + 1 < tokens.size() && is_assignment_sign(tokens[i + 1])) continue;
        const auto named = std::find_if(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
            return text::to_lower(in.symbol) == tokens[i].text;
        });
        if (named == capability.inputs.end()) continue;
        std::vector<RoleWord> near = words_before(tokens, i);
        for (RoleWord& w : words_after(tokens, i + 1)) near.push_back(std::move(w));
        const std::size_t before = reading.doubts.size();
        check_stated_role(reading, capability, std::move(near), *named);
        if (reading.doubts.size() > before) return;
    }
}

void check_placed_value(Reading& reading, BindingState& state, const Capability& capability,
                        const std::vector<QuestionToken>& tokens, std::size_t after, const InputSpec& bound) {
    check_stated_ends(reading, capability, tokens, after, bound);
    if (check_stated_connection(reading, capability, tokens, after, bound)) state.used[after + 1] = 1;
    check_stated_per(reading, tokens, after, bound);
    const WordSet own = input_role_set(bound);
    const std::vector<RoleWord> near = words_after(tokens, after);
    if (places_own(near, own) || spells_own_word(tokens, after, own)) return;
    for (std::size_t i = 0; i < near.size(); ++i) {
        const RoleWord& w = near[i];
        if (!w.placed) continue;
        // "power" of "power factor" describes what that phrase describes.
        if (i + 1 < near.size() && in_known_phrase(capability, w.word, near[i + 1].word)) continue;
        auto doubt = [&](const std::string& symbol) {
            doubt_value(reading, bound.symbol, 
                fmt::format("the word '{}' next to {} describes {}", w.written, bound.symbol, symbol));
        };
        for (const InputSpec& input : capability.inputs)
            if (&input != &bound && input_role_set(input).contains(w.word)) return doubt(input.symbol);
        for (const OutputSpec& output : capability.outputs)
            if (output_word_set(output).contains(w.word)) return doubt(output.symbol);
    }
}

void check_parts_placed(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens) {
    constexpr std::size_t kMaxPartWords = 2;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Word || tokens[i].text != "with") continue;
        // The part: "with a diode", "with the feedback resistor"; a value or a
        // symbol after "with" is read by the binding steps.
        std::size_t k = i + 1;
        const bool added = tokens[k].text == "a" || tokens[k].text == "an" || tokens[k].text == "another";
        if (added || tokens[k].text == "the") ++k;
        std::vector<RoleWord> part;
        for (; k < tokens.size() && tokens[k].kind == TokenKind::Word && part.size() <= kMaxPartWords; ++k) {
            RoleWord w = role_word(tokens[k]);
            if (is_place_word(w.word)) break;
            part.push_back(std::move(w));
        }
        if (part.empty() || part.size() > kMaxPartWords || k >= tokens.size() || !is_place_word(tokens[k].text))
            continue;
        // A symbol is placed by the symbol checks, and "with the output taken
        // across R2" says where a result is read, not where a part is.
        if (std::any_of(part.begin(), part.end(), [&](const RoleWord& w) {
                return std::any_of(capability.inputs.begin(), capability.inputs.end(),
                                   [&](const InputSpec& in) { return text::to_lower(in.symbol) == w.word; }) ||
                       std::any_of(capability.outputs.begin(), capability.outputs.end(),
                                   [&](const OutputSpec& out) { return output_word_set(out).contains(w.word); });
            }))
            continue;
        std::string written;
        for (std::size_t q = i + 1; q < k; ++q) written += (q > i + 1 ? " " : "") + tokens[q].typed;
        // An input the part names keeps its place only where its meaning says it.
        const InputSpec* named = nullptr;
        for (const InputSpec& in : capability.inputs) {
            const WordSet own = input_role_set(in);
            if (std::all_of(part.begin(), part.end(), [&](const RoleWord& w) { return own.contains(w.word); })) {
                named = &in;
                break;
            }
        }
        if (added || !named) {
            reading.doubts.push_back(fmt::format("the question places '{}', which this capability does not have",
                                                 written));
            return;
        }
        const WordSet own = input_role_set(*named);
        for (std::size_t q = k + 1; q < tokens.size() && tokens[q].kind == TokenKind::Word; ++q) {
            const RoleWord w = role_word(tokens[q]);
            if (w.word == "and" || w.word == "with" || w.word == "or" || w.word == "but") break;
            if (is_stop_word(w.word) || own.contains(w.word)) continue;
            doubt_value(reading, named->symbol, fmt::format("{} is {}, not a part connected {} '{}'", named->symbol,
                                                 the_meaning(named->meaning), tokens[k].typed, w.written));
            return;
        }
    }
}

void check_stated_gaps(Reading& reading, const BindingState& state, const Capability& capability,
                       const AskIndex& index, const std::vector<QuestionToken>& tokens) {
    constexpr std::size_t kMaxGap = 4;
    const std::size_t n = tokens.size();
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    // A mark that may stand in a gap: not a clause's, not a statement's, not
    // an unread number, and no bracket that closes a name ("G(s) = ...").
    auto gap_mark = [&](std::size_t k) {
        const QuestionToken& t = tokens[k];
        return t.kind == TokenKind::Symbol && !is_unread_number(t) && !is_assignment_sign(t) &&
               !is_sentence_end_mark(t) && t.raw != "," && t.raw != ";" && t.raw != ")" && t.raw != "}" && t.raw != "^";
    };
    // After the sign a closing bracket stands in the gap too ("Vin = {-} 0.25
    // V"), and so does a mark of a clause or a statement right after it ("Vin
    // = , 0.25 V").
    auto value_gap_mark = [&](std::size_t a, std::size_t k) {
        const QuestionToken& t = tokens[k];
        if (t.kind != TokenKind::Symbol || is_unread_number(t)) return false;
        return gap_mark(k) || t.raw == ")" || t.raw == "}" || t.raw == "^" || k == a + 1;
    };
    // Before the sign, more than a mark stands between an input's symbol and
    // the sign: "Vin m = 0.25 V", "Vin 5 = 0.25 V", "Vin ) = 0.25 V".
    // A clause's mark parts two statements, but not right before the sign ("Vin , = 0.25 V").
    auto name_gap = [&](std::size_t a, std::size_t k) {
        const QuestionToken& t = tokens[k];
        if (k + 1 < a && (is_sentence_end_mark(t) || t.raw == "," || t.raw == ";")) return false;
        return (t.kind == TokenKind::Word && text::count_scalars(t.raw) == 1) || t.kind == TokenKind::Number ||
               (t.kind == TokenKind::Symbol && !is_unread_number(t) && !is_assignment_sign(t));
    };
    auto own_symbol = [&](const QuestionToken& t) {
        return std::any_of(capability.inputs.begin(), capability.inputs.end(),
                           [&](const InputSpec& in) { return text::to_lower(in.symbol) == t.text; });
    };
    auto gap_letter = [&](std::size_t k) {
        return tokens[k].kind == TokenKind::Word && text::count_scalars(tokens[k].raw) == 1;
    };
    for (std::size_t a = 1; a + 1 < n; ++a) {
        if (!is_assignment_sign(tokens[a])) continue;
        // Before the sign: marks between the name and it ("Vin % = 0.25 V").
        // A letter there counts only after the symbol of an input: "with b = 0.1" states b.
        std::size_t i = a - 1;
        bool letters = false;
        while (i > 0 && a - i <= kMaxGap && name_gap(a, i)) {
            letters = letters || !gap_mark(i);
            --i;
        }
        // The name is the nearest symbol of an input; else the letter before the sign is.
        if (letters) {
            std::size_t q = a;
            while (q-- > i && !own_symbol(tokens[q])) {
            }
            i = q >= i && q < a ? q : a - 1;
        }
        if (tokens[i].kind != TokenKind::Word) continue;
        // "Circuit: a 10 V source": a colon states a value only after a symbol.
        const bool symbol = index.input_symbols.contains(tokens[i].text) || own_symbol(tokens[i]);
        if (tokens[a].raw == ":" && !symbol) continue;
        // After it: single characters, a letter or a mark, up to the value.
        std::size_t k = a + 1;
        while (k < n && k < a + 1 + kMaxGap &&
               (gap_letter(k) || value_gap_mark(a, k) || (tokens[k].kind == TokenKind::Group && k + 1 < n)))
            ++k;
        // "Vin = - [0.25 V]": brackets of another kind hold the value.
        if (k > a + 1 && k - 1 > a + 1 && tokens[k - 1].kind == TokenKind::Group &&
            (k >= n || tokens[k].kind != TokenKind::Number))
            --k;
        if (k >= n || (tokens[k].kind != TokenKind::Number && tokens[k].kind != TokenKind::Group)) continue;
        // "Vin = (0.25 V)": brackets glued around the value are its own; the
        // tokenizer leaves a value unread whose brackets do not close.
        std::size_t gap_end = k;
        while (gap_end > a + 1 && !tokens[gap_end].space_before &&
               (tokens[gap_end - 1].raw == "(" || tokens[gap_end - 1].raw == "{"))
            --gap_end;
        if (i + 1 == a && gap_end == a + 1) continue;
        // A sign in the gap is named by the sign check: "Vin = - (12 V)".
        bool signed_value = false;
        for (std::size_t q = a + 1; q < gap_end; ++q)
            if (const auto beside = value_beside_sign(tokens, in_unit, q); beside && beside->value == k) signed_value = true;
        if (signed_value) continue;
        std::string gap;
        for (std::size_t q = i + 1; q < gap_end; ++q) {
            if (q == a) continue;
            gap += (q > i + 1 && tokens[q].space_before ? " " : "") + tokens[q].typed;
        }
        const std::string doubt = fmt::format("'{}' is written between {} and {}, which this reader does not read",
                                              text::shown_text(text::trim(gap)), tokens[i].typed,
                                              written_value(tokens, in_unit, k));
        const auto placed = std::find_if(state.value_tokens.begin(), state.value_tokens.end(),
                                         [&](const auto& v) { return v.second == k; });
        if (placed != state.value_tokens.end() && state.bound.contains(placed->first))
            doubt_value(reading, placed->first, doubt);
        else
            reading.doubts.push_back(doubt);
        // "zeta 2 = 0.35": a number in the gap is no value of an input either.
        for (const auto& [symbol, token] : state.value_tokens)
            if (token > i && token < gap_end && token != a && state.bound.contains(symbol)) reading.doubted.push_back(symbol);
    }
}

InputValue number_as_written(double value, const QuestionToken& token) {
    // A 0 from a number typed as not 0 would pass for a typed 0.
    if (std::isfinite(value) && !(value == 0.0 && lost_below_doubles(value, token.raw)))
        return InputValue::floating(value);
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
        // A value an earlier check took ("Np = 2,000") is not read again.
        if (state.used[j]) continue;
        // "a 10 V step applied at t = 0" is what the step input means.
        if (statement_in_meaning(capability, tokens, i)) {
            std::fill_n(state.used.begin() + static_cast<std::ptrdiff_t>(i), 3, 1);
            continue;
        }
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
        std::optional<InputValue> value = stated_value(reading, state, engine, capability, input, tokens, j);
        if (!value) continue;
        // The value's unit and percent sign are used now; its role words follow them.
        std::size_t after = j + 1;
        while (after < n && state.used[after]) ++after;
        std::vector<RoleWord> near = words_before(tokens, i);
        for (RoleWord& w : words_after(tokens, after)) near.push_back(std::move(w));
        check_stated_role(reading, capability, std::move(near), input);
        check_stated_ends(reading, capability, tokens, after, input);
        if (check_stated_connection(reading, capability, tokens, after, input)) state.used[after + 1] = 1;
        check_stated_per(reading, tokens, after, input);
        if (state.bound.contains(input.symbol))
            doubt_value(reading, input.symbol, fmt::format("{} is given twice", input.symbol));
        // "R1 = 2 R2 = 2 kohm", "2*R2 = 2 kohm": the value is said of an
        // expression of the symbol, not of the symbol.
        if (i > 0 && (tokens[i - 1].kind == TokenKind::Number || is_operator_sign(tokens[i - 1])))
            doubt_value(reading, input.symbol,
                        fmt::format("{} is written as an expression this reader does not read", input.symbol));
        state.bound.insert_or_assign(input.symbol, std::move(*value));
        if (tokens[j].kind == TokenKind::Group) state.list_inputs.insert_or_assign(j, input.symbol);
        if (tokens[j].kind == TokenKind::Number) state.value_tokens.insert_or_assign(input.symbol, j);
        state.used[i] = 1;
        state.used[i + 1] = 1;
        state.used[j] = 1;
    }
}

}  // namespace vo::ask
