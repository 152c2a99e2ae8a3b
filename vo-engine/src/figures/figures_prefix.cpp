// Text inputs grown letter by letter: the first plotted output for a spread
// of prefixes of one word, or for a grid of prefix pairs of two words.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "vo/text.h"
#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

namespace {

// Plots how one output answers to text inputs that grow letter by letter, along one text or over a
// grid of two. The walk picks texts made of letters and spaces, spread_positions chooses the
// prefix lengths, and each shorter prefix is computed through the Sampler as a fresh request. The
// full text needs no sample, because its value is already in ctx.outputs. Both figures return
// nothing when too few prefixes give a finite number.
std::vector<std::string> characters_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        text::next_scalar(text, i);
        out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

// Here k counts characters, not bytes, so a multi-byte letter is not cut in half. A k past the end
// gives the whole text.
std::string prefix_of(const std::vector<std::string>& chars, std::size_t k) {
    std::string out;
    for (std::size_t i = 0; i < k && i < chars.size(); ++i) out += chars[i];
    return out;
}

// Digits, punctuation and line breaks fail. ASCII letters are decided by range, and is_alphabetic
// is asked only from 0xAA on.
bool letter_or_space(char32_t c) {
    if (c == U' ' || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
    return c >= 0xAA && text::is_alphabetic(c);
}

// The index is stored from zero and shown from one: index 0 reads "name[1]".
std::string output_ref_name(const OutputRef& ref) {
    return ref.index ? fmt::format("{}[{}]", ref.name, *ref.index + 1) : ref.name;
}

// An empty result means either no answer or an output that is not a finite number; the callers
// treat both as a missing value.
std::optional<double> sampled_ref(Sampler& sampler, const PlanContext& ctx, const std::vector<Input>& inputs, const OutputRef& ref) {
    const auto answer = sample_compute(sampler, inputs);
    if (!answer) return std::nullopt;
    return output_ref_is_finite_number(response_outputs(*ctx.engine, ctx.key, *answer), ref);
}

}  // namespace

// The walk keeps its place between calls. Its quota, left, falls only for a text that is accepted,
// so rejected texts cost nothing.
std::optional<LetterTextInput> next_letter_text_input(LetterTextWalk& walk) {
    if (walk.left == 0) return std::nullopt;
    while (std::optional<TextInput> input = next_text_input(walk.inputs)) {
        const std::string& text = input->text;
        const std::size_t n = char_count(text);
        // The bounds count characters. Fewer than three could not give the three points that
        // figure_prefix_series needs.
        if (n < 3 || n > 400) continue;
        bool letters = true;
        for (std::size_t i = 0; i < text.size() && letters;) letters = letter_or_space(text::next_scalar(text, i));
        if (!letters) continue;
        --walk.left;
        return input;
    }
    return std::nullopt;
}

std::vector<LetterTextInput> letter_text_inputs(const PlanContext& ctx, std::size_t limit) {
    LetterTextWalk walk{{&ctx, 0}, limit};
    std::vector<LetterTextInput> found;
    while (std::optional<LetterTextInput> input = next_letter_text_input(walk)) found.push_back(std::move(*input));
    return found;
}

// Gives increasing lengths that end at n. For n = 12 and count = 5 the whole-number division i *
// 11 / 4 + 1 yields 1, 3, 6, 9, 12; with count >= n every length is returned, and n = 0 gives an
// empty list.
std::vector<std::size_t> spread_positions(std::size_t n, std::size_t count) {
    std::vector<std::size_t> out;
    if (count >= n) {
        for (std::size_t k = 1; k <= n; ++k) out.push_back(k);
    } else if (count >= 2) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = i * (n - 1) / (count - 1) + 1;
            if (out.empty() || out.back() != k) out.push_back(k);
        }
    } else {
        // With a count of 0 or 1 the full length alone remains, which the callers can fill without
        // a sample.
        out.push_back(n);
    }
    return out;
}

std::vector<std::string> prefix_labels(const std::vector<std::size_t>& lengths, std::string_view text) {
    const std::vector<std::string> chars = characters_of(text);
    std::vector<std::string> out;
    // Neighbouring prefixes share their beginning, so the label keeps the end, where they differ.
    for (const std::size_t k : lengths) out.push_back(truncate_label_front(prefix_of(chars, k), 6));
    return out;
}

