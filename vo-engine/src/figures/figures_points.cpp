// Two-dimensional data in the plane: the rows of a two-column matrix input
// as dots (coloured by a label per row, further sets as squares, input
// vectors as stars, the line w.x + b = 0), or else two-entry vectors as
// arrows from the origin.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures_plan.h"
#include "vo/coerce.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

struct Point {
    double x = 0, y = 0;
};

// A two-entry vector taken either from an input (answer false, set in figure_points) or from an
// output (answer true, set in vectors_figure). The flag decides which unit lookup applies and
// which line and dot classes the arrow gets.
struct PlaneVector {
    std::string name;
    double x = 0, y = 0;
    bool answer = false;
};

struct PointSet {
    std::string name;
    std::vector<Point> points;
};

// Finds the first plan with the input's name and coerces the raw value by that plan's spec. A
// missing plan, a plan without a spec and a failed coercion all come back as nullopt, which
// callers take as "skip this input", not as an error.
std::optional<CoercedArg> coerced(const PlanContext& ctx, const Input& in) {
    for (const InputPlan& p : ctx.plans)
        if (p.name == in.name) {
            if (!p.spec) return std::nullopt;
            auto arg = coerce_input(*p.spec, in.value);
            if (!arg) return std::nullopt;
            return std::move(*arg);
        }
    return std::nullopt;
}

// Rows with fewer than two entries are left out, because callers test only the width of the first
// row. The result can therefore hold fewer points than the matrix has rows.
std::vector<Point> two_column_points(const std::vector<std::vector<double>>& rows) {
    std::vector<Point> out;
    for (const auto& row : rows)
        if (row.size() >= 2) out.push_back({row[0], row[1]});
    return out;
}

// Returns the range unchanged when it has a positive, finite width, and otherwise widens it by a
// tenth of |lo|, or by 1 around zero. For example, (5, 5) becomes (4.5, 5.5) and (0, 0) becomes
// (-1, 1). Infinite or NaN ends stay non-finite, and equal_scale_axes rejects them.
std::pair<double, double> opened(double lo, double hi) {
    if (lo < hi && std::isfinite(hi - lo)) return {lo, hi};
    const double pad = lo == 0 ? 1 : 0.1 * std::fabs(lo);
    return {lo - pad, hi + pad};
}

}  // namespace

// Sizes both axes from the larger of the two data spans, so that neither direction is stretched to
// fill the plot. With a span of 10, h is 5.8: y covers 11.6 units around its centre and x covers
// 408/234 times that, about 20.2. NaN values are ignored. With no usable value the extremes stay
// infinite, the centre becomes NaN and the result is nullopt.
std::optional<std::pair<PlotAxis, PlotAxis>> equal_scale_axes(const std::vector<double>& xs,
                                                              const std::vector<double>& ys) {
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (const double v : xs)
        if (!std::isnan(v)) xmin = std::min(xmin, v), xmax = std::max(xmax, v);
    for (const double v : ys)
        if (!std::isnan(v)) ymin = std::min(ymin, v), ymax = std::max(ymax, v);
    const double dx = xmax - xmin, dy = ymax - ymin;
    const double span = std::isnan(dy) ? dx : std::max(dx, dy);
    // The floor keeps h above zero when all points coincide. Around a centre such as 5 so small an
    // h is lost in rounding, both ends become 5, and opened then has to widen the range.
    const double h = std::max(span, 1e-300) * 0.58;
    const double cx = (xmin + xmax) * 0.5, cy = (ymin + ymax) * 0.5;
    const auto [xlo, xhi] = opened(cx - h * 408 / 234, cx + h * 408 / 234);
    const auto [ylo, yhi] = opened(cy - h, cy + h);
    // Extreme data can overflow here: with values of 1e308 and -1e308 the span is already
    // infinite, so no axes are made.
    if (!std::isfinite(xhi - xlo) || !std::isfinite(yhi - ylo)) return std::nullopt;
    const PlotAxis xa = x_axis(xlo, xhi, false), ya = y_axis(ylo, yhi, false);
    // A finite range does not yet guarantee finite positions, so the mapping is tried at the
    // data's extremes. Zero is tried as well, since it may lie far outside the range and
    // vectors_figure starts its arrows there.
    for (const double at : {xa.map(xmin), xa.map(xmax), ya.map(ymin), ya.map(ymax), xa.map(0), ya.map(0)})
        if (!std::isfinite(at)) return std::nullopt;
    return std::pair{xa, ya};
}

