// Regular expressions: translation, the per-thread cache, byte-level searches.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "vo/pyre.h"

namespace vo {
namespace {

// A pattern that does not compile marks the test as failed and comes back as null, so a caller
// that goes on must check before using it.
RePatternRef compiled(std::string_view text, std::int64_t flags = 0) {
    auto p = re_compile_cached(text, flags);
    EXPECT_TRUE(p.has_value()) << text;
    return p ? *p : nullptr;
}

// Whole-match span of the leftmost search, or nullopt.
std::optional<ReSpan> find(std::string_view pattern, std::string_view subject, std::int64_t flags = 0,
                           ReProgramKind kind = ReProgramKind::Unanchored) {
    auto p = compiled(pattern, flags);
    if (!p) return std::nullopt;
    // The result has two layers: the outer one is empty when the engine fails, the inner one when
    // nothing matches. Both end as nullopt here, but a failure also marks the test, so it can't
    // pass for a missing match.
    auto m = re_search_bytes(*p, kind, subject, 0, subject.size());
    EXPECT_TRUE(m.has_value()) << pattern;
    if (!m || !*m) return std::nullopt;
    return (**m)[0];
}

// The translation must change as little as possible, so the exact text is compared. A plain $
// becomes a choice between the very end and a look ahead at a last newline, which leaves that
// newline out of the match. Braces that form no valid repeat count, such as {} or {1, 2} with its
// blank, are escaped to stand for themselves, and {,2} gets its missing 0.
TEST(ReTranslate, RewritesOnlyWhatTheEngineReadsDifferently) {
    struct Case {
        const char* pattern;
        std::int64_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {"a$", 0, "a(?:\\z|(?=\\n\\z))"},
        {"a$", kReMultiline, "a$"},
        {"a\\Z", 0, "a\\z"},
        {"[\\Z]", 0, "[\\Z]"},          // inside a class the escape is left alone
        {"x{,2}", 0, "x{0,2}"},
        {"x{2,}", 0, "x{2,}"},
        {"x{1,3}", 0, "x{1,3}"},
        {"x{}", 0, "x\\{\\}"},
        {"x{,}", 0, "x\\{,\\}"},
        {"x{a}", 0, "x\\{a\\}"},
        {"x{1, 2}", 0, "x\\{1, 2\\}"},
        {"x{3", 0, "x\\{3"},
        {"a}", 0, "a\\}"},
        {"[]a]", 0, "[\\]a]"},
        {"[^]a]", 0, "[^\\]a]"},
        {"[[]", 0, "[\\[]"},
        {"[$]$", 0, "[$](?:\\z|(?=\\n\\z))"},
        {"\\{1}", 0, "\\{1\\}"},        // an escaped brace is never examined
        {"[\\]]", 0, "[\\]]"},          // an escaped bracket never closes a class
        {"(?P<n>a)(?P=n)", 0, "(?P<n>a)(?P=n)"},
        {"é{2}", 0, "é{2}"},
    };
    for (const Case& c : cases) {
        auto t = re_translate(c.pattern, c.flags);
        ASSERT_TRUE(t.has_value()) << c.pattern;
        EXPECT_EQ(*t, c.expected) << c.pattern;
    }
}

TEST(ReTranslate, TrailingBackslashIsABadEscape) {
    // The lone backslash is tried by itself, after other text and inside an open class, where the
    // missing escape must be reported ahead of the missing bracket.
    for (const char* p : {"\\", "ab\\", "[a\\"}) {
        auto t = re_translate(p, 0);
        ASSERT_FALSE(t.has_value()) << p;
        EXPECT_EQ(t.error().kind, ReFailure::Kind::Syntax);
        EXPECT_EQ(t.error().text, "bad escape (end of pattern)");
    }
    // Two backslashes are one complete escape, so the pattern does not end in the middle of one.
    EXPECT_TRUE(re_translate("\\\\", 0).has_value());
}

TEST(ReCache, OneSharedPatternPerTextAndFlags) {
    // Sizes are compared with this starting value because earlier tests on the same thread have
    // already filled the cache.
    std::size_t before = re_cache_size();
    auto a = compiled("cache-probe");
    auto b = compiled("cache-probe");
    auto c = compiled("cache-probe", kReIgnoreCase);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    // Three requests add two entries, one for each pair of text and flags. The text must not be
    // compiled by another test on this thread, or fewer would be added.
    EXPECT_EQ(re_cache_size(), before + 2);
    EXPECT_EQ(c->flags, kReIgnoreCase);
    EXPECT_EQ(c->source, "cache-probe");
}

TEST(ReCache, FailuresAreNotCached) {
    std::size_t before = re_cache_size();
    auto bad = re_compile_cached("(unclosed", 0);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, ReFailure::Kind::Syntax);
    EXPECT_FALSE(bad.error().text.empty());
    // The pattern itself is valid, so the refusal can come only from the flags.
    auto flags = re_compile_cached("a", 256);
    ASSERT_FALSE(flags.has_value());
    EXPECT_EQ(flags.error().kind, ReFailure::Kind::BadFlags);
    EXPECT_EQ(re_cache_size(), before);
}

TEST(ReCache, EachThreadHasItsOwn) {
    auto here = compiled("thread-probe");
    const RePattern* there = nullptr;
    std::thread t([&] {
        auto p = re_compile_cached("thread-probe", 0);
        if (p) there = p->get();
    });
    // Joining first makes the other thread's write to there visible before it is read. The pointer
    // is only compared afterwards, not followed, as the pattern may have gone with its thread.
    t.join();
    EXPECT_NE(there, nullptr);
    EXPECT_NE(here.get(), there);
}

// The unnamed (b) takes number 2 and (?:d) takes none, so the names have the numbers 1 and 3.
// Their order is that of the groups, not of the alphabet.
TEST(RePattern, GroupCountAndNamesInGroupOrder) {
    auto p = compiled("(?P<zeta>a)(b)(?P<alpha>c)(?:d)");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->group_count, 3u);
    ASSERT_EQ(p->group_names.size(), 2u);
    EXPECT_EQ(p->group_names[0], (std::pair<std::string, std::size_t>{"zeta", 1}));
    EXPECT_EQ(p->group_names[1], (std::pair<std::string, std::size_t>{"alpha", 3}));
}

