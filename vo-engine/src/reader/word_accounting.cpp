// The last step of a reading: every word of the question must be taken by
// something the reader understands. A condition can be written in any
// sentence ("and R2 has failed open"), so a word that is neither a stated
// value, a word of the capability, an asked word nor a function word leaves
// the reading incomplete instead of being passed over.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "ask_values.h"
#include "binding.h"
#include "harmless_words.h"
#include "reader_words.h"
#include "value_context.h"
#include "vo/coerce.h"
#include "vo/engine.h"
#include "vo/text.h"
#include "vo/units.h"

namespace vo::ask {
namespace {

// Words that state, ask or join and never change what is computed. Words
// that can carry a condition by themselves ("not", "only", "but", "each",
// "off", "half") are deliberately left out; "if" and "when" only open one,
// and the words of the condition they open are still checked.
constexpr auto kFunctionWords = word_table<83>(
    "a an the this that these those its it their there here "
    "of in on at to for by with from as into onto across through between within via per "
    "and or "
    "is are was were be been being has have had having do does did will would can could should must shall may "
    "what whats which how find compute calculate determine evaluate obtain give get tell me please you we us let "
    "given using made taken applied one when if where connected");

struct WordPiece {
    std::string bare;    // lower-cased, apostrophes removed
    std::string normal;  // as the index holds it
};

// The word's pieces between its "-" signs.
std::vector<WordPiece> word_pieces(const QuestionToken& token) {
    std::vector<WordPiece> pieces;
    for (std::string_view piece : dash_pieces(token.text)) {
        std::string bare = text::replace_all(piece, "'", "");
        if (bare.empty()) continue;
        std::string normal = normalize_word(bare);
        pieces.push_back(WordPiece{std::move(bare), std::move(normal)});
    }
    return pieces;
}

// The symbols of the capability's inputs and outputs and the words of its
// choice labels, lower-cased and normalised, whole and split at "_".
WordSet own_symbols(const Capability& capability) {
    WordSet set;
    auto insert_symbol = [&](const std::string& symbol) {
        const std::string lower = text::to_lower(symbol);
        word_set_insert(set, normalize_word(lower));
        std::size_t start = 0;
        while (start <= lower.size()) {
            const std::size_t cut = std::min(lower.find('_', start), lower.size());
            if (cut > start) word_set_insert(set, normalize_word(std::string_view(lower).substr(start, cut - start)));
            start = cut + 1;
        }
    };
    for (const InputSpec& in : capability.inputs) {
        insert_symbol(in.symbol);
        for (const std::string& label : in.choices)
            for (const std::string& w : label_words(label)) word_set_insert(set, normalize_word(w));
    }
    for (const OutputSpec& out : capability.outputs) insert_symbol(out.symbol);
    return set;
}

// The tokens of the asked phrase: the question verb and the words after it
// that name the asked quantity, with the qualifier that follows them.
std::pair<std::size_t, std::size_t> asked_span(const std::vector<QuestionToken>& tokens) {
    const VerbPosition at = find_question_verb(tokens);
    const bool verb = at.verb < tokens.size() && tokens[at.verb].kind == TokenKind::Word &&
                      is_question_verb(tokens[at.verb].text);
    if (!verb) return {0, 0};
    AskedPhrase phrase = read_asked_phrase(tokens, at.verb + 1, at.end);
    // "the collector current and VCE": a list of asked phrases runs to the end of its last.
    if (phrase.stop < at.end && (tokens[phrase.stop].text == "and" || tokens[phrase.stop].raw == ","))
        if (std::vector<AskedPhrase> list = asked_phrase_list(tokens, at, phrase); !list.empty())
            phrase = std::move(list.back());
    std::size_t stop = phrase.stop;
    if (!phrase.qualifier.empty()) {
        // The qualifier runs over words only, from the opener on.
        while (stop < at.end && tokens[stop].kind == TokenKind::Word) ++stop;
    }
    return {at.verb, stop};
}

// The words from the first unread one on, as written, up to the next word
// that is read or the end of the clause; function words at the end are cut.
std::string quoted_run(const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& unread,
                       std::size_t first) {
    std::size_t last = first;
    for (std::size_t k = first + 1; k < tokens.size() && tokens[k].kind == TokenKind::Word; ++k) {
        if (unread[k]) last = k;
        else if (!in_table(kFunctionWords, text::replace_all(tokens[k].text, "'", ""))) break;
    }
    std::string out;
    for (std::size_t k = first; k <= last; ++k) {
        if (k > first) out += ' ';
        out += tokens[k].typed;
    }
    return out;
}

// Words that may stand between a value and a word said of it besides the
// input's own words: "X = 40 ohm per phase (a capacitor bank)".
constexpr auto kValueQualifiers = word_table<4>("a an the per");

// The prepositions that join a phrase to the value before it: "0.4 V with
// reversed polarity", "12 ohm from a capacitor bank", "4 A in reverse". A
// phrase of a destination ("into a star") or a clause ("is fed") is none.
constexpr auto kValuePrepositions = word_table<5>("with from of in at");

// The words after which a word leads on, through the value's own words, to
// the value it describes: "a reversed current of 4 A".
constexpr auto kArticles = word_table<6>("a an the its their this");

// The prepositions after which a word in -s is read as a verb.
constexpr auto kVerbPrepositions = word_table<14>(
    "in on at from into onto through to with across by under over around");

enum class Said {
    Named,    // the word names the value: "Xc = 40 ohm", "reversed 4 A"
    Leads,    // after an article, through the value's own words: "a reversed current of 4 A"
    Stated,   // between the sign that states the value and the value: "Vin = up to 0.4 V"
    Follows,  // after the value: "0.4 V reversed", "0.4 V with reversed polarity"
};

// A number an unread word at token i is said of, with the words that are
// read between them.
struct SaidOf {
    std::size_t number;
    std::vector<std::size_t> between;
    Said how;
};

bool ends_clause(const QuestionToken& t) {
    return is_sentence_end_mark(t) || t.raw == "," || t.raw == ";" || t.raw == ")";
}

bool is_assignment_mark(const QuestionToken& t) { return t.raw == "=" || t.raw == ":"; }

// "A DC motor with ..., b = 0.0001 runs in reverse": a word in -s before a
// preposition, or before one word that ends its clause ("spins backwards."),
// after a sentence's "with" list of values, is the verb of the thing the
// list describes, not of the list's last value. Neither it nor the words
// after it are said of that value. Without the list ("Vin = 0.4 V reverses
// in polarity") the value may be its subject.
bool reads_as_verb(const std::vector<QuestionToken>& tokens, std::size_t k) {
    const std::string& w = tokens[k].text;
    if (tokens[k].kind != TokenKind::Word || w.size() < 4 || w.back() != 's' || w.ends_with("ss") ||
        w.ends_with("us") || w.ends_with("is") || w.ends_with("'s"))
        return false;
    if (k + 1 >= tokens.size() || tokens[k + 1].kind != TokenKind::Word) return false;
    const bool last_word = k + 2 >= tokens.size() || ends_clause(tokens[k + 2]);
    if (!last_word && !in_table(kVerbPrepositions, tokens[k + 1].text)) return false;
    for (std::size_t b = k; b-- > 0 && !is_sentence_end_mark(tokens[b]);)
        if (tokens[b].kind == TokenKind::Word && tokens[b].text == "with") return true;
    return false;
}

// The number an unread word at token i is said of: the one it names ("Xc =
// 40 ohm", "pf 0.85"), the one it leads to after an article or a stated
// value's sign ("a reversed current of 4 A", "Vin = up to 0.4 V"), or else
// the one it follows when nothing after it in its clause is another value
// ("Vin = 0.5 V, negative.", "30 degrees below the voltage", "0.4 V with
// reversed polarity"). In "3 A splits between R1 = 6 ohm and R2 = 3 ohm" the
// word leads on to other values: it says what the circuit does, not what the
// 3 A is.
std::optional<SaidOf> number_said_of(const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& unread,
                                     const std::vector<std::uint8_t>& in_unit, std::size_t i) {
    if (reads_as_verb(tokens, i)) return std::nullopt;
    std::size_t named = i + 1;
    if (named < tokens.size() && is_assignment_mark(tokens[named])) ++named;
    if (named < tokens.size() && tokens[named].kind == TokenKind::Number) return SaidOf{named, {}, Said::Named};
    const bool stated = i > 0 && is_assignment_mark(tokens[i - 1]);
    if (stated || (i > 0 && tokens[i - 1].kind == TokenKind::Word && in_table(kArticles, tokens[i - 1].text))) {
        SaidOf said{0, {}, stated ? Said::Stated : Said::Leads};
        for (std::size_t k = i + 1; k < tokens.size(); ++k) {
            if (tokens[k].kind == TokenKind::Number) {
                said.number = k;
                return said;
            }
            if (tokens[k].kind != TokenKind::Word || reads_as_verb(tokens, k)) break;
            if (!unread[k]) said.between.push_back(k);
        }
    }
    for (std::size_t k = i + 1; k < tokens.size() && !ends_clause(tokens[k]); ++k)
        if (tokens[k].kind == TokenKind::Number || tokens[k].kind == TokenKind::Group || is_assignment_mark(tokens[k]))
            return std::nullopt;
    SaidOf said{0, {}, Said::Follows};
    for (std::size_t k = i; k-- > 0;) {
        const QuestionToken& t = tokens[k];
        if (t.kind == TokenKind::Number) {
            said.number = k;
            return said;
        }
        if (t.kind == TokenKind::Group || is_sentence_end_mark(t) || is_assignment_mark(t) || reads_as_verb(tokens, k))
            break;
        if (t.kind == TokenKind::Word && !unread[k] && !in_unit[k]) said.between.push_back(k);
    }
    return std::nullopt;
}

// How an unread word is tied to a value: not at all, surely, or perhaps,
// where a preposition joins its phrase to the value: "0.4 V with reversed
// polarity" speaks of the value, "b = 0.0005 with the shaft locked" of the
// motor.
enum class Tie { None, Said, Perhaps };

// The tie the words read between a value and an unread word give: the
// value's own words, with the small words each way of saying allows. A
// phrase a preposition joins to the value holds nothing read but small words
// and the value's own: in "24 V with no offset" the phrase is about the
// offset.
Tie tie_to_value(const std::vector<QuestionToken>& tokens, const std::vector<std::uint8_t>& unread, const SaidOf& said,
                 std::size_t i, const WordSet& own) {
    const auto word_at = [&](std::size_t k) { return text::replace_all(tokens[k].text, "'", ""); };
    const auto is_own = [&](std::size_t k) { return own.contains(normalize_word(word_at(k))); };
    const auto tie_if = [](bool tied) { return tied ? Tie::Said : Tie::None; };
    switch (said.how) {
        case Said::Named: return Tie::Said;
        case Said::Leads:
            return tie_if(std::any_of(said.between.begin(), said.between.end(), is_own) &&
                          std::all_of(said.between.begin(), said.between.end(),
                                      [&](std::size_t k) { return is_own(k) || word_at(k) == "of"; }));
        case Said::Stated:
            return tie_if(std::all_of(said.between.begin(), said.between.end(), [&](std::size_t k) {
                return is_own(k) || in_table(kFunctionWords, word_at(k));
            }));
        case Said::Follows: break;
    }
    // "R1 = 1 kohm and R2 = 2 kohm in series" says how the parts are joined,
    // not what the last of them is; a connection said of one value ("in
    // series with the diode") is checked where that value is bound.
    const std::string word = word_at(i);
    if ((word == "series" || word == "parallel") && said.between.size() == 1 && word_at(said.between[0]) == "in")
        return Tie::None;
    bool joined = false;
    for (const std::size_t k : said.between) {
        const std::string word = word_at(k);
        if (in_table(kValuePrepositions, word)) joined = true;
        else if (!in_table(kValueQualifiers, word) && !is_own(k)) return Tie::None;
    }
    if (!joined) return Tie::Said;
    for (std::size_t k = i + 1; k < tokens.size() && !ends_clause(tokens[k]); ++k)
        if (tokens[k].kind == TokenKind::Word && !unread[k] && !is_own(k) && !in_table(kFunctionWords, word_at(k)))
            return Tie::None;
    return Tie::Perhaps;
}

}  // namespace

void check_bound_units(Reading& reading, const Engine& engine, const Capability& capability) {
    for (const Input& in : reading.inputs) {
        if (!in.value.is_text()) continue;
        const auto spec = std::find_if(capability.inputs.begin(), capability.inputs.end(),
                                       [&](const InputSpec& s) { return s.symbol == in.name; });
        const auto own = spec == capability.inputs.end() ? engine.kinds.end() : engine.kinds.find(spec->kind);
        if (own == engine.kinds.end()) continue;
        const std::string& written = in.value.as_text();
        const std::size_t blank = written.find(' ');
        if (blank == std::string::npos) continue;
        const std::string_view unit = std::string_view(written).substr(blank + 1);
        // A real power is not given in VA or var, though the dimensions agree.
        const QuantityKind* other = kind_named_by_unit(engine, own->second, unit);
        if (!other) continue;
        doubt_value(reading, in.name, fmt::format("{} is {}, but '{}' is a unit of {}", in.name,
                                                  the_meaning(spec->meaning), unit, text::spaced(other->name)));
        return;
    }
}

std::vector<std::uint8_t> unread_words(const BindingState& state, const Engine& engine, const Capability& capability,
                                       const AskIndex& index, const std::vector<QuestionToken>& tokens) {
    std::vector<std::uint8_t> unread(tokens.size(), 0);
    const auto entry = std::find_if(index.entries.begin(), index.entries.end(),
                                    [&](const IndexEntry& e) { return e.key == capability.key; });
    if (entry == index.entries.end()) return unread;
    const auto p = static_cast<std::size_t>(entry - index.entries.begin());
    const WordSet symbols = own_symbols(capability);
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    const auto [asked_from, asked_to] = asked_span(tokens);

    auto is_read = [&](const WordPiece& w) {
        return text::count_scalars(w.bare) < 2 || in_table(kFunctionWords, w.bare) || symbols.contains(w.normal) ||
               capability_says_word(index.entries, p, w.normal) || says_name_word(capability, w.bare);
    };
    // A word that changes nothing is read only from the written lists.
    auto read_word = [&](std::string_view word) { return is_read(WordPiece{std::string(word), normalize_word(word)}); };
    const std::vector<std::uint8_t> harmless = harmless_tokens(tokens, state, engine, capability, read_word);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QuestionToken& t = tokens[i];
        if (t.kind != TokenKind::Word || state.used[i] || in_unit[i]) continue;
        if ((i >= asked_from && i < asked_to) || states_own_input(tokens, i, capability) || harmless[i]) continue;
        const std::vector<WordPiece> pieces = word_pieces(t);
        if (!std::all_of(pieces.begin(), pieces.end(), is_read)) unread[i] = 1;
    }
    return unread;
}