namespace {

std::string vector_text(const PlaneVector& v) {
    return fmt::format("{} = ({}, {})", v.name, format_significant(4, v.x), format_significant(4, v.y));
}

// A matrix input is drawn as squares only up to this many rows, and each set
// shows at most kMostSquares of its points.
constexpr std::size_t kMostSquareRows = 20;
constexpr std::size_t kMostSquares = 40;
// A weight this small is no direction for the decision line.
constexpr double kNoWeight = 1e-300;
// The points are coloured by label in the legend up to this many labels.
constexpr std::size_t kMostLegendLabels = 4;

// What colours the points: the first output or vector input with one entry
// per point, and its entries as labels.
struct PointLabels {
    // Unset means the points are drawn in one plain class. When it is set, labels holds exactly
    // one entry per point, and draw_marks relies on that to index it.
    std::optional<std::string> source;
    std::vector<std::string> labels;
};

// Candidates are matched by length alone, and the first match wins, with outputs tried before
// inputs. Numbers become labels at four significant digits, so values that differ only beyond that
// share a label and a colour.
PointLabels point_labels(const PlanContext& ctx, std::size_t n) {
    PointLabels l;
    for (const OutputRecord& o : ctx.outputs) {
        if (!o.value.is_array() || o.value.as_array().size() != n) continue;
        const Json::Array& items = o.value.as_array();
        // All entries are checked before any label is added, so a rejected output leaves no
        // partial labels behind for the next candidate.
        if (!std::all_of(items.begin(), items.end(), [](const Json& j) { return j.is_string() || j.is_number(); })) continue;
        for (const Json& j : items)
            l.labels.push_back(j.is_string() ? j.as_string() : format_significant(4, json_finite(j).value_or(0)));
        l.source = o.name;
        return l;
    }
    for (const Input& in : *ctx.inputs) {
        const auto arg = coerced(ctx, in);
        if (!arg || arg->kind() != CoercedArg::Kind::Vector || arg->as_vector().size() != n) continue;
        for (const double v : arg->as_vector()) l.labels.push_back(format_significant(4, v));
        l.source = in.name;
        break;
    }
    return l;
}

// Other two-column matrices, of the answer and of the inputs, drawn as squares.
std::vector<PointSet> square_sets(const PlanContext& ctx, const std::string& list_name) {
    std::vector<PointSet> sets;
    for (const OutputRecord& o : ctx.outputs)
        if (const auto m = json_matrix(o.value); m && m->front().size() == 2) sets.push_back({o.name, two_column_points(*m)});
    for (const Input& in : *ctx.inputs) {
        // The main list is already drawn as dots, so it must not appear a second time as squares.
        if (in.name == list_name) continue;
        const auto arg = coerced(ctx, in);
        if (!arg || arg->kind() != CoercedArg::Kind::Matrix) continue;
        const auto& m = arg->as_matrix();
        if (m.empty() || m.size() > kMostSquareRows || m.front().size() != 2) continue;
        sets.push_back({in.name, two_column_points(m)});
    }
    return sets;
}

// The line w.x + b = 0 of a vector w and an input b, when both are given.
std::optional<std::pair<std::pair<double, double>, double>> decision_line(const PlanContext& ctx,
                                                                         const std::vector<PlaneVector>& vectors) {
    // The line needs a two-entry input vector named exactly "w" and an input named "b" whose text
    // starts out as a readable number. If either is absent, no line is drawn.
    std::optional<std::pair<double, double>> w;
    std::optional<double> b;
    for (const PlaneVector& v : vectors)
        if (v.name == "w") {
            w = std::pair{v.x, v.y};
            break;
        }
    for (const Input& in : *ctx.inputs)
        if (in.name == "b") {
            // Only the number is kept from the text of b; a unit split off from it is dropped.
            if (const auto text = figures::input_value_text(in.value))
                if (const auto nu = split_number_unit(*text)) b = nu->number;
            break;
        }
    if (!w || !b) return std::nullopt;
    return std::pair{*w, *b};
}

// Solves for y at both ends of the x axis, or draws a vertical line when w2 is negligible. With w
// = (1, 2), b = -4 and x from 0 to 10, the ends are (0, 2) and (10, -3); with w = (2, 0) and b =
// -6 the line stands at x = 3. If both weights are negligible nothing is drawn. The ends may lie
// outside the y range, so the call belongs inside the plot clip.
void draw_decision_line(std::string& body, const PlotAxis& xa, const PlotAxis& ya, std::pair<double, double> w, double b) {
    const auto [w1, w2] = w;
    const auto segment = [&](double x1, double y1, double x2, double y2) {
        body += "<line class=\"vop-c4\" stroke-dasharray=\"6 4\" x1=\"" + coord(xa.map(x1)) + "\" y1=\"" + coord(ya.map(y1)) +
                "\" x2=\"" + coord(xa.map(x2)) + "\" y2=\"" + coord(ya.map(y2)) + "\"/>";
    };
    if (std::fabs(w2) > kNoWeight)
        segment(xa.lo, -(w1 * xa.lo + b) / w2, xa.hi, -(w1 * xa.hi + b) / w2);
    else if (std::fabs(w1) > kNoWeight)
        segment(-b / w1, ya.lo, -b / w1, ya.hi);
}

// The points coloured by label, the squares and the stars, clipped to the
// plot; the labels met, in order, are kept for the legend.
void draw_marks(std::string& body, const PlotAxis& xa, const PlotAxis& ya, const std::vector<Point>& points,
                const PointLabels& labels, const std::vector<PointSet>& sets, const std::vector<const PlaneVector*>& stars,
                std::vector<std::string>& distinct) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::string cls = "vop-d";
        if (labels.source) {
            // A label's colour index is its place in order of first appearance: labels a, b, a
            // give 0, 1, 0. The legend reads the same vector, so its colours agree with the dots.
            auto it = std::find(distinct.begin(), distinct.end(), labels.labels[i]);
            if (it == distinct.end()) it = distinct.insert(distinct.end(), labels.labels[i]);
            cls = series_class("d", static_cast<std::size_t>(it - distinct.begin()));
        }
        body += "<circle class=\"" + cls + "\" cx=\"" + coord(xa.map(points[i].x)) + "\" cy=\"" + coord(ya.map(points[i].y)) +
                "\" r=\"5\"/>";
    }
    for (const PointSet& s : sets)
        for (std::size_t i = 0; i < s.points.size() && i < kMostSquares; ++i)
            body += "<rect class=\"vop-k\" x=\"" + coord(xa.map(s.points[i].x) - 6) + "\" y=\"" + coord(ya.map(s.points[i].y) - 6) +
                    "\" width=\"12\" height=\"12\"/>";
    // The path visits the star's five tips in crossing order: top, lower right, upper left, upper
    // right, lower left. SVG's y grows downwards, so py - 9 is the top.
    for (const PlaneVector* s : stars) {
        const double px = xa.map(s->x), py = ya.map(s->y);
        body += "<path class=\"vop-m\" d=\"M" + coord(px) + "," + coord(py - 9) + " L" + coord(px + 8) + "," + coord(py + 6) +
                " L" + coord(px - 8) + "," + coord(py - 3) + " L" + coord(px + 8) + "," + coord(py - 3) + " L" + coord(px - 8) +
                "," + coord(py + 6) + " Z\"/>";
    }
}

