// Question context and relation readings: the pack's terms give notes about
// wording this reader does not read, situation tags and implied values; its
// labels name the asked quantity. A relation is read when one of its symbols is
// that quantity and every stated value finds a symbol of its own.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "ask_values.h"
#include "vo/text.h"
#include "reader_words.h"
#include "relation_reading.h"
#include "vo/num.h"

namespace vo::ask {
namespace {

// Turns the tokens of a question into one QuestionContext and tries it against the ranked
// relations. question_context fills the context in a fixed order, because later steps read what
// earlier ones stored: words, then tags and stated values, then the asked words and the label
// found among them. read_relation only reads that context. It picks the asked symbol, spreads the
// stated and implied values over the other symbols, and gives either no reading or one whose needs
// and doubts say what is open. Notes gathered in the context are copied into each reading as
// doubts, so a single note keeps every reading from being complete.
constexpr std::size_t kMaxRelationCandidates = 40;
constexpr std::size_t kPrefixPhraseBytes = 6;
constexpr float kRelationMargin = 1.25f;

// Gives null both when the terms are not an object and when the key is absent; array_or_empty and
// kind_tags accept that null, so a pack may leave out any table.
const Json* term_table(const Engine& engine, std::string_view key) {
    return engine.terms.is_object() ? engine.terms.find(key) : nullptr;
}

const Json::Array& array_or_empty(const Json* table) {
    // Static because the function returns a reference, which must still be valid after the call
    // when there is no table.
    static const Json::Array empty;
    return table && table->is_array() ? table->as_array() : empty;
}

std::string text_member(const Json& object, std::string_view key, std::string_view fallback = {}) {
    const Json* v = object.is_object() ? object.find(key) : nullptr;
    return v && v->is_string() ? v->as_string() : std::string(fallback);
}

// A one-word phrase of 6 or more bytes also stands at the start of a longer word ("decelerat").
bool phrase_occurs_as_prefix(const std::vector<std::string>& phrase, const std::vector<std::string>& words) {
    if (phrase.size() != 1 || phrase.front().size() < kPrefixPhraseBytes) return false;
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.starts_with(phrase.front()); });
}

std::string unread_wording(std::string_view phrase) {
    return fmt::format("the wording '{}' is not read by this reader", phrase);
}

void wording_notes(const Json* table, bool with_prefix, QuestionContext& c) {
    for (const Json& entry : array_or_empty(table)) {
        if (!entry.is_string()) continue;
        const auto phrase = label_words(entry.as_string());
        if (phrase_in_words(phrase, c.words) || (with_prefix && phrase_occurs_as_prefix(phrase, c.words)))
            c.notes.push_back(unread_wording(entry.as_string()));
    }
}

// Looks at the numerators only, since a fraction with numerator 0 is zero whatever its
// denominator.
bool dimensionless(const Dims& d) {
    return std::all_of(d.begin(), d.end(), [](const Frac& f) { return f.num == 0; });
}

void stated_values(const std::vector<QuestionToken>& tokens, QuestionContext& c) {
    // The loop has no step of its own: each branch moves i on, by one token or past a value
    // together with its unit.
    for (std::size_t i = 0; i < tokens.size();) {
        const QuestionToken& t = tokens[i];
        if (is_unread_number(t)) {
            c.notes.push_back(unread_number_doubt(t));
            ++i;
            continue;
        }
        if (t.kind == TokenKind::Group) {
            c.notes.emplace_back("a list of values");
            ++i;
            continue;
        }
        // A number straight after "^" is an exponent, not a quantity. Taken as a value it would
        // need a symbol of its own, and the relation would be refused for lack of one.
        if (t.kind != TokenKind::Number || (i > 0 && tokens[i - 1].raw == "^")) {
            ++i;
            continue;
        }
        StatedValue v;
        std::size_t extra = 0;
        if (const auto unit = read_unit_after(tokens, i)) {
            v.text = t.raw + " " + unit->text;
            v.dimension = unit->unit.dim;
            extra = unit->tokens;
        } else {
            // Without a unit the dimension stays all zero, so the value can only go to a symbol
            // whose kind is dimensionless.
            v.text = t.raw;
        }
        v.near = words_near_value(tokens, i, extra);
        c.values.push_back(std::move(v));
        // Steps over the number and its unit tokens: for "12 V" with a unit of one token, extra is
        // 1 and i grows by 2, so the unit is not looked at again.
        i += extra + 1;
    }
}

