/*
 * Follows a search from the typed text to the ranked JSON hits: splitting into tokens, reducing to
 * content words, building the index, widening query words to vocabulary terms, and scoring. Most
 * tests build a tiny pack in code, so that idf values and scores can be worked out by hand; two
 * load the bundled pack. Two pieces of state outlive a call and are tested for it: the words kept
 * for texts already read, and the bounded cache of indexes that ask_index shares.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <tembro/embedded.h>

#include "search_index.h"
#include "search_rank.h"
#include "search_words.h"
#include "vo/json.h"
#include "vo/pack.h"
#include "vo/search.h"

#include "../test_pack.h"

namespace {

using namespace vo::ask;

// A token cut down to its kind and text, so that the expected tokens can be written as short
// braces. The value, the raw text and the spacing are checked in NumberValuesAndSpacing.
struct Tok {
    TokenKind kind;
    std::string text;
};

std::vector<Tok> toks(std::string_view s) {
    std::vector<Tok> out;
    for (const QuestionToken& t : tokenize_question(s)) out.push_back({t.kind, t.text});
    return out;
}

// GoogleTest compares the vectors through this operator and prints failures through PrintTo. Both
// are found by argument-dependent lookup, so they have to stay in the namespace of Tok.
bool operator==(const Tok& a, const Tok& b) { return a.kind == b.kind && a.text == b.text; }
void PrintTo(const Tok& t, std::ostream* os) { *os << int(t.kind) << ":" << t.text; }

// One-letter names keep the token tables below readable.
constexpr auto W = TokenKind::Word;
constexpr auto N = TokenKind::Number;
constexpr auto G = TokenKind::Group;
constexpr auto S = TokenKind::Symbol;

struct TokenCase {
    const char* text;
    std::vector<Tok> tokens;
};

TEST(QuestionWords, Tokens) {
    // A number counts as one only when nothing unreadable is attached: "5-3", "10k" and "1.2.3"
    // each stay a single symbol, so no part of them is taken for a value. Parentheses form a group
    // only around a list of two or more plain numbers, and the group's text gets even spacing:
    // "(1,2 ,3)" becomes "(1, 2, 3)", while "(2)" falls apart into three tokens. Square brackets
    // keep their text as written, but an unclosed one forms no group.
    const std::vector<TokenCase> cases = {
        {"", {}},
        {"   ", {}},
        {"A 3 kg object", {{W, "a"}, {N, "3"}, {W, "kg"}, {W, "object"}}},
        {"x=-3", {{W, "x"}, {S, "="}, {N, "-3"}}},
        {"5-3", {{S, "5-3"}}},
        {"a -3", {{W, "a"}, {N, "-3"}}},
        {"10k", {{S, "10k"}}},
        {"R1", {{W, "r1"}}},
        {"1.5e-3 s", {{N, "1.5e-3"}, {W, "s"}}},
        {"1.5e-3s", {{S, "1.5e-3"}, {W, "s"}}},
        {"3e5x", {{S, "3e5x"}}},
        {"3e", {{S, "3e"}}},
        {"1E5", {{N, "1e5"}}},
        {".5", {{N, ".5"}}},
        {"5.", {{N, "5"}, {S, "."}}},
        {"1.2.3", {{S, "1.2.3"}}},
        {"(1, 2, 3)", {{G, "(1, 2, 3)"}}},
        {"(1,2 ,3)", {{G, "(1, 2, 3)"}}},
        {"(2)", {{S, "("}, {N, "2"}, {S, ")"}}},
        {"()", {{S, "("}, {S, ")"}}},
        {"(1,,2)", {{S, "(1,,2"}, {S, ")"}}},
        {"(1, x)", {{S, "(1"}, {S, ","}, {W, "x"}, {S, ")"}}},
        {"(1-2, 3)", {{S, "(1-2"}, {S, ","}, {N, "3"}, {S, ")"}}},
        {"[1, 2; 3 4]", {{G, "[1, 2; 3 4]"}}},
        {"[[1],[2]]", {{G, "[[1],[2]]"}}},
        {"[1, 2", {{S, "[1"}, {S, ","}, {N, "2"}}},
        // A bound is no value: the number is left unread, with its sign.
        {"\u2264 5", {{S, "\u2264 5"}}},
        {"4 \u00d7 2", {{N, "4"}, {S, "*"}, {N, "2"}}},
        {"\u22125", {{N, "-5"}}},
        {"\u03a9", {{W, "\u03c9"}}},
        {"op-amp", {{W, "op-amp"}}},
        {"x-1", {{W, "x"}, {S, "-"}, {N, "1"}}},
        {"What\u2019s", {{W, "what's"}}},
        {"m\u00b2", {{W, "m\u00b2"}}},
        {"20\u00b0C?", {{N, "20"}, {S, "\u00b0"}, {W, "c"}, {S, "?"}}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(toks(c.text), c.tokens) << c.text;
}

// A minus sign in any of its printed forms, or set apart by a blank right
// after "=", ":", "of", "is" or "equals", is its number's sign; a dash
// anywhere else stays a symbol, so that no range becomes a negative value.
TEST(QuestionWords, ASignSetApartIsReadOnlyAfterALink) {
    // The first ten cases join the sign to the number, also across a no-break blank. The others
    // keep it apart: between two values, after a comma, at the start of the text, or with no
    // number behind it.
    const std::vector<TokenCase> cases = {
        {"x = - 5", {{W, "x"}, {S, "="}, {N, "-5"}}},
        {"x =\u2212 5", {{W, "x"}, {S, "="}, {N, "-5"}}},
        {"x: +  .5", {{W, "x"}, {S, ":"}, {N, "+.5"}}},
        {"offset of \u2013 2.5 V", {{W, "offset"}, {W, "of"}, {N, "-2.5"}, {W, "v"}}},
        {"Vin is \u2014 3", {{W, "vin"}, {W, "is"}, {N, "-3"}}},
        {"x equals - 1e-3", {{W, "x"}, {W, "equals"}, {N, "-1e-3"}}},
        {"\u20125", {{N, "-5"}}},
        {"\uFE635", {{N, "-5"}}},
        {"\uFF0D5", {{N, "-5"}}},
        {"= \u2212\u00A05", {{S, "="}, {N, "-5"}}},
        {"10 - 20", {{N, "10"}, {S, "-"}, {N, "20"}}},
        {"10 \u2013 20", {{N, "10"}, {S, "-"}, {N, "20"}}},
        {"R1 - 10", {{W, "r1"}, {S, "-"}, {N, "10"}}},
        {"x, - 2", {{W, "x"}, {S, ","}, {S, "-"}, {N, "2"}}},
        {"x = - y", {{W, "x"}, {S, "="}, {S, "-"}, {W, "y"}}},
        {"x = -", {{W, "x"}, {S, "="}, {S, "-"}}},
        {"- 5", {{S, "-"}, {N, "5"}}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(toks(c.text), c.tokens) << c.text;
    // The numeric value carries the sign too, not only the text; the number is the third token,
    // after "x" and "=".
    EXPECT_EQ(tokenize_question("x = - 0.25")[2].value, -0.25);
}

TEST(QuestionWords, NumberValuesAndSpacing) {
    const auto t = tokenize_question("A 3 kg object");
    // The first token has nothing before it and still counts as spaced, so the start of the text
    // acts like a blank.
    for (const auto& token : t) EXPECT_TRUE(token.space_before) << token.text;
    EXPECT_EQ(t[1].value, 3.0);
    // A word has no value, which is marked by NaN. NaN is unequal even to itself, so it has to be
    // tested with isnan.
    EXPECT_TRUE(std::isnan(t[0].value));

    const auto k = tokenize_question("10kV");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_TRUE(k[0].space_before);
    // The missing blank is recorded, which lets a unit attached to its number be told from a word
    // that stands apart.
    EXPECT_FALSE(k[1].space_before);

    EXPECT_EQ(tokenize_question(".5")[0].value, 0.5);
    EXPECT_EQ(tokenize_question("x=-3")[2].value, -3.0);
    // A number too large for a double is still a token and becomes infinity, so code that uses the
    // value has to expect one that is not finite.
    EXPECT_TRUE(std::isinf(tokenize_question("1e999")[0].value));
    // The raw text keeps its letter case; the text does not.
    EXPECT_EQ(tokenize_question("1E5")[0].raw, "1E5");
}

TEST(QuestionWords, LongTextsAreCut) {
    // Replacing nothing by nothing leaves the 2000 blanks as they are, and blanks alone give no
    // token.
    EXPECT_EQ(tokenize_question(std::string(1000 * 2, ' ').replace(0, 0, "")).size(), 0u);
    std::string letters;
    for (int i = 0; i < 1000; ++i) letters += "a ";
    // The text has 1000 words in exactly 2000 characters, so it is the limit of 400 tokens that
    // cuts here, not the length.
    EXPECT_EQ(tokenize_question(letters).size(), 400u);
    // 2500 characters are read as their first 2000: 1000 single digits and blanks.
    std::string digits;
    for (int i = 0; i < 1250; ++i) digits += "7 ";
    EXPECT_EQ(tokenize_question(digits).size(), 400u);
    // With 1999 blanks in front, "a" is the 2000th character and "b" the first one dropped. The
    // cut falls inside a word and leaves its first part as a token.
    std::string tail(1999, ' ');
    EXPECT_EQ(tokenize_question(tail + "ab").size(), 1u);
    EXPECT_EQ(tokenize_question(tail + "ab")[0].text, "a");
}

TEST(QuestionWords, ContentWords) {
    using V = std::vector<std::string>;
    EXPECT_EQ(content_words(""), V{});
    // A hyphenated word is given whole and then in pieces, so it can match a text that writes it
    // either way. Stop words such as "what's" and "the" drop out.
    EXPECT_EQ(content_words("What's the op-amp gain?"), (V{"op-amp", "op", "amp", "gain"}));
    // The stop word "by" is dropped from the pieces as well, but the repeated "step" stays: the
    // list keeps duplicates.
    EXPECT_EQ(content_words("step-by-step"), (V{"step-by-step", "step", "step"}));
    EXPECT_EQ(content_words("rc filter"), (V{"rc", "filter"}));
    // The ending rule turns "ies" into "y" without knowing the word, hence "sery". That does no
    // harm as long as the texts and the questions go through the same rule.
    EXPECT_EQ(content_words("Batteries in series"), (V{"battery", "sery"}));
}

// The words of a text are kept once read; they stay those of that text after
// more texts than are kept have been read since, and another thread reads
// the same.
TEST(QuestionWords, ContentWordsStayTheTextsOwnAfterManyTexts) {
    using V = std::vector<std::string>;
    const V gain{"op-amp", "op", "amp", "gain"};
    EXPECT_EQ(content_words("What's the op-amp gain?"), gain);
    for (int n = 0; n < 10000; ++n) {
        // A word of its own per text, in letters that no ending rule strips.
        std::string word = "zq";
        // Writes n in base 16 with the letters a to p, lowest digit first: 16 gives "zqab", and 0
        // leaves "zq". Different n give different words, so no two texts of the loop are equal.
        for (int k = n; k > 0; k /= 16) word += static_cast<char>('a' + k % 16);
        ASSERT_EQ(content_words("the " + word + " gain"), (V{word, "gain"})) << n;
        // The same text again at once, so that the answer for a text just read is compared with
        // the same expected words.
        ASSERT_EQ(content_words("the " + word + " gain"), (V{word, "gain"})) << n;
    }
    EXPECT_EQ(content_words("What's the op-amp gain?"), gain);
    V other;
    // Joining right away makes the thread finish writing before the result is read, and keeps the
    // captured variable alive for as long as the thread runs.
    std::thread([&] { other = content_words("What's the op-amp gain?"); }).join();
    EXPECT_EQ(other, gain);
}

TEST(QuestionWords, Normalize) {
    // The plural rules have to spare words that merely end in s, such as "gas", "axis" and "loss".
    // Short words lose only the s, so "ties" gives "tie", where "batteries" gives "battery". The
    // micro sign U+00B5 and the Greek letter U+03BC look alike and must both become "mu". Capital
    // delta is spelled out, but capital sigma stays as it is.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"times", "times"},   {"lies", "lie"},       {"gas", "gas"},       {"\u00b5", "mu"},
        {"\u03bc", "mu"},     {"\u03a3", "\u03a3"}, {"\u03c3", "sigma"}, {"\u0394", "delta"},
        {"\u03c9", "omega"},  {"batteries", "battery"}, {"frequencies", "frequency"}, {"series", "sery"},
        {"ohms", "ohm"},      {"volts", "volt"},     {"ties", "tie"},      {"loss", "loss"},
        {"plus", "plus"},     {"axis", "axis"},      {"bus", "bus"},       {"ohm", "ohm"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_word(in), out) << in;
}

TEST(QuestionWords, StopWordsAndPrefixes) {
    // All 110 entries in table order, "what's" beside "whats".
    const std::string table =
        "a, an, the, of, in, on, at, to, for, and, or, is, are, was, were, be, been, by, with, from, as, that, "
        "this, these, those, it, its, what, which, who, whom, find, compute, calculate, determine, given, give, "
        "using, use, how, does, do, if, when, where, there, then, than, into, per, has, have, had, will, would, "
        "can, could, should, must, we, you, your, our, i, me, my, they, their, he, she, his, her, them, so, such, "
        "each, any, all, some, about, after, before, over, under, between, through, during, out, up, down, off, "
        "not, no, only, also, very, just, please, evaluate, obtain, get, whats, what's, let, suppose, assume, "
        "consider, value, result, answer";
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < table.size();) {
        // After the last entry find returns npos, which min turns into the end of the table. The
        // step of two then moves past the end and stops the loop.
        const std::size_t end = std::min(table.find(", ", at), table.size());
        entries.push_back(table.substr(at, end - at));
        at = end + 2;
    }
    // Guards the table itself: a lost comma would merge two entries, and the checks below would
    // then test the wrong words.
    ASSERT_EQ(entries.size(), 110u);
    for (const std::string& w : entries) {
        EXPECT_TRUE(is_stop_word(w)) << w;
        // One extra letter on either side must be enough to miss, which rules out a match by
        // prefix or by suffix.
        EXPECT_FALSE(is_stop_word("x" + w)) << w;
        EXPECT_FALSE(is_stop_word(w + "x")) << w;
    }
    // The lookup takes the word exactly as given: "The" and "A" miss because of their capitals and
    // "value " because of its blank, so callers have to pass lower-case, trimmed words.
    for (const char* w : {"", " ", "energy", "The", "A", "what s", "answers", "value ", "t", "wha"})
        EXPECT_FALSE(is_stop_word(w)) << w;
    // The count is in characters, not bytes: the omega takes two bytes in UTF-8, so these two
    // characters are three bytes long.
    EXPECT_EQ(first_chars("\u03a9abc", 2), "\u03a9a");
    EXPECT_EQ(first_chars("ab", 5), "ab");
    EXPECT_EQ(first_char_list("\u03a9ab", 2), (std::vector<char32_t>{0x3A9, 'a'}));
    WordSet set;
    // The result says whether the word was there already, the reverse of the flag that the insert
    // of a standard set returns.
    EXPECT_FALSE(word_set_insert(set, "x"));
    EXPECT_TRUE(word_set_insert(set, "x"));
}

// ------------------------------------------------------------ orderings

TEST(Ordering, ScoreThenKey) {
    struct Case {
        float sa;
        const char* ka;
        float sb;
        const char* kb;
        bool a_first;
    };
    // Equal scores fall back to the byte order of the keys: capitals and digits come before the
    // underscore, and that before small letters, so "a_b" precedes "ab" and "Vout" precedes
    // "gain". The smallest float step above 1 already outranks the key. In the last case 0 and -0
    // are equal and so are the keys; the answer must be false, since sorting needs a strict order.
    const std::vector<Case> cases = {
        {1.0f, "dc_motor", 1.0f, "dc_node_voltages", true},
        {1.0f, "boolean_equivalence", 1.0f, "boolean_evaluate", true},
        {1.0f, "rc_filter", 1.0f, "rectangular_to_polar", true},
        {1.0f, "twos_complement_decode", 1.0f, "twos_complement_encode", true},
        {1.0f, "a_b", 1.0f, "ab", true},
        {1.0f, "bode", 1.0f, "bode_point", true},
        {1.0f, "Vout", 1.0f, "gain", true},
        {1.0f, "x2", 1.0f, "xa", true},
        {1.25f, "a", 1.5f, "z", false},
        {1.5f, "z", 1.25f, "a", true},
        {std::nextafter(1.0f, 2.0f), "z", 1.0f, "a", true},
        {0.0f, "a", -0.0f, "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(score_then_key(c.sa, c.ka, c.sb, c.kb), c.a_first) << c.ka << " " << c.kb;
}

// ------------------------------------------------------------ index

std::string quoted(std::string_view text) { return vo::Json::string(std::string(text)).dump(); }

// A capability's object in a test pack; `more` adds members, each led by a comma.
std::string cap(std::string_view key, std::string_view name, std::string_view topic, std::string_view method,
                std::string_view more = "") {
    // The four named texts are escaped by quoted, but `more` goes in as it stands, so it has to be
    // valid JSON that begins with a comma.
    return "{\"key\": " + quoted(key) + ", \"name\": " + quoted(name) + ", \"topic\": " + quoted(topic) +
           ", \"method\": " + quoted(method) + std::string(more) + "}";
}

// A test engine of these capabilities and relations.
vo::Engine engine_of(const std::vector<std::string>& procedures, const std::vector<std::string>& relations = {}) {
    // Puts the comma before each item but the first, so an empty list leaves valid empty brackets.
    const auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
        return out;
    };
    return vo::testing::load_test_pack(R"({"model": "test", "version": "1", "kinds": {}, "relations": [)" +
                                       list(relations) + R"(], "procedures": [)" + list(procedures) + "]}");
}

vo::Engine two_engine() {
    // "motor", "dc", "rc" and "filter" each belong to one of the two capabilities, which gives
    // them an idf of ln(2 / 1 + 1) = ln 3, about 1.0986. The scores expected further down rest on
    // this.
    return engine_of({cap("rc_filter", "RC filter", "ac_circuits", "first-order low-pass"),
                      cap("dc_motor", "DC motor", "dc_circuits", "back emf")});
}

TEST(ReadingIndex, EntriesAndTermSets) {
    // The third procedure has an empty topic, and neither it nor the second declares inputs; the
    // checks on "other" and on the empty signature need both.
    const vo::Engine e = engine_of(
        {cap("rc_filter", "RC filter", "ac_circuits", "first-order low-pass",
             R"(, "inputs": [{"symbol": "Vin", "kind": "voltage", "meaning": "input voltage"}])"),
         cap("dc_motor", "DC motor", "dc_circuits", "back emf"), cap("misc", "Misc", "", "m")});
    const AskIndex index = build_ask_index(e);
    ASSERT_EQ(index.entries.size(), 3u);
    const IndexEntry& rc = index.entries[0];
    EXPECT_EQ(rc.topic, "ac circuits");
    EXPECT_EQ(rc.kind, "procedure");
    // Term sets are read by position here, so their number and order matter: the first three weigh
    // 4, 3.5 and 3. A relation has six sets, as the next test shows.
    ASSERT_EQ(rc.terms.size(), 7u);
    EXPECT_EQ(rc.terms[1].weight, 3.5f);
    EXPECT_TRUE(rc.terms[1].words.contains("rc") && rc.terms[1].words.contains("filter"));
    EXPECT_EQ(rc.terms[0].weight, 4.0f);
    // No keywords: the set is there all the same, empty.
    EXPECT_EQ(rc.terms[2].weight, 3.0f);
    EXPECT_TRUE(rc.terms[2].words.empty());
    EXPECT_EQ(index.entries[2].topic, "other");
    // Symbols are stored in lower case; "Vin" is found only as "vin".
    EXPECT_TRUE(index.input_symbols.contains("vin"));
    // An input without a type counts as a number.
    const InputSignature req{{"number", "voltage"}};
    ASSERT_TRUE(index.signatures.contains(req));
    EXPECT_EQ(index.signatures.at(req), std::vector<std::string>{"rc_filter"});
    // Procedures without required inputs share the empty signature.
    EXPECT_EQ(index.signatures.at(InputSignature{}), (std::vector<std::string>{"dc_motor", "misc"}));
    const InputSignature all{{"*", "all"}};
    // The two procedures without inputs are listed under this marker signature too, while
    // rc_filter, which has an input, is not.
    EXPECT_EQ(index.signatures.at(all), (std::vector<std::string>{"dc_motor", "misc"}));
}

TEST(ReadingIndex, RelationEntries) {
    const vo::Engine e = engine_of({}, {R"({"key": "ohms_law", "name": "Ohm's law", "equation": "V = I R",
        "order": ["V"], "symbols": {"V": {"kind": "voltage", "desc": "voltage across"}},
        "forms": {}, "residual_terms": [], "residual_bounded": []})"});
    const AskIndex index = build_ask_index(e);
    ASSERT_EQ(index.entries.size(), 1u);
    // A relation states no topic of its own and is filed under "formulas"; its equation is kept
    // among the texts.
    EXPECT_EQ(index.entries[0].topic, "formulas");
    EXPECT_EQ(index.entries[0].kind, "formula");
    EXPECT_EQ(index.entries[0].terms.size(), 6u);
    EXPECT_EQ(index.entries[0].texts, std::vector<std::string>{"V = I R"});
    EXPECT_TRUE(index.input_symbols.contains("v"));
}

TEST(ReadingIndex, InverseDocumentFrequency) {
    // 64 capabilities: "common" in all, "half" in 32, "lone" in one only.
    std::vector<std::string> procedures;
    for (int i = 0; i < 64; ++i) {
        std::string name = "common";
        if (i < 32) name += " half";
        // "lone" stands twice in this name and once more in the question of the same capability,
        // yet it must count as found in one capability.
        if (i == 0) name += " lone lone";
        // One capability counts once.
        procedures.push_back(
            cap(std::string("k").append(std::to_string(i)), name, "", "", i == 0 ? R"(, "questions": ["lone common"])" : ""));
    }
    const vo::Engine e = engine_of(procedures);
    const AskIndex index = build_ask_index(e);
    // The idf is ln(64 / n + 1) for a word found in n capabilities: ln 2 for "common" in all 64,
    // ln 65 for "lone" in one, and ln 3 for "half" in 32.
    EXPECT_NEAR(index.idf.at("common"), 0.6931f, 5e-5);
    EXPECT_NEAR(index.idf.at("lone"), 4.1744f, 5e-5);
    EXPECT_NEAR(index.idf.at("half"), 1.0986f, 5e-5);
    // The doubled "lone" is listed once, so the sum below counts its idf once: 0.6931 + 1.0986 +
    // 4.1744, about 5.966.
    EXPECT_EQ(index.name_terms[0].words, (std::vector<std::string>{"common", "half", "lone"}));
    EXPECT_FLOAT_EQ(index.name_terms[0].idf_sum, index.idf.at("common") + index.idf.at("half") + index.idf.at("lone"));
}

TEST(ReadingIndex, EmptyEngine) {
    const vo::Engine empty = engine_of({});
    // With no entries there is nothing to divide by or to rank; the index is still built, and a
    // search gives an empty JSON list instead of failing.
    const AskIndex index = build_ask_index(empty);
    EXPECT_TRUE(index.entries.empty());
    EXPECT_TRUE(index.vocabulary.empty());
    EXPECT_TRUE(index.idf.empty());
    EXPECT_TRUE(index.signatures.empty());
    EXPECT_EQ(vo::search_capabilities(empty, "energy", 5), "[]");
}

TEST(ReadingIndex, SharedAndBounded) {
    const vo::Engine e = two_engine();
    const SharedIndex a = ask_index(e);
    const SharedIndex b = ask_index(e);
    // The second call has to hand out the very same index, not an equal one built anew, hence the
    // comparison of addresses.
    EXPECT_EQ(a.get(), b.get());
    // A full cache of other engines pushes out whatever came before, so the
    // next index of e is the newest; 63 more keep it, the 64th pushes it out.
    std::vector<vo::Engine> fill(kIndexCacheSize, two_engine());
    for (const vo::Engine& other : fill) (void)ask_index(other);
    const SharedIndex c = ask_index(e);
    EXPECT_NE(c.get(), a.get());
    std::vector<vo::Engine> others(kIndexCacheSize, two_engine());
    for (std::size_t i = 0; i + 1 < kIndexCacheSize; ++i) (void)ask_index(others[i]);
    // This lookup finds the index but must not renew it. The next new engine still pushes it out,
    // so places are given up in the order they were filled, not by last use.
    EXPECT_EQ(ask_index(e).get(), c.get());
    (void)ask_index(others.back());
    EXPECT_NE(ask_index(e).get(), c.get());
}

// ------------------------------------------------------------ matching and ranking

TEST(Search, ExpandQueryWord) {
    const std::vector<std::string> vocab = {"ac", "acid", "energy", "energize", "gain", "gained", "lo",
                                            "low", "lowpass", "main", "resistance", "resistor", "the", "there"};
    using T = std::vector<std::pair<std::string, float>>;
    // Turns the terms into plain pairs, which can be compared and printed. The flag tells whether
    // the word is still open, that is, perhaps not typed to its end.
    auto run = [&](std::string_view w, bool open) {
        T out;
        for (const WeightedTerm& t : expand_query_word(vocab, w, open)) out.emplace_back(t.term, t.weight);
        return out;
    };
    EXPECT_EQ(run("a", true), T{});
    // A closed two-letter word matches only itself; the open one also takes words that begin with
    // it, at 0.85.
    EXPECT_EQ(run("ac", false), (T{{"ac", 1.0f}}));
    EXPECT_EQ(run("ac", true), (T{{"ac", 1.0f}, {"acid", 0.85f}}));
    // From three letters on a closed word takes longer words too, but at 0.7, below the 0.85 of an
    // open one.
    EXPECT_EQ(run("low", false), (T{{"low", 1.0f}, {"lowpass", 0.7f}}));
    // A 3-letter word never matches by edit distance ("lo" is one edit away).
    EXPECT_EQ(run("the", true), (T{{"the", 1.0f}, {"there", 0.85f}}));
    // All three ways of matching in one list: the word itself at 1, a longer word at 0.7, and
    // "main", one letter away, at 0.65.
    EXPECT_EQ(run("gain", false), (T{{"gain", 1.0f}, {"gained", 0.7f}, {"main", 0.65f}}));
    EXPECT_EQ(run("gaim", false), (T{{"gain", 0.65f}}));
    EXPECT_EQ(run("gaine", false), (T{{"gained", 0.7f}, {"gain", 0.65f}}));
    EXPECT_EQ(run("gamm", false), T{});  // two edits from "gain"
    EXPECT_EQ(run("resistence", false), (T{{"resistance", 0.65f}}));
    // Two letters differ from "resistance", which a long word may have at a weight of 0.5; the
    // four letters of "gamm" allow only one edit.
    EXPECT_EQ(run("resistonse", false), (T{{"resistance", 0.5f}}));
    EXPECT_EQ(run("energyy", true), (T{{"energy", 0.65f}}));
}

TEST(Search, TermListsAreCutAt40) {
    std::vector<std::string> vocab;
    for (int i = 0; i < 60; ++i) vocab.push_back("volt" + std::to_string(100 + i));
    // All 60 words, volt100 to volt159, begin with the query and weigh the same, so the cut keeps
    // the first 40 and ends at volt139.
    const TermList terms = expand_query_word(vocab, "volt", true);
    ASSERT_EQ(terms.size(), 40u);
    EXPECT_EQ(terms.front().term, "volt100");
    EXPECT_EQ(terms.back().term, "volt139");
}

TEST(Search, HitsWithScoresAndSnippets) {
    const vo::Engine e = two_engine();
    // motor: name 4 x 1 x ln 3, all name words named exactly adds 4 x ln3 / (2 ln3) = 2,
    // the name-word bonus 3 x 1 / 2, and "motor" is part of the name: 3.
    EXPECT_EQ(vo::search_capabilities(e, "motor", 60),
              R"([{"key":"dc_motor","name":"DC motor","kind":"procedure","topic":"dc circuits","score":10.894,)"
              R"("snippet":"back emf"}])");
    // The key written with blanks gains 10, in any letter case.
    const auto hits = vo::parse_json(vo::search_capabilities(e, "DC Motor", 60));
    ASSERT_TRUE(hits.has_value());
    ASSERT_EQ(hits->as_array().size(), 1u);
    // "dc" and "motor" give 4 x ln 3 each, 8.789 together. Both name words named exactly add 4,
    // the name-word bonus is 3 x 2 / 2 = 3, and the key adds 10, which makes 25.789. The 3 for
    // being part of the name is not added on top of the 10.
    EXPECT_EQ(hits->as_array()[0].find("score")->number_text(), "25.789");
}

TEST(Search, EmptyAndStopWordQueries) {
    const vo::Engine e = two_engine();
    EXPECT_EQ(vo::search_capabilities(e, "", 60), "[]");
    EXPECT_EQ(vo::search_capabilities(e, "   ", 60), "[]");
    // The final blank closes "the", so it is dropped as a stop word like the others and nothing is
    // left to search for.
    EXPECT_EQ(vo::search_capabilities(e, "what is the ", 60), "[]");
    const SharedIndex index = ask_index(e);
    // Without the final blank "the" is searched as the open last word.
    const auto lists = search_terms(*index, "what is the");
    ASSERT_EQ(lists.size(), 1u);
}

TEST(Search, HyphenatedWords) {
    const vo::Engine e = two_engine();
    const SharedIndex index = ask_index(e);
    // One list for the whole word and one for each piece.
    EXPECT_EQ(search_terms(*index, "low-pass ").size(), 3u);
    // The one-letter piece "x" gets no list, which leaves the whole word and "ray".
    EXPECT_EQ(search_terms(*index, "x-ray ").size(), 2u);
    // The hyphenated method sentence is found through its pieces.
    const auto hits = vo::parse_json(vo::search_capabilities(e, "low-pass", 60));
    ASSERT_TRUE(hits && hits->as_array().size() == 1);
    EXPECT_EQ(hits->as_array()[0].find("key")->as_string(), "rc_filter");
    EXPECT_EQ(hits->as_array()[0].find("snippet")->as_string(), "first-order low-pass");
}

TEST(Search, SnippetIsCutAt160Characters) {
    // Questions of 160 and 161 characters.
    const vo::Engine e =
        engine_of({cap("exact", "Exact", "", "", R"(, "questions": ["widget )" + std::string(153, 'x') + "\"]"),
                   cap("over", "Over", "", "", R"(, "questions": ["widget )" + std::string(154, 'y') + "\"]")});
    const auto hits = vo::parse_json(vo::search_capabilities(e, "widget ", 60));
    ASSERT_TRUE(hits && hits->as_array().size() == 2);
    for (const vo::Json& hit : hits->as_array()) {
        const std::string& snippet = hit.find("snippet")->as_string();
        // The hits are told apart by key, so the test does not depend on which of the two comes
        // first.
        if (hit.find("key")->as_string() == "exact")
            EXPECT_EQ(snippet, "widget " + std::string(153, 'x'));
        else
            EXPECT_EQ(snippet, "widget " + std::string(153, 'y') + "\u2026");
    }
}

TEST(Search, EqualScoresComeOutByKey) {
    std::vector<std::string> procedures;
    // The names differ only in a word the query does not contain, so the three scores are equal.
    // The pack order zeta, alpha, mid differs from the key order on purpose.
    for (const char* key : {"zeta", "alpha", "mid"}) procedures.push_back(cap(key, std::string("Widget ") + key, "", ""));
    const vo::Engine e = engine_of(procedures);
    // The limit of two must apply after sorting: cutting first would keep zeta, the first in the
    // pack.
    const auto hits = vo::parse_json(vo::search_capabilities(e, "widget ", 2));
    ASSERT_TRUE(hits && hits->as_array().size() == 2);
    EXPECT_EQ(hits->as_array()[0].find("key")->as_string(), "alpha");
    EXPECT_EQ(hits->as_array()[1].find("key")->as_string(), "mid");
}

TEST(Search, EnergyInTheBundledPack) {
    const auto engine = vo::load_pack(tembro::embedded_text("pack.json"));
    ASSERT_TRUE(engine.has_value());
    const auto hits = vo::parse_json(vo::search_capabilities(*engine, "energy", 1));
    ASSERT_TRUE(hits && hits->is_array());
    // Only the limit is checked, not which capability wins, so the test holds when the contents of
    // the bundled pack change.
    EXPECT_EQ(hits->as_array().size(), 1u);
}

// Ranking reads each word's capabilities from the index's postings; every total
// is the one the definition gives: per query word, the best product of a term
// set's weight, the term's weight and its idf over all sets and terms, summed
// over the query words in order, all in 32-bit floats.
TEST(Search, TotalsByPostingsAreTheDefinedOnes) {
    const auto engine = vo::load_pack(tembro::embedded_text("pack.json"));
    ASSERT_TRUE(engine.has_value());
    const AskIndex index = build_ask_index(*engine);
    // The queries mix whole words, an unfinished last word, a misspelling, hyphens, an apostrophe
    // and a number, so that lists of different lengths and weights are added up.
    for (std::string_view query : {"energy", "re", "voltage divi", "resistance in parallel", "gaim", "rc low pass",
                                   "phase margin of the loop", "two's complement", "zzz", "op-amp gain of 10"}) {
        const std::vector<TermList> lists = search_terms(index, query);
        std::vector<RankedCapability> expected;
        for (std::size_t e = 0; e < index.entries.size(); ++e) {
            float total = 0.0f;
            for (const TermList& list : lists) {
                // A word found in several term sets counts once, with its best product, and is not
                // summed over the sets.
                float best = 0.0f;
                for (const TermSet& set : index.entries[e].terms)
                    for (const WeightedTerm& term : list)
                        if (set.words.contains(term.term))
                            best = std::max(best, set.weight * term.weight * index.idf_of(term.term));
                total += best;
            }
            // Capabilities that no query word reaches are left out. The rest stand in index order,
            // and term_totals has to return them in that order too.
            if (total > 0.0f) expected.push_back({e, total});
        }
        const std::vector<RankedCapability> got = term_totals(index, lists);
        // Stops on a different length, since the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), expected.size()) << query;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].entry, expected[i].entry) << query;
            // The scores are compared exactly, so term_totals has to multiply and add in the same
            // order as the loops above; another order could round differently in 32 bits.
            EXPECT_EQ(got[i].score, expected[i].score) << query;
        }
    }
}

}  // namespace
