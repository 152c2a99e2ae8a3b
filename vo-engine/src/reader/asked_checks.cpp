// The asked result (step 6) and the asked quantity (step 9) of a reading.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "ask_values.h"
#include "asked_output.h"
#include "binding.h"
#include "harmless_words.h"
#include "vo/text.h"
#include "vo/units.h"
#include "reader_words.h"

namespace vo::ask {
namespace {

// The word split at "-", each piece normalised, in order.
std::vector<std::string> split_pieces(std::string_view word) {
    std::vector<std::string> pieces;
    for (std::string_view piece : dash_pieces(word)) pieces.push_back(normalize_word(piece));
    return pieces;
}

void insert_all(WordSet& set, std::vector<std::string> words) {
    for (std::string& w : words) word_set_insert(set, std::move(w));
}

void insert_symbol(WordSet& set, const std::string& symbol) {
    insert_all(set, symbol_pieces(symbol));
    word_set_insert(set, normalize_word(text::to_lower(symbol)));
}

std::size_t shared_words(const WordSet& a, const WordSet& b) {
    return static_cast<std::size_t>(std::count_if(a.begin(), a.end(), [&](const std::string& w) { return b.contains(w); }));
}

bool is_passed_over(const std::string& word) { return is_stop_word(word) || is_dataset_word(word); }

const OutputSpec* output_of(const Capability& capability, const std::string& symbol) {
    for (const OutputSpec& out : capability.outputs)
        if (out.symbol == symbol) return &out;
    return nullptr;
}

// The outputs a reading answers: its target, or the several results the
// question asks for together.
std::vector<const OutputSpec*> answered_outputs(const Reading& reading, const Capability& capability) {
    std::vector<const OutputSpec*> outputs;
    if (reading.target) {
        if (const OutputSpec* out = output_of(capability, *reading.target)) outputs.push_back(out);
        return outputs;
    }
    for (const std::string& symbol : reading.results)
        if (const OutputSpec* out = output_of(capability, symbol)) outputs.push_back(out);
    return outputs;
}

// The asked phrase of a reading; for several results asked together, the
// words of every listed phrase, with the qualifier and the end of the last.
AskedPhrase reading_phrase(const Reading& reading, const Capability& capability,
                           const std::vector<QuestionToken>& tokens) {
    if (reading.results.empty()) return asked_phrase_for(capability, tokens);
    std::vector<AskedPhrase> list = asked_phrase_list(tokens);
    AskedPhrase joined = std::move(list.back());
    list.pop_back();
    std::vector<std::string> words;
    for (AskedPhrase& phrase : list) std::move(phrase.words.begin(), phrase.words.end(), std::back_inserter(words));
    std::move(joined.words.begin(), joined.words.end(), std::back_inserter(words));
    joined.words = std::move(words);
    return joined;
}

WordSet asked_vocabulary(const Capability& capability, const std::vector<const OutputSpec*>& answered) {
    WordSet vocabulary;
    insert_all(vocabulary, content_words(capability.name));
    insert_all(vocabulary, content_words(capability.topic));
    for (const std::string& keyword : capability.keywords) insert_all(vocabulary, content_words(keyword));
    for (const OutputSpec* out : answered) {
        insert_all(vocabulary, content_words(out->meaning));
        insert_symbol(vocabulary, out->symbol);
        // "the overdrive voltage" names VOV by its kind too.
        insert_all(vocabulary, symbol_pieces(out->kind));
    }
    return vocabulary;
}

// "VCE" or "Vout", not the word "gain": an output asked by its symbol alone.
bool asked_by_symbol(const std::string& symbol, const std::vector<std::string>& words) {
    const bool symbol_like = std::any_of(symbol.begin(), symbol.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    // A symbol of one or two letters ("v") is no word, whatever its case.
    return (symbol_like || text::count_scalars(symbol) <= 2) && words.size() == 1 &&
           normalize_word(text::to_lower(words.front())) == normalize_word(text::to_lower(symbol));
}

// The outputs the question names anywhere, by a symbol that is a word
// ("decimal") or by all the words that name it in its meaning.
std::vector<std::string> results_named_in(const Capability& capability, const std::vector<QuestionToken>& tokens) {
    const WordSet said = question_word_set(tokens);
    std::vector<std::string> named;
    for (const OutputSpec& out : capability.outputs) {
        const std::string symbol = normalize_word(text::to_lower(out.symbol));
        const std::vector<QuestionToken> meaning = tokenize_question(out.meaning);
        std::vector<std::string> words = read_asked_phrase(meaning, 0, meaning.size()).words;
        std::erase_if(words, [](const std::string& w) { return is_passed_over(normalize_word(w)); });
        // "peak" alone does not name "peak over rms": a ratio is named whole.
        const WordSet operands = ratio_operand_words(out.meaning);
        words.insert(words.end(), operands.begin(), operands.end());
        const bool by_words = !words.empty() && std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return said.contains(normalize_word(w));
        });
        if (by_words || (text::count_scalars(symbol) >= 3 && said.contains(symbol))) named.push_back(out.symbol);
    }
    return named;
}

// "Represent -1000 in 16-bit two's complement": the one asked word is the
// verb of the noun that heads the capability's name ("Two's complement
// representation ..."), which its whole answer gives.
bool asked_as_named(const Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens) {
    std::vector<std::string> asked = expand_asked_words(asked_phrase_for(capability, tokens).words);
    // A sign word said of a value ("Represent negative 128 ...") is no asked word.
    std::erase_if(asked, [&](const std::string& w) { return explained_already(reading, written_as(tokens, w)); });
    if (asked.size() != 1) return false;
    const std::vector<QuestionToken> name = tokenize_question(capability.name);
    const std::vector<std::string> words = read_asked_phrase(name, 0, name.size()).words;
    return !words.empty() && said_by_stem(normalize_word(words.back()), asked.front());
}

// "Find the first-order transient value ...": the asked words are those of
// one of the capability's documented questions, which its whole answer
// answers.
bool asked_as_documented(const Reading& reading, const Capability& capability,
                         const std::vector<QuestionToken>& tokens) {
    std::vector<std::string> asked = expand_asked_words(asked_phrase_for(capability, tokens).words);
    // A sign word said of a value ("Convert minus 3∠45° ...") is no asked word.
    std::erase_if(asked, [&](const std::string& w) { return explained_already(reading, written_as(tokens, w)); });
    if (asked.empty()) return false;
    return std::any_of(capability.questions.begin(), capability.questions.end(), [&](const std::string& q) {
        return expand_asked_words(asked_phrase_for(capability, tokenize_question(q)).words) == asked;
    });
}

// "P", "P or Q", "P, Q or S".
std::string one_of(const std::vector<std::string>& symbols) {
    std::string text;
    for (std::size_t k = 0; k < symbols.size(); ++k)
        text += (k == 0 ? "" : k + 1 == symbols.size() ? " or " : ", ") + symbols[k];
    return text;
}

// An asked phrase's words as the question writes them ("two's", not "twos").
std::string as_typed(const std::vector<QuestionToken>& tokens, const AskedPhrase& phrase) {
    std::string typed;
    for (std::size_t q = phrase.first; q < phrase.first + phrase.words.size() && q < tokens.size(); ++q)
        typed += (q == phrase.first || !tokens[q].space_before ? "" : " ") + tokens[q].typed;
    return typed;
}

WordSet qualifier_vocabulary(const Capability& capability) {
    WordSet vocabulary;
    insert_all(vocabulary, content_words(capability.name));
    // "in mA" names the result IC_mA by a piece of its symbol.
    for (const OutputSpec& out : capability.outputs) {
        insert_all(vocabulary, content_words(out.meaning));
        insert_symbol(vocabulary, out.symbol);
    }
    for (const InputSpec& in : capability.inputs) {
        insert_all(vocabulary, content_words(in.meaning));
        // "for V = 230 V": an input is named by its symbol too.
        insert_symbol(vocabulary, in.symbol);
        for (const std::string& choice : in.choices) insert_all(vocabulary, content_words(choice));
    }
    for (const std::string& keyword : capability.keywords) insert_all(vocabulary, content_words(keyword));
    // Its documented questions say what its results are of ("of a sine wave").
    for (const std::string& question : capability.questions) insert_all(vocabulary, content_words(question));
    return vocabulary;
}

// A word of the asked phrase that is neither a symbol nor a word of this capability.
// A short word is a symbol, unless it is written in the asked result's
// meaning, said whole ("Np/Ns" is what turns_ratio means).
std::optional<std::string> foreign_asked_word(const std::vector<std::string>& words, const WordSet& vocabulary,
                                              const WordSet& meanings, bool& symbol) {
    for (const std::string& word : words) {
        const std::string w = normalize_word(word);
        if (is_passed_over(w)) continue;
        if (text::count_scalars(w) < 3 && !meanings.contains(w)) {
            symbol = true;
            return w;
        }
        if (vocabulary.contains(w)) continue;
        // "represent" of a "representation".
        if (std::any_of(vocabulary.begin(), vocabulary.end(), [&](const std::string& v) { return said_by_stem(v, w); }))
            continue;
        if (const auto said = superlative_said(w); said && vocabulary.contains(std::string(*said))) continue;
        if (w.find('-') != std::string::npos) {
            const std::vector<std::string> pieces = split_pieces(w);
            if (std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) {
                    return text::count_scalars(p) < 3 || is_passed_over(p) || vocabulary.contains(p);
                }))
                continue;
        }
        return w;
    }
    return std::nullopt;
}

