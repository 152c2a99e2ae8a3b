// The ask entry: length limits, the documented questions, ranking by the
// question's words, the readings of well-ranked capabilities and the decision.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "ask_answer.h"
#include "ask_forms.h"
#include "ask_values.h"
#include "asked_output.h"
#include "binding.h"
#include "reader_words.h"
#include "reading.h"
#include "relation_reading.h"
#include "value_context.h"
#include "vo/printing.h"
#include "vo/text.h"
#include "search_index.h"
#include "search_rank.h"
#include "vo/ask.h"
#include "vo/engine.h"

namespace vo {
namespace ask {
namespace {

// Counted in Unicode scalars, not bytes.
constexpr std::size_t kMaxQuestionChars = 2000;
// Collecting documented matches stops at this many.
constexpr std::size_t kMaxFormMatches = 17;
constexpr std::size_t kMaxQueryWords = 60;
// How many places of the ranking are considered for binding; places that name no procedure count
// too.
constexpr std::size_t kMaxBound = 12;
// A capability is bound if its rank score is at least this share of the best one: with a best
// score of 10, those below 3 are left out.
constexpr float kBindingShare = 0.3f;
constexpr std::size_t kNothingReadAlternatives = 4;

// The pointer refers into the index's list of forms, so a match must not outlive the index.
struct FormMatch {
    const DocumentedForm* form;
    std::vector<Input> inputs;
};

// Integers and floats never compare equal, so 2 and 2.0 read differently.
bool strictly_equal(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        const std::string_view x = a.number_text();
        const std::string_view y = b.number_text();
        // A number counts as a float when its text has a point or an exponent, so "2" is an
        // integer while "2.0" and "2e0" are floats.
        const bool xi = x.find_first_of(".eE") == std::string_view::npos;
        const bool yi = y.find_first_of(".eE") == std::string_view::npos;
        if (xi != yi) return false;
        if (xi) {
            const auto xv = text::json_number_to_i64(x);
            const auto yv = text::json_number_to_i64(y);
            return xv && yv ? *xv == *yv : x == y;  // beyond 64 bits: as written
        }
        return text::json_number_to_double(x) == text::json_number_to_double(y);
    }
    if (a.is_array() && b.is_array()) {
        const auto& la = a.as_array();
        const auto& lb = b.as_array();
        // Arrays must agree element by element and in order; objects below may list their members
        // in another order.
        return la.size() == lb.size() && std::equal(la.begin(), la.end(), lb.begin(), strictly_equal);
    }
    if (a.is_object() && b.is_object()) {
        if (a.as_object().size() != b.as_object().size()) return false;
        return std::all_of(a.as_object().begin(), a.as_object().end(), [&](const Json::Member& m) {
            const Json* other = b.find(m.first);
            return other && strictly_equal(m.second, *other);
        });
    }
    return a == b;
}

// Compares the target and the inputs, in order, but not the capability; read_documented looks at
// that separately through its groups.
bool matches_agree(const FormMatch& a, const FormMatch& b) {
    if (a.form->target != b.form->target || a.inputs.size() != b.inputs.size()) return false;
    for (std::size_t i = 0; i < a.inputs.size(); ++i)
        if (a.inputs[i].name != b.inputs[i].name ||
            !strictly_equal(input_value_to_json(a.inputs[i].value), input_value_to_json(b.inputs[i].value)))
            return false;
    return true;
}

// A value read through a documented question keeps the unit the user typed
// after it ("80 mH", "3 A"), as a question read word by word does, so the
// form and the answer show it as written; the engine converts it.
void keep_written_units(const Engine& engine, const Capability& capability, const DocumentedForm& form,
                        const std::vector<QuestionToken>& span, std::vector<Input>& inputs) {
    // Slots and inputs run in parallel, so input k came from slot k. Any input that fails one of
    // the tests below keeps the value it has.
    for (std::size_t k = 0; k < form.slots.size() && k < inputs.size(); ++k) {
        const auto* slot = std::get_if<TokenSlot>(&form.slots[k].value);
        if (!slot || !(std::holds_alternative<reader::Numeric>(slot->reader) ||
                       std::holds_alternative<reader::WithUnit>(slot->reader)))
            continue;
        const auto spec = std::find_if(capability.inputs.begin(), capability.inputs.end(),
                                       [&](const InputSpec& in) { return in.symbol == inputs[k].name; });
        if (spec == capability.inputs.end() || !is_number_input(*spec)) continue;
        const std::optional<Dims> dims = input_dimension(engine, *spec);
        const std::optional<UnitReading> unit = read_unit_after(span, slot->token);
        // The unit must have the dimension of the input, or it belongs to something else in the
        // question.
        if (!dims || !unit || unit->unit.dim != *dims || !inputs[k].value.is_float()) continue;
        // Only where the unit is what the value was read in: a slot that
        // takes the bare number of "1 kohm" as 1 keeps its number.
        const double converted = span[slot->token].value * unit->unit.scale + unit->unit.offset;
        // With a scale of 0.001 for mH, "80 mH" converts to 0.08; if the input holds 0.08, it is
        // replaced by the text "80 mH". For "1 kohm" read as 1 the converted value is 1000, so the
        // 1 stays.
        if (!close_enough(inputs[k].value.as_float(), converted, 1e-9)) continue;
        inputs[k].value = InputValue::text(fmt::format("{} {}", span[slot->token].raw, unit->text));
    }
}

// `only`, when given, keeps the forms of that one capability.
std::optional<Json> read_documented(const Engine& engine, const AskIndex& index,
                                    const std::vector<QuestionToken>& tokens, const std::vector<QuestionToken>& span,
                                    std::optional<std::string_view> only = std::nullopt) {
    // Collects the forms that match, then decides by how far they agree. The nullopt below means
    // that no form matched, and the callers then go on to read the question by its words.
    std::vector<FormMatch> matches;
    for (const DocumentedForm& form : index.forms) {
        if (only && form.key != *only) continue;
        if (auto inputs = match_documented_form(form, span)) matches.push_back(FormMatch{&form, std::move(*inputs)});
        if (matches.size() == kMaxFormMatches) break;
    }
    if (matches.empty()) return std::nullopt;
    std::vector<std::string> groups;
    // Matches are grouped by capability. A form without a key is a documented refusal and is
    // grouped by its outcome, with "!" in front to tell it from a key.
    for (const FormMatch& m : matches) groups.push_back(m.form->key.empty() ? "!" + m.form->outcome : m.form->key);
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    // Comparing each match with the first is enough, since agreement carries over from one to the
    // next.
    const bool agree = std::all_of(matches.begin(), matches.end(),
                                   [&](const FormMatch& m) { return matches_agree(matches.front(), m); });
    auto refusal = [](const DocumentedForm& form) {
        Json result = base_ask_result(form.outcome.empty() ? "UNRECOGNIZED_FORMAT" : form.outcome,
                                      "This documented question is not answered by the package: see the "
                                      "capability's guide for what it computes.");
        result.set("reading", Json::string("form"));
        return result;
    };
    auto answer = [&](const FormMatch& match) {
        const DocumentedForm& form = *match.form;
        Reading reading;
        reading.key = form.key;
        reading.inputs = match.inputs;
        reading.target = form.target;
        // For a procedure the wording of the question decides which output is asked, replacing the
        // target of the form. A key that is not a procedure, such as a relation, keeps the form's
        // target and its inputs as matched.
        if (const Capability* cap = find_capability(engine.procedures, form.key)) {
            reading.target = find_asked_output(*cap, tokens, OutputTies::Documented);
            keep_written_units(engine, *cap, form, span, reading.inputs);
        }
        return build_ask_answer(engine, reading, "form", Json::array());
    };
    // Both tests are needed: one capability may match through two forms that place the values
    // differently, and that is a choice for the user.
    if (groups.size() == 1 && agree) {
        const DocumentedForm& form = *matches.front().form;
        return form.key.empty() ? refusal(form) : answer(matches.front());
    }
    std::vector<std::string> keyed;
    std::copy_if(groups.begin(), groups.end(), std::back_inserter(keyed),
                 [](const std::string& g) { return !g.starts_with("!"); });
    // A documented refusal that one capability's documented wording also
    // reads ("Convert 0 + 0j to polar form.") offers no choice: that
    // capability computes it, and where it does not refuse as documented,
    // the documented refusal stands.
    const auto first_keyed = std::find_if(matches.begin(), matches.end(),
                                          [](const FormMatch& m) { return !m.form->key.empty(); });
    const auto first_refusal = std::find_if(matches.begin(), matches.end(),
                                            [](const FormMatch& m) { return m.form->key.empty(); });
    // The first test guards the dereference in the lambda when all matches are refusals.
    const bool keyed_agree = first_keyed != matches.end() &&
                             std::all_of(matches.begin(), matches.end(), [&](const FormMatch& m) {
                                 return m.form->key.empty() || matches_agree(*first_keyed, m);
                             });
    if (keyed.size() == 1 && keyed_agree && first_refusal != matches.end()) {
        Json result = answer(*first_keyed);
        const Json* outcome = result.find("outcome");
        // The computed answer is kept if its outcome is one that a matching refusal documents;
        // otherwise the refusal is returned.
        const bool as_documented = std::any_of(matches.begin(), matches.end(), [&](const FormMatch& m) {
            return m.form->key.empty() && outcome && outcome->is_string() && outcome->as_string() == m.form->outcome;
        });
        return as_documented ? result : refusal(*first_refusal->form);
    }
    // Refusals are not offered as alternatives. The list can hold a single key, when the forms of
    // one capability read different values.
    Json result = base_ask_result("AMBIGUOUS",
                                  "This question matches documented questions of different capabilities, or reads "
                                  "its values differently: choose one.");
    result.set("alternatives", alternatives_json(engine, keyed));
    result.set("reading", Json::string("form"));
    return result;
}

constexpr std::size_t kMaxRivalAlternatives = 4;
constexpr std::size_t kTraceLines = 8;
// A complete reading rivals the best when its score times this factor reaches the best score:
// against 12, a score of 10 is a rival and 9 is not.
constexpr float kRivalFactor = 1.2f;
// Wider margin for readings that ask for the same output: against 12, a score of 6 is still a
// rival.
constexpr float kSameAskRivalFactor = 2.0f;
constexpr float kIncompleteLead = 1.5f;

// Listed without apostrophes, because the words they are compared with have lost theirs. The
// number in the template is the count of words in the list, so the two must change together.
constexpr auto MEANING_CHANGING_WORDS = word_table<29>(
    "no not nor cant dont isnt wont omit never arent except ignore rather cannot doesnt without neither "
    "instead neglect ignoring shouldnt omitting excluding clockwise neglecting anticlockwise anti-clockwise "
    "counterclockwise counter-clockwise");

// Words that change a value only when "to" or "by" follows: "the supply drops
// to 9 V", while "the voltage drops across R1" are the drops themselves.
constexpr auto kChangeVerbs = word_table<8>("drops falls fell rises rose increases decreases changes");

// The written form is a view, so the tokens it was taken from must outlive this record.
struct QuestionWord {
    std::string word;          // lower-cased, apostrophes removed
    std::string_view written;  // the whole word as the question writes it
    std::size_t token;         // its token's position
};

// The words of the question that may change its meaning. "don't-care" (a
// term of logic) is one compound, not the word "dont".
std::vector<QuestionWord> meaning_words(const std::vector<QuestionToken>& tokens) {
    std::vector<QuestionWord> words;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const QuestionToken& t = tokens[k];
        if (t.kind != TokenKind::Word) continue;
        // One token can yield several words, for instance a hyphenated one; they all keep the
        // token's position and its full written form.
        std::vector<std::string> pieces = question_words({t});
        if (text::replace_all(t.text, "'", "").starts_with("dont-care")) pieces.erase(pieces.begin());
        for (std::string& piece : pieces) words.push_back(QuestionWord{std::move(piece), t.typed, k});
    }
    return words;
}

// The first word that changes what the question asks, as the question writes
// it; a word that is the capability's own wording changes nothing.
std::optional<std::string_view> changing_word(const std::vector<QuestionToken>& tokens,
                                              const Capability* capability, const AskIndex& index) {
    const std::vector<QuestionWord> words = meaning_words(tokens);
    // A relation is passed as null, so it has no wording of its own to excuse a word.
    const WordSet* own = capability ? &index.words_of(*capability).templates : nullptr;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i].word;
        if (own && own->contains(w)) continue;
        if (in_table(MEANING_CHANGING_WORDS, w) || is_changing_word(w)) return words[i].written;
        // Looks at the next word for "to" or "by", so in "drops to 9 V" the verb counts, unless
        // the capability has an input that states exactly this.
        const bool amount_follows = i + 1 < words.size() && (words[i + 1].word == "to" || words[i + 1].word == "by");
        if (in_table(kChangeVerbs, w) && amount_follows &&
            !(capability && states_own_input(tokens, words[i].token, *capability)))
            return words[i].written;
    }
    return std::nullopt;
}

