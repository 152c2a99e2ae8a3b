/*
 * Turns an engine's relations and procedures into one word index and hands it out from a
 * process-wide cache. ask_index looks for a slot with the engine's address and fingerprint, and on
 * a miss calls build_ask_index and stores the result. The build makes the entries first, then
 * derives word counts, idf, postings, vocabulary and name terms from them. Postings hold positions
 * in the entry list, so that list must keep its order once they are made. The mutex guards only
 * the slot list; a finished index is const and shared by pointer.
 */
#include "search_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "vo/text.h"

namespace vo::ask {
namespace {

// SipHash-1-3 with both keys zero, over the whole message at once.
std::uint64_t siphash13(const std::string& bytes) {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
    auto round = [&] {
        v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
        v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
    };
    const std::size_t len = bytes.size();
    const std::size_t whole = len - len % 8;
    // Goes through unsigned char because a plain char may be signed: a byte such as 0xC3 would
    // otherwise widen with all its upper bits set and spoil the word it is or-ed into.
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        for (std::size_t k = 0; k < 8; ++k) m |= byte(i + k) << (8 * k);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The last word carries the length modulo 256 in its top byte and the leftover bytes below it.
    // At most 7 bytes are left, so the two never overlap: 19 bytes give two whole words, then 0x13
    // on top and three bytes at the bottom.
    std::uint64_t last = static_cast<std::uint64_t>(len & 0xFF) << 56;
    for (std::size_t k = 0; whole + k < len; ++k) last |= byte(whole + k) << (8 * k);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// The closing 0xFF byte cannot occur in valid UTF-8, so it marks where a text ends: "ab" then "c"
// feeds other bytes than "a" then "bc".
void feed_text(std::string& msg, std::string_view s) {
    msg += s;
    msg += '\xFF';
}

// Writes eight bytes, lowest first, whatever the machine's byte order, so a count needs no end
// mark.
void feed_count(std::string& msg, std::uint64_t n) {
    for (int k = 0; k < 8; ++k) msg += static_cast<char>((n >> (8 * k)) & 0xFF);
}

// An entry with its names and no terms yet.
IndexEntry named_entry(std::string key, std::string name, std::string topic, std::string kind, std::string method) {
    IndexEntry entry;
    entry.key = std::move(key);
    entry.name = std::move(name);
    entry.topic = std::move(topic);
    entry.kind = std::move(kind);
    entry.method = std::move(method);
    return entry;
}

IndexEntry procedure_entry(const Capability& cap) {
    // "other" stands only in the entry's topic; the topic's term set below is made from the real,
    // possibly empty, topic.
    IndexEntry entry = named_entry(cap.key, cap.name, cap.topic.empty() ? "other" : text::spaced(cap.topic),
                                   "procedure", cap.method);
    std::vector<std::string> meanings;
    for (const InputSpec& in : cap.inputs) meanings.push_back(in.meaning);
    for (const OutputSpec& out : cap.outputs) meanings.push_back(out.meaning);
    std::vector<std::string> sentences = cap.templates;
    sentences.insert(sentences.end(), cap.questions.begin(), cap.questions.end());
    add_term_set(entry.terms, {cap.name}, 4.0f);
    add_term_set(entry.terms, {text::spaced(cap.key)}, 3.5f);
    add_term_set(entry.terms, cap.keywords, 3.0f);
    add_term_set(entry.terms, {text::spaced(cap.topic)}, 2.0f);
    // Relies on add_term_set appending one set even for an empty topic; otherwise the flag would
    // land on the keyword set.
    entry.terms.back().topic = true;
    add_term_set(entry.terms, meanings, 1.5f);
    add_term_set(entry.terms, sentences, 1.0f);
    add_term_set(entry.terms, {cap.method}, 0.7f);
    // The sentences may be moved away only here, after their term set has been made from them.
    entry.texts = std::move(sentences);
    entry.texts.push_back(cap.method);
    return entry;
}

IndexEntry relation_entry(const Relation& rel) {
    IndexEntry entry = named_entry(rel.key, rel.name, rel.family.empty() ? "formulas" : text::spaced(rel.family),
                                   "formula", rel.equation);
    std::vector<std::string> symbols;
    for (const RelationSymbol& s : rel.symbols) symbols.push_back(s.desc + " " + text::spaced(s.kind));
    add_term_set(entry.terms, {rel.name}, 4.0f);
    add_term_set(entry.terms, {text::spaced(rel.key)}, 3.5f);
    add_term_set(entry.terms, {text::spaced(rel.family)}, 2.0f);
    entry.terms.back().topic = true;
    add_term_set(entry.terms, symbols, 1.5f);
    add_term_set(entry.terms, rel.examples, 1.0f);
    add_term_set(entry.terms, rel.assumptions, 0.7f);
    entry.texts = rel.examples;
    entry.texts.push_back(rel.equation);
    return entry;
}

// The engine pointer is only compared, never followed, so a slot may outlive its engine. The
// fingerprint then tells a different engine at the same address apart.
struct CacheSlot {
    const Engine* engine;
    std::uint64_t fingerprint;
    SharedIndex index;
};

std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}

// Call this, and use the list it returns, only while holding cache_mutex.
std::vector<CacheSlot>& cache_slots() {
    static std::vector<CacheSlot> slots;
    return slots;
}

}  // namespace

void add_term_set(std::vector<TermSet>& sets, const std::vector<std::string>& texts, float weight) {
    TermSet set;
    set.weight = weight;
    for (const std::string& t : texts)
        for (std::string& w : content_words(t)) set.words.insert(std::move(w));
    sets.push_back(std::move(set));
}

InputSignature input_signature(const std::vector<InputSpec>& inputs, bool required_only) {
    InputSignature sig;
    for (const InputSpec& in : inputs) {
        if (required_only && !in.required) continue;
        sig.emplace_back(in.type_name.empty() ? "number" : in.type_name, in.kind);
    }
    // Sorting makes the signature independent of the order of the inputs. Repeats stay, so two
    // inputs of the same type and kind give two equal pairs.
    std::stable_sort(sig.begin(), sig.end());
    return sig;
}

// Runs on every ask_index call, so it feeds names, keys and counts rather than whole records. A
// field not fed here does not tell two engines at one address apart.
std::uint64_t engine_fingerprint(const Engine& engine) {
    std::string msg;
    feed_text(msg, engine.model);
    feed_text(msg, engine.version);
    feed_count(msg, engine.forms.size());
    for (const Relation& rel : engine.relations) feed_text(msg, rel.key);
    for (const Capability& cap : engine.procedures) {
        feed_text(msg, cap.key);
        feed_text(msg, cap.name);
        feed_count(msg, cap.templates.size());
        feed_count(msg, cap.inputs.size());
    }
    return siphash13(msg);
}

AskIndex build_ask_index(const Engine& engine) {
    AskIndex index;
    for (const Relation& rel : engine.relations) index.entries.push_back(relation_entry(rel));
    for (const Capability& cap : engine.procedures) index.entries.push_back(procedure_entry(cap));
    // A search picks each hit's snippet by these words; reading them once keeps a keystroke short.
    for (IndexEntry& entry : index.entries)
        for (const std::string& text : entry.texts) entry.text_words.push_back(content_words(text));

    // A word counts once per capability, however many of its fields hold it.
    std::unordered_map<std::string, std::uint32_t> df;
    // word_set_insert returns true when the word was already there, so the count rises only the
    // first time an entry shows the word.
    for (const IndexEntry& entry : index.entries) {
        WordSet distinct;
        for (const TermSet& set : entry.terms)
            for (const std::string& w : set.words)
                if (!word_set_insert(distinct, w)) ++df[w];
    }
    // At least 1, so an engine without entries still gives a usable number. The 1 added inside the
    // logarithm keeps each idf above zero: of 100 entries, a word in one gets ln 101, about 4.6,
    // and a word in all gets ln 2, about 0.69.
    const float n = static_cast<float>(index.entries.empty() ? 1 : index.entries.size());
    for (const auto& [word, count] : df) index.idf.emplace(word, std::log(n / static_cast<float>(count) + 1.0f));

    // Entries are walked in ascending order, so looking at the last posting is enough to know
    // whether this entry is already listed. A word in both a name (4.0) and an example sentence
    // (1.0) gives one posting of weight 4.0.
    for (std::size_t e = 0; e < index.entries.size(); ++e)
        for (const TermSet& set : index.entries[e].terms)
            for (const std::string& w : set.words) {
                std::vector<Posting>& list = index.postings[w];
                if (list.empty() || list.back().entry != e)
                    list.push_back({e, set.weight});
                else
                    list.back().weight = std::max(list.back().weight, set.weight);
            }

    index.vocabulary.reserve(index.idf.size());
    for (const auto& [word, idf] : index.idf) index.vocabulary.push_back(word);
    // The hash map yields its words in no fixed order; sorting makes the vocabulary the same for
    // equal engines.
    std::sort(index.vocabulary.begin(), index.vocabulary.end());

    for (const Json& raw : engine.forms)
        if (auto form = read_pack_forms(engine, raw)) index.forms.push_back(std::move(*form));

    for (const IndexEntry& entry : index.entries) {
        NameTerms terms;
        terms.words = content_words(entry.name);
        std::sort(terms.words.begin(), terms.words.end());
        // std::unique drops only neighbouring repeats, hence the sort before it. A word said twice
        // in a name then adds its idf once.
        terms.words.erase(std::unique(terms.words.begin(), terms.words.end()), terms.words.end());
        for (const std::string& w : terms.words) {
            const auto it = index.idf.find(w);
            if (it != index.idf.end()) terms.idf_sum += it->second;
        }
        // Pushed even when the name gives no words, so that positions keep matching those of the
        // entries.
        index.name_terms.push_back(std::move(terms));
    }

    for (const Relation& rel : engine.relations)
        for (const RelationSymbol& s : rel.symbols) index.input_symbols.insert(text::to_lower(s.name));
    for (const Capability& cap : engine.procedures)
        for (const InputSpec& in : cap.inputs) index.input_symbols.insert(text::to_lower(in.symbol));

    for (const Capability& cap : engine.procedures) {
        // Each procedure is filed twice, by its required inputs and by all of them. Procedures
        // with equal signatures share one list, in pack order.
        index.signatures[input_signature(cap.inputs, true)].push_back(cap.key);
        InputSignature all = input_signature(cap.inputs, false);
        // Keeps an all-inputs signature apart from a required-inputs one.
        all.emplace_back("*", "all");
        // The marker was added after sorting and so stands last; a lookup by all inputs must
        // append the same pair at the end to find this key.
        index.signatures[all].push_back(cap.key);
    }
    // Read once here: the reader asks about these words for every reading of every question.
    for (const Capability& cap : engine.procedures) index.capability_words.emplace(cap.key, capability_words(cap));
    return index;
}

SharedIndex ask_index(const Engine& engine) {
    const std::uint64_t fingerprint = engine_fingerprint(engine);
    {
        // Held only for the scan and released at the end of this block, so a slow build does not
        // hold up other threads' lookups.
        std::lock_guard lock(cache_mutex());
        for (const CacheSlot& slot : cache_slots())
            if (slot.engine == &engine && slot.fingerprint == fingerprint) return slot.index;
    }
    // Built without the lock: two threads that miss together both build, and
    // later calls share the older one.
    SharedIndex built = std::make_shared<const AskIndex>(build_ask_index(engine));
    std::lock_guard lock(cache_mutex());
    std::vector<CacheSlot>& slots = cache_slots();
    // Drops the slot stored longest ago, however recently it was used. Callers still holding that
    // index keep it alive through their shared pointer.
    if (slots.size() >= kIndexCacheSize) slots.erase(slots.begin());
    slots.push_back(CacheSlot{&engine, fingerprint, built});
    return built;
}

}  // namespace vo::ask