// Words that open a condition on the asked result ("what is Vout if R2 is
// doubled"); the reader reads no condition, only the values it states.
constexpr auto kConditionOpeners = word_table<11>("if when with after once unless until while where assuming whenever");

// The words that say where an output is taken or what it flows through.
bool is_place_word(std::string_view word) { return word == "across" || word == "through"; }

// Words that open a place only when the place names a part: "in the load",
// but not "in ohms"; "at the top resistor", but not "at 1 kHz".
bool opens_part_place(std::string_view word) { return word == "in" || word == "on" || word == "of" || word == "at"; }

// Nouns of the parts a circuit is built from.
constexpr auto kPartWords = word_table<12>(
    "resistor capacitor inductor coil diode zener load transistor lamp bulb motor winding");

bool is_part_symbol(const Capability& capability, const QuestionToken& token) {
    // A designator such as R3 or C2, of this capability or another.
    const std::string& t = token.text;
    if (t.size() >= 2 && (t[0] == 'r' || t[0] == 'c' || t[0] == 'l') &&
        std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    // A symbol of one of this capability's components. One letter alone
    // counts only as the symbol writes it and when it is no unit: "in R" is
    // the resistor, while "of C" may be coulombs and "r" a plain letter.
    const bool letter = text::count_scalars(t) < 2;
    if (letter && parse_unit(token.raw).has_value()) return false;
    return std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
        return (in.kind == "resistance" || in.kind == "capacitance" || in.kind == "inductance" ||
                in.kind == "impedance") &&
               (letter ? in.symbol == token.raw : text::to_lower(in.symbol) == t);
    });
}

// The words of a place that starts at token `from`, apostrophes removed, with
// their tokens: fillers are passed over, and the first word that ends the
// place ends it.
std::vector<std::pair<std::string, const QuestionToken*>> place_words(const std::vector<QuestionToken>& tokens,
                                                                      std::size_t from, std::size_t end) {
    std::vector<std::pair<std::string, const QuestionToken*>> words;
    for (std::size_t q = from; q < end && q < tokens.size(); ++q) {
        const QuestionToken& t = tokens[q];
        if (t.kind != TokenKind::Word) break;
        std::string word = text::replace_all(t.text, "'", "");
        if (is_qualifier_filler(word)) continue;
        if (is_condition_word(word)) break;
        words.emplace_back(std::move(word), &t);
    }
    return words;
}

bool names_part(const Capability& capability, const std::vector<QuestionToken>& tokens, std::size_t from,
                std::size_t end) {
    for (const auto& [word, token] : place_words(tokens, from, end)) {
        if (is_part_symbol(capability, *token)) return true;
        for (const std::string& piece : split_pieces(word))
            if (in_table(kPartWords, piece)) return true;
    }
    return false;
}

// The words a place after the asked words may use: those of the asked
// output's meaning and symbol, and those of every input that meaning names,
// by its symbol ("across R2" may be said as "across the bottom resistor") or
// by its whole meaning ("current in the series resistor" is the current in R).
WordSet place_vocabulary(const Capability& capability, const OutputSpec& out) {
    WordSet vocabulary;
    const std::vector<std::string> meaning = content_words(out.meaning);
    insert_all(vocabulary, meaning);
    insert_symbol(vocabulary, out.symbol);
    // "in RL" of the load current: an input of the same part may name it too.
    for (const InputSpec& in : capability.inputs) {
        const std::vector<std::string> own = content_words(in.meaning);
        const bool by_meaning = !own.empty() && std::search(meaning.begin(), meaning.end(), own.begin(), own.end()) != meaning.end();
        if (by_meaning || std::find(meaning.begin(), meaning.end(), text::to_lower(in.symbol)) != meaning.end() ||
            names_same_part(out, in))
            for (const std::string& w : input_word_set(in)) word_set_insert(vocabulary, w);
    }
    return vocabulary;
}

// The first word of a place that the asked output does not hold, as written.
std::optional<std::string_view> foreign_place_word(const std::vector<QuestionToken>& tokens, std::size_t from,
                                                   std::size_t end, const WordSet& vocabulary) {
    for (const auto& [word, token] : place_words(tokens, from, end))
        for (const std::string& piece : split_pieces(word))
            if (!is_passed_over(piece) && !vocabulary.contains(piece)) return token->typed;
    return std::nullopt;
}

// The normalised words that name a quantity in a meaning: "output voltage"
// of "output voltage across R2 (unloaded)".
WordSet naming_words(std::string_view meaning) {
    const std::vector<QuestionToken> tokens = tokenize_question(meaning);
    WordSet words;
    for (const std::string& w : read_asked_phrase(tokens, 0, tokens.size()).words)
        word_set_insert(words, normalize_word(w));
    return words;
}

// "with the output taken across R1": a place said of the asked output
// outside the asked words, known by a word that names the output and no
// input ("output" in "output voltage", not the "voltage" of "input
// voltage"), at most three words before "across" or "through". Gives the
// place word and the first word of the place the output does not hold.
std::optional<std::pair<std::string_view, std::string_view>> place_said_elsewhere(
    const Capability& capability, const OutputSpec& out, const std::vector<QuestionToken>& tokens,
    const WordSet& vocabulary) {
    constexpr std::size_t kMaxWordsBefore = 3;
    WordSet own = naming_words(out.meaning);
    for (const InputSpec& in : capability.inputs)
        for (const std::string& w : naming_words(in.meaning)) own.erase(w);
    if (own.empty()) return std::nullopt;
    for (std::size_t k = 1; k < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Word || !is_place_word(tokens[k].text)) continue;
        bool of_output = false;
        for (std::size_t b = k, seen = 0; b-- > 0 && seen < kMaxWordsBefore && tokens[b].kind == TokenKind::Word; ++seen)
            for (const std::string& piece : split_pieces(text::replace_all(tokens[b].text, "'", "")))
                of_output = of_output || own.contains(piece);
        if (!of_output) continue;
        if (const auto w = foreign_place_word(tokens, k + 1, tokens.size(), vocabulary))
            return std::pair{std::string_view(tokens[k].typed), *w};
    }
    return std::nullopt;
}

