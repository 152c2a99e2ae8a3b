// The asked output: the asked phrase's head word names an output through the
// last word of its meaning or a piece of its symbol; overlap of the other asked
// words decides among the outputs it names. No guess between equals.
#include "asked_output.h"

#include <algorithm>
#include <array>

#include "vo/text.h"
#include "reader_words.h"
#include "reading.h"

namespace vo::ask {
namespace {

bool is_kept(const std::string& word) { return !is_stop_word(word) && !is_dataset_word(word); }

}  // namespace

std::vector<std::string> symbol_pieces(const std::string& symbol) {
    const std::string lower = text::to_lower(symbol);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= lower.size()) {
        const std::size_t cut = std::min(lower.find('_', start), lower.size());
        if (cut > start) pieces.push_back(normalize_word(std::string_view(lower).substr(start, cut - start)));
        start = cut + 1;
    }
    return pieces;
}

namespace {

// The words after the last "in" of a result's meaning, which name the unit it
// is given in: "gain in decibels" gives "decibel", "the same time in time
// constants" gives "time constant". Normalised; empty when there is no "in".
std::vector<std::string> unit_phrase(const OutputSpec& out) {
    const std::vector<QuestionToken> tokens = tokenize_question(out.meaning);
    std::vector<std::string> phrase;
    for (const QuestionToken& t : tokens) {
        if (t.kind != TokenKind::Word) {
            phrase.clear();
            continue;
        }
        if (t.text == "in") phrase.assign(1, "in");
        else if (!phrase.empty()) phrase.push_back(normalize_word(t.text));
    }
    if (!phrase.empty()) phrase.erase(phrase.begin());
    return phrase;
}

// Whether the question asks for a result "in" the unit phrase of `out`.
bool asked_in_unit_of(const OutputSpec& out, const std::vector<QuestionToken>& tokens) {
    const std::vector<std::string> phrase = unit_phrase(out);
    if (phrase.empty()) return false;
    for (std::size_t i = 0; i + phrase.size() < tokens.size(); ++i) {
        if (tokens[i].text != "in") continue;
        std::size_t k = 0;
        while (k < phrase.size() && tokens[i + 1 + k].kind == TokenKind::Word &&
               normalize_word(tokens[i + 1 + k].text) == phrase[k])
            ++k;
        if (k == phrase.size()) return true;
    }
    return false;
}

// The normalised last word of a description read like an asked phrase.
std::optional<std::string> last_phrase_word(std::string_view description) {
    const std::vector<QuestionToken> tokens = tokenize_question(description);
    const AskedPhrase phrase = read_asked_phrase(tokens, 0, tokens.size());
    if (phrase.words.empty()) return std::nullopt;
    return normalize_word(phrase.words.back());
}

// "value" and "values" are passed over as words of data, yet name the one
// result whose meaning ends in "value" ("signed value"); none when several do.
std::optional<std::string> value_named(const Capability& capability, std::string_view word) {
    if (word != "value" && word != "values") return std::nullopt;
    const std::vector<std::size_t> values = outputs_named_by_head(capability.outputs, "value");
    if (values.size() != 1) return std::nullopt;
    return capability.outputs[values.front()].symbol;
}

// The one output a leading "value" asks for where its "of" words name an
// input and no result ("the value of the two's complement bit pattern").
std::optional<std::string> value_of_input(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                          const AskedPhrase& phrase) {
    if (phrase.words.size() < 2 || phrase.words.front() != "of" || phrase.first == 0) return std::nullopt;
    const std::optional<std::string> value = value_named(capability, tokens[phrase.first - 1].text);
    if (!value) return std::nullopt;
    const std::optional<std::string> head = head_word(expand_asked_words(phrase.words));
    if (!head) return std::nullopt;
    const bool names_input = std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
        return normalize_word(text::to_lower(in.symbol)) == *head || last_phrase_word(in.meaning) == *head;
    });
    const bool names_output = std::any_of(capability.outputs.begin(), capability.outputs.end(),
                                          [&](const OutputSpec& out) { return output_words(out).words.contains(*head); });
    if (!names_input || names_output) return std::nullopt;
    return value;
}

}  // namespace

AskedPhrase asked_phrase_for(const Capability& capability, const std::vector<QuestionToken>& tokens) {
    AskedPhrase phrase = asked_quantity_phrase(tokens);
    if (!value_of_input(capability, tokens, phrase)) return phrase;
    AskedPhrase value;
    value.words = {tokens[phrase.first - 1].text};
    for (std::size_t k = 1; k < phrase.words.size(); ++k)
        if (!is_qualifier_filler(phrase.words[k])) value.qualifier.push_back(phrase.words[k]);
    value.first = phrase.first - 1;
    value.stop = phrase.first;
    return value;
}

