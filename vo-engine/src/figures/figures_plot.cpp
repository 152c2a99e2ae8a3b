// The plot kit and the two charts built on it. Every plotted figure shares one
// plot rectangle (x 96..504, y 44..278); values map onto it linearly or
// logarithmically and nothing is clamped, the clip path keeps marks inside.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "figures_draw.h"
#include "vo/num.h"
#include "vo/printing.h"

namespace vo::figures {
namespace {

// Font sizes of the tick labels, the axis titles and the note (the style sheet's).
constexpr double kTickSize = 14, kTitleSize = 15, kNoteSize = 15, kBarLabelSize = 13;
// The y axis's tick labels end here, left of the plot.
constexpr double kYTickRight = 90;
// A note moved left stops short of the y title along the left edge.
constexpr double kNoteLeftmost = 24;
// The least room between two tick labels of the x axis.
constexpr double kTickLabelGap = 6;
// How far the DejaVu faces reach above and below the baseline, per em.
constexpr double kAscent = 0.93, kDescent = 0.24;
// The top of the x axis's labels (baseline 298), and the right of the turned
// y title (baseline at x 16) with a little room.
constexpr double kXTickTop = 298 - kAscent * kTickSize;
constexpr double kYTitleRight = 16 + kDescent * kTitleSize + 2.4;

std::int32_t saturating_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Ten to the power e by repeated products; past 10^308 the product is
// infinite and stays so, so the loop stops there.
double power_of_ten(std::int64_t e) {
    double p = 1.0;
    for (std::int64_t i = 0; i < (e < 0 ? -e : e) && std::isfinite(p); ++i) p *= 10.0;
    return e < 0 ? 1.0 / p : p;
}

std::string tick_label(double v) { return format_significant(4, v); }

// Where a text of width w that would be centred at cx is centred inside the
// picture, starting no further left than `leftmost`.
double centred_in_picture(double cx, double w, double leftmost = kPictureInset) {
    return fit_span(cx - w / 2, w, leftmost, kPictureWidth - kPictureInset).start + w / 2;
}

// The next step of the 1, 2, 5 ladder above `step`.
double larger_step(double step) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
    const double f = step / magnitude;
    return magnitude * (f < 1.5 ? 2 : f < 3 ? 5 : f < 7 ? 10 : 20);
}

// Ticks from the first multiple of step at or above lo up to hi.
std::vector<double> ticks_with_step(double lo, double hi, double step) {
    std::vector<double> ticks;
    const double tolerance = 1e-9 * step;
    double v = std::ceil(lo / step) * step;
    while (v <= hi + tolerance && ticks.size() < 12) {
        ticks.push_back(std::fabs(v) < tolerance ? 0.0 : v);
        v = v + step;
    }
    return ticks;
}

// One tick of the x axis: its place, its label and where the label is
// centred; on a bar chart, the category it names.
struct XTick {
    double px = 0;
    std::string label;
    double label_x = 0;
    std::size_t category = 0;
};

std::vector<XTick> placed_x_ticks(const PlotAxis& axis, const std::vector<double>& values, double leftmost) {
    std::vector<XTick> ticks;
    for (const double v : values) {
        const double px = axis.map(v);
        if (!std::isfinite(px)) continue;
        XTick tick{px, tick_label(v), px, 0};
        const double w = mono_width(tick.label, kTickSize);
        // A long label at the plot's edge moves in rather than run out of the picture.
        tick.label_x = centred_in_picture(px, w, leftmost);
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

bool labels_crowd(const std::vector<XTick>& ticks) {
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const double reach = (mono_width(ticks[i - 1].label, kTickSize) + mono_width(ticks[i].label, kTickSize)) / 2;
        if (ticks[i].label_x - ticks[i - 1].label_x < reach + kTickLabelGap - 1e-9) return true;
    }
    return false;
}

// The x axis's ticks, fewer when their labels would touch: a linear axis
// takes the next larger step of the ladder while that still leaves two
// ticks, else every other (every third, ...) of its own ticks. (A
// logarithmic axis never crowds: its labels have at most six characters and
// its ticks stand at least 58 units apart.)
std::vector<XTick> x_axis_ticks(const PlotAxis& axis, double leftmost) {
    const std::vector<double> values = axis_ticks(axis);
    std::vector<XTick> ticks = placed_x_ticks(axis, values, leftmost);
    if (axis.log || !labels_crowd(ticks)) return ticks;
    double step = values[1] - values[0];
    // Each step is at least a third larger than the one before, so the
    // ladder soon leaves fewer than two ticks.
    while (std::isfinite(step) && step > 0) {
        step = larger_step(step);
        const std::vector<double> wider = ticks_with_step(axis.lo, axis.hi, step);
        if (wider.size() < 2) break;
        ticks = placed_x_ticks(axis, wider, leftmost);
        if (!labels_crowd(ticks)) return ticks;
    }
    for (std::size_t every = 2;; ++every) {
        std::vector<double> kept;
        for (std::size_t i = 0; i < values.size(); i += every) kept.push_back(values[i]);
        ticks = placed_x_ticks(axis, kept, leftmost);
        if (kept.size() < 2 || !labels_crowd(ticks)) return ticks;
    }
}

}  // namespace

double PlotAxis::map(double v) const {
    double t = 0.0;
    if (log)
        t = (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    else if (std::isfinite(hi - lo))
        t = (v - lo) / (hi - lo);
    else
        t = (v / 2 - lo / 2) / (hi / 2 - lo / 2);  // a span wider than the largest double, taken in halves
    return t * (p1 - p0) + p0;
}

std::pair<double, double> padded_range(double lo, double hi, double margin) {
    lo = std::clamp(lo, -kLargestDouble, kLargestDouble);
    hi = std::clamp(hi, -kLargestDouble, kLargestDouble);
    if (!(lo <= hi)) lo = hi = 0;  // no values at all, or a NaN among the ends
    if (!(lo < hi)) {
        const double w = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
        lo -= w;
        hi += w;
    }
    double m = margin * (hi - lo);
    if (!std::isfinite(m)) m = margin * hi - margin * lo;
    return {std::max(lo - m, -kLargestDouble), std::min(hi + m, kLargestDouble)};
}

std::pair<double, double> log_padded_range(double lo, double hi) {
    return {lo / kLogMargin, std::min(hi * kLogMargin, kLargestDouble)};
}

PlotAxis x_axis(double lo, double hi, bool log) { return PlotAxis{lo, hi, kPlotLeft, kPlotRight, log}; }
PlotAxis y_axis(double lo, double hi, bool log) { return PlotAxis{lo, hi, kPlotBottom, kPlotTop, log}; }

std::string series_class(std::string_view family, std::size_t index) {
    const std::size_t k = index % 4;
    std::string cls = "vop-" + std::string(family);
    if (k > 0) cls += std::to_string(k + 1);
    return cls;
}

std::vector<std::size_t> LabelColours::assign(const std::vector<std::string>& distinct) {
    std::vector<std::size_t> out;
    const bool boolean =
        std::all_of(distinct.begin(), distinct.end(), [](const std::string& l) { return l == "yes" || l == "no"; });
    if (boolean) {
        for (const std::string& l : distinct) out.push_back(l == "yes" ? 1 : 0);
        return out;
    }
    const auto taken = [&](std::size_t index) { return std::find(out.begin(), out.end(), index) != out.end(); };
    const auto known_index = [&](std::size_t index) {
        return std::any_of(known_.begin(), known_.end(), [&](const auto& k) { return k.second == index; });
    };
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const auto k = std::find_if(known_.begin(), known_.end(), [&](const auto& e) { return e.first == distinct[i]; });
        if (k != known_.end() && !taken(k->second)) {
            out.push_back(k->second);
            continue;
        }
        // A new colour: the first that neither this figure nor the page uses,
        // else the first this figure does not use, else by position.
        std::optional<std::size_t> pick;
        for (std::size_t c = 0; c < 4 && !pick; ++c)
            if (!taken(c) && !known_index(c)) pick = c;
        for (std::size_t c = 0; c < 4 && !pick; ++c)
            if (!taken(c)) pick = c;
        out.push_back(pick.value_or(i % 4));
        if (k == known_.end()) known_.emplace_back(distinct[i], out.back());
    }
    return out;
}

std::vector<double> axis_ticks(const PlotAxis& axis) {
    std::vector<double> ticks;
    if (axis.log) {
        const std::int64_t g = saturating_i32(std::ceil(std::log10(axis.lo)));
        const std::int64_t f = saturating_i32(std::floor(std::log10(axis.hi)));
        const std::int64_t decades = f - g + 1 >= 2 ? f - g + 1 : 1;
        const std::int64_t stride = std::max<std::int64_t>(1, (decades + 5) / 6);
        if (f < g) return {axis.lo * std::sqrt(axis.hi / axis.lo)};
        for (std::int64_t e = g; e <= f; e += stride) ticks.push_back(power_of_ten(e));
        return ticks;
    }
    const double span = axis.hi - axis.lo;
    if (!(std::isfinite(span) && span > 0)) return {axis.lo};
    const double raw = span / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    const double step = magnitude * (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10);
    return ticks_with_step(axis.lo, axis.hi, step);
}

void draw_plot_note(std::string& out, std::string_view raw_note) {
    if (raw_note.empty()) return;
    // Measured as it will be written.
    const std::string note = text::shown_text(raw_note);
    // A note too long to start over the plot moves left, clear of the y
    // title; one longer still is drawn smaller.
    const SpanFit fit = fit_span(kPlotLeft, mono_width(note, kNoteSize), kNoteLeftmost, kPictureWidth - kPictureInset);
    const std::string x = fit.start == kPlotLeft ? "96" : coord(fit.start);
    out += "<text class=\"vop-mt\" x=\"" + x + "\" y=\"20\"" + font_size_attribute(kNoteSize, fit.scale) + ">" +
           svg_text(note) + "</text>";
}

void open_plot_clip(std::string& out) {
    out += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath><g clip-path=\"url(#CLIPID)\">";
}

void draw_axes(std::string& out, const PlotAxis* x, const PlotAxis* y, std::string_view x_title,
               std::string_view y_title, std::string_view note) {
    // An axis over a range that a double barely holds (a sweep near 1e308 or
    // near the smallest floats) can place a tick nowhere: such ticks are left out.
    struct YTick {
        double py;
        std::string label;
        SpanFit fit;
    };
    std::vector<YTick> y_ticks;
    bool corner_taken = false;
    if (y) {
        // A label wider than the margin left of the plot is drawn smaller,
        // clear of the y title along the left edge.
        const double leftmost = y_title.empty() ? kPictureInset : kYTitleRight;
        for (const double v : axis_ticks(*y)) {
            const double py = y->map(v);
            if (!std::isfinite(py)) continue;
            std::string label = tick_label(v);
            const double w = mono_width(label, kTickSize);
            const SpanFit fit = fit_span(kYTickRight - w, w, leftmost, kYTickRight);
            // A label at the foot of the axis reaches down among the x axis's labels.
            if (py + 5 + kDescent * kTickSize * fit.scale > kXTickTop) corner_taken = true;
            y_ticks.push_back({py, std::move(label), fit});
        }
    }
    if (x) {
        // The x axis's labels then keep right of the y axis's.
        const double leftmost = corner_taken ? kYTickRight + 1 : kPictureInset;
        for (const XTick& tick : x_axis_ticks(*x, leftmost))
            out += "<line class=\"vop-g\" x1=\"" + coord(tick.px) + "\" y1=\"44\" x2=\"" + coord(tick.px) +
                   "\" y2=\"278\"/><text class=\"vop-t\" x=\"" + coord(tick.label_x) + "\" y=\"298\" text-anchor=\"middle\">" +
                   svg_text(tick.label) + "</text>";
    }
    for (const YTick& t : y_ticks) {
        const std::string pys = coord(t.py);
        out += "<line class=\"vop-g\" x1=\"96\" y1=\"" + pys + "\" x2=\"504\" y2=\"" + pys +
               "\"/><text class=\"vop-t\" x=\"90\" y=\"" + coord(t.py + 5) + "\" text-anchor=\"end\"" +
               font_size_attribute(kTickSize, t.fit.scale) + ">" + svg_text(t.label) + "</text>";
    }
    out += "<rect class=\"vop-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>";
    // A title keeps its words: when it is too wide to sit centred on the plot
    // it moves towards the middle of the picture, and is drawn smaller when
    // the picture is too narrow for it.
    if (!x_title.empty()) {
        const std::string title = text::shown_text(truncate_label(x_title, 62));
        const double w = bold_width(title, kTitleSize);
        const SpanFit fit = fit_span(300 - w / 2, w, kPictureInset, kPictureWidth - kPictureInset);
        out += "<text class=\"vop-l\" x=\"" + coord(fit.start + w * fit.scale / 2) + "\" y=\"326\" text-anchor=\"middle\"" +
               font_size_attribute(kTitleSize, fit.scale) + ">" + svg_text(title) + "</text>";
    }
    if (!y_title.empty()) {
        const std::string title = text::shown_text(truncate_label(y_title, 34));
        const double w = bold_width(title, kTitleSize);
        const SpanFit fit = fit_span(161 - w / 2, w, kPictureInset, kPictureHeight - kPictureInset);
        out += "<text class=\"vop-l\" transform=\"translate(16," + coord(fit.start + w * fit.scale / 2) +
               ") rotate(-90)\" text-anchor=\"middle\"" + font_size_attribute(kTitleSize, fit.scale) + ">" +
               svg_text(title) + "</text>";
    }
    draw_plot_note(out, note);
}

void draw_legend(std::string& out, const std::vector<LegendEntry>& entries) {
    double x = 504;
    int drawn = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && drawn < 4; ++it) {
        if (it->label.empty()) continue;
        const std::string label = text::shown_text(truncate_label(it->label, 22));
        x -= 7.0 * static_cast<double>(char_count(label)) + 22;
        out += "<rect class=\"" + it->cls + "\" x=\"" + coord(x) + "\" y=\"28\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"" +
               coord(x + 16) + "\" y=\"37\">" + svg_text(label) + "</text>";
        ++drawn;
    }
}

