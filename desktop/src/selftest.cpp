// The self-test: the compute pass on worker threads (capabilities shared out
// one at a time, whatever their model), then the ask and math passes on the
// calling thread, then the report.
//
// [SECTION] compute pass
// [SECTION] ask and math passes
// [SECTION] report
#include "selftest.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

#include <fmt/format.h>

#include "ask.h"
#include "cli.h"
#include "formula_paint.h"
#include "vo/defect.h"
#include "vo/thread.h"

namespace tembro {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- [SECTION] compute pass

// One capability of one model: the unit of work the threads share out. The
// first job of a model announces it under verbose; a model with no
// capability has one job with no key that only does that.
struct Job {
    std::size_t model = 0;
    const std::string* key = nullptr;
    bool first_of_model = false;
};

// What a job left behind, kept in the job's own slot.
struct JobOutcome;

struct Shared {
    explicit Shared(const SelfTestSetup& s) : setup(s) {}
    const SelfTestSetup& setup;
    std::vector<Job> jobs;
    std::vector<JobOutcome>* outcomes = nullptr;
    std::atomic<std::size_t> next_job{0};
};

// How one capability's guarded steps ended.
struct CapabilityRun {
    bool not_in_data = false;
    bool crashed = false;
    bool ran_away = false;                     // not finished within the time limit
    std::optional<std::string> defect_report;  // the verbose line of a crash
    std::optional<ResultView> view;
    // Each figure's slug and whether it was drawn; the images themselves go
    // as soon as they are counted.
    std::vector<std::pair<std::string, bool>> figures;
};

// What a capability's run needs, copied, so that a run left behind past the
// time limit never reaches into a setup that may be gone.
struct CapabilityJob {
    std::function<const ModelIndex*(std::string_view)> index_for;
    std::function<std::vector<FigureImage>(const ModelEntry&, std::string_view, bool, double)> request_figures;
    ModelEntry entry;
    std::string key;
};

CapabilityRun run_capability(const CapabilityJob& job) {
    CapabilityRun run;
    try {
        std::optional<InputForm> form = prefill_form_from(job.entry.engine(), job.index_for(job.entry.id), job.key);
        if (!form) {
            run.not_in_data = true;
            return run;
        }
        ComputeResult computed = run_compute(job.entry, *form);
        if (computed.view.solved && job.request_figures)
            for (FigureImage& figure : job.request_figures(job.entry, computed.request_text, false, 1.0))
                run.figures.emplace_back(std::move(figure.slug), figure.image != nullptr);
        run.view = std::move(computed.view);
    } catch (const vo::Defect& defect) {
        // A broken invariant ends this capability only; quiet unless verbose.
        run = CapabilityRun{};
        run.crashed = true;
        const std::string at = defect.place().empty() ? "" : fmt::format(" at {}", defect.place());
        run.defect_report = fmt::format("{}{}", defect.what(), at);
    }
    return run;
}

// Set once a run is left behind: its thread may still be computing when the
// self-test ends, so the process then ends without running exit handlers.
std::atomic<bool> g_run_left_behind{false};

// The run on a thread of its own, waited for at most the setup's time limit.
CapabilityRun run_capability_within_limit(const SelfTestSetup& setup, const ModelEntry& entry,
                                          const std::string& key) {
    struct Outcome {
        std::mutex lock;
        std::condition_variable finished;
        std::optional<CapabilityRun> run;
    };
    auto outcome = std::make_shared<Outcome>();
    CapabilityJob job{setup.index_for, setup.services.request_figures, entry, key};
    const bool started = vo::spawn_detached([outcome, job = std::move(job)] {
        CapabilityRun run = run_capability(job);
        std::lock_guard lock(outcome->lock);
        outcome->run = std::move(run);
        outcome->finished.notify_one();
    });
    if (!started) {
        CapabilityRun crashed;
        crashed.crashed = true;
        crashed.defect_report = "a thread for the capability starts";
        return crashed;
    }
    std::unique_lock lock(outcome->lock);
    if (outcome->finished.wait_for(lock, setup.capability_time_limit, [&] { return outcome->run.has_value(); }))
        return std::move(*outcome->run);
    g_run_left_behind = true;
    CapabilityRun runaway;
    runaway.crashed = true;
    runaway.ran_away = true;
    return runaway;
}

void tally(ModelResult& result, const std::string& label, CapabilityRun& run) {
    if (run.not_in_data) {
        result.not_answered.push_back(fmt::format("{}: not in the model's data", label));
        return;
    }
    if (run.crashed) {
        result.crashed.push_back(run.ran_away ? label + " (ran past the time limit)" : label);
        return;
    }
    const ResultView& view = *run.view;
    if (view.solved) {
        ++result.solved;
        if (view.explanation) ++result.explained;
    } else {
        result.not_answered.push_back(fmt::format("{}: {} {}", label, view.outcome, view.message));
    }
    if (!run.figures.empty()) {
        ++result.capabilities_with_figures;
        for (const auto& [slug, drawn] : run.figures) {
            ++result.figures;
            if (!drawn) result.figures_not_drawn.push_back(fmt::format("{}#{}", label, slug));
        }
    }
}

struct JobOutcome {
    std::string label;
    CapabilityRun run;
    Clock::time_point start;
    Clock::time_point end;
};

// Every capability of every model, in catalogue order.
std::vector<Job> all_jobs(const SelfTestSetup& setup) {
    std::vector<Job> jobs;
    for (std::size_t p = 0; p < setup.models.size(); ++p) {
        const std::size_t first = jobs.size();
        if (const IndexModel* model = find_model(*setup.catalogue, setup.models[p].id))
            for (const IndexTopic& topic : model->topics)
                for (const CatalogueRow& row : topic.caps) jobs.push_back({p, &row.key});
        if (jobs.size() == first) jobs.push_back({p, nullptr});
        jobs[first].first_of_model = true;
    }
    return jobs;
}

// Takes the next capability, whatever its model, until none is left.
void self_test_worker(Shared& shared) {
    const SelfTestSetup& setup = shared.setup;
    for (;;) {
        const std::size_t j = shared.next_job.fetch_add(1);
        if (j >= shared.jobs.size()) return;
        const Job& job = shared.jobs[j];
        const ModelEntry& entry = setup.models[job.model];
        if (setup.verbose && job.first_of_model) setup.err(fmt::format("start {}\n", entry.id));
        if (!job.key) continue;
        JobOutcome& out = (*shared.outcomes)[j];
        out.label = fmt::format("{}/{}", entry.id, *job.key);
        out.start = Clock::now();
        out.run = run_capability_within_limit(setup, entry, *job.key);
        if (out.run.defect_report && setup.verbose)
            setup.err(fmt::format("failed assertion in {}: {}\n", out.label, *out.run.defect_report));
        out.end = Clock::now();
    }
}

// The results per model, capabilities tallied in catalogue order; a model's
// time runs from its first capability's start to its last one's end.
std::vector<ModelResult> model_results(const SelfTestSetup& setup, const std::vector<Job>& jobs,
                                       std::vector<JobOutcome>& outcomes) {
    std::vector<ModelResult> results(setup.models.size());
    std::vector<std::optional<std::pair<Clock::time_point, Clock::time_point>>> spans(setup.models.size());
    for (std::size_t p = 0; p < results.size(); ++p) results[p].position = p;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (!jobs[j].key) continue;
        ModelResult& result = results[jobs[j].model];
        JobOutcome& out = outcomes[j];
        ++result.capabilities;
        const double ms = elapsed_ms_between(out.start, out.end);
        if (ms > result.slowest_ms) {
            result.slowest_ms = ms;
            result.slowest_label = out.label;
        }
        tally(result, out.label, out.run);
        auto& span = spans[jobs[j].model];
        if (!span) span.emplace(out.start, out.end);
        span->first = std::min(span->first, out.start);
        span->second = std::max(span->second, out.end);
    }
    for (std::size_t p = 0; p < results.size(); ++p)
        if (spans[p]) results[p].total_ms = elapsed_ms_between(spans[p]->first, spans[p]->second);
    return results;
}

