/*
 * Checks how a typed question becomes a JSON answer, comparing outcomes, messages and member order
 * as exact text. Some tests send the text through vo::ask_question and so cover the whole path.
 * Others enter further along: they hand made-up Reading values to decide_readings, which picks,
 * rejects or offers readings, or to build_ask_answer, which turns one reading into the reply. A
 * reading with needs, unplaced values or doubts must stop at NEEDS_INPUT, while a complete one
 * carries the engine's own answer. The engines are shared between tests and must outlive them,
 * because the index cache is keyed on an engine's address.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ask_answer.h"
#include "search_index.h"
#include "search_rank.h"
#include "search_words.h"
#include "shipped_pack.h"
#include "vo/ask.h"
#include "vo/json.h"
#include "vo/pack.h"

#include "../test_pack.h"

namespace {

using namespace vo::ask;

// Returns the member names in the order the object yields them. Tests compare this list with a
// literal one, so moving a member in the reply fails them just as adding or dropping one does.
std::vector<std::string> keys_of(const vo::Json& result) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : result.as_object()) keys.push_back(k);
    return keys;
}

TEST(AskEntry, LengthLimitsCountCharacters) {
    // 2001 is the first length refused; 2000 passes further down. The whole dump is compared here,
    // so the refusal is also fixed to carry a null capability, empty inputs and a null target, in
    // that order.
    const vo::Json long_one = vo::ask_question(pack_engine(), std::string(2001, 'a'));
    EXPECT_EQ(long_one.dump(),
              R"({"outcome":"INVALID_INPUT","capability":null,"inputs":{},"target":null,)"
              R"("message":"The question is longer than 2000 characters."})");
    // 2000 characters of two bytes each are still read.
    std::string wide;
    // Each of these characters takes two bytes in UTF-8, so the text ends up 4000 bytes long. A
    // limit that counted bytes would refuse it.
    for (int i = 0; i < 2000; ++i) wide += "é";
    // field gives a member as JSON text, so an expected string needs its own escaped quotes. This
    // matters most in the EXPECT_NE checks: without the quotes the two texts could never be equal
    // and the check would pass whatever the message said.
    EXPECT_NE(field(vo::ask_question(pack_engine(), wide), "message"),
              "\"The question is longer than 2000 characters.\"");
    EXPECT_NE(field(vo::ask_question(pack_engine(), std::string(2000, 'a')), "message"),
              "\"The question is longer than 2000 characters.\"");

    // A second limit is independent of the character count. 400 times "x " is only 800 characters,
    // far below 2000, yet it is refused because of its 400 separate words; 399 of them are still
    // read.
    std::string many;
    for (int i = 0; i < 400; ++i) many += "x ";
    EXPECT_EQ(field(vo::ask_question(pack_engine(), many), "message"), "\"The question is too long to read.\"");
    std::string fewer;
    for (int i = 0; i < 399; ++i) fewer += "x ";
    EXPECT_NE(field(vo::ask_question(pack_engine(), fewer), "message"), "\"The question is too long to read.\"");
}

TEST(AskEntry, NothingToRead) {
    // The views point at string literals, which live as long as the program, so the table may hold
    // them without copying.
    struct Case { std::string_view question, outcome, message; };
    const std::vector<Case> cases = {
        {"", "UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples."},
        {"   \t ", "UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples."},
        {"What is the of it?", "UNRECOGNIZED_FORMAT",
         "No capability of this model matches these words. Search the capabilities or use one of the documented "
         "examples."},
    };
    // All three questions end in the same outcome, but the message separates having typed nothing
    // from having typed words that match no capability. The reply has exactly five members, so
    // neither alternatives nor a reading is offered.
    for (const Case& c : cases) {
        const vo::Json r = vo::ask_question(pack_engine(), c.question);
        EXPECT_EQ(field(r, "outcome"), "\"" + std::string(c.outcome) + "\"") << c.question;
        EXPECT_EQ(field(r, "message"), "\"" + std::string(c.message) + "\"") << c.question;
        EXPECT_EQ(keys_of(r), (std::vector<std::string>{"outcome", "capability", "inputs", "target", "message"}));
    }
}

TEST(AskEntry, UnreadQuestionOffersTheFirstFourRanked) {
    // Ranked capabilities of which none gives a reading: the first four are offered.
    const auto index = ask_index(pack_engine());
    // Each word becomes a term list of its own with weight 1, so the five words are five separate
    // query entries and not five variants of one. The ranking is built from this list and not from
    // the question text passed below.
    std::vector<TermList> query;
    for (const char* w : {"warm", "resistor", "diode", "bias", "circuit"}) query.push_back(TermList{WeightedTerm{w, 1.0f}});
    // The candidate list is empty, which leaves the ranking as the only source of suggestions. The
    // ranking has to hold at least four capabilities for the size check below to mean anything.
    const vo::Json r = decide_readings(pack_engine(), *index, rank_capabilities(*index, query), {}, {},
                                       tokenize_question("How warm does a resistor get in a diode bias circuit?"));
    EXPECT_EQ(field(r, "outcome"), "\"OUT_OF_SCOPE\"");
    EXPECT_EQ(field(r, "message"),
              "\"No capability of this model reads this question. Search the capabilities, or use a documented "
              "example.\"");
    // This has to be an ASSERT: the next lines dereference the pointer, and an EXPECT would carry
    // on into a null pointer when the member is missing.
    ASSERT_NE(r.find("alternatives"), nullptr);
    EXPECT_EQ(r.find("alternatives")->as_array().size(), 4u);
    EXPECT_EQ(keys_of(r.find("alternatives")->as_array()[0]), (std::vector<std::string>{"capability", "name"}));
}

TEST(AskEntry, DocumentedQuestionWithoutKey) {
    // The question leaves out Is and still matches a documented form, as the reading "form" shows.
    // That form names no capability, so the reply has a null capability and points to the guide
    // instead of listing needs.
    const vo::Json r = vo::ask_question(
        pack_engine(), "Find the current of a diode circuit with Vs = 5 V, R = 1 kohm, n = 1, VT = 25.85 mV.");
    EXPECT_EQ(r.dump(),
              R"({"outcome":"NEEDS_INPUT","capability":null,"inputs":{},"target":null,"message":"This documented )"
              R"(question is not answered by the package: see the capability's guide for what it computes.",)"
              R"("reading":"form"})");
}

TEST(AskEntry, DocumentedQuestionWithOtherValues) {
    // Only Vs differs in value from what the form accepts as documented, and the form still reads
    // the question. The inputs come back in byte order of their names, capitals first (Is, R, VT,
    // Vs, n), and not in the order typed (Vs, R, Is, n, VT).
    const vo::Json r = vo::ask_question(
        pack_engine(), "Find the current of a diode circuit with Vs = 7 V, R = 1 kohm, Is = 1e-14 A, n = 1, VT = 25.85 mV.");
    EXPECT_EQ(field(r, "capability"), "\"diode_circuit\"");
    EXPECT_EQ(field(r, "reading"), "\"form\"");
    // Values read from the question keep the units typed; a fixed documented value stays a number.
    EXPECT_EQ(field(r, "inputs"), R"({"Is":"1e-14 A","R":1000.0,"VT":"25.85 mV","Vs":"7 V","n":1.0})");
    EXPECT_EQ(field(r, "request"),
              R"({"key":"diode_circuit","inputs":{"Is":"1e-14 A","R":1000.0,"VT":"25.85 mV","Vs":"7 V","n":1.0},)"
              R"("target":null})");
    // Only the first eight members are fixed here, since this is a complete reading and what
    // follows them comes with the engine's answer. The size check must be an ASSERT, because
    // begin() + 8 on a shorter list would run past its end.
    const std::vector<std::string> head{"capability", "name", "kind", "inputs", "target", "request", "reading", "outcome"};
    const std::vector<std::string> keys = keys_of(r);
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 8), head);
    // A unit written otherwise than documented does not read the form; the general reader reads it.
    EXPECT_EQ(field(vo::ask_question(pack_engine(), "Find the current of a diode circuit with Vs = 7 V, R = 1 kohm, "
                                                    "Is = 1e-14 A, n = 1, VT = 25.85 MV."),
                    "reading"),
              "\"reader\"");
}

// Builds the expected start of the first trace line: the smallest key in byte order, padded with
// spaces or cut to 40 characters, then the score. The score text is fixed, so this only suits
// readings that all score 1.0. The list is taken by value, so sorting it leaves the caller's order
// alone; it must not be empty, because front() is read without a check.
std::string fmt_line_head(std::vector<Reading> readings) {
    std::sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.key < b.key; });
    std::string key = readings.front().key;
    key.resize(40, ' ');
    return key + " score   1.000";
}

// Sets the key and leaves the other fields at their defaults. Such a reading counts as complete,
// so a test that wants a declined one has to add a need, an unread count or a doubt itself.
Reading reading_of(std::string key) {
    Reading r;
    r.key = std::move(key);
    return r;
}

// Any one of needs, unread values or doubts is enough to decline a reading. The notes follow in
// that order, joined by "; ", and a part with nothing to say is skipped: needs {n}, unread 1 and
// doubts {d1, d2} give "it needs: n; 1 stated value(s) could not be placed; d1; d2".
TEST(AnswerAssembly, IncompleteReadingsNeedInput) {
    const vo::Engine& engine = pack_engine();
    // The display name is taken from the pack and not written out, so renaming the capability does
    // not break the expected messages.
    const std::string name = capability_display(engine, "diode_circuit").first;
    struct Case { std::vector<std::string> needs; std::uint64_t unread; std::vector<std::string> doubts;
                  std::string notes, needs_json; };
    const std::vector<Case> cases = {
        {{"Vs", "R"}, 0, {}, "it needs: Vs, R", R"(["Vs","R"])"},
        {{}, 2, {"a doubt"}, "2 stated value(s) could not be placed; a doubt", "[]"},
        {{}, 0, {"the word 'not' changes the meaning in a way this reader does not read"},
         "the word 'not' changes the meaning in a way this reader does not read", "[]"},
        {{"n"}, 1, {"d1", "d2"}, "it needs: n; 1 stated value(s) could not be placed; d1; d2", R"(["n"])"},
    };
    for (const Case& c : cases) {
        Reading r = reading_of("diode_circuit");
        r.needs = c.needs;
        r.unread = c.unread;
        r.doubts = c.doubts;
        const vo::Json out = build_ask_answer(engine, r, "reader", vo::Json::array());
        EXPECT_EQ(field(out, "outcome"), "\"NEEDS_INPUT\"");
        // The needs member is present even when nothing is missing. A reading declined only for
        // unread values or doubts shows it as an empty array.
        EXPECT_EQ(field(out, "needs"), c.needs_json);
        EXPECT_EQ(field(out, "message"), "\"This looks like " + name + ", but the question could not be read "
                                         "completely (" + c.notes + "). Check the inputs and solve it from the form.\"");
        EXPECT_EQ(keys_of(out), (std::vector<std::string>{"capability", "name", "kind", "inputs", "target", "request",
                                                          "reading", "outcome", "needs", "message"}));
    }
}

// A declined reading hands back the unit the question wrote for each value
// it left out, after the message; a reading that leaves none out has no such
// member, and a complete one computes.
TEST(AnswerAssembly, ADeclinedReadingKeepsTheUnitsOfTheValuesLeftOut) {
    const vo::Engine& engine = pack_engine();
    Reading r = reading_of("diode_circuit");
    r.needs = {"Vs", "R"};
    r.doubts = {"a doubt"};
    // The units come back in the order of this list, Vs before R, without sorting. The ohm sign is
    // written as an escape, which works only in ordinary string literals; a raw literal would keep
    // the backslash sequence as plain characters, which is why the expected text below is not raw.
    r.units = {{"Vs", "mV"}, {"R", "k\u03a9"}};
    const vo::Json out = build_ask_answer(engine, r, "reader", vo::Json::array());
    EXPECT_EQ(field(out, "units"), "{\"Vs\":\"mV\",\"R\":\"k\u03a9\"}");
    EXPECT_EQ(keys_of(out), (std::vector<std::string>{"capability", "name", "kind", "inputs", "target", "request",
                                                      "reading", "outcome", "needs", "message", "units"}));
    // Only the units are cleared. The needs and the doubt stay, so the reading is still declined,
    // and the check shows that the member disappears instead of turning into an empty object.
    r.units.clear();
    EXPECT_EQ(build_ask_answer(engine, r, "reader", vo::Json::array()).find("units"), nullptr);
}

TEST(AnswerAssembly, InputsTargetAndAlternatives) {
    const vo::Engine& engine = pack_engine();
    Reading r = reading_of("diode_circuit");
    // One need keeps the reading incomplete, so the reply is assembled from the reading alone and
    // no engine result gets mixed into the members checked below.
    r.needs = {"R"};
    r.target = "I";
    // Vs is given twice on purpose, first as the floating value 5.0 and later as the integer 6.
    // Infinity stands for any value JSON has no number for.
    r.inputs = {{"Vs", vo::InputValue::floating(5.0)},
                {"n", vo::InputValue::floating(std::numeric_limits<double>::infinity())},
                {"Vs", vo::InputValue::integer(6)}};
    const vo::Json out = build_ask_answer(engine, r, "reader", alternatives_json(engine, {"diode_circuit", "nope"}));
    // A repeated name keeps its place and takes the later value; a value that is not finite is null.
    EXPECT_EQ(field(out, "inputs"), R"({"Vs":6,"n":null})");
    EXPECT_EQ(field(out, "target"), "\"I\"");
    // A procedure is never told the target.
    EXPECT_EQ(field(out, "request"), R"({"key":"diode_circuit","inputs":{"Vs":6,"n":null},"target":null})");
    EXPECT_EQ(field(out, "kind"), "\"procedure\"");
    // When there are alternatives they take position 7, right after "reading", and push "outcome"
    // one place back. Without them "outcome" itself is at position 7, as the member lists of the
    // other tests show.
    EXPECT_EQ(keys_of(out)[7], "alternatives");
    // A key the pack does not know stays in the list in its place and is not dropped, so whoever
    // builds the list of keys decides what is offered.
    EXPECT_EQ(out.find("alternatives")->as_array()[1].dump(), R"({"capability":"nope","name":""})");
    EXPECT_EQ(capability_display(engine, "nope"), (std::pair<std::string, std::string>{"", ""}));
}

TEST(AnswerAssembly, CompleteReadingPassesTheEngineAnswerOn) {
    const vo::Engine& engine = pack_engine();
    // An unknown key reaches the engine, whose refusal is passed on word for word.
    const vo::Json out = build_ask_answer(engine, reading_of("no_such_key"), "form", vo::Json::array());
    // The outer outcome and message are compared with those inside "answer" and not with fixed
    // text, so the engine may reword its refusal freely. What is fixed is that both levels agree
    // and that "answer" comes last.
    const vo::Json* answer = out.find("answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(field(out, "outcome"), field(*answer, "outcome"));
    EXPECT_EQ(field(out, "message"), field(*answer, "message"));
    EXPECT_NE(field(out, "outcome"), "\"SOLVED\"");
    EXPECT_EQ(keys_of(out).back(), "answer");
}

// Readings as the general reader would hand them over.
Reading scored(std::size_t procedure, float score, bool complete = true) {
    // Procedures are picked by their position in the pack, so these tests do not depend on
    // particular keys. The pack must hold at least as many procedures as the highest position
    // used, which is ten in the trace test.
    Reading r = reading_of(pack_engine().procedures.at(procedure).key);
    r.score = score;
    // The single need "x" is made up; it only marks the reading as incomplete. Since every
    // incomplete reading made here has the same one need, no test can win or lose by the number of
    // needs. The trace test looks for this "x" in its output.
    if (!complete) r.needs = {"x"};
    return r;
}

// Runs the decision stage alone: the ranking is left empty, so the outcome depends on the
// candidates and on the words of the question. The default question contains no word that changes
// the meaning; a test that wants such a doubt passes its own text.
vo::Json decide(std::vector<Reading> candidates, std::string_view question = "a question") {
    const auto index = ask_index(pack_engine());
    return decide_readings(pack_engine(), *index, {}, std::move(candidates), {}, tokenize_question(question));
}

// Expected keys and names are looked up by the same positions that scored uses, so a message can
// be checked without knowing which procedures stand there.
std::string key_at(std::size_t i) { return pack_engine().procedures.at(i).key; }
std::string name_at(std::size_t i) { return pack_engine().procedures.at(i).name; }

TEST(AskDecision, CompleteRivalsAreAmbiguous) {
    // The ratio of the best score to the other decides. Without a shared target 1.0/0.9 is about
    // 1.11 and within 1.2, while 1.0/0.8 is 1.25 and outside it. With the same target 1.0/0.6 is
    // about 1.67 and within 2, while 1.0/0.4 is 2.5 and outside it.
    struct Case { float best, other; bool same_target; bool rival; };
    const std::vector<Case> cases = {
        {1.0f, 0.9f, false, true},    // within the factor 1.2
        {1.0f, 0.8f, false, false},
        {1.0f, 0.6f, true, true},     // the same asked output widens it to 2
        {1.0f, 0.4f, true, false},
    };
    for (const Case& c : cases) {
        Reading a = scored(0, c.best);
        Reading b = scored(1, c.other);
        if (c.same_target) a.target = b.target = "y";
        // The weaker reading goes in first, so the test fails if the decision relies on the order
        // of the candidates instead of their scores.
        const vo::Json r = decide({b, a});
        if (c.rival) {
            EXPECT_EQ(field(r, "outcome"), "\"AMBIGUOUS\"");
            EXPECT_EQ(field(r, "message"), "\"This question can be read by several capabilities (" + key_at(0) + ", " +
                                               key_at(1) + "): choose one.\"");
            // An ambiguous reply must not compute anything, even though both readings are
            // complete: an answer here would make the choice for the user.
            EXPECT_EQ(r.find("answer"), nullptr);
            EXPECT_EQ(r.find("alternatives")->as_array().size(), 1u);
        } else {
            EXPECT_EQ(field(r, "capability"), "\"" + key_at(0) + "\"");
            EXPECT_NE(r.find("answer"), nullptr);
            EXPECT_EQ(r.find("alternatives"), nullptr);
        }
    }
}

// Two stages whose outputs differ in symbol but are described alike.
const vo::Engine& stages_engine() {
    // Loaded once, on the first call, and kept until the program ends, so its address stays valid
    // for the index cache. The result of load_pack is dereferenced without a check, so the pack
    // text has to load. Va and Vb share the words "output voltage" in their meanings though the
    // rest differs, while Ib is described as an input current.
    static const vo::Engine engine = *vo::load_pack(R"pack({
      "kinds": {}, "relations": [],
      "procedures": [
        {"key": "first_stage", "name": "First stage", "method": "", "primary": "Va", "inputs": [],
         "outputs": [{"symbol": "Va", "kind": "number", "meaning": "output voltage in volts"}]},
        {"key": "second_stage", "name": "Second stage", "method": "", "primary": "Vb", "inputs": [],
         "outputs": [{"symbol": "Vb", "kind": "number", "meaning": "output voltage of the stage"},
                     {"symbol": "Ib", "kind": "number", "meaning": "input current"}]}
      ]})pack");
    return engine;
}

TEST(AskDecision, OutputsDescribedAlikeAskForTheSameThing) {
    // Vb is described like Va, so the wider factor 2 applies: 1.0/0.55 is about 1.82 and the
    // readings are rivals. Ib is described otherwise, so the factor stays 1.2 and the same scores
    // give no ambiguity.
    struct Case { std::string other_target; bool rival; };
    for (const Case& c : std::vector<Case>{{"Vb", true}, {"Ib", false}}) {
        Reading b = reading_of("first_stage");
        b.score = 1.0f;
        b.target = "Va";
        Reading other = reading_of("second_stage");
        other.score = 0.55f;  // beyond the factor 1.2, within 2
        other.target = c.other_target;
        const auto index = ask_index(stages_engine());
        const vo::Json r = decide_readings(stages_engine(), *index, {}, {b, other}, {}, tokenize_question("a question"));
        // Comparing the two truth values checks both directions at once: an ambiguity that is
        // missing and one that should not be there both fail.
        EXPECT_EQ(field(r, "outcome") == "\"AMBIGUOUS\"", c.rival) << c.other_target;
    }
}

TEST(AskDecision, IncompleteBestMustLeadByMoreThanHalf) {
    // Exactly 1.5 times the best complete reading: the complete one does not win.
    const vo::Json tie = decide({scored(0, 1.5f, false), scored(1, 1.0f)});
    EXPECT_EQ(field(tie, "outcome"), "\"AMBIGUOUS\"");
    EXPECT_EQ(field(tie, "message"), "\"This could be " + name_at(0) + " or " + name_at(1) + ": choose one.\"");
    EXPECT_EQ(field(tie, "capability"), "\"" + key_at(0) + "\"");
    // At 1.4 the incomplete reading still has the higher score, but its lead is too small, so the
    // complete one is taken and computed.
    const vo::Json won = decide({scored(0, 1.4f, false), scored(1, 1.0f)});
    EXPECT_EQ(field(won, "capability"), "\"" + key_at(1) + "\"");
    EXPECT_NE(won.find("answer"), nullptr);
}

TEST(AskDecision, NoCompleteReadingOffersFourOthers) {
    // Procedure 0 appears twice at the top, with 9 and 8, followed by procedures 1 to 5 with
    // scores 4, 3, 2, 1 and 0. The second reading of procedure 0 must not be offered, since that
    // capability is already the one shown, and procedure 5 falls off the end of the four.
    std::vector<Reading> all = {scored(0, 9.0f, false), scored(0, 8.0f, false)};
    for (std::size_t i = 1; i <= 5; ++i) all.push_back(scored(i, 5.0f - static_cast<float>(i), false));
    const vo::Json r = decide(all);
    EXPECT_EQ(field(r, "outcome"), "\"NEEDS_INPUT\"");
    std::vector<std::string> offered;
    for (const vo::Json& a : r.find("alternatives")->as_array()) offered.push_back(a.find("capability")->as_string());
    EXPECT_EQ(offered, (std::vector<std::string>{key_at(1), key_at(2), key_at(3), key_at(4)}));
}

// Of incomplete readings, one close behind the best that places more stated
// values and doubts less, needing no more, is the one shown; otherwise the
// best scored is.
TEST(AskDecision, AnIncompleteReadingThatReadsMoreIsShown) {
    // Makes a declined reading where only score, unread count and number of doubts vary. The need
    // is the same "x" in each, so the condition of needing no more always holds in these cases.
    auto incomplete = [](std::size_t procedure, float score, std::uint64_t unread, std::size_t doubts) {
        Reading r = scored(procedure, score, false);
        r.unread = unread;
        r.doubts.assign(doubts, "a doubt");
        return r;
    };
    struct Case { std::vector<Reading> candidates; std::size_t shown; };
    // In the first case 35 is close enough behind 39 (a ratio of about 1.11), and the second
    // reading has one unread value against two and no doubt against three, so it is shown. Each
    // later case breaks one condition: equal doubts, equal unread counts, and a score of 26, which
    // 39 exceeds by a factor of 1.5.
    const std::vector<Case> cases = {
        {{incomplete(0, 39.0f, 2, 3), incomplete(1, 35.0f, 1, 0)}, 1},
        // Doubting as much, or placing no more, or too far behind: the best scored.
        {{incomplete(0, 39.0f, 2, 3), incomplete(1, 35.0f, 1, 3)}, 0},
        {{incomplete(0, 39.0f, 1, 3), incomplete(1, 35.0f, 1, 0)}, 0},
        {{incomplete(0, 39.0f, 2, 3), incomplete(1, 26.0f, 1, 0)}, 0},
    };
    for (const Case& c : cases) {
        const vo::Json r = decide(c.candidates);
        EXPECT_EQ(field(r, "outcome"), "\"NEEDS_INPUT\"");
        EXPECT_EQ(field(r, "capability"), "\"" + key_at(c.shown) + "\"") << field(r, "message");
    }
}

TEST(AskDecision, MeaningChangingWordDoubtsEveryReading) {
    struct Case { std::string_view question, word; };
    // The note names the word as the question writes it.
    for (const Case& c : std::vector<Case>{{"I don't want the gain", "don't"},
                                           {"turn it anti-clockwise, not back", "anti-clockwise"},
                                           {"Without the load", "Without"}}) {
        // The single candidate is complete and would be computed, so the doubt can only come from
        // the words of the question.
        const vo::Json r = decide({scored(0, 1.0f)}, c.question);
        EXPECT_EQ(field(r, "outcome"), "\"NEEDS_INPUT\"") << c.question;
        // The parentheses are part of the searched text, so this doubt has to be the only note. In
        // the second question "not" follows "anti-clockwise", and still only the first word is
        // named.
        EXPECT_NE(field(r, "message").find("(the word '" + std::string(c.word) +
                                           "' changes the meaning in a way this reader does not read)"),
                  std::string::npos)
            << field(r, "message");
    }
}

TEST(AskDecision, TraceOnlyWithTheSwitchExactlyOne) {
    // Ten readings with equal scores are more than the trace prints: it stops at eight lines.
    // Being incomplete, they also have a need for the trace to show.
    std::vector<Reading> ten;
    for (std::size_t i = 0; i < 10; ++i) ten.push_back(scored(i, 1.0f, false));
    struct Case { const char* value; std::size_t lines; };
    for (const Case& c : std::vector<Case>{{"1", 8}, {"01", 0}, {"true", 0}, {" 1", 0}}) {
        // The variable belongs to the whole process, so it must be set before the decision runs
        // and removed again before the checks, or later tests would write traces too. Since "01"
        // comes after "1" and must print nothing, the switch has to be read anew at each decision.
        setenv("VO_ASK_DEBUG", c.value, 1);
        testing::internal::CaptureStderr();
        decide(ten);
        const std::string err = testing::internal::GetCapturedStderr();
        unsetenv("VO_ASK_DEBUG");
        // Counting line ends gives the number of trace lines. For the other values the count must
        // be 0, so a value that merely resembles "1" does not switch the trace on.
        EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), c.lines) << c.value;
        if (c.lines) {
            // Equal scores are ordered by key.
            EXPECT_EQ(err.substr(0, fmt_line_head(ten).size()), fmt_line_head(ten));
            EXPECT_NE(err.find(" complete false needs [\"x\"] unread 0 doubt [] target None\n"), std::string::npos);
        }
    }
}

// Each engine lives on, so that the index cache, which keys on an engine's
// address, never meets a new engine at an old address.
const vo::Engine& forms_engine(std::vector<std::string_view> forms) {
    // A deque keeps its elements in place when one is added at the end, so references returned by
    // earlier calls stay valid. A vector could move its engines as it grows, which would break
    // those references and change the addresses.
    static std::deque<vo::Engine> engines;
    std::string pack = R"({"model": "forms", "kinds": {}, "relations": [], "forms": [)";
    for (std::size_t i = 0; i < forms.size(); ++i) pack += (i ? ", " : "") + std::string(forms[i]);
    // Each call adds another engine, even for the same forms, and none is ever removed.
    return engines.emplace_back(vo::testing::load_test_pack(pack + "]}"));
}

TEST(AskEntry, DocumentedQuestionsThatDisagree) {
    // Each case gives two forms with the same question text that disagree in one respect: in their
    // keys, in their outcomes without any key, or only in the type of the value g. The
    // alternatives are compared as exact JSON text, so their order counts.
    struct Case { std::vector<std::string_view> forms; std::string alternatives; };
    const std::vector<Case> cases = {
        // Two capabilities: both offered, in byte order.
        {{R"({"q": "Gain of 5 here", "outcome": "SOLVED", "key": "b", "inputs": {"g": 5}})",
          R"({"q": "Gain of 5 here", "outcome": "SOLVED", "key": "a", "inputs": {"g": 5}})"},
         R"([{"capability":"a","name":""},{"capability":"b","name":""}])"},
        // Forms without a key are never offered.
        {{R"({"q": "Gain of 5 here", "outcome": "NEEDS_INPUT"})", R"({"q": "Gain of 5 here", "outcome": "INVALID_INPUT"})"},
         "[]"},
        // One capability, but 5 and 5.0 are read differently.
        {{R"({"q": "Gain of 5 here", "outcome": "SOLVED", "key": "a", "inputs": {"g": 5}})",
          R"({"q": "Gain of 5 here", "outcome": "SOLVED", "key": "a", "inputs": {"g": 5.0}})"},
         R"([{"capability":"a","name":""}])"},
    };
    for (const Case& c : cases) {
        const vo::Engine& engine = forms_engine(c.forms);
        // The question ends in a full stop that the documented forms do not have, and it must
        // match them all the same.
        const vo::Json r = vo::ask_question(engine, "Gain of 5 here.");
        EXPECT_EQ(field(r, "outcome"), "\"AMBIGUOUS\"");
        EXPECT_EQ(field(r, "message"), "\"This question matches documented questions of different capabilities, or "
                                       "reads its values differently: choose one.\"");
        EXPECT_EQ(field(r, "alternatives"), c.alternatives);
        EXPECT_EQ(field(r, "reading"), "\"form\"");
    }
    // A documented refusal that one capability's form also reads offers no
    // choice: that capability reads it, and where it cannot refuse as
    // documented (no such procedure here), the documented refusal stands.
    const vo::Engine& refused = forms_engine({R"({"q": "Gain of 5 here", "outcome": "SOLVED", "key": "a", "inputs": {"g": 5}})",
                                              R"({"q": "Gain of 5 here", "outcome": "INVALID_INPUT"})"});
    const vo::Json r = vo::ask_question(refused, "Gain of 5 here.");
    EXPECT_EQ(field(r, "outcome"), "\"INVALID_INPUT\"");
    // An empty object has no such member, so field returns its text for an absent one. Comparing
    // with that says that no alternatives are offered, which an empty array would not satisfy.
    EXPECT_EQ(field(r, "alternatives"), field(vo::Json::object(), "alternatives"));
    // Agreeing matches of one keyless form decide alone, with its outcome.
    const vo::Engine& one = forms_engine({R"({"q": "Gain of 5 here", "outcome": ""})", R"({"q": "Gain of 5 here"})"});
    // The question starts with a small letter where the forms have a capital, so matching a form
    // must not depend on case here.
    EXPECT_EQ(field(vo::ask_question(one, "gain of 5 here"), "outcome"), "\"UNRECOGNIZED_FORMAT\"");
}

// A question whose words change, qualify or rename what the capability
// computes is never read as complete: the values it states describe another
// circuit than the one asked about. Its reading stops at NEEDS_INPUT with a
// doubt that quotes the word as the question writes it, and a value whose
// role it doubts is left out of its inputs. Plain questions that state their
// values stay complete with the same inputs.
struct WordingCase {
    std::string_view question;
    // The key of the capability expected even when the reading is declined: a doubt stops the
    // computation but must not send the question to another capability.
    std::string_view capability;
    std::string_view doubt;   // empty: the reading is complete
    // Compared as exact text, so the order of the members counts, and a value must come back as
    // typed: "10 kΩ" stays that string and does not become 10000.
    std::string_view inputs;  // the inputs read, as JSON
};

// The doubted cases differ in what they keep. A change said of one input drops that input: with R2
// halved, Vin and R1 remain. A current that "drops to 1 A" loses both the old 2 A and the new 1 A,
// and a swap drops both parts. A role word that contradicts the symbol drops both resistors, since
// either could be the mistaken one. A wrong place or a scaling clause such as "twice the
// frequency" questions the result and not the values, so all inputs stay.
const std::vector<WordingCase>& wording_cases() {
    // The counts of unplaced values come from the text. 5/(s(s+4)) holds 5 and 4, which makes 2.
    // The two phasors hold 240, 0, 5 and -30, which makes 4. The netlist has three parts with
    // three numbers each, which makes 9, so the digits in the names V1, R1 and R2 are not counted.
    // Many plain cases near the end mirror a doubted one with the roles or places put right, such
    // as "across R2" against "across R1", so a rule that doubts too much fails as well.
    static const std::vector<WordingCase> table = {
        // Inflected arithmetic and meaning-changing words, anywhere in the question; the
        // inputs the change is said of are left out of the form.
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 1 kΩ. If R2 is halved, what is the output voltage?",
         "voltage_divider", "the word 'halved' changes the meaning in a way this reader does not read",
         R"({"Vin":"10 V","R1":"1 kΩ"})"},
        {"An RC low-pass filter has R = 1 kΩ and C = 1 µF. Find the cutoff frequency if C is Quadrupled.",
         "rc_filter", "the word 'Quadrupled' changes the meaning", R"({"R":"1 kΩ","filter":"lowpass"})"},
        {"An inverting amplifier has Rin = 1 kΩ, Rf = 10 kΩ and Vin = 0.2 V. The input voltage is increased to "
         "0.4 V. Find the output voltage.",
         "inverting_amplifier", "the word 'increased' changes the meaning",
         R"({"Rin":"1 kΩ","Rf":"10 kΩ"})"},
        {"An inductor with L = 50 mH carries I = 2 A. Find the energy stored when the current drops to 1 A.",
         "inductor_energy", "the word 'drops' changes the meaning", R"({"L":"50 mH"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 1 kΩ. What is the output voltage if R2 is doubled?",
         "voltage_divider", "the word 'doubled' changes the meaning in a way this reader does not read",
         R"({"Vin":"10 V","R1":"1 kΩ"})"},
        {"A non-inverting amplifier has Rg = 1 kΩ, Rf = 9 kΩ and Vin = 0.5 V. What is the output voltage if Rf and "
         "Rg are swapped?",
         "noninverting_amplifier", "the word 'swapped' changes the meaning in a way this reader does not read",
         R"({"Vin":"0.5 V"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 1 kΩ. What is the output voltage when R1 is shorted?",
         "voltage_divider", "the word 'shorted' changes the meaning in a way this reader does not read",
         R"({"Vin":"10 V","R2":"1 kΩ"})"},
        // A condition after the asked words in words the model does not know; the input
        // it is said of is left out.
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 1 kΩ. What is the output voltage if R2 is bridged?",
         "voltage_divider", "the question says 'bridged' in a condition this reader does not read",
         R"({"Vin":"10 V","R1":"1 kΩ"})"},
        {"An inverting amplifier has Rin = 1 kΩ, Rf = 10 kΩ and Vin = 0.2 V. What is the output voltage after Rf "
         "burns out?",
         "inverting_amplifier", "the question says 'burns' in a condition this reader does not read",
         R"({"Rin":"1 kΩ","Vin":"0.2 V"})"},
        // Role words next to a stated assignment that describe another input: that value is left out.
        {"In a voltage divider the top resistor R2 = 10 kΩ and the bottom resistor R1 = 5 kΩ, with Vin = 15 V. What "
         "is the output voltage?",
         "voltage_divider", "the word 'top' next to R2 describes R1",
         R"({"Vin":"15 V"})"},
        {"An inverting amplifier has the feedback resistor Rin = 10 kΩ and the input resistor Rf = 1 kΩ, with "
         "Vin = 0.5 V. Find the output voltage.",
         "inverting_amplifier", "the word 'feedback' next to Rin describes Rf",
         R"({"Vin":"0.5 V"})"},
        {"In a non-inverting amplifier the feedback resistor Rg = 9 kΩ and the ground resistor Rf = 1 kΩ, with "
         "Vin = 0.5 V. Find the output voltage.",
         "noninverting_amplifier", "the word 'feedback' next to Rg describes Rf",
         R"({"Vin":"0.5 V"})"},
        // A place after "across" or "through" that the asked output is not taken at.
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. What is the output voltage across the top "
         "resistor?",
         "voltage_divider", "the question asks for the result across 'top', which this capability does not give",
         R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. What is the output voltage across R1?",
         "voltage_divider", "the question asks for the result across 'R1', which this capability does not give",
         R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ, with the output taken across R1. What is the "
         "output voltage?",
         "voltage_divider", "the question asks for the result across 'R1', which this capability does not give",
         R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        // A scaling clause before the asked words, in the asking sentence.
        {"A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 500 Hz. At twice the frequency, find "
         "the impedance.",
         "series_rlc_impedance", "the question asks about 'twice', which this capability does not mention",
         R"({"R":"100 ohm","L":"50 mH","C":"10 uF","f":"500 Hz"})"},
        {"A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 500 Hz. At half the frequency, what "
         "is the impedance?",
         "series_rlc_impedance", "the question asks about 'half', which this capability does not mention",
         R"({"R":"100 ohm","L":"50 mH","C":"10 uF","f":"500 Hz"})"},
        {"A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 500 Hz. At Double the frequency, "
         "determine the impedance.",
         "series_rlc_impedance", "the question asks about 'Double', which this capability does not mention",
         R"({"R":"100 ohm","L":"50 mH","C":"10 uF","f":"500 Hz"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. For twice the input voltage, calculate the "
         "output voltage.",
         "voltage_divider", "the question asks about 'twice', which this capability does not mention",
         R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"An inductor with L = 50 mH carries I = 2 A. With three times the current, how much energy is stored?",
         "inductor_energy", "the question asks about 'times', which this capability does not mention",
         R"({"L":"50 mH","I":"2 A"})"},
        // Role words after a stated value that describe another input: that value is left out.
        {"A voltage divider has Vin = 12 V, with R2 = 1 kΩ as the top resistor and R1 = 3 kΩ as the bottom "
         "resistor. Find the output voltage.",
         "voltage_divider", "the word 'top' next to R2 describes R1", R"({"Vin":"12 V"})"},
        {"A difference amplifier has V1 = 3 V applied to the non-inverting input and V2 = 4 V applied to the "
         "inverting input, with R1 = 5 kΩ, R2 = 20 kΩ, R3 = 5 kΩ and R4 = 20 kΩ. Find the output voltage.",
         "difference_amplifier", "the word 'non-inverting' next to V1 describes V2",
         R"({"R1":"5 kΩ","R2":"20 kΩ","R3":"5 kΩ","R4":"20 kΩ"})"},
        {"A difference amplifier has R1 = 10 kΩ, R2 = 10 kΩ, R3 = 10 kΩ and R4 = 10 kΩ, with V2 = 2 V at its "
         "inverting input and V1 = 1 V at its non-inverting input. Find the output voltage.",
         "difference_amplifier", "the word 'inverting' next to V2 describes V1",
         R"({"R1":"10 kΩ","R2":"10 kΩ","R3":"10 kΩ","R4":"10 kΩ"})"},
        {"A voltage divider has Vin = 9 V, R1 = 2 kΩ on the bottom and R2 = 4 kΩ on top. Find the output voltage.",
         "voltage_divider", "the word 'bottom' next to R1 describes R2", R"({"Vin":"9 V"})"},
        {"A voltage divider with Vin = 10 V has R2 = 4.7 kΩ (top) and R1 = 1 kΩ (bottom). What is the output "
         "voltage?",
         "voltage_divider", "the word 'top' next to R2 describes R1", R"({"Vin":"10 V"})"},
        {"An inverting amplifier has Rin = 10 kΩ as the feedback resistor and Rf = 1 kΩ as the input resistor, "
         "with Vin = 0.5 V. Find the output voltage.",
         "inverting_amplifier", "the word 'feedback' next to Rin describes Rf",
         R"({"Vin":"0.5 V"})"},
        // A part named after "in", "on", "of" or "at" that the asked output is not taken at.
        {"A Zener regulator has Vin = 18 V, R = 330 ohm, Vz = 6.2 V and RL = 1 kohm. Find the power dissipated in "
         "the load.",
         "zener_regulator", "the question asks for the result in 'load', which this capability does not give",
         R"({"Vin":"18 V","R":"330 ohm","Vz":"6.2 V","RL":"1 kohm"})"},
        {"A Zener regulator has Vin = 18 V, R = 330 ohm, Vz = 6.2 V and RL = 1 kohm. Find the power dissipated in "
         "the series resistor.",
         "zener_regulator", "the question asks for the result in 'series', which this capability does not give",
         R"({"Vin":"18 V","R":"330 ohm","Vz":"6.2 V","RL":"1 kohm"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. What is the output voltage at the top "
         "resistor?",
         "voltage_divider", "the question asks for the result at 'top', which this capability does not give",
         R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. What is the output voltage on R1?",
         "voltage_divider", "the question asks for the result on 'R1', which this capability does not give",
         R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"An inductor with L = 50 mH carries I = 2 A. Find the energy stored in the capacitor.", "inductor_energy",
         "the question asks for the result in 'capacitor', which this capability does not give",
         R"({"L":"50 mH","I":"2 A"})"},
        {"A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 500 Hz. Find the impedance of the "
         "capacitor.",
         "series_rlc_impedance", "the question asks for the result of 'capacitor', which this capability does not "
         "give",
         R"({"R":"100 ohm","L":"50 mH","C":"10 uF","f":"500 Hz"})"},
        // Numbers inside a transfer function, a phasor or a netlist are never one input's value.
        {"What are the closed-loop poles of G(s) = 5/(s(s+4))?", "closed_loop_poles",
         "2 stated value(s) could not be placed", "{}"},
        {"Find the complex power for V = 240∠0° V and I = 5∠-30° A.", "complex_power",
         "4 stated value(s) could not be placed", "{}"},
        {"Find the node voltages of the circuit V1 1 0 12; R1 1 2 100; R2 2 0 200.", "dc_node_voltages",
         "9 stated value(s) could not be placed", "{}"},
        // Plain questions stay complete.
        {"An inverting amplifier has Rin = 2.2 kΩ and Rf = 22 kΩ. The input voltage is 0.5 V. Find the output "
         "voltage.",
         "inverting_amplifier", "", R"({"Rin":"2.2 kΩ","Rf":"22 kΩ","Vin":"0.5 V"})"},
        {"What is the output voltage of a voltage divider with a 12 V input voltage, a 3.3 kΩ top resistor and a "
         "1 kΩ bottom resistor?",
         "voltage_divider", "", R"({"Vin":"12 V","R1":"3.3 kΩ","R2":"1 kΩ"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. What is the output voltage across R2?",
         "voltage_divider", "", R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"A non-inverting amplifier has Rg = 1 kΩ, Rf = 9 kΩ and Vin = 0.5 V. Find the output voltage.",
         "noninverting_amplifier", "", R"({"Rg":"1 kΩ","Rf":"9 kΩ","Vin":"0.5 V"})"},
        {"A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ, with the output taken across R2. What is the "
         "output voltage?",
         "voltage_divider", "", R"({"Vin":"10 V","R1":"1 kΩ","R2":"3 kΩ"})"},
        {"What is the output voltage of a voltage divider with Vin = 10 V, R1 = 1 kΩ and R2 = 1 kΩ?",
         "voltage_divider", "", R"({"Vin":"10 V","R1":"1 kΩ","R2":"1 kΩ"})"},
        // Plain questions whose clauses, role words and places agree with what is computed.
        {"A series RLC circuit has R = 100 ohm, L = 50 mH, C = 10 uF and f = 500 Hz. At this frequency, find the "
         "impedance.",
         "series_rlc_impedance", "", R"({"R":"100 ohm","L":"50 mH","C":"10 uF","f":"500 Hz"})"},
        {"A voltage divider has Vin = 12 V and R1 = 3 kΩ, the top resistor, and R2 = 1 kΩ, the bottom one. Find "
         "the output voltage.",
         "voltage_divider", "", R"({"Vin":"12 V","R1":"3 kΩ","R2":"1 kΩ"})"},
        {"A voltage divider has Vin = 12 V, with R1 = 3 kΩ as the top resistor and R2 = 1 kΩ as the bottom "
         "resistor. Find the output voltage.",
         "voltage_divider", "", R"({"Vin":"12 V","R1":"3 kΩ","R2":"1 kΩ"})"},
        {"A voltage divider with Vin = 10 V has R1 = 4.7 kΩ (top) and R2 = 1 kΩ (bottom). What is the output "
         "voltage?",
         "voltage_divider", "", R"({"Vin":"10 V","R1":"4.7 kΩ","R2":"1 kΩ"})"},
        {"What is the output voltage of a voltage divider with a 12 V input voltage, a 3.3 kΩ top resistor and a "
         "1 kΩ bottom resistor?",
         "voltage_divider", "", R"({"Vin":"12 V","R1":"3.3 kΩ","R2":"1 kΩ"})"},
        {"A difference amplifier has V1 = 3 V applied to the inverting input and V2 = 4 V applied to the "
         "non-inverting input, with R1 = 5 kΩ, R2 = 20 kΩ, R3 = 5 kΩ and R4 = 20 kΩ. Find the output voltage.",
         "difference_amplifier", "", R"({"V1":"3 V","V2":"4 V","R1":"5 kΩ","R2":"20 kΩ","R3":"5 kΩ","R4":"20 kΩ"})"},
        {"An inverting amplifier has Rin = 1 kΩ as the input resistor and Rf = 10 kΩ as the feedback resistor, "
         "with Vin = 0.5 V. Find the output voltage.",
         "inverting_amplifier", "", R"({"Rin":"1 kΩ","Rf":"10 kΩ","Vin":"0.5 V"})"},
        {"Find the energy stored in an inductor with L = 200 mH and I = 3 A.", "inductor_energy", "",
         R"({"L":"200 mH","I":"3 A"})"},
        {"A Zener regulator has Vin = 18 V, R = 330 ohm, Vz = 6.2 V and RL = 1 kohm. Find the power dissipated in "
         "the Zener.",
         "zener_regulator", "", R"({"Vin":"18 V","R":"330 ohm","Vz":"6.2 V","RL":"1 kohm"})"},
        {"A Zener regulator has Vin = 18 V, R = 330 ohm in series with the load, Vz = 6.2 V and RL = 1 kohm. Find "
         "the power dissipated in the Zener.",
         "zener_regulator", "", R"({"Vin":"18 V","R":"330 ohm","Vz":"6.2 V","RL":"1 kohm"})"},
        {"Find the impedance of a series RLC circuit with R = 100 ohm, L = 50 mH and C = 10 uF at f = 500 Hz.",
         "series_rlc_impedance", "", R"({"R":"100 ohm","L":"50 mH","C":"10 uF","f":"500 Hz"})"},
    };
    return table;
}

TEST(AskWording, ChangedOrQualifiedQuestionsAreNeverComplete) {
    // Goes through the whole path from text to reply, so a failure may come from choosing the
    // capability, from placing the values or from the doubts. The question is added to each
    // failure to tell the cases apart.
    for (const WordingCase& c : wording_cases()) {
        const vo::Json r = vo::ask_question(pack_engine(), c.question);
        EXPECT_EQ(field(r, "capability"), "\"" + std::string(c.capability) + "\"") << c.question;
        EXPECT_EQ(field(r, "inputs"), c.inputs) << c.question;
        if (c.doubt.empty()) {
            // A complete reading is recognised by having no needs member and by carrying an
            // answer. The outcome is not compared, because it is then the engine's own.
            EXPECT_EQ(field(r, "needs"), "<absent>") << c.question << "\n" << field(r, "message");
            EXPECT_NE(r.find("answer"), nullptr) << c.question;
        } else {
            EXPECT_EQ(field(r, "outcome"), "\"NEEDS_INPUT\"") << c.question;
            // The doubt is searched for inside the message, so a case may give only its beginning
            // and other notes may stand beside it.
            EXPECT_NE(field(r, "message").find(c.doubt), std::string::npos) << c.question << "\n" << field(r, "message");
        }
    }
}

// Words that only change a value when an amount follows, and numbers of a
// plain expression, are left as they were read.
TEST(AskWording, WordsThatChangeNothingRaiseNoDoubt) {
    // Here "drops" is a noun without an amount behind it, unlike "the current drops to 1 A" in the
    // table above, which must raise a doubt. The second question has no such word at all and
    // serves for comparison.
    for (std::string_view q : {
             "Find the voltage drops across R1 and R2 of a voltage divider with Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ.",
             "A voltage divider has Vin = 10 V, R1 = 1 kΩ and R2 = 3 kΩ. What is the output voltage?",
         }) {
        const vo::Json r = vo::ask_question(pack_engine(), q);
        // Only the wording of the message is checked, not whether the reading is complete. The
        // first question may therefore be declined for another reason, and a reply without a
        // message passes too, since the text for an absent member contains neither phrase.
        EXPECT_EQ(field(r, "message").find("changes the meaning"), std::string::npos) << q;
        EXPECT_EQ(field(r, "message").find("in a condition"), std::string::npos) << q;
    }
}

}  // namespace
