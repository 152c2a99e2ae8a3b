#pragma once
// The search box's plain side: hits read from the model's search, named from
// the catalogue, ordered, cut, and the last search kept in a one-entry cache
// so that a frame that repeats the search costs no engine call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tembro {

struct HitRow {
    std::string key;
    std::string name;
    std::string topic;
    std::string model_name;
    std::string_view model_id;
    float score = 0.0f;
};

HitRow make_hit_row(std::string_view model_id, std::string_view key, std::string_view name, float score,
                    std::string_view topic);

// The hits of the search's JSON text in its order; text that is no JSON array gives none.
std::vector<HitRow> hits_from_search_json(std::string_view text);

// Score descending, then model id, then key; stable.
void sort_hits(std::vector<HitRow>& hits);

class SearchCache {
public:
    std::optional<std::vector<HitRow>> lookup(std::string_view query, std::size_t limit);
    void store(std::string query, std::size_t limit, std::vector<HitRow> hits);

private:
    struct Entry {
        std::string query;
        std::size_t limit = 0;
        std::vector<HitRow> hits;
    };
    std::mutex mutex_;
    std::optional<Entry> entry_;
};

// The engine's search: query and limit to JSON text.
using SearchEngine = std::function<std::string(std::string_view query, std::size_t limit)>;

// The search with cache; a blank query gives no hits and leaves the cache alone.
std::vector<HitRow> search_hits_in(SearchCache& cache, const SearchEngine& engine, std::string_view query,
                                   std::size_t limit);

// The same over the process-wide cache and the built-in model.
std::vector<HitRow> search_hits(std::string_view query, std::size_t limit);

inline constexpr std::size_t kSidePanelHits = 60;

// The keys read while the search box has focus, in the order they apply.
struct SearchKeys {
    bool down = false;
    bool up = false;
    bool escape = false;
};
void apply_search_keys(std::string& query, std::size_t& cursor, std::size_t hit_count, SearchKeys keys);

// The highlighted hit, when the cursor points at one.
const HitRow* highlighted_hit(const std::vector<HitRow>& hits, std::size_t cursor);

}  // namespace tembro
