// Regular expressions: translation, the per-thread cache, byte-level searches.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "vo/pyops.h"
#include "vo/pyre.h"

namespace vo {
namespace {

// Checks a Python-style regex layer at two levels: first the typed functions that translate,
// compile and search over byte offsets, then the calls that take and return Values and report
// character positions. The low-level tests get patterns through this helper, which records a
// failed compile and returns a null reference, so a caller must test the result before using it.
// The Value-level tests are mostly tables: a row is run, its result or error is rendered as text,
// and the text is compared. Tests on one thread share its pattern cache, so cache tests compare
// sizes relative to a starting count and use probe texts of their own.
RePatternRef compiled(std::string_view text, std::int64_t flags = 0) {
    auto p = re_compile_cached(text, flags);
    EXPECT_TRUE(p.has_value()) << text;
    return p ? *p : nullptr;
}

// Whole-match span of the leftmost search, or nullopt.
std::optional<ReSpan> find(std::string_view pattern, std::string_view subject, std::int64_t flags = 0,
                           ReProgramKind kind = ReProgramKind::Unanchored) {
    // A nullopt result can mean a failed compile, an engine error or no match. The first two also
    // record a test failure, so a test that expects nullopt cannot pass by accident when the
    // engine gave up.
    auto p = compiled(pattern, flags);
    if (!p) return std::nullopt;
    // The result has two layers: the outer one holds an engine error, the inner one is empty when
    // nothing matched. Both are checked before the double dereference below, where index 0 is the
    // span of the whole match.
    auto m = re_search_bytes(*p, kind, subject, 0, subject.size());
    EXPECT_TRUE(m.has_value()) << pattern;
    if (!m || !*m) return std::nullopt;
    return (**m)[0];
}

// The translated text is compared literally, so each row fixes one rewriting rule. Without
// multiline, "$" becomes an alternation whose lookahead leaves a final newline outside the match.
// Braces that form no repeat count, such as "{}", "{1, 2}" or an unclosed "{3", are escaped into
// literals, while "{,2}" gains an explicit lower bound of 0. A "]" directly after "[" or "[^"
// belongs to the class and is escaped.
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
        // The assertion has to stop here on a refused pattern, because the next line dereferences
        // the result. A wrong translation is only an expectation, so the remaining rows still run.
        ASSERT_TRUE(t.has_value()) << c.pattern;
        EXPECT_EQ(*t, c.expected) << c.pattern;
    }
}

TEST(ReTranslate, TrailingBackslashIsABadEscape) {
    // The third pattern ends inside an open class, and the backslash is still the error reported,
    // not the missing bracket.
    for (const char* p : {"\\", "ab\\", "[a\\"}) {
        auto t = re_translate(p, 0);
        ASSERT_FALSE(t.has_value()) << p;
        EXPECT_EQ(t.error().kind, ReFailure::Kind::Syntax);
        EXPECT_EQ(t.error().text, "bad escape (end of pattern)");
    }
    // Two backslashes form a complete escape, so a pattern ending in a backslash is not refused
    // for that alone.
    EXPECT_TRUE(re_translate("\\\\", 0).has_value());
}

TEST(ReCache, OneSharedPatternPerTextAndFlags) {
    // The count is taken first because earlier tests on this thread may have filled the cache
    // already. Three compiles then add two entries: the second finds the first one's pattern, and
    // the third differs in flags. The probe text must not be compiled by another test, or the sum
    // would be wrong.
    std::size_t before = re_cache_size();
    auto a = compiled("cache-probe");
    auto b = compiled("cache-probe");
    auto c = compiled("cache-probe", kReIgnoreCase);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(re_cache_size(), before + 2);
    EXPECT_EQ(c->flags, kReIgnoreCase);
    EXPECT_EQ(c->source, "cache-probe");
}

TEST(ReCache, FailuresAreNotCached) {
    // Two different failures are tried, a syntax error and an unsupported flag value, each with
    // its own error kind. The size at the end must equal this starting count, so neither attempt
    // may leave an entry behind.
    std::size_t before = re_cache_size();
    auto bad = re_compile_cached("(unclosed", 0);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, ReFailure::Kind::Syntax);
    EXPECT_FALSE(bad.error().text.empty());
    auto flags = re_compile_cached("a", 256);
    ASSERT_FALSE(flags.has_value());
    EXPECT_EQ(flags.error().kind, ReFailure::Kind::BadFlags);
    EXPECT_EQ(re_cache_size(), before);
}

