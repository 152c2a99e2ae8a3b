#pragma once
// What the figure tests share.
#include "figures_no_time_limit.h"

namespace tembro {

// Planning in a test must not depend on how fast the build runs: the
// planner's time limit is lifted while one of these lives.
using vo::figures::NoTimeLimit;

}  // namespace tembro