namespace {

// Marks are cut to the plot rectangle before they are written, widened by
// this much so that the clip path, not the cut, draws the edge of a stroke.
constexpr double kCutMargin = 4;
constexpr double kCutLeft = kPlotLeft - kCutMargin, kCutRight = kPlotRight + kCutMargin;
constexpr double kCutTop = kPlotTop - kCutMargin, kCutBottom = kPlotBottom + kCutMargin;

bool inside_cut(double px, double py) { return px >= kCutLeft && px <= kCutRight && py >= kCutTop && py <= kCutBottom; }

// The part of the segment a..b inside the cut rectangle as fractions
// t0 <= t1 of the way from a to b (Liang and Barsky); none when it misses.
std::optional<std::pair<double, double>> cut_segment(double ax, double ay, double bx, double by) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - kCutLeft, kCutRight - ax, ay - kCutTop, kCutBottom - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (!(t0 <= t1)) return std::nullopt;
    return std::make_pair(t0, t1);
}

void append_point(std::string& d, char command, double px, double py) {
    d += command;
    append_coord(d, px);
    d += ',';
    append_coord(d, py);
    d += ' ';
}

}  // namespace

std::string path_data(const std::vector<CurveSample>& samples, const PlotAxis& x, const PlotAxis& y) {
    std::string d;
    bool previous_drawn = false;
    // Whether the path written so far ends at the previous sample; it does
    // not when that sample lay outside the plot.
    bool pen_at_previous = false;
    double last_y = 0, last_px = 0, last_py = 0;
    for (const CurveSample& s : samples) {
        bool drawable = s && !(x.log && !(s->first > 0)) && !(y.log && !(s->second > 0));
        double px = 0, py = 0;
        if (drawable) {
            px = x.map(s->first);
            py = y.map(s->second);
            drawable = std::isfinite(px) && std::isfinite(py);
        }
        if (!drawable) {
            previous_drawn = false;
            continue;
        }
        // A sign change with a tall jump is a pole: lift the pen instead of drawing through it.
        const bool pole = previous_drawn && last_y * s->second < 0 && std::fabs(py - last_py) > 140.4;
        if (previous_drawn && !pole) {
            // Only the part of the step inside the plot is written.
            const double dx = px - last_px, dy = py - last_py;
            // A step between ends near the largest doubles has no length to cut: it is left out.
            const auto cut = std::isfinite(dx) && std::isfinite(dy) ? cut_segment(last_px, last_py, px, py) : std::nullopt;
            // Each end of the cut is measured from the nearer sample: from
            // a point far away the step's length would swallow it.
            const auto back = cut ? cut_segment(px, py, last_px, last_py) : std::nullopt;
            if (cut && back && !(pen_at_previous && cut->first == 0)) {
                if (cut->first == 0)
                    append_point(d, 'M', last_px, last_py);
                else
                    append_point(d, 'M', px - back->second * dx, py - back->second * dy);
            }
            if (cut && back && cut->second < 1)
                append_point(d, 'L', last_px + cut->second * dx, last_py + cut->second * dy);
            else if (cut && back)
                append_point(d, 'L', px, py);
            pen_at_previous = cut && back && cut->second == 1;
        } else {
            pen_at_previous = inside_cut(px, py);
            if (pen_at_previous) append_point(d, 'M', px, py);
        }
        previous_drawn = true;
        last_y = s->second;
        last_px = px;
        last_py = py;
    }
    return d;
}