// The first word of a condition after the asked words that the model does not
// know at all, as written; numbers, their units and input symbols pass.
std::optional<std::string_view> unknown_condition_word(const std::vector<QuestionToken>& tokens, std::size_t from,
                                                       std::size_t end, const AskIndex& index) {
    std::size_t q = from;
    while (q < end && !(tokens[q].kind == TokenKind::Word && in_table(kConditionOpeners, tokens[q].text))) ++q;
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    for (++q; q < end; ++q) {
        const QuestionToken& t = tokens[q];
        // "in radians per second" names the unit the result is asked in.
        if (t.kind != TokenKind::Word || in_unit[q] || index.input_symbols.contains(t.text) || asks_in_unit_name(tokens, q))
            continue;
        for (const std::string& piece : split_pieces(text::replace_all(t.text, "'", ""))) {
            // A changing word gets the meaning note on every reading instead,
            // and a listed word that changes nothing is held to its guard by
            // the word accounting.
            // "reaches" is the verb "reach" the model knows.
            const std::string& whole = t.text;
            const bool known_verb = whole.ends_with("es") && whole.find('-') == std::string::npos &&
                                    index.idf.contains(normalize_word(std::string_view(whole).substr(0, whole.size() - 2)));
            if (text::count_scalars(piece) < 2 || is_passed_over(piece) || index.idf.contains(piece) || known_verb ||
                is_changing_word(piece) || is_listed_harmless(piece))
                continue;
            return t.typed;
        }
    }
    return std::nullopt;
}

// The verbs that bring a quantity to a value the question states, which is
// what a correction of it does: "raises the power factor to 0.95".
constexpr auto kCorrectingVerbs =
    word_table<12>("raise raises raised improve improves improved correct corrects corrected bring brings brought");

// Whether the question says a modifier of the capability's name by a
// correcting verb on what the name's words before the modifier name: "raises
// the power factor" says the "correction" of a "Power-factor correction
// capacitor". A modifier first in the name ("Maximum power transfer") has no
// such words.
bool said_as_changed(const Capability& capability, const std::string& modifier, const std::vector<QuestionToken>& tokens) {
    std::vector<std::string> name;
    for (const QuestionToken& t : tokenize_question(capability.name))
        if (t.kind == TokenKind::Word)
            for (std::string& p : split_pieces(t.text)) name.push_back(std::move(p));
    const auto at = std::find(name.begin(), name.end(), modifier);
    if (at == name.end() || at == name.begin()) return false;
    const std::vector<std::string> object(name.begin(), at);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Word || !in_table(kCorrectingVerbs, tokens[k].text)) continue;
        std::vector<std::string> said;
        for (std::size_t q = k + 1; q < tokens.size() && tokens[q].kind == TokenKind::Word && said.size() < object.size();
             ++q)
            for (std::string& p : split_pieces(tokens[q].text))
                if (!is_stop_word(p)) said.push_back(std::move(p));
        if (said == object) return true;
    }
    return false;
}

// "the peak current" asked as "the current": every word of the result's
// meaning but its head says which of several similar results it is, and the
// question must say it. Whether a doubt was added.
// The words before the asked head word are the modifiers where the meaning
// holds it: "rms value including the offset" asked as "the rms value" has
// none, as "rms" comes first.
bool doubt_unsaid_modifier(Reading& reading, const Capability& capability, const OutputSpec& out,
                           const std::vector<QuestionToken>& tokens, const std::vector<std::string>& asked) {
    // Asked by the other name a remark gives it, or by a symbol that says
    // more than the asked head word ("the Q factor", "the output power",
    // "the percent overshoot"), the result is said whole. A symbol that is
    // only the head ("bandwidth" of "half-power bandwidth") says no modifier.
    const std::vector<std::string> said = expand_asked_words(asked);
    auto is_said = [&](const std::string& w) { return std::find(said.begin(), said.end(), w) != said.end(); };
    const std::vector<std::string> spelled = symbol_pieces(out.symbol);
    const std::string whole = normalize_word(text::to_lower(out.symbol));
    const auto asked_head = head_word(said);
    if ((spelled.size() >= 2 && std::all_of(spelled.begin(), spelled.end(), is_said)) ||
        (is_said(whole) && asked_head && whole != *asked_head))
        return false;
    const std::vector<std::string> remark = remark_naming_words(out);
    if (!remark.empty() && std::all_of(remark.begin(), remark.end(), is_said)) return false;
    const std::vector<QuestionToken> meaning = tokenize_question(out.meaning);
    const std::vector<std::string> words = read_asked_phrase(meaning, 0, meaning.size()).words;
    if (words.size() < 2) return false;
    std::size_t head = words.size() - 1;
    // Asked by its kind alone ("the voltage" of "value at time t"), a result
    // has no modifier the question leaves unsaid.
    if (asked_head) {
        const std::vector<std::string> kind = symbol_pieces(out.kind);
        const bool in_meaning = std::any_of(words.begin(), words.end(),
                                            [&](const std::string& w) { return normalize_word(w) == *asked_head; });
        if (!in_meaning && std::find(kind.begin(), kind.end(), *asked_head) != kind.end()) return false;
        for (std::size_t i = words.size(); i-- > 0;)
            if (normalize_word(words[i]) == *asked_head) {
                head = i;
                break;
            }
    }
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < head; ++i)
        for (std::string& p : split_pieces(words[i])) pieces.push_back(std::move(p));
    // Asked by the word that ends the capability's name ("What capacitor" of a
    // "Power-factor correction capacitor"), a result is what the name
    // describes: the name's own words need not be said again.
    if (asked_head && !std::any_of(words.begin(), words.end(),
                                   [&](const std::string& w) { return normalize_word(w) == *asked_head; })) {
        const std::vector<QuestionToken> name = tokenize_question(capability.name);
        const std::vector<std::string> name_words = read_asked_phrase(name, 0, name.size()).words;
        if (!name_words.empty() && normalize_word(name_words.back()) == *asked_head)
            for (const std::string& w : name_words)
                for (const std::string& p : split_pieces(w)) std::erase(pieces, p);
    }
    // Every result is an output: "output" tells one only from an input of
    // the same name ("output voltage", "input voltage"). An ADC's code is
    // its output code, as it takes no code in.
    const std::string named = normalize_word(words[head]);
    const bool input_named_alike = std::any_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
        const std::vector<std::string> own = meaning_naming_words(in.meaning);
        return std::find(own.begin(), own.end(), named) != own.end();
    });
    if (!input_named_alike) std::erase(pieces, "output");
    // "the current in RL" says the "load" of the load current by the
    // symbol of the load, placed after the asked words.
    WordSet said_words = question_word_set(tokens);
    const std::size_t end = find_question_verb(tokens).end;
    for (std::size_t q = asked_phrase_for(capability, tokens).stop + 1; q < end && q < tokens.size(); ++q)
        for (const InputSpec& in : capability.inputs)
            if (tokens[q].raw == in.symbol && (is_place_word(tokens[q - 1].text) || tokens[q - 1].text == "in") &&
                names_same_part(out, in))
                for (std::string& w : meaning_naming_words(in.meaning)) word_set_insert(said_words, std::move(w));
    // "15 nF and 33 nF ... in parallel": what parts joined in parallel or in
    // series give is their "equivalent".
    for (std::size_t q = 0; q + 1 < tokens.size(); ++q)
        if (tokens[q].text == "in" && (tokens[q + 1].text == "parallel" || tokens[q + 1].text == "series"))
            word_set_insert(said_words, "equivalent");
    // "the most power" says the "maximum" of the maximum power.
    for (const auto& w : WordSet(said_words))
        if (const auto superlative = superlative_said(w)) word_set_insert(said_words, std::string(*superlative));
    // "What capacitance corrects ..." says the "correction" of its result,
    // and so does "raises the power factor" of a "power-factor correction".
    std::erase_if(pieces, [&](const std::string& piece) {
        return std::any_of(said_words.begin(), said_words.end(),
                           [&](const std::string& w) { return said_by_stem(piece, w); }) ||
               said_as_changed(capability, piece, tokens);
    });
    std::size_t pos = 0;
    const auto unsaid = next_dataset_content_word(pieces, pos, said_words);
    if (!unsaid) return false;
    reading.doubts.push_back(
        fmt::format("the result is the '{}' one, which the question does not say", written_as(meaning, *unsaid)));
    return true;
}

}  // namespace