// The normalised asked phrase of the meaning of the reading's target; none for
// a relation, a reading without target or an output the procedure lacks.
std::optional<std::vector<std::string>> target_meaning_words(const Engine& engine, const Reading& reading) {
    // The meaning text of the output is read by the same phrase reader as a question, so that two
    // outputs with different symbols but the same meaning can be matched in next_rival.
    const Capability* cap = find_capability(engine.procedures, reading.key);
    if (!cap || !reading.target) return std::nullopt;
    const auto out = std::find_if(cap->outputs.begin(), cap->outputs.end(),
                                  [&](const OutputSpec& o) { return o.symbol == *reading.target; });
    if (out == cap->outputs.end()) return std::nullopt;
    const std::vector<QuestionToken> meaning = tokenize_question(out->meaning);
    std::vector<std::string> words = read_asked_phrase(meaning, 0, meaning.size()).words;
    if (words.empty()) return std::nullopt;
    for (std::string& w : words) w = normalize_word(w);
    return words;
}

// A word that changes what the question asks doubts the reading, and the
// inputs it changes are not handed on.
void doubt_changed_meaning(const Engine& engine, const AskIndex& index, Reading& reading,
                           const std::vector<QuestionToken>& tokens) {
    // Null for a relation; then the doubt is still recorded but no inputs are left out.
    const Capability* capability = find_capability(engine.procedures, reading.key);
    const auto changing = changing_word(tokens, capability, index);
    if (!changing) return;
    reading.doubts.push_back(
        fmt::format("the word '{}' changes the meaning in a way this reader does not read", *changing));
    if (capability) leave_out_changed_inputs(reading, *capability);
}

