// Words that change nothing. The reader reads every word of a question, and
// a word it does not know leaves the reading incomplete; the words below
// describe the circuit or the question without changing what is computed,
// so each is listed with the reason it changes nothing. A listed word is read
// only where a guard shows it hides no condition and no role: a verb of state
// joins no value to a part that one of several like inputs could be, a
// setting holds nothing but setting words, and a reason clause states a law,
// no value and no condition. Every other word still leaves the reading
// incomplete.
#include "harmless_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "ask_values.h"
#include "reader_words.h"
#include "vo/engine.h"
#include "vo/text.h"

namespace vo::ask {
namespace {

struct Entry {
    std::string_view word;
    std::string_view reason;
    // The role word of the input a verb speaks of: an ADC samples its input;
    // for a setting word, the word the capability's name must say.
    std::string_view role = {};
};

template <std::size_t N>
const Entry* entry_of(const std::array<Entry, N>& list, std::string_view word) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.word == word; });
    return it == list.end() ? nullptr : &*it;
}

template <std::size_t N>
bool listed(const std::array<Entry, N>& list, std::string_view word) {
    return entry_of(list, word) != nullptr;
}

constexpr std::string_view kCarries = "says a part has a current; the current is the value its symbol or unit binds";
constexpr std::string_view kFlows = "says a current exists; where it flows is read from the words after it";
constexpr std::string_view kFeeds = "names the source of a supply or what it supplies; each value keeps its symbol";
constexpr std::string_view kDrives = "names what a source or stage supplies; the load keeps its own symbol";
constexpr std::string_view kProduces = "names what a circuit puts out; the asked words say which result";
constexpr std::string_view kHas = "says a circuit has or takes a stated value, as 'has' does";
constexpr std::string_view kSamples = "says a converter reads its input; the input keeps its symbol or unit";
constexpr std::string_view kStored = "names where a value is kept; the capability's name says in what form";

// Verbs of state and connection.
constexpr std::array<Entry, 29> kStateVerbs{{
    {"carries", kCarries}, {"carry", kCarries}, {"carrying", kCarries}, {"carried", kCarries},
    {"flows", kFlows}, {"flow", kFlows}, {"flowing", kFlows}, {"passes", kFlows}, {"goes", kFlows},
    {"fed", kFeeds}, {"feeds", kFeeds}, {"feed", kFeeds}, {"feeding", kFeeds}, {"supplies", kFeeds},
    {"drives", kDrives}, {"drive", kDrives}, {"driving", kDrives}, {"driven", kDrives},
    {"produces", kProduces}, {"produce", kProduces}, {"producing", kProduces}, {"produced", kProduces},
    {"gives", kHas}, {"uses", kHas}, {"use", kHas},
    {"samples", kSamples, "input"}, {"sampled", kSamples, "input"}, {"sampling", kSamples, "input"},
    {"stored", kStored},
}};

constexpr std::string_view kWhere = "where the circuit is built, which changes no value";

// The nouns a setting ends with: "in a transistor circuit", "on the test board".
constexpr std::array<Entry, 11> kSettingNouns{{
    {"circuit", "the circuit the values belong to"},
    {"board", kWhere},
    {"breadboard", kWhere},
    {"bench", kWhere},
    {"lab", kWhere},
    {"laboratory", kWhere},
    {"setup", kWhere},
    {"stage", "the part of a larger design that the values belong to"},
    {"design", "the larger design the values belong to"},
    {"exercise", "the kind of question, not a part of the circuit"},
    {"problem", "the kind of question, not a part of the circuit"},
}};

constexpr std::string_view kKindOfCircuit = "names the kind of larger circuit, not a part of this one";

// The words a setting may describe its noun with; no word of a part, a place
// or a state ("second", "output", "loaded") is one of them.
constexpr std::array<Entry, 9> kSettingWords{{
    {"test", kWhere},
    {"lab", kWhere},
    {"laboratory", kWhere},
    {"practical", "says the circuit is a real one, as every question's is"},
    {"typical", "says the circuit is an ordinary one"},
    {"simple", "says the circuit is an ordinary one"},
    {"electronic", kKindOfCircuit},
    {"transistor", kKindOfCircuit},
    {"npn", "the polarity of a BJT stage, the one the BJT procedures take", "bjt"},
}};

