// Words that give a value its sign: "capacitive", "lagging", "minus", "below
// ground". A value so described is read with the sign that its input's own
// meaning gives the word ("positive inductive, negative capacitive"; a phase
// angle that lags is negative), or not at all: a sign left unread would give
// a confident number of the opposite sign.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ask_values.h"
#include "binding_steps.h"
#include "reader_words.h"
#include "reading.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

struct SignWord {
    std::string_view first;
    std::string_view second;  // empty for a one-word sign
    std::string_view opposite;  // the word that gives the other sign, where there is one
    bool negative;  // the sign a phase angle takes, or any value without a convention
    bool phase;     // said of a phase: lagging or leading
};

constexpr std::array<SignWord, 7> kSignWords{{
    {"capacitive", "", "inductive", true, false},
    {"inductive", "", "capacitive", false, false},
    {"lagging", "", "leading", true, true},
    {"leading", "", "lagging", false, true},
    {"minus", "", "", true, false},
    {"negative", "", "", true, false},
    {"below", "ground", "", true, false},
}};

// The words that join a named quantity to its value: "a negative input of
// 0.15 V", "lagging by 30 degrees", "capacitive reactance X = 40 ohm".
constexpr auto kSignLinks = word_table<7>("of is = : equals by at");

// An angle's unit written out after a number of a plain-number input.
constexpr auto kDegreeWords = word_table<4>("degrees degree deg \u00B0");

struct SignSaid {
    const SignWord* word;
    std::size_t at;
    std::size_t count;
};

std::optional<SignSaid> sign_at(const std::vector<QuestionToken>& tokens, std::size_t k) {
    if (tokens[k].kind != TokenKind::Word) return std::nullopt;
    for (const SignWord& w : kSignWords) {
        if (tokens[k].text != w.first) continue;
        if (w.second.empty()) return SignSaid{&w, k, 1};
        if (k + 1 < tokens.size() && tokens[k + 1].text == w.second) return SignSaid{&w, k, 2};
    }
    return std::nullopt;
}

// The number a sign word describes: right after the number and its unit
// ("40 ohm capacitive", "0.25 V below ground") when no word it names follows,
// right before it ("minus 12 V"), or before it through the words that name it
// and a joining word ("a negative input voltage of 0.15 V"). In "a 400 V
// capacitive load" the word describes the load, not the 400 V.
std::optional<std::size_t> described_number(const std::vector<QuestionToken>& tokens,
                                            const std::vector<std::uint8_t>& in_unit, const SignSaid& said) {
    std::size_t k = said.at + said.count;
    const bool names_next = k < tokens.size() && tokens[k].kind == TokenKind::Word && !is_stop_word(tokens[k].text);
    // "15 ohm of capacitive reactance": the value comes first, joined by "of".
    if (names_next && said.at > 1 && tokens[said.at - 1].text == "of") {
        std::size_t before = said.at - 1;
        while (before > 0 && in_unit[before - 1]) --before;
        if (before > 0 && before < said.at - 1 && tokens[before - 1].kind == TokenKind::Number) return before - 1;
    }
    if (!names_next) {
        std::size_t before = said.at;
        if (before > 0 && tokens[before - 1].raw == "(") --before;
        while (before > 0 && (in_unit[before - 1] || in_table(kDegreeWords, tokens[before - 1].text))) --before;
        if (before > 0 && tokens[before - 1].kind == TokenKind::Number) return before - 1;
    }
    for (std::size_t named = 0; k < tokens.size() && named <= 2; ++k, ++named) {
        const QuestionToken& t = tokens[k];
        if (t.kind == TokenKind::Number) return k;
        const bool link = in_table(kSignLinks, t.text);
        if (link && k + 1 < tokens.size() && tokens[k + 1].kind == TokenKind::Number) return k + 1;
        if (t.kind != TokenKind::Word || link || is_stop_word(t.text) || sign_at(tokens, k)) break;
    }
    return std::nullopt;
}