// ---------------------------------------------------------------- series chart

namespace {

// A y axis over positives spread wider than this ratio is logarithmic.
constexpr double kLogSpreadY = 1000;
// With more y values than this, a few far outliers are cut from the y axis:
// when the whole range exceeds kOutlierSpread times the 10th-to-90th
// percentile spread, the axis keeps one such spread beyond each percentile.
constexpr std::size_t kOutlierTrimFrom = 9;
constexpr double kOutlierSpread = 8;
// A smooth curve of at most this many samples also shows them as dots; a
// discrete one shows at most kMostDiscreteDots.
constexpr std::size_t kMostDottedSamples = 12;
constexpr std::size_t kMostDiscreteDots = 64;
// Band labels in the legend; longer labels are cut.
constexpr std::size_t kMostBandLegendRows = 4;
constexpr std::size_t kBandLabelLength = 40;
constexpr std::size_t kMarkerLabelLength = 40;

// The x axis: padded around discrete samples or a single value.
PlotAxis series_x_axis(double x_lo, double x_hi, bool discrete, bool log_x) {
    const bool xlog = log_x && x_lo > 0 && x_hi > x_lo;
    const bool padded = discrete || x_lo == x_hi;
    std::pair<double, double> x_range{x_lo, x_hi};
    if (xlog && padded)
        x_range = log_padded_range(x_lo, x_hi);
    else if (!xlog)
        x_range = padded_range(x_lo, x_hi, padded ? kAxisMargin : 0.0);
    return x_axis(x_range.first, x_range.second, xlog);
}

// The y axis over every sample and the marker; none without a value.
std::optional<PlotAxis> series_y_axis(const std::vector<ChartSeries>& series, const std::optional<Marker>& marker) {
    std::vector<double> ys;
    for (const ChartSeries& s : series)
        for (const CurveSample& c : s.samples)
            if (c) ys.push_back(c->second);
    if (marker) ys.push_back(marker->y);
    if (ys.empty()) return std::nullopt;
    double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin;
    std::vector<double> finite;
    for (const double v : ys) {
        if (std::isnan(v)) continue;
        ymin = std::min(ymin, v);
        ymax = std::max(ymax, v);
        finite.push_back(v);
    }
    if (ymin > 0 && ymax / ymin > kLogSpreadY) {
        const auto [lo, hi] = log_padded_range(ymin, ymax);
        return y_axis(lo, hi, true);
    }
    if (ys.size() > kOutlierTrimFrom && !finite.empty()) {
        std::sort(finite.begin(), finite.end());
        const std::size_t n = finite.size();
        const double p10 = finite[n / 10];
        const double p90 = finite[9 * n / 10];
        if (p10 < p90 && ymax - ymin > kOutlierSpread * (p90 - p10)) {
            ymin = std::max(ymin, p10 - (p90 - p10));
            ymax = std::min(ymax, p90 + (p90 - p10));
            if (marker && !std::isnan(marker->y)) {
                ymin = std::min(ymin, marker->y);
                ymax = std::max(ymax, marker->y);
            }
        }
    }
    const auto [lo, hi] = padded_range(ymin, ymax, kAxisMargin);
    return y_axis(lo, hi, false);
}

// Where the texts of a legend or a label lie, as far as the faces reach.
struct TextRoom {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool overlaps(const TextRoom& o) const {
        return std::min(right, o.right) > std::max(left, o.left) && std::min(bottom, o.bottom) > std::max(top, o.top);
    }
};
constexpr double kLegendTextSize = 13, kMarkerTextSize = 15;

// Bands: runs of equal labels, edges halfway to the neighbouring samples,
// and their legend at the lower left; gives the room its legend takes.
std::optional<TextRoom> draw_bands(std::string& out, const std::vector<BandSample>& bands, const PlotAxis& xa,
                                   LabelColours& colours) {
    std::vector<std::string> distinct;
    const auto label_index = [&](const std::string& label) {
        auto it = std::find(distinct.begin(), distinct.end(), label);
        if (it != distinct.end()) return static_cast<std::size_t>(it - distinct.begin());
        distinct.push_back(label);
        return distinct.size() - 1;
    };
    // The runs are found first: a label's colour depends on every label shown.
    struct Run {
        double left_x = 0, right_x = 0;
        std::size_t label = 0;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < bands.size();) {
        if (!bands[i].label) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < bands.size() && bands[j + 1].label && *bands[j + 1].label == *bands[i].label) ++j;
        const double left_x = i == 0 ? bands[i].x : (bands[i - 1].x + bands[i].x) / 2;
        const double right_x = j + 1 == bands.size() ? bands[j].x : (bands[j].x + bands[j + 1].x) / 2;
        runs.push_back({left_x, right_x, label_index(*bands[i].label)});
        i = j + 1;
    }
    const std::vector<std::size_t> colour = colours.assign(distinct);
    for (const Run& run : runs) {
        const double left = std::max(xa.map(run.left_x), kPlotLeft);
        const double right = std::min(xa.map(run.right_x), kPlotRight);
        if (left < right)
            out += "<rect class=\"" + series_class("s", colour[run.label]) + "\" x=\"" + coord(left) +
                   "\" y=\"44\" width=\"" + coord(right - left) + "\" height=\"234\"/>";
    }
    const std::size_t band_count = std::min(distinct.size(), kMostBandLegendRows);
    if (band_count == 0) return std::nullopt;
    const double first = 270.0 - 16.0 * static_cast<double>(band_count - 1);
    // The regular face is never wider than the bold one.
    TextRoom room{104, first - kAscent * kLegendTextSize, 104, 270 + kDescent * kLegendTextSize};
    for (std::size_t k = 0; k < band_count; ++k) {
        const double y = first + 16.0 * static_cast<double>(k);
        const std::string label = text::shown_text(truncate_label(distinct[k], kBandLabelLength));
        room.right = std::max(room.right, 120 + bold_width(label, kLegendTextSize));
        // The swatch is solid: it lies over the shading, and a see-through
        // one would take on the colour of the band behind it.
        out += "<rect class=\"" + series_class("d", colour[k]) + "\" x=\"104\" y=\"" + coord(y - 9) +
               "\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"120\" y=\"" + coord(y) + "\">" +
               svg_text(label) + "</text>";
    }
    return room;
}