TEST(ReCache, EachThreadHasItsOwn) {
    auto here = compiled("thread-probe");
    // Used purely as an address. The other thread's cache may be gone once that thread ends, so
    // this pointer must not be dereferenced after the join. The pattern held by "here" stays alive
    // throughout, so its address cannot be reused for the other one.
    const RePattern* there = nullptr;
    std::thread t([&] {
        auto p = re_compile_cached("thread-probe", 0);
        if (p) there = p->get();
    });
    // The join must come before "there" is read: it orders the thread's write before the checks
    // and keeps the captured local alive while the thread runs.
    t.join();
    EXPECT_NE(there, nullptr);
    EXPECT_NE(here.get(), there);
}

// Names are listed by group number, not alphabetically, which is why zeta comes before alpha. The
// unnamed group 2 counts towards the total but has no entry in the names, and "(?:d)" counts in
// neither.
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
    // The match begins at the "b" at offset 2, just after the first newline, takes the newline at
    // 3 and ends after the "c" at 4. Dropping any one of the four flags would make the search
    // fail.
    EXPECT_EQ(*m, (ReSpan{2, 5}));
}

TEST(ReSearch, DollarWithoutMultilineMeansEndOrBeforeAFinalNewline) {
    EXPECT_EQ(find("a$", "a"), (ReSpan{0, 1}));
    EXPECT_EQ(find("a$", "a\n"), (ReSpan{0, 1}));
    EXPECT_EQ(find("a$", "a\nb"), std::nullopt);
    // The fully anchored program must reach the end of the subject. "$" accepts the position
    // before the newline but does not consume it, so the match would end at 1 while the subject
    // ends at 2.
    EXPECT_EQ(find("a$", "a\n", 0, ReProgramKind::FullyAnchored), std::nullopt);
    EXPECT_EQ(find("a\\Z", "a\n"), std::nullopt);
    EXPECT_EQ(find("a\\z", "a\n"), std::nullopt);
    EXPECT_EQ(find("a\\Z", "ba"), (ReSpan{1, 2}));
}

TEST(ReSearch, BracesAndBracketsAfterTranslation) {
    // The start-anchored program fixes just the beginning: two of the three characters are taken
    // and the rest is left over, which is no failure for this kind.
    EXPECT_EQ(find("x{,2}", "xxx", 0, ReProgramKind::StartAnchored), (ReSpan{0, 2}));
    EXPECT_EQ(find("x{}", "ax{}"), (ReSpan{1, 4}));
    EXPECT_EQ(find("x{a}", "x{a}"), (ReSpan{0, 4}));
    EXPECT_EQ(find("}", "a}"), (ReSpan{1, 2}));
    // The class holds "]" and "a", so the run covers offsets 1 to 4 after the "b". If the first
    // "]" closed the class, the pattern would mean something else entirely.
    EXPECT_EQ(find("[]a]+", "b]a]"), (ReSpan{1, 4}));
    EXPECT_EQ(find("[[]", "a["), (ReSpan{1, 2}));
}

// The translator passes this pattern through unchanged, as its table shows, so the refusal appears
// at the compile step. It is still reported as a syntax failure.
TEST(ReSearch, EscapedZInsideAClassReachesTheEngineWhichRefusesIt) {
    auto p = re_compile_cached("[\\Z]", 0);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().kind, ReFailure::Kind::Syntax);
}

// The two limits are not symmetrical. A start offset merely moves where the search begins within
// the same text, so "^" still means offset 0 and fails at 1. The end offset cuts the text, so
// "b\z" matches at 1 to 2 in "abc" when the end is 2.
TEST(ReSearch, StartAboveZeroNeverMatchesTheTextStart) {
    auto p = compiled("^a");
    auto m = re_search_bytes(*p, ReProgramKind::Unanchored, "aa", 1, 2);
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->has_value());
    // The end of the searched prefix is the end of the text for "\z".
    auto q = compiled("b\\z");
    auto n = re_search_bytes(*q, ReProgramKind::Unanchored, "abc", 0, 2);
    ASSERT_TRUE(n.has_value() && n->has_value());
    EXPECT_EQ(*(**n)[0], (ReSpan{1, 2}));
}

