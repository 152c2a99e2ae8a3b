// Linked into test programs ahead of the figures library, so the planner
// reads its time limit from here rather than from the library's own file.
#include "figures_no_time_limit.h"

#include "figures_plan.h"

namespace vo::figures {

std::uint64_t& test_time_limit_us() {
    thread_local std::uint64_t limit = kTimeLimitUs;
    return limit;
}

std::uint64_t figures_time_limit_us() { return test_time_limit_us(); }

}  // namespace vo::figures