// Each series as a path, with dots at its samples when there are few or the
// samples are discrete, clipped to the plot rectangle.
void draw_curves(std::string& out, const std::vector<ChartSeries>& series, const PlotAxis& xa, const PlotAxis& ya,
                 bool discrete) {
    open_plot_clip(out);
    for (std::size_t i = 0; i < series.size(); ++i) {
        const ChartSeries& s = series[i];
        const std::string d = path_data(s.samples, xa, ya);
        if (!d.empty()) out += "<path class=\"" + series_class("c", i) + "\" d=\"" + d + "\"/>";
        const std::size_t present =
            static_cast<std::size_t>(std::count_if(s.samples.begin(), s.samples.end(), [](const CurveSample& c) { return c.has_value(); }));
        if (!discrete && present > kMostDottedSamples) continue;
        std::size_t dotted = 0;
        for (const CurveSample& c : s.samples) {
            if (!c) continue;
            if (discrete && dotted >= kMostDiscreteDots) break;
            ++dotted;
            if (ya.log && !(c->second > 0)) continue;
            const double cx = xa.map(c->first), cy = ya.map(c->second);
            if (!inside_cut(cx, cy)) continue;
            out += "<circle class=\"" + series_class("d", i) + "\" cx=\"" + coord(cx) + "\" cy=\"" + coord(cy) +
                   "\" r=\"3\"/>";
        }
    }
    out += "</g>";
}