// The sign the input's meaning gives the word: +1 or -1, or 0 when it gives
// none. A meaning that states a convention ("positive inductive, negative
// capacitive") gives it; a phase angle lags when negative; a meaning that
// names the word itself ("present (lagging) power factor") takes the value
// as typed, and one that names the opposite word gives none.
int meaning_sign(const InputSpec& input, const SignWord& word) {
    const std::string meaning = text::to_lower(input.meaning);
    if (meaning.find(fmt::format("positive {}", word.first)) != std::string::npos) return 1;
    if (meaning.find(fmt::format("negative {}", word.first)) != std::string::npos) return -1;
    if (word.phase && meaning.find("phase angle") != std::string::npos) return word.negative ? -1 : 1;
    const std::vector<std::string> words = content_words(input.meaning);
    const auto names = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    if (!word.opposite.empty() && names(word.first) && !names(word.opposite)) return 1;
    return 0;
}

// A meaning that says which values are positive and which negative
// ("positive inductive, negative capacitive"), or a phase angle.
bool states_sign_convention(const InputSpec& input) {
    const std::string meaning = text::to_lower(input.meaning);
    for (const std::string_view word : {"positive ", "negative "})
        for (std::size_t at = meaning.find(word); at != std::string::npos; at = meaning.find(word, at + 1))
            if (at == 0 || meaning[at - 1] == ' ' || meaning[at - 1] == '(') return true;
    return meaning.find("phase angle") != std::string::npos;
}

std::optional<InputValue> negated(const InputValue& value) {
    if (value.is_float()) return InputValue::floating(-value.as_float());
    if (value.is_int()) return InputValue::integer(-value.as_int());
    if (value.is_text() && !value.as_text().empty() && value.as_text().front() != '-' &&
        value.as_text().front() != '+')
        return InputValue::text("-" + value.as_text());
    return std::nullopt;
}

// The sign word as typed, for a doubt; or, with `field` the raw text, as read.
std::string written_sign(const std::vector<QuestionToken>& tokens, const SignSaid& said,
                         std::string QuestionToken::*field = &QuestionToken::typed) {
    std::string out = tokens[said.at].*field;
    if (said.count == 2) out += " " + tokens[said.at + 1].*field;
    return out;
}

// "unity negative feedback": the word and the one after it are the
// capability's own words for what it is, not a value's sign.
bool names_capability(const Capability& capability, const std::vector<QuestionToken>& tokens, const SignSaid& said) {
    const std::size_t next = said.at + said.count;
    if (next >= tokens.size() || tokens[next].kind != TokenKind::Word) return false;
    const std::string phrase = written_sign(tokens, said, &QuestionToken::raw) + " " + tokens[next].text;
    const auto holds = [&](const std::string& text) { return text::to_lower(text).find(text::to_lower(phrase)) != std::string::npos; };
    return holds(capability.name) || std::any_of(capability.assumptions.begin(), capability.assumptions.end(), holds);
}

// "xc" for "X_C", "XC" and "Xc".
std::string bare_symbol(std::string_view symbol) { return text::replace_all(text::to_lower(symbol), "_", ""); }

