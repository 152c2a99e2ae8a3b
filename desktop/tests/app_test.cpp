// Application state without a window: start-up, opening pages, the request
// serial, applying worker messages, theme switches and the sound behaviour
// when no worker thread can be started.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app.h"
#include "vo/defect.h"
#include "worker.h"

namespace tembro {
namespace {

// Workers are kept, not run, so a test decides when and in which order they finish.
struct FakeHost {
    std::vector<std::function<void()>> started;
    std::vector<std::string> uploaded;
    int repaints = 0;
    bool refuse_threads = false;

    Host host() {
        Host h;
        h.repaint = [this] { ++repaints; };
        h.spawn = [this](std::function<void()> body) {
            if (refuse_threads) return false;
            started.push_back(std::move(body));
            return true;
        };
        h.upload = [this](const RgbaImage& image, std::string_view name) {
            uploaded.emplace_back(name);
            return std::make_shared<const UiTexture>(UiTexture{uploaded.size(), image.width, image.height});
        };
        return h;
    }
};

FigureImage figure(std::string slug, bool with_image) {
    FigureImage f;
    f.slug = std::move(slug);
    f.title = "title";
    f.svg = "<svg/>";
    if (with_image) f.image = std::make_shared<const RgbaImage>(RgbaImage{std::vector<std::uint8_t>(16, 255), 2, 2});
    return f;
}

Computed computed(std::uint64_t serial, std::string outcome, std::vector<FigureImage> figures = {}, bool dark = true) {
    Computed c;
    c.view.outcome = outcome;
    c.view.solved = outcome == "SOLVED";
    c.figures = std::move(figures);
    c.serial = serial;
    c.dark = dark;
    return c;
}

TEST(ChooseTheme, OnlyTheExactWordsDecide) {
    EXPECT_TRUE(choose_dark(std::string("dark"), false));
    EXPECT_FALSE(choose_dark(std::string("light"), true));
    // A capitalised word counts as no value: the toolkit's style decides.
    EXPECT_TRUE(choose_dark(std::string("Light"), true));
    EXPECT_FALSE(choose_dark(std::string("Dark"), false));
    EXPECT_TRUE(choose_dark(std::nullopt, true));
}

TEST(MakeApp, OpensAndComputesTheCapabilityOfOpen) {
    FakeHost fake;
    LaunchOptions options;
    options.open = "electrical_engineering/inverting_amplifier";
    App app = make_app(options, false, fake.host());
    const CapabilityPage* page = capability_page(app);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->key, "inverting_amplifier");
    EXPECT_TRUE(page->busy);
    EXPECT_EQ(app.request_serial, 1u);
    EXPECT_FALSE(app.dark);
    ASSERT_EQ(fake.started.size(), 1u);  // the worked example
    ASSERT_TRUE(app.reveal_in_list);
    EXPECT_EQ(app.reveal_in_list->second, "inverting_amplifier");
    EXPECT_TRUE(app.scroll_to_top);
}

struct OpenCase {
    const char* open;
    const char* expect;  // "home", "model" or a key
};

TEST(MakeApp, OpenValues) {
    const OpenCase cases[] = {
        {"electrical_engineering", "model"},
        {"electrical_engineering/", "model"},
        {"electrical_engineering/ohms_law_nonexistent", "home"},
        {"electrical-engineering/inverting_amplifier", "home"},
        {"physics/inverting_amplifier", "home"},
        {"--theme", "home"},
        {"electrical_engineering/zener_regulator", "zener_regulator"},
    };
    for (const OpenCase& c : cases) {
        FakeHost fake;
        LaunchOptions options;
        options.open = c.open;
        App app = make_app(options, true, fake.host());
        const std::string expect = c.expect;
        if (expect == "home") {
            EXPECT_TRUE(std::holds_alternative<Home>(app.view)) << c.open;
            EXPECT_EQ(app.request_serial, 0u) << c.open;
        } else if (expect == "model") {
            ASSERT_TRUE(std::holds_alternative<Model>(app.view)) << c.open;
            EXPECT_EQ(std::get<Model>(app.view).id, "electrical_engineering");
        } else {
            ASSERT_NE(capability_page(app), nullptr) << c.open;
            EXPECT_EQ(capability_page(app)->key, expect);
        }
    }
}

TEST(MakeApp, AskWinsOverOpen) {
    FakeHost fake;
    LaunchOptions options;
    options.open = "electrical_engineering/inverting_amplifier";
    options.ask = "What is the energy stored in a 50 mH inductor carrying 2 A?";
    App app = make_app(options, true, fake.host());
    EXPECT_EQ(app.ask_text, *options.ask);
    // The question's capability is open, not the one named by --open.
    ASSERT_NE(capability_page(app), nullptr);
    EXPECT_EQ(capability_page(app)->key, "inductor_energy");
}

TEST(WarmUp, ARefusedStartIsPassedOver) {
    FakeHost fake;
    start_warm_up(fake.host());
    EXPECT_EQ(fake.started.size(), 1u);
    fake.refuse_threads = true;
    start_warm_up(fake.host());
    App app = make_app({}, true, fake.host());
    EXPECT_TRUE(std::holds_alternative<Home>(app.view));
}

TEST(StartCompute, DoesNothingWithoutACapabilityPage) {
    FakeHost fake;
    App app;
    start_compute(app, fake.host());
    EXPECT_EQ(app.request_serial, 0u);
    EXPECT_TRUE(fake.started.empty());
}

TEST(StartCompute, ARefusedThreadDoesNotLeaveThePageBusy) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", false);
    fake.refuse_threads = true;
    start_compute(app, fake.host());
    const CapabilityPage* page = capability_page(app);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->busy);
    ASSERT_TRUE(page->result);
    EXPECT_EQ(page->result->outcome, "INTERNAL_ERROR");
    EXPECT_EQ(page->result->message, "This computation stopped unexpectedly. Try other inputs.");
    // A later successful start works as usual.
    fake.refuse_threads = false;
    start_compute(app, fake.host());
    EXPECT_TRUE(capability_page(app)->busy);
}

