// The self-test's passes, report lines and verdict, run against a small model
// of our own (so that refusals and crashes can be made on purpose) and against
// the built-in model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ee/model.h"
#include "selftest.h"
#include "vo/defect.h"
#include "vo/pack.h"
#include "vo/engine.h"

namespace tembro {
namespace {

// gmock's matchers use the C library's POSIX regular expressions: std::regex,
// inlined here, draws false uninitialised-use warnings from g++ 12 at -O1.
using ::testing::MatchesRegex;

// The tests hand the self-test a catalogue, an index and services made to order, and check the
// text and status it gives back. `run` puts these into a setup around the fake model, and the
// report arrives through the out and err callbacks. Within the fake model the key alone decides
// the outcome: solved, refused, crashed or never ending. The engine is shared by all runs, and two
// flags let the one test that leaves a thread behind release it again. The last test runs the same
// passes over the built-in model.
constexpr std::string_view kFake = "fake_model";

// Set by the test that leaves "runaway" behind, once it has its report; the
// left-behind thread says when it is out of the procedure.
std::atomic<bool> g_release_runaway{false};
std::atomic<bool> g_runaway_returned{false};

vo::NativeResult fake_dispatch(const std::string& key, const vo::InputMap&) {
    // The report shows this text after the error's code and the procedure's name, with a full stop
    // added: "INVALID_INPUT Refused: the input must be positive."
    if (key == "refused") return vo::NativeError{"the input must be positive"};
    // Sleeps between looks at the flag, so a left-behind thread uses hardly any processor time
    // while the other capabilities run.
    if (key == "runaway") {
        while (!g_release_runaway) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_runaway_returned = true;
    }
    VO_ASSERT(key != "broken", "a broken invariant on purpose");
    // All other keys succeed with x = 1.5, x being the primary output that the pack text below
    // declares for every procedure.
    return vo::ProcOutput{{{"x", vo::Json::number(1.5)}}, 0.0};
}

// Never destroyed: a thread the self-test leaves behind may still read it
// while the process ends.
const vo::Engine& fake_engine() {
    static const vo::Engine& engine = *new vo::Engine([] {
        std::string procedures;
        // These are the keys the model has data for. A catalogue may list others, such as
        // "missing", to test a capability the model does not know.
        for (const char* key : {"good", "good2", "refused", "broken", "runaway"}) {
            if (!procedures.empty()) procedures += ", ";
            // Doubled braces come out of fmt as single ones; the outer pack text is joined with +
            // and needs no doubling.
            procedures += fmt::format(R"({{"key": "{}", "name": "{}", "primary": "x", "native": true,
                                          "outputs": [{{"symbol": "x", "kind": "number", "meaning": "x"}}]}})",
                                      key, std::string(key) == "refused" ? "Refused" : "Fake");
        }
        vo::Engine e = vo::load_pack(R"({"kinds": {}, "relations": [], "procedures": [)" + procedures + "]}").value();
        // Each procedure owns a copy of its key, because the view passed in need not outlive the
        // call.
        vo::bind_procedures(e, [](std::string_view key) -> vo::NativeProcedure {
            return [k = std::string(key)](const vo::InputMap& args) { return fake_dispatch(k, args); };
        });
        return e;
    }());
    return engine;
}

const ModelEntry kFakeEntry{kFake, &fake_engine, ""};

// One model with one topic. Each key also serves as the capability's name, and duplicates are
// kept, which the test of the cut lists relies on.
Catalogue catalogue_of(const std::vector<std::string>& keys, std::string id = std::string(kFake)) {
    IndexModel m;
    m.id = std::move(id);
    m.display = "Fake";
    IndexTopic t;
    t.name = "Topic";
    for (const std::string& k : keys) t.caps.push_back({k, k, "procedure"});
    m.topics.push_back(t);
    return {m};
}

