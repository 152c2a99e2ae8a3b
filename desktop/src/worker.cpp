#include "worker.h"

#include <utility>

#include "ee/model.h"
#include "vo/defect.h"
#include "vo/search.h"

namespace tembro {

void ResultChannel::send(WorkerMessage message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
}

std::optional<WorkerMessage> ResultChannel::try_receive() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    WorkerMessage message = std::move(queue_.front());
    queue_.pop_front();
    return message;
}

ResultView interrupted_view() {
    ResultView view;
    view.outcome = "INTERNAL_ERROR";
    view.message = "This computation stopped unexpectedly. Try other inputs.";
    return view;
}

void compute_worker(ComputeJob job) {
    Computed done;
    done.serial = job.serial;
    done.dark = job.dark;
    done.scale = job.scale;
    try {
        ComputeResult computed = run_compute(*job.model, job.form);
        if (computed.view.solved)
            done.figures = request_figures(*job.model, computed.request_text, job.dark, job.scale);
        done.view = std::move(computed.view);
    } catch (const vo::Defect&) {
        // What went wrong stays here: the page only learns that it did.
        done.view = interrupted_view();
        done.figures.clear();
    }
    job.sender->send(std::move(done));
    if (job.repaint) job.repaint();
}

void rerender_worker(RerenderJob job) {
    for (FigureImage& figure : job.figures) figure.image = rasterise_figure(figure.svg, job.dark, job.scale);
    job.sender->send(Rerendered{std::move(job.figures), job.serial, job.dark, job.scale});
    if (job.repaint) job.repaint();
}

void warm_up() {
    ee::force_model();
    // One search builds the reading index before the first user waits for it.
    (void)vo::search_capabilities(ee::model(), "energy", 1);
}

void compute_thread_main(ComputeJob job) { compute_worker(std::move(job)); }
void rerender_thread_main(RerenderJob job) { rerender_worker(std::move(job)); }
void warmup_thread_main() { warm_up(); }

}  // namespace tembro