namespace {

// The tokens of a result's meaning without its remarks in brackets: the
// words of "secondary (load) current" that name it are "secondary current".
std::vector<QuestionToken> naming_tokens(std::string_view meaning) {
    std::vector<QuestionToken> kept;
    std::size_t depth = 0;
    for (QuestionToken& t : tokenize_question(meaning)) {
        if (t.raw == "(") ++depth;
        else if (t.raw == ")" && depth > 0) --depth;
        else if (depth == 0 && t.kind != TokenKind::Group) kept.push_back(std::move(t));
    }
    return kept;
}

// The asked content words that name a result in its meaning, brackets left out.
std::vector<std::string> naming_words(const OutputSpec& out) { return meaning_naming_words(out.meaning); }

// The head of a result's naming words: the last one, past a formula written
// after them ("inductive reactance wL" is a reactance).
std::optional<std::string> naming_head(const OutputSpec& out) {
    const std::vector<QuestionToken> tokens = naming_tokens(out.meaning);
    std::vector<std::string> words = read_asked_phrase(tokens, 0, tokens.size()).words;
    std::vector<std::string> formulas;
    for (const QuestionToken& t : tokens)
        if (std::adjacent_find(t.raw.begin(), t.raw.end(), [](char a, char b) {
                return a >= 'a' && a <= 'z' && b >= 'A' && b <= 'Z';
            }) != t.raw.end())
            formulas.push_back(t.text);
    while (words.size() > 1 && std::find(formulas.begin(), formulas.end(), words.back()) != formulas.end())
        words.pop_back();
    if (words.empty()) return std::nullopt;
    return normalize_word(words.back());
}

// Whether every word of the place a result's meaning gives after its name
// ("in the series resistor") is among `said`; true where it gives none.
bool place_said(const OutputSpec& out, const WordSet& said) {
    const std::vector<QuestionToken> tokens = naming_tokens(out.meaning);
    const std::vector<std::string> place = read_asked_phrase(tokens, 0, tokens.size()).qualifier;
    return std::all_of(place.begin(), place.end(), [&](const std::string& w) {
        const std::string word = normalize_word(w);
        return !is_kept(word) || said.contains(word);
    });
}

// Of outputs the asked words name equally, the one the asked words name
// whole: the one whose symbol they spell ("observability_rank", "rms",
// "currents"), else the one whose meaning they are ("collector voltage", not
// "collector-emitter voltage"). None unless exactly one is.
std::optional<std::string> named_whole(const Capability& capability, const std::vector<std::string>& tied,
                                       const std::vector<std::string>& asked) {
    const WordSet said(asked.begin(), asked.end());
    std::vector<std::string> spelled;
    std::vector<std::string> meant;
    for (const OutputSpec& out : capability.outputs) {
        if (std::find(tied.begin(), tied.end(), out.symbol) == tied.end()) continue;
        const std::vector<std::string> pieces = symbol_pieces(out.symbol);
        if (!pieces.empty() &&
            std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return said.contains(p); }))
            spelled.push_back(out.symbol);
        // "current in the series resistor" is not the current alone: the
        // place its meaning gives must be said too.
        const std::vector<std::string> naming = naming_words(out);
        if (WordSet(naming.begin(), naming.end()) == said && place_said(out, said)) meant.push_back(out.symbol);
    }
    if (!spelled.empty()) return spelled.size() == 1 ? std::optional<std::string>(spelled.front()) : std::nullopt;
    if (meant.size() == 1) return meant.front();
    return std::nullopt;
}

// The capability's name reads as the asked quantity: its only output, or its
// primary output where that is of what the name says. "Transfer function"
// names the numerator and the denominator together, not the order that is
// reported first, so no one output answers it.
std::optional<std::string> named_by_capability(const Capability& capability, const std::string& head) {
    if (last_phrase_word(capability.name) != head || capability.outputs.empty()) return std::nullopt;
    if (capability.outputs.size() == 1) return capability.outputs.front().symbol;
    const std::vector<QuestionToken> name = tokenize_question(capability.name);
    const std::vector<std::string> said = expand_asked_words(read_asked_phrase(name, 0, name.size()).words);
    for (const OutputSpec& out : capability.outputs) {
        if (out.symbol != capability.primary) continue;
        const WordSet words = output_words(out).words;
        if (std::any_of(said.begin(), said.end(), [&](const std::string& w) { return words.contains(w); }))
            return out.symbol;
    }
    return std::nullopt;
}

// Without a head word: the output sharing most words with the asking sentence,
// when it shares some and strictly more than the next.
std::optional<std::string> by_question_words(const Capability& capability, const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    // A question that asks yes or no after its statement asks it in that sentence.
    const auto yes_no = yes_no_sentence(tokens);
    const std::size_t from = yes_no ? yes_no->first : at.verb;
    const std::size_t to = yes_no ? yes_no->second : at.end;
    WordSet asked;
    for (std::size_t i = from; i < to; ++i) {
        if (tokens[i].kind != TokenKind::Word) continue;
        std::string word = normalize_word(text::replace_all(tokens[i].text, "'", ""));
        if (is_kept(word)) word_set_insert(asked, std::move(word));
    }
    std::vector<std::pair<std::size_t, std::size_t>> scored;  // (score, output)
    for (std::size_t k = 0; k < capability.outputs.size(); ++k) {
        const OutputSpec& out = capability.outputs[k];
        WordSet words;
        for (std::string& w : content_words(out.meaning)) word_set_insert(words, std::move(w));
        word_set_insert(words, normalize_word(text::to_lower(out.symbol)));
        const std::size_t shared = static_cast<std::size_t>(
            std::count_if(words.begin(), words.end(), [&](const std::string& w) { return asked.contains(w); }));
        scored.emplace_back(shared, k);
    }
    if (scored.empty()) return std::nullopt;
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (scored.front().first == 0) return std::nullopt;
    if (scored.size() > 1 && scored.front().first <= scored[1].first) return std::nullopt;
    return capability.outputs[scored.front().second].symbol;
}

}  // namespace

std::vector<std::string> meaning_naming_words(std::string_view meaning) {
    const std::vector<QuestionToken> tokens = naming_tokens(meaning);
    return expand_asked_words(read_asked_phrase(tokens, 0, tokens.size()).words);
}

bool names_same_part(const OutputSpec& out, const InputSpec& in) {
    // Only quantities of a measured kind are of a part; a plain number may be of any.
    auto measured = [](const std::string& kind) { return kind != "number" && kind != "text" && kind != "boolean"; };
    if (!measured(out.kind) || !measured(in.kind)) return false;
    const std::vector<std::string> out_kind = symbol_pieces(out.kind);
    const std::vector<std::string> in_kind = symbol_pieces(in.kind);
    // The words that name each, not those of a remark after them ("top
    // resistor (from the input to the output)" names no output).
    const std::vector<std::string> in_words = meaning_naming_words(in.meaning);
    for (const std::string& w : meaning_naming_words(out.meaning)) {
        if (!is_kept(w) || std::find(out_kind.begin(), out_kind.end(), w) != out_kind.end() ||
            std::find(in_kind.begin(), in_kind.end(), w) != in_kind.end())
            continue;
        if (std::find(in_words.begin(), in_words.end(), w) != in_words.end()) return true;
    }
    return false;
}