void kind_tags(const Engine& engine, QuestionContext& c) {
    const Json* table = term_table(engine, "kind_tags");
    if (!table || !table->is_object()) return;
    for (const auto& [kind_name, tag] : table->as_object()) {
        const auto kind = engine.kinds.find(kind_name);
        // A dimensionless kind is passed over, because every number without a unit has the
        // all-zero dimension and would set that kind's tag.
        if (kind == engine.kinds.end() || dimensionless(kind->second.dim)) continue;
        // The comparison is by dimension, not by kind, so one value sets the tags of all listed
        // kinds that share its dimension.
        if (std::any_of(c.values.begin(), c.values.end(),
                        [&](const StatedValue& v) { return v.dimension == kind->second.dim; }))
            c.tags.insert(tag.is_string() ? tag.as_string() : std::string());
    }
}

// The non-empty pieces of a text cut at every `cut`.
std::vector<std::string> pieces(std::string_view text, char cut) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // find gives npos when no cut is left; min turns that into the end of the text, so the
        // last piece is kept. start then becomes size + 1 and ends the loop.
        const std::size_t end = std::min(text.find(cut, start), text.size());
        // Two cuts side by side, or one at either end, give end == start and no piece: "a--b" cut
        // at "-" yields "a" and "b".
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> asked_phrase_words(const std::vector<QuestionToken>& tokens) {
    std::vector<std::string> asked;
    const VerbPosition verb = find_question_verb(tokens);
    // The word "how" is put in front by hand so that a label phrase beginning with it can match.
    // The bound check comes first because the verb position may lie past the last token.
    if (verb.verb < tokens.size() && tokens[verb.verb].text == "how") asked.emplace_back("how");
    for (const std::string& word : asked_quantity_words(tokens))
        for (std::string& piece : pieces(word, '-')) asked.push_back(std::move(piece));
    return asked;
}

// The longest label phrase among the asked words; two of that length naming
// different quantities cancel. The best phrase's words are kept either way.
void asked_label(const Engine& engine, const std::vector<std::string>& asked, QuestionContext& c) {
    std::vector<std::tuple<std::string, std::string, Role>> labels;
    labels.reserve(engine.labels.size());
    for (const auto& [phrase, label] : engine.labels) labels.emplace_back(phrase, label.kind, label.role);
    // Sorting by phrase, kind and role fixes which of several equally long phrases is kept,
    // whatever order the engine's labels are walked in.
    std::sort(labels.begin(), labels.end());
    std::optional<AskedLabel> best;
    bool ambiguous = false;
    for (const auto& [phrase, kind, role] : labels) {
        const std::size_t best_length = best ? best->words.size() : 0;
        auto words = label_words(phrase);
        // Phrases as long as the best so far must pass this test too, since they are the ones that
        // can make the label ambiguous. An empty phrase never matches, so the first one accepted
        // is longer than 0 and sets best before the else branch reads it.
        if (words.size() < best_length || !phrase_in_words(words, asked)) continue;
        if (words.size() > best_length) {
            best = AskedLabel{kind, role, std::move(words)};
            // A longer phrase settles a tie between shorter ones: if two one-word labels disagree
            // and a two-word label then matches, the two-word label stands alone and the conflict
            // is forgotten.
            ambiguous = false;
        } else if (kind != best->kind || role != best->role) {
            ambiguous = true;
        }
    }
    // Built from best even when the label is ambiguous, so this has to run before best is moved
    // away or dropped below.
    WordSet covered;
    if (best)
        for (const std::string& w : best->words) covered.insert(normalize_word(w));
    auto walk = c.asked_words.cbegin();
    while (auto word = first_unmatched_word(walk, c.asked_words.cend(), covered))
        c.unmatched_words.push_back(std::move(*word));
    // The sorted order carries over to the doubts that read_relation writes from these words,
    // which keeps their order the same from run to run.
    std::sort(c.unmatched_words.begin(), c.unmatched_words.end());
    if (!ambiguous) c.asked_label = std::move(best);
}

