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

struct RootPoint {
    std::string name;
    double re = 0, im = 0;
};

struct RootSample {
    double x = 0;
    std::vector<std::optional<std::pair<double, double>>> points;
};

}  // namespace

std::optional<FigureContent> figure_complex_roots(const PlanContext& ctx, Sampler& sampler) {
    std::vector<const OutputRecord*> complex_outputs;
    for (const OutputRecord& o : ctx.outputs) {
        if (complex_outputs.size() >= 4) break;
        if (o.value.is_object() && o.value.find("re") && o.value.find("im")) complex_outputs.push_back(&o);
    }
    if (complex_outputs.empty()) return std::nullopt;

    std::vector<RootPoint> answer;
    for (const OutputRecord* o : complex_outputs)
        if (const auto c = json_complex(o->value)) answer.push_back({o->name, c->first, c->second});

    const SweepInput* sweep = ctx.sweeps.empty() ? nullptr : &ctx.sweeps.front();
    std::vector<std::vector<std::pair<double, double>>> traces(complex_outputs.size());
    if (sweep) {
        const std::uint64_t left = samples_left(sampler);
        std::uint64_t n = std::max<std::uint64_t>(std::min<std::uint64_t>(left, 9),
                                                  static_cast<std::uint64_t>(std::floor(0.3 * static_cast<double>(left))));
        if (n < 3) n = 2;
        n = std::min<std::uint64_t>(n, 31);
        const std::vector<double> values = sweep_values(*sweep, static_cast<std::size_t>(n));
        std::vector<RootSample> samples;
        for (const std::size_t i : bisection_order(values.size())) {
            if (!sampler.admits()) break;
            const double x = values[i];
            const auto answered = sample_compute(sampler, inputs_with_sample(*ctx.inputs, *sweep, x));
            if (!answered) continue;
            const std::vector<OutputRecord> outs = response_outputs(*ctx.engine, ctx.key, *answered);
            RootSample s{x, {}};
            for (const OutputRecord* o : complex_outputs) {
                const auto it = std::find_if(outs.begin(), outs.end(), [&](const OutputRecord& r) { return r.name == o->name; });
                s.points.push_back(it == outs.end() ? std::nullopt : json_complex(it->value));
            }
            samples.push_back(std::move(s));
        }
        std::stable_sort(samples.begin(), samples.end(), [](const RootSample& a, const RootSample& b) { return a.x < b.x; });
        for (const RootSample& s : samples)
            for (std::size_t k = 0; k < complex_outputs.size(); ++k)
                if (s.points[k]) traces[k].push_back(*s.points[k]);
    }

    bool unit_circle = false;
    for (const OutputRecord& o : ctx.outputs)
        if (o.meaning.find("radius") != std::string::npos || o.name == "radius") unit_circle = true;

    std::vector<double> res{0}, ims{0};
    for (const RootPoint& p : answer) {
        res.push_back(p.re);
        ims.push_back(p.im);
    }
    for (const auto& trace : traces)
        for (const auto& [re, im] : trace) {
            res.push_back(re);
            ims.push_back(im);
        }
    if (unit_circle) {
        res.insert(res.end(), {-1, 1});
        ims.insert(ims.end(), {-1, 1});
    }
    const auto axes = equal_scale_axes(res, ims);
    if (!axes) return std::nullopt;
    const auto& [re_axis, im_axis] = *axes;

    std::string body;
    draw_axes(body, &re_axis, &im_axis, "Real part", "Imaginary part", ctx.note);
    body += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath><g clip-path=\"url(#CLIPID)\">";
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
        body += "<circle class=\"vop-m\" cx=\"" + coord(px) + "\" cy=\"" + coord(py) + "\" r=\"6\"/><text class=\"vop-mt\" x=\"" +
                coord(px + 9) + "\" y=\"" + coord(py - 8 + 16 * static_cast<double>(i)) + "\">" + xml_escape(text) + "</text>";
        listed += (i ? ", " : "") + text;
    }

    FigureContent content;
    content.body = std::move(body);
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
