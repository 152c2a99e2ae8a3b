#pragma once
// Internal: matching query words against the index vocabulary and ranking
// the capabilities. The question reader ranks through the same core.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "search_index.h"

namespace vo::ask {

struct WeightedTerm {
    std::string term;
    float weight;  // at most 1.0
};
using TermList = std::vector<WeightedTerm>;  // best first, at most 40

struct RankedCapability {
    std::size_t entry;  // position in AskIndex::entries
    float score;
};

inline constexpr std::size_t kMaxTerms = 40;

// Higher score first, then key in ascending bytes; true when a comes before b.
// A NaN score is a defect.
bool score_then_key(float score_a, std::string_view key_a, float score_b, std::string_view key_b);

void sort_terms(TermList& terms);
void sort_ranking(const AskIndex& index, std::vector<RankedCapability>& ranking);

TermList expand_query_word(const std::vector<std::string>& vocabulary, std::string_view word, bool open_end);

// Every capability whose sum over the query words of its best term product
// (set weight x term weight x idf) is above 0, with that sum, in entry order.
std::vector<RankedCapability> term_totals(const AskIndex& index, const std::vector<TermList>& query);

std::vector<RankedCapability> rank_capabilities(const AskIndex& index, const std::vector<TermList>& query);

// How much of a capability's name a question opens with: the content words
// of a run of at least three of the name's words in order that the question
// starts with a content word of ("Rectangular to polar: ..."); a run of two
// or more that opens the name too ("Gain margin of ...") counts all its
// words and one more.
std::size_t name_said_in_order(std::string_view name, const std::vector<QuestionToken>& tokens);

// The query's term lists as the search box reads them: at most 200
// characters and 12 words, stop words skipped unless open at the end.
std::vector<TermList> search_terms(const AskIndex& index, std::string_view query);

}  // namespace vo::ask
