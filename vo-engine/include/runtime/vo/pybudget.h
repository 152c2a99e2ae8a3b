#pragma once
// The work budget: every charged operation of a procedure counts one unit
// against a per-thread limit, so that a run's cost is the same on every
// machine and a figure can be planned under a bound.
#include <cstdint>
#include <expected>

#include "vo/pyerr.h"

namespace vo {

// Per-thread count of charged operations. The counter only grows; the figure
// planner bounds a sampled computation by raising the limit above it.
//
// Operations on Values charge themselves. Where a procedure does one of its
// steps on plain C++ numbers or containers instead (a length compared, a list
// of zeros made, an index stepped), it calls charge() by hand: one call for
// each unit that step costs when written on Values, made just before the step
// so that a limit stops the run at the same place, with a comment naming the
// step. The units are those of the procedure's steps as they are laid out,
// whatever shortcut the code takes.
struct WorkBudget {
    std::uint64_t counter = 0;
    std::uint64_t limit = UINT64_MAX;
    bool exceeded = false;
};

inline constinit thread_local WorkBudget tls_work_budget{};
inline WorkBudget& work_budget() { return tls_work_budget; }

PyErr work_limit_error();

// The first step of + - * / < <=: one unit; false past the limit (the
// error is work_limit_error()). A plain bool, so that the hot operators
// build no error object on the way.
inline bool work_budget_take() {
    WorkBudget& b = tls_work_budget;
    ++b.counter;
    if (b.counter > b.limit) [[unlikely]] {
        b.exceeded = true;
        return false;
    }
    return true;
}

// work_budget_take with its error.
inline std::expected<void, PyErr> work_budget_charge() {
    if (!work_budget_take()) [[unlikely]] return std::unexpected(work_limit_error());
    return {};
}

}  // namespace vo
