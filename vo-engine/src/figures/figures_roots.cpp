// Complex values of an answer (roots, poles, phasors) as points in the complex
// plane at equal scales, each traced while the best sweep input runs over its
// range.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

// A figure shows at most this many complex outputs.
constexpr std::size_t kMostRoots = 4;
// The trace takes 0.3 of the samples left, at most 31, and never fewer than
// two: a line needs both ends.
constexpr SampleShare kRootSamples{0.3, kFewestSweepSamples, 31};
constexpr std::size_t kFewestRootSamples = 2;
// Each answer's label stands this far right of and above its mark; the
// labels of later answers drop a line each.
constexpr double kLabelRight = 9;
constexpr double kLabelAbove = 8;
constexpr double kLabelLine = 16;

struct RootPoint {
    std::string name;
    double re = 0, im = 0;
};

struct RootSample {
    double x = 0;
    std::vector<std::optional<std::pair<double, double>>> points;
};

using RootTrace = std::vector<std::pair<double, double>>;

std::vector<const OutputRecord*> complex_outputs(const PlanContext& ctx) {
    std::vector<const OutputRecord*> outputs;
    for (const OutputRecord& o : ctx.outputs) {
        if (outputs.size() >= kMostRoots) break;
        if (o.value.is_object() && o.value.find("re") && o.value.find("im")) outputs.push_back(&o);
    }
    return outputs;
}

// The roots at each sampled value of the sweep input, joined in order of the
// value into one trace per root.
std::vector<RootTrace> trace_roots(const PlanContext& ctx, Sampler& sampler, const SweepInput& sweep,
                                   const std::vector<const OutputRecord*>& roots) {
    const std::size_t n = std::max(share_of_samples(sampler, kRootSamples), kFewestRootSamples);
    const std::vector<double> values = sweep_values(sweep, n);
    std::vector<RootSample> samples;
    for (const std::size_t i : bisection_order(values.size())) {
        if (!sampler.admits()) break;
        const double x = values[i];
        const auto answered = sample_compute(sampler, inputs_with_sample(*ctx.inputs, sweep, x));
        if (!answered) continue;
        const std::vector<OutputRecord> outs = response_outputs(*ctx.engine, ctx.key, *answered);
        RootSample s{x, {}};
        for (const OutputRecord* o : roots) {
            const auto it = std::find_if(outs.begin(), outs.end(), [&](const OutputRecord& r) { return r.name == o->name; });
            s.points.push_back(it == outs.end() ? std::nullopt : json_complex(it->value));
        }
        samples.push_back(std::move(s));
    }
    std::stable_sort(samples.begin(), samples.end(), [](const RootSample& a, const RootSample& b) { return a.x < b.x; });
    std::vector<RootTrace> traces(roots.size());
    for (const RootSample& s : samples)
        for (std::size_t k = 0; k < roots.size(); ++k)
            if (s.points[k]) traces[k].push_back(*s.points[k]);
    return traces;
}

// An answer that speaks of a radius is read against the unit circle.
bool shows_unit_circle(const PlanContext& ctx) {
    for (const OutputRecord& o : ctx.outputs)
        if (o.meaning.find("radius") != std::string::npos || o.name == "radius") return true;
    return false;
}

// Equal-scale axes around the origin, the answer, the traces and the unit circle when drawn.
std::optional<std::pair<PlotAxis, PlotAxis>> root_axes(const std::vector<RootPoint>& answer, const std::vector<RootTrace>& traces,
                                                       bool unit_circle) {
    std::vector<double> res{0}, ims{0};
    for (const RootPoint& p : answer) {
        res.push_back(p.re);
        ims.push_back(p.im);
    }
    for (const RootTrace& trace : traces)
        for (const auto& [re, im] : trace) {
            res.push_back(re);
            ims.push_back(im);
        }
    if (unit_circle) {
        res.insert(res.end(), {-1, 1});
        ims.insert(ims.end(), {-1, 1});
    }
    return equal_scale_axes(res, ims);
}