// The jobs shared out to the setup's threads; the first defect a worker
// met, or a thread that would not start, stops the self-test.
std::optional<std::string> run_compute_pass(Shared& shared) {
    std::mutex failure_lock;
    std::optional<std::string> worker_failure;
    auto on_defect = [&](const vo::Defect& defect) {
        std::lock_guard lock(failure_lock);
        if (!worker_failure) worker_failure = defect.what();
    };
    std::vector<vo::ThreadHandle> workers;
    bool all_started = true;
    for (unsigned i = 0; i < shared.setup.threads; ++i) {
        vo::ThreadHandle handle = vo::spawn_joinable([&shared] { self_test_worker(shared); }, on_defect);
        if (!handle.joinable) {
            all_started = false;
            break;
        }
        workers.push_back(handle);
    }
    for (vo::ThreadHandle& handle : workers) vo::join(handle);
    if (!all_started) worker_failure = "a self-test thread starts";
    return worker_failure;
}

// ---------------------------------------------------------------- [SECTION] ask and math passes

// The records of an index in key order, so that repeated runs report alike.
std::vector<std::pair<const std::string*, const CapData*>> records_by_key(const ModelIndex& index) {
    std::vector<std::pair<const std::string*, const CapData*>> records;
    for (const auto& [key, data] : index.caps) records.emplace_back(&key, &data);
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    return records;
}

