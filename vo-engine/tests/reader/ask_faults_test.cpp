/*
 * Checks how the question reader and the computation behind it report failure, and a few wordings
 * that must not be mistaken for one. The first two tests run on a tiny pack of their own whose
 * native procedures are bound to dispatch(), and they hand a prepared Reading straight to the
 * computation, so no question text is parsed. The others use the engine from pack_engine(): they
 * either decide on a prepared reading or pass a whole question through ask_question(), then
 * compare fields of the resulting JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ask_answer.h"
#include "search_index.h"
#include "search_rank.h"
#include "search_words.h"
#include "shipped_pack.h"
#include "vo/ask.h"
#include "vo/defect.h"
#include "vo/engine.h"
#include "vo/pack.h"

namespace {

using namespace vo::ask;

// One procedure whose dispatcher breaks an invariant, and one that recurses
// deeper than a small stack would allow.
constexpr std::string_view kFaultyPack = R"pack({
  "kinds": {"voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"}},
  "relations": [],
  "procedures": [
    {"key": "broken", "name": "Broken", "method": "", "primary": "V", "native": true,
     "inputs": [{"symbol": "V", "kind": "voltage", "type": "number", "meaning": "voltage"}],
     "outputs": [{"symbol": "V", "kind": "voltage", "meaning": "voltage"}]},
    {"key": "deep", "name": "Deep", "method": "", "primary": "V", "native": true,
     "inputs": [{"symbol": "V", "kind": "voltage", "type": "number", "meaning": "voltage"}],
     "outputs": [{"symbol": "V", "kind": "voltage", "meaning": "voltage"}]}
  ]
})pack";

// About 16 MiB of stack: more than a UI thread's 8 MiB, well within 64 MiB.
double recurse(int depth) {
    // The volatile array holds 1 KiB of stack in each call, and reading it after the recursive
    // call returns keeps the recursion from becoming a loop. The index depth % 1024 stays inside
    // the array, and as its elements are zero the result is 0.
    volatile char frame[1024] = {};
    if (depth == 0) return frame[0];
    return recurse(depth - 1) + frame[depth % 1024];
}

vo::NativeResult dispatch(const std::string& key, const vo::InputMap&) {
    if (key == "broken") VO_ASSERT(false, "a broken invariant of the test procedure");
    // Keys other than "broken" end here. 16 * 1024 levels of at least 1 KiB each take 16384 * 1024
    // = 16777216 bytes, which is the 16 MiB named above.
    return vo::ProcOutput{{{"V", vo::Json::number(recurse(16 * 1024))}}, 0.0};
}

const vo::Engine& faulty_engine() {
    static const vo::Engine engine = [] {
        vo::Engine e = *vo::load_pack(kFaultyPack);
        vo::bind_procedures(e, [](std::string_view key) -> vo::NativeProcedure {
            // The closure outlives this call, so it owns a copy of the key; a captured view could
            // point at characters that are gone when the procedure runs.
            return [k = std::string(key)](const vo::InputMap& args) { return dispatch(k, args); };
        });
        return e;
    }();
    return engine;
}

// Fills in V, the one input both procedures declare, so no value is missing when the computation
// starts.
Reading complete_reading(std::string key) {
    Reading r = new_reading(std::move(key));
    r.inputs.push_back(vo::Input{"V", vo::InputValue::text("5 V")});
    return r;
}

TEST(AskFaults, ADefectInTheComputationIsAnInternalError) {
    const vo::Json out = build_ask_answer(faulty_engine(), complete_reading("broken"), "reader", vo::Json::array());
    EXPECT_EQ(out.find("outcome")->as_string(), "INTERNAL_ERROR");
    EXPECT_EQ(out.find("message")->as_string(), "This computation stopped unexpectedly. Try other inputs.");
    EXPECT_EQ(out.find("answer")->find("outcome")->as_string(), "INTERNAL_ERROR");
}

// On a stack too small for the recursion the test program would crash here rather than report a
// failed expectation.
TEST(AskFaults, TheComputationHasTheWorkersStack) {
    const vo::Response r = compute_reading(faulty_engine(), complete_reading("deep"), std::nullopt);
    EXPECT_EQ(r.outcome, "SOLVED") << r.message;
}

TEST(AskFaults, DontCareIsOneCompound) {
    struct Case { std::string_view question; bool doubted; };
    const std::vector<Case> cases = {
        {"Minimise with the don't-care terms 3 and 4.", false},
        {"Minimise with the dont-cares 3 and 4.", false},
        // Written apart, "don't" is the word itself.
        {"Minimise, I don't care about 3 and 4.", true},
    };
    const auto index = ask_index(pack_engine());
    for (const Case& c : cases) {
        Reading r = new_reading("minterms_to_sop");
        r.score = 1.0f;
        const vo::Json out = decide_readings(pack_engine(), *index, {}, {r}, {}, tokenize_question(c.question));
        // Only the wording of the message tells whether the reader doubted the question, so
        // rephrasing that message means changing this search too.
        const bool doubted = out.find("message")->as_string().find("changes the meaning") != std::string::npos;
        EXPECT_EQ(doubted, c.doubted) << c.question;
    }
}

// 1e300 has no fraction but lies far beyond the 64-bit limit of about 9.2e18, so it must be
// refused by name instead of being clamped to the largest integer.
TEST(AskFaults, AWholeNumberBeyond64BitsIsRefusedNotSaturated) {
    const vo::Json r = vo::ask_question(pack_engine(), "An ADC with Vin = 1 V, Vref = 5 V and bits = 1e300. Find the output code.");
    EXPECT_EQ(field(*r.find("request"), "inputs"), R"({"Vin":"1 V","Vref":"5 V","bits":1e+300})");
    EXPECT_EQ(field(r, "outcome"), "\"INVALID_INPUT\"");
    EXPECT_EQ(field(r, "message"), "\"bits: expected a whole number written exactly, got 1e+300.\"");
}

TEST(AskFaults, AValueReadAsNotFiniteIsShownAsWritten) {
    // 1e999 overflows a double to infinity, which JSON cannot write as a number, so the request
    // carries the text instead.
    const vo::Json r = vo::ask_question(
        pack_engine(), "Find the secondary voltage of a transformer with Np = 1e999, Ns = 50, Vp = 230 V, RL = 10 ohm.");
    EXPECT_EQ(field(*r.find("request"), "inputs"), R"({"Np":"1e999","Ns":50.0,"RL":"10 ohm","Vp":"230 V"})");
    EXPECT_EQ(field(r, "message"),
              "\"Np: '1e999' is beyond the largest number double precision holds (about 1.8e308).\"");
}

// A pack's own wordings: a unit written with "/" or "*" is read as a unit,
// not as an operator the capability never uses, so the reading is complete.
TEST(AskFaults, AUnitWithASlashOrAStarIsNoOperator) {
    for (std::string_view q : {"What is the maximum phase lead of a lead compensator with z = 2 rad/s and p = 20 rad/s?",
                               "Find the steady-state speed of a DC motor with V = 24 V, R = 2 ohm, Kt = 0.1, "
                               "Ke = 0.1, T = 0.05 N*m, b = 0.001."}) {
        const vo::Json r = vo::ask_question(pack_engine(), q);
        EXPECT_EQ(field(r, "reading"), "\"reader\"") << q;
        EXPECT_NE(r.find("answer"), nullptr) << field(r, "message");
    }
}

}  // namespace