// The words a setting opens with, and the articles it may take.
constexpr auto kSettingOpeners = word_table<4>("in on of at");
constexpr auto kSettingArticles = word_table<6>("a an the this our your");
// The verbs a setting may stand before: "A divider on the test board has ...".
constexpr auto kSettingFollowers = word_table<6>("has have is are was were");

constexpr std::string_view kReason = "opens a reason given before the question, which the clause's guard holds";
constexpr std::string_view kLaw = "states how a result follows an input, which the capability's formula holds";

// A reason clause opens a sentence with one of these and ends at its comma.
constexpr std::array<Entry, 2> kReasonOpeners{{{"since", kReason}, {"because", kReason}}};

// The words that state a law in a reason clause: "Since W grows with I^2, ...".
constexpr std::array<Entry, 11> kLawWords{{
    {"grows", kLaw}, {"varies", kLaw}, {"vary", kLaw}, {"depends", kLaw}, {"scales", kLaw}, {"goes", kLaw},
    {"proportional", kLaw}, {"inversely", kLaw}, {"linearly", kLaw}, {"square", kLaw}, {"squared", kLaw},
}};

// Words that open or state a condition, which no reason clause may hold.
constexpr auto kClauseConditions = word_table<10>("if when where unless until while once after whenever assuming");

// The words at which a verb's subject or object ends.
constexpr auto kClauseEdgeWords = word_table<17>(
    "and or with while which that where when if for but whose so then has have had");

// Part nouns whose parts are inputs of these kinds.
struct PartNoun {
    std::string_view noun;
    std::string_view kind;
};
constexpr std::array<PartNoun, 8> kPartNouns{{
    {"resistor", "resistance"},
    {"load", "resistance"},
    {"lamp", "resistance"},
    {"bulb", "resistance"},
    {"capacitor", "capacitance"},
    {"inductor", "inductance"},
    {"coil", "inductance"},
    {"winding", "inductance"},
}};

std::string bare(const QuestionToken& t) { return text::replace_all(t.text, "'", ""); }

bool is_clause_edge(const QuestionToken& t) {
    if (t.kind == TokenKind::Symbol) return t.raw == "," || t.raw == ":" || is_sentence_end_mark(t);
    return t.kind == TokenKind::Word && in_table(kClauseEdgeWords, t.text);
}

bool is_assignment(const QuestionToken& t) { return t.kind == TokenKind::Symbol && (t.raw == "=" || t.raw == ":"); }

// The input whose symbol the word is, or none.
const InputSpec* input_named(const Capability& capability, const QuestionToken& t) {
    if (t.kind != TokenKind::Word) return nullptr;
    for (const InputSpec& in : capability.inputs)
        if (text::to_lower(in.symbol) == t.text) return &in;
    return nullptr;
}

std::size_t inputs_of_kind(const Capability& capability, std::string_view kind) {
    return static_cast<std::size_t>(std::count_if(capability.inputs.begin(), capability.inputs.end(),
                                                  [&](const InputSpec& in) { return in.kind == kind; }));
}