// The marked point and its label. The label goes right of the point, else
// left of it, else centred over the plot; above the point, or below it near
// the top. Where that would cover the legend it tries the other side, then
// the other height, then just above or below the legend.
void draw_marker(std::string& out, const Marker& marker, std::string_view marker_label, const PlotAxis& xa,
                 const PlotAxis& ya, const std::optional<TextRoom>& legend) {
    if (ya.log && !(marker.y > 0)) return;
    const double px = xa.map(marker.x);
    const double py = ya.map(marker.y);
    if (!inside_cut(px, py)) return;
    const std::string label = text::shown_text(truncate_label(marker_label, kMarkerLabelLength));
    const double h = static_cast<double>(char_count(label));
    const double w = mono_width(label, kMarkerTextSize);
    struct Across {
        double x;
        std::string_view anchor;
        double left;
    };
    std::vector<Across> across;
    if (px + 10 + w <= kPlotRight) across.push_back({px + 10, "start", px + 10});
    if (px - 10 - w >= kPlotLeft) across.push_back({px - 10, "end", px - 10 - w});
    const double centre = std::clamp(300.0, kPlotLeft + 4.5 * h, kPlotRight - 4.5 * h);
    across.push_back({centre, "middle", centre - w / 2});
    std::vector<double> baselines{py < 74 ? py + 22 : py - 10, py < 74 ? py - 10 : py + 22};
    if (legend) {
        baselines.push_back(legend->top - kDescent * kMarkerTextSize - 2);
        baselines.push_back(legend->bottom + kAscent * kMarkerTextSize + 2);
    }
    const auto room_at = [&](const Across& a, double baseline) {
        return TextRoom{a.left, baseline - kAscent * kMarkerTextSize, a.left + w, baseline + kDescent * kMarkerTextSize};
    };
    const auto inside_plot = [](const TextRoom& r) { return r.top >= kPlotTop && r.bottom <= kPlotBottom; };
    Across at = across.front();
    double ty = baselines.front();
    bool placed = !legend || !room_at(at, ty).overlaps(*legend);
    for (std::size_t v = 0; v < baselines.size() && !placed; ++v)
        for (const Across& a : across) {
            const TextRoom r = room_at(a, baselines[v]);
            if ((v > 0 && !inside_plot(r)) || r.overlaps(*legend)) continue;
            at = a;
            ty = baselines[v];
            placed = true;
            break;
        }
    out += "<circle class=\"vop-m\" cx=\"" + coord(px) + "\" cy=\"" + coord(py) + "\" r=\"6\"/><text class=\"vop-mt\" x=\"" +
           coord(at.x) + "\" y=\"" + coord(ty) + "\" text-anchor=\"" + std::string(at.anchor) + "\">" + svg_text(label) +
           "</text>";
}

}  // namespace