// A run of 30 letters can be divided between the nested repeats in 2 to the power 29 ways, and the
// final "b" makes each of them fail. The engine must give up with an error, which callers have to
// tell apart from a plain absence of a match.
TEST(ReSearch, CatastrophicBacktrackingStopsWithTheEngineError) {
    auto p = compiled("(a+)+$");
    std::string subject(30, 'a');
    subject += 'b';
    auto t0 = std::chrono::steady_clock::now();
    auto m = re_search_bytes(*p, ReProgramKind::Unanchored, subject, 0, subject.size());
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind, ReFailure::Kind::Engine);
    EXPECT_FALSE(m.error().text.empty());
    // A coarse bound, meant to separate an early stop from a full exploration rather than to
    // measure speed.
    EXPECT_LT(took, std::chrono::seconds(2));
    // The function that collects matches must pass the same error on instead of returning the
    // matches found so far or an empty list.
    auto all = re_all_captures_bytes(*p, subject);
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().kind, ReFailure::Kind::Engine);
}

// In "abxd" the pattern matches empty at 0 and 1, then "x" from 2 to 3. The empty match at 3
// touches the end of that match and is dropped, and the one at 4 is kept. The search between
// limits follows another rule and keeps the span at 3, so the two functions are not
// interchangeable.
TEST(ReCaptures, EmptyMatchNextToThePreviousOneIsSkipped) {
    auto p = compiled("x*");
    auto all = re_all_captures_bytes(*p, "abxd");
    ASSERT_TRUE(all.has_value());
    std::vector<ReSpan> spans;
    for (const CaptureSet& c : *all) spans.push_back(*c[0]);
    EXPECT_EQ(spans, (std::vector<ReSpan>{{0, 0}, {1, 1}, {2, 3}, {4, 4}}));
    // Between limits every match counts.
    auto some = re_captures_between(*p, "abxd", 1, 4);
    ASSERT_TRUE(some.has_value());
    spans.clear();
    for (const CaptureSet& c : *some) spans.push_back(*c[0]);
    EXPECT_EQ(spans, (std::vector<ReSpan>{{1, 1}, {2, 3}, {3, 3}, {4, 4}}));
}

// The first character takes two bytes and the second three, so the empty matches lie at 0, 2 and
// 5, the last being the end of the text. Advancing by a single byte after an empty match would
// land inside a character.
TEST(ReCaptures, EmptyMatchStepsOverAWholeCharacter) {
    auto p = compiled("");
    auto all = re_all_captures_bytes(*p, "é€");
    ASSERT_TRUE(all.has_value());
    std::vector<std::size_t> at;
    for (const CaptureSet& c : *all) at.push_back(c[0]->start);
    EXPECT_EQ(at, (std::vector<std::size_t>{0, 2, 5}));
}

// An absent group is nullopt rather than an empty span, so it stays distinct from a group that
// matched zero characters. Index 0 is the whole match, so the two alternatives are at 1 and 2.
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

// The characters take 1, 2, 3, 4 and 1 bytes, 11 in total. Character 2 therefore starts at byte 3
// and character 4 at byte 10. Positions below zero are clamped to 0 and those past the end to the
// size, and the index function is the reverse mapping.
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
    // The search starts right on the invalid byte, so the valid "a" before it cannot produce a
    // match first.
    auto m = re_search_bytes(*p, ReProgramKind::Unanchored, bad, 1, bad.size());
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind, ReFailure::Kind::Engine);
}


// ---- the re module over Values ------------------------------------------------

Value I(std::int64_t i) { return Value(i); }

// One call and its expected outcome. The arguments are those after the pattern: the subject and
// optional limits for a search, or the replacement, the subject and an optional count for "sub".
struct CallCase {
    const char* name;
    const char* pattern;
    std::int64_t flags;
    std::vector<Value> args;
    const char* repr;
};

// Errors are folded into text as well, so one table can mix results and failures. A string result
// keeps its quotes in the repr and so cannot be mistaken for the "error" prefix.
std::string call_repr(const CallCase& c) {
    PyResult r = py_re_call(c.name, Value(c.pattern), c.args, c.flags);
    if (!r) return "error " + py_err_debug_fmt(r.error());
    return py_repr(*r);
}

