#pragma once
// What the figure tests share.
#include <cstdint>
#include <optional>

#include "figures_no_time_limit.h"

namespace tembro {

// Planning in a test must not depend on how fast the build runs: the
// planner's time limit is lifted while one of these lives.
using vo::figures::NoTimeLimit;

// The budgets each worked example's figures are planned under: no budget (the
// window's request), none left after the answer, a few samples, and the
// planner's full allowance.
inline const std::optional<std::uint64_t> kBudgets[] = {std::nullopt, 0, 7, 1000};

}  // namespace tembro