std::string draw_series_chart(const std::vector<ChartSeries>& series, const std::vector<BandSample>& bands,
                              std::string_view x_title, double x_lo, double x_hi, std::string_view y_title,
                              std::optional<Marker> marker, std::string_view marker_label, std::string_view note,
                              bool discrete, bool log_x, LabelColours* colours) {
    const PlotAxis xa = series_x_axis(x_lo, x_hi, discrete, log_x);
    const std::optional<PlotAxis> ya = series_y_axis(series, marker);

    std::string out;
    LabelColours own;
    const std::optional<TextRoom> band_legend = draw_bands(out, bands, xa, colours ? *colours : own);
    draw_axes(out, &xa, ya ? &*ya : nullptr, x_title, y_title, note);
    if (!ya) return out;
    draw_curves(out, series, xa, *ya, discrete);
    if (series.size() >= 2) {
        std::vector<LegendEntry> entries;
        for (std::size_t i = 0; i < series.size(); ++i) entries.push_back({series[i].label, series_class("b", i)});
        draw_legend(out, entries);
    }
    if (marker) draw_marker(out, *marker, marker_label, xa, *ya, band_legend);
    return out;
}

// ---------------------------------------------------------------- bar chart

namespace {

// The labelled categories of a bar chart: every stride-th one, each cut to a
// length limit. When neighbouring labels would touch, they are cut to the
// room between two labelled slots, and fewer slots are labelled when that
// room would not hold six characters.
std::vector<XTick> category_labels(const std::vector<std::string>& categories, double slot) {
    const std::size_t n = categories.size();
    std::size_t stride = std::max<std::size_t>(1, (n + 13) / 14);
    std::size_t limit = n >= 9 ? 6 : 12;
    const auto labelled = [&] {
        std::vector<XTick> labels;
        for (std::size_t k = 0; k < n; k += stride) {
            const double cx = (static_cast<double>(k) + 0.5) * slot + 96;
            std::string label = text::shown_text(truncate_label(categories[k], limit));
            const double x = centred_in_picture(cx, mono_width(label, kTickSize));
            labels.push_back({cx, std::move(label), x, k});
        }
        return labels;
    };
    std::vector<XTick> labels = labelled();
    std::size_t longest = 0;
    for (const std::string& c : categories) longest = std::max(longest, std::min(char_count(c), limit));
    const std::size_t first_limit = limit;
    while (labels_crowd(labels) && stride < n) {
        // Characters that fit between two labelled slots (a hair of slack
        // keeps an exact fit from rounding down).
        const double chars = (slot * static_cast<double>(stride) - kTickLabelGap) / (kMonoAdvance * kTickSize) + 1e-9;
        const std::size_t room = chars > 0 ? static_cast<std::size_t>(chars) : 0;
        if (room >= std::min<std::size_t>(longest, 6) && limit > room) {
            limit = room;
        } else {
            ++stride;
            limit = first_limit;
        }
        labels = labelled();
    }
    return labels;
}

}  // namespace