// Results checked once against CPython 3.11's re (same calls, same reprs).
TEST(ReModule, AgreesWithCPython) {
    // The numeric flags 2, 8, 16 and 64 in these tables are Python's values for re.I, re.M, re.S
    // and re.X. Positions are in characters: "b" in "éb" is at 1 although it starts at byte 2.
    // Limits are clamped, so position 10 in "abc" becomes 3 and an end of -1 becomes 0. A start
    // above the end yields None even for the empty pattern. A lookbehind may still see the
    // character before the start position.
    const std::vector<CallCase> cases = {
        {"search", R"(a$)", 0, {"a"}, "<re.Match object; span=(0, 1), match='a'>"},
        {"search", R"(a$)", 0, {"a\n"}, "<re.Match object; span=(0, 1), match='a'>"},
        {"search", R"(a$)", 0, {"a\nb"}, "None"},
        {"fullmatch", R"(a$)", 0, {"a\n"}, "None"},
        {"search", R"(a$)", 8, {"a\nb"}, "<re.Match object; span=(0, 1), match='a'>"},
        {"search", R"(a\Z)", 0, {"a\n"}, "None"},
        {"fullmatch", R"(x{,2})", 0, {"xx"}, "<re.Match object; span=(0, 2), match='xx'>"},
        {"fullmatch", R"(x{,2})", 0, {"xxx"}, "None"},
        {"search", R"([]a]+)", 0, {"b]a]"}, "<re.Match object; span=(1, 4), match=']a]'>"},
        {"search", R"([[])", 0, {"a["}, "<re.Match object; span=(1, 2), match='['>"},
        {"search", R"(^a)", 0, {"aa", I(1)}, "None"},
        {"match", R"(a)", 0, {"ba", I(1)}, "<re.Match object; span=(1, 2), match='a'>"},
        {"match", R"(a)", 0, {"ba"}, "None"},
        {"fullmatch", R"(a)", 0, {"ba", I(1)}, "<re.Match object; span=(1, 2), match='a'>"},
        {"fullmatch", R"(b)", 0, {"abc", I(1), I(2)}, "<re.Match object; span=(1, 2), match='b'>"},
        {"search", R"(b)", 0, {"éb"}, "<re.Match object; span=(1, 2), match='b'>"},
        {"search", R"()", 0, {"abc", I(10)}, "<re.Match object; span=(3, 3), match=''>"},
        {"search", R"(a)", 0, {"abc", I(0), I(-1)}, "None"},
        {"match", R"(a)", 0, {"abc", I(2), I(1)}, "None"},
        {"search", R"(a)", 0, {"abc", I(2), I(1)}, "None"},
        {"fullmatch", R"()", 0, {"abc", I(2), I(1)}, "None"},
        {"search", R"(c)", 0, {"abc", I(-5), I(99)}, "<re.Match object; span=(2, 3), match='c'>"},
        {"search", R"(b$)", 0, {"abc", I(0), I(2)}, "<re.Match object; span=(1, 2), match='b'>"},
        {"search", R"((?<=a)b)", 0, {"ab", I(1)}, "<re.Match object; span=(1, 2), match='b'>"},
        {"findall", R"(x*)", 0, {"abxd", I(1)}, "['', 'x', '', '']"},
        {"split", R"((-)|(\+))", 0, {"1-2+3"}, "['1', '-', None, '2', None, '+', '3']"},
        {"split", R"((-)|(\+))", 0, {"1-2+3", I(1)}, "['1', '-', None, '2+3']"},
        {"split", R"([;,]\s*)", 0, {"A-B 4, B-C 2"}, "['A-B 4', 'B-C 2']"},
        {"findall", R"((a)(b)?)", 0, {"ab a"}, "[('a', 'b'), ('a', '')]"},
        {"findall", R"((\d+))", 0, {"a1b22c333"}, "['1', '22', '333']"},
        {"findall", R"(é.)", 0, {"éaébé"}, "['éa', 'éb']"},
        {"findall", R"(\w+)", 0, {"ab, cd"}, "['ab', 'cd']"},
        {"findall", R"(\w+)", 0, {"ab, cd", I(1), I(5)}, "['b', 'c']"},
        {"sub", R"((a)(b))", 0, {"\\g<1>\\1", "ab"}, "'aa'"},
        {"sub", R"((a)(b))", 0, {"\\g<+1>", "ab"}, "'a'"},
        {"sub", R"((?P<x>a))", 0, {"<\\g<x>>", "bab"}, "'b<a>b'"},
        {"sub", R"(a)", 0, {"\\.", "bab"}, "'b\\\\.b'"},
        {"sub", R"(a)", 0, {"\\t\\n\\\\", "a"}, "'\\t\\n\\\\'"},
        {"sub", R"((a)|(b))", 0, {"[\\2]", "ab"}, "'[][b]'"},
        {"sub", R"(a)", 0, {"-", "aaa", I(1)}, "'-aa'"},
        {"sub", R"(a)", 0, {"-", "aaa", I(0)}, "'---'"},
        {"sub", R"(a)", 0, {"é", "bab"}, "'béb'"},
        {"sub", R"(\s+)", 0, {" ", "a  b\t\tc"}, "'a b c'"},
        {"search", R"(ABC)", 2, {"xabc"}, "<re.Match object; span=(1, 4), match='abc'>"},
        {"search", R"(a.b)", 16, {"a\nb"}, "<re.Match object; span=(0, 3), match='a\\nb'>"},
        {"search", R"(^b)", 8, {"a\nb"}, "<re.Match object; span=(2, 3), match='b'>"},
        {"search", R"((?P<first>\w+) (?P<last>\w+))", 0, {"Jane Doe"},
         "<re.Match object; span=(0, 8), match='Jane Doe'>"},
        {"fullmatch", R"(\s*([^\s\-–]+)\s*[-–]\s*([^\s\-–]+)(?:\s+([-+−]?[\d.]+(?:[eE][-+]?\d+)?))?\s*)", 0,
         {"A–B 4"}, "<re.Match object; span=(0, 5), match='A–B 4'>"},
        {"findall", R"(\|\||\+|\(|\)|(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][-+]?\d+)?|\S)", 0, {"(1.5e3||2)+x"},
         "['(', '1.5e3', '||', '2', ')', '+', 'x']"},
        {"search", R"(x{2})", 0, {"axxx"}, "<re.Match object; span=(1, 3), match='xx'>"},
        {"search", R"(x{1,2}?)", 0, {"axxx"}, "<re.Match object; span=(1, 2), match='x'>"},
        {"search", R"(\bfoo\b)", 0, {"a foo b"}, "<re.Match object; span=(2, 5), match='foo'>"},
        {"search", R"(\d+(?!px))", 0, {"12px 34em"}, "<re.Match object; span=(0, 1), match='1'>"},
        {"match", R"((a)|b)", 0, {"b"}, "<re.Match object; span=(0, 1), match='b'>"},
        {"sub", "", 0, {"-", "ab"}, "'-a-b-'"},
        {"split", "", 0, {"ab"}, "['', 'a', 'b', '']"},
    };
    // The rows are independent: a mismatch prints the function and pattern and the loop goes on.
    for (const CallCase& c : cases) EXPECT_EQ(call_repr(c), c.repr) << c.name << " " << c.pattern;
}