// Gathers labels, squares, line and stars first, because the axes must span all the marks before
// anything can be mapped. The line does not widen the axes. If no axes can be made there is no
// figure at all.
std::optional<FigureContent> points_figure(const PlanContext& ctx, const std::string& list_name,
                                           const std::vector<Point>& points, const std::vector<PlaneVector>& vectors) {
    const std::size_t n = points.size();
    const PointLabels labels = point_labels(ctx, n);
    const std::vector<PointSet> sets = square_sets(ctx, list_name);
    const auto line = decision_line(ctx, vectors);
    std::vector<const PlaneVector*> stars;
    // w is kept out of the stars even when no b is given. The pointers refer into the caller's
    // vectors, which must not change while they are used.
    for (const PlaneVector& v : vectors)
        if (v.name != "w") stars.push_back(&v);

    std::vector<double> xs, ys;
    for (const Point& p : points) xs.push_back(p.x), ys.push_back(p.y);
    for (const PointSet& s : sets)
        for (const Point& p : s.points) xs.push_back(p.x), ys.push_back(p.y);
    for (const PlaneVector* s : stars) xs.push_back(s->x), ys.push_back(s->y);
    const auto axes = equal_scale_axes(xs, ys);
    if (!axes) return std::nullopt;
    const auto& [xa, ya] = *axes;

    std::string body;
    draw_axes(body, &xa, &ya, "First column", "Second column", ctx.note);
    open_plot_clip(body);
    if (line) draw_decision_line(body, xa, ya, line->first, line->second);
    std::vector<std::string> distinct;
    // Must run before the legend is built, since it fills distinct.
    draw_marks(body, xa, ya, points, labels, sets, stars, distinct);
    body += "</g>";
    // With more labels than the limit the dots keep their colours and only the legend is left out.
    if (labels.source && !distinct.empty() && distinct.size() <= kMostLegendLabels) {
        std::vector<LegendEntry> entries;
        for (std::size_t i = 0; i < distinct.size(); ++i) entries.push_back({*labels.source + " " + distinct[i], series_class("d", i)});
        draw_legend(body, entries);
    }

    FigureContent content;
    content.body = std::move(body);
    content.title = fmt::format("The points of {} in the plane", list_name);
    std::string caption = fmt::format("The {} rows of {} as points (first column across, second up)", n, list_name);
    if (labels.source) caption += ", coloured by " + *labels.source;
    caption += ".";
    for (const PointSet& s : sets) caption += fmt::format(" Squares: {} ({} points).", s.name, s.points.size());
    for (const PlaneVector* s : stars)
        caption += fmt::format(" Star: {} = ({}, {}).", s->name, format_significant(4, s->x), format_significant(4, s->y));
    if (line) caption += " Line: where w.x + b = 0.";
    content.caption = std::move(caption);
    return content;
}

