#pragma once
// Figures of a solved answer: zero to four self-contained SVG documents that
// show how the answer moves with its inputs or what it is made of. Planning
// recomputes the capability through the engine under a bounded budget of
// samples, runtime work and wall-clock time, on the calling thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vo/records.h"
#include "vo/response.h"

namespace vo {

// One figure as the page receives it; svg is a whole 520 x 340 document.
struct Figure {
    std::string slug;
    std::string title;
    std::string caption;
    std::string svg;
};

// The answer of exactly the planned request, with the runtime work it cost.
struct SolvedAnswer {
    Response response;
    std::uint64_t work = 0;
};

// The time one planning run may take on this thread, in microseconds (250 ms).
// Only tests change it, so that a slow build (sanitizers, a loaded machine)
// plans the same figures as a fast one.
std::uint64_t& figures_time_limit_us();

// Never fails: anything that cannot be computed or read gives fewer figures.
std::vector<Figure> plan_figures(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                                 std::optional<double> ms, const std::optional<std::string>& target,
                                 std::optional<std::uint64_t> budget, const SolvedAnswer* solved);

}  // namespace vo