WordSet content_word_set(std::string_view text) {
    WordSet set;
    for (std::string& w : content_words(text)) set.insert(std::move(w));
    return set;
}

// The asked symbol: the one symbol the label names, or the one whose description
// shares clearly the most words with the question's asked words.
const RelationSymbol* asked_symbol(const Relation& relation, const QuestionContext& c) {
    // The caller must have checked that a label is present; read_relation returns before this call
    // when there is none.
    const AskedLabel& label = *c.asked_label;
    std::vector<std::pair<const RelationSymbol*, std::size_t>> candidates;
    // A label with the plain role accepts a symbol of any role, while a label with another role
    // needs that same role.
    for (const RelationSymbol& s : relation.symbols)
        if (s.kind == label.kind && (label.role == Role::Plain || s.role == label.role)) candidates.emplace_back(&s, 0);
    if (candidates.empty()) return nullptr;
    // A lone candidate is taken without any shared word, because kind and role already single it
    // out.
    if (candidates.size() == 1) return candidates.front().first;
    for (auto& [s, count] : candidates)
        for (const std::string& w : content_word_set(s->desc)) count += c.asked_words.contains(w);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // At least two candidates remain here, so index 1 exists. Counts of 2 and 1 pick the first; 1
    // and 1, or 0 and 0, pick none, and the relation then gets no reading.
    if (candidates[0].second == 0 || candidates[0].second == candidates[1].second) return nullptr;
    return candidates.front().first;
}

using BoundValues = std::unordered_map<std::string, InputValue>;

// Stated values go to the symbols their nearby words name; a value that no
// symbol takes clearly means the question is not this relation.
std::optional<BoundValues> assign_stated_values(const Engine& engine, const QuestionContext& c, const AskIndex& index,
                                                const std::vector<const RelationSymbol*>& others) {
    std::vector<WordSet> word_sets;
    // Each symbol is described by the words of its own text plus those of every label for its kind
    // and role, so a value can be matched through wording the relation itself does not use.
    for (const RelationSymbol* s : others) {
        WordSet words = content_word_set(s->desc);
        for (const auto& [phrase, label] : engine.labels)
            if (label.kind == s->kind && label.role == s->role)
                for (std::string& w : content_words(phrase)) words.insert(std::move(w));
        word_sets.push_back(std::move(words));
    }
    // Null for a kind the engine does not know; such a symbol matches no value below and keeps a
    // score of 0 throughout.
    const auto dimension_of = [&](const RelationSymbol* s) -> const Dims* {
        const auto kind = engine.kinds.find(s->kind);
        return kind == engine.kinds.end() ? nullptr : &kind->second.dim;
    };
    // Rows are stated values and columns are the other symbols. A pair whose dimensions differ
    // keeps 0, however well the words fit.
    ScoreMatrix scores(c.values.size(), std::vector<float>(others.size(), 0.0f));
    for (std::size_t r = 0; r < c.values.size(); ++r) {
        const StatedValue& v = c.values[r];
        const auto same = std::count_if(others.begin(), others.end(), [&](const RelationSymbol* s) {
            const Dims* d = dimension_of(s);
            return d && *d == v.dimension;
        });
        for (std::size_t k = 0; k < others.size(); ++k) {
            const Dims* d = dimension_of(others[k]);
            if (!d || *d != v.dimension) continue;
            // A symbol that is the only one with the value's dimension gains 1, so a value with no
            // telling words nearby can still reach it. With two symbols of that dimension neither
            // gains it, and the nearby words alone must separate them.
            scores[r][k] = near_word_score(v.near, word_sets[k], index.idf) + (same == 1 ? 1.0f : 0.0f);
        }
    }
    const Assignment assignment = assign_values_to_inputs(scores, kRelationMargin);
    // One value left over is enough to refuse the relation; a partial assignment would silently
    // ignore something the question states.
    if (!assignment.rows_left.empty()) return std::nullopt;
    BoundValues bound;
    for (const auto& [row, column] : assignment.pairs)
        bound.insert_or_assign(others[column]->name, InputValue::text(c.values[row].text));
    return bound;
}

