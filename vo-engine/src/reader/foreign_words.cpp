// Foreign words (step 7) and sibling capabilities (step 8) of a reading.
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "ask_values.h"
#include "asked_output.h"
#include "binding.h"
#include "harmless_words.h"
#include "vo/text.h"
#include "reader_words.h"
#include "vo/engine.h"

namespace vo::ask {
namespace {

constexpr std::size_t kMaxSiblingsLooked = 64;

// "RMS", "PF", "R2": at least two characters, every one an upper-case letter or an ASCII digit.
bool is_capitals_word(const QuestionToken& token, bool& alphabetic) {
    alphabetic = false;
    if (token.kind != TokenKind::Word || text::count_scalars(token.raw) < 2) return false;
    for (std::size_t i = 0; i < token.raw.size();) {
        const char32_t c = text::next_scalar(token.raw, i);
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !u_isUUppercase(static_cast<UChar32>(c))) return false;
        if (!digit && text::is_alphabetic(c)) alphabetic = true;
    }
    return true;
}

// "Np/Ns": a sign between two words as a result's meaning writes them.
bool in_own_formula(const Capability& capability, const std::vector<QuestionToken>& tokens, std::size_t sign) {
    if (sign == 0 || sign + 1 >= tokens.size() || tokens[sign].space_before || tokens[sign + 1].space_before)
        return false;
    const std::string formula = tokens[sign - 1].raw + tokens[sign].raw + tokens[sign + 1].raw;
    return std::any_of(capability.outputs.begin(), capability.outputs.end(),
                       [&](const OutputSpec& out) { return out.meaning.find(formula) != std::string::npos; });
}

std::optional<std::string> foreign_word(const Capability& capability, const AskIndex& index,
                                        const std::vector<QuestionToken>& tokens) {
    const auto entry = std::find_if(index.entries.begin(), index.entries.end(),
                                    [&](const IndexEntry& e) { return e.key == capability.key; });
    if (entry == index.entries.end()) return std::nullopt;
    const auto p = static_cast<std::size_t>(entry - index.entries.begin());
    // The symbols of its inputs and outputs ("Vout", the "mV" of "lsb_mV") and
    // the words of their meanings are words of a capability too.
    auto own_symbol = [&](const std::string& w) {
        auto is_w = [&](const std::string& symbol, const std::string& meaning) {
            const std::vector<std::string> pieces = symbol_pieces(symbol);
            if (normalize_word(text::to_lower(symbol)) == w || std::find(pieces.begin(), pieces.end(), w) != pieces.end())
                return true;
            const std::vector<std::string> words = content_words(meaning);
            return std::find(words.begin(), words.end(), w) != words.end();
        };
        return std::any_of(capability.inputs.begin(), capability.inputs.end(),
                           [&](const InputSpec& in) { return is_w(in.symbol, in.meaning); }) ||
               std::any_of(capability.outputs.begin(), capability.outputs.end(),
                           [&](const OutputSpec& out) { return is_w(out.symbol, out.meaning); });
    };
    auto lacks = [&](const std::string& w) { return !capability_has_word(index.entries, p, w) && !own_symbol(w); };

    // The unit of a stated value ("50 uH", "16 kVA") is part of the value, never a word asked about.
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QuestionToken& t = tokens[i];
        bool alphabetic = false;
        if (in_unit[i] || !is_capitals_word(t, alphabetic) || !alphabetic) continue;
        std::string w = normalize_word(t.text);
        if (index.idf.contains(w) && lacks(w)) return t.typed;
    }

    const VerbPosition at = find_question_verb(tokens);
    // "At twice the frequency, find the impedance": a scaling word in the
    // asking sentence changes a stated value before the verb as after it.
    std::size_t sentence = at.verb;
    while (sentence > 0 && !is_sentence_end_mark(tokens[sentence - 1])) --sentence;
    for (std::size_t i = sentence; i < at.verb; ++i) {
        const QuestionToken& t = tokens[i];
        if (t.kind != TokenKind::Word || in_unit[i]) continue;
        for (std::string_view piece : dash_pieces(t.text)) {
            const std::string w = normalize_word(text::replace_all(piece, "'", ""));
            if (is_scaling_word(w) && lacks(w)) return piece_as_written(t, w).value_or(w);
        }
    }

