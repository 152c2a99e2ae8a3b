// Every capability's worked example, request text to response text in
// process; the request is the one the desktop builds from the example's form.
// After the runs, the table of all capabilities by time and the median and
// largest of their times. Targets: median under 2.5 µs, none over 40 µs.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "compute.h"
#include "data.h"
#include "request_bench.h"

namespace {

// The console report, and each benchmark's time kept for the summary.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_.emplace_back(run.GetAdjustedRealTime(), run.benchmark_name());
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (times_.empty()) return;
        std::sort(times_.begin(), times_.end());
        std::printf("\n%-32s %10s\n", "capability (by time)", "µs");
        for (const auto& [us, name] : times_) std::printf("%-32s %10.2f\n", name.c_str(), us);
        const double median = times_.size() % 2 ? times_[times_.size() / 2].first
                                                : (times_[times_.size() / 2 - 1].first + times_[times_.size() / 2].first) / 2;
        std::printf("%zu capabilities: median %.2f µs, largest %.2f µs (%s)\n", times_.size(), median,
                    times_.back().first, times_.back().second.c_str());
    }

private:
    std::vector<std::pair<double, std::string>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    ee::force_model();
    for (const tembro::IndexModel& model : tembro::catalogue())
        for (const tembro::IndexTopic& topic : model.topics)
            for (const tembro::CatalogueRow& row : topic.caps)
                if (auto form = tembro::prefill_form(row.key))
                    bench::register_request(row.key, tembro::build_request(*form).text);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
