// Bar figures made from the solved outputs alone, for pages that would
// otherwise stay nearly empty: the entries of a mapping output, and the
// numeric outputs that share one unit side by side.
#include <algorithm>
#include <fmt/format.h>

#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

// Both functions draw on ctx.outputs alone, with no sampler, and return nullopt when there is too
// little to show, so a caller has to test the result. The first takes the earliest mapping that
// passes its size checks; the second pools the outputs that are plain finite numbers and keeps
// those of the most shared unit. Each fills the categories, the bar values and the caption list in
// one loop, which keeps the three in the same order for draw_bar_chart and the caption.
std::optional<FigureContent> figure_mapping_bars(const PlanContext& ctx, std::size_t minimum) {
    for (const OutputRecord& out : ctx.outputs) {
        if (!out.value.is_object()) continue;
        const Json::Object& members = out.value.as_object();
        if (out.value.find("re") && out.value.find("im")) continue;  // a complex number, not a mapping
        // Counts all members, numeric or not: a mapping of 31 members is passed over even if only
        // 5 of them are numbers.
        if (members.size() < minimum || members.size() > 30) continue;
        std::vector<std::pair<std::string, double>> entries;
        for (const auto& [key, value] : members)
            if (const auto d = json_finite(value)) entries.emplace_back(key, *d);
        // Counts again with the finite numbers alone. With a minimum of 3, two numbers and a text
        // pass the check above and stop here, and the search moves on to the next output.
        if (entries.size() < minimum) continue;

        std::vector<std::string> categories;
        BarSeries bars{out.name, {}};
        std::string listed;
        for (const auto& [key, value] : entries) {
            // Only the axis label is cut; the caption list keeps the whole key, so keys that
            // shorten alike can still be told apart.
            categories.push_back(truncate_label(key, 10));
            bars.values.push_back(value);
            listed += (listed.empty() ? "" : ", ") + key + " " + format_significant(4, value);
        }
        const std::string axis = output_axis_title(ctx.outputs, {out.name, std::nullopt});
        FigureContent content;
        content.body = draw_bar_chart(categories, {bars}, {}, "", axis, ctx.note);
        const std::string subject = output_subject(ctx.outputs, {out.name, std::nullopt});
        content.title = computed_phrase(subject);
        content.caption = fmt::format("{} for your inputs: {}.", capitalize_first(subject), listed);
        return content;
    }
    return std::nullopt;
}

std::optional<FigureContent> figure_side_by_side(const PlanContext& ctx, std::size_t minimum) {
    std::vector<std::pair<const OutputRecord*, double>> numeric;
    for (const OutputRecord& out : ctx.outputs)
        if (const auto d = json_finite(out.value)) numeric.emplace_back(&out, *d);
    // Past this point best ends at 1 or more, so even a minimum of 0 cannot lead to a chart
    // without bars.
    if (numeric.empty()) return std::nullopt;

    // The unit shared by the most outputs; on a tie the one met first.
    std::string unit;
    std::size_t best = 0;
    for (const auto& [out, value] : numeric) {
        // Each output counts itself too: units m, s, m give 2, 1, 2. Outputs without a unit share
        // the empty string and form a group like any other.
        const std::size_t count = static_cast<std::size_t>(std::count_if(
            numeric.begin(), numeric.end(), [&](const auto& other) { return other.first->unit == out->unit; }));
        if (count > best) {
            best = count;
            unit = out->unit;
        }
    }
    if (best < minimum) return std::nullopt;

    std::vector<std::string> categories;
    BarSeries bars{"", {}};
    std::string listed;
    const OutputRecord* only = nullptr;
    for (const auto& [out, value] : numeric) {
        if (out->unit != unit || categories.size() >= 12) continue;
        // Read only when best is 1; then exactly one output has the chosen unit, so the pointer is
        // set and is that output.
        only = out;
        categories.push_back(truncate_label(out->name, 12));
        bars.values.push_back(value);
        listed += (listed.empty() ? "" : "; ") +
                  fmt::format("{} ({}) = {}", out->name, out->meaning.empty() ? out->name : out->meaning,
                              format_significant(4, value));
    }
    // A unit of "1" is titled like no unit at all: "Value", not "Value (1)".
    const std::string y_title = unit.empty() || unit == "1" ? "Value" : "Value (" + unit + ")";
    FigureContent content;
    content.body = draw_bar_chart(categories, {bars}, {}, "", y_title, ctx.note);
    std::string lead;
    if (best == 1) {
        content.title = computed_phrase(output_subject(ctx.outputs, {only->name, std::nullopt}));
        lead = "The answer";
    } else {
        content.title = "The computed values side by side";
        lead = "Every answer of one unit";
    }
    content.caption = fmt::format("{} for your inputs: {}.", lead, listed);
    return content;
}

}  // namespace vo::figures