std::string draw_bar_chart(const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                           const std::vector<std::size_t>& highlighted, std::string_view x_title,
                           std::string_view y_title, std::string_view note) {
    double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin;
    bool any = false;
    for (const BarSeries& s : series)
        for (const auto& v : s.values)
            if (v) {
                any = true;
                if (std::isnan(*v)) continue;
                ymin = std::min(ymin, *v);
                ymax = std::max(ymax, *v);
            }
    if (categories.empty() || !any) return {};

    const bool log = ymin > 0 && ymax / ymin > 10000;
    PlotAxis ya;
    double base = 278;
    if (log) {
        const auto [lo, hi] = log_padded_range(ymin, ymax);
        ya = y_axis(lo, hi, true);
    } else {
        const auto [lo, hi] = padded_range(std::min(ymin, 0.0), std::max(ymax, 0.0), kAxisMargin);
        ya = y_axis(lo, hi, false);
        base = ya.map(0);
    }
    std::string out;
    draw_axes(out, nullptr, &ya, x_title, y_title, note);

    const std::size_t n_cat = categories.size();
    const std::size_t n_series = std::max<std::size_t>(series.size(), 1);
    const double slot = 408.0 / static_cast<double>(n_cat);
    const double bw = std::min(0.78 * slot / static_cast<double>(n_series), 60.0);
    const std::vector<XTick> labels = category_labels(categories, slot);
    const bool value_labels = n_series * n_cat <= 16;
    for (std::size_t k = 0; k < n_cat; ++k) {
        const double cx = (static_cast<double>(k) + 0.5) * slot + 96;
        const double group = cx - static_cast<double>(n_series) * bw / 2;
        for (std::size_t g = 0; g < series.size(); ++g) {
            if (k >= series[g].values.size() || !series[g].values[k]) continue;
            const double v = *series[g].values[k];
            if (log && v <= 0) continue;
            const double vy = ya.map(v);
            const double top = std::min(vy, base);
            const double height = std::fabs(vy - base);
            std::string cls;
            if (series.size() >= 2 || highlighted.empty())
                cls = series_class("b", g);
            else
                cls = std::find(highlighted.begin(), highlighted.end(), k) != highlighted.end() ? "vop-b" : "vop-b4";
            const double x = group + static_cast<double>(g) * bw;
            out += "<rect class=\"" + cls + "\" x=\"" + coord(x) + "\" y=\"" + coord(top) + "\" width=\"" +
                   coord(std::max(bw - 1, 1.0)) + "\" height=\"" + coord(std::max(height, 0.5)) + "\"/>";
            if (value_labels) {
                double baseline = (v >= 0 || log) ? top - 4 : top + height + 13;
                baseline = std::max(baseline, 55.0);
                const std::string label = format_significant(4, v);
                out += "<text class=\"vop-bt\" x=\"" + coord(centred_in_picture(x + bw / 2, bold_width(label, kBarLabelSize))) +
                       "\" y=\"" + coord(baseline) + "\" text-anchor=\"middle\">" + svg_text(label) + "</text>";
            }
        }
        for (const XTick& label : labels)
            if (label.category == k)
                out += "<text class=\"vop-t\" x=\"" + coord(label.label_x) + "\" y=\"298\" text-anchor=\"middle\">" +
                       svg_text(label.label) + "</text>";
    }
    if (series.size() >= 2) {
        std::vector<LegendEntry> entries;
        for (std::size_t i = 0; i < series.size(); ++i) entries.push_back({series[i].label, series_class("b", i)});
        draw_legend(out, entries);
    }
    return out;
}

}  // namespace vo::figures