// A complete formula reading is preferred: only the readings of relations stay, in their order.
void keep_relation_readings(std::vector<Reading>& candidates, const std::vector<Relation>& relations) {
    std::erase_if(candidates, [&](const Reading& r) {
        return std::none_of(relations.begin(), relations.end(), [&](const Relation& rel) { return rel.key == r.key; });
    });
}

// Decides whether the complete reading c is close enough to the best one, b, to make the question
// ambiguous. The plain margin comes first; the wider one applies if both ask for the same output
// symbol or for outputs of the same meaning.
bool next_rival(const Engine& engine, const Reading& c, const Reading& b) {
    if (c.score * kRivalFactor >= b.score) return true;
    if (c.target && b.target && *c.target == *b.target) return c.score * kSameAskRivalFactor >= b.score;
    const auto cw = target_meaning_words(engine, c);
    const auto bw = target_meaning_words(engine, b);
    return cw && bw && *cw == *bw && c.score * kSameAskRivalFactor >= b.score;
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// Prints the first few candidates to stderr when the environment variable VO_ASK_DEBUG is exactly
// "1". It has no effect on the answer.
void trace(const std::vector<Reading>& candidates) {
    const char* flag = std::getenv("VO_ASK_DEBUG");
    if (!flag || std::string_view(flag) != "1") return;
    for (std::size_t i = 0; i < candidates.size() && i < kTraceLines; ++i) {
        const Reading& r = candidates[i];
        const std::string line = fmt::format(
            "{:<40} score {:7.3f} complete {} needs {} unread {} doubt {} target {}\n", r.key, r.score, r.complete(),
            quoted_list(r.needs), r.unread, quoted_list(r.doubts), r.target ? "Some(\"" + *r.target + "\")" : "None");
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

// Replaces the value in place and keeps the order of the members; a key the result does not have
// is not added.
void overwrite(Json& result, std::string_view key, Json value) {
    for (auto& member : result.as_object())
        if (member.first == key) member.second = std::move(value);
}

void drop_answer(Json& result) {
    std::erase_if(result.as_object(), [](const Json::Member& m) { return m.first == "answer"; });
}

// Turns the question into one term list per distinct word, each of weight 1. Stop words and
// repeats are left out before the limit is counted.
std::vector<TermList> query_terms(const std::vector<QuestionToken>& span) {
    std::vector<TermList> query;
    WordSet kept;
    for (const QuestionToken& t : span) {
        if (t.kind != TokenKind::Word) continue;
        std::string word = normalize_word(text::replace_all(t.text, "'", ""));
        if (is_stop_word(word) || word_set_insert(kept, word)) continue;
        query.push_back(TermList{WeightedTerm{std::move(word), 1.0f}});
        if (query.size() == kMaxQueryWords) break;
    }
    return query;
}

// Of readings none of which is complete, the one whose capability the
// question opens by naming ("Gain margin of ...", "Rectangular to polar:"),
// by at least two of its name's words and more than any other's; else one
// close behind the best scored that reads more of it; else the best scored.
const Reading& named_reading(const Engine& engine, const std::vector<Reading>& candidates,
                             const std::vector<QuestionToken>& tokens) {
    // Needs at least one candidate. The reading returned is a reference into the list, so the list
    // must stay unchanged while it is used.
    constexpr std::size_t kNamedWords = 2;
    const Reading* named = &candidates.front();
    std::size_t most = 0;
    bool tie = false;
    for (const Reading& r : candidates) {
        const Capability* cap = find_capability(engine.procedures, r.key);
        const std::size_t said = cap ? name_said_in_order(cap->name, tokens) : 0;
        // A higher count clears an earlier tie, and an equal one sets it: counts of 2, 3, 1 pick
        // the second reading, while 3, 2, 3 end in a tie and the name decides nothing.
        if (said > most) {
            named = &r;
            most = said;
            tie = false;
        } else if (said == most) {
            tie = true;
        }
    }
    if (most >= kNamedWords && !tie) return *named;
    // "Write -1 as a 16-bit two's complement number": a reading close behind
    // that places more of the stated values and doubts less, needing no
    // more, is what the question looks like, not the best scored.
    const Reading& first = candidates.front();
    // With a best score of 9, another reading must score above 6 and also be strictly better in
    // unread values and in doubts. The first such reading in score order is taken.
    for (const Reading& r : candidates)
        if (r.score * kIncompleteLead > first.score && r.unread < first.unread &&
            r.doubts.size() < first.doubts.size() && r.needs.size() <= first.needs.size())
            return r;
    return first;
}

}  // namespace

Json decide_readings(const Engine& engine, const AskIndex& index, const std::vector<RankedCapability>& ranked,
                     std::vector<Reading> candidates, const std::vector<std::string>& notes,
                     const std::vector<QuestionToken>& tokens) {
    // Sorted by score, then key, so equal scores give the same order each time. The searches below
    // rely on the best reading standing first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Reading& a, const Reading& b) {
        return score_then_key(a.score, a.key, b.score, b.key);
    });
    // Must come before the first use of complete(), so that completeness is judged with the added
    // doubts in place.
    for (Reading& r : candidates) doubt_changed_meaning(engine, index, r, tokens);
    auto is_relation = [&](const Reading& r) { return find_relation(engine, r.key) != nullptr; };
    // One complete relation reading is enough to drop the procedures' readings; if no relation is
    // complete, all candidates stay.
    if (!engine.relations.empty() &&
        std::any_of(candidates.begin(), candidates.end(), [&](const Reading& r) { return r.complete() && is_relation(r); }))
        keep_relation_readings(candidates, engine.relations);
    trace(candidates);

    // Nothing could be read, so the best ranked capabilities are offered as alternatives and the
    // reader's notes, if any, go into the message.
    if (candidates.empty()) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < ranked.size() && i < kNothingReadAlternatives; ++i)
            keys.push_back(index.entries[ranked[i].entry].key);
        const std::string context = notes.empty() ? "" : fmt::format(" ({})", fmt::join(notes, "; "));
        Json result = base_ask_result("OUT_OF_SCOPE", fmt::format("No capability of this model reads this question{}. "
                                                                  "Search the capabilities, or use a documented example.",
                                                                  context));
        result.set("alternatives", alternatives_json(engine, keys));
        return result;
    }
    const Reading& first = candidates.front();
    // The list is sorted, so this is the highest scored complete reading; readings before it
    // scored at least as well but are incomplete.
    const auto best = std::find_if(candidates.begin(), candidates.end(), [](const Reading& r) { return r.complete(); });
    // With nothing complete, the most likely reading is still shown, and up to four others are
    // offered beside it.
    if (best == candidates.end()) {
        const Reading& shown = named_reading(engine, candidates, tokens);
        std::vector<std::string> others;
        for (const Reading& r : candidates)
            if (r.key != shown.key && others.size() < kMaxRivalAlternatives) others.push_back(r.key);
        return build_ask_answer(engine, shown, "reader", alternatives_json(engine, others));
    }
    const Reading& b = *best;
    std::vector<std::string> rivals;
    // Incomplete readings after the best are no rivals, since they could not be answered anyway.
    for (auto c = best + 1; c != candidates.end(); ++c)
        if (c->complete() && next_rival(engine, *c, b)) rivals.push_back(c->key);
    if (!rivals.empty()) {
        // Built as a normal answer to b first, so the result keeps its form fields; then the
        // outcome and message are replaced and the answer is removed.
        Json result = build_ask_answer(engine, b, "reader", alternatives_json(engine, rivals));
        overwrite(result, "outcome", Json::string("AMBIGUOUS"));
        drop_answer(result);
        overwrite(result, "message",
                  Json::string(fmt::format("This question can be read by several capabilities ({}, {}): choose one.",
                                           b.key, fmt::join(rivals, ", "))));
        return result;
    }
    // The complete reading wins if it is first, or close behind an incomplete one. With the first
    // at 12, a complete reading at 9 gives 13.5 and is answered, while one at 8 gives 12, which is
    // not above 12, and the user is asked to choose.
    if (first.key == b.key || b.score * kIncompleteLead > first.score)
        return build_ask_answer(engine, b, "reader", Json::array());
    Json result = build_ask_answer(engine, first, "reader", alternatives_json(engine, {b.key}));
    overwrite(result, "outcome", Json::string("AMBIGUOUS"));
    drop_answer(result);
    overwrite(result, "message", Json::string(fmt::format("This could be {} or {}: choose one.",
                                                          capability_display(engine, first.key).first,
                                                          capability_display(engine, b.key).first)));
    return result;
}

