// The inputs a change said in the question is about: "if Vin is doubled",
// "when R2 is open", "with the load removed", "doubling the damping ratio".
// The values stated for them describe the circuit before the change, so a
// declined reading does not hand them on.
#include <algorithm>

#include "ask_values.h"
#include "binding.h"
#include "reader_words.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

// Words between a part and what is said to become of it: "R2 is shorted",
// "Vin gets doubled", "R2 has been removed".
constexpr auto kLinkWords =
    word_table<19>("is are was were be been being gets get got becomes become has have had now then later also");

// Words that open a condition or a change: "when R2 is open", "then R2 is
// tripled". A word the capability does not read is taken as a change only
// inside such a clause, or right after a part that "with" names ("with R2
// open"); the words of a changing list ("doubled", "shorted") are one anywhere.
constexpr auto kChangeOpeners = word_table<15>(
    "if when whenever once after assuming unless until where while suppose then now but before");

// Words that say who makes a change: "if we double Vin".
constexpr auto kActors = word_table<4>("we you one someone");

constexpr auto kArticles = word_table<6>("the a an its their this");

std::string bare(const QuestionToken& t) { return text::replace_all(t.text, "'", ""); }

const InputSpec* input_of_symbol(const Capability& capability, const QuestionToken& t) {
    if (t.kind != TokenKind::Word) return nullptr;
    for (const InputSpec& in : capability.inputs)
        if (text::to_lower(in.symbol) == t.text) return &in;
    return nullptr;
}

bool is_subject_word(const Capability& capability, const std::vector<QuestionToken>& tokens,
                     const std::vector<std::uint8_t>& in_unit, std::size_t k) {
    const QuestionToken& t = tokens[k];
    if (t.kind != TokenKind::Word || in_unit[k]) return false;
    if (input_of_symbol(capability, t)) return true;
    const std::string word = bare(t);
    return !is_stop_word(word) && !is_condition_word(word) && !in_table(kLinkWords, word);
}

// The tokens of the part a change at token i is said of, nearest first: the
// words right before it ("the damping ratio is halved"), or, for a change
// written as a verb before its object ("shorting R2", "if we double Vin"),
// the words right after it.
std::vector<std::size_t> subject_of(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                    const std::vector<std::uint8_t>& in_unit, std::size_t i) {
    constexpr std::size_t kMaxSubjectWords = 4;
    std::vector<std::size_t> subject;
    std::size_t k = i;
    while (k > 0 && tokens[k - 1].kind == TokenKind::Word && in_table(kLinkWords, bare(tokens[k - 1]))) --k;
    for (; k > 0 && subject.size() < kMaxSubjectWords && is_subject_word(capability, tokens, in_unit, k - 1); --k) {
        subject.push_back(k - 1);
        // "if Rf and Rg are swapped": symbols joined by "and" are all said of.
        if (k >= 3 && tokens[k - 2].text == "and" && input_of_symbol(capability, tokens[k - 1]) &&
            input_of_symbol(capability, tokens[k - 3]))
            --k;
    }
    if (!subject.empty()) return subject;
    const std::string word = bare(tokens[i]);
    const bool acted = i > 0 && tokens[i - 1].kind == TokenKind::Word && in_table(kActors, bare(tokens[i - 1]));
    if (!acted && !word.ends_with("ing")) return subject;
    k = i + 1;
    while (k < tokens.size() && tokens[k].kind == TokenKind::Word && in_table(kArticles, bare(tokens[k]))) ++k;
    for (; k < tokens.size() && subject.size() < kMaxSubjectWords && is_subject_word(capability, tokens, in_unit, k);
         ++k)
        subject.push_back(k);
    return subject;
}

std::size_t shared(const std::vector<std::string>& words, const WordSet& set) {
    return static_cast<std::size_t>(std::count_if(words.begin(), words.end(), [&](const std::string& w) {
        return set.contains(w);
    }));
}