TEST(ApplyMessage, OnlyTheCurrentSerialIsApplied) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
    start_compute(app, fake.host());  // serial 2; serial 1 is now stale
    apply_message(app, fake.host(), computed(1, "SOLVED", {figure("a", true)}));
    CapabilityPage* page = capability_page(app);
    EXPECT_TRUE(page->busy);
    EXPECT_FALSE(page->result);
    EXPECT_TRUE(page->figures.empty());
    EXPECT_TRUE(fake.uploaded.empty());

    apply_message(app, fake.host(), computed(2, "SOLVED", {figure("a", true), figure("b", false)}, false));
    EXPECT_FALSE(page->busy);
    ASSERT_TRUE(page->result);
    EXPECT_TRUE(page->result->solved);
    ASSERT_EQ(page->figures.size(), 2u);
    EXPECT_TRUE(page->figures[0].texture);
    EXPECT_FALSE(page->figures[1].texture);  // no image, no texture, but it keeps its place
    EXPECT_EQ(fake.uploaded, std::vector<std::string>{"fig-a"});
    EXPECT_FALSE(page->figures_dark);
}

TEST(ApplyMessage, ResultsForOtherViewsAreDropped) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
    go_home(app);
    apply_message(app, fake.host(), computed(app.request_serial, "SOLVED"));
    EXPECT_TRUE(std::holds_alternative<Home>(app.view));
}

TEST(ApplyMessage, AnUnsolvedResultClearsTheFigures) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
    apply_message(app, fake.host(), computed(1, "SOLVED", {figure("a", true)}));
    start_compute(app, fake.host());
    apply_message(app, fake.host(), computed(2, "INVALID_INPUT"));
    EXPECT_TRUE(capability_page(app)->figures.empty());
}

TEST(DrainResults, AppliesEveryWaitingMessageInArrivalOrder) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
    app.result_sender->send(computed(1, "SOLVED", {figure("a", true)}, true));
    app.result_sender->send(Rerendered{{figure("a", true)}, 1, false});
    drain_results(app, fake.host());
    EXPECT_FALSE(capability_page(app)->figures_dark);  // the last accepted message decides
    EXPECT_EQ(fake.uploaded.size(), 2u);
    EXPECT_FALSE(app.result_receiver->try_receive());
}

