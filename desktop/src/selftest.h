#pragma once
// "--selftest": every capability of every built-in model prefilled with its
// worked example, computed, drawn and explained as the window would; then every
// worked question asked and every formula typeset. Prints a report and gives
// the exit status: 0 when everything passed, 1 otherwise.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compute.h"
#include "data.h"

namespace tembro {

struct ModelResult {
    std::size_t position = 0;
    std::vector<std::string> not_answered;
    std::vector<std::string> crashed;
    std::vector<std::string> figures_not_drawn;
    double slowest_ms = 0.0;
    std::string slowest_label;
    std::uint64_t capabilities = 0;
    std::uint64_t solved = 0;
    std::uint64_t figures = 0;
    std::uint64_t capabilities_with_figures = 0;
    std::uint64_t explained = 0;
    double total_ms = 0.0;
};

// A capability named by a question reading.
struct ReadingRef {
    std::string model_id;
    std::string key;
};
struct QuestionRead {
    ReadingRef capability;
    std::vector<ReadingRef> alternatives;
};

// What the self-test needs of the figures, the question reader and the formula
// typesetter. A service that this build does not have yet is empty: its pass
// does nothing, and the run cannot pass.
struct SelfTestServices {
    std::function<std::vector<FigureImage>(const ModelEntry& entry, std::string_view request_text, bool dark,
                                           double scale)>
        request_figures;
    // The reading of a question, or none when nothing reads it.
    std::function<std::optional<QuestionRead>(std::string_view question)> read_question;
    // Lays a formula tree out at a size in points: nothing on success, else the error text.
    std::function<std::optional<std::string>(const vo::Json& tree, double points)> typeset;

    bool complete() const { return request_figures && read_question && typeset; }
};

// The services of this build.
SelfTestServices builtin_self_test_services();

struct SelfTestSetup {
    const Catalogue* catalogue = nullptr;
    std::span<const ModelEntry> models;
    // The model index of a model id (model_index_for in a real run).
    std::function<const ModelIndex*(std::string_view)> index_for;
    SelfTestServices services;
    bool verbose = false;
    unsigned threads = 1;
    std::string title;
    std::function<void(std::string_view)> out;  // standard output
    std::function<void(std::string_view)> err;  // standard error
    // A capability that has not finished within this time is counted as
    // crashed ("ran past the time limit") and left behind on its own thread.
    std::chrono::milliseconds capability_time_limit{30000};
};

// Worker threads for a processor count: at most 8, 2 when the count is unknown.
unsigned self_test_threads(std::optional<unsigned> processors);

// The run against the setup given; the exit status.
int run_self_test_with(const SelfTestSetup& setup);

// The run of "--selftest": the stored catalogue and models, this build's
// services, TEMBRO_SELFTEST_VERBOSE, the processors of this process.
int run_self_test();

}  // namespace tembro