bool is_builtin(const SelfTestSetup& setup, std::string_view id) {
    return std::any_of(setup.models.begin(), setup.models.end(), [&](const ModelEntry& e) { return e.id == id; });
}

struct AskCounts {
    std::uint64_t asked = 0;
    std::uint64_t own = 0;
    std::uint64_t own_in_top6 = 0;
};

AskCounts ask_pass(const SelfTestSetup& setup) {
    AskCounts counts;
    for (const IndexModel& model : *setup.catalogue) {
        if (!is_builtin(setup, model.id)) continue;
        const ModelIndex* index = setup.index_for(model.id);
        if (!index) continue;
        for (const auto& [key, data] : records_by_key(*index)) {
            if (data->question.empty()) continue;
            ++counts.asked;
            if (!setup.services.read_question) continue;  // no reader: the question stays unread
            const std::optional<QuestionRead> reading = setup.services.read_question(data->question);
            if (!reading) continue;
            auto is_own = [&](const ReadingRef& ref) { return ref.model_id == model.id && ref.key == *key; };
            if (is_own(reading->capability)) {
                ++counts.own;
                ++counts.own_in_top6;
            } else if (std::any_of(reading->alternatives.begin(), reading->alternatives.end(), is_own)) {
                ++counts.own_in_top6;
            }
        }
    }
    return counts;
}

struct MathCounts {
    std::uint64_t formulas = 0;
    std::uint64_t typeset = 0;
    std::uint64_t conditions = 0;
    std::uint64_t conditions_typeset = 0;
    std::vector<std::string> failures;
};

