#pragma once
// Work that leaves the UI thread: one compute worker per computation, one
// figure re-render worker when the figures are wanted in another theme or at
// another size, and the warm-up at start. Each worker owns copies of what it uses and reports back only
// through the result channel, then asks the window for a frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "compute.h"
#include "data.h"
#include "figures.h"

namespace tembro {

// A finished computation, with its figures drawn in the theme and at the
// scale of its request.
struct Computed {
    ResultView view;
    std::vector<FigureImage> figures;
    std::uint64_t serial = 0;
    bool dark = false;
    double scale = kWindowFigureScale;
};

// The figures of the open page drawn again in another theme or at another scale.
struct Rerendered {
    std::vector<FigureImage> figures;
    std::uint64_t serial = 0;
    bool dark = false;
    double scale = kWindowFigureScale;
};

using WorkerMessage = std::variant<Computed, Rerendered>;

// Unbounded, any number of senders, one receiver that never waits.
class ResultChannel {
public:
    void send(WorkerMessage message);
    std::optional<WorkerMessage> try_receive();

private:
    std::mutex mutex_;
    std::deque<WorkerMessage> queue_;
};
using ResultSender = std::shared_ptr<ResultChannel>;
// The receiving end: the same channel, drained only by the UI thread.
using ResultReceiver = std::shared_ptr<ResultChannel>;

// Asks the window for a frame; callable from any thread.
using Repaint = std::function<void()>;

struct ComputeJob {
    ResultSender sender;
    InputForm form;
    const ModelEntry* model = nullptr;
    Repaint repaint;
    std::uint64_t serial = 0;
    bool dark = false;
    double scale = kWindowFigureScale;
};

struct RerenderJob {
    ResultSender sender;
    std::vector<FigureImage> figures;
    Repaint repaint;
    std::uint64_t serial = 0;
    bool dark = false;
    double scale = kWindowFigureScale;
};

// What a computation that stopped on a defect shows.
ResultView interrupted_view();

// The computation, then its figures when it solved; a defect on the way
// becomes the interrupted view without figures. Sends one Computed.
void compute_worker(ComputeJob job);

// Each figure drawn again from its SVG in the job's theme and at its scale.
// Sends one Rerendered.
void rerender_worker(RerenderJob job);

// Builds the model and the question reader's index before anyone waits for them.
void warm_up();

// The entries of the worker threads: each runs its worker with the job it
// owns, and the thread ends with it.
void compute_thread_main(ComputeJob job);
void rerender_thread_main(RerenderJob job);
void warmup_thread_main();

}  // namespace tembro
