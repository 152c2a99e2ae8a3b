// Search: query words expanded into weighted vocabulary terms, capabilities
// ranked by term weight times idf, the search box's bonuses, and the hits
// written as JSON.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "vo/text.h"
#include "search_rank.h"
#include "vo/defect.h"
#include "vo/json.h"
#include "vo/search.h"

namespace vo::ask {
namespace {

// Expands each query word into weighted vocabulary terms, adds up what those terms are worth for
// each capability, and writes the best hits as JSON. search_capabilities runs the whole path:
// search_terms makes one term list per word, rank_capabilities scores the lists and adds a bonus
// for exactly named capabilities, and the search box's own bonuses follow before a last sort.
// Those bonuses only raise capabilities that some term has already reached; they bring in no new
// ones. Every ordering goes through score_then_key, so equal scores fall back to the byte order of
// the key or term.
constexpr std::size_t kQueryChars = 200;
constexpr std::size_t kQueryWords = 12;
constexpr std::size_t kSnippetChars = 160;
// Also the size of the row buffers in bounded_distance, which need one cell more for the empty
// beginning.
constexpr std::size_t kNearChars = 40;

// Edit distance of a and b when it is at most `limit`; stops at the first row
// whose every value is beyond it. Both hold at most kNearChars characters.
std::optional<std::size_t> bounded_distance(std::u32string_view a, std::u32string_view b, std::size_t limit) {
    // The rows are fixed arrays, so a longer text would write past their end; near_chars cuts both
    // words to fit.
    VO_ASSERT(a.size() <= kNearChars && b.size() <= kNearChars, "near words are compared on their first characters");
    std::array<std::size_t, kNearChars + 1> prev{}, row{};
    // Row 0 is the distance from an empty beginning of a: j insertions give the first j characters
    // of b.
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, change});
            best = std::min(best, row[j]);
        }
        // The smallest value of a row never falls from one row to the next, so once it exceeds the
        // limit the final distance must exceed it too.
        if (best > limit) return std::nullopt;
        std::swap(prev, row);
    }
    // A row can hold one small value and still end beyond the limit, so the last cell needs its
    // own check. The swap has left the finished row in prev.
    if (prev[b.size()] > limit) return std::nullopt;
    return prev[b.size()];
}

// The first kNearChars characters of a word, in a buffer the caller reuses.
std::u32string_view near_chars(std::string_view word, std::array<char32_t, kNearChars>& buffer) {
    // next_scalar moves pos on, so the loop counts characters rather than bytes. The returned view
    // points into the caller's buffer and lasts until that buffer is filled again.
    std::size_t count = 0;
    for (std::size_t pos = 0; count < kNearChars && pos < word.size();) buffer[count++] = text::next_scalar(word, pos);
    return {buffer.data(), count};
}

TermList best_terms(TermList terms) {
    // Sorting before the cut keeps the heaviest terms, and among equal weights those first in byte
    // order.
    sort_terms(terms);
    if (terms.size() > kMaxTerms) terms.resize(kMaxTerms);
    return terms;
}

std::string snippet_of(const IndexEntry& entry, const WordSet& matched) {
    // The method text is the fallback when nothing matched or no listed text holds a matched word.
    const std::string* source = &entry.method;
    if (!matched.empty()) {
        for (std::size_t i = 0; i < entry.texts.size(); ++i) {
            const std::vector<std::string>& words = entry.text_words[i];
            if (std::any_of(words.begin(), words.end(), [&](const std::string& w) { return matched.contains(w); })) {
                // texts and text_words run in parallel, so the index of the first word list with a
                // match is also the index of its text.
                source = &entry.texts[i];
                break;
            }
        }
    }
    std::string out = first_chars(*source, kSnippetChars);
    // Fewer bytes than the source means the text was cut, and only then is the ellipsis added.
    if (out.size() < source->size()) out += "\u2026";
    return out;
}

double rounded_score(float score) {
    // Widened before multiplying so that the scaling adds no further 32-bit rounding: a score of
    // 2.55f gives about 2549.99995, rounds to 2550 and is written as 2.55.
    const double wide = static_cast<double>(score) * 1000.0;
    return std::round(wide) / 1000.0;
}

}  // namespace