// Makes cap0, cap1 and so on, each with one formula and two conditions. The first
// `condition_trees` of them also have a tree for a condition, so index_of(2, 1) gives two
// formulas, four conditions and one condition tree.
ModelIndex index_of(std::size_t formulas, std::size_t condition_trees) {
    ModelIndex index;
    for (std::size_t i = 0; i < formulas; ++i) {
        CapData d;
        d.name = "cap";
        d.eq = {{"x = 1", 0}};
        d.math = vo::Json::string("tree");
        d.question = "What is cap" + std::to_string(i) + "?";
        d.conditions = {vo::Json::string("c"), vo::Json::string("d")};
        // Goes in step with `conditions`: the first has no tree, the second has one.
        if (i < condition_trees) d.cond_math = {std::nullopt, vo::Json::string("tree")};
        index.caps.emplace("cap" + std::to_string(i), d);
    }
    return index;
}

SelfTestServices passing_services() {
    SelfTestServices s;
    s.request_figures = [](const ModelEntry&, std::string_view, bool dark, double scale) {
        // Checks inside the service how the self-test asks for figures: light colours, at scale 1.
        EXPECT_FALSE(dark);
        EXPECT_EQ(scale, 1.0);
        FigureImage f;
        f.slug = "sweep";
        // A one-pixel image of four bytes. That the pointer is set is what makes the figure count
        // as drawn.
        f.image = std::make_shared<const RgbaImage>(RgbaImage{{0, 0, 0, 0}, 1, 1});
        return std::vector<FigureImage>{f};
    };
    // The key is what remains without the eight characters of "What is " and the question mark:
    // "What is cap0?" has 13 characters, and 13 - 9 = 4 leaves "cap0".
    s.read_question = [](std::string_view question) -> std::optional<QuestionRead> {
        // "What is capN?" reads as capN.
        const std::string key(question.substr(8, question.size() - 9));
        return QuestionRead{{std::string(kFake), key}, {}};
    };
    // An empty result means the tree was typeset; a text would be the reason it was not.
    s.typeset = [](const vo::Json&, double) -> std::optional<std::string> { return std::nullopt; };
    return s;
}

struct Report {
    std::string out;
    std::string err;
    // Neither of the verdict's values, 0 and 1, so a status that was never set cannot pass for
    // one.
    int status = -1;
    // Counts on each line of the report, the last one too, ending in a newline, since the next
    // line starts one past it.
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::size_t start = 0;
        while (start < out.size()) {
            const std::size_t end = out.find('\n', start);
            v.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return v;
    }
};

Report run(const Catalogue& cat, const ModelIndex* index, SelfTestServices services, bool verbose = false,
           unsigned threads = 2, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // Static, so the table is still there for a thread that a run leaves behind.
    static std::vector<ModelEntry> entries{kFakeEntry};
    Report r;
    SelfTestSetup setup;
    setup.catalogue = &cat;
    setup.models = entries;
    // Only the fake model has an index; any other id gets null.
    setup.index_for = [index](std::string_view id) { return id == kFake ? index : nullptr; };
    setup.services = std::move(services);
    setup.verbose = verbose;
    setup.threads = threads;
    setup.title = "TEMBRO Fake";
    setup.capability_time_limit = limit;
    setup.out = [&r](std::string_view t) { r.out += t; };
    setup.err = [&r](std::string_view t) { r.err += t; };
    r.status = run_self_test_with(setup);
    return r;
}

