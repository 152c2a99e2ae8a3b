// The category map: a grid of combinations of the two best sweep inputs
// around the user's values, each cell coloured by the short label that the
// capability answers for it, the user's own combination ringed.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures_plan.h"

namespace vo::figures {

namespace {

// The map takes 0.6 of the samples left, at least 25 and at most 121 (an 11
// by 11 grid).
constexpr SampleShare kMapSamples{0.6, 25, 121};

// Holds positions, not values: a and b index the value lists of the two inputs and label indexes
// the list of distinct labels. cell_edges needs the position to reach the neighbouring values.
struct Cell {
    std::size_t a = 0, b = 0;
    std::size_t label = 0;
};

// Half a step beyond each value, on both sides.
std::pair<double, double> cell_edges(const std::vector<double>& v, std::size_t i) {
    // A lone value has no neighbour to take a step from, so both edges fall on it. The list must
    // not be empty, and i must lie inside it.
    if (v.size() == 1) return {v[0], v[0]};
    // For 1, 2, 4 the cells run 0.5 to 1.5, 1.5 to 3 and 3 to 5. Inner edges are midpoints, so
    // neighbours meet without a gap; the end cells reuse the nearest step.
    const double low = i == 0 ? v[0] - (v[1] - v[0]) / 2 : (v[i - 1] + v[i]) / 2;
    const double high = i + 1 == v.size() ? v[i] + (v[i] - v[i - 1]) / 2 : (v[i] + v[i + 1]) / 2;
    return {low, high};
}

}  // namespace

// Settles the grid size from the sample budget, computes each combination, then draws. The output
// that gives the colours is named by a.category alone; b.category is not read.
std::optional<FigureContent> figure_category_map(Sampler& sampler, const PlanContext& ctx, const SweepInput& a,
                                                 const SweepInput& b) {
    if (!a.category) return std::nullopt;
    const std::size_t u = share_of_samples(sampler, kMapSamples);
    // Rounding the root down keeps the square grid within the share: 60 samples give 7 a side, so
    // 49 cells. A share below 25 gives fewer than 5 a side and no map.
    const auto j = static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(u))));
    if (j < 5) return std::nullopt;
    const std::size_t g = std::min<std::size_t>(j, 11);
    const std::vector<double> av = pick_evenly(sweep_values(a, g - 1), g);
    const std::vector<double> bv = pick_evenly(sweep_values(b, g - 1), g);
    if (av.empty() || bv.empty()) return std::nullopt;

    std::vector<std::string> labels;
    std::vector<Cell> cells;
    for (std::size_t bi = 0; bi < bv.size(); ++bi)
        for (std::size_t ai = 0; ai < av.size(); ++ai) {
            // b is set on top of the inputs that already carry a. A combination without a response
            // adds no cell and stays blank, as does one whose output is absent or has no label
            // text.
            const auto response = sample_compute(sampler, inputs_with_sample(inputs_with_sample(*ctx.inputs, a, av[ai]), b, bv[bi]));
            if (!response) continue;
            std::optional<std::string> label;
            for (const OutputRecord& o : response_outputs(*ctx.engine, ctx.key, *response))
                if (o.name == *a.category) {
                    label = value_label_text(o.value);
                    break;
                }
            if (!label) continue;
            auto it = std::find(labels.begin(), labels.end(), *label);
            if (it == labels.end()) {
                // A fifth distinct label gives up the whole figure; the style sheet has four "b"
                // fills.
                if (labels.size() >= 4) return std::nullopt;
                // The insertion may move the vector's storage, so the iterator has to be taken
                // from its result before the index is worked out below.
                it = labels.insert(labels.end(), *label);
            }
            cells.push_back({ai, bi, static_cast<std::size_t>(it - labels.begin())});
        }
    // One label would paint a single flat colour, and fewer than 8 cells make no map.
    if (labels.size() < 2 || cells.size() < 8) return std::nullopt;

    const auto [xlo, xhi] = padded_range(av.front(), av.back(), kAxisMargin);
    const auto [ylo, yhi] = padded_range(bv.front(), bv.back(), kAxisMargin);
    // Inputs at the ends of the float range leave no span to map: no figure.
    if (!(std::isfinite(xhi - xlo) && xhi > xlo && std::isfinite(yhi - ylo) && yhi > ylo)) return std::nullopt;
    const PlotAxis xa = x_axis(xlo, xhi, false), ya = y_axis(ylo, yhi, false);
    // Maps xlo to 96 and xhi to 504. py below runs the other way, ylo to 278 and yhi to 44, since
    // y grows downwards in SVG. The clamps in the cell loop repeat these four numbers and must
    // change with them.
    const auto px = [&](double x) { return 96 + (x - xlo) / (xhi - xlo) * 408; };
    const auto py = [&](double y) { return 278 - (y - ylo) / (yhi - ylo) * 234; };

    // colour[i] belongs to labels[i]; cells and legend both read it, so they agree.
    const std::vector<std::size_t> colour = ctx.label_colours->assign(labels);
    std::string body;
    for (const Cell& c : cells) {
        const auto [x0, x1] = cell_edges(av, c.a);
        const auto [y0, y1] = cell_edges(bv, c.b);
        // End cells reach half a step past the outer values, which can go beyond the axis margin,
        // so they are cut at the plot's edges.
        const double left = std::max(px(x0), 96.0), right = std::min(px(x1), 504.0);
        const double top = std::max(py(y1), 44.0), bottom = std::min(py(y0), 278.0);
        if (right > left && bottom > top)
            body += "<rect class=\"" + series_class("b", colour[c.label]) + "\" x=\"" + coord(left) + "\" y=\"" + coord(top) + "\" width=\"" +
                    coord(right - left) + "\" height=\"" + coord(bottom - top) + "\"/>";
    }
    // SVG paints in document order: axes and the ring must follow the cells, or the cells would
    // cover them.
    draw_axes(body, &xa, &ya, input_axis_title(a), input_axis_title(b), ctx.note);
    const std::string cx = coord(px(a.x)), cy = coord(py(b.x));
    body += "<circle class=\"vop-k\" cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"8\"/><circle class=\"vop-m\" cx=\"" + cx + "\" cy=\"" + cy +
            "\" r=\"4\"/>";
    std::vector<LegendEntry> legend;
    for (std::size_t i = 0; i < labels.size(); ++i) legend.push_back({labels[i], series_class("b", colour[i])});
    draw_legend(body, legend);

    const std::string t = output_label_by_name(ctx.outputs, *a.category);
    FigureContent content;
    content.body = std::move(body);
    content.title = fmt::format("{} over {} and {}", truncate_label(capitalize_first(t), 50), sweep_input_label(a), sweep_input_label(b));
    content.caption = fmt::format(
        "{} for {} {} x {} combinations of {} and {} around your inputs (the other inputs as entered); the ring marks your "
        "inputs, which give {}. Blank cells admit no answer.",
        capitalize_first(t), cells.size(), av.size(), bv.size(), sweep_input_label(a), sweep_input_label(b),
        output_value_label_by_name(ctx.outputs, a.category).value_or(""));
    return content;
}

}  // namespace vo::figures