bool score_then_key(float score_a, std::string_view key_a, float score_b, std::string_view key_b) {
    // With a NaN both comparisons below are false, so the pair would be ordered by key alone; the
    // order would then not be consistent, which std::stable_sort requires.
    VO_ASSERT(!std::isnan(score_a) && !std::isnan(score_b), "a ranking score is never NaN");
    if (score_a > score_b) return true;
    if (score_b > score_a) return false;
    // string_view compares as unsigned bytes, a prefix first.
    return key_a < key_b;
}

void sort_terms(TermList& terms) {
    std::stable_sort(terms.begin(), terms.end(), [](const WeightedTerm& a, const WeightedTerm& b) {
        return score_then_key(a.weight, a.term, b.weight, b.term);
    });
}

void sort_ranking(const AskIndex& index, std::vector<RankedCapability>& ranking) {
    // Checked up front because the comparison below indexes the entries with these numbers without
    // a check of its own.
    for (const RankedCapability& r : ranking)
        VO_ASSERT(r.entry < index.entries.size(), "a ranked capability comes from the index");
    std::stable_sort(ranking.begin(), ranking.end(), [&](const RankedCapability& a, const RankedCapability& b) {
        return score_then_key(a.score, index.entries[a.entry].key, b.score, index.entries[b.entry].key);
    });
}