TEST(SelfTest, EverythingPassingReportsPassAndStatusZero) {
    const Catalogue cat = catalogue_of({"good", "good2"});
    const ModelIndex index = index_of(2, 1);
    const Report r = run(cat, &index, passing_services());
    const auto lines = r.lines();
    // Title, column heads, the model's row, ASK, MATH and SUMMARY. A failure would add lines of
    // its own, so the count also shows that none was listed.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "TEMBRO Fake 1.2.0 self-test: 1 models");
    EXPECT_EQ(lines[1], "model                       caps  solved  figures  explain        ms");
    // Only the time differs from run to run, so it alone is matched loosely.
    EXPECT_THAT(lines[2], MatchesRegex(R"(fake_model {17}    2       2        2        0 {6}[ 0-9]{4})"));
    EXPECT_EQ(lines[3], "ASK example_questions=2 read_as_own_capability=2 (100.0%) own_in_top6=2 (100.0%)");
    EXPECT_EQ(lines[4],
              "MATH formulas=2 typeset=2 (100.00%) shown_as_text=0 conditions=4 conditions_with_typeset_math=1 "
              "failed=0");
    // Either capability can turn out the slowest, hence the optional 2 in the pattern.
    EXPECT_THAT(lines[5], MatchesRegex(R"(SUMMARY models=1 capabilities=2 solved=2 not_answered=0 crashed=0 figures=2 )"
                                       R"(\(capabilities with figures 2\) figures_not_drawn=0 explained=0 )"
                                       R"(slowest=[0-9]+ms \(fake_model/good2?\) total=[0-9]+\.[0-9]s threads=2 => PASS)"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(SelfTest, RefusalCrashMissingCapabilityAndUndrawnFigureEachFail) {
    const Catalogue cat = catalogue_of({"good", "refused", "broken", "missing"});
    const ModelIndex index = index_of(0, 0);
    SelfTestServices services = passing_services();
    services.request_figures = [](const ModelEntry&, std::string_view, bool, double) {
        FigureImage drawn;
        drawn.slug = "drawn";
        // The image is empty but the pointer is set, so this figure counts as drawn; the one named
        // "bars" has no image and does not.
        drawn.image = std::make_shared<const RgbaImage>();
        FigureImage undrawn;
        undrawn.slug = "bars";
        return std::vector<FigureImage>{drawn, undrawn};
    };
    const Report r = run(cat, &index, services);
    const std::string& out = r.out;
    // Failures are grouped by kind, not in catalogue order: "missing" stands before "broken"
    // although the catalogue lists it last.
    EXPECT_NE(out.find("\n  not answered: fake_model/refused: INVALID_INPUT Refused: the input must be positive.\n"
                       "  not answered: fake_model/missing: not in the model's data\n"
                       "  crashed: fake_model/broken\n"
                       "  figure not drawn: fake_model/good#bars\n"),
              std::string::npos)
        << out;
    // The four outcomes add up: one solved, two not answered, one crashed. Both figures belong to
    // the one solved capability, and the undrawn one is still counted among them.
    EXPECT_NE(out.find("SUMMARY models=1 capabilities=4 solved=1 not_answered=2 crashed=1 figures=2 "
                       "(capabilities with figures 1) figures_not_drawn=1 explained=0 "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("=> FAIL\n"), std::string::npos);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");  // a crash prints nothing unless verbose
}

// A capability that never ends is left behind once its time is up: the run
// goes on with the next one, reports it among the crashed and fails.
TEST(SelfTest, RunawayCapabilityEndsWithinTheLimitAndFails) {
    // The runaway stands between two good ones, so solved=2 shows that the run went on after it.
    const Catalogue cat = catalogue_of({"good", "runaway", "good2"});
    const ModelIndex index = index_of(0, 0);
    const auto start = std::chrono::steady_clock::now();
    // With a single thread, the capability after the runaway can run only if the self-test stops
    // waiting for it.
    const Report r = run(cat, &index, passing_services(), false, 1, std::chrono::milliseconds(300));
    // Far above the 300 ms limit, so a slow machine does not fail the test, yet a run that waits
    // for the runaway does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Set only after the report is in, since an earlier release would let the capability finish
    // normally.
    g_release_runaway = true;
    const auto released = std::chrono::steady_clock::now();
    // Gives the thread up to five seconds to leave the procedure before the test goes on.
    while (!g_runaway_returned && std::chrono::steady_clock::now() - released < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(r.out.find("\n  crashed: fake_model/runaway (ran past the time limit)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SUMMARY models=1 capabilities=3 solved=2 not_answered=0 crashed=1 "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("=> FAIL\n"), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST(SelfTest, VerboseWritesStartLinesAndFailureReports) {
    const Catalogue cat = catalogue_of({"broken", "good"});
    const ModelIndex index = index_of(0, 0);
    const Report r = run(cat, &index, passing_services(), /*verbose=*/true);
    // rfind from position 0 finds only a match at the very start, so this checks the first line.
    EXPECT_EQ(r.err.rfind("start fake_model\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("a broken invariant on purpose at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("selftest_test.cpp:"), std::string::npos) << r.err;  // message and place
    EXPECT_NE(r.out.find("solved=1 not_answered=0 crashed=1"), std::string::npos) << r.out;  // the rest still ran
}

TEST(SelfTest, ListsAreCutButCountsAreFull) {
    // One more than the 40 lines the list may have; the 21 formulas are likewise one more than
    // their limit of 20.
    const Catalogue cat = catalogue_of(std::vector<std::string>(41, "refused"));
    ModelIndex index = index_of(21, 0);
    SelfTestServices services = passing_services();
    services.typeset = [](const vo::Json&, double points) -> std::optional<std::string> {
        // Formulas are asked for at 21 points. The index has no condition trees here, so no other
        // size may appear.
        EXPECT_EQ(points, 21.0);
        return std::string("no layout");
    };
    const Report r = run(cat, &index, services);
    std::size_t not_answered = 0, not_typeset = 0;
    for (const std::string& line : r.lines()) {
        not_answered += line.rfind("  not answered: ", 0) == 0;
        not_typeset += line.rfind("  formula not typeset: ", 0) == 0;
    }
    EXPECT_EQ(not_answered, 40u);
    EXPECT_EQ(not_typeset, 20u);
    EXPECT_NE(r.out.find("  formula not typeset: fake_model/cap0: no layout\n"), std::string::npos) << r.out;
    // The totals count past the cut: all 21 formulas fail, and two conditions each make 42.
    EXPECT_NE(r.out.find("MATH formulas=21 typeset=0 (0.00%) shown_as_text=21 conditions=42 "
                         "conditions_with_typeset_math=0 failed=21\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("not_answered=41 "), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST(SelfTest, ConditionTreesTypesetAtTheirOwnSize) {
    const Catalogue cat = catalogue_of({});
    ModelIndex index = index_of(1, 1);
    SelfTestServices services = passing_services();
    services.typeset = [](const vo::Json&, double points) -> std::optional<std::string> {
        // Only condition trees are typeset at 15.5 points, so the formula passes and the condition
        // fails.
        if (points == 15.5) return std::string("too wide");
        return std::nullopt;
    };
    const Report r = run(cat, &index, services);
    EXPECT_NE(r.out.find("  formula not typeset: fake_model/cap0 (condition): too wide\n"), std::string::npos);
    // A condition that does not typeset adds to failed= but leaves the formulas' own share at
    // 100%.
    EXPECT_NE(r.out.find("MATH formulas=1 typeset=1 (100.00%) shown_as_text=0 conditions=2 "
                         "conditions_with_typeset_math=0 failed=1\n"),
              std::string::npos)
        << r.out;
}

TEST(SelfTest, AskCountsOwnReadingsAndOwnAmongAlternatives) {
    const Catalogue cat = catalogue_of({});
    const ModelIndex index = index_of(3, 0);
    SelfTestServices services = passing_services();
    services.read_question = [](std::string_view question) -> std::optional<QuestionRead> {
        const std::string key(question.substr(8, question.size() - 9));
        // One case of each kind: cap0 is read as itself, cap1 as another with its own among the
        // alternatives, and cap2 not at all. The first counts in both figures and the second only
        // in the top six, so 1 of 3 is 33.3% and 2 of 3 is 66.7%.
        if (key == "cap0") return QuestionRead{{std::string(kFake), "cap0"}, {}};
        if (key == "cap1") return QuestionRead{{std::string(kFake), "other"}, {{"elsewhere", "cap1"}, {std::string(kFake), "cap1"}}};
        return std::nullopt;
    };
    const Report r = run(cat, &index, services);
    EXPECT_NE(r.out.find("ASK example_questions=3 read_as_own_capability=1 (33.3%) own_in_top6=2 (66.7%)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);  // the ask pass does not decide the verdict
}

TEST(SelfTest, CatalogueWithoutTheModelRunsNothing) {
    const Catalogue cat = catalogue_of({"good"}, "another_model");
    const ModelIndex index = index_of(0, 0);
    const Report r = run(cat, &index, passing_services());
    // With nothing to count, the shares print as zero instead of dividing by zero, and no
    // capability is named as the slowest. Nothing failed, so the status is 0.
    EXPECT_NE(r.out.find("ASK example_questions=0 read_as_own_capability=0 (0.0%) own_in_top6=0 (0.0%)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("MATH formulas=0 typeset=0 (0.00%) "), std::string::npos);
    EXPECT_NE(r.out.find("capabilities=0 solved=0 "), std::string::npos);
    EXPECT_NE(r.out.find("slowest=0ms () "), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST(SelfTest, PassesWhoseServiceIsMissingNeverPass) {
    const Catalogue cat = catalogue_of({"good"});
    const ModelIndex index = index_of(1, 1);
    // Takes away one service at a time; each alone must be enough for FAIL, even with nothing else
    // wrong.
    for (int missing = 0; missing < 3; ++missing) {
        SelfTestServices services = passing_services();
        if (missing == 0) services.request_figures = nullptr;
        if (missing == 1) services.read_question = nullptr;
        if (missing == 2) services.typeset = nullptr;
        const Report r = run(cat, &index, services);
        EXPECT_NE(r.out.find("=> FAIL\n"), std::string::npos) << missing;
        EXPECT_EQ(r.status, 1);
    }
    const Report none = run(cat, &index, SelfTestServices{});
    EXPECT_NE(none.out.find("ASK example_questions=1 read_as_own_capability=0 (0.0%) own_in_top6=0 (0.0%)\n"),
              std::string::npos);
    // The formula counts as shown as text but not as failed, because nothing tried to typeset it.
    EXPECT_NE(none.out.find("MATH formulas=1 typeset=0 (0.00%) shown_as_text=1 conditions=2 "
                            "conditions_with_typeset_math=0 failed=0\n"),
              std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("figures=0 (capabilities with figures 0)"), std::string::npos);
}

TEST(SelfTest, OneThreadOrEightRunTheSameReport) {
    const Catalogue cat = catalogue_of({"good", "refused"});
    const ModelIndex index = index_of(0, 0);
    const Report one = run(cat, &index, passing_services(), false, 1);
    const Report eight = run(cat, &index, passing_services(), false, 8);
    // The times differ between runs, so the verdict and the failure line are compared, not the
    // whole text. The refused capability makes both runs fail.
    EXPECT_NE(one.out.find("threads=1 => FAIL"), std::string::npos);
    EXPECT_NE(eight.out.find("threads=8 => FAIL"), std::string::npos);
    EXPECT_NE(eight.out.find("  not answered: fake_model/refused: "), std::string::npos);
}

TEST(SelfTestThreads, ProcessorsCappedAtEightTwoWhenUnknown) {
    EXPECT_EQ(self_test_threads(std::nullopt), 2u);
    // Zero is what the standard library reports when it cannot tell the number of processors, so
    // it is treated like no value.
    EXPECT_EQ(self_test_threads(0u), 2u);
    EXPECT_EQ(self_test_threads(1u), 1u);
    EXPECT_EQ(self_test_threads(4u), 4u);
    EXPECT_EQ(self_test_threads(16u), 8u);
}

TEST(SelfTestBuiltIn, EveryCatalogueCapabilityRunsAndTheVerdictIsHonest) {
    SelfTestSetup setup;
    Report r;
    setup.catalogue = &catalogue();
    setup.models = model_table();
    setup.index_for = model_index_for;
    setup.services = builtin_self_test_services();
    setup.threads = 2;
    setup.title = "TEMBRO Electrical Engineering";
    setup.out = [&r](std::string_view t) { r.out += t; };
    setup.err = [&r](std::string_view t) { r.err += t; };
    r.status = run_self_test_with(setup);
    EXPECT_EQ(r.out.rfind("TEMBRO Electrical Engineering 1.2.0 self-test: 1 models\n", 0), 0u);
    // The number of catalogue entries is fixed here, so adding or removing a capability means
    // changing it.
    EXPECT_NE(r.out.find("SUMMARY models=1 capabilities=64 "), std::string::npos) << r.out;
    // With the colon this matches only the lines that name a crashed capability; the summary
    // writes "crashed=".
    EXPECT_EQ(r.out.find("crashed: "), std::string::npos) << r.out;
    // Every capability of the pack is solved from its worked example.
    EXPECT_NE(r.out.find(" solved=" + std::to_string(ee::model().procedures.size()) + " "), std::string::npos)
        << r.out;
    // As long as a service is absent the verdict has to be FAIL, however well the capabilities do.
    // With all of them present, this test leaves the verdict open.
    if (!builtin_self_test_services().complete()) {
        EXPECT_NE(r.out.find("=> FAIL\n"), std::string::npos);
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
}  // namespace tembro
