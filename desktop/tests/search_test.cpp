// The search box's plain side: reading hits, naming them from the catalogue,
// their order, the one-entry cache and the keys of the box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search.h"
#include "vo/json.h"

namespace tembro {
namespace {

// Counts engine calls and answers with a fixed text.
struct FakeEngine {
    // An empty JSON list by default, so tests that only count calls need not set an answer.
    std::string answer = "[]";
    // The query and limit of each call as the engine received them, in order.
    std::vector<std::pair<std::string, std::size_t>> calls;
    SearchEngine fn() {
        // The function keeps a pointer to this object, which must stay in place while the function
        // is used. It reads `answer` at the time of the call, so a test can change the answer
        // between searches.
        return [this](std::string_view q, std::size_t n) {
            calls.emplace_back(std::string(q), n);
            return answer;
        };
    }
};

std::vector<std::string> keys(const std::vector<HitRow>& hits) {
    std::vector<std::string> out;
    for (const HitRow& h : hits) out.push_back(h.key);
    return out;
}

TEST(SearchHits, BlankQueryLeavesTheCacheAlone) {
    SearchCache cache;
    FakeEngine engine;
    EXPECT_TRUE(search_hits_in(cache, engine.fn(), "", 60).empty());
    // U+3000, the ideographic space, counts as blank just as the space and tab do.
    EXPECT_TRUE(search_hits_in(cache, engine.fn(), "  \t\u3000", 60).empty());
    EXPECT_TRUE(engine.calls.empty());
}

TEST(SearchHits, LeadingBlanksShareAnEntryTrailingBlanksDoNot) {
    SearchCache cache;
    FakeEngine engine;
    (void)search_hits_in(cache, engine.fn(), "energy", 60);
    (void)search_hits_in(cache, engine.fn(), "  energy", 60);
    ASSERT_EQ(engine.calls.size(), 1u);
    (void)search_hits_in(cache, engine.fn(), "energy ", 60);
    ASSERT_EQ(engine.calls.size(), 2u);
    // The engine receives the trailing blank.
    EXPECT_EQ(engine.calls[1].first, "energy ");
}

TEST(SearchHits, AnotherLimitIsAnotherSearch) {
    SearchCache cache;
    FakeEngine engine;
    (void)search_hits_in(cache, engine.fn(), "gain", 60);
    (void)search_hits_in(cache, engine.fn(), "gain", 6);
    (void)search_hits_in(cache, engine.fn(), "gain", 6);
    // Three searches make two calls: the change from 60 to 6 misses the cache, and the repeat with
    // 6 is served from it.
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[1].second, 6u);
}

TEST(SearchHits, ElementsThatDoNotReadAndTextThatIsNoJson) {
    SearchCache cache;
    FakeEngine engine;
    // The first two elements have no key that is a string and are dropped. The other two have
    // scores that cannot be used, a text and a number too large for a double; they stay with score
    // zero.
    engine.answer = R"([{"name":"no key","score":9},{"key":7,"score":8},)"
                    R"({"key":"x_b","score":"high","name":"B","topic":"T"},{"key":"x_a","score":1e999}])";
    const auto hits = search_hits_in(cache, engine.fn(), "x", 60);
    // Both scores are zero, so the key decides and x_a comes first although the answer lists it
    // last.
    ASSERT_EQ(keys(hits), (std::vector<std::string>{"x_a", "x_b"}));
    EXPECT_EQ(hits[0].score, 0.0f);
    EXPECT_EQ(hits[1].score, 0.0f);
    EXPECT_EQ(hits[1].name, "B");
    EXPECT_EQ(hits[1].topic, "T");
    EXPECT_EQ(hits[0].name, "x_a");  // no name: the key stands in

    // The next search must use a new query, or the cached hits for "x" would hide the changed
    // answer.
    engine.answer = "not json";
    EXPECT_TRUE(search_hits_in(cache, engine.fn(), "y", 60).empty());
    EXPECT_TRUE(search_hits_in(cache, engine.fn(), "y", 60).empty());
    EXPECT_EQ(engine.calls.size(), 2u);  // the empty answer was cached too
}

TEST(SearchHits, OrderedByScoreThenKeyAndCut) {
    SearchCache cache;
    FakeEngine engine;
    engine.answer = R"([{"key":"dc_motor","score":2.5},{"key":"bode_point","score":2.5},)"
                    R"({"key":"rc_filter","score":3.25},{"key":"zz","score":1}])";
    EXPECT_EQ(keys(search_hits_in(cache, engine.fn(), "q", 60)),
              (std::vector<std::string>{"rc_filter", "bode_point", "dc_motor", "zz"}));
    // The cut comes after the ordering: the first two of the raw answer would be dc_motor and
    // bode_point.
    EXPECT_EQ(keys(search_hits_in(cache, engine.fn(), "q", 2)), (std::vector<std::string>{"rc_filter", "bode_point"}));
}

TEST(SearchHits, CatalogueNamesWin) {
    const HitRow listed = make_hit_row("electrical_engineering", "rc_filter", "Other name", 1.5f, "Other topic");
    // For a listed key, the catalogue's name and topic replace those passed in, while the score is
    // kept.
    EXPECT_EQ(listed.name, "First-order RC filter: cutoff, gain and phase");
    EXPECT_EQ(listed.topic, "AC circuits");
    EXPECT_EQ(listed.model_name, "Electrical Engineering");
    EXPECT_EQ(listed.model_id, "electrical_engineering");
    EXPECT_EQ(listed.score, 1.5f);

    const HitRow unlisted = make_hit_row("electrical_engineering", "no_such_key", "Shown", 0.0f, "Topic");
    EXPECT_EQ(unlisted.name, "Shown");
    EXPECT_EQ(unlisted.topic, "Topic");
    EXPECT_EQ(make_hit_row("electrical_engineering", "no_such_key", "", 0.0f, "").name, "no_such_key");
    // The key exists in the built-in model but not under this model id, so the id itself stands in
    // for the model's name.
    EXPECT_EQ(make_hit_row("other_model", "rc_filter", "", 0.0f, "").model_name, "other_model");
}

TEST(SearchHits, TheBuiltInModelFindsEnergy) {
    const auto hits = search_hits("energy", kSidePanelHits);
    ASSERT_FALSE(hits.empty());
    EXPECT_LE(hits.size(), kSidePanelHits);
    // Neighbours may tie, so the scores only have to be non-increasing.
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i - 1].score, hits[i].score);
    EXPECT_EQ(hits[0].model_name, "Electrical Engineering");
}

