// The figure planner: one solved answer in, zero to four figures out. The
// plan prefers a sweep of the input that moves the answer most, then figures
// of the answer's own structure, then further sweeps, and falls back on plain
// bars of the outputs when the page would otherwise stay nearly empty.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures_plan.h"
#include "vo/engine.h"
#include "vo/num.h"
#include "vo/printing.h"

namespace vo::figures {

// Takes one answer, either handed in or computed here, condenses it into a PlanContext and offers
// that to the figure builders in a fixed order. The helpers before plan_figures choose which
// outputs to plot, word the note and the caption, and describe the inputs. Two things are shared
// along the way: the sampler, whose remaining budget shrinks as builders compute, and the list of
// figures, whose length decides whether the later steps run. Moving a step therefore changes both
// what later steps can afford and whether they are reached.
std::optional<std::pair<double, double>> json_complex(const Json& value) {
    if (const auto x = json_finite(value)) return std::pair{*x, 0.0};
    if (!value.is_object()) return std::nullopt;
    const Json* re = value.find("re");
    const Json* im = value.find("im");
    if (!re || !im) return std::nullopt;
    const auto r = json_finite(*re);
    const auto i = json_finite(*im);
    if (!r || !i) return std::nullopt;
    return std::pair{*r, *i};
}

// The sign is written as a separate word and the size taken from fabs, so that 1.5 and -2 read as
// 1.5 - 2i and not as 1.5 + -2i. An imaginary part of zero, negative zero included, leaves the
// real part alone.
std::string complex_text(double re, double im) {
    if (im == 0) return format_significant(4, re);
    return fmt::format("{} {} {}i", format_significant(4, re), im < 0 ? "-" : "+", format_significant(4, std::fabs(im)));
}

// Tries the forms from the narrowest to the widest. The plain number has to come before
// json_complex, which accepts real numbers too and whose branch writes no unit. Nullopt means that
// the output has no short text, and callers then pass over it or use an empty string.
std::optional<std::string> output_value_text(const OutputRecord& out) {
    const std::string unit = out.unit.empty() || out.unit == "1" ? "" : " " + out.unit;
    if (const auto x = json_finite(out.value)) return fmt::format("{} = {}{}", out.name, format_significant(4, *x), unit);
    if (const auto c = json_complex(out.value)) return fmt::format("{} = {}", out.name, complex_text(c->first, c->second));
    if (out.value.is_array()) {
        const Json::Array& items = out.value.as_array();
        if (!items.empty() && items.size() <= 400) {
            if (const auto numbers = finite_numbers(items)) {
                std::string shown;
                for (std::size_t i = 0; i < numbers->size() && i < 4; ++i)
                    shown += (i ? ", " : "") + format_significant(4, (*numbers)[i]);
                // Four entries are written and a fifth or later one shows as an ellipsis, so six
                // numbers in m read like [1, 2, 3, 4, ...] m.
                return fmt::format("{} = [{}{}]{}", out.name, shown, numbers->size() >= 5 ? ", ..." : "", unit);
            }
        }
    }
    if (const auto label = value_label_text(out.value)) return fmt::format("{} = {}", out.name, *label);
    return std::nullopt;
}

namespace {

// Picks what the plots show. Single numbers win: the primary output leads, or else the first
// number, and up to two others join it. Only without any single number does it fall back on the
// entries of one array, marked by an index in the OutputRef. The result may be empty, which
// callers must check before front().
std::vector<OutputRef> plan_series(const std::vector<OutputRecord>& outputs, const std::string& primary) {
    std::vector<const OutputRecord*> numeric;
    for (const OutputRecord& o : outputs)
        if (json_finite(o.value)) numeric.push_back(&o);
    std::vector<OutputRef> series;
    if (!numeric.empty()) {
        const OutputRecord* lead = numeric.front();
        for (const OutputRecord* o : numeric)
            if (o->name == primary) {
                lead = o;
                break;
            }
        series.push_back({lead->name, std::nullopt});
        // Without a unit nothing shows that two outputs measure comparable things, so the lead
        // stands alone.
        if (lead->unit.empty() || lead->unit == "1") return series;
        const double p = *json_finite(lead->value);
        for (const OutputRecord* o : numeric) {
            if (series.size() >= 3) break;
            const double v = *json_finite(o->value);
            // Zeros are turned away on either side because the ratio below divides by both values.
            if (o->name == lead->name || o->unit != lead->unit || !(std::fabs(v) > 0) || !(std::fabs(p) > 0)) continue;
            // Curves on one axis need similar sizes: beside 100, a value of 4 has ratio 25 and
            // joins, while 3 has ratio 33.3 and would lie flat.
            if (std::max(std::fabs(p) / std::fabs(v), std::fabs(v) / std::fabs(p)) <= 30) series.push_back({o->name, std::nullopt});
        }
        return series;
    }
    std::vector<const OutputRecord*> ordered;
    for (const OutputRecord& o : outputs)
        if (o.name == primary) ordered.push_back(&o);
    for (const OutputRecord& o : outputs)
        if (o.name != primary) ordered.push_back(&o);
    for (const OutputRecord* o : ordered) {
        if (!o->value.is_array()) continue;
        const Json::Array& items = o->value.as_array();
        // Arrays of 1 to 6 finite numbers qualify, and the first such array ends the search. Its
        // first four entries become the series, so one of six entries is plotted in part.
        if (items.empty() || items.size() > 6 || !finite_numbers(items)) continue;
        for (std::size_t i = 0; i < items.size() && i < 4; ++i) series.push_back({o->name, i});
        break;
    }
    return series;
}

std::optional<std::string> plan_category(const std::vector<OutputRecord>& outputs) {
    for (const OutputRecord& o : outputs)
        if (value_label_text(o.value) && !o.name.ends_with("_exact") && o.name.find("form") == std::string::npos)
            return o.name;
    return std::nullopt;
}

std::string joined(const std::string& a, const std::string& b) { return a + ";  " + b; }

// Words the note in at most 64 characters. The head is the primary output if it has a text, else
// the leading series when that is a single number, else the first output. The outputs must not be
// empty, because the last choice calls front().
std::string plan_note(const std::vector<OutputRecord>& outputs, const std::string& primary,
                      const std::vector<OutputRef>& series) {
    const OutputRecord* head = nullptr;
    for (const OutputRecord& o : outputs)
        if (o.name == primary && output_value_text(o)) {
            head = &o;
            break;
        }
    if (!head && !series.empty() && !series.front().index)
        for (const OutputRecord& o : outputs)
            if (o.name == series.front().name) {
                head = &o;
                break;
            }
    if (!head) head = &outputs.front();
    std::string first = output_value_text(*head).value_or("");
    if (!json_finite(head->value)) {
        for (const OutputRecord& o : outputs) {
            if (o.name == head->name || !json_finite(o.value)) continue;
            if (const auto t = output_value_text(o)) {
                // The separator adds 3 characters, so texts of 61 or more together reach the limit
                // of 64. The number then goes first and the truncation falls on the other text: 40
                // and 25 characters make 65, so the order is swapped.
                const bool long_pair = char_count(first) + char_count(*t) >= 61;
                return truncate_label(long_pair ? joined(*t, first) : joined(first, *t), 64);
            }
            break;
        }
    }
    if (char_count(first) < 35) {
        for (const OutputRecord& o : outputs) {
            if (o.name == head->name) continue;
            const auto t = output_value_text(o);
            if (!t) continue;
            // Only the first other output that has a text is considered; if it is too long, no
            // shorter one is looked for. A head of 20 characters takes a partner of 30 but not one
            // of 36.
            if (char_count(first) + char_count(*t) < 56) first = joined(first, *t);
            break;
        }
    }
    return truncate_label(first, 64);
}

// Describes the inputs under the key, from a capability if there is one and otherwise from the
// first relation with that key. An unknown key gives an empty list. Names come from symbols, and
// an empty meaning or description is replaced by the name so that labels are not blank.
std::vector<InputPlan> input_plans(const Engine& engine, std::string_view key) {
    std::vector<InputPlan> plans;
    const auto unit_of_kind = [&](const std::string& kind) -> std::string {
        if (kind == "number") return {};
        const auto it = engine.kinds.find(kind);
        return it == engine.kinds.end() ? std::string() : it->second.unit;
    };
    if (const Capability* cap = find_capability(engine.procedures, key)) {
        for (const InputSpec& spec : cap->inputs) {
            InputPlan p;
            p.name = spec.symbol;
            p.label = spec.meaning.empty() ? spec.symbol : spec.meaning;
            p.type = spec.type;
            p.unit = unit_of_kind(spec.kind);
            p.choices = p.type == InputType::Boolean ? std::vector<std::string>{"true", "false"} : spec.choices;
            if (spec.min) p.lower = spec.min->value;
            if (spec.max) p.upper = spec.max->value;
            // This borrows the capability's own entry, so the plans must not outlive it. Plans
            // made from a relation keep a null spec, which readers have to test for.
            p.spec = &spec;
            plans.push_back(std::move(p));
        }
        return plans;
    }
    for (const Relation& relation : engine.relations) {
        if (relation.key != key) continue;
        for (const RelationSymbol& s : relation.symbols) {
            InputPlan p;
            p.name = s.name;
            p.label = s.desc.empty() ? s.name : s.desc;
            p.type = InputType::Number;
            p.unit = unit_of_kind(s.kind);
            if (s.sign != SignRequirement::Any) p.lower = 0.0;
            plans.push_back(std::move(p));
        }
        break;
    }
    return plans;
}

std::string caption_suffix(const std::vector<Input>& inputs) {
    if (inputs.empty()) return {};
    std::string listed;
    // Lists at most eight inputs. Each value is cut to 28 characters before shown_text sees it, so
    // the cut cannot fall inside anything the quoting adds.
    for (std::size_t i = 0; i < inputs.size() && i < 8; ++i) {
        // A typed text is echoed as every message quotes it.
        const std::string value = text::shown_text(truncate_label(input_value_text(inputs[i].value).value_or("(list)"), 28));
        listed += (i ? ", " : "") + text::shown_text(inputs[i].name) + " = " + value;
    }
    return " Your inputs: " + listed + ".";
}

// A plan reads at most this many inputs of a request.
constexpr std::size_t kMostPlannedInputs = 64;
// The first sweep takes 0.4 of the samples left, at most 41 points.
constexpr SampleShare kFirstSweep{0.4, kFewestSweepSamples, 41};
// A further sweep comes only while fewer figures than this stand; words
// grown letter by letter and the fallback bars only while fewer than kFewFigures.
constexpr std::size_t kFiguresBeforeFurtherSweeps = 3;
constexpr std::size_t kFewFigures = 2;

// Everything the builders read of one solved answer.
PlanContext plan_context(const Engine& engine, std::string_view key, const std::vector<Input>& inputs,
                         const Response& base, Sampler& sampler) {
    PlanContext ctx;
    ctx.engine = &engine;
    ctx.key = std::string(key);
    ctx.outputs = response_outputs(engine, key, base);
    // Leaves before plan_note, which needs at least one output. The context returned here has a
    // null inputs pointer, so the caller must test outputs before running a builder.
    if (ctx.outputs.empty()) return ctx;
    if (const Capability* cap = find_capability(engine.procedures, key))
        ctx.primary = cap->primary;
    else
        ctx.primary = base.solved_for.value_or("");
    // The order matters from here on: the series needs the primary name, the note needs the
    // series, and the ranking comes last because it receives the context as filled so far.
    ctx.series = plan_series(ctx.outputs, ctx.primary);
    ctx.category = plan_category(ctx.outputs);
    ctx.note = plan_note(ctx.outputs, ctx.primary, ctx.series);
    ctx.plans = input_plans(engine, key);
    // Only the address is kept, so the caller's vector has to live as long as the context.
    ctx.inputs = &inputs;
    ctx.sweeps = rank_sweep_inputs(ctx, sampler);
    return ctx;
}

// The figures of the answer's own structure, in order of preference; the
// first ones present, at most kMostStructureFigures, are drawn.
constexpr std::size_t kMostStructureFigures = 2;

// All seven builders run here, before the caller picks, and absent figures stay in the list as
// nullopt. Any samples a builder takes are thus spent even if its figure is then passed over, and
// the order of the calls is the order of preference.
std::vector<std::optional<FigureContent>> structure_figures(const PlanContext& ctx, Sampler& sampler) {
    std::vector<std::optional<FigureContent>> structure;
    structure.push_back(figure_graph(ctx));
    structure.push_back(figure_points(ctx));
    structure.push_back(figure_complex_roots(ctx, sampler));
    structure.push_back(figure_entries(ctx));
    structure.push_back(figure_matrix_cells(ctx));
    structure.push_back(figure_mapping_bars(ctx, 2));
    structure.push_back(figure_letter_shifts(ctx));
    return structure;
}

// A further sweep takes 0.6 of the samples left, drawn with at most
// kFurtherSweepPoints and only with at least kFewestFurtherSweepPoints.
constexpr SampleShare kFurtherSweep{0.6, kFewestSweepSamples, kDefaultSampleCap};
constexpr std::size_t kFurtherSweepPoints = 29;
constexpr std::size_t kFewestFurtherSweepPoints = 5;

// The next sweep that draws, of the two after those drawn; none when too
// few samples are left.
std::optional<FigureContent> further_sweep(Sampler& sampler, const PlanContext& ctx, std::size_t sweeps_drawn) {
    // The share is worked out anew at each call, since a failed attempt may have used samples.
    // With 100 left, 60 are allowed and 29 drawn; with 10 left, the minimum of 9 applies; with 4
    // left, there is no sweep.
    const auto sweep_of = [&](const SweepInput& input) -> std::optional<FigureContent> {
        const std::size_t points = share_of_samples(sampler, kFurtherSweep);
        if (points < kFewestFurtherSweepPoints) return std::nullopt;
        return figure_sweep_plot(sampler, ctx, input, std::min(points, kFurtherSweepPoints));
    };
    // The caller must make sure that sweeps_drawn is below the number of sweeps, because this
    // index is not checked here.
    std::optional<FigureContent> content = sweep_of(ctx.sweeps[sweeps_drawn]);
    if (!content && sweeps_drawn + 1 < ctx.sweeps.size()) content = sweep_of(ctx.sweeps[sweeps_drawn + 1]);
    return content;
}

}  // namespace

}  // namespace vo::figures