namespace {

// "current in the series resistor" is placed at R, the "series resistor":
// the place its meaning gives holds every word that names the input.
bool placed_at_part(const OutputSpec& out, const InputSpec& in) {
    const std::vector<QuestionToken> tokens = naming_tokens(out.meaning);
    std::vector<std::string> place;
    for (const std::string& w : read_asked_phrase(tokens, 0, tokens.size()).qualifier)
        place.push_back(normalize_word(w));
    const std::vector<std::string> part = meaning_naming_words(in.meaning);
    return !part.empty() && std::all_of(part.begin(), part.end(), [&](const std::string& w) {
        return std::find(place.begin(), place.end(), w) != place.end();
    });
}

// Outputs alike in the asked words ("current through R1", "current through
// R2") are told apart by the place said after them: the one output that
// shares most of those words, when it shares some.
std::optional<std::string> by_place_words(const Capability& capability, const std::vector<OutputWords>& words,
                                          const std::vector<std::string>& tied,
                                          const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    if (at.verb >= tokens.size() || !is_question_verb(tokens[at.verb].text)) return std::nullopt;
    const AskedPhrase phrase = read_asked_phrase(tokens, at.verb + 1, at.end);
    std::vector<std::string> place;
    // "the current in RL": a part named by its symbol right after "in",
    // "through" or "across".
    std::vector<std::string> part_symbols;
    for (std::size_t i = phrase.stop; i < at.end && tokens[i].kind == TokenKind::Word; ++i) {
        std::string word = normalize_word(text::replace_all(tokens[i].text, "'", ""));
        if (i > phrase.stop && (tokens[i - 1].text == "in" || tokens[i - 1].text == "through" ||
                                tokens[i - 1].text == "across"))
            part_symbols.push_back(tokens[i].raw);
        if (is_kept(word)) place.push_back(std::move(word));
    }
    std::optional<std::string> best;
    std::size_t best_score = 0;
    bool tie = false;
    for (std::size_t k = 0; k < capability.outputs.size(); ++k) {
        if (std::find(tied.begin(), tied.end(), words[k].symbol) == tied.end()) continue;
        // "the current in RL" is the load current: the load is said by its symbol.
        auto score = static_cast<std::size_t>(std::count_if(
            place.begin(), place.end(), [&](const std::string& w) { return words[k].words.contains(w); }));
        for (const InputSpec& in : capability.inputs)
            if (std::find(part_symbols.begin(), part_symbols.end(), in.symbol) != part_symbols.end() &&
                (names_same_part(capability.outputs[k], in) || placed_at_part(capability.outputs[k], in)))
                ++score;
        if (score > best_score) {
            best = words[k].symbol;
            best_score = score;
            tie = false;
        } else if (score == best_score) {
            tie = true;
        }
    }
    return tie || best_score == 0 ? std::nullopt : best;
}

// The words of a meaning that describe its result, before any remark set off
// by "(" or ",": "exact 2% settling time", not "... the response leaves ...".
WordSet describing_words(const OutputSpec& out) {
    WordSet words;
    for (const QuestionToken& t : tokenize_question(out.meaning)) {
        if (t.raw == "(" || t.raw == ",") break;
        if (t.kind != TokenKind::Word) continue;
        std::string word = normalize_word(text::replace_all(t.text, "'", ""));
        if (is_kept(word)) word_set_insert(words, std::move(word));
    }
    return words;
}

// The verbs that end an asked noun and open the condition it is asked at:
// "At what frequency does ...", "At which time is ...", "What frequency gives ...",
// "What capacitor raises the power factor ...".
constexpr auto kConditionVerbs = word_table<36>(
    "does do did is are was were will would can could should must has have may give gives make makes yield "
    "yields produce produces raise raises improve improves correct corrects bring brings take takes draw draws");

bool is_kind_of(const OutputSpec& out, const std::string& head) {
    const std::vector<std::string> pieces = symbol_pieces(out.kind);
    return std::find(pieces.begin(), pieces.end(), head) != pieces.end();
}

// Of several results, those left when the asked words name the kind of some
// of them: the others of a measured kind go ("maximum power" is not the
// resistance RL); a plain number or a list may still be of any kind.
std::vector<std::string> without_other_kinds(const Capability& capability, const std::vector<std::string>& symbols,
                                             const std::vector<std::string>& asked) {
    auto of_asked_kind = [&](const OutputSpec& out) {
        return std::any_of(asked.begin(), asked.end(), [&](const std::string& w) { return is_kind_of(out, w); });
    };
    auto measured = [](const OutputSpec& out) {
        return out.kind != "number" && out.kind != "text" && out.kind != "boolean";
    };
    std::vector<std::string> kept;
    bool any_of_kind = false;
    for (const std::string& symbol : symbols)
        for (const OutputSpec& out : capability.outputs) {
            if (out.symbol != symbol) continue;
            any_of_kind = any_of_kind || of_asked_kind(out);
            if (of_asked_kind(out) || !measured(out)) kept.push_back(symbol);
        }
    return any_of_kind ? kept : symbols;
}

// No result's words hold the asked head word: the one result of the kind it
// names ("overdrive voltage" is VOV, a voltage) whose words hold every other
// asked word, if there is exactly one.
std::optional<std::string> only_of_asked_kind(const Capability& capability, const std::vector<OutputWords>& words,
                                              const std::string& head, const std::vector<std::string>& asked) {
    std::optional<std::string> found;
    for (std::size_t k = 0; k < capability.outputs.size(); ++k) {
        if (!is_kind_of(capability.outputs[k], head)) continue;
        if (!std::all_of(asked.begin(), asked.end(),
                         [&](const std::string& w) { return w == head || words[k].words.contains(w); }))
            continue;
        if (found) return std::nullopt;
        found = capability.outputs[k].symbol;
    }
    return found;
}

std::optional<std::string> output_by_asked(const Capability& capability, const std::vector<std::string>& asked,
                                           const std::vector<QuestionToken>& tokens, OutputTies ties,
                                           std::vector<std::string>* alike);

// "At what frequency does it give its maximum phase lead?": the noun after
// "what" or "which" is the asked quantity, and the words after it describe
// the condition it is asked at. Only an output of the noun's kind answers:
// the one output of that kind whose meaning alone shares words with the
// condition, else the one found from the other words when it is of that kind.
std::optional<std::string> held_to_asked_noun(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                              std::optional<std::string> found) {
    const std::optional<AskedNoun> noun = find_asked_noun(tokens);
    if (!noun) return found;
    std::vector<std::size_t> of_kind = outputs_named_by_head(capability.outputs, noun->head);
    for (std::size_t k = 0; k < capability.outputs.size(); ++k)
        if (is_kind_of(capability.outputs[k], noun->head) &&
            std::find(of_kind.begin(), of_kind.end(), k) == of_kind.end())
            of_kind.push_back(k);
    // "What decimal value does the pattern 11111110 represent?"
    const auto value_ended = [&] { return value_named(capability, tokens[noun->verb - 1].text); };
    if (of_kind.empty()) return found ? found : value_ended();
    std::vector<WordSet> described;
    for (std::size_t k : of_kind) described.push_back(describing_words(capability.outputs[k]));
    // A word that several of them share does not tell them apart.
    auto tells = [&](const std::string& w) {
        return std::count_if(described.begin(), described.end(), [&](const WordSet& d) { return d.contains(w); }) == 1;
    };
    std::optional<std::string> best;
    std::size_t best_score = 0;
    bool tie = false;
    for (std::size_t i = 0; i < of_kind.size(); ++i) {
        const auto score = static_cast<std::size_t>(std::count_if(
            noun->condition.begin(), noun->condition.end(),
            [&](const std::string& w) { return w != noun->head && described[i].contains(w) && tells(w); }));
        if (score > best_score) {
            best = capability.outputs[of_kind[i]].symbol;
            best_score = score;
            tie = false;
        } else if (score == best_score) {
            tie = true;
        }
    }
    if (!tie && best_score > 0) return best;
    auto is_of_kind = [&](const std::optional<std::string>& symbol) {
        return symbol && std::any_of(of_kind.begin(), of_kind.end(),
                                     [&](std::size_t k) { return capability.outputs[k].symbol == *symbol; });
    };
    if (is_of_kind(found)) return found;
    // A condition that tells none apart ("What code does Vin = 1 V give?")
    // leaves the noun to name the result as it would asked alone.
    std::vector<std::string> noun_words;
    for (std::size_t q = noun->noun; q < noun->verb; ++q) noun_words.push_back(text::replace_all(tokens[q].text, "'", ""));
    const std::optional<std::string> named =
        output_by_asked(capability, expand_asked_words(noun_words), tokens, OutputTies::Read, nullptr);
    if (is_of_kind(named)) return named;
    return value_ended();
}

}  // namespace

