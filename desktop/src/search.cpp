/*
 * Turns a typed query into an ordered, cut list of hits and moves a cursor through it. A query
 * goes first to a one-entry cache; on a miss the engine's JSON is parsed into rows, which are
 * named from the catalogue, sorted, cut to the limit and stored. The cache locks itself within
 * each call, so no lock is held while the engine runs.
 */
#include "search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "compute.h"
#include "data.h"
#include "ee/model.h"
#include "vo/json.h"
#include "vo/search.h"

namespace tembro {
namespace {

// The whole number text must parse to a finite double: "0.75" gives 0.75, while a missing score or
// an overflowing "1e999" gives 0. This also keeps NaN out of sort_hits, whose comparison would not
// be a valid ordering with it.
float score_of(const vo::Json* score) {
    if (!score || !score->is_number()) return 0.0f;
    const std::string_view text = score->number_text();
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0.0f;
    return static_cast<float>(value);
}

std::string string_or_empty(const vo::Json* value) { return value && value->is_string() ? value->as_string() : ""; }

SearchCache& process_cache() {
    static SearchCache cache;
    return cache;
}

}  // namespace

HitRow make_hit_row(std::string_view model_id, std::string_view key, std::string_view name, float score,
                    std::string_view topic) {
    HitRow row;
    row.key = std::string(key);
    // Only a view is kept here, unlike the other texts, so the characters of `model_id` must
    // outlive the row.
    row.model_id = model_id;
    row.score = score;
    row.name = name.empty() ? std::string(key) : std::string(name);
    row.topic = std::string(topic);
    row.model_name = std::string(model_id);
    if (const IndexModel* model = find_model(catalogue(), model_id)) {
        row.model_name = model->display;
        // The catalogue names what it lists, whatever the search said.
        if (const auto found = find_row(*model, key)) {
            row.name = found->row->name;
            row.topic = found->topic->name;
        }
    }
    return row;
}

std::vector<HitRow> hits_from_search_json(std::string_view text) {
    std::vector<HitRow> hits;
    const auto parsed = vo::parse_json(text);
    if (!parsed || !parsed->is_array()) return hits;
    for (const vo::Json& element : parsed->as_array()) {
        const vo::Json* key = element.find("key");
        // Only the key is indispensable: an element without one is skipped, while a missing name,
        // topic or score is replaced by a default.
        if (!key || !key->is_string()) continue;
        hits.push_back(make_hit_row(kModelId, key->as_string(), string_or_empty(element.find("name")),
                                    score_of(element.find("score")), string_or_empty(element.find("topic"))));
    }
    return hits;
}

void sort_hits(std::vector<HitRow>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const HitRow& a, const HitRow& b) {
        if (a.score > b.score) return true;
        if (a.score < b.score) return false;
        if (a.model_id != b.model_id) return a.model_id < b.model_id;
        return a.key < b.key;
    });
}

std::optional<std::vector<HitRow>> SearchCache::lookup(std::string_view query, std::size_t limit) {
    std::lock_guard lock(mutex_);
    // The limit must match too, since a list cut at 10 hits cannot answer for 60. The hits are
    // copied out under the lock, so a later store does not touch what the caller holds.
    if (entry_ && entry_->query == query && entry_->limit == limit) return entry_->hits;
    return std::nullopt;
}

void SearchCache::store(std::string query, std::size_t limit, std::vector<HitRow> hits) {
    std::lock_guard lock(mutex_);
    entry_ = Entry{std::move(query), limit, std::move(hits)};
}

std::vector<HitRow> search_hits_in(SearchCache& cache, const SearchEngine& engine, std::string_view query,
                                   std::size_t limit) {
    const std::string_view trimmed = trim_white_space(query);
    if (trimmed.empty()) return {};
    // Leading white space goes; trailing white space is part of the query.
    const std::string_view q = query.substr(static_cast<std::size_t>(trimmed.data() - query.data()));
    if (auto hits = cache.lookup(q, limit)) return std::move(*hits);
    std::vector<HitRow> hits = hits_from_search_json(engine(q, limit));
    sort_hits(hits);
    // Cut only after sorting, so that the best hits stay whatever order the engine gave.
    if (hits.size() > limit) hits.resize(limit);
    cache.store(std::string(q), limit, hits);
    return hits;
}

std::vector<HitRow> search_hits(std::string_view query, std::size_t limit) {
    // Runs only on a cache miss, so a blank or repeated query does not touch the model.
    const SearchEngine engine = [](std::string_view q, std::size_t n) {
        ee::force_model();
        return vo::search_capabilities(ee::model(), q, n);
    };
    return search_hits_in(process_cache(), engine, query, limit);
}

// Down is applied before up, so both together at hit 0 of 3 go to 1 and back to 0, but at the last
// hit only up takes effect. With no hits the cursor does not move down. Escape leaves the cursor
// where it is.
void apply_search_keys(std::string& query, std::size_t& cursor, std::size_t hit_count, SearchKeys keys) {
    if (keys.down && cursor + 1 < hit_count) ++cursor;
    if (keys.up && cursor > 0) --cursor;
    if (keys.escape) query.clear();
}

// A cursor beyond a list that has since become shorter gives null. The pointer is into `hits` and
// is good only until that vector changes.
const HitRow* highlighted_hit(const std::vector<HitRow>& hits, std::size_t cursor) {
    return cursor < hits.size() ? &hits[cursor] : nullptr;
}

}  // namespace tembro