// An unknown name gives an empty unit, the same as an output without one.
std::string unit_of_output(const PlanContext& ctx, const std::string& name) {
    for (const OutputRecord& o : ctx.outputs)
        if (o.name == name) return o.unit;
    return {};
}

std::string unit_of_input(const PlanContext& ctx, const std::string& name) {
    for (const InputPlan& p : ctx.plans)
        if (p.name == name) return p.unit;
    return {};
}

// Adds the two-number outputs as answers behind the input vectors, then filters by unit, sets zero
// vectors aside and draws the rest. The vectors are taken by value because the list is extended,
// filtered and moved from.
std::optional<FigureContent> vectors_figure(const PlanContext& ctx, std::vector<PlaneVector> vectors) {
    for (const OutputRecord& o : ctx.outputs) {
        if (!o.value.is_array() || o.value.as_array().size() != 2) continue;
        if (const auto xy = finite_numbers(o.value.as_array())) vectors.push_back({o.name, (*xy)[0], (*xy)[1], true});
    }
    const auto first_answer = std::find_if(vectors.begin(), vectors.end(), [](const PlaneVector& v) { return v.answer; });
    if (first_answer != vectors.end()) {
        // The first answer sets the unit, and vectors with another unit, later answers included,
        // are removed because they cannot share the axes. Units are compared as plain text, so "m"
        // and "cm" differ. The unit is copied out first, since erasing shifts the elements that
        // first_answer points into.
        const std::string reference = unit_of_output(ctx, first_answer->name);
        std::erase_if(vectors, [&](const PlaneVector& v) {
            return (v.answer ? unit_of_output(ctx, v.name) : unit_of_input(ctx, v.name)) != reference;
        });
    }
    std::vector<std::string> zeros;
    std::vector<PlaneVector> drawn;
    for (PlaneVector& v : vectors) {
        // A zero vector has no direction to draw, so only its name is kept, for the caption.
        if (v.x == 0 && v.y == 0)
            zeros.push_back(v.name);
        else
            drawn.push_back(std::move(v));
    }
    // Checked after the zeros are gone: an arrow figure needs at least two nonzero vectors, one of
    // them an answer.
    if (drawn.size() < 2 || std::none_of(drawn.begin(), drawn.end(), [](const PlaneVector& v) { return v.answer; }))
        return std::nullopt;
    if (drawn.size() > 5) drawn.resize(5);

    // The origin is put in with the tips so that the start of the arrows lies within the axes.
    std::vector<double> xs{0}, ys{0};
    for (const PlaneVector& v : drawn) xs.push_back(v.x), ys.push_back(v.y);
    const auto axes = equal_scale_axes(xs, ys);
    if (!axes) return std::nullopt;
    const auto& [xa, ya] = *axes;
    std::string body;
    draw_axes(body, &xa, &ya, "First entry", "Second entry", ctx.note);
    const std::string ox = coord(xa.map(0)), oy = coord(ya.map(0));
    std::string listed;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const PlaneVector& v = drawn[i];
        const double tx = xa.map(v.x), ty = ya.map(v.y);
        // Three colours are cycled by position in the drawn list, and inputs count too: after two
        // inputs the first answer gets k = 2 and the next one k = 0.
        const std::size_t k = i % 3;
        const std::string line_cls = v.answer ? series_class("c", k) : "vop-c4";
        const std::string dot_cls = v.answer ? series_class("d", k) : "vop-d4";
        const std::string label = fmt::format("{} ({}, {})", v.name, format_significant(4, v.x), format_significant(4, v.y));
        // The label goes right of its point, or left of it when it would run
        // out of the picture there.
        const double w = bold_width(label, 13);
        double lx = tx + 7;
        // On the left side the label should end 7 units before the point; fit_span gets the
        // picture's inner bounds to place it within.
        if (lx + w > kPictureWidth - kPictureInset) lx = fit_span(tx - 7 - w, w, kPictureInset, kPictureWidth - kPictureInset).start;
        body += "<line class=\"" + line_cls + "\" x1=\"" + ox + "\" y1=\"" + oy + "\" x2=\"" + coord(tx) + "\" y2=\"" + coord(ty) +
                "\"/><circle class=\"" + dot_cls + "\" cx=\"" + coord(tx) + "\" cy=\"" + coord(ty) +
                "\" r=\"4.5\"/><text class=\"vop-bt\" x=\"" + coord(lx) + "\" y=\"" + coord(ty - 7) + "\">" +
                svg_text(label) + "</text>";
        listed += (i ? ", " : "") + vector_text(v);
    }
    FigureContent content;
    content.body = std::move(body);
    content.title = "The vectors in the plane";
    content.caption = fmt::format("Each vector drawn from the origin: {} (answers drawn bold).", listed);
    if (!zeros.empty()) {
        std::string names;
        for (std::size_t i = 0; i < zeros.size(); ++i) names += (i ? ", " : "") + zeros[i];
        content.caption += fmt::format(" Zero (not drawn): {}.", names);
    }
    return content;
}

}  // namespace