TEST(ReSearch, AllFourFlagsTogether) {
    // i, m, s and x at once: case folded, "^" at a line start, "." over a newline, spaces ignored.
    auto m = find("^ B . C", "a\nb\nc", kReIgnoreCase | kReMultiline | kReDotAll | kReVerbose);
    ASSERT_TRUE(m);
    // Byte 2 is the b after the first newline, and the match runs over the second newline up to
    // the end of c at 5. Leaving out any one flag would lose it.
    EXPECT_EQ(*m, (ReSpan{2, 5}));
}

TEST(ReSearch, DollarWithoutMultilineMeansEndOrBeforeAFinalNewline) {
    EXPECT_EQ(find("a$", "a"), (ReSpan{0, 1}));
    // The span ends before the newline, which is looked at but not taken in. That is also why the
    // fully anchored search below fails: its match would have to reach the end of the subject.
    EXPECT_EQ(find("a$", "a\n"), (ReSpan{0, 1}));
    EXPECT_EQ(find("a$", "a\nb"), std::nullopt);
    EXPECT_EQ(find("a$", "a\n", 0, ReProgramKind::FullyAnchored), std::nullopt);
    EXPECT_EQ(find("a\\Z", "a\n"), std::nullopt);
    EXPECT_EQ(find("a\\z", "a\n"), std::nullopt);
    EXPECT_EQ(find("a\\Z", "ba"), (ReSpan{1, 2}));
}

TEST(ReSearch, BracesAndBracketsAfterTranslation) {
    // Anchored at the start only, the match may stop early, after two of the three x.
    EXPECT_EQ(find("x{,2}", "xxx", 0, ReProgramKind::StartAnchored), (ReSpan{0, 2}));
    EXPECT_EQ(find("x{}", "ax{}"), (ReSpan{1, 4}));
    EXPECT_EQ(find("x{a}", "x{a}"), (ReSpan{0, 4}));
    EXPECT_EQ(find("}", "a}"), (ReSpan{1, 2}));
    // The class holds the bracket and a, so the run "]a]" from byte 1 to 4 matches whole.
    EXPECT_EQ(find("[]a]+", "b]a]"), (ReSpan{1, 4}));
    EXPECT_EQ(find("[[]", "a["), (ReSpan{1, 2}));
}

TEST(ReSearch, EscapedZInsideAClassReachesTheEngineWhichRefusesIt) {
    // The translation passes this class on unchanged, so the syntax error comes from compiling it.
    auto p = re_compile_cached("[\\Z]", 0);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().kind, ReFailure::Kind::Syntax);
}

TEST(ReSearch, StartAboveZeroNeverMatchesTheTextStart) {
    auto p = compiled("^a");
    // The two limits work differently. A start of 1 does not move the beginning of the text, so ^
    // finds nothing although an a stands there, while an end does cut the text short, as the
    // search for b shows.
    auto m = re_search_bytes(*p, ReProgramKind::Unanchored, "aa", 1, 2);
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->has_value());
    // The end of the searched prefix is the end of the text for "\z".
    auto q = compiled("b\\z");
    auto n = re_search_bytes(*q, ReProgramKind::Unanchored, "abc", 0, 2);
    ASSERT_TRUE(n.has_value() && n->has_value());
    EXPECT_EQ(*(**n)[0], (ReSpan{1, 2}));
}