MathCounts math_pass(const SelfTestSetup& setup) {
    MathCounts counts;
    const auto& typeset = setup.services.typeset;
    for (const IndexModel& model : *setup.catalogue) {
        if (!is_builtin(setup, model.id)) continue;
        const ModelIndex* index = setup.index_for(model.id);
        if (!index) continue;
        for (const auto& [key, data] : records_by_key(*index)) {
            if (!data->eq.empty() || data->math) ++counts.formulas;
            if (data->math && typeset) {
                if (auto error = typeset(*data->math, 21.0))
                    counts.failures.push_back(fmt::format("{}/{}: {}", model.id, *key, *error));
                else
                    ++counts.typeset;
            }
            counts.conditions += data->conditions.size();
            for (const std::optional<vo::Json>& tree : data->cond_math) {
                if (!tree || !typeset) continue;
                if (auto error = typeset(*tree, 15.5))
                    counts.failures.push_back(fmt::format("{}/{} (condition): {}", model.id, *key, *error));
                else
                    ++counts.conditions_typeset;
            }
        }
    }
    return counts;
}

double percent(std::uint64_t part, std::uint64_t whole) {
    const double divisor = whole == 0 ? 1.0 : static_cast<double>(whole);
    return static_cast<double>(part) * 100.0 / divisor;
}

}  // namespace

// ---------------------------------------------------------------- [SECTION] report

SelfTestServices builtin_self_test_services() {
    SelfTestServices services;
    // Formulas are laid out with the window's fonts on a toolkit context that
    // is never shown, made on the first formula and gone with the services.
    services.request_figures = request_figures;
    services.read_question = [](std::string_view question) -> std::optional<QuestionRead> {
        const QuestionResult result = tembro::read_question(question);
        const auto* reading = std::get_if<QuestionReading>(&result);
        if (!reading) return std::nullopt;
        QuestionRead read{{std::string(reading->capability.model_id), reading->capability.key}, {}};
        for (const HitRow& row : reading->alternatives)
            read.alternatives.push_back({std::string(row.model_id), row.key});
        return read;
    };
    auto fonts = std::make_shared<std::optional<HeadlessFonts>>();
    services.typeset = [fonts](const vo::Json& tree, double points) -> std::optional<std::string> {
        if (!*fonts) fonts->emplace();
        auto laid = typeset_headless((*fonts)->shaper(), tree, points);
        if (!laid) return std::move(laid.error());
        return std::nullopt;
    };
    return services;
}

unsigned self_test_threads(std::optional<unsigned> processors) {
    if (!processors || *processors == 0) return 2;
    return std::min(*processors, 8u);
}

namespace {

// The report lists at most this many capabilities not answered or figures
// not drawn, and at most kMostListedFormulas formulas not typeset.
constexpr std::size_t kMostListedCapabilities = 40;
constexpr std::size_t kMostListedFormulas = 20;

// One line per model, and the sum over all models.
ModelResult report_models(const SelfTestSetup& setup, const std::vector<ModelResult>& results) {
    setup.out(fmt::format("{:<26} {:>5} {:>7} {:>8} {:>8} {:>9}\n", "model", "caps", "solved", "figures", "explain",
                          "ms"));
    ModelResult total;
    for (const ModelResult& r : results) {
        setup.out(fmt::format("{:<26} {:>5} {:>7} {:>8} {:>8} {:>9.0f}\n", setup.models[r.position].id,
                              r.capabilities, r.solved, r.figures, r.explained, r.total_ms));
        total.capabilities += r.capabilities;
        total.solved += r.solved;
        total.figures += r.figures;
        total.capabilities_with_figures += r.capabilities_with_figures;
        total.explained += r.explained;
        total.not_answered.insert(total.not_answered.end(), r.not_answered.begin(), r.not_answered.end());
        total.crashed.insert(total.crashed.end(), r.crashed.begin(), r.crashed.end());
        total.figures_not_drawn.insert(total.figures_not_drawn.end(), r.figures_not_drawn.begin(),
                                       r.figures_not_drawn.end());
        if (r.slowest_ms > total.slowest_ms) {
            total.slowest_ms = r.slowest_ms;
            total.slowest_label = r.slowest_label;
        }
    }
    for (std::size_t i = 0; i < total.not_answered.size() && i < kMostListedCapabilities; ++i)
        setup.out(fmt::format("  not answered: {}\n", total.not_answered[i]));
    for (const std::string& label : total.crashed) setup.out(fmt::format("  crashed: {}\n", label));
    for (std::size_t i = 0; i < total.figures_not_drawn.size() && i < kMostListedCapabilities; ++i)
        setup.out(fmt::format("  figure not drawn: {}\n", total.figures_not_drawn[i]));
    return total;
}

void report_ask(const SelfTestSetup& setup, const AskCounts& ask) {
    setup.out(fmt::format("ASK example_questions={} read_as_own_capability={} ({:.1f}%) own_in_top6={} ({:.1f}%)\n",
                          ask.asked, ask.own, percent(ask.own, ask.asked), ask.own_in_top6,
                          percent(ask.own_in_top6, ask.asked)));
}

void report_math(const SelfTestSetup& setup, const MathCounts& math) {
    for (std::size_t i = 0; i < math.failures.size() && i < kMostListedFormulas; ++i)
        setup.out(fmt::format("  formula not typeset: {}\n", math.failures[i]));
    setup.out(fmt::format(
        "MATH formulas={} typeset={} ({:.2f}%) shown_as_text={} conditions={} conditions_with_typeset_math={} "
        "failed={}\n",
        math.formulas, math.typeset, percent(math.typeset, math.formulas), math.formulas - math.typeset,
        math.conditions, math.conditions_typeset, math.failures.size()));
}

}  // namespace

