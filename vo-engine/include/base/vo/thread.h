#pragma once
// Worker threads with a 64 MiB stack: procedures recurse deeply on some inputs.
// A Defect escaping the body is caught at the entry and handed to on_defect
// (or dropped), so a broken invariant ends only the worker, never the process.
#include <functional>
#include <string>

#include "vo/defect.h"

namespace vo {

inline constexpr std::size_t kWorkerStackBytes = 64u << 20;

struct ThreadHandle {
    unsigned long id = 0;  // pthread_t
    bool joinable = false;
};

using ThreadBody = std::function<void()>;
using DefectHandler = std::function<void(const Defect&)>;

// Starts a detached worker; false when the system refused to start a thread.
bool spawn_detached(ThreadBody body, DefectHandler on_defect = {});

// Starts a joinable worker; the handle is not joinable when the start failed.
ThreadHandle spawn_joinable(ThreadBody body, DefectHandler on_defect = {});
void join(ThreadHandle& handle);

}  // namespace vo