// Where this runtime deliberately differs from CPython 3.7+.
TEST(ReModule, RuntimeRulesThatDifferFromCPython) {
    // In the first row the empty matches at 0 and 1, the "x" and the empty match at 4 give four
    // dashes. The empty match at 3, right behind the "x", is the one left out. When a start
    // position is given, as in the findall row with 1, that match comes back as an extra empty
    // string.
    const std::vector<CallCase> cases = {
        // An empty match right after a match is skipped (CPython: '-a-b--d-').
        {"sub", "x*", 0, {"-", "abxd"}, "'-a-b-d-'"},
        {"split", "x*", 0, {"abxd"}, "['', 'a', 'b', 'd', '']"},
        {"findall", "x*", 0, {"abxd"}, "['', '', 'x', '']"},
        // "\0" is the whole match, not octal NUL.
        {"sub", "(a)(b)", 0, {"[\\0]", "xaby"}, "'x[ab]y'"},
        {"sub", "a", 0, {"\\12", "a"}, "error Other(\"re.error: invalid group reference 12\")"},
        // A trailing backslash in a template is kept.
        {"sub", "a", 0, {"x\\", "bab"}, "'bx\\\\b'"},
        // \a \f \v are control characters in a template.
        {"sub", "a", 0, {"\\a\\f\\v", "a"}, "'\\x07\\x0c\\x0b'"},
        // A negative maxsplit or count means no limit (CPython: no split, no replacement).
        {"split", R"((-)|(\+))", 0, {"1-2+3", I(-1)}, "['1', '-', None, '2', None, '+', '3']"},
        {"sub", "a", 0, {"-", "aaa", I(-1)}, "'---'"},
        // The anchored programs close their group after the pattern, so in verbose
        // mode a trailing comment swallows that ")" (CPython accepts the pattern).
        {"search", "a b # comment", 64, {"ab"}, "error Other(\"re.error: missing closing parenthesis\")"},
        {"search", "a b # comment\n", 64, {"ab"}, "<re.Match object; span=(0, 2), match='ab'>"},
        // Empty matches inside limits all count.
        {"findall", "x*", 0, {"abxd", I(1)}, "['', 'x', '', '']"},
        // Character, not byte, positions.
        {"findall", "", 0, {"é€", I(1), I(2)}, "['', '']"},
    };
    for (const CallCase& c : cases) EXPECT_EQ(call_repr(c), c.repr) << c.name << " " << c.pattern;
}