namespace {

// The question's tokens, or the refusal of a question too long or empty.
std::variant<std::vector<QuestionToken>, Json> question_tokens(std::string_view question) {
    if (text::count_scalars(question) > kMaxQuestionChars)
        return base_ask_result("INVALID_INPUT",
                               fmt::format("The question is longer than {} characters.", kMaxQuestionChars));
    std::vector<QuestionToken> tokens = tokenize_question(question);
    // A token list that reaches the limit is refused rather than read in part.
    if (tokens.size() >= kMaxTokens) return base_ask_result("INVALID_INPUT", "The question is too long to read.");
    if (tokens.empty())
        return base_ask_result("UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples.");
    return tokens;
}

// The formula readings of the question context, and its notes; the notes on
// wording this reader does not read go on every procedure's reading too.
struct ReaderContext {
    std::vector<Reading> readings;
    std::vector<std::string> notes;
    std::vector<std::string> wording;
};

ReaderContext reader_context(const Engine& engine, const AskIndex& index, const std::vector<QuestionToken>& tokens,
                                 const std::vector<RankedCapability>& ranked) {
    ReaderContext context;
    if (!engine.relations.empty()) {
        RelationReadings read = read_question_context(engine, index, tokens, ranked);
        context.readings = std::move(read.readings);
        context.notes = std::move(read.notes);
    }
    // The notes are picked by their opening words, so this text must match the one used where such
    // notes are written; otherwise they no longer reach the procedures' readings.
    std::copy_if(context.notes.begin(), context.notes.end(), std::back_inserter(context.wording),
                 [](const std::string& note) { return note.starts_with("the wording"); });
    return context;
}

// Every value the question states is placed, none is handed back as doubted
// or changed, and at least one is read.
bool reads_every_value(const Reading& reading) {
    // A reading without inputs is turned away too, as it would otherwise pass for a question that
    // states no value. Inputs still needed do not matter here.
    return reading.unread == 0 && reading.doubted.empty() && !reading.inputs.empty();
}

}  // namespace

}  // namespace ask

