#pragma once
// The figures of a solved answer: the figure request made on the compute
// worker right after the computation, and the drawing of one SVG figure into
// straight-alpha RGBA pixels that the window uploads as a texture.
//
// Drawing goes through librsvg and cairo; text takes its faces from the DejaVu
// fonts stored in the executable, handed to fontconfig from memory once per
// process, so no font file of the system is ever read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data.h"
#include "vo/figures.h"
#include "vo/response.h"

namespace tembro {

// Four bytes per pixel (R, G, B, A), straight alpha, rows top to bottom.
struct RgbaImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One figure of an answer. The SVG text is kept as the planner wrote it, for
// redrawing in the other theme; the image is null when it could not be drawn.
struct FigureImage {
    std::string slug;
    std::string title;
    std::string caption;
    std::string svg;
    std::shared_ptr<const RgbaImage> image;
};

// Scale of user units to pixels: the window draws at 2 until it knows the size
// a figure is shown at, then at that size; the self-test draws at 1.
inline constexpr double kWindowFigureScale = 2.0;
inline constexpr double kSelfTestFigureScale = 1.0;

// The figures of the computation that the request text describes, in the
// planner's order, each drawn in the given theme. Call it on the thread that
// just ran that computation, so the planner can reuse its solve. Never fails:
// anything that does not read gives fewer figures or images left null.
std::vector<FigureImage> request_figures(const ModelEntry& entry, std::string_view request_text, bool dark,
                                         double scale);

// The figure records (a JSON list of {"slug", "title", "svg", "caption"}) read
// and drawn; a text that is not such a list, or has more than white space
// after it, gives no figures.
std::vector<FigureImage> figures_from_records(std::string_view records_text, bool dark, double scale);

// One SVG figure drawn at the scale, with the figure greys lightened for the
// dark theme; null for an empty, malformed or unusable document.
std::shared_ptr<const RgbaImage> rasterise_figure(std::string_view svg, bool dark, double scale);

// ---------------------------------------------------------------- engine side

// What the figure planner is asked (vo::read_figure_request) and, when this
// thread's last solve is the same request, that solve.
using CachedSolve = vo::SolvedAnswer;
struct FigurePlanRequest {
    std::string key;
    std::vector<vo::Input> inputs;
    std::optional<double> ms;
    std::optional<std::string> target;
    std::optional<std::uint64_t> budget;
    std::optional<CachedSolve> cached;
};
using vo::kFigureInputLimit;

// The planner's question for a request text; none when the text is not JSON.
std::optional<FigurePlanRequest> read_figure_request(std::string_view request_text);

// One figure as the planner draws it: a complete SVG document.
using Figure = vo::Figure;

using vo::figure_records_json;

// The engine's figure entry with this thread's last solve as the cached one.
std::string figures_json(const vo::Engine& engine, std::string_view request_text);

}  // namespace tembro