// "R3", "D1": a part's designator, letters then digits.
bool is_designator(const QuestionToken& t) {
    if (t.kind != TokenKind::Word) return false;
    const std::string& w = t.text;
    const auto digit = std::find_if(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digit != w.begin() && digit != w.end() &&
           std::all_of(digit, w.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::all_of(w.begin(), digit, [](char c) { return c >= 'a' && c <= 'z'; });
}

// Whether the input has another of its physical kind: a value, part or
// place said of it could then be said of the other.
bool has_like_input(const Capability& capability, const InputSpec& input) {
    return input.kind != "number" && input.kind != "text" && input.kind != "boolean" &&
           std::any_of(capability.inputs.begin(), capability.inputs.end(),
                       [&](const InputSpec& in) { return &in != &input && in.kind == input.kind; });
}

// A part noun that names the symbol after it ("a load of RL", "the resistor
// R2") tells that input from its like inputs only where its role words hold
// the noun and no like input's do: "load" tells RL from R, "resistor" tells
// R2 from nothing.
bool noun_tells_input(const Capability& capability, const InputSpec& input, std::string_view noun) {
    const std::string word = normalize_word(noun);
    if (!input_role_set(input).contains(word)) return false;
    return std::none_of(capability.inputs.begin(), capability.inputs.end(), [&](const InputSpec& in) {
        return &in != &input && in.kind == input.kind && input_role_set(in).contains(word);
    });
}

// Whether a value written with this unit could fill more than one input.
bool unit_fits_like_inputs(const Engine& engine, const Capability& capability, const Dims& dims) {
    std::size_t fits = 0;
    for (const InputSpec& in : capability.inputs)
        if (const auto own = input_dimension(engine, in); own && *own == dims) ++fits;
    return fits > 1;
}

// Whether the words from `from` to `to` name an input or part that one of
// several like inputs could be.
bool names_like_input(const std::vector<QuestionToken>& tokens, const BindingState& state,
                      const std::vector<std::uint8_t>& in_unit, const Engine& engine, const Capability& capability,
                      std::size_t from, std::size_t to, std::string_view role) {
    for (std::size_t k = from; k < to; ++k) {
        const QuestionToken& t = tokens[k];
        if (in_unit[k]) continue;
        if (const InputSpec* in = input_named(capability, t)) {
            if (!has_like_input(capability, *in)) continue;
            const bool told = (!role.empty() && noun_tells_input(capability, *in, role)) ||
                              (k > from && noun_tells_input(capability, *in, bare(tokens[k - 1]))) ||
                              (k > from + 1 && tokens[k - 1].text == "of" &&
                               noun_tells_input(capability, *in, bare(tokens[k - 2])));
            if (!told) return true;
            continue;
        }
        if (is_designator(t)) return true;
        if (t.kind == TokenKind::Number && state.used[k] && !(k > 0 && is_assignment(tokens[k - 1]))) {
            // A value bound by its unit: like inputs share the unit's dimensions.
            const auto unit = read_unit_after(tokens, k);
            if (unit && unit_fits_like_inputs(engine, capability, unit->unit.dim)) return true;
            continue;
        }
        if (t.kind != TokenKind::Word) continue;
        const auto part = std::find_if(kPartNouns.begin(), kPartNouns.end(),
                                       [&](const PartNoun& p) { return p.noun == normalize_word(bare(t)); });
        if (part == kPartNouns.end() || inputs_of_kind(capability, part->kind) < 2) continue;
        // "the resistor R2" is read with the symbol after it.
        const bool named_after = (k + 1 < to && input_named(capability, tokens[k + 1])) ||
                                 (k + 2 < to && tokens[k + 1].text == "of" && input_named(capability, tokens[k + 2]));
        if (!named_after) return true;
    }
    return false;
}

// A verb of state is read where its subject and object (the words back to and
// on to the clause's edges) name no input or part that one of several like
// inputs could be, unless the verb's role word tells it ("samples" its
// "input"): "R1 carries I = 30 mA" says that the total current of a
// divider is R1's, and "Vin drives R2" puts R2 on top, while "L = 250 mH
// carries I = 400 mA" can say nothing else.
bool verb_hides_no_role(const std::vector<QuestionToken>& tokens, const BindingState& state,
                        const std::vector<std::uint8_t>& in_unit, const Engine& engine, const Capability& capability,
                        std::size_t verb, std::string_view role) {
    std::size_t from = verb;
    while (from > 0 && !is_clause_edge(tokens[from - 1])) --from;
    std::size_t to = verb + 1;
    while (to < tokens.size() && !is_clause_edge(tokens[to])) ++to;
    return !names_like_input(tokens, state, in_unit, engine, capability, from, to, role);
}

// A setting from token `at` on: an opener, an optional article, setting words
// (each of this capability) and a setting noun last. Gives the token after
// it, or none.
std::optional<std::size_t> setting_end(const std::vector<QuestionToken>& tokens, const Capability& capability,
                                       std::size_t at) {
    const std::vector<std::string> name = content_words(capability.name);
    auto setting_word = [&](std::string_view w) {
        const Entry* entry = entry_of(kSettingWords, w);
        return entry && (entry->role.empty() || std::find(name.begin(), name.end(), entry->role) != name.end());
    };
    if (tokens[at].kind != TokenKind::Word || !in_table(kSettingOpeners, tokens[at].text)) return std::nullopt;
    std::size_t k = at + 1;
    if (k < tokens.size() && tokens[k].kind == TokenKind::Word && in_table(kSettingArticles, tokens[k].text)) ++k;
    std::optional<std::size_t> end;
    for (; k < tokens.size() && tokens[k].kind == TokenKind::Word; ++k) {
        // The word as written, without pieces: "board's" is no setting noun.
        const std::string& w = tokens[k].text;
        if (listed(kSettingNouns, w)) end = k + 1;
        else if (!setting_word(w)) break;
    }
    if (!end || k > *end) return std::nullopt;
    // The noun ends the phrase: "on the board side" or "in the circuit
    // resistor" would use it to name something else.
    if (*end < tokens.size() && tokens[*end].kind == TokenKind::Word && !is_clause_edge(tokens[*end]) &&
        !in_table(kSettingOpeners, tokens[*end].text) && !in_table(kSettingFollowers, tokens[*end].text))
        return std::nullopt;
    return end;
}

// A reason clause from token `at`, the first of a sentence, to its comma:
// read when it states a law ("grows", "proportional") about words that are
// read anyway, with no value, no unit, no condition and no sign but the "^"
// of a power. Gives the comma's token, or none.
std::optional<std::size_t> reason_clause_end(const std::vector<QuestionToken>& tokens, std::size_t at,
                                             const std::vector<std::uint8_t>& in_unit,
                                             const std::function<bool(std::string_view)>& read_word) {
    if (tokens[at].kind != TokenKind::Word || !listed(kReasonOpeners, tokens[at].text)) return std::nullopt;
    bool law = false;
    for (std::size_t k = at + 1; k < tokens.size(); ++k) {
        const QuestionToken& t = tokens[k];
        if (t.kind == TokenKind::Symbol && t.raw == ",") {
            const bool more = k + 1 < tokens.size() && !is_sentence_end_mark(tokens[k + 1]);
            return law && more ? std::optional<std::size_t>(k) : std::nullopt;
        }
        if (in_unit[k]) return std::nullopt;
        if (t.kind == TokenKind::Number) {
            if (k > 0 && tokens[k - 1].raw == "^") continue;
            return std::nullopt;
        }
        if (t.kind == TokenKind::Symbol) {
            if (t.raw == "^") continue;
            return std::nullopt;
        }
        if (t.kind != TokenKind::Word) return std::nullopt;
        // The pieces view the word, so the word is held for the loop.
        const std::string word = bare(t);
        for (std::string_view piece : dash_pieces(word)) {
            if (piece.empty()) continue;
            if (in_table(kClauseConditions, piece)) return std::nullopt;
            if (listed(kLawWords, piece)) {
                law = true;
                continue;
            }
            if (!read_word(piece)) return std::nullopt;
        }
    }
    return std::nullopt;
}

bool starts_sentence(const std::vector<QuestionToken>& tokens, std::size_t i) {
    return i == 0 || is_sentence_end_mark(tokens[i - 1]);
}

}  // namespace

std::vector<std::uint8_t> harmless_tokens(const std::vector<QuestionToken>& tokens, const BindingState& state,
                                          const Engine& engine, const Capability& capability,
                                          const std::function<bool(std::string_view)>& read_word) {
    std::vector<std::uint8_t> harmless(tokens.size(), 0);
    const std::vector<std::uint8_t> in_unit = unit_tokens(tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QuestionToken& t = tokens[i];
        if (t.kind != TokenKind::Word || state.used[i] || in_unit[i]) continue;
        if (starts_sentence(tokens, i))
            if (const auto comma = reason_clause_end(tokens, i, in_unit, read_word)) {
                std::fill(harmless.begin() + static_cast<std::ptrdiff_t>(i),
                          harmless.begin() + static_cast<std::ptrdiff_t>(*comma), 1);
                i = *comma;
                continue;
            }
        if (const auto end = setting_end(tokens, capability, i)) {
            std::fill(harmless.begin() + static_cast<std::ptrdiff_t>(i),
                      harmless.begin() + static_cast<std::ptrdiff_t>(*end), 1);
            i = *end - 1;
            continue;
        }
        if (const Entry* verb = entry_of(kStateVerbs, t.text);
            verb && verb_hides_no_role(tokens, state, in_unit, engine, capability, i, verb->role))
            harmless[i] = 1;
        else if (asks_in_unit_name(tokens, i)) harmless[i] = 1;
    }
    return harmless;
}

bool is_state_verb(std::string_view word) { return listed(kStateVerbs, word); }

bool is_listed_harmless(std::string_view word) {
    return listed(kStateVerbs, word) || listed(kSettingNouns, word) || listed(kSettingWords, word) ||
           listed(kReasonOpeners, word) || listed(kLawWords, word);
}

std::optional<Unit> unit_named_by_word(std::string_view word) {
    const std::string lower = text::to_lower(text::replace_all(word, "'", ""));
    for (const std::string& name : {normalize_word(lower), lower}) {
        const auto unit = unit_spelled(name);
        if (unit && std::any_of(unit->dim.begin(), unit->dim.end(), [](const Frac& f) { return f.num != 0; }))
            return unit;
    }
    return std::nullopt;
}

bool asks_in_unit_name(const std::vector<QuestionToken>& tokens, std::size_t i) {
    if (i == 0 || i >= tokens.size() || tokens[i].kind != TokenKind::Word) return false;
    // "second" of "in radians per second" is of the asked unit too.
    if (i >= 2 && tokens[i - 1].text == "per")
        return asks_in_unit_name(tokens, i - 2) && unit_named_by_word(tokens[i].text).has_value();
    if (tokens[i - 1].text != "in") return false;
    const VerbPosition at = find_question_verb(tokens);
    if (!is_question_verb(tokens[at.verb].text) || i <= at.verb || i >= at.end) return false;
    return unit_named_by_word(tokens[i].text).has_value();
}

namespace {

// The unit a word asked in names, with the one after a following "per"
// divided out ("radians per second"); none when the word names no unit.
std::optional<Unit> per_unit_asked_at(const std::vector<QuestionToken>& tokens, std::size_t i) {
    if (i + 2 >= tokens.size() || tokens[i + 1].text != "per") return std::nullopt;
    const auto unit = unit_named_by_word(tokens[i].text);
    const auto per = unit_named_by_word(tokens[i + 2].text);
    if (!unit || !per || unit->offset != 0.0 || per->offset != 0.0) return std::nullopt;
    return combine_units(*unit, *per, true);
}

}  // namespace

void check_asked_unit(Reading& reading, const Capability& capability, const std::vector<QuestionToken>& tokens) {
    std::vector<const OutputSpec*> answered;
    for (const OutputSpec& o : capability.outputs)
        if (reading.target ? o.symbol == *reading.target
                           : std::find(reading.results.begin(), reading.results.end(), o.symbol) != reading.results.end())
            answered.push_back(&o);
    if (answered.empty()) return;
    // "in amperes" for a current given in A; a prefix, another kind, or
    // another unit of the same dimensions ("watts" for a power in var) is
    // not what the result is given in.
    auto given_in = [&](std::size_t i, const OutputSpec* out) {
        const QuestionToken& token = tokens[i];
        // "collector current in milliamperes": the result's meaning gives its unit.
        const std::vector<std::string> meaning = content_words(out->meaning);
        if (std::find(meaning.begin(), meaning.end(), normalize_word(bare(token))) != meaning.end()) return true;
        const std::string lower = bare(token);
        const auto own = unit_symbol(out->unit);
        if (own && (own->name == normalize_word(lower) || own->name == lower)) return true;
        // "in radians per second" for a result given in rad/s, or whose
        // meaning says it is ("output slope dVout/dt in V/s").
        const auto asked = per_unit_asked_at(tokens, i);
        auto given = parse_unit(out->unit);
        if (const std::size_t in = out->meaning.rfind(" in "); !given && in != std::string::npos)
            given = parse_unit(text::trim(std::string_view(out->meaning).substr(in + 4)));
        return asked && given && asked->dim == given->dim && asked->scale == given->scale;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!asks_in_unit_name(tokens, i) || tokens[i - 1].text == "per") continue;
        if (std::any_of(answered.begin(), answered.end(), [&](const OutputSpec* out) { return given_in(i, out); }))
            continue;
        const bool per = i + 2 < tokens.size() && asks_in_unit_name(tokens, i + 2) && tokens[i + 1].text == "per";
        const std::string unit = per ? tokens[i].typed + " " + tokens[i + 1].typed + " " + tokens[i + 2].typed
                                     : tokens[i].typed;
        reading.doubts.push_back(fmt::format("the question asks for the result in '{}', which is not the unit {} is "
                                             "given in",
                                             unit, answered.front()->symbol));
        return;
    }
}

}  // namespace vo::ask