void check_every_word_read(Reading& reading, const BindingState& state, const Engine& engine,
                           const Capability& capability, const AskIndex& index,
                           const std::vector<QuestionToken>& tokens) {
    const std::vector<std::uint8_t> unread = unread_words(state, engine, capability, index, tokens);
    const auto first = std::find(unread.begin(), unread.end(), 1);
    if (first != unread.end())
        reading.doubts.push_back(fmt::format("the question also says '{}', which this reader does not read",
                                             quoted_run(tokens, unread, static_cast<std::size_t>(first - unread.begin()))));
}

void leave_out_values_of_unread_words(Reading& reading, const BindingState& state, const Engine& engine,
                                      const Capability& capability, const AskIndex& index,
                                      const std::vector<QuestionToken>& tokens) {
    if (reading.inputs.empty()) return;
    std::map<std::size_t, const InputSpec*> placed;  // the input each placed number or list went to
    for (const InputSpec& input : capability.inputs) {
        if (const auto t = state.value_tokens.find(input.symbol); t != state.value_tokens.end())
            placed.emplace(t->second, &input);
        for (const auto& [token, symbol] : state.list_inputs)
            if (symbol == input.symbol) placed.emplace(token, &input);
    }
    const std::vector<std::uint8_t> unread = unread_words(state, engine, capability, index, tokens);
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!unread[i]) continue;
        const std::optional<SaidOf> said = number_said_of(tokens, unread, in_unit, i);
        const auto input = said ? placed.find(said->number) : placed.end();
        if (input == placed.end()) continue;
        const std::string& symbol = input->second->symbol;
        const bool held = std::any_of(reading.inputs.begin(), reading.inputs.end(),
                                      [&](const Input& in) { return in.name == symbol; });
        if (!held || std::find(reading.doubted.begin(), reading.doubted.end(), symbol) != reading.doubted.end())
            continue;
        const Tie tie = tie_to_value(tokens, unread, *said, i, input_word_set(*input->second));
        if (tie == Tie::None) continue;
        doubt_value(reading, symbol,
                    fmt::format("'{}' {} said of {}, which this reader does not read", quoted_run(tokens, unread, i),
                                tie == Tie::Said ? "is" : "may be", written_value(tokens, in_unit, said->number)));
    }
}

}  // namespace vo::ask