TEST(ReModule, Failures) {
    // A group reference is read as a number if it can be, otherwise as a name. That is why "-1", a
    // lone "+" and a value too large for 64 bits are reported as unknown names, while 2 and 3 are
    // invalid references. The row with the integer replacement needs a subject that matches, since
    // the replacement's kind is not looked at otherwise.
    const std::vector<CallCase> cases = {
        {"compile", "a", 256, {}, "error Unsupported(\"re flags 256\")"},
        {"compile", "a", -1, {}, "error Unsupported(\"re flags -1\")"},
        {"compile", "ab\\", 0, {}, "error Other(\"re.error: bad escape (end of pattern)\")"},
        {"match", "a", 0, {}, "error Type(\"match()\")"},
        {"findall", "a", 0, {}, "error Type(\"findall()\")"},
        {"sub", "a", 0, {"b"}, "error Type(\"sub()\")"},
        {"search", "a", 0, {I(3)}, "error Type(\"a str is required\")"},
        {"sub", "a", 0, {"b", I(3)}, "error Type(\"a str is required\")"},
        {"search", "a", 0, {"a", Value(1.0)}, "error Type(\"an integer is required\")"},
        {"search", "a", 0, {"a", Value::none()}, "error Type(\"an integer is required\")"},
        {"search", "a", 0, {"a", I(0), Value("x")}, "error Type(\"an integer is required\")"},
        {"split", "a", 0, {"a", Value::none()}, "error Type(\"an integer is required\")"},
        {"search", "a", 0, {"a", bigint_to_value(BigInt(1) << 70)}, "error Unsupported(\"an integer beyond 64 bits\")"},
        {"finditer", "a", 0, {"a"}, "error Unsupported(\"re.finditer\")"},
        {"sub", "a", 0, {I(3), "bab"}, "error Type(\"repl must be a str or a function\")"},
        {"sub", "(a)(b)", 0, {"\\3", "ab"}, "error Other(\"re.error: invalid group reference 3\")"},
        {"sub", "(a)", 0, {"\\g<2>", "a"}, "error Other(\"re.error: invalid group reference 2\")"},
        {"sub", "(a)", 0, {"\\g<1", "a"}, "error Other(\"re.error: missing >\")"},
        {"sub", "(a)", 0, {"\\g", "a"}, "error Other(\"re.error: missing >\")"},
        {"sub", "(?P<x>a)", 0, {"\\g<y>", "a"}, "error Other(\"re.error: unknown group name 'y'\")"},
        {"sub", "(a)", 0, {"\\g<-1>", "a"}, "error Other(\"re.error: unknown group name '-1'\")"},
        {"sub", "(a)", 0, {"\\g<+>", "a"}, "error Other(\"re.error: unknown group name '+'\")"},
        {"sub", "(a)", 0, {"\\g<>", "a"}, "error Other(\"re.error: unknown group name ''\")"},
        {"sub", "(a)", 0, {"\\g<99999999999999999999>", "a"},
         "error Other(\"re.error: unknown group name '99999999999999999999'\")"},
        // No room for "<" and a name: read as the empty reference.
        {"sub", "(a)", 0, {"\\g>", "a"}, "error Other(\"re.error: unknown group name ''\")"},
        {"sub", "a", 0, {"\\q", "a"}, "error Other(\"re.error: bad escape \\\\q\")"},
        {"sub", "a", 0, {"\\b", "a"}, "error Other(\"re.error: bad escape \\\\b\")"},
    };
    for (const CallCase& c : cases) EXPECT_EQ(call_repr(c), c.repr) << c.name << " " << c.pattern;
}

TEST(ReModule, EngineRefusalsAreReErrors) {
    // These patterns are refused for different reasons, and the wording after the prefix belongs
    // to the engine. Just the error kind and the "re.error: " prefix are fixed, so a change of
    // engine messages does not break the test.
    for (const char* p : {"(", "a)", "[a", "(?P<1>a)", "\\C", "a**", "[\\Z]"}) {
        PyResult r = py_re_call("compile", Value(p), {}, 0);
        ASSERT_FALSE(r.has_value()) << p;
        EXPECT_EQ(r.error().kind, PyErrKind::Other) << p;
        EXPECT_TRUE(r.error().message.starts_with("re.error: ")) << r.error().message;
    }
}