namespace vo {

std::vector<Figure> plan_figures(const Engine& engine, std::string_view key, const std::vector<Input>& request_inputs,
                                 std::optional<double> ms, const std::optional<std::string>& target,
                                 std::optional<std::uint64_t> budget, const SolvedAnswer* solved) {
    using namespace figures;
    // The context points into this copy, so it must stay in scope until the last builder has run.
    // Taking the minimum first keeps the end iterator inside a shorter request.
    const std::vector<Input> inputs(
        request_inputs.begin(),
        request_inputs.begin() + static_cast<std::ptrdiff_t>(std::min(request_inputs.size(), kMostPlannedInputs)));
    Sampler sampler(engine, key, target, ms, budget);
    std::optional<Response> computed;
    const Response* base = nullptr;
    // A solved answer saves a computation and tells the sampler what one costs. Otherwise the
    // first sample goes to the answer itself, and no figures follow if that fails. The optional is
    // declared outside the branch because base points into it.
    if (solved && solved->response.outcome == outcome::kSolved) {
        sampler.calibrate(solved->work);
        base = &solved->response;
    } else {
        computed = sample_compute(sampler, inputs);
        if (!computed) return {};
        base = &*computed;
    }

    PlanContext ctx = plan_context(engine, key, inputs, *base, sampler);
    if (ctx.outputs.empty()) return {};
    std::string base_name(key);
    std::replace(base_name.begin(), base_name.end(), '_', '-');
    const std::string suffix = caption_suffix(inputs);

    std::vector<Figure> figures;
    // Builders' results are passed on without a check, so an empty optional reaches svg_frame
    // regularly. Each call works on the same list, whose size the later steps read.
    const auto frame = [&](std::optional<FigureContent> content) {
        svg_frame(suffix, base_name, figures, std::move(content));
    };

    // 1. The sweep of the input that moves the answer most.
    std::size_t sweeps_drawn = 0;
    if (!sampler.admits()) {
        // Emptying the list also switches off steps 6 and 7, which both look at its size.
        ctx.sweeps.clear();
    } else if (!ctx.sweeps.empty()) {
        auto content = figure_sweep_plot(sampler, ctx, ctx.sweeps.front(),
                                         share_of_samples(sampler, kFirstSweep));
        // If the first sweep draws nothing, the count stays 0 and step 7 starts again with the
        // same input, now with the larger share, before trying the second.
        sweeps_drawn = content ? 1 : 0;
        frame(std::move(content));
    }
    // 2. Every option of a choice input.
    if (!ctx.series.empty()) frame(figure_choice_bars(ctx, sampler, ctx.series.front()));
    // 3. Truth tables of Boolean texts.
    frame(figure_truth_table(sampler, ctx));
    // 4. Genotypes changed one gene at a time.
    for (FigureContent& content : figure_factor_bars(sampler, ctx)) frame(std::move(content));
    // 5. Structure figures: the first present ones.
    std::size_t passed = 0;
    for (auto& content : structure_figures(ctx, sampler))
        if (content && passed < kMostStructureFigures) {
            // The limit counts contents handed over, so the third and later ones present are
            // dropped even when the page has room.
            frame(std::move(content));
            ++passed;
        }
    // 6. The labels of two inputs varied together.
    if (ctx.sweeps.size() >= 2) {
        const SweepInput& a = ctx.sweeps[0];
        const SweepInput& b = ctx.sweeps[1];
        // Only the first input needs a category, but both must be varied as whole values, not as
        // an entry of a list or a number inside a text.
        if (a.category && a.kind == SweepInput::Kind::Whole && b.kind == SweepInput::Kind::Whole && !a.number_in_text &&
            !b.number_in_text)
            frame(figure_category_map(sampler, ctx, a, b));
    }
    // 7. Further sweeps.
    if (ctx.sweeps.size() > sweeps_drawn) {
        // Three figures end the plan here. When no sweep remains, the outer test skips this
        // return, and the check on kFewFigures below ends the plan instead.
        if (figures.size() >= kFiguresBeforeFurtherSweeps) return figures;
        frame(further_sweep(sampler, ctx, sweeps_drawn));
    }
    if (figures.size() >= kFewFigures) return figures;
    // 8. Words grown letter by letter.
    if (!ctx.series.empty()) {
        // The limit of 2 makes the two cases below complete: one text gives a series, two give a
        // grid, and none gives nothing.
        const std::vector<LetterTextInput> texts = letter_text_inputs(ctx, 2);
        if (texts.size() == 1) frame(figure_prefix_series(ctx, sampler, ctx.series.front(), texts[0]));
        if (texts.size() == 2) frame(figure_prefix_grid(ctx, sampler, ctx.series.front(), texts[0], texts[1]));
    }
    // 9. Fallback bars.
    if (figures.size() < kFewFigures) frame(figure_side_by_side(ctx, 2));
    // The minimum drops to 1 only while the page is still empty, so a lone output is drawn as a
    // last resort and not beside another figure.
    if (figures.empty()) frame(figure_mapping_bars(ctx, 1));
    if (figures.empty()) frame(figure_side_by_side(ctx, 1));
    return figures;
}

}  // namespace vo