// One pass over the inputs collects two-entry vectors and the first suitable matrix. A matrix
// leads to points_figure, where the vectors serve as stars or as w; without one they go to
// vectors_figure as arrows. If points_figure gives nothing, the arrows are not tried instead.
std::optional<FigureContent> figure_points(const PlanContext& ctx) {
    std::vector<PlaneVector> vectors;
    std::optional<std::pair<std::string, std::vector<Point>>> list;
    for (const Input& in : *ctx.inputs) {
        const auto arg = coerced(ctx, in);
        if (!arg) continue;
        if (arg->kind() == CoercedArg::Kind::Vector && arg->as_vector().size() == 2)
            vectors.push_back({in.name, arg->as_vector()[0], arg->as_vector()[1], false});
        if (arg->kind() == CoercedArg::Kind::Matrix && !list) {
            const auto& m = arg->as_matrix();
            // The size test comes first, so front() is never called on an empty matrix. A
            // two-column matrix that is not chosen here may still appear as squares.
            if (m.size() >= 3 && m.size() <= 400 && m.front().size() == 2) list = std::pair{in.name, two_column_points(m)};
        }
    }
    // An input planned as edges rules out both kinds of figure, whatever else was collected.
    for (const Input& in : *ctx.inputs)
        for (const InputPlan& p : ctx.plans)
            if (p.name == in.name && p.type == InputType::Edges) return std::nullopt;
    if (list) return points_figure(ctx, list->first, list->second, vectors);
    return vectors_figure(ctx, std::move(vectors));
}

}  // namespace vo::figures