// The unit circle and the traces cut to the plot, then the answer's marks
// with their labels; the labels, joined, are returned for the caption.
std::string draw_roots(std::string& body, const PlotAxis& re_axis, const PlotAxis& im_axis, const std::vector<RootPoint>& answer,
                       const std::vector<RootTrace>& traces, bool unit_circle) {
    open_plot_clip(body);
    if (unit_circle)
        body += "<circle class=\"vop-c4\" stroke-dasharray=\"5 4\" cx=\"" + coord(re_axis.map(0)) + "\" cy=\"" +
                coord(im_axis.map(0)) + "\" r=\"" + coord(std::fabs(re_axis.map(1) - re_axis.map(0))) + "\"/>";
    for (std::size_t k = 0; k < traces.size(); ++k) {
        std::vector<CurveSample> points(traces[k].begin(), traces[k].end());
        const std::string d = path_data(points, re_axis, im_axis);
        if (!d.empty()) body += "<path class=\"" + series_class("c", k) + "\" d=\"" + d + "\"/>";
    }
    body += "</g>";
    std::string listed;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const double px = re_axis.map(answer[i].re), py = im_axis.map(answer[i].im);
        const std::string text = answer[i].name + " = " + complex_text(answer[i].re, answer[i].im);
        // Right of the root, or left of it when it would run out of the picture there.
        const double w = mono_width(text, 15);
        double lx = px + kLabelRight;
        if (lx + w > kPictureWidth - kPictureInset)
            lx = fit_span(px - kLabelRight - w, w, kPictureInset, kPictureWidth - kPictureInset).start;
        body += "<circle class=\"vop-m\" cx=\"" + coord(px) + "\" cy=\"" + coord(py) + "\" r=\"6\"/><text class=\"vop-mt\" x=\"" +
                coord(lx) + "\" y=\"" + coord(py - kLabelAbove + kLabelLine * static_cast<double>(i)) + "\">" +
                svg_text(text) + "</text>";
        listed += (i ? ", " : "") + text;
    }
    return listed;
}

}  // namespace

std::optional<FigureContent> figure_complex_roots(const PlanContext& ctx, Sampler& sampler) {
    const std::vector<const OutputRecord*> roots = complex_outputs(ctx);
    if (roots.empty()) return std::nullopt;
    std::vector<RootPoint> answer;
    for (const OutputRecord* o : roots)
        if (const auto c = json_complex(o->value)) answer.push_back({o->name, c->first, c->second});

    const SweepInput* sweep = ctx.sweeps.empty() ? nullptr : &ctx.sweeps.front();
    const std::vector<RootTrace> traces = sweep ? trace_roots(ctx, sampler, *sweep, roots) : std::vector<RootTrace>(roots.size());
    const bool unit_circle = shows_unit_circle(ctx);
    const auto axes = root_axes(answer, traces, unit_circle);
    if (!axes) return std::nullopt;
    const auto& [re_axis, im_axis] = *axes;

    FigureContent content;
    draw_axes(content.body, &re_axis, &im_axis, "Real part", "Imaginary part", ctx.note);
    const std::string listed = draw_roots(content.body, re_axis, im_axis, answer, traces, unit_circle);
    content.title = sweep ? "The roots in the complex plane as " + sweep_input_label(*sweep) + " varies"
                          : "The roots in the complex plane";
    content.caption = "Your inputs give " + listed + ".";
    if (sweep) {
        const auto [lo, hi] = sweep_range(*sweep);
        content.caption += fmt::format(" The lines trace each root as {} runs from {} to {} (the other inputs as entered).",
                                       sweep_input_label(*sweep), format_significant(4, lo), format_significant(4, hi));
    }
    if (unit_circle) content.caption += " Dashed: the unit circle.";
    return content;
}

}  // namespace vo::figures