std::optional<AskedNoun> find_asked_noun(const std::vector<QuestionToken>& tokens) {
    const std::size_t end = tokens.size();
    std::optional<AskedNoun> noun;
    for (std::size_t wh = 0; wh + 1 < end; ++wh) {
        if (tokens[wh].kind != TokenKind::Word || (tokens[wh].text != "what" && tokens[wh].text != "which")) continue;
        const QuestionToken& next = tokens[wh + 1];
        // "What value does ... represent?": of the passed-over words, "value" alone is a noun.
        const bool value = next.text == "value" || next.text == "values";
        if (next.kind != TokenKind::Word || is_condition_word(next.text) || (is_asked_phrase_filler(next.text) && !value))
            continue;
        // A noun of a few words, then the verb.
        constexpr std::size_t kMaxNounWords = 3;
        std::vector<std::string> words;
        std::size_t verb = wh + 1;
        for (; verb < end && tokens[verb].kind == TokenKind::Word && words.size() <= kMaxNounWords; ++verb) {
            if (in_table(kConditionVerbs, tokens[verb].text)) break;
            words.push_back(text::replace_all(tokens[verb].text, "'", ""));
        }
        if (verb >= end || tokens[verb].kind != TokenKind::Word || !in_table(kConditionVerbs, tokens[verb].text) ||
            words.size() > kMaxNounWords)
            continue;
        const std::vector<std::string> content = expand_asked_words(words);
        const std::optional<std::string> head = content.empty() && words.size() == 1 && value
                                                    ? std::optional<std::string>("value")
                                                    : head_word(content);
        if (!head) continue;
        std::size_t stop = verb;
        while (stop < end && !is_sentence_end_mark(tokens[stop])) ++stop;
        AskedNoun found{*head, {}, wh + 1, verb, stop};
        for (std::size_t q = verb; q < stop; ++q)
            if (tokens[q].kind == TokenKind::Word)
                for (std::string_view piece : dash_pieces(tokens[q].text))
                    if (std::string w = normalize_word(text::replace_all(piece, "'", "")); is_kept(w))
                        found.condition.push_back(std::move(w));
        noun = std::move(found);
    }
    return noun;
}