TEST(ReModule, CatastrophicBacktrackingFailsQuickly) {
    std::string subject(30, 'a');
    subject += 'b';
    auto t0 = std::chrono::steady_clock::now();
    // The anchored calls and the collecting ones must also report the failure. Returning None or a
    // partial list would look like a valid answer to a script. The time limit below covers the
    // five calls together.
    for (const char* name : {"search", "match", "fullmatch", "findall", "split"}) {
        Value args[] = {Value(subject)};
        PyResult r = py_re_call(name, Value("(a+)+$"), args, 0);
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error().kind, PyErrKind::Other);
        EXPECT_TRUE(r.error().message.starts_with("re.error: ")) << r.error().message;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(ReModule, CompileSharesThePatternOfTheCache) {
    Value a = unwrap(py_re_call("compile", Value("shared-probe"), {}, 0));
    Value b = unwrap(py_re_call("compile", Value("shared-probe"), {}, 0));
    Value c = unwrap(py_re_call("compile", Value("shared-probe"), {}, kReIgnoreCase));
    // Comparing addresses shows that the two Values refer to one pattern object rather than to
    // equal copies. Different flags give a separate object.
    EXPECT_EQ(&a.as_pattern(), &b.as_pattern());
    EXPECT_NE(&a.as_pattern(), &c.as_pattern());
    EXPECT_EQ(py_repr(a), "re.compile('shared-probe')");
    // A Pattern is used as it is, whatever the flags.
    Value d = unwrap(py_re_call("compile", a, {}, 256));
    // The flags value 256 is refused when the pattern is given as text, so success here shows that
    // flags are not examined for a compiled pattern.
    EXPECT_EQ(&d.as_pattern(), &a.as_pattern());
    Value subject[] = {Value("SHARED-PROBE")};
    // The ignore-case flag has no effect either: the pattern was compiled without it, so the
    // upper-case subject does not match.
    EXPECT_EQ(py_repr(unwrap(py_re_call("search", a, subject, kReIgnoreCase))), "None");
    PyResult bad = py_re_call("compile", I(5), {}, 0);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), PyErr::type("a str is required"));
}

// A search without a match still succeeds and yields None, so callers must pick a subject that
// matches, or check is_match(), before using as_match().
Value search(const char* pattern, const char* subject) {
    Value args[] = {Value(subject)};
    return unwrap(py_re_call("search", Value(pattern), args, 0));
}

// The Value must hold a match. Errors become text in the same form as in call_repr, so the tables
// below can list both outcomes.
std::string method_repr(const Value& m, const char* name, std::vector<Value> args) {
    PyResult r = py_match_method(m.as_match(), name, args);
    if (!r) return "error " + py_err_debug_fmt(r.error());
    return py_repr(*r);
}