// Values the wording implies ("from rest"), each to the first free symbol of its kind and role.
void bind_implied(const Engine& engine, const QuestionContext& c, const std::vector<const RelationSymbol*>& others,
                  BoundValues& bound) {
    // Rows are applied in table order and each one binds at most one symbol. That symbol is then
    // no longer free, so a later row of the same kind and role goes to the next one.
    for (const Json& row : array_or_empty(term_table(engine, "implied"))) {
        if (!phrase_in_words(label_words(text_member(row, "phrase")), c.words)) continue;
        const std::string kind = text_member(row, "kind");
        const std::string role = text_member(row, "role", "plain");
        const auto free = std::find_if(others.begin(), others.end(), [&](const RelationSymbol* s) {
            return s->kind == kind && engine.role_name(s->role) == role && !bound.contains(s->name);
        });
        if (free == others.end()) continue;
        double number = std::nan("");
        if (const Json* v = row.find("value"); v && v->is_number()) {
            const double d = text::json_number_to_double(v->number_text());
            if (std::isfinite(d)) number = d;
        }
        bound.insert_or_assign((*free)->name,
                               InputValue::text(fmt::format("{} {}", float_repr(number), text_member(row, "unit"))));
    }
}

}  // namespace

bool phrase_in_words(const std::vector<std::string>& phrase, const std::vector<std::string>& words) {
    // An empty phrase counts as absent; otherwise a table row without a phrase would apply to
    // every question.
    if (phrase.empty() || phrase.size() > words.size()) return false;
    // Written as a sum so that no unsigned subtraction can wrap. With 2 phrase words and 5
    // question words, i runs from 0 to 3.
    for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i)
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
}

QuestionContext question_context(const Engine& engine, const std::vector<QuestionToken>& tokens) {
    QuestionContext c;
    c.words = question_words(tokens);
    // Unsupported wording must match whole words; the sign and refine tables also accept a long
    // single-word phrase as the beginning of a question word.
    wording_notes(term_table(engine, "unsupported"), false, c);
    wording_notes(term_table(engine, "sign"), true, c);
    wording_notes(term_table(engine, "refine"), true, c);
    for (const Json& row : array_or_empty(term_table(engine, "context")))
        if (phrase_in_words(label_words(text_member(row, "phrase")), c.words)) c.tags.insert(text_member(row, "tag"));
    stated_values(tokens, c);
    // Needs the values collected just before, and must itself come before the role default check,
    // which looks up the finished set of tags.
    kind_tags(engine, c);
    for (const Json& entry : array_or_empty(term_table(engine, "role_default_tags")))
        if (!c.tags.empty() && c.tags.contains(entry.is_string() ? entry.as_string() : std::string()))
            c.notes.emplace_back("the wording sets which state a stated quantity belongs to");
    const std::vector<std::string> asked = asked_phrase_words(tokens);
    // asked_label compares its best phrase with these words to find the unmatched ones, so the set
    // has to be filled before that call.
    for (const std::string& w : asked) {
        std::string n = normalize_word(w);
        if (!is_stop_word(n)) c.asked_words.insert(std::move(n));
    }
    asked_label(engine, asked, c);
    return c;
}

