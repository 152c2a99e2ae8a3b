#pragma once
// For test programs: the figure planner's time limit, which this program
// links in place of the product's fixed one. Planning in a test must not
// depend on how fast the build runs: the limit is lifted while a NoTimeLimit
// lives, and is the product's own otherwise.
#include <cstdint>

namespace vo::figures {

std::uint64_t& test_time_limit_us();

struct NoTimeLimit {
    std::uint64_t saved = test_time_limit_us();
    NoTimeLimit() { test_time_limit_us() = std::uint64_t{1} << 62; }
    ~NoTimeLimit() { test_time_limit_us() = saved; }
    NoTimeLimit(const NoTimeLimit&) = delete;
    NoTimeLimit& operator=(const NoTimeLimit&) = delete;
};

}  // namespace vo::figures
