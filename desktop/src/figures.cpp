#include "figures.h"

namespace tembro {

std::vector<FigureImage> request_figures(const ModelEntry&, std::string_view, bool, double) { return {}; }

std::vector<FigureImage> figures_from_records(std::string_view, bool, double) { return {}; }

std::shared_ptr<const RgbaImage> rasterise_figure(std::string_view, bool, double) { return nullptr; }

std::optional<FigurePlanRequest> read_figure_request(std::string_view) { return std::nullopt; }

std::string figures_json(const vo::Engine&, std::string_view) { return "[]"; }

}  // namespace tembro