TEST(SwitchTheme, RedrawsOnlyFiguresOfTheOtherTheme) {
    FakeHost fake;
    App app;
    app.dark = true;
    switch_theme(app, fake.host());  // Home: no thread
    EXPECT_FALSE(app.dark);
    EXPECT_TRUE(fake.started.empty());

    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
    apply_message(app, fake.host(), computed(1, "SOLVED", {figure("a", true)}, false));
    const std::size_t before = fake.started.size();
    switch_theme(app, fake.host());  // light -> dark, figures are light
    EXPECT_EQ(fake.started.size(), before + 1);
    switch_theme(app, fake.host());  // back to light before the redraw arrived: figures are light already
    EXPECT_EQ(fake.started.size(), before + 1);
}

// Figures are drawn again at the size they are shown, one redraw at a time,
// and a new computation draws at that size from the start.
TEST(FigureScale, FiguresAreRedrawnAtTheSizeShown) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
    FigureImage wide = figure("a", false);
    wide.image = std::make_shared<const RgbaImage>(RgbaImage{std::vector<std::uint8_t>(1040 * 680 * 4, 255), 1040, 680});
    apply_message(app, fake.host(), computed(1, "SOLVED", {wide}, app.dark));
    const std::size_t before = fake.started.size();

    PageActions shown;
    shown.figure_scale = 2.0 + 0.5 / 1040;  // less than a pixel off: no redraw
    apply_page_actions(app, fake.host(), shown);
    EXPECT_EQ(fake.started.size(), before);
    shown.figure_scale = 0.8;  // shown at 416 pixels
    apply_page_actions(app, fake.host(), shown);
    EXPECT_EQ(fake.started.size(), before + 1);
    apply_page_actions(app, fake.host(), shown);  // the redraw is on its way
    switch_theme(app, fake.host());
    EXPECT_EQ(fake.started.size(), before + 1);

    // The redraw at the new size arrives in the old theme: one more, in the new one.
    Rerendered redrawn{{figure("a", true)}, app.request_serial, !app.dark, 0.8};
    apply_message(app, fake.host(), redrawn);
    EXPECT_EQ(capability_page(app)->figures_scale, 0.8);
    EXPECT_EQ(fake.started.size(), before + 2);
    apply_message(app, fake.host(), Rerendered{{figure("a", true)}, app.request_serial, app.dark, 0.8});
    apply_page_actions(app, fake.host(), shown);
    EXPECT_EQ(fake.started.size(), before + 2);

    // The next computation is drawn at the size shown.
    start_compute(app, fake.host());
    fake.started.back()();
    std::optional<WorkerMessage> message = app.result_receiver->try_receive();
    ASSERT_TRUE(message);
    const auto* result = std::get_if<Computed>(&*message);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->scale, 0.8);
    ASSERT_FALSE(result->figures.empty());
    ASSERT_TRUE(result->figures[0].image);
    EXPECT_EQ(result->figures[0].image->width, 416u);
}

TEST(ResetForm, RestoresTheWorkedExample) {
    std::optional<InputForm> form = prefill_form("inverting_amplifier");
    ASSERT_TRUE(form);
    form->rows[0].value = "1";
    form->rows[0].unit = "kohm";
    form->target = "Rin";
    form->rows[1].needed = true;  // as a question can make it
    reset_form(*form);
    EXPECT_FALSE(form->rows[1].needed);
    EXPECT_EQ(form->rows[0].value, "10000");
    EXPECT_EQ(form->rows[0].unit, "ohm");
    EXPECT_FALSE(form->target);
}