TermList expand_query_word(const std::vector<std::string>& vocabulary, std::string_view word, bool open_end) {
    const std::size_t n = text::count_scalars(word);
    // The word still being typed (open_end) is more likely to be a beginning, so its longer
    // matches weigh 0.85 instead of 0.7.
    const float prefix_weight = open_end ? 0.85f : 0.7f;
    TermList terms;
    // Short words get no edit distance, since one edit in two or three letters would match far too
    // many unrelated words.
    if (n <= 3) {
        // Only the word itself and the words it begins match: they stand together in the ascending vocabulary.
        auto v = std::lower_bound(vocabulary.begin(), vocabulary.end(), word,
                                  [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
        for (; v != vocabulary.end() && v->starts_with(word); ++v) {
            if (*v == word)
                terms.push_back({*v, 1.0f});
            else if (n >= 2 && (n == 3 || open_end))
                terms.push_back({*v, prefix_weight});
        }
        return best_terms(std::move(terms));
    }
    // Words of 4 to 6 characters may differ by one edit, longer ones by two: "capasitor" has 9
    // characters and reaches "capacitor" with one edit, for a weight of 0.65.
    const std::size_t allowed = n >= 7 ? 2 : 1;
    std::array<char32_t, kNearChars> word_buffer, v_buffer;
    const std::u32string_view word_chars = near_chars(word, word_buffer);
    for (const std::string& v : vocabulary) {
        if (v == word) {
            terms.push_back({v, 1.0f});
            continue;
        }
        if (v.size() > word.size() && v.starts_with(word)) {
            terms.push_back({v, prefix_weight});
            continue;
        }
        // Lengths that differ by more than the allowed edits rule a word out before it is decoded.
        const std::size_t v_count = std::min(text::count_scalars(v), kNearChars);
        const std::size_t gap = word_chars.size() > v_count ? word_chars.size() - v_count : v_count - word_chars.size();
        if (gap > allowed) continue;
        // The distance can be 0 here although the words differ, when both are longer than
        // kNearChars and agree up to there; that counts like one edit.
        if (const auto d = bounded_distance(word_chars, near_chars(v, v_buffer), allowed))
            terms.push_back({v, *d <= 1 ? 0.65f : 0.5f});
    }
    return best_terms(std::move(terms));
}

std::vector<RankedCapability> term_totals(const AskIndex& index, const std::vector<TermList>& query) {
    // Per query word, each capability's best product of set weight, term weight and idf. The
    // postings give each capability's heaviest set holding a term: rounding keeps the order of
    // products by the same positive factors, so that set makes the best product of the term.
    std::vector<float> total(index.entries.size(), 0.0f);
    std::vector<float> best(index.entries.size());
    for (const TermList& list : query) {
        // Cleared for each query word: within one word only the best term counts, so a word that
        // expands into many related terms does not score once for each of them.
        std::fill(best.begin(), best.end(), 0.0f);
        for (const WeightedTerm& term : list) {
            const auto found = index.postings.find(term.term);
            if (found == index.postings.end()) continue;
            const float idf = index.idf_of(term.term);
            for (const Posting& p : found->second) {
                const float product = p.weight * term.weight * idf;
                if (product > best[p.entry]) best[p.entry] = product;  // a NaN product never wins
            }
        }
        // Different query words add up, so a capability that answers to two words gains from both.
        for (std::size_t e = 0; e < total.size(); ++e) total[e] += best[e];
    }
    std::vector<RankedCapability> totals;
    for (std::size_t e = 0; e < total.size(); ++e)
        if (total[e] > 0.0f) totals.push_back({e, total[e]});
    return totals;
}

std::vector<RankedCapability> rank_capabilities(const AskIndex& index, const std::vector<TermList>& query) {
    if (query.empty() || index.entries.empty()) return {};
    std::vector<RankedCapability> ranking = term_totals(index, query);
    sort_ranking(index, ranking);

    // Weight 1 is given only to a vocabulary term equal to the query word; beginnings and near
    // spellings stay below it and earn no name bonus.
    WordSet exact;
    for (const TermList& list : query)
        for (const WeightedTerm& term : list)
            if (term.weight >= 1.0f) exact.insert(term.term);
    for (RankedCapability& r : ranking) {
        const NameTerms& name = index.name_terms[r.entry];
        // Guards the division below. Written as a negated comparison, it also turns away a NaN
        // sum.
        if (!(name.idf_sum > 0.0f)) continue;
        // The share is weighted by idf: for a name with idf values 2 and 6 of which only the
        // second is said, the bonus is 4 * 6 / 8 = 3.
        float named = 0.0f;
        for (const std::string& w : name.words)
            if (exact.contains(w)) named += index.idf_of(w);
        // Naming every word of a capability's name exactly gains 4.
        r.score += 4.0f * named / name.idf_sum;
    }
    // The bonus can change the order, so the ranking is sorted again before it is returned.
    sort_ranking(index, ranking);
    return ranking;
}

std::size_t name_said_in_order(std::string_view name, const std::vector<QuestionToken>& tokens) {
    auto words_of = [](const std::vector<QuestionToken>& from) {
        std::vector<std::string_view> words;
        for (const QuestionToken& t : from)
            if (t.kind == TokenKind::Word) words.push_back(t.text);
        return words;
    };
    const std::vector<QuestionToken> name_tokens = tokenize_question(name);
    const std::vector<std::string_view> named = words_of(name_tokens);
    const std::vector<std::string_view> said = words_of(tokens);
    constexpr std::size_t kOpeningRun = 2;
    constexpr std::size_t kInnerRun = 3;
    std::size_t best = 0;
    if (said.empty()) return best;
    // Each name position j is tried as the start of a run, but the run always begins at the
    // question's first word; a name quoted later in the question scores 0.
    for (std::size_t j = 0; j < named.size(); ++j) {
        std::size_t content = 0;
        std::size_t k = 0;
        for (; k < said.size() && j + k < named.size() && said[k] == named[j + k]; ++k)
            if (!is_stop_word(said[k])) ++content;
        // A question that opens with the name's first words names it by them
        // all; one opening with an article ("A first-order response") only
        // describes its circuit in words a name may share.
        if (j == 0)
            content = k >= kOpeningRun ? k + 1 : 0;
        else if (k < kInnerRun || is_stop_word(said.front()))
            content = 0;
        // An inner run of at least three words scores its words that are not stop words, so a run
        // of four with one stop word gives 3.
        best = std::max(best, content);
    }
    return best;
}

std::vector<TermList> search_terms(const AskIndex& index, std::string_view query) {
    const std::string q = first_chars(query, kQueryChars);
    // A query that ends without white space is taken as still being typed, which lets its last
    // word match as a beginning.
    bool open_end = q.empty();
    if (!q.empty()) {
        const std::vector<char32_t> chars = first_char_list(q, kQueryChars);
        open_end = !text::is_white_space(chars.back());
    }
    std::vector<std::string> words;
    for (const QuestionToken& token : tokenize_question(q)) {
        if (token.kind != TokenKind::Word) continue;
        if (words.size() == kQueryWords) break;
        words.push_back(text::replace_all(token.text, "'", ""));
    }
    std::vector<TermList> lists;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool last = open_end && i + 1 == words.size();
        // A stop word at the open end is kept, since it may be the start of a longer word.
        if (is_stop_word(w) && !last) continue;
        lists.push_back(expand_query_word(index.vocabulary, normalize_word(w), last));
        // A dashed word is looked up whole and then by its pieces. Each piece forms a list of its
        // own and so adds to the score like a separate query word; pieces of one byte are left
        // out.
        if (w.find('-') == std::string::npos) continue;
        for (std::string_view piece : dash_pieces(w))
            if (piece.size() >= 2) lists.push_back(expand_query_word(index.vocabulary, normalize_word(piece), false));
    }
    return lists;
}

}  // namespace vo::ask