std::size_t asked_phrase_end(const std::vector<QuestionToken>& tokens, const VerbPosition& at) {
    // "How long until it reaches v = 9 V?": "until" opens what the time is asked to.
    if (const std::size_t opener = at.verb + 2; opener < at.end && tokens[at.verb].text == "how" &&
                                                tokens[at.verb + 1].text == "long" &&
                                                (tokens[opener].text == "until" || tokens[opener].text == "till"))
        return opener;
    const std::optional<AskedNoun> noun = find_asked_noun(tokens);
    return noun && noun->noun == at.verb + 1 && noun->verb < at.end ? noun->verb : at.end;
}

std::vector<std::string> expand_asked_words(const std::vector<std::string>& asked) {
    std::vector<std::string> emitted;
    for (const std::string& w : asked) {
        emitted.push_back(normalize_word(w));
        if (w.find('-') == std::string::npos) continue;
        for (std::string_view piece : dash_pieces(w))
            if (!piece.empty()) emitted.push_back(normalize_word(piece));
    }
    // The kept words move forward in place; the rest are dropped.
    std::size_t pos = 0;
    std::size_t kept = 0;
    while (std::optional<std::string> word = next_asked_content_word(emitted, pos)) emitted[kept++] = std::move(*word);
    emitted.resize(kept);
    return emitted;
}

std::optional<std::string> next_asked_content_word(std::vector<std::string>& words, std::size_t& pos) {
    while (pos < words.size()) {
        std::string& word = words[pos++];
        if (is_kept(word)) return std::move(word);
    }
    return std::nullopt;
}

std::optional<std::string> head_word(const std::vector<std::string>& asked_content) {
    if (asked_content.size() == 1) return asked_content.front();
    for (auto it = asked_content.rbegin(); it != asked_content.rend(); ++it)
        if (text::count_scalars(*it) > 1) return *it;
    return std::nullopt;
}

OutputWords output_words(const OutputSpec& output) {
    OutputWords words;
    words.symbol = output.symbol;
    for (std::string& w : content_words(output.meaning)) word_set_insert(words.words, std::move(w));
    for (std::string& piece : symbol_pieces(output.symbol)) word_set_insert(words.words, std::move(piece));
    word_set_insert(words.words, normalize_word(text::to_lower(output.symbol)));
    return words;
}

WordSet ratio_operand_words(std::string_view meaning) {
    const std::vector<QuestionToken> tokens = naming_tokens(meaning);
    WordSet operands;
    auto add = [&](const QuestionToken& t) {
        if (t.kind != TokenKind::Word) return false;
        if (std::string w = normalize_word(t.text); is_kept(w)) word_set_insert(operands, std::move(w));
        return true;
    };
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const bool over = tokens[k].kind == TokenKind::Word && tokens[k].text == "over";
        if (!over && tokens[k].raw != "/") continue;
        // "output over input power": the runs of words on both sides;
        // "Vout/Vin": the words that touch the stroke.
        const std::size_t reach = over ? tokens.size() : 1;
        for (std::size_t b = k, n = 0; b > 0 && n < reach && add(tokens[b - 1]); --b, ++n) continue;
        for (std::size_t a = k + 1, n = 0; a < tokens.size() && n < reach && add(tokens[a]); ++a, ++n) continue;
    }
    return operands;
}

namespace {

// The asked words with the words the question sets in a ratio with one of
// them: "Np/Ns" is asked whole, though the asked phrase stops at the stroke.
std::vector<std::string> with_ratio_partners(std::vector<std::string> asked,
                                             const std::vector<QuestionToken>& tokens) {
    auto asked_word = [&](const QuestionToken& t) {
        return t.kind == TokenKind::Word && std::find(asked.begin(), asked.end(), normalize_word(t.text)) != asked.end();
    };
    std::vector<std::string> partners;
    for (std::size_t k = 1; k + 1 < tokens.size(); ++k) {
        const bool ratio = tokens[k].raw == "/" || (tokens[k].kind == TokenKind::Word && tokens[k].text == "over");
        if (!ratio || tokens[k - 1].kind != TokenKind::Word || tokens[k + 1].kind != TokenKind::Word) continue;
        if (asked_word(tokens[k - 1])) partners.push_back(normalize_word(tokens[k + 1].text));
        if (asked_word(tokens[k + 1])) partners.push_back(normalize_word(tokens[k - 1].text));
    }
    asked.insert(asked.end(), partners.begin(), partners.end());
    return asked;
}

bool all_asked(const WordSet& part, const std::vector<std::string>& asked) {
    return std::all_of(part.begin(), part.end(), [&](const std::string& w) {
        return std::find(asked.begin(), asked.end(), w) != asked.end();
    });
}

}  // namespace

WordSet head_words(const OutputSpec& output, const std::vector<std::string>& asked_words,
                   const std::vector<QuestionToken>& question) {
    const std::vector<std::string> asked = with_ratio_partners(asked_words, question);
    WordSet words = output_words(output).words;
    const std::vector<QuestionToken> tokens = naming_tokens(output.meaning);
    const AskedPhrase phrase = read_asked_phrase(tokens, 0, tokens.size());
    WordSet naming;
    for (const std::string& w : expand_asked_words(phrase.words)) word_set_insert(naming, w);
    // What the meaning says after the words that name it ("of Vout relative
    // to Vin", "to reach 10% of the final value") is of another quantity;
    // "number of resistors", whose naming word is no content word, is named
    // by what it counts.
    WordSet tail;
    if (!naming.empty())
        for (std::size_t k = phrase.stop; k < tokens.size(); ++k)
            if (tokens[k].kind == TokenKind::Word)
                for (std::string& w : expand_asked_words({tokens[k].text}))
                    if (!naming.contains(w)) word_set_insert(tail, std::move(w));
    // A piece of its symbol names a result whatever its meaning says.
    WordSet symbol;
    for (std::string& piece : symbol_pieces(output.symbol)) word_set_insert(symbol, std::move(piece));
    word_set_insert(symbol, normalize_word(text::to_lower(output.symbol)));
    // Each part counts when the asked words say the whole of it.
    const WordSet operands = ratio_operand_words(output.meaning);
    for (const WordSet* part : std::array<const WordSet*, 2>{&operands, &tail})
        if (!all_asked(*part, asked))
            for (const std::string& w : *part)
                if (!symbol.contains(w)) words.erase(w);
    return words;
}