TEST(ReSearch, CatastrophicBacktrackingStopsWithTheEngineError) {
    auto p = compiled("(a+)+$");
    // The 30 letters can be split among the repeats in 2^29 ways, and the final b makes every one
    // of them fail, so plain backtracking would try them all.
    std::string subject(30, 'a');
    subject += 'b';
    auto t0 = std::chrono::steady_clock::now();
    auto m = re_search_bytes(*p, ReProgramKind::Unanchored, subject, 0, subject.size());
    auto took = std::chrono::steady_clock::now() - t0;
    // Giving up is an error and not "no match", since the search did not get far enough to know.
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind, ReFailure::Kind::Engine);
    EXPECT_FALSE(m.error().text.empty());
    EXPECT_LT(took, std::chrono::seconds(2));
    // Collecting all matches fails as a whole too, rather than returning the ones found so far.
    auto all = re_all_captures_bytes(*p, subject);
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().kind, ReFailure::Kind::Engine);
}

TEST(ReCaptures, EmptyMatchNextToThePreviousOneIsSkipped) {
    auto p = compiled("x*");
    auto all = re_all_captures_bytes(*p, "abxd");
    ASSERT_TRUE(all.has_value());
    std::vector<ReSpan> spans;
    for (const CaptureSet& c : *all) spans.push_back(*c[0]);
    // After the x at 2 to 3 an empty match would be possible at 3, but it touches the previous
    // match and is dropped. The one at 4, the end of the text, stands apart and stays.
    EXPECT_EQ(spans, (std::vector<ReSpan>{{0, 0}, {1, 1}, {2, 3}, {4, 4}}));
    // Between limits every match counts.
    auto some = re_captures_between(*p, "abxd", 1, 4);
    ASSERT_TRUE(some.has_value());
    spans.clear();
    for (const CaptureSet& c : *some) spans.push_back(*c[0]);
    EXPECT_EQ(spans, (std::vector<ReSpan>{{1, 1}, {2, 3}, {3, 3}, {4, 4}}));
}

TEST(ReCaptures, EmptyMatchStepsOverAWholeCharacter) {
    auto p = compiled("");
    auto all = re_all_captures_bytes(*p, "é€");
    ASSERT_TRUE(all.has_value());
    std::vector<std::size_t> at;
    for (const CaptureSet& c : *all) at.push_back(c[0]->start);
    // The two characters take 2 and 3 bytes. Stepping by single bytes would report places inside a
    // character.
    EXPECT_EQ(at, (std::vector<std::size_t>{0, 2, 5}));
}

// Each match has a slot for every group of the pattern, so the unused side of the alternative can
// be asked for by its number and is empty.
TEST(ReCaptures, GroupsThatDidNotTakePartHaveNoSpan) {
    auto p = compiled("(-)|(\\+)");
    auto all = re_all_captures_bytes(*p, "1-2+3");
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0][1], (ReSpan{1, 2}));
    EXPECT_EQ((*all)[0][2], std::nullopt);
    EXPECT_EQ((*all)[1][1], std::nullopt);
    EXPECT_EQ((*all)[1][2], (ReSpan{3, 4}));
}

// The characters take 1, 2, 3, 4 and 1 bytes, so they start at 0, 1, 3, 6 and 10 and the text ends
// at 11. Positions before the start or past the end are held at the nearest end instead of
// failing.
TEST(ReCharacters, PositionsCountScalarValues) {
    const std::string_view s = "aé€😀b";
    EXPECT_EQ(utf8_char_count(s), 5u);
    EXPECT_EQ(utf8_byte_offset(s, -3), 0u);
    EXPECT_EQ(utf8_byte_offset(s, 2), 3u);
    EXPECT_EQ(utf8_byte_offset(s, 4), 10u);
    EXPECT_EQ(utf8_byte_offset(s, 5), s.size());
    EXPECT_EQ(utf8_byte_offset(s, 99), s.size());
    EXPECT_EQ(utf8_char_index(s, 10), 4);
    EXPECT_EQ(utf8_char_index(s, s.size()), 5);
}

TEST(ReSearch, InvalidUtf8SubjectIsAnEngineErrorNotACrash) {
    auto p = compiled("a");
    const std::string bad = "a\xff";
    // The byte 0xff occurs in no valid UTF-8. The search starts right at it, past the a, and must
    // report an error rather than a missing match.
    auto m = re_search_bytes(*p, ReProgramKind::Unanchored, bad, 1, bad.size());
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind, ReFailure::Kind::Engine);
}

}  // namespace
}  // namespace vo