// A result stays on the page after an edit, marked as computed from the
// earlier inputs while the form asks anything else, whether or not a new
// computation is on its way; only the result of the form as it is unmarks it.
TEST(EarlierInputs, AKeptResultIsMarkedWhileTheFormAsksSomethingElse) {
    struct Edit {
        const char* what;
        std::function<void(InputForm&)> edit;
    };
    const std::vector<Edit> edits = {
        {"another value", [](InputForm& f) { f.rows[0].value = "20000"; }},
        {"a blank after the value", [](InputForm& f) { f.rows[0].value += " "; }},
        {"an emptied value", [](InputForm& f) { f.rows[1].value.clear(); }},
        {"the last value", [](InputForm& f) { f.rows.back().value = "-0.5"; }},
        {"another unit", [](InputForm& f) { f.rows[0].unit = "kohm"; }},
        {"a quantity to find", [](InputForm& f) { f.target = "Rin"; }},
        {"a result asked for", [](InputForm& f) { f.asked = "Vout"; }},
    };
    for (const Edit& e : edits) {
        FakeHost fake;
        App app;
        open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", true);
        CapabilityPage& page = *capability_page(app);
        EXPECT_FALSE(result_from_earlier_inputs(page)) << e.what;  // no result yet
        const InputForm opened = page.form;
        apply_message(app, fake.host(), computed(app.request_serial, "SOLVED"));
        EXPECT_FALSE(result_from_earlier_inputs(page)) << e.what;

        e.edit(page.form);
        EXPECT_TRUE(result_from_earlier_inputs(page)) << e.what;
        const InputForm edited = page.form;
        page.form = opened;  // undone by hand: the result is of these inputs again
        EXPECT_FALSE(result_from_earlier_inputs(page)) << e.what;

        page.form = edited;
        start_compute(app, fake.host());
        EXPECT_TRUE(result_from_earlier_inputs(page)) << e.what << ", while computing";
        apply_message(app, fake.host(), computed(app.request_serial - 1, "SOLVED"));
        EXPECT_TRUE(result_from_earlier_inputs(page)) << e.what << ", an older computation's result";
        apply_message(app, fake.host(), computed(app.request_serial, "INVALID_INPUT"));
        EXPECT_FALSE(result_from_earlier_inputs(page)) << e.what << ", computed";
        // The result is of the form as it was sent, not as it is when it arrives.
        start_compute(app, fake.host());
        page.form = opened;
        apply_message(app, fake.host(), computed(app.request_serial, "SOLVED"));
        EXPECT_TRUE(result_from_earlier_inputs(page)) << e.what << ", edited while computing";
        page.form = edited;
        EXPECT_FALSE(result_from_earlier_inputs(page)) << e.what << ", edited back while computing";
    }
}

// The result a computation that cannot start shows at once belongs to the
// form it was asked for; the reset's computation unmarks the kept result.
TEST(EarlierInputs, TheInterruptedResultAndTheResetAreOfTheirForms) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inverting_amplifier", false);
    CapabilityPage& page = *capability_page(app);
    page.form.rows[0].value = "1";
    fake.refuse_threads = true;
    start_compute(app, fake.host());
    ASSERT_TRUE(page.result);
    EXPECT_FALSE(result_from_earlier_inputs(page));
    fake.refuse_threads = false;
    PageActions reset;
    reset.reset = true;
    apply_page_actions(app, fake.host(), reset);
    EXPECT_TRUE(result_from_earlier_inputs(page));  // the interrupted result, while the reset computes
    apply_message(app, fake.host(), computed(app.request_serial, "SOLVED"));
    EXPECT_FALSE(result_from_earlier_inputs(page));
}

// Every way a computation starts, and whether its outcome is brought into
// view when it arrives: all but the worked example that opening a page
// computes, for the page starts at the top. Each reveal happens once, so
// the page can be scrolled away afterwards.
TEST(RevealOutcome, ANewOutcomeIsBroughtIntoViewOnceUnlessThePageWasJustOpened) {
    struct Case {
        const char* what;
        std::function<void(App&, const Host&)> start;
        const char* outcome;
        bool reveal;
    };
    const auto open = [](App& app, const Host& host) {
        open_capability(app, host, "electrical_engineering", "inductor_energy", true);
    };
    const auto compute = [](App& app, const Host& host) {
        PageActions actions;
        actions.compute = true;
        apply_page_actions(app, host, actions);
    };
    const auto reset = [](App& app, const Host& host) {
        PageActions actions;
        actions.reset = true;
        apply_page_actions(app, host, actions);
    };
    const auto ask = [](App& app, const Host& host) {
        app.ask_text = "Find the energy stored in an inductor with L = 80 mH, I = 2 A.";
        ask_in_words(app, host);
    };
    const Case cases[] = {
        {"opening the page", open, "SOLVED", false},
        {"Compute", compute, "SOLVED", true},
        {"Compute refused", compute, "INVALID_INPUT", true},
        {"Reset", reset, "SOLVED", true},
        {"Enter or Ctrl+Enter", start_compute, "SOLVED", true},
        {"a question", ask, "SOLVED", true},
        {"a question refused", ask, "NEEDS_INPUT", true},
    };
    for (const Case& c : cases) {
        FakeHost fake;
        App app;
        open_capability(app, fake.host(), "electrical_engineering", "inductor_energy", false);
        c.start(app, fake.host());
        CapabilityPage* page = capability_page(app);
        ASSERT_NE(page, nullptr) << c.what;
        ASSERT_EQ(page->key, "inductor_energy") << c.what;
        EXPECT_FALSE(take_outcome_reveal(*page)) << c.what << ": nothing has arrived yet";
        apply_message(app, fake.host(), computed(app.request_serial - 1, "SOLVED"));
        EXPECT_FALSE(take_outcome_reveal(*page)) << c.what << ": an older result is dropped";
        apply_message(app, fake.host(), computed(app.request_serial, c.outcome));
        EXPECT_EQ(take_outcome_reveal(*page), c.reveal) << c.what;
        EXPECT_FALSE(take_outcome_reveal(*page)) << c.what << ": once only";
    }
}

