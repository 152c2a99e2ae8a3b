// Two structure figures read from the answer alone: a matrix output as a
// grid of shaded cells, and the letter-by-letter shift between a text input
// and an output text of as many letters.
#include <algorithm>
#include <fmt/format.h>

#include "figures_plan.h"

namespace vo::figures {

namespace {

// Turns an answer that is already there into figures, without computing further samples. Both
// builders scan the outputs in order and use the first that fits: json_matrix checks a value
// before it goes to draw_heat_map, while the letter figure reduces an input and an output to their
// ASCII letters and compares them position by position in a bar chart. Digits, spaces, punctuation
// and the bytes of non-ASCII characters are dropped beforehand, so they never shift the pairing.
// When nothing fits, a builder returns nullopt and the planner goes on.
std::string ascii_letters(std::string_view text) {
    std::string out;
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    return out;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// One unsuitable row rejects the whole value: [[1, 2], [3]] fails at its second row because 1
// differs from 2. Callers rely on this when they call front() and multiply rows by columns without
// checking.
std::optional<std::vector<std::vector<double>>> json_matrix(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    const Json::Array& rows = value.as_array();
    if (rows.empty() || rows.size() > 40) return std::nullopt;
    std::vector<std::vector<double>> out;
    for (const Json& row : rows) {
        if (!row.is_array()) return std::nullopt;
        auto numbers = finite_numbers(row.as_array());
        if (!numbers) return std::nullopt;
        if (numbers->empty() || numbers->size() > 40 || (!out.empty() && numbers->size() != out.front().size()))
            return std::nullopt;
        out.push_back(std::move(*numbers));
    }
    return out;
}

std::optional<FigureContent> figure_matrix_cells(const PlanContext& ctx) {
    for (const OutputRecord& o : ctx.outputs) {
        // The name decides before the shape does, because a list of number pairs such as [[1, 2],
        // [2, 3]] would pass json_matrix as a 2 by 2 matrix.
        if (o.name.find("edge") != std::string::npos) continue;
        const auto matrix = json_matrix(o.value);
        if (!matrix || matrix->size() * matrix->front().size() < 2) continue;
        std::vector<std::string> row_labels, column_labels;
        for (std::size_t i = 1; i <= matrix->size(); ++i) row_labels.push_back(std::to_string(i));
        for (std::size_t j = 1; j <= matrix->front().size(); ++j) column_labels.push_back(std::to_string(j));
        FigureContent content;
        content.body = draw_heat_map(*matrix, row_labels, column_labels, ctx.note);
        content.title = fmt::format("{} ({} x {})", computed_phrase(truncate_label(o.meaning.empty() ? o.name : o.meaning, 60)),
                                    matrix->size(), matrix->front().size());
        content.caption =
            fmt::format("Each cell is one entry of {} for your inputs (row by row; shade by size and sign).", o.name);
        return content;
    }
    return std::nullopt;
}

// Needs ctx.inputs to be set, which plan_context does only when the answer has outputs. Only the
// first text input is considered: if its letters number fewer than 2 or more than 400, later text
// inputs are not tried.
std::optional<FigureContent> figure_letter_shifts(const PlanContext& ctx) {
    const Input* input = nullptr;
    for (const Input& in : *ctx.inputs) {
        const auto plan = std::find_if(ctx.plans.begin(), ctx.plans.end(), [&](const InputPlan& p) { return p.name == in.name; });
        if (plan != ctx.plans.end() && plan->type == InputType::Text) {
            input = &in;
            break;
        }
    }
    if (!input) return std::nullopt;
    const auto text = input_value_text(input->value);
    if (!text) return std::nullopt;
    const std::string in_letters = ascii_letters(*text);
    const std::size_t c = in_letters.size();
    if (c < 2 || c > 400) return std::nullopt;
    const OutputRecord* compared = nullptr;
    std::string out_letters;
    for (const OutputRecord& o : ctx.outputs) {
        if (!o.value.is_string()) continue;
        // The string is overwritten for each candidate, so it holds matching letters only once
        // compared is set. Equal length is what lets the loop below index both strings with one i.
        out_letters = ascii_letters(o.value.as_string());
        if (out_letters.size() == c) {
            compared = &o;
            break;
        }
    }
    if (!compared) return std::nullopt;

    std::vector<std::string> labels;
    BarSeries shifts{"", {}};
    for (std::size_t i = 0; i < c && labels.size() < 40; ++i) {
        labels.push_back(std::string{in_letters[i], out_letters[i]});
        // The C++ remainder keeps the sign of the dividend, hence the added 26. From Y to B the
        // difference is -23, which stays -23 after the first remainder, becomes 3 and remains 3.
        // Results lie in 0 to 25, and upper makes case irrelevant.
        shifts.values.push_back(static_cast<double>(((upper(out_letters[i]) - upper(in_letters[i])) % 26 + 26) % 26));
    }
    FigureContent content;
    content.body = draw_bar_chart(labels, {shifts}, {}, "Letter (in, out)", "Shift in the alphabet", ctx.note);
    content.title = fmt::format("How far each letter of {} moves", input->name);
    content.caption = fmt::format(
        "For each letter of {} and the same position of {}: how many places along the alphabet (A to Z, wrapping round) it "
        "moved{}.",
        input->name, compared->name, c >= 41 ? " (first 40 letters)" : "");
    return content;
}

}  // namespace vo::figures