namespace vo {

std::string search_capabilities(const Engine& engine, std::string_view query, std::size_t limit) {
    using namespace ask;
    // The shared handle must stay in scope for the whole function, because index refers to what it
    // holds.
    const SharedIndex shared = ask_index(engine);
    const AskIndex& index = *shared;
    const std::vector<TermList> lists = search_terms(index, query);
    std::vector<RankedCapability> ranking = rank_capabilities(index, lists);

    const std::string qn = text::to_lower(text::trim(first_chars(query, kQueryChars)));
    // Lets a key be typed with spaces: "ohms law" becomes "ohms_law" and is compared with the key
    // in lower case.
    const std::string qn_key = text::replace_all(qn, " ", "_");
    for (RankedCapability& r : ranking) {
        const IndexEntry& entry = index.entries[r.entry];
        const std::vector<std::string>& name_words = index.name_terms[r.entry].words;
        if (!name_words.empty()) {
            float sum = 0.0f;
            for (const std::string& w : name_words) {
                float best = 0.0f;
                for (const TermList& list : lists)
                    for (const WeightedTerm& term : list)
                        if (term.term == w && term.weight > best) best = term.weight;
                sum += best;
            }
            // Adds 3 times the mean of the best weight found for each name word: weights 1 and 0.7
            // on a two-word name give 3 * 1.7 / 2 = 2.55. Beginnings and near spellings count
            // here, unlike in the bonus of rank_capabilities.
            r.score += 3.0f * sum / static_cast<float>(name_words.size());
        }
        if (qn.empty()) continue;
        // The two bonuses exclude each other: a full key match gains 10 and not a further 3 for
        // the name. The name test needs at least 3 characters, as shorter text occurs inside too
        // many names.
        if (text::to_lower(entry.key) == qn_key)
            r.score += 10.0f;
        else if (text::count_scalars(qn) >= 3 && text::to_lower(entry.name).find(qn) != std::string::npos)
            r.score += 3.0f;
    }
    sort_ranking(index, ranking);

    // Holds all expanded terms, not just the words typed, so a snippet can be chosen by a near
    // spelling or a longer word.
    WordSet matched;
    for (const TermList& list : lists)
        for (const WeightedTerm& term : list) (void)word_set_insert(matched, term.term);

    JsonWriter out;
    out.begin_array();
    // The limit is applied after the last sort, so the best hits are kept. A limit of 0 or an
    // empty ranking gives an empty array.
    const std::size_t count = std::min(limit, ranking.size());
    for (std::size_t i = 0; i < count; ++i) {
        const IndexEntry& entry = index.entries[ranking[i].entry];
        out.begin_object();
        out.key("key");
        out.string(entry.key);
        out.key("name");
        out.string(entry.name);
        out.key("kind");
        out.string(entry.kind);
        out.key("topic");
        out.string(entry.topic);
        out.key("score");
        out.number(rounded_score(ranking[i].score));
        out.key("snippet");
        out.string(snippet_of(entry, matched));
        out.end_object();
    }
    out.end_array();
    return out.take();
}

}  // namespace vo