std::vector<std::string> remark_naming_words(const OutputSpec& out) {
    const std::vector<QuestionToken> tokens = tokenize_question(out.meaning);
    const auto open = std::find_if(tokens.begin(), tokens.end(), [](const QuestionToken& t) { return t.raw == "("; });
    const auto close = std::find_if(open, tokens.end(), [](const QuestionToken& t) { return t.raw == ")"; });
    if (open == tokens.end() || close == tokens.end()) return {};
    const auto from = static_cast<std::size_t>(open - tokens.begin()) + 1;
    const auto to = static_cast<std::size_t>(close - tokens.begin());
    if (std::any_of(open + 1, close, [](const QuestionToken& t) { return t.kind != TokenKind::Word; })) return {};
    const AskedPhrase phrase = read_asked_phrase(tokens, from, to);
    if (phrase.stop != to) return {};
    return expand_asked_words(phrase.words);
}

std::vector<std::size_t> outputs_named_by_head(const std::vector<OutputSpec>& outputs, const std::string& head) {
    std::vector<std::size_t> named;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::vector<std::string> pieces = symbol_pieces(outputs[k].symbol);
        const std::vector<std::string> remark = remark_naming_words(outputs[k]);
        if (naming_head(outputs[k]) == head || (!remark.empty() && remark.back() == head) ||
            std::find(pieces.begin(), pieces.end(), head) != pieces.end())
            named.push_back(k);
    }
    return named;
}

std::vector<std::pair<std::size_t, std::string>> head_word_scores(const std::vector<std::size_t>& candidates,
                                                                  const std::vector<OutputWords>& words,
                                                                  const std::string& head,
                                                                  const std::vector<std::string>& asked_content) {
    std::vector<std::pair<std::size_t, std::string>> scores;
    for (std::size_t k : candidates) {
        const WordSet& set = words[k].words;
        if (!set.contains(head)) continue;
        const std::size_t score = static_cast<std::size_t>(std::count_if(
            asked_content.begin(), asked_content.end(), [&](const std::string& w) { return set.contains(w); }));
        scores.emplace_back(score, words[k].symbol);
    }
    return scores;
}

namespace {

std::optional<std::string> output_by_asked(const Capability& capability, const std::vector<std::string>& asked,
                                           const std::vector<QuestionToken>& tokens, OutputTies ties,
                                           std::vector<std::string>* alike = nullptr);

// "C_uF" repeats "C" in another unit: asked without that unit, the result is "C".
std::string unit_repeat_unsaid(const Capability& capability, const std::string& symbol,
                               const std::vector<QuestionToken>& tokens) {
    const WordSet said = question_word_set(tokens);
    for (const OutputSpec& other : capability.outputs) {
        if (!symbol.starts_with(other.symbol + "_")) continue;
        const std::string unit = text::to_lower(symbol.substr(other.symbol.size() + 1));
        const auto repeat = std::find_if(capability.outputs.begin(), capability.outputs.end(),
                                         [&](const OutputSpec& o) { return o.symbol == symbol; });
        if (!said.contains(unit) && !asked_in_unit_of(*repeat, tokens)) return other.symbol;
    }
    return symbol;
}

std::optional<std::string> output_by_phrase(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                            OutputTies ties) {
    const bool read = ties == OutputTies::Read;
    if (read && asks_how_long(tokens)) {
        // "How long ..., in time constants?" asks for the time given in that unit.
        std::vector<std::string> times;
        std::vector<std::string> in_unit;
        for (const OutputSpec& out : capability.outputs) {
            if (out.kind == "time") times.push_back(out.symbol);
            if (asked_in_unit_of(out, tokens)) in_unit.push_back(out.symbol);
        }
        if (!in_unit.empty()) times = in_unit;
        return times.size() == 1 ? std::optional<std::string>(times.front()) : std::nullopt;
    }
    const AskedPhrase phrase = asked_quantity_phrase(tokens);
    if (auto value = value_of_input(capability, tokens, phrase)) return value;
    return output_by_asked(capability, expand_asked_words(phrase.words), tokens, ties);
}

// The output the asked content words single out. Where they name several
// equally and none wins, those are `alike`.
std::optional<std::string> output_by_asked(const Capability& capability, const std::vector<std::string>& asked,
                                           const std::vector<QuestionToken>& tokens, OutputTies ties,
                                           std::vector<std::string>* alike) {
    const bool read = ties == OutputTies::Read;
    std::vector<OutputWords> words;
    for (const OutputSpec& out : capability.outputs) words.push_back(output_words(out));
    const std::optional<std::string> head = head_word(asked);
    if (!head) return by_question_words(capability, tokens);

    std::vector<std::size_t> candidates = outputs_named_by_head(capability.outputs, *head);
    if (candidates.empty()) {
        // "What capacitor ..." of a "Power-factor correction capacitor": a
        // head word that names no output but ends the capability's name asks
        // for what the name names, not for a result that merely mentions it
        // ("reactive power the capacitor supplies"); by its name when the
        // question does not say the unit of its repeat ("C", not "C_uF").
        if (read) {
            if (auto named = named_by_capability(capability, *head))
                return unit_repeat_unsaid(capability, *named, tokens);
        }
        for (std::size_t k = 0; k < capability.outputs.size(); ++k) candidates.push_back(k);
    }
    // A result is named by the head word only where that word names it, not
    // where it names a quantity its meaning speaks of ("peak" of "peak over rms").
    std::erase_if(candidates, [&](std::size_t k) { return !head_words(capability.outputs[k], asked, tokens).contains(*head); });
    const auto scores = head_word_scores(candidates, words, *head, asked);
    if (scores.empty()) {
        if (auto named = named_by_capability(capability, *head)) return named;
        if (auto quality = named_as_quality(capability, *head)) return quality;
        return only_of_asked_kind(capability, words, *head, asked);
    }
    const auto best = std::max_element(scores.begin(), scores.end(),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> tied;
    for (const auto& [score, symbol] : scores)
        if (score == best->first) tied.push_back(symbol);
    if (!read) return tied.size() == 1 ? std::optional<std::string>(tied.front()) : std::nullopt;
    // "IZ_mA" repeats "IZ" in another unit: the quantity asked by its name is
    // IZ, and the one asked "in mA" is IZ_mA.
    const WordSet said = question_word_set(tokens);
    const std::vector<std::string> all = tied;
    std::erase_if(tied, [&](const std::string& symbol) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& other) {
            const bool repeat = symbol.starts_with(other + "_");
            const bool repeated = other.starts_with(symbol + "_");
            const std::string unit = text::to_lower(repeat ? symbol.substr(other.size() + 1)
                                                           : other.substr(std::min(other.size(), symbol.size() + 1)));
            // The unit is said by its symbol ("in dB") or by the words of its
            // meaning ("in decibels").
            const std::string& in_unit = repeat ? symbol : other;
            const auto named = std::find_if(capability.outputs.begin(), capability.outputs.end(),
                                            [&](const OutputSpec& o) { return o.symbol == in_unit; });
            const bool unit_said =
                said.contains(unit) || (named != capability.outputs.end() && asked_in_unit_of(*named, tokens));
            return (repeat && !unit_said) || (repeated && unit_said);
        });
    });
    // "the maximum power": of results alike in the asked words, one of another
    // kind than the head word names does not answer it (a resistance is no power).
    if (tied.size() > 1) tied = without_other_kinds(capability, tied, {*head});
    if (tied.size() > 1) {
        if (auto placed = by_place_words(capability, words, tied, tokens)) return placed;
        if (auto whole = named_whole(capability, tied, asked)) return whole;
        if (alike) *alike = std::move(tied);
        return std::nullopt;
    }
    return tied.front();
}

}  // namespace

