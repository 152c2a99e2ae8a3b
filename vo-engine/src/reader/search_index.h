#pragma once
// Internal: the reading index that search and the question reader share. One
// index per loaded engine, built once, never changed afterwards, read by any
// thread without a lock.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ask_forms.h"
#include "search_words.h"
#include "vo/records.h"

namespace vo::ask {

struct TermSet {
    float weight = 0.0f;
    WordSet words;
    bool topic = false;  // the words of the topic, which groups capabilities and names no part of one
};

struct IndexEntry {
    std::string key;
    std::string name;
    std::string topic;   // blanks for underscores; "other" or "formulas" when none
    std::vector<TermSet> terms;
    std::vector<std::string> texts;  // example sentences, the method last
    std::vector<std::vector<std::string>> text_words;  // content_words of each text, read once
    std::string method;
    std::string kind;    // "procedure" or "formula"
};

struct NameTerms {
    std::vector<std::string> words;  // sorted, no duplicates
    float idf_sum = 0.0f;
};

// One capability that holds a word, with the weight of its heaviest term set holding it.
struct Posting {
    std::size_t entry;
    float weight;
};

using InputSignature = std::vector<std::pair<std::string, std::string>>;  // (type, kind)

// The words of one procedure's own record, which the reader asks about for
// every question; a record never changes while its engine lives.
struct CapabilityWords {
    WordSet qualifier;  // name, meanings, symbols, choices, keywords and documented questions
    WordSet record;     // the qualifier words and the topic
    // The question words of its example questions: "divides" is how a current
    // divider is worded, "not" an operator of a Boolean expression.
    WordSet templates;
};

CapabilityWords capability_words(const Capability& capability);

struct AskIndex {
    std::vector<IndexEntry> entries;  // relations, then procedures, in pack order
    std::vector<std::string> vocabulary;  // ascending bytes
    std::vector<DocumentedForm> forms;    // the pack's documented questions that read
    std::vector<NameTerms> name_terms;    // parallel to entries
    std::unordered_map<std::string, float> idf;
    std::unordered_map<std::string, std::vector<Posting>> postings;  // by word, entries ascending
    std::unordered_set<std::string> input_symbols;  // lower-cased
    std::map<InputSignature, std::vector<std::string>> signatures;
    std::unordered_map<std::string, CapabilityWords> capability_words;  // by procedure key

    float idf_of(const std::string& word) const {
        const auto it = idf.find(word);
        return it == idf.end() ? 0.0f : it->second;
    }
    // Only a procedure of this index's engine has words here.
    const CapabilityWords& words_of(const Capability& capability) const { return capability_words.at(capability.key); }
};

using SharedIndex = std::shared_ptr<const AskIndex>;

// The index of this engine, built on the first call and kept in a cache of at most 64.
SharedIndex ask_index(const Engine& engine);
AskIndex build_ask_index(const Engine& engine);

// Appends exactly one set, also when the texts give no words.
void add_term_set(std::vector<TermSet>& sets, const std::vector<std::string>& texts, float weight);

InputSignature input_signature(const std::vector<InputSpec>& inputs, bool required_only);

// Equal engines give equal fingerprints; the cache keys on it with the engine's address.
std::uint64_t engine_fingerprint(const Engine& engine);

inline constexpr std::size_t kIndexCacheSize = 64;

}  // namespace vo::ask