std::optional<Reading> read_relation(const Engine& engine, const QuestionContext& c, const AskIndex& index,
                                     const Relation& relation, float score) {
    if (!c.asked_label) return std::nullopt;
    const RelationSymbol* asked = asked_symbol(relation, c);
    if (!asked) return std::nullopt;
    Reading reading = new_reading(relation.key);
    reading.target = asked->name;
    reading.score = score;
    // A missing required tag only raises a doubt, so the reading survives as an incomplete one; an
    // excluded tag, checked next, drops the relation altogether.
    for (const std::string& tag : relation.requires_)
        if (!c.tags.contains(tag))
            reading.doubts.push_back(fmt::format("the situation '{}' is not stated", text::spaced(tag)));
    if (std::any_of(relation.excludes.begin(), relation.excludes.end(),
                    [&](const std::string& tag) { return c.tags.contains(tag); }))
        return std::nullopt;
    // The asked symbol is left out here, so neither a stated nor an implied value can be bound to
    // it. The pointers refer into relation.symbols.
    std::vector<const RelationSymbol*> others;
    for (const RelationSymbol& s : relation.symbols)
        if (s.name != asked->name) others.push_back(&s);
    auto bound = assign_stated_values(engine, c, index, others);
    if (!bound) return std::nullopt;
    // Comes after the stated values so that a value the question writes out keeps its symbol and
    // the implied one has to find another.
    bind_implied(engine, c, others, *bound);
    for (const RelationSymbol* s : others) {
        if (bound->contains(s->name)) continue;
        // A default no longer holds once the question has one of its "unless" tags. The symbol is
        // then needed like one without a default.
        const bool overruled = s->default_value && std::any_of(s->default_value->unless.begin(),
                                                               s->default_value->unless.end(),
                                                               [&](const std::string& t) { return c.tags.contains(t); });
        if (!s->default_value || overruled) reading.needs.push_back(s->name);
    }
    // Walks the symbols rather than the map, whose order is unspecified, so the inputs follow the
    // relation's own order.
    for (const RelationSymbol& s : relation.symbols)
        if (const auto it = bound->find(s.name); it != bound->end()) reading.inputs.push_back({s.name, it->second});
    reading.doubts.insert(reading.doubts.end(), c.notes.begin(), c.notes.end());
    // An asked word is accounted for by the symbol's description, its kind or its role: a kind
    // "electric_field" covers both "electric" and "field". Any other unmatched word becomes a
    // doubt, unless it is a dataset word.
    WordSet explained = content_word_set(asked->desc);
    for (const std::string& piece : pieces(asked->kind, '_')) explained.insert(normalize_word(piece));
    for (const std::string& piece : pieces(engine.role_name(asked->role), '_')) explained.insert(normalize_word(piece));
    for (const std::string& w : c.unmatched_words)
        if (!explained.contains(w) && !is_dataset_word(w))
            reading.doubts.push_back(fmt::format("the asked '{}' is not part of {}", w, asked->desc));
    return reading;
}

RelationReadings read_question_context(const Engine& engine, const AskIndex& index,
                                       const std::vector<QuestionToken>& tokens,
                                       const std::vector<RankedCapability>& candidates) {
    QuestionContext c = question_context(engine, tokens);
    RelationReadings out;
    // Candidates that are not relations still count towards the limit, so fewer than 40 relations
    // may be tried.
    for (std::size_t i = 0; i < candidates.size() && i < kMaxRelationCandidates; ++i) {
        const std::string& key = index.entries[candidates[i].entry].key;
        const auto relation = std::find_if(engine.relations.begin(), engine.relations.end(),
                                           [&](const Relation& r) { return r.key == key; });
        if (relation == engine.relations.end()) continue;
        if (auto reading = read_relation(engine, c, index, *relation, candidates[i].score))
            out.readings.push_back(std::move(*reading));
    }
    // Also reached when two labels cancelled each other. In both cases read_relation has refused
    // every candidate, so no reading lacks this note.
    if (!c.asked_label) c.notes.emplace_back("the asked quantity is not named");
    // The notes are moved only after the loop, because each reading copies them from the context.
    out.notes = std::move(c.notes);
    return out;
}

}  // namespace vo::ask