std::optional<std::string> asked_name_of_several(const Capability& capability,
                                                 const std::vector<QuestionToken>& tokens) {
    const std::optional<std::string> head = head_word(expand_asked_words(asked_phrase_for(capability, tokens).words));
    if (!head || last_phrase_word(capability.name) != *head || named_by_capability(capability, *head))
        return std::nullopt;
    for (const OutputSpec& out : capability.outputs)
        if (output_words(out).words.contains(*head)) return std::nullopt;
    // "the pattern" of a capability that reads a pattern asks for its input,
    // and "binary 1011" says what a stated value is.
    for (const InputSpec& in : capability.inputs)
        if (normalize_word(text::to_lower(in.symbol)) == *head || last_phrase_word(in.meaning) == *head)
            return std::nullopt;
    // So does "the binary number 1100": words that name no quantity may
    // stand between.
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Word || normalize_word(tokens[k].text) != *head) continue;
        std::size_t next = k + 1;
        while (next < tokens.size() && tokens[next].kind == TokenKind::Word &&
               (is_stop_word(normalize_word(tokens[next].text)) || is_dataset_word(normalize_word(tokens[next].text))))
            ++next;
        if (next < tokens.size() && tokens[next].kind == TokenKind::Number) return std::nullopt;
    }
    const std::vector<QuestionToken> name = tokenize_question(capability.name);
    std::string words;
    for (const std::string& w : read_asked_phrase(name, 0, name.size()).words) {
        if (!words.empty()) words += ' ';
        words += text::to_lower(w);
    }
    return words;
}

std::optional<std::string> named_as_quality(const Capability& capability, const std::string& head) {
    constexpr std::string_view kNoun = "ility";
    if (head.size() <= kNoun.size() + 1 || !head.ends_with(kNoun)) return std::nullopt;
    const std::string adjective = head.substr(0, head.size() - kNoun.size()) + "le";
    std::optional<std::string> found;
    for (const OutputSpec& out : capability.outputs) {
        if (out.kind != "boolean" || normalize_word(text::to_lower(out.symbol)) != adjective) continue;
        if (found) return std::nullopt;
        found = out.symbol;
    }
    return found;
}

std::optional<std::string> output_named_by_phrase(const Capability& capability, const AskedPhrase& phrase,
                                                  const std::vector<QuestionToken>& tokens) {
    const std::vector<std::string> asked = expand_asked_words(phrase.words);
    std::optional<std::string> found = output_by_asked(capability, asked, tokens, OutputTies::Read);
    if (!found) return std::nullopt;
    const auto out = std::find_if(capability.outputs.begin(), capability.outputs.end(),
                                  [&](const OutputSpec& o) { return o.symbol == *found; });
    if (out == capability.outputs.end()) return std::nullopt;
    // A hyphenated word is followed by its pieces, which are tested instead.
    // The capability's name names its primary output too ("Wheatstone bridge
    // output" is its output voltage).
    WordSet own = output_words(*out).words;
    if (out->symbol == capability.primary)
        for (std::string& w : content_words(capability.name)) word_set_insert(own, std::move(w));
    const bool own_words = std::all_of(asked.begin(), asked.end(), [&](const std::string& w) {
        return own.contains(w) || w.find('-') != std::string::npos;
    });
    return own_words ? found : std::nullopt;
}