    const float rare = rare_word_threshold(index);
    // "Which load resistance takes the most power": the verb after an asked
    // noun asks about nothing.
    const auto noun = find_asked_noun(tokens);
    for (std::size_t i = at.verb; i < at.end; ++i) {
        const QuestionToken& t = tokens[i];
        if (noun && i == noun->verb) continue;
        if (is_operator_sign(t)) {
            if (!in_unit[i] && !in_own_formula(capability, tokens, i)) return t.typed;
            continue;
        }
        // "in amperes" names the unit of the result, which is checked on its own.
        if (t.kind != TokenKind::Word || in_unit[i] || asks_in_unit_name(tokens, i)) continue;
        // "How much" and "how many" ask; they are about nothing.
        if (i > 0 && tokens[i - 1].text == "how" && (t.text == "much" || t.text == "many")) continue;
        bool alphabetic = false;
        const bool capitals = is_capitals_word(t, alphabetic);
        for (std::string_view piece : dash_pieces(t.text)) {
            // A verb of state asks about nothing; its guard is the word accounting's.
            if (is_state_verb(text::replace_all(piece, "'", ""))) continue;
            std::string w = normalize_word(text::replace_all(piece, "'", ""));
            if (is_stop_word(w) || text::count_scalars(w) < 2) continue;
            if (const auto said = superlative_said(w); said && !lacks(std::string(*said))) continue;
            auto as_written = [&] { return piece_as_written(t, w).value_or(w); };
            // A capitals word the model does not know at all is never reported.
            if (capitals) {
                if (index.idf.contains(w) && lacks(w)) return as_written();
                continue;
            }
            if (is_arithmetic_word(w)) {
                if (lacks(w)) return as_written();
                continue;
            }
            const auto idf = index.idf.find(w);
            if (idf != index.idf.end() && idf->second >= rare && lacks(w)) return as_written();
        }
    }
    return std::nullopt;
}

std::vector<std::string> sibling_keys(const Capability& capability, const AskIndex& index) {
    std::vector<std::string> keys;
    InputSignature all = input_signature(capability.inputs, false);
    all.emplace_back("*", "all");
    for (const InputSignature& signature : {input_signature(capability.inputs, true), all}) {
        const auto it = index.signatures.find(signature);
        if (it == index.signatures.end()) continue;
        for (const std::string& key : it->second)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return keys;
}

}  // namespace

void check_foreign_words(Reading& reading, const Capability& capability, const AskIndex& index,
                         const std::vector<QuestionToken>& tokens) {
    if (const auto w = foreign_word(capability, index, tokens)) {
        // A sign word said of a value has its own doubt already.
        if (explained_already(reading, *w)) return;
        const std::string* assumption = assumption_using(capability, *w);
        reading.doubts.push_back(
            assumption ? assumed_word_doubt(*w, *assumption)
                       : fmt::format("the question asks about '{}', which this capability does not mention", *w));
    }
}

void check_siblings(Reading& reading, const Engine& engine, const Capability& capability, const AskIndex& index,
                    const std::vector<QuestionToken>& tokens) {
    const std::vector<std::string> keys = sibling_keys(capability, index);
    if (keys.size() < 2) return;
    const WordSet own = dataset_word_set(capability.name);
    const WordSet said = question_word_set(tokens);
    std::size_t looked = 0;
    for (const std::string& key : keys) {
        if (key == capability.key) continue;
        if (looked++ == kMaxSiblingsLooked) break;
        const Capability* sibling = find_capability(engine.procedures, key);
        if (!sibling) continue;
        const WordSet theirs = dataset_word_set(sibling->name);
        std::vector<std::string> telling;
        for (const std::string& w : own)
            if (!theirs.contains(w)) telling.push_back(w);
        if (telling.empty()) continue;
        std::sort(telling.begin(), telling.end());
        if (std::any_of(telling.begin(), telling.end(), [&](const std::string& w) { return said.contains(w); }))
            continue;
        reading.doubts.push_back(fmt::format("the question does not say '{}', which tells this capability from {}",
                                             written_as(tokenize_question(capability.name), telling.front()),
                                             sibling->name));
        return;
    }
}

}  // namespace vo::ask
