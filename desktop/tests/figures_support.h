#pragma once
// What the figure tests share.
#include <cstdint>

#include "vo/figures.h"

namespace tembro {

// Planning in a test must not depend on how fast the build runs: the
// planner's time limit is lifted while one of these lives.
struct NoTimeLimit {
    std::uint64_t saved = vo::figures_time_limit_us();
    NoTimeLimit() { vo::figures_time_limit_us() = std::uint64_t{1} << 62; }
    ~NoTimeLimit() { vo::figures_time_limit_us() = saved; }
};

}  // namespace tembro