std::optional<FigureContent> figure_prefix_series(const PlanContext& ctx, Sampler& sampler, const OutputRef& ref,
                                                  const LetterTextInput& input) {
    const std::vector<std::string> chars = characters_of(input.text);
    const std::size_t n = chars.size();
    // The full length is among the positions and costs no sample, so 40 positions take at most 39
    // computations. With no samples left only the full length remains, and the test for three
    // values below ends the figure.
    const std::vector<std::size_t> lengths = spread_positions(n, static_cast<std::size_t>(std::min<std::uint64_t>(samples_left(sampler), 40)));
    const std::optional<double> y0 = output_ref_is_finite_number(ctx.outputs, ref);
    ChartSeries series{"", {}};
    std::vector<double> present;
    for (const std::size_t k : lengths) {
        const std::optional<double> v =
            k == n ? y0 : sampled_ref(sampler, ctx, inputs_with_text(*ctx.inputs, input.name, prefix_of(chars, k)), ref);
        // A length without a value keeps its place as an empty sample, while present gathers the
        // numbers for the tests below.
        series.samples.push_back(v ? CurveSample(std::pair{static_cast<double>(k), *v}) : std::nullopt);
        if (v) present.push_back(*v);
    }
    // y0 is required because the marker and the caption both read it.
    if (present.size() < 3 || !y0) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(present.begin(), present.end());
    // A curve that is flat relative to its own size is not drawn. Written as a negation, the test
    // also catches all zeros, where 0 > 0 is false.
    if (!(*hi - *lo > 1e-12 * std::max(std::fabs(*lo), std::fabs(*hi)))) return std::nullopt;

    const std::string v_title = output_axis_title(ctx.outputs, ref);
    const std::string subject = output_subject(ctx.outputs, ref);
    FigureContent content;
    content.body = draw_series_chart({series}, {}, "Length of the prefix of " + input.name, 1, static_cast<double>(n), v_title,
                                     Marker{static_cast<double>(n), *y0}, "your full input", ctx.note, true, false);
    content.title = fmt::format("{} for growing prefixes of {}", truncate_label(subject, 50), input.name);
    content.caption = fmt::format("{} for the first 1, 2, ... letters of {}; the last point is your full input ({} = {}).",
                                  capitalize_first(subject), input.name, output_ref_name(ref),
                                  format_significant(4, *y0));
    return content;
}

std::optional<FigureContent> figure_prefix_grid(const PlanContext& ctx, Sampler& sampler, const OutputRef& ref,
                                                const LetterTextInput& first, const LetterTextInput& second) {
    // The grid has g times g cells, so g is the root of the samples left: 17 left give g = 4.
    // Below 3 there is no figure, and the cap of 10 keeps it to 100 cells.
    std::size_t g = static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(samples_left(sampler)))));
    if (g < 3) return std::nullopt;
    g = std::min<std::size_t>(g, 10);
    const std::vector<std::string> c1 = characters_of(first.text), c2 = characters_of(second.text);
    const std::vector<std::size_t> rows = spread_positions(c1.size(), g), columns = spread_positions(c2.size(), g);
    std::vector<std::vector<double>> grid;
    std::size_t finite = 0;
    for (const std::size_t a : rows) {
        std::vector<double> row;
        for (const std::size_t b : columns) {
            std::optional<double> v;
            // Both texts are whole here, so the cell takes the value already answered.
            if (a == c1.size() && b == c2.size()) {
                v = output_ref_is_finite_number(ctx.outputs, ref);
            } else {
                const std::vector<Input> inputs =
                    inputs_with_text(inputs_with_text(*ctx.inputs, first.name, prefix_of(c1, a)), second.name, prefix_of(c2, b));
                v = sampled_ref(sampler, ctx, inputs, ref);
            }
            if (v) ++finite;
            // NAN marks a cell without a value and keeps all rows the same length.
            row.push_back(v.value_or(NAN));
        }
        grid.push_back(std::move(row));
    }
    if (finite < 4) return std::nullopt;
    const std::string subject = output_subject(ctx.outputs, ref);
    FigureContent content;
    content.body = draw_heat_map(grid, prefix_labels(rows, first.text), prefix_labels(columns, second.text), ctx.note);
    content.title = fmt::format("{} for the prefixes of {} and {}", truncate_label(subject, 50), first.name,
                                second.name);
    content.caption = fmt::format(
        "Each cell: {} for the first letters of {} (row, its last letters shown) and of {} (column); the bottom-right cell is your "
        "full input.",
        lowercase_first_word(subject), first.name, second.name);
    return content;
}

}  // namespace vo::figures
