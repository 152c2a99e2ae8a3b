#pragma once
// Internal: planning the figures. The sampler that bounds every extra
// computation, the inputs that a sweep may move, the planning context that
// the planner lends to every builder, and the figure builders themselves.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures_draw.h"
#include "vo/figures.h"
#include "vo/records.h"
#include "vo/response.h"

namespace vo::figures {

// ---------------------------------------------------------------- sampler

inline constexpr std::uint64_t kUnbounded = UINT64_MAX;
inline constexpr std::uint64_t kDefaultSampleCap = 400;
inline constexpr std::uint64_t kTimeLimitUs = 250000;
// The time one planning run may take, in microseconds: kTimeLimitUs. It is
// defined alone in its own file, so that a test program can link its own
// definition in its place and plan the same figures on a slow build
// (sanitizers, a loaded machine) as on a fast one.
std::uint64_t figures_time_limit_us();

// The budget of one planning run and its only way to recompute the capability.
struct Sampler {
    Sampler(const Engine& engine, std::string_view key, const std::optional<std::string>& target,
            std::optional<double> ms, std::optional<std::uint64_t> budget);

    const Engine* engine;
    std::string key;
    std::optional<std::string> target;
    std::optional<double> time_hint;  // "ms": finite and > 0 only
    bool calibrated = false;
    std::uint64_t unit_cost = 0;
    std::chrono::steady_clock::time_point start;
    std::uint64_t attempts = 0;
    std::uint64_t sample_cap = kDefaultSampleCap;
    std::uint64_t limited_work = 0;
    std::uint64_t limited_samples = 0;
    std::uint64_t used_work = 0;
    bool exceeded = false;