// The sign word of the meaning that the model's records give a symbol of
// another capability, when that meaning and the input's share a word besides
// it: "XC", the "capacitive reactance 1/(wC)" of the RLC impedances, says
// "capacitive" of the three-phase load's "reactance per phase".
const SignWord* sign_of_symbol(const Engine& engine, const InputSpec& input, std::string_view symbol) {
    const std::string wanted = bare_symbol(symbol);
    const std::vector<std::string> own = content_words(input.meaning);
    const auto sign_in = [&](const std::string& meaning) -> const SignWord* {
        const std::vector<std::string> words = content_words(meaning);
        const auto says = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
        const SignWord* found = nullptr;
        for (const SignWord& w : kSignWords)
            if (w.second.empty() && says(w.first)) {
                if (found) return nullptr;
                found = &w;
            }
        if (!found) return nullptr;
        const bool shared =
            std::any_of(own.begin(), own.end(), [&](const std::string& w) { return w != found->first && says(w); });
        return shared ? found : nullptr;
    };
    for (const Capability& other : engine.procedures) {
        for (const InputSpec& in : other.inputs)
            if (bare_symbol(in.symbol) == wanted) return sign_in(in.meaning);
        for (const OutputSpec& out : other.outputs)
            if (bare_symbol(out.symbol) == wanted) return sign_in(out.meaning);
    }
    return nullptr;
}

using SaidOf = std::map<const InputSpec*, std::vector<SignSaid>>;

// A sign word said of no number ("a capacitive load", "30 degrees, lagging")
// goes to the one input whose meaning names it; when several inputs give it
// a sign and it could change one of them, none of them is read.
void said_of_load(Reading& reading, SaidOf& said_of, const std::map<std::size_t, const InputSpec*>& taken,
                  const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& in_unit,
                  const SignSaid& said) {
    std::vector<const InputSpec*> signed_inputs;
    std::vector<const InputSpec*> naming;
    bool changes = false;
    for (const auto& [token, input] : taken) {
        const int sign = meaning_sign(*input, *said.word);
        if (sign == 0) continue;
        signed_inputs.push_back(input);
        if (text::to_lower(input->meaning).find(said.word->first) != std::string::npos) naming.push_back(input);
        changes = changes || sign < 0 || tokens[token].raw.starts_with('-');
    }
    if (naming.size() == 1) {
        said_of[naming.front()].push_back(said);
        return;
    }
    // "takes a leading current" for a reactance that is "positive inductive,
    // negative capacitive": the word may give it a sign its meaning does not
    // say, so it is not read.
    if (signed_inputs.empty()) {
        for (const auto& [token, input] : taken)
            if (states_sign_convention(*input))
                doubt_value(reading, input->symbol,
                            fmt::format("'{}' may give {} a sign this reader does not read", written_sign(tokens, said),
                                        written_value(tokens, in_unit, token)));
        return;
    }
    if (!changes) return;
    std::string symbols;
    for (const InputSpec* input : signed_inputs) symbols += (symbols.empty() ? "" : ", ") + input->symbol;
    reading.doubts.push_back(
        fmt::format("'{}' does not say which of {} it gives a sign", written_sign(tokens, said), symbols));
    for (const InputSpec* input : signed_inputs) reading.doubted.push_back(input->symbol);
}

}  // namespace

