/*
 * Starts pthreads with a fixed stack size, runs a body on each, and raises failed checks as Defect
 * exceptions. The body and its handler reach the new thread in a heap-allocated Start, owned by
 * start_thread until pthread_create succeeds and by entry from then on. A Defect leaving the body
 * is passed to the handler on that same thread.
 */
#include "vo/thread.h"

#include <pthread.h>

#include <memory>

#include <fmt/format.h>

namespace vo {

void raise_defect(const char* condition, const std::string& why, const char* file, int line) {
    (void)condition;
    throw Defect(why, std::string(file) + ":" + std::to_string(line));
}

namespace {

struct Start {
    ThreadBody body;
    DefectHandler on_defect;
};

void* entry(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    try {
        start->body();
    } catch (const Defect& d) {
        if (start->on_defect) start->on_defect(d);
    }
    return nullptr;
}

bool start_thread(ThreadBody body, DefectHandler on_defect, bool detached, pthread_t* out) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kWorkerStackBytes);
    if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* start = new Start{std::move(body), std::move(on_defect)};
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, entry, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread was created, so entry will not free this.
        delete start;
        return false;
    }
    if (out) *out = tid;
    return true;
}

}  // namespace

bool spawn_detached(ThreadBody body, DefectHandler on_defect) {
    return start_thread(std::move(body), std::move(on_defect), true, nullptr);
}

ThreadHandle spawn_joinable(ThreadBody body, DefectHandler on_defect) {
    pthread_t tid;
    if (!start_thread(std::move(body), std::move(on_defect), false, &tid)) return {};
    return ThreadHandle{static_cast<unsigned long>(tid), true};
}

void join(ThreadHandle& handle) {
    if (!handle.joinable) return;
    pthread_join(static_cast<pthread_t>(handle.id), nullptr);
    // Makes a second join on this handle do nothing; joining a pthread twice is undefined.
    handle.joinable = false;
}

}  // namespace vo