// Per token: 1 inside a clause that a change opener starts, up to its comma
// or the end of its sentence.
std::vector<std::uint8_t> change_clauses(const std::vector<QuestionToken>& tokens) {
    std::vector<std::uint8_t> inside(tokens.size(), 0);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Word || !in_table(kChangeOpeners, bare(tokens[k]))) continue;
        for (; k < tokens.size() && tokens[k].raw != "," && !is_sentence_end_mark(tokens[k]); ++k) inside[k] = 1;
    }
    return inside;
}

// The inputs the part's words name: the symbols among them, or else the one
// input whose meaning holds every one of the words, when no result's does.
std::vector<const InputSpec*> inputs_named_by(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                              const std::vector<std::size_t>& subject) {
    std::vector<const InputSpec*> symbols;
    for (std::size_t k : subject)
        if (const InputSpec* in = input_of_symbol(capability, tokens[k])) symbols.push_back(in);
    if (!symbols.empty()) return symbols;
    std::vector<std::string> words;
    for (std::size_t k : subject) {
        // The pieces view the word, so it is held for the loop.
        const std::string word = bare(tokens[k]);
        for (std::string_view piece : dash_pieces(word)) {
            std::string w = normalize_word(piece);
            if (!w.empty() && !is_stop_word(w) && !is_dataset_word(w)) words.push_back(std::move(w));
        }
    }
    if (words.empty()) return {};
    const InputSpec* named = nullptr;
    for (const InputSpec& in : capability.inputs) {
        if (shared(words, input_word_set(in)) < words.size()) continue;
        if (named) return {};
        named = &in;
    }
    // "if the output is shorted" is said of a result, not of an input.
    for (const OutputSpec& out : capability.outputs)
        if (shared(words, output_word_set(out)) == words.size()) return {};
    if (!named) return {};
    return {named};
}

}  // namespace

std::vector<std::string> inputs_changed(const BindingState& state, const Engine& engine, const Capability& capability,
                                        const AskIndex& index, const std::vector<QuestionToken>& tokens) {
    const std::vector<std::uint8_t> unread = unread_words(state, engine, capability, index, tokens);
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    const std::vector<std::uint8_t> clause = change_clauses(tokens);
    const WordSet& own = index.words_of(capability).templates;
    std::vector<std::string> changed;
    auto add = [&](const InputSpec& in) {
        if (std::find(changed.begin(), changed.end(), in.symbol) == changed.end()) changed.push_back(in.symbol);
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Word) continue;
        bool listed = false;
        for (const std::string& piece : question_words({tokens[i]}))
            listed = listed || (is_changing_word(piece) && !own.contains(piece));
        if (!listed && !unread[i]) continue;
        // "when a 2 kohm load is connected across R2": a part the clause
        // adds across, or in series or parallel with, an input changes it.
        if (clause[i])
            for (std::size_t k = i + 1; k + 1 < tokens.size() && clause[k + 1]; ++k) {
                const std::string& place = tokens[k].text;
                const bool joined = (place == "with" || place == "to") && k > 0 &&
                                    (tokens[k - 1].text == "parallel" || tokens[k - 1].text == "series");
                if (place != "across" && !joined) continue;
                std::size_t at = k + 1;
                if (at < tokens.size() && tokens[at].text == "the" && at + 1 < tokens.size()) ++at;
                if (const InputSpec* in = input_of_symbol(capability, tokens[at])) add(*in);
            }
        const std::vector<std::size_t> subject = subject_of(capability, tokens, in_unit, i);
        if (subject.empty()) continue;
        std::size_t first = *std::min_element(subject.begin(), subject.end());
        if (first > 0 && tokens[first - 1].kind == TokenKind::Word && in_table(kArticles, bare(tokens[first - 1])))
            --first;
        const bool with_part = first > 0 && tokens[first - 1].text == "with" && first < i;
        if (!listed && !clause[i] && !with_part) continue;
        for (const InputSpec* in : inputs_named_by(capability, tokens, subject)) add(*in);
    }
    return changed;
}

}  // namespace vo::ask