// Runs in stages that can each end the question: the length limits, the documented questions, the
// ranking by words, and last the decision among the readings of relations and procedures.
Json ask_question(const Engine& engine, std::string_view question) {
    using namespace ask;
    auto read = question_tokens(question);
    if (Json* refused = std::get_if<Json>(&read)) return std::move(*refused);
    const std::vector<QuestionToken>& tokens = std::get<std::vector<QuestionToken>>(read);

    // Held until the end of the function, because forms and ranked entries refer into the index.
    const SharedIndex index = ask_index(engine);
    const std::vector<QuestionToken> span = span_tokens(tokens);
    if (auto documented = read_documented(engine, *index, tokens, span)) return std::move(*documented);

    const std::vector<RankedCapability> ranked = rank_capabilities(*index, query_terms(span));
    if (ranked.empty())
        return base_ask_result("UNRECOGNIZED_FORMAT",
                               "No capability of this model matches these words. Search the capabilities or use one "
                               "of the documented examples.");

    // Formula readings come first.
    ReaderContext context = reader_context(engine, *index, tokens, ranked);
    std::vector<Reading> candidates = std::move(context.readings);
    const float threshold = ranked.front().score * kBindingShare;
    for (std::size_t i = 0; i < ranked.size() && i < kMaxBound; ++i) {
        // The ranking runs from best to worst, so the first score below the threshold ends the
        // loop.
        if (ranked[i].score < threshold) break;
        const Capability* cap = find_capability(engine.procedures, index->entries[ranked[i].entry].key);
        // An entry that is not a procedure is skipped here; relations have had their turn in
        // reader_context.
        if (!cap) continue;
        Reading reading = bind_question_values(engine, *index, *cap, tokens, context.wording);
        // Adds how well the values fit to how well the words match, so a lower ranked capability
        // can overtake one whose inputs fit badly.
        reading.score = ranked[i].score + reading.fit;
        candidates.push_back(std::move(reading));
    }

    return decide_readings(engine, *index, ranked, std::move(candidates), context.notes, tokens);
}