TEST(RevealOutcome, AComputationThatCannotStartShowsItsRefusalAtOnce) {
    FakeHost fake;
    App app;
    open_capability(app, fake.host(), "electrical_engineering", "inductor_energy", true);
    apply_message(app, fake.host(), computed(app.request_serial, "SOLVED"));
    CapabilityPage* page = capability_page(app);
    EXPECT_FALSE(take_outcome_reveal(*page));
    fake.refuse_threads = true;
    start_compute(app, fake.host());
    ASSERT_TRUE(page->result);
    EXPECT_EQ(page->result->outcome, "INTERNAL_ERROR");
    EXPECT_TRUE(take_outcome_reveal(*page));
    EXPECT_FALSE(take_outcome_reveal(*page));
}

// ---------------------------------------------------------------- workers, on real threads

const vo::Engine& broken_engine() { throw vo::Defect("the bundled model data is valid"); }

TEST(ComputeWorker, SolvesTheWorkedExampleAndAsksForAFrame) {
    std::optional<InputForm> form = prefill_form("inverting_amplifier");
    ASSERT_TRUE(form);
    ComputeJob job;
    job.sender = std::make_shared<ResultChannel>();
    job.form = *form;
    job.model = find_model_entry("electrical_engineering");
    int repaints = 0;
    job.repaint = [&repaints] { ++repaints; };
    job.serial = 7;
    job.dark = true;
    ResultSender channel = job.sender;
    compute_worker(std::move(job));
    std::optional<WorkerMessage> message = channel->try_receive();
    ASSERT_TRUE(message);
    const Computed& done = std::get<Computed>(*message);
    EXPECT_EQ(done.serial, 7u);
    EXPECT_TRUE(done.dark);
    EXPECT_EQ(done.view.outcome, "SOLVED");
    EXPECT_EQ(repaints, 1);
}

TEST(ComputeWorker, ADefectBecomesTheInterruptedResult) {
    static const ModelEntry broken{"electrical_engineering", &broken_engine, ""};
    ComputeJob job;
    job.sender = std::make_shared<ResultChannel>();
    job.form = *prefill_form("inverting_amplifier");
    job.model = &broken;
    job.serial = 3;
    ResultSender channel = job.sender;
    compute_worker(std::move(job));
    std::optional<WorkerMessage> message = channel->try_receive();
    ASSERT_TRUE(message);
    const Computed& done = std::get<Computed>(*message);
    EXPECT_EQ(done.view.outcome, "INTERNAL_ERROR");
    EXPECT_EQ(done.view.message, "This computation stopped unexpectedly. Try other inputs.");
    EXPECT_FALSE(done.view.solved);
    EXPECT_TRUE(done.figures.empty());
}

TEST(ComputeWorker, TwoRealWorkersOnlyTheNewestResultIsShown) {
    std::mutex mutex;
    std::condition_variable cv;
    int repaints = 0;
    Host host = threaded_host(
        [&] {
            std::lock_guard lock(mutex);
            ++repaints;
            cv.notify_all();
        },
        {});
    App app;
    open_capability(app, host, "electrical_engineering", "inverting_amplifier", true);
    capability_page(app)->form.rows[2].value = "1";  // Vin
    start_compute(app, host);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return repaints >= 2; }));
    }
    drain_results(app, host);
    const CapabilityPage* page = capability_page(app);
    EXPECT_FALSE(page->busy);
    ASSERT_TRUE(page->result);
    ASSERT_TRUE(page->result->solved);
    ASSERT_FALSE(page->result->rows.empty());
    // Vin = 1 V through a gain of -4.7: the second request, not the worked example's 0.5 V.
    EXPECT_EQ(page->result->rows[0].display, "-4.7");
}

}  // namespace
}  // namespace tembro