void check_asked_result(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens,
                        const AskIndex* index) {
    const std::unordered_map<std::string, float>* known = index ? &index->idf : nullptr;
    reading.results = asked_results(capability, tokens);
    reading.target = find_asked_output(capability, tokens, reading.results);
    if (!reading.target && reading.results.empty()) reading.target = output_past_unknown_words(capability, tokens, known);
    if (!reading.target) {
        if (const auto noun = find_asked_noun(tokens)) {
            reading.results.clear();
            auto written = [&](std::size_t from, std::size_t to) {
                std::string words;
                for (std::size_t q = from; q < to; ++q)
                    words += (q == from || !tokens[q].space_before ? "" : " ") + tokens[q].typed;
                return words;
            };
            reading.doubts.push_back(fmt::format("the question asks for the {} described by '{}', and no one result "
                                                 "of that kind fits those words",
                                                 written(noun->noun, noun->verb), written(noun->verb, noun->end)));
        } else if (!reading.results.empty()) {
            // Several results asked together: the whole answer gives them all.
            // A result asked by a symbol ("VCE", not the word "gain") is named exactly.
            const std::vector<AskedPhrase> list = asked_phrase_list(tokens);
            for (std::size_t k = 0; k < reading.results.size() && k < list.size(); ++k) {
                const std::string& symbol = reading.results[k];
                const OutputSpec* out = output_of(capability, symbol);
                if (out && !asked_by_symbol(symbol, list[k].words) &&
                    doubt_unsaid_modifier(reading, capability, *out, tokens, list[k].words))
                    break;
            }
        } else if (asked_as_documented(reading, capability, tokens) || asked_as_named(reading, capability, tokens)) {
            // Asked as a documented question asks, the whole answer answers it.
        } else if (const auto name = asked_name_of_several(capability, tokens)) {
            std::vector<std::string> symbols;
            for (const OutputSpec& out : capability.outputs) symbols.push_back(out.symbol);
            reading.doubts.push_back(fmt::format("the question asks for the {}, which this capability gives as "
                                                 "several results ({}), not one",
                                                 *name, fmt::join(symbols, ", ")));
        } else if (const auto [phrase, alike] =
                       [&] {
                           AskedPhrase asked = asked_phrase_for(capability, tokens);
                           std::vector<std::string> outputs;
                           if (!asked.words.empty()) outputs = outputs_alike(capability, asked.words, tokens, known);
                           return std::pair{std::move(asked), std::move(outputs)};
                       }();
                   !alike.empty()) {
            // The asked words name results of this capability, but no one of them.
            reading.doubts.push_back(fmt::format("the asked '{}' could be {}", as_typed(tokens, phrase), one_of(alike)));
        } else if (const std::vector<std::string> named = results_named_in(capability, tokens); !named.empty()) {
            // "Convert 0xFF to decimal": a result named outside the asked words.
            reading.doubts.push_back(fmt::format(
                "the question names the result {}, which this reader does not read as the asked one", one_of(named)));
        } else {
            reading.doubts.emplace_back("the question does not name a result this capability gives");
        }
        return;
    }
    const OutputSpec* out = output_of(capability, *reading.target);
    if (!out) return;
    const std::vector<std::string> asked = asked_phrase_for(capability, tokens).words;
    if (!asked_by_symbol(out->symbol, asked) && doubt_unsaid_modifier(reading, capability, *out, tokens, asked)) return;
    // "the real and imaginary parts": a result that answers one phrase of a
    // list is no answer to the others.
    for (const AskedPhrase& phrase : asked_phrase_list(tokens))
        if (!output_named_by_phrase(capability, phrase, tokens)) {
            const std::vector<std::string> alike = outputs_alike(capability, phrase.words, tokens, known);
            reading.doubts.push_back(
                alike.empty() ? fmt::format("the question asks for several results, and this capability gives no '{}'",
                                            as_typed(tokens, phrase))
                              : fmt::format("the question asks for several results, and '{}' could be {}",
                                            as_typed(tokens, phrase), one_of(alike)));
            return;
        }
}