namespace {

// The asked head word, passing over trailing words that are no word of the
// capability nor of the model ("flows" of "the current flows"); "current"
// of "rms current" stays the head, a quantity this capability may not give.
std::optional<std::string> known_head_word(const Capability& capability, const std::vector<std::string>& asked,
                                           const std::unordered_map<std::string, float>* model) {
    WordSet known;
    for (std::string& w : content_words(capability.name)) word_set_insert(known, std::move(w));
    for (const OutputSpec& out : capability.outputs) {
        const WordSet words = output_words(out).words;
        known.insert(words.begin(), words.end());
        for (std::string& piece : symbol_pieces(out.kind)) word_set_insert(known, std::move(piece));
    }
    for (const InputSpec& in : capability.inputs)
        for (std::string& w : content_words(in.meaning)) word_set_insert(known, std::move(w));
    auto unknown = [&](const std::string& w) { return !known.contains(w) && !(model && model->contains(w)); };
    std::vector<std::string> kept = asked;
    while (kept.size() > 1 && unknown(kept.back())) kept.pop_back();
    return head_word(unknown(kept.back()) ? asked : kept);
}

// Whether an output is of the quantity the asked content words name: its
// words hold the asked head word, it is of the kind the head word names, or
// the capability's name ends in the head word and holds every other asked
// word ("Thevenin equivalent" names Vth; "Norton equivalent" does not).
// Without a head word every output may be.
bool of_asked_quantity(const Capability& capability, const OutputSpec& out, const std::vector<std::string>& asked,
                       const std::vector<QuestionToken>& tokens,
                       const std::unordered_map<std::string, float>* known) {
    if (asked.empty()) return true;
    const std::optional<std::string> head = known_head_word(capability, asked, known);
    if (!head || head_words(out, asked, tokens).contains(*head) || is_kind_of(out, *head)) return true;
    if (last_phrase_word(capability.name) != *head) return false;
    const std::vector<std::string> name = content_words(capability.name);
    const WordSet named(name.begin(), name.end());
    return std::all_of(asked.begin(), asked.end(), [&](const std::string& w) { return named.contains(w); });
}

}  // namespace

std::vector<std::string> outputs_alike(const Capability& capability, const std::vector<std::string>& asked_words,
                                       const std::vector<QuestionToken>& tokens,
                                       const std::unordered_map<std::string, float>* known) {
    const std::vector<std::string> asked = expand_asked_words(asked_words);
    // A result of another quantity than the one asked is not one it could be:
    // the asked "power factor" is none of the reactive powers.
    auto of_asked = [&](std::vector<std::string> symbols) {
        std::erase_if(symbols, [&](const std::string& symbol) {
            return std::none_of(capability.outputs.begin(), capability.outputs.end(), [&](const OutputSpec& out) {
                return out.symbol == symbol && of_asked_quantity(capability, out, asked, tokens, known);
            });
        });
        return symbols;
    };
    std::vector<std::string> alike;
    if (const auto found = output_by_asked(capability, asked, tokens, OutputTies::Read, &alike))
        return of_asked({*found});
    if (!alike.empty()) return of_asked(std::move(alike));
    // No output is named by the asked head word: those sharing most of the asked words.
    std::size_t best = 0;
    for (const OutputSpec& out : capability.outputs) {
        const WordSet words = head_words(out, asked, tokens);
        const auto shared = static_cast<std::size_t>(
            std::count_if(asked.begin(), asked.end(), [&](const std::string& w) { return words.contains(w); }));
        if (shared == 0 || shared < best) continue;
        if (shared > best) alike.clear();
        best = shared;
        alike.push_back(out.symbol);
    }
    return of_asked(without_other_kinds(capability, alike, asked));
}

std::vector<std::string> asked_results(const Capability& capability, const std::vector<QuestionToken>& tokens) {
    const std::vector<AskedPhrase> phrases = asked_phrase_list(tokens);
    std::vector<std::string> results;
    for (const AskedPhrase& phrase : phrases) {
        const std::optional<std::string> found = output_named_by_phrase(capability, phrase, tokens);
        if (!found) return {};
        // "IC" and "IC_mA" are one quantity in two units.
        const bool again = std::any_of(results.begin(), results.end(), [&](const std::string& r) {
            return r == *found || r.starts_with(*found + "_") || found->starts_with(r + "_");
        });
        if (again) return {};
        results.push_back(*found);
    }
    return results;
}

std::optional<std::string> find_asked_output(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                             OutputTies ties) {
    // Several results asked together: none is singled out.
    if (ties == OutputTies::Documented)
        return asked_results(capability, tokens).empty() ? output_by_phrase(capability, tokens, ties) : std::nullopt;
    return find_asked_output(capability, tokens, asked_results(capability, tokens));
}

std::optional<std::string> output_past_unknown_words(const Capability& capability,
                                                     const std::vector<QuestionToken>& tokens,
                                                     const std::unordered_map<std::string, float>* known) {
    std::vector<std::string> asked = expand_asked_words(asked_phrase_for(capability, tokens).words);
    if (asked.empty() || asks_how_long(tokens)) return std::nullopt;
    const std::optional<std::string> head = known_head_word(capability, asked, known);
    if (!head || head == head_word(asked)) return std::nullopt;
    while (asked.back() != *head) asked.pop_back();
    return held_to_asked_noun(capability, tokens,
                              output_by_asked(capability, asked, tokens, OutputTies::Read, nullptr));
}

std::optional<std::string> find_asked_output(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                             const std::vector<std::string>& results) {
    // Several results asked together: none is singled out.
    if (!results.empty()) return std::nullopt;
    return held_to_asked_noun(capability, tokens, output_by_phrase(capability, tokens, OutputTies::Read));
}

}  // namespace vo::ask