int run_self_test_with(const SelfTestSetup& setup) {
    const auto start = Clock::now();
    setup.out(fmt::format("{} {} self-test: {} models\n", setup.title, kVersion, setup.models.size()));

    Shared shared{setup};
    shared.jobs = all_jobs(setup);
    std::vector<JobOutcome> outcomes(shared.jobs.size());
    shared.outcomes = &outcomes;
    if (const std::optional<std::string> failure = run_compute_pass(shared)) {
        setup.err(fmt::format("self-test stopped: failed: {}\n", *failure));
        return 1;
    }
    const ModelResult total = report_models(setup, model_results(setup, shared.jobs, outcomes));
    report_ask(setup, ask_pass(setup));
    const MathCounts math = math_pass(setup);
    report_math(setup, math);

    // A pass whose service this build lacks has done nothing, so it cannot pass.
    const bool passed = total.solved == total.capabilities && total.crashed.empty() &&
                        total.figures_not_drawn.empty() && math.failures.empty() && setup.services.complete();
    const double total_s = elapsed_ms_between(start, Clock::now()) / 1000.0;
    setup.out(fmt::format(
        "SUMMARY models={} capabilities={} solved={} not_answered={} crashed={} figures={} (capabilities with "
        "figures {}) figures_not_drawn={} explained={} slowest={:.0f}ms ({}) total={:.1f}s threads={} => {}\n",
        setup.models.size(), total.capabilities, total.solved, total.not_answered.size(), total.crashed.size(),
        total.figures, total.capabilities_with_figures, total.figures_not_drawn.size(), total.explained,
        total.slowest_ms, total.slowest_label, total_s, setup.threads, passed ? "PASS" : "FAIL"));
    return passed ? 0 : 1;
}

int run_self_test() {
    auto write = [](std::FILE* stream) {
        return [stream](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stream);
            std::fflush(stream);
        };
    };
    SelfTestSetup setup;
    setup.title = window_title();  // builds the catalogue first
    setup.catalogue = &catalogue();
    setup.models = model_table();
    setup.index_for = model_index_for;
    setup.services = builtin_self_test_services();
    setup.verbose = std::getenv("TEMBRO_SELFTEST_VERBOSE") != nullptr;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    std::optional<unsigned> processors;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) processors = static_cast<unsigned>(CPU_COUNT(&cpus));
    setup.threads = self_test_threads(processors);
    setup.out = write(stdout);
    setup.err = write(stderr);
    const int status = run_self_test_with(setup);
    if (g_run_left_behind) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace tembro