// Reads the question for a capability that is already chosen, so there is no ranking contest and
// no alternatives are offered. The key must name a procedure; the lookup below does not search the
// relations.
Json ask_question_as(const Engine& engine, std::string_view question, std::string_view key) {
    using namespace ask;
    auto read = question_tokens(question);
    if (Json* refused = std::get_if<Json>(&read)) return std::move(*refused);
    const std::vector<QuestionToken>& tokens = std::get<std::vector<QuestionToken>>(read);
    const Capability* cap = find_capability(engine.procedures, key);
    if (!cap) return base_ask_result("OUT_OF_SCOPE", fmt::format("No capability of this model has the key {}.", text::shown_text(key)));

    const SharedIndex index = ask_index(engine);
    const std::vector<QuestionToken> span = span_tokens(tokens);
    if (auto documented = read_documented(engine, *index, tokens, span, key)) {
        const Json* read_as = documented->find("capability");
        // A documented result counts if it names the capability it was read as. Otherwise the
        // question is read again by its words for the chosen capability.
        if (read_as && read_as->is_string()) return std::move(*documented);
    }
    // The ranking serves just to gather the notes on wording, which the binding below takes into
    // account.
    const ReaderContext context = reader_context(engine, *index, tokens, rank_capabilities(*index, query_terms(span)));
    Reading reading = bind_question_values(engine, *index, *cap, tokens, context.wording);
    // Comes before the check below, because it can take changed inputs out of the reading.
    doubt_changed_meaning(engine, *index, reading, tokens);
    // Less strict than complete(): missing inputs are allowed and left to the answer, but a stated
    // value that found no place means the chosen capability does not suit the question.
    if (!reads_every_value(reading))
        return base_ask_result("OUT_OF_SCOPE", fmt::format("{} does not read every value of this question.", cap->name));
    return build_ask_answer(engine, reading, "reader", Json::array());
}

}  // namespace vo