    // A cached answer of the request: the cost of one computation is known.
    void calibrate(std::uint64_t work);
    std::uint64_t work_allowance() const;
    std::uint64_t effective_cap() const;
    std::uint64_t elapsed_us() const;
    // Whether sample_compute would compute now (count, work and time).
    bool admits() const;
};

std::optional<Response> sample_compute(Sampler& sampler, const std::vector<Input>& inputs);
std::uint64_t samples_left(const Sampler& sampler);
// A share of the samples left, rounded down, yet at least `fewest` (or all
// that are left, when fewer) and at most `most`.
struct SampleShare {
    double share = 0;
    std::uint64_t fewest = 0;
    std::uint64_t most = 0;
};
std::size_t share_of_samples(const Sampler& sampler, SampleShare rule);
// A sweep takes at least this many samples when that many are left.
inline constexpr std::uint64_t kFewestSweepSamples = 9;
std::vector<OutputRecord> response_outputs(const Engine& engine, std::string_view key, const Response& response);
std::vector<std::size_t> bisection_order(std::size_t n);

// ---------------------------------------------------------------- sweep inputs

struct NumberInText {
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct SweepInput {
    enum class Kind { Whole, VectorEntry, MatrixEntry };
    Kind kind = Kind::Whole;
    std::size_t entry_index = 0;
    std::size_t matrix_columns = 0;
    std::vector<double> entry_values;
    std::string name;
    double x = 0;
    bool integer = false;
    std::string typed_unit;
    std::string unit;
    std::string label;
    std::optional<double> lower;
    std::optional<double> upper;
    std::optional<NumberInText> number_in_text;
    std::optional<double> step;
    bool wide = false;
    bool logarithmic = false;
    bool integer_steps = false;
    std::optional<std::vector<double>> choices;
    std::vector<OutputRef> series;
    std::optional<std::string> category;
    double score = 0;
};

std::pair<double, double> sweep_range(const SweepInput& input);
std::vector<double> sweep_values(const SweepInput& input, std::size_t count);
std::vector<double> pick_evenly(const std::vector<double>& values, std::size_t count);

std::string input_axis_title(const SweepInput& input);
std::string sweep_input_label(const SweepInput& input);

std::vector<Input> inputs_with_sample(const std::vector<Input>& inputs, const SweepInput& sweep, double x);
std::vector<Input> inputs_with_text(const std::vector<Input>& inputs, std::string_view name, std::string_view text);

struct NumberAndUnit {
    double number = 0;
    std::string unit;
};
std::optional<NumberAndUnit> split_number_unit(std::string_view text);

// ---------------------------------------------------------------- planning context

struct InputPlan {
    std::string name;
    std::string label;
    InputType type = InputType::Number;
    std::string unit;
    std::vector<std::string> choices;
    std::optional<double> lower;
    std::optional<double> upper;
    const InputSpec* spec = nullptr;  // none for a relation's symbols
};

struct PlanContext {
    const Engine* engine = nullptr;
    // Shared by the figures of the page, which the planner draws one by one.
    std::shared_ptr<LabelColours> label_colours = std::make_shared<LabelColours>();
    std::string key;
    std::string primary;
    std::vector<OutputRecord> outputs;
    std::vector<OutputRef> series;
    std::optional<std::string> category;
    std::string note;
    std::vector<InputPlan> plans;
    const std::vector<Input>* inputs = nullptr;
    std::vector<SweepInput> sweeps;
};

// The node words (byte ranges) of a text written as a netlist: elements
// separated by ";" or line breaks, each a name that starts with a letter,
// two nodes and a value. Nothing when the text is not such a list.
std::vector<std::pair<std::size_t, std::size_t>> netlist_node_words(std::string_view text);
bool keep_sweep_input(const std::vector<std::string>& node_names, const std::vector<InputPlan>& plans,
                      const SweepInput& input);
std::vector<SweepInput> rank_sweep_inputs(const PlanContext& context, Sampler& sampler);

std::optional<std::string> output_value_text(const OutputRecord& output);
std::optional<std::pair<double, double>> json_complex(const Json& value);
std::string complex_text(double re, double im);
// 1 to 40 rows of 1 to 40 finite numbers, all rows of one length.
std::optional<std::vector<std::vector<double>>> json_matrix(const Json& value);
// Axes onto the plot rectangle around the values, one data unit as long across as up;
// none when the values span more than a double holds (then nothing can be drawn to scale).
std::optional<std::pair<PlotAxis, PlotAxis>> equal_scale_axes(const std::vector<double>& xs,
                                                              const std::vector<double>& ys);

// ---------------------------------------------------------------- builders

std::optional<FigureContent> figure_sweep_plot(Sampler& sampler, const PlanContext& context,
                                               const SweepInput& input, std::size_t n);
std::optional<FigureContent> figure_mapping_bars(const PlanContext& context, std::size_t minimum);
std::optional<FigureContent> figure_side_by_side(const PlanContext& context, std::size_t minimum);
std::optional<FigureContent> figure_choice_bars(const PlanContext& context, Sampler& sampler, const OutputRef& shown);
std::optional<FigureContent> figure_complex_roots(const PlanContext& context, Sampler& sampler);
std::optional<FigureContent> figure_truth_table(Sampler& sampler, const PlanContext& context);
// The genotype bar chart and grid, in that order; either may be missing.
std::vector<FigureContent> figure_factor_bars(Sampler& sampler, const PlanContext& context);
std::optional<FigureContent> figure_matrix_cells(const PlanContext& context);
std::optional<FigureContent> figure_letter_shifts(const PlanContext& context);
std::optional<FigureContent> figure_graph(const PlanContext& context);

// A request input that a text plan declares, with its value's text form.
struct TextInput {
    std::string name;
    std::string text;
};
// A walk over the request inputs for text inputs: the input it looks at next.
struct TextInputWalk {
    const PlanContext* context = nullptr;
    std::size_t next = 0;
};
// The next text input, in request order; none past the last input.
std::optional<TextInput> next_text_input(TextInputWalk& walk);

// A text input of 3 to 400 letters and spaces, which can grow letter by letter.
using LetterTextInput = TextInput;
// A walk over the text inputs for such texts: where the walk over the
// request inputs stands and how many more it may take.
struct LetterTextWalk {
    TextInputWalk inputs;
    std::size_t left = 0;
};
// The next request input, in order, whose text qualifies; none once the walk
// has taken its limit or passed the last input.
std::optional<LetterTextInput> next_letter_text_input(LetterTextWalk& walk);
// Every one the walk takes, at most `limit`.
std::vector<LetterTextInput> letter_text_inputs(const PlanContext& context, std::size_t limit);
std::vector<std::size_t> spread_positions(std::size_t n, std::size_t count);
std::vector<std::string> prefix_labels(const std::vector<std::size_t>& lengths, std::string_view text);
std::optional<FigureContent> figure_prefix_series(const PlanContext& context, Sampler& sampler, const OutputRef& shown,
                                                  const LetterTextInput& input);
std::optional<FigureContent> figure_prefix_grid(const PlanContext& context, Sampler& sampler, const OutputRef& shown,
                                                const LetterTextInput& first, const LetterTextInput& second);
std::optional<FigureContent> figure_category_map(Sampler& sampler, const PlanContext& context, const SweepInput& a,
                                                 const SweepInput& b);
std::optional<FigureContent> figure_points(const PlanContext& context);
std::optional<FigureContent> figure_entries(const PlanContext& context);

std::string choice_bar_chart(const std::vector<std::string>& options, const BarSeries& series,
                             std::optional<std::size_t> user_option, std::string_view x_title,
                             std::string_view y_title, std::string_view note);
std::vector<std::string> choice_value_texts(const std::vector<std::string>& options,
                                            const std::vector<std::optional<double>>& values);

}  // namespace vo::figures