// Cursor and number of hits before the keys, the keys pressed, and the cursor expected after them.
struct KeyCase {
    std::size_t cursor;
    std::size_t hits;
    SearchKeys keys;
    std::size_t after;
};

TEST(SearchBox, Keys) {
    const std::vector<KeyCase> cases = {
        {0, 3, {.down = true}, 1},
        {2, 3, {.down = true}, 2},   // the last row stays
        {0, 3, {.up = true}, 0},     // the first row stays
        {1, 3, {.up = true}, 0},
        {2, 3, {.down = true, .up = true}, 1},  // Down first, then Up
        {0, 0, {.down = true}, 0},
        {5, 2, {.up = true}, 4},     // a cursor past a shorter list still moves up
    };
    for (const KeyCase& c : cases) {
        std::string query = "q";
        std::size_t cursor = c.cursor;
        apply_search_keys(query, cursor, c.hits, c.keys);
        EXPECT_EQ(cursor, c.after) << c.cursor << " of " << c.hits;
        // Moving the cursor leaves the query as it is; only Escape, tested below, empties it.
        EXPECT_EQ(query, "q");
    }
    std::string query = "energy";
    std::size_t cursor = 0;
    apply_search_keys(query, cursor, 1, {.escape = true});
    EXPECT_EQ(query, "");
}

TEST(SearchBox, HighlightedHit) {
    const std::vector<HitRow> hits(2);
    // Compared by address, as the two rows are equal: the result must point into the caller's
    // list, not to a copy.
    EXPECT_EQ(highlighted_hit(hits, 1), &hits[1]);
    EXPECT_EQ(highlighted_hit(hits, 2), nullptr);  // Enter opens nothing
    EXPECT_EQ(highlighted_hit({}, 0), nullptr);
}

}  // namespace
}  // namespace tembro