void check_sign_words(Reading& reading, BindingState& state, const Engine& engine, const Capability& capability,
                      const std::vector<QuestionToken>& tokens) {
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    std::map<std::size_t, const InputSpec*> taken;  // the number input each bound number went to
    for (const InputSpec& input : capability.inputs)
        if (const auto t = state.value_tokens.find(input.symbol);
            t != state.value_tokens.end() && state.bound.contains(input.symbol))
            taken.emplace(t->second, &input);
    // A sign the number reading did not take ("R1 - 10 kohm", "10-20 V",
    // "Vin = - (12 V)", "(−) 0.25 V", "Np = 500 − and") may be a dash or the
    // sign of the value beside it: that value is not read either way. A
    // value not placed at all is named with it, so that the card says why.
    for (std::size_t s = 0; s < tokens.size(); ++s) {
        const std::optional<SignBeside> beside = value_beside_sign(tokens, in_unit, s);
        if (!beside) continue;
        const std::size_t t = beside->value;
        std::string sign;
        for (std::size_t q = beside->first; q <= beside->last; ++q) sign += tokens[q].typed;
        // "X-0.45 V": what is glued before the dash is quoted with it.
        for (std::size_t q = beside->first; beside->before && q > 0 && !tokens[q].space_before; --q)
            sign = tokens[q - 1].typed + sign;
        const std::string doubt = fmt::format("'{}' {} {} is not read: it may be a dash or its sign", sign,
                                              beside->before ? "before" : "after", written_value(tokens, in_unit, t));
        if (const auto input = taken.find(t); input != taken.end())
            doubt_value(reading, input->second->symbol, doubt);
        else if (reading.unread > 0 && !state.used[t] && !in_unit[t])
            reading.doubts.push_back(doubt);
        s = beside->last;
    }
    const VerbPosition at = find_question_verb(tokens);
    const bool verb = at.verb < tokens.size() && tokens[at.verb].kind == TokenKind::Word &&
                      is_question_verb(tokens[at.verb].text);
    const std::size_t asked_from = verb ? at.verb : tokens.size();
    const std::size_t asked_to = verb ? read_asked_phrase(tokens, at.verb + 1, at.end).stop : 0;

    // The words said of each input's value; the inputs lie in one vector, so
    // the map keeps their order.
    SaidOf said_of;
    // "Xc = 12 ohm" of a reactance: the symbol, another capability's, says
    // what its record's meaning says, and is read so.
    for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
        const auto input = taken.find(k + 2);
        if (input == taken.end() || tokens[k].kind != TokenKind::Word ||
            (tokens[k + 1].raw != "=" && tokens[k + 1].raw != ":") || state.used[k])
            continue;
        const SignWord* word = sign_of_symbol(engine, *input->second, tokens[k].raw);
        if (!word || meaning_sign(*input->second, *word) == 0) continue;
        said_of[input->second].push_back(SignSaid{word, k, 1});
        state.used[k] = 1;
        state.used[k + 1] = 1;
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const std::optional<SignSaid> said = sign_at(tokens, k);
        if (!said) continue;
        if (names_capability(capability, tokens, *said)) {
            k += said->count - 1;
            continue;
        }
        if (const auto t = described_number(tokens, in_unit, *said)) {
            if (const auto input = taken.find(*t); input != taken.end())
                said_of[input->second].push_back(*said);
            else if (reading.unread > 0 && !state.used[*t])
                reading.doubts.push_back(fmt::format("'{}' is said of {}, which is not placed",
                                                     written_sign(tokens, *said), written_value(tokens, in_unit, *t)));
        } else if (k < asked_from || k >= asked_to) {
            said_of_load(reading, said_of, taken, tokens, in_unit, *said);
        }
        k += said->count - 1;
    }

    for (const auto& [input, words] : said_of) {
        const std::size_t t = state.value_tokens.at(input->symbol);
        const std::string value = written_value(tokens, in_unit, t);
        const std::string word = written_sign(tokens, words.front());
        // Words that say the same sign twice agree; any two others leave the value unread.
        const bool one_word = std::all_of(words.begin(), words.end(),
                                          [&](const SignSaid& w) { return w.word == words.front().word; });
        const int sign = one_word ? meaning_sign(*input, *words.front().word) : 0;
        if (sign == 0) {
            doubt_value(reading, input->symbol, fmt::format("'{}' gives {} a sign this reader does not read", word, value));
            continue;
        }
        const bool typed_negative = tokens[t].raw.starts_with('-');
        if (typed_negative) {
            // "-40 ohm capacitive" says the sign twice; "-40 ohm inductive" contradicts itself.
            if (sign > 0)
                doubt_value(reading, input->symbol, fmt::format("{} is said to be '{}', against its own sign", value, word));
            continue;
        }
        if (sign > 0) continue;
        auto bound = state.bound.find(input->symbol);
        if (std::optional<InputValue> flipped = negated(bound->second))
            bound->second = std::move(*flipped);
        else
            doubt_value(reading, input->symbol, fmt::format("'{}' gives {} a sign this reader does not read", word, value));
    }
}

}  // namespace vo::ask