namespace {

// "Is the reactive power delivered or absorbed?" asks which of two, not yes
// or no: the words written on either side of its "or", unless the second
// only negates the first ("or not").
std::optional<std::pair<std::string, std::string>> asked_alternatives(const std::vector<QuestionToken>& tokens) {
    if (!asks_yes_or_no(tokens)) return std::nullopt;
    std::size_t end = tokens.size();
    while (end > 0 && is_sentence_end_mark(tokens[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !is_sentence_end_mark(tokens[start - 1])) --start;
    for (std::size_t k = start + 1; k + 1 < end; ++k) {
        if (tokens[k].kind != TokenKind::Word || tokens[k].text != "or") continue;
        const QuestionToken& before = tokens[k - 1];
        const QuestionToken& after = tokens[k + 1];
        if (before.kind != TokenKind::Word || after.kind != TokenKind::Word || is_stop_word(after.text) ||
            is_changing_word(after.text) || after.text == "not")
            return std::nullopt;
        return std::pair{before.typed, after.typed};
    }
    return std::nullopt;
}

// Whether the word opens the question's last sentence and, as its first word,
// one of the capability's documented questions or templates ("Convert",
// "Decode", "Write").
bool opens_a_documented_question(const Capability& capability, const std::vector<QuestionToken>& tokens,
                                 const std::string& word) {
    std::size_t first = tokens.size();
    for (std::size_t i = tokens.size(); i > 0; --i) {
        if (is_sentence_end_mark(tokens[i - 1]) && i < tokens.size()) break;
        if (tokens[i - 1].kind == TokenKind::Word) first = i - 1;
    }
    if (first == tokens.size() || text::replace_all(tokens[first].text, "'", "") != word) return false;
    auto opens = [&](const std::string& text) {
        const std::vector<QuestionToken> own = tokenize_question(text);
        return !own.empty() && own.front().kind == TokenKind::Word &&
               text::replace_all(own.front().text, "'", "") == word;
    };
    return std::any_of(capability.questions.begin(), capability.questions.end(), opens) ||
           std::any_of(capability.templates.begin(), capability.templates.end(), opens);
}

}  // namespace

CapabilityWords capability_words(const Capability& capability) {
    CapabilityWords words;
    words.qualifier = qualifier_vocabulary(capability);
    // Every word of the capability's own record: the qualifier words with its topic.
    words.record = words.qualifier;
    insert_all(words.record, content_words(capability.topic));
    for (const std::string& t : capability.templates) insert_all(words.templates, question_words(tokenize_question(t)));
    return words;
}

void check_asked_quantity(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens) {
    check_asked_quantity(reading, capability, capability_words(capability), tokens);
}

void check_asked_quantity(Reading& reading, const Capability& capability, const CapabilityWords& words,
                          const std::vector<QuestionToken>& tokens) {
    AskedPhrase phrase = reading_phrase(reading, capability, tokens);
    // "What current flows through R1": a verb of state after the asked
    // quantity is the sentence's own verb, not a word of the quantity.
    if (phrase.words.size() > 1 && is_state_verb(phrase.words.back())) phrase.words.pop_back();
    // "Convert the binary number 101101 to decimal": a word that opens the
    // sentence as it opens one of the capability's documented questions is
    // the sentence's verb, not a word of the asked quantity.
    if (phrase.words.size() > 1 && opens_a_documented_question(capability, tokens, phrase.words.front()))
        phrase.words.erase(phrase.words.begin());
    // "Is the bridge balanced?" asks whether, and "What code does it give?"
    // names its quantity before the verb.
    if (phrase.words.empty()) {
        if (const auto choice = asked_alternatives(tokens))
            reading.doubts.push_back(fmt::format("the question asks whether it is '{}' or '{}', which this reader "
                                                 "does not answer",
                                                 choice->first, choice->second));
        else if (asks_yes_or_no(tokens))
            reading.doubts.emplace_back("the question asks yes or no, which this reader does not answer");
        else if (!find_asked_noun(tokens))
            reading.doubts.emplace_back("the question does not say which quantity it asks for");
    }
    WordSet asked;
    for (const std::string& w : phrase.words) add_dataset_content_word(asked, w);
    for (const std::string& w : phrase.qualifier) add_dataset_content_word(asked, w);

    // No asked phrase, no fit: a target found from other words is no answer to it.
    const std::vector<const OutputSpec*> answered = answered_outputs(reading, capability);
    if (!answered.empty() && !phrase.words.empty()) {
        WordSet target_words;
        bool primary = false;
        for (const OutputSpec* out : answered) {
            insert_all(target_words, content_words(out->meaning));
            insert_symbol(target_words, out->symbol);
            primary = primary || out->symbol == capability.primary;
            // "the stability" names the result "stable".
            for (const std::string& w : asked)
                if (named_as_quality(capability, w) == out->symbol) word_set_insert(target_words, w);
        }
        reading.fit = static_cast<float>(shared_words(asked, target_words)) + (primary ? 1.5f : 0.0f);
        // A qualifier that names the capability itself ("of a Wheatstone
        // bridge") names no input: "the output voltage of a Wheatstone
        // bridge" does not ask for the bridge supply voltage.
        WordSet named = asked;
        for (const std::string& w : content_words(capability.name))
            if (std::find(phrase.words.begin(), phrase.words.end(), w) == phrase.words.end()) named.erase(w);
        // The result the capability's name names ("What capacitor ..." of a
        // "Power-factor correction capacitor") is asked by the name's words.
        WordSet own_words = target_words;
        for (const OutputSpec* out : answered)
            if (out->symbol == capability.primary || capability.primary.starts_with(out->symbol + "_"))
                insert_all(own_words, content_words(capability.name));
        const std::size_t t = shared_words(named, own_words);
        for (const InputSpec& input : capability.inputs) {
            // A choice read from the question's words ("low-pass") is a value said, not the asked quantity.
            const bool chosen = input.type == InputType::Choice &&
                                std::any_of(reading.inputs.begin(), reading.inputs.end(),
                                            [&](const Input& in) { return in.name == input.symbol; });
            if (!chosen && shared_words(named, input_word_set(input)) > t) {
                reading.doubts.push_back(fmt::format("the asked quantity is the input {}", input.symbol));
                break;
            }
        }
    }

    bool symbol = false;
    WordSet asked_words = asked_vocabulary(capability, answered);
    // "how long" names the time a reading's target is, when it is one.
    if (reading.target && answered.size() == 1 && answered.front()->kind == "time" && asks_how_long(tokens))
        word_set_insert(asked_words, "long");
    // A word of the capability's own record is not foreign to it; asked of
    // another of its results or of an input, it says so instead.
    // A result's meaning the question writes out whole ("the Np/Ns ratio") names it, symbols and all.
    std::string written;
    for (const QuestionToken& t : tokens) written += (t.space_before ? " " : "") + t.raw;
    WordSet meanings;
    for (const OutputSpec* out : answered)
        if (written.find(out->meaning) != std::string::npos) insert_all(meanings, content_words(out->meaning));
    if (const auto own = foreign_asked_word(phrase.words, asked_words, meanings, symbol)) {
        WordSet record = words.record;
        record.insert(asked_words.begin(), asked_words.end());
        if (const auto w = symbol ? own : foreign_asked_word(phrase.words, record, meanings, symbol)) {
            // As the asking sentence writes it ("v", not the unit "V" before it).
            const auto verb = static_cast<std::ptrdiff_t>(find_question_verb(tokens).verb);
            const std::vector<QuestionToken> asking(tokens.begin() + verb, tokens.end());
            const std::string* assumption = symbol ? nullptr : assumption_using(capability, *w);
            const std::string doubt = symbol ? fmt::format("the asked quantity is written as the symbol '{}'",
                                                           written_as(asking, *w))
                                      : assumption ? assumed_word_doubt(written_as(tokens, *w), *assumption)
                                                   : fmt::format("the asked '{}' is not a word of this capability",
                                                                 written_as(tokens, *w));
            // The foreign-word step may have said it of the assumption already,
            // and a sign word said of a value ("Convert minus 3∠45°") is no asked word.
            if (std::find(reading.doubts.begin(), reading.doubts.end(), doubt) == reading.doubts.end() &&
                !explained_already(reading, written_as(tokens, *w)))
                reading.doubts.push_back(doubt);
        } else {
            const auto input = std::find_if(capability.inputs.begin(), capability.inputs.end(),
                                            [&](const InputSpec& in) {
                                                return normalize_word(text::to_lower(in.symbol)) == *own;
                                            });
            std::vector<std::string> symbols;
            for (const OutputSpec* out : answered) symbols.push_back(out->symbol);
            const std::string doubt =
                input != capability.inputs.end()
                    ? fmt::format("the asked quantity is the input {}", input->symbol)
                : symbols.empty()
                    ? std::string()
                    : fmt::format("the asked '{}' is not a word of the result{} {}", written_as(tokens, *own),
                                  symbols.size() > 1 ? "s" : "", one_of(symbols));
            if (!doubt.empty() && std::find(reading.doubts.begin(), reading.doubts.end(), doubt) == reading.doubts.end())
                reading.doubts.push_back(doubt);
        }
    }

    if (phrase.qualifier.empty()) return;
    const WordSet& vocabulary = words.qualifier;
    for (const std::string& word : phrase.qualifier)
        for (const std::string& piece : split_pieces(word)) {
            // "in amperes": the unit's name is checked against the result on its own.
            const bool unit_name = tokens[phrase.stop + 1].text == word && asks_in_unit_name(tokens, phrase.stop + 1);
            if (is_passed_over(piece) || unit_name) continue;
            if (!vocabulary.contains(piece)) {
                if (explained_already(reading, written_as(tokens, piece))) return;
                const std::string* assumption = assumption_using(capability, piece);
                // A word of the capability's topic alone ("network" of resistor
                // networks) is named by it, yet says of no result what it is of.
                const std::string doubt =
                    assumption ? assumed_word_doubt(written_as(tokens, piece), *assumption)
                    : words.record.contains(piece)
                        ? fmt::format("the question asks about a result of '{}', which this capability names only "
                                      "in its topic",
                                      written_as(tokens, piece))
                        : fmt::format("the question asks about a result of '{}', which this capability does not name",
                                      written_as(tokens, piece));
                if (std::find(reading.doubts.begin(), reading.doubts.end(), doubt) == reading.doubts.end())
                    reading.doubts.push_back(doubt);
                return;
            }
        }
}


void check_asked_conditions(Reading& reading, const Capability& capability, const AskIndex& index,
                            const std::vector<QuestionToken>& tokens) {
    const AskedPhrase phrase = reading_phrase(reading, capability, tokens);
    if (phrase.words.empty()) return;
    const std::size_t end = find_question_verb(tokens).end;
    for (const OutputSpec* out : answered_outputs(reading, capability)) {
        const WordSet vocabulary = place_vocabulary(capability, *out);
        std::optional<std::pair<std::string_view, std::string_view>> place;
        if (phrase.stop < end && is_place_word(tokens[phrase.stop].text))
            if (const auto w = foreign_place_word(tokens, phrase.stop + 1, end, vocabulary))
                place = std::pair{std::string_view(tokens[phrase.stop].typed), *w};
        // "the power dissipated in the load": a part named after "in", "on",
        // "of" or "at" must be one the asked output is taken at too. The
        // capability's own name and topic name the whole circuit ("the energy
        // stored in an inductor").
        if (!place && phrase.stop < end && opens_part_place(tokens[phrase.stop].text) &&
            names_part(capability, tokens, phrase.stop + 1, end)) {
            WordSet circuit = asked_vocabulary(capability, {});
            circuit.insert(vocabulary.begin(), vocabulary.end());
            if (const auto w = foreign_place_word(tokens, phrase.stop + 1, end, circuit))
                place = std::pair{std::string_view(tokens[phrase.stop].typed), *w};
        }
        if (!place) place = place_said_elsewhere(capability, *out, tokens, vocabulary);
        if (place) {
            reading.doubts.push_back(fmt::format(
                "the question asks for the result {} '{}', which this capability does not give", place->first,
                place->second));
            return;
        }
    }
    if (const auto w = unknown_condition_word(tokens, phrase.stop, end, index))
        reading.doubts.push_back(fmt::format("the question says '{}' in a condition this reader does not read", *w));
}

}  // namespace vo::ask

namespace vo::ask {
namespace {

// An ordinal as said: "second", "3rd", "last", with the words it qualifies.
struct OrdinalSaid {
    std::string rank;                // "1" ... "10", "n", "last" or "final"
    std::vector<std::string> nouns;  // normalised pieces of the words after it
    std::size_t token;               // the ordinal's first token
    std::size_t end;                 // the token after its last noun

