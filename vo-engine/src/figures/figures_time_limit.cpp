// The planner's time limit, alone in this file: a test program links a
// definition of its own in place of this one (see figures_plan.h).
#include "figures_plan.h"

namespace vo::figures {

std::uint64_t figures_time_limit_us() { return kTimeLimitUs; }

}  // namespace vo::figures
