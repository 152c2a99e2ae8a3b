#pragma once
// Figures of a solved answer: zero to four self-contained SVG documents that
// show how the answer moves with its inputs or what it is made of. Planning
// recomputes the capability through the engine under a bounded budget of
// samples, runtime work and wall-clock time, on the calling thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// A figure request as a text: {"key", "inputs", "target", "budget", "ms"},
// read as the planner takes it. At most kFigureInputLimit inputs are kept;
// "ms" only when greater than 0. The fingerprint identifies the computation
// (as read_request_text gives it), so a caller can find its own solve of it.
struct FigureRequest {
    std::string key;
    std::vector<Input> inputs;
    std::optional<double> ms;
    std::optional<std::string> target;
    std::optional<std::uint64_t> budget;
    std::string fingerprint;
};
inline constexpr std::size_t kFigureInputLimit = 64;
// None when the text is not JSON (or holds more than a request can use).
std::optional<FigureRequest> read_figure_request(std::string_view request_text);

// The figure records as compact JSON text, each {"slug", "title", "svg", "caption"}.
std::string figure_records_json(const std::vector<Figure>& figures);

// The engine's figure entry: the request text answered with its figure
// records ("[]" when the text does not read or nothing is drawn). `cached`,
// when given, returns the caller's solve of the computation whose fingerprint
// it is handed, or none; an empty one computes the capability afresh.
using CachedSolveLookup = std::function<std::optional<SolvedAnswer>(const std::string& fingerprint)>;
std::string figures_json(const Engine& engine, std::string_view request_text, const CachedSolveLookup& cached);

// Never fails: anything that cannot be computed or read gives fewer figures.
std::vector<Figure> plan_figures(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                                 std::optional<double> ms, const std::optional<std::string>& target,
                                 std::optional<std::uint64_t> budget, const SolvedAnswer* solved);

}  // namespace vo