TEST(ReMatchMethods, GroupsByNameAndIndex) {
    // The second alternative matches, so group "b" holds "y" while groups 1 and 3 take no part.
    // This one match thus covers both kinds of group, and the two-byte "é" before it shifts the
    // character positions to 1 and 2.
    Value m = search("(?P<a>x)|(?P<b>y)(z)?", "éy");
    ASSERT_TRUE(m.is_match());
    EXPECT_EQ(py_repr(m), "<re.Match object; span=(1, 2), match='y'>");
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* repr;
    };
    // A group that took no part gives None, or the default passed to groups and groupdict, and -1
    // for its positions. Several arguments to "group" build a tuple, and one bad argument fails
    // the whole call. A bool is refused rather than read as group 1.
    const std::vector<Case> cases = {
        {"group", {}, "'y'"},
        {"group", {I(0)}, "'y'"},
        {"group", {I(1)}, "None"},
        {"group", {Value("b")}, "'y'"},
        {"group", {I(0), I(2)}, "('y', 'y')"},
        {"group", {I(0), I(1), Value("b")}, "('y', None, 'y')"},
        {"groups", {}, "(None, 'y', None)"},
        {"groups", {Value("-")}, "('-', 'y', '-')"},
        {"groupdict", {}, "{'a': None, 'b': 'y'}"},
        {"groupdict", {I(0)}, "{'a': 0, 'b': 'y'}"},
        {"start", {}, "1"},
        {"end", {}, "2"},
        {"span", {}, "(1, 2)"},
        {"span", {Value("b")}, "(1, 2)"},
        {"span", {I(1)}, "(-1, -1)"},
        {"start", {I(3)}, "-1"},
        {"end", {Value("a")}, "-1"},
        // Bad group arguments: an unknown name, a float, a bool, out of range.
        {"group", {Value("c")}, "error Index"},
        {"group", {Value(1.0)}, "error Index"},
        {"group", {Value(true)}, "error Index"},
        {"group", {I(4)}, "error Index"},
        {"group", {I(-1)}, "error Index"},
        {"group", {I(0), I(9), Value(1.0)}, "error Index"},
        {"span", {Value::none()}, "error Index"},
        {"expand", {}, "error Unsupported(\"Match.expand\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(method_repr(m, c.name, c.args), c.repr) << c.name;
    // The free function applies the same lookup by name or number and reports an index out of
    // range as an error.
    EXPECT_EQ(py_repr(unwrap(re_match_group(m.as_match(), Value("b")))), "'y'");
    EXPECT_FALSE(re_match_group(m.as_match(), I(7)).has_value());
}

TEST(ReMatchMethods, PositionsCountCharacters) {
    Value m = search("b+", "é€bb😀");
    EXPECT_EQ(method_repr(m, "span", {}), "(2, 4)");
    EXPECT_EQ(py_repr(m), "<re.Match object; span=(2, 4), match='bb'>");
    Value args[] = {Value("é€bb😀"), I(3)};
    // The match begins at the given position 3, yet its span counts from the start of the subject,
    // giving 3 to 5 rather than 0 to 2.
    Value n = unwrap(py_re_call("match", Value("b😀"), args, 0));
    EXPECT_EQ(method_repr(n, "span", {}), "(3, 5)");
}

TEST(ReMatchMethods, MatchKeepsItsWholeSubject) {
    // Declared outside the inner block so that the match outlives the argument array. The subject
    // must remain readable afterwards, and in full, although the limits 2 and 4 confined the
    // search to "cd".
    Value m;
    {
        Value args[] = {Value("abcdef"), I(2), I(4)};
        m = unwrap(py_re_call("search", Value("c"), args, 0));
    }
    EXPECT_EQ(m.as_match().subject.as_str(), "abcdef");
    EXPECT_EQ(method_repr(m, "group", {}), "'c'");
}

TEST(ReSub, FunctionReplacement) {
    // The function returns an integer, and its text form is what gets inserted.
    Value five = new_function([](std::span<const Value>) -> PyResult { return I(5); });
    Value args[] = {five, Value("a-a")};
    EXPECT_EQ(py_repr(unwrap(py_re_call("sub", Value("a"), args, 0))), "'5-5'");

    // The function sees each match, with its groups and positions.
    Value show = new_function([](std::span<const Value> a) -> PyResult {
        // The function must receive exactly one argument, a match. Any other call returns an
        // error, which would end the substitution and fail the test at the unwrap.
        if (a.size() != 1 || !a[0].is_match()) return std::unexpected(PyErr::type("bad call"));
        PyResult span = py_match_method(a[0].as_match(), "span", {});
        if (!span) return span;
        return new_str(py_repr(*span));
    });
    Value args2[] = {show, Value("éxyx")};
    EXPECT_EQ(py_repr(unwrap(py_re_call("sub", Value("x"), args2, 0))), "'é(1, 2)y(3, 4)'");

    // Its error ends the substitution unchanged.
    Value fail = new_function([](std::span<const Value>) -> PyResult { return std::unexpected(PyErr::value("no")); });
    Value args3[] = {fail, Value("a")};
    PyResult r = py_re_call("sub", Value("a"), args3, 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), PyErr::value("no"));

    // A replacement that compiles a pattern itself.
    Value nested = new_function([](std::span<const Value> a) -> PyResult {
        // The outer substitution is still running when this function compiles and runs another
        // pattern on the same thread. A new cache entry must therefore not disturb the pattern in
        // use. The first alternative never occurs in the subject and just makes the pattern text
        // unique, while "." matches the single letter that the template wraps in angle brackets.
        PyResult g = py_match_method(a[0].as_match(), "group", {});
        if (!g) return g;
        Value inner[] = {Value("<\\g<0>>"), *g};
        return py_re_call("sub", Value("re-entrant-probe|."), inner, 0);
    });
    Value args4[] = {nested, Value("ab")};
    EXPECT_EQ(py_repr(unwrap(py_re_call("sub", Value("\\w"), args4, 0))), "'<a><b>'");
}

TEST(ReSub, ReplacementKindIsExaminedOnlyWhenAMatchOccurs) {
    Value subject = Value("xyz");
    // The same integer replacement gives a type error in the failure table, where the subject does
    // contain a match. Here nothing matches, so the subject comes back unchanged.
    Value args[] = {I(3), subject};
    Value r = unwrap(py_re_call("sub", Value("a"), args, 0));
    EXPECT_EQ(r.as_str(), "xyz");
}

}  // namespace
}  // namespace vo
