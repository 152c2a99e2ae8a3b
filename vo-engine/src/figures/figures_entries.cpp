// Numeric lists of an answer: lists plotted against a strictly rising list
// of the same length, or else every entry of the first list with up to two
// related lists as grouped bars (a line chart above 40 entries).
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

// A list output read as numbers, kept beside the record it came from. The record supplies the name
// and unit for titles and for matching lists with each other.
struct NumericList {
    // Points into the outputs of the plan context, so a NumericList must not outlive that context.
    const OutputRecord* out;
    std::vector<double> values;
};

// True when no value has a fractional part: {1, 2, 3} passes, {1, 2.5} does not, and an empty list
// passes. Pairing needs a partner with at least one fraction, while grouping bars needs lists that
// agree on this test.
bool all_whole(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return x - std::trunc(x) == 0; });
}

// Strict: {1, 2, 2} fails, because equal neighbours would put two points at one x. Lists of zero
// or one entry pass, so the caller sets its own least length.
bool rises(const std::vector<double>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (!(v[i] > v[i - 1])) return false;
    return true;
}

std::size_t common_head(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

std::size_t common_tail(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

// Names are related when they share three or more bytes at the start or at the end, or when both
// are shorter than three. "mean_a" and "mean_b" share the head "mean_"; "x" and "y" pass as short
// names.
bool related_names(std::string_view a, std::string_view b) {
    return common_head(a, b) >= 3 || common_tail(a, b) >= 3 || a == b || (a.size() < 3 && b.size() < 3);
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + items[i];
    return out;
}

// Expects at least one partner, each as long as x, since the samples are built by indexing both
// lists with the same k.
FigureContent pair_figure(const PlanContext& ctx, const NumericList& x, const std::vector<const NumericList*>& partners) {
    // The x range starts inverted so the data alone sets it, but the y range starts at 0..0 so
    // that it includes zero. Values from 5 to 9 give 0..9, which keeps the foot of the stems
    // inside the plot.
    double xlo = INFINITY, xhi = -INFINITY, ylo = 0, yhi = 0;
    for (const double v : x.values)
        if (!std::isnan(v)) xlo = std::min(xlo, v), xhi = std::max(xhi, v);
    for (const NumericList* y : partners)
        for (const double v : y->values)
            if (!std::isnan(v)) ylo = std::min(ylo, v), yhi = std::max(yhi, v);
    const auto [x0, x1] = padded_range(xlo, xhi, kAxisMargin);
    const auto [y0, y1] = padded_range(ylo, yhi, kAxisMargin);
    const PlotAxis xa = x_axis(x0, x1, false), ya = y_axis(y0, y1, false);
    const std::string x_title = output_axis_title(ctx.outputs, {x.out->name, std::nullopt});
    const std::string y_title =
        partners.size() == 1 ? output_axis_title(ctx.outputs, {partners.front()->out->name, std::nullopt}) : "Value";

    std::string body;
    draw_axes(body, &xa, &ya, x_title, y_title, ctx.note);
    // The height of y = 0, where every stem starts.
    const std::string zero = coord(ya.map(0));
    for (std::size_t i = 0; i < partners.size(); ++i) {
        std::vector<CurveSample> samples;
        // Every sample is filled in here, so the loop below may dereference them without a test.
        for (std::size_t k = 0; k < x.values.size(); ++k) samples.push_back(std::pair{x.values[k], partners[i]->values[k]});
        body += "<path class=\"" + series_class("c", i) + "\" d=\"" + path_data(samples, xa, ya) + "\"/>";
        // Dots stop after 200 points; the path above still runs through all of them.
        for (std::size_t k = 0; k < samples.size() && k < 200; ++k) {
            const std::string px = coord(xa.map(samples[k]->first)), py = coord(ya.map(samples[k]->second));
            // Stems are drawn only up to 40 points, where they can still be told apart.
            if (samples.size() <= 40)
                body += "<line class=\"vop-g\" x1=\"" + px + "\" y1=\"" + zero + "\" x2=\"" + px + "\" y2=\"" + py + "\"/>";
            body += "<circle class=\"" + series_class("d", i) + "\" cx=\"" + px + "\" cy=\"" + py + "\" r=\"3.5\"/>";
        }
    }
    std::vector<std::string> names;
    for (const NumericList* y : partners) names.push_back(y->out->name);
    // A single partner is already named by the y axis title, so only two or more need a legend.
    // Its swatch classes use the same index i as the curves and dots.
    if (partners.size() >= 2) {
        std::vector<LegendEntry> entries;
        for (std::size_t i = 0; i < partners.size(); ++i) entries.push_back({names[i], series_class("b", i)});
        draw_legend(body, entries);
    }
    FigureContent content;
    content.body = std::move(body);
    const std::string y_subject =
        partners.size() == 1 ? output_subject(ctx.outputs, {partners.front()->out->name, std::nullopt}) : y_title;
    content.title =
        fmt::format("{} against {}", truncate_label(y_subject, 50),
                    lowercase_first_word(truncate_label(output_subject(ctx.outputs, {x.out->name, std::nullopt}), 50)));
    content.caption = fmt::format("The computed {} plotted against {} ({} points, from your inputs).", joined(names, " and "),
                                  x.out->name, x.values.size());
    return content;
}

// Expects a non-empty set of lists. The first one decides the length, unit and kind of number that
// the others must match.
FigureContent entries_figure(const PlanContext& ctx, const std::vector<NumericList>& lists) {
    const NumericList& first = lists.front();
    const std::size_t n = first.values.size();
    std::vector<const NumericList*> group;
    // The first list meets its own conditions, so the group is never empty; it closes at three
    // lists. The others share one value axis with it, hence the equal unit.
    for (const NumericList& l : lists) {
        if (group.size() >= 3) break;
        if (l.values.size() == n && l.out->unit == first.out->unit && all_whole(l.values) == all_whole(first.values) &&
            related_names(l.out->name, first.out->name))
            group.push_back(&l);
    }
    std::vector<std::string> labels;
    // The first output of n strings names the entries, each cut to ten characters. Without one
    // they are numbered from 1.
    for (const OutputRecord& o : ctx.outputs) {
        if (!o.value.is_array() || o.value.as_array().size() != n) continue;
        const Json::Array& items = o.value.as_array();
        if (!std::all_of(items.begin(), items.end(), [](const Json& j) { return j.is_string(); })) continue;
        for (const Json& j : items) labels.push_back(truncate_label(j.as_string(), 10));
        break;
    }
    if (labels.empty())
        for (std::size_t i = 1; i <= n; ++i) labels.push_back(std::to_string(i));
    const std::string& unit = first.out->unit;
    const std::string y_title = group.size() == 1 ? output_axis_title(ctx.outputs, {first.out->name, std::nullopt})
                                                  : "Value" + (unit.empty() || unit == "1" ? std::string() : " (" + unit + ")");
    FigureContent content;
    if (n <= 40) {
        std::vector<BarSeries> bars;
        // The iterator pair turns plain doubles into the optional values a bar series holds, all
        // of them present.
        for (const NumericList* l : group) bars.push_back({l->out->name, {l->values.begin(), l->values.end()}});
        content.body = draw_bar_chart(labels, bars, {}, "Entry", y_title, ctx.note);
    } else {
        std::vector<ChartSeries> series;
        for (const NumericList* l : group) {
            ChartSeries s{l->out->name, {}};
            // Positions count from 1 to match the axis range 1..n passed below. The text labels
            // are not used in this branch.
            for (std::size_t k = 0; k < l->values.size(); ++k) s.samples.push_back(std::pair{static_cast<double>(k + 1), l->values[k]});
            series.push_back(std::move(s));
        }
        content.body = draw_series_chart(series, {}, "Entry", 1, static_cast<double>(n), y_title, std::nullopt, "", ctx.note,
                                         true, false);
    }
    std::vector<std::string> names;
    for (const NumericList* l : group) names.push_back(l->out->name);
    content.title = group.size() == 1 ? computed_phrase(output_subject(ctx.outputs, {first.out->name, std::nullopt}))
                                      : "The computed " + joined(names, ", ");
    std::vector<std::string> shown;
    // The caption quotes up to eight values of the first list; the dots follow from the ninth
    // entry on, so a list of exactly eight is shown whole without them.
    for (std::size_t i = 0; i < n && i < 8; ++i) shown.push_back(format_significant(4, first.values[i]));
    content.caption = fmt::format("Every entry of {} as computed for your inputs ({} entries{}: {}{}).", joined(names, ", "), n,
                                  group.size() > 1 ? ", " + first.out->name + " first" : "", joined(shown, ", "),
                                  n >= 9 ? ", ..." : "");
    return content;
}

}  // namespace

// Collects the usable lists, then tries each as the x list in output order. The first that rises
// and finds a partner gives the figure; if none does, the entries are drawn on their own.
std::optional<FigureContent> figure_entries(const PlanContext& ctx) {
    std::vector<NumericList> lists;
    for (const OutputRecord& o : ctx.outputs) {
        if (!o.value.is_array()) continue;
        const Json::Array& items = o.value.as_array();
        // A single entry is no list to plot, and more than 400 entries are left out altogether.
        if (items.size() < 2 || items.size() > 400) continue;
        if (auto numbers = finite_numbers(items)) lists.push_back({&o, std::move(*numbers)});
    }
    if (lists.empty()) return std::nullopt;
    for (const NumericList& x : lists) {
        if (x.values.size() < 4 || !rises(x.values)) continue;
        std::vector<const NumericList*> partners;
        // Whole-number lists are refused as partners: 1, 2, 3, 4 beside 1, 4, 9, 16 makes no pair
        // and ends up as bars. At most three partners are taken, in output order.
        for (const NumericList& y : lists)
            if (partners.size() < 3 && y.out->name != x.out->name && y.values.size() == x.values.size() && !all_whole(y.values))
                partners.push_back(&y);
        if (!partners.empty()) return pair_figure(ctx, x, partners);
    }
    return entries_figure(ctx, lists);
}

}  // namespace vo::figures