    // "second" and on: a rank that is not the one a result means unsaid.
    bool counts_past_first() const { return rank != "1" && rank != "last" && rank != "final"; }
};

constexpr std::array<std::string_view, 13> kOrdinalWords = {
    "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth", "nth", "last",
    "final"};

// The rank of an ordinal word ("second", "nth"), or none.
std::optional<std::string> ordinal_rank(std::string_view word) {
    const auto at = std::find(kOrdinalWords.begin(), kOrdinalWords.end(), word);
    if (at == kOrdinalWords.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(at - kOrdinalWords.begin());
    return index < 10 ? std::to_string(index + 1) : index == 10 ? "n" : std::string(*at);
}

// Every ordinal of the text with the words right after it, up to a stop
// word: a word of the table, also as the first piece of a hyphenated word
// ("second-order"), or a whole number with its ending glued to it ("2nd").
std::vector<OrdinalSaid> ordinals_said(const std::vector<QuestionToken>& tokens) {
    constexpr std::size_t kMaxNouns = 3;
    std::vector<OrdinalSaid> said;
    for (std::size_t q = 0; q < tokens.size(); ++q) {
        const QuestionToken& t = tokens[q];
        OrdinalSaid o{"", {}, q, q + 1};
        if (t.kind == TokenKind::Word) {
            const std::vector<std::string_view> pieces = dash_pieces(t.text);
            const auto rank = ordinal_rank(pieces.front());
            if (!rank) continue;
            o.rank = *rank;
            for (std::size_t p = 1; p < pieces.size(); ++p)
                if (!pieces[p].empty()) o.nouns.push_back(normalize_word(pieces[p]));
        } else {
            const bool glued = t.kind == TokenKind::Number && q + 1 < tokens.size() && !tokens[q + 1].space_before &&
                               t.raw.find_first_not_of("0123456789") == std::string::npos;
            const std::string ending = glued ? tokens[q + 1].text : "";
            if (ending != "st" && ending != "nd" && ending != "rd" && ending != "th") continue;
            o.rank = t.raw;
            o.end = q + 2;
        }
        for (std::size_t k = o.end; k < tokens.size() && k < o.end + kMaxNouns; ++k) {
            if (tokens[k].kind != TokenKind::Word || is_stop_word(tokens[k].text)) break;
            for (std::string& piece : split_pieces(text::replace_all(tokens[k].text, "'", "")))
                o.nouns.push_back(std::move(piece));
            o.end = k + 1;
        }
        if (!o.nouns.empty()) said.push_back(std::move(o));
    }
    return said;
}

bool shares_word(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& w) {
        return !is_passed_over(w) && std::find(b.begin(), b.end(), w) != b.end();
    });
}

std::string said_as_written(const std::vector<QuestionToken>& tokens, const OrdinalSaid& o) {
    std::string written;
    for (std::size_t q = o.token; q < o.end; ++q)
        written += (q == o.token || !tokens[q].space_before ? "" : " ") + tokens[q].typed;
    return written;
}

// "the second branch resistor", "a second-order system": the capability's
// name or an input's meaning gives the same rank to one of the same words.
bool own_ordinal(const Capability& capability, const OrdinalSaid& o) {
    auto gives = [&](std::string_view text) {
        const std::vector<OrdinalSaid> own = ordinals_said(tokenize_question(text));
        return std::any_of(own.begin(), own.end(),
                           [&](const OrdinalSaid& d) { return d.rank == o.rank && shares_word(o.nouns, d.nouns); });
    };
    return gives(capability.name) ||
           std::any_of(capability.inputs.begin(), capability.inputs.end(),
                       [&](const InputSpec& input) { return gives(input.meaning); });
}

// The reference checks of one answered output; whether a doubt was added.
bool doubt_reference(Reading& reading, const Capability& capability, const OutputSpec* out, const AskedPhrase& phrase,
                     const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    // The words of the asking sentence after the asked words, up to a value.
    std::vector<std::pair<std::string, const QuestionToken*>> said;
    for (std::size_t q = phrase.stop; q < at.end && tokens[q].kind == TokenKind::Word; ++q)
        for (const std::string& piece : split_pieces(text::replace_all(tokens[q].text, "'", "")))
            said.emplace_back(piece, &tokens[q]);
    const std::vector<QuestionToken> meaning = tokenize_question(out->meaning);
    const std::size_t head_end = read_asked_phrase(meaning, 0, meaning.size()).stop;
    std::vector<std::string> tail;
    for (std::size_t q = head_end; q < meaning.size(); ++q)
        if (meaning[q].kind == TokenKind::Word)
            for (const std::string& piece : split_pieces(text::replace_all(meaning[q].text, "'", "")))
                if (!is_passed_over(piece)) tail.push_back(piece);
    const WordSet defined = [&] {
        WordSet set;
        for (const QuestionToken& t : meaning)
            if (t.kind == TokenKind::Word) insert_all(set, split_pieces(text::replace_all(t.text, "'", "")));
        return set;
    }();

    // "the real power per phase" of a result that is the total of all phases.
    for (std::size_t k = 0; k + 1 < said.size(); ++k) {
        if (said[k].first != "per" && said[k].first != "each") continue;
        const std::string& part = said[k + 1].first;
        // "in volts per second" says the unit the result is asked in.
        const auto at_token = static_cast<std::size_t>(said[k + 1].second - tokens.data());
        if (is_passed_over(part) || defined.contains(part) || asks_in_unit_name(tokens, at_token)) continue;
        reading.doubts.push_back(fmt::format("the question asks for a result per '{}', but {} is {}",
                                             said[k + 1].second->typed, out->symbol, the_meaning(out->meaning)));
        return true;
    }

    // "the time of the second peak" of a result that is "the time of the first
    // peak": an ordinal said of a thing that the meaning gives another ordinal.
    // "the second overshoot" of a result that says no "second" asks for
    // another result too, unless the ordinal names an input ("the second
    // branch resistor").
    const std::vector<OrdinalSaid> defined_ordinals = ordinals_said(meaning);
    const VerbPosition asking = find_question_verb(tokens);
    std::size_t sentence = asking.verb;
    while (sentence > 0 && !is_sentence_end_mark(tokens[sentence - 1])) --sentence;
    for (const OrdinalSaid& o : ordinals_said(tokens)) {
        bool agreed = false;
        bool other = false;
        for (const OrdinalSaid& d : defined_ordinals)
            if (shares_word(o.nouns, d.nouns)) (d.rank == o.rank ? agreed : other) = true;
        const bool asked = o.token >= sentence && o.token < asking.end;
        const bool unsaid = !agreed && asked && o.counts_past_first() && !own_ordinal(capability, o);
        if (!other && !unsaid) continue;
        reading.doubts.push_back(fmt::format("the question asks for the {}, but {} is {}",
                                             said_as_written(tokens, o), out->symbol, the_meaning(out->meaning)));
        return true;
    }

    // "the voltage between the output and the input", "the output voltage
    // from V2": a result measured from a reference is this capability's only
    // where its meaning names the reference.
    // "Vth = 9 V": a symbol of this capability with its stated value.
    auto states_input = [&](const QuestionToken* t) {
        return t + 1 < tokens.data() + tokens.size() && t[1].raw == "=" &&
               std::any_of(capability.inputs.begin(), capability.inputs.end(),
                           [&](const InputSpec& in) { return text::to_lower(in.symbol) == t->text; });
    };
    for (std::size_t k = 0; k + 1 < said.size(); ++k) {
        if (said[k].first != "between" && said[k].first != "from") continue;
        for (std::size_t j = k + 1; j < said.size(); ++j) {
            const std::string& w = said[j].first;
            if (w == "of" || w == "with" || w == "in") break;  // the circuit's description begins
            // "from Vth = 9 V" states the source's value; it names no reference.
            if (states_input(said[j].second)) break;
            // "from a source with Vth = 9 V": the thing whose values are stated
            // is the circuit, not a reference.
            if (j + 1 < said.size() && said[j + 1].first == "with" &&
                said[j + 1].second + 1 < tokens.data() + tokens.size() && states_input(said[j + 1].second + 1))
                break;
            if (is_passed_over(w) || defined.contains(w) || defined.contains(normalize_word(w))) continue;
            reading.doubts.push_back(fmt::format("the question asks for the result {} '{}', but {} is {}",
                                                 said[k].first, said[j].second->typed, out->symbol,
                                                 the_meaning(out->meaning)));
            return true;
        }
    }

    // A result taken relative to a reference is asked with the same places in
    // the same order: the left midpoint alone, or the right one relative to
    // the left, is another voltage.
    if (std::find(tail.begin(), tail.end(), "relative") == tail.end()) return false;
    const WordSet places(tail.begin(), tail.end());
    std::vector<std::string> asked;
    const QuestionToken* first = nullptr;
    const QuestionToken* last = nullptr;
    for (const auto& [word, token] : said) {
        const std::string w = normalize_word(word);
        if (!places.contains(w)) continue;
        asked.push_back(w);
        if (!first) first = token;
        last = token;
    }
    // Only a word that tells one place from the other ("left", not the
    // "midpoint" both share) says which place is asked.
    const bool tells = std::any_of(asked.begin(), asked.end(), [&](const std::string& w) {
        return w != "relative" && std::count(tail.begin(), tail.end(), w) == 1;
    });
    if (!tells || asked == tail) return false;
    std::string written;
    for (const QuestionToken* t = first; t <= last; ++t) written += (t == first ? "" : " ") + t->typed;
    reading.doubts.push_back(fmt::format("the question asks for the result at '{}', but {} is {}", written,
                                         out->symbol, the_meaning(out->meaning)));
    return true;
}

}  // namespace

void check_asked_reference(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens) {
    const AskedPhrase phrase = reading_phrase(reading, capability, tokens);
    if (phrase.words.empty()) return;
    for (const OutputSpec* out : answered_outputs(reading, capability))
        if (doubt_reference(reading, capability, out, phrase, tokens)) return;
}

}  // namespace vo::ask

