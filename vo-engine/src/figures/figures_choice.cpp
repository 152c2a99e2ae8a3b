// Choice bars: every option of a yes/no or choice input tried in turn, the
// other inputs as the user gave them, one output shown per option.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "vo/text.h"
#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

// The figure function walks the inputs in order and charts the first one whose options change the
// shown output. It gathers one row per option: the user's own takes its value from the outputs at
// hand, the others are computed through the sampler. A row without a value means no finite number
// came back; it keeps its place, so that rows, bars and the highlighted index stay in step. The
// two public helpers turn the finished rows into the chart and the caption's list.
struct OptionRow {
    std::string option;
    std::optional<double> value;
};

// The result points into plans, so it lasts only as long as that vector is left unchanged; null
// means that no plan has the name.
const InputPlan* plan_of(const std::vector<InputPlan>& plans, std::string_view name) {
    for (const InputPlan& p : plans)
        if (p.name == name) return &p;
    return nullptr;
}

// Two values at least, and not all the same within rounding.
bool rows_differ(const std::vector<OptionRow>& rows) {
    std::vector<double> values;
    for (const OptionRow& r : rows)
        if (r.value) values.push_back(*r.value);
    // With no values at all, minmax_element would return the end iterator, which must not be read
    // below.
    if (values.size() < 2) return false;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // The tolerance is relative: around 1000000 a spread of up to 0.000001 counts as equal. The
    // strict comparison matters when all values are 0, since both sides are then 0.
    return *hi - *lo > 1e-12 * std::max(std::fabs(*lo), std::fabs(*hi));
}

}  // namespace

// Turns the optional index into the list that draw_bar_chart takes; without a user option the list
// is empty and no bar is highlighted.
std::string choice_bar_chart(const std::vector<std::string>& options, const BarSeries& series,
                             std::optional<std::size_t> user_option, std::string_view x_title,
                             std::string_view y_title, std::string_view note) {
    std::vector<std::size_t> highlighted;
    if (user_option) highlighted.push_back(*user_option);
    return draw_bar_chart(options, {series}, highlighted, x_title, y_title, note);
}

// Gives one text per option even when values is shorter: two options with one value end in "no
// answer" for the second.
std::vector<std::string> choice_value_texts(const std::vector<std::string>& options,
                                            const std::vector<std::optional<double>>& values) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::optional<double> v = i < values.size() ? values[i] : std::nullopt;
        texts.push_back(fmt::format("{}: {}", options[i], v ? format_significant(4, *v) : "no answer"));
    }
    return texts;
}

// An input whose options make no difference has still used its samples, so the budget is tested
// again for each input.
std::optional<FigureContent> figure_choice_bars(const PlanContext& ctx, Sampler& sampler, const OutputRef& shown) {
    for (const Input& input : *ctx.inputs) {
        const InputPlan* plan = plan_of(ctx.plans, input.name);
        if (!plan || (plan->type != InputType::Boolean && plan->type != InputType::Choice)) continue;
        const std::size_t n = plan->choices.size();
        // The user's own option needs no computation, so 4 choices ask for 3 samples.
        if (n < 2 || n > 12 || samples_left(sampler) < n - 1) continue;

        // Trimmed and lowered so that " Yes" meets the choice "yes"; a value without text becomes
        // the empty string.
        const std::string user = text::to_lower(text::trim(input_value_text(input.value).value_or("")));
        std::vector<OptionRow> rows;
        std::optional<std::size_t> user_option;
        for (const std::string& choice : plan->choices) {
            OptionRow row{choice, std::nullopt};
            if (text::to_lower(choice) == user) {
                row.value = output_ref_is_finite_number(ctx.outputs, shown);
                // The size before the push is the index this row is about to get, so this has to
                // run ahead of push_back.
                user_option = rows.size();
            } else if (const auto answer = sample_compute(sampler, inputs_with_text(*ctx.inputs, input.name, choice))) {
                row.value = output_ref_is_finite_number(response_outputs(*ctx.engine, ctx.key, *answer), shown);
            }
            rows.push_back(std::move(row));
        }
        if (!rows_differ(rows)) continue;

        std::vector<std::string> options;
        BarSeries bars{"", {}};
        for (const OptionRow& r : rows) {
            options.push_back(r.option);
            // An empty value is passed on as it is, not as 0, and the caption lists that option as
            // "no answer".
            bars.values.push_back(r.value);
        }
        const std::string value_title = output_axis_title(ctx.outputs, shown);
        const std::string subject = output_subject(ctx.outputs, shown);
        const std::string label = truncate_label(plan->label, 50);
        FigureContent content;
        content.body = choice_bar_chart(options, bars, user_option, capitalize_first(label), value_title, ctx.note);
        content.title = fmt::format("{} for each choice of {}", truncate_label(subject, 60),
                                    lowercase_first_word(label));
        std::string listed;
        for (const std::string& t : choice_value_texts(options, bars.values)) listed += (listed.empty() ? "" : "; ") + t;
        content.caption = fmt::format(
            "{} for every choice of {}, every other input as you entered it (highlighted: your choice). {}.",
            capitalize_first(subject), input.name, listed);
        return content;
    }
    return std::nullopt;
}

}  // namespace vo::figures