namespace vo::ask {
namespace {

// Points of a response named in words, each with the kinds of input it sets:
// "the gain at the cutoff frequency" is the gain at f = fc whatever f the
// question states, "the voltage at steady state" the value once t has grown
// without end, "the code at full scale" that of an input at the reference.
// A point is read after "at" or "in" and an article, as normalised pieces.
struct NamedPoint {
    std::array<std::string_view, 3> pieces;  // "" after the last
    std::array<std::string_view, 2> kinds;   // "" after the last
};

constexpr std::array<std::string_view, 2> kFrequencyKinds{"frequency", "angular_frequency"};
constexpr std::array<std::string_view, 2> kTimeKinds{"time", ""};
constexpr std::array<std::string_view, 2> kLevelKinds{"voltage", ""};

constexpr std::array<NamedPoint, 27> kNamedPoints{{
    // Frequencies named by what the response does there.
    {{"cutoff", "", ""}, kFrequencyKinds},
    {{"cut", "off", ""}, kFrequencyKinds},
    {{"corner", "", ""}, kFrequencyKinds},
    {{"break", "", ""}, kFrequencyKinds},
    {{"half", "power", ""}, kFrequencyKinds},
    {{"3", "db", ""}, kFrequencyKinds},
    {{"resonance", "", ""}, kFrequencyKinds},
    {{"resonant", "", ""}, kFrequencyKinds},
    {{"crossover", "", ""}, kFrequencyKinds},
    {{"gain", "crossover", ""}, kFrequencyKinds},
    {{"phase", "crossover", ""}, kFrequencyKinds},
    {{"dc", "", ""}, kFrequencyKinds},
    {{"high", "frequency", ""}, kFrequencyKinds},
    {{"low", "frequency", ""}, kFrequencyKinds},
    {{"zero", "frequency", ""}, kFrequencyKinds},
    // Times named by the state of the circuit; "t = 0 s" with a unit is a value.
    {{"steady", "state", ""}, kTimeKinds},
    {{"t", "=", "0"}, kTimeKinds},
    {{"t", "=", "infinity"}, kTimeKinds},
    {{"t", "=", "\u221E"}, kTimeKinds},
    {{"time", "zero", ""}, kTimeKinds},
    {{"infinity", "", ""}, kTimeKinds},
    {{"switch", "on", ""}, kTimeKinds},
    // Input levels named against a converter's reference.
    {{"full", "scale", ""}, kLevelKinds},
    {{"half", "scale", ""}, kLevelKinds},
    {{"mid", "scale", ""}, kLevelKinds},
    {{"zero", "scale", ""}, kLevelKinds},
    // A device's level named by the input it is compared with: "at the
    // threshold" is at VGS = VTH.
    {{"threshold", "", ""}, kLevelKinds},
}};

// The words between "at" and a point that name nothing themselves.
bool is_point_article(std::string_view word) {
    return word == "the" || word == "a" || word == "an" || word == "its" || word == "their" || word == "this";
}

struct PointPiece {
    std::string piece;
    std::size_t token;
};

// The pieces from token k on, up to a mark other than "=" or "+" / "-" after
// a number: words split at "-" and normalised, numbers without their sign.
std::vector<PointPiece> point_pieces(const std::vector<QuestionToken>& tokens, std::size_t k) {
    constexpr std::size_t kMaxPieces = 3;
    std::vector<PointPiece> pieces;
    for (; k < tokens.size() && pieces.size() < kMaxPieces; ++k) {
        const QuestionToken& t = tokens[k];
        if (t.kind == TokenKind::Word) {
            for (std::string_view piece : dash_pieces(t.text))
                if (!piece.empty()) pieces.push_back({normalize_word(text::replace_all(piece, "'", "")), k});
        } else if (t.kind == TokenKind::Number) {
            const bool sign = t.raw.starts_with('-') || t.raw.starts_with('+');
            pieces.push_back({t.raw.substr(sign ? 1 : 0), k});
        } else if (t.raw == "=" || t.raw == "\u221E") {
            pieces.push_back({t.raw, k});
        } else if (!(t.raw == "-" && k + 1 < tokens.size() && tokens[k + 1].kind == TokenKind::Word)) {
            break;  // "3-dB" keeps its sign between the number and the word
        }
    }
    return pieces;
}

// The point named from token k on, and the last token it takes.
std::optional<std::pair<const NamedPoint*, std::size_t>> named_point(const std::vector<QuestionToken>& tokens,
                                                                     std::size_t k) {
    while (k < tokens.size() && tokens[k].kind == TokenKind::Word && is_point_article(tokens[k].text)) ++k;
    const std::vector<PointPiece> pieces = point_pieces(tokens, k);
    for (const NamedPoint& point : kNamedPoints) {
        std::size_t n = 0;
        while (n < point.pieces.size() && !point.pieces[n].empty() && n < pieces.size() &&
               pieces[n].piece == point.pieces[n])
            ++n;
        if (n == point.pieces.size() || point.pieces[n].empty()) {
            const std::size_t last = pieces[n - 1].token;
            // "at t = 0 s" states a time in a unit: a value, which the binding steps read.
            if (tokens[last].kind == TokenKind::Number && read_unit_after(tokens, last)) return std::nullopt;
            return std::pair{&point, last};
        }
    }
    return std::nullopt;
}

// Whether a text names a point of the same kinds anywhere.
bool names_point_of(std::string_view text, const NamedPoint& point) {
    const std::vector<QuestionToken> tokens = tokenize_question(text);
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (const auto named = named_point(tokens, k); named && named->first->kinds == point.kinds) return true;
    return false;
}

struct PointInputs {
    std::vector<std::string> set;  // the inputs the point sets
    bool own = false;              // an input of its kinds is such a point itself
};

// The inputs that the capability's method takes against one of `own`, as in
// "VGS - VTH".
std::vector<std::string> taken_against(const Capability& capability, const std::vector<std::string>& own,
                                       const std::vector<std::string>& candidates) {
    const std::vector<QuestionToken> method = tokenize_question(capability.method);
    auto symbol_at = [&](std::size_t k, const std::vector<std::string>& symbols) -> const std::string* {
        for (const std::string& s : symbols)
            if (method[k].raw == s) return &s;
        return nullptr;
    };
    std::vector<std::string> against;
    for (std::size_t k = 0; k + 2 < method.size(); ++k) {
        if (method[k + 1].raw != "-") continue;
        const std::string* other = symbol_at(k, candidates);
        if (other && symbol_at(k + 2, own)) against.push_back(*other);
        other = symbol_at(k + 2, candidates);
        if (other && symbol_at(k, own)) against.push_back(*other);
    }
    return against;
}

// The inputs a point sets: those of its kinds, but not one whose meaning
// names such a point itself ("full-scale reference voltage", "zero (corner)
// frequency") or is a constant of the circuit ("time constant"). Where the
// method takes some of them against such an input ("VGS - VTH"), only those.
PointInputs inputs_set_by(const NamedPoint& point, const Capability& capability) {
    PointInputs inputs;
    std::vector<std::string> own;
    for (const InputSpec& input : capability.inputs) {
        if (std::find(point.kinds.begin(), point.kinds.end(), input.kind) == point.kinds.end()) continue;
        const bool constant = input.meaning.find("constant") != std::string::npos;
        const bool is_own = names_point_of(input.meaning, point);
        if (is_own) own.push_back(input.symbol);
        if (!constant && !is_own) inputs.set.push_back(input.symbol);
    }
    inputs.own = !own.empty();
    if (std::vector<std::string> against = taken_against(capability, own, inputs.set); !against.empty())
        inputs.set = std::move(against);
    return inputs;
}

}  // namespace

void check_asked_point(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens) {
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Word || (tokens[k].text != "at" && tokens[k].text != "in")) continue;
        const auto point = named_point(tokens, k + 1);
        if (!point || statement_in_meaning(capability, tokens, k + 1)) continue;
        const PointInputs inputs = inputs_set_by(*point->first, capability);
        std::string written;
        for (std::size_t q = k; q <= point->second; ++q) written += (q == k ? "" : " ") + tokens[q].typed;
        if (!inputs.set.empty()) {
            reading.doubts.push_back(fmt::format(
                "the question asks for the result '{}', which sets {} to a value this reader does not compute",
                written, fmt::join(inputs.set, ", ")));
            reading.doubted.insert(reading.doubted.end(), inputs.set.begin(), inputs.set.end());
            return;
        }
        // "the phase lead at the corner frequency" of a compensator whose
        // corners are its inputs: a result taken there, unless the capability
        // names the point among its results.
        const auto names_it = [&](const OutputSpec& out) { return names_point_of(out.meaning, *point->first); };
        const bool named = names_point_of(capability.name, *point->first) ||
                           std::any_of(capability.outputs.begin(), capability.outputs.end(), names_it);
        if (inputs.own && !named) {
            reading.doubts.push_back(
                fmt::format("the question asks for the result '{}', which this capability does not give", written));
            return;
        }
    }
    // "at f = fc": an input set to one of the results.
    for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
        if (tokens[k].kind != TokenKind::Word || tokens[k + 1].raw != "=" || tokens[k + 2].kind != TokenKind::Word)
            continue;
        const auto is_input = [&](const InputSpec& in) { return text::to_lower(in.symbol) == tokens[k].text; };
        const auto is_output = [&](const OutputSpec& out) { return text::to_lower(out.symbol) == tokens[k + 2].text; };
        const auto input = std::find_if(capability.inputs.begin(), capability.inputs.end(), is_input);
        const auto output = std::find_if(capability.outputs.begin(), capability.outputs.end(), is_output);
        if (input == capability.inputs.end() || output == capability.outputs.end()) continue;
        doubt_value(reading, input->symbol,
                    fmt::format("the question sets {} to the result {}, a value this reader does not compute",
                                input->symbol, output->symbol));
        return;
    }
}

}  // namespace vo::ask
