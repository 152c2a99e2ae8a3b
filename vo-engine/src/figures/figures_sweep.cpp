// Sweeps: which inputs may move and how far, probing them for an effect on
// the answer, and the sweep plot that draws the answer while one input moves.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "vo/text.h"
#include "vo/typed_number.h"
#include "figures_plan.h"
#include "vo/coerce.h"
#include "vo/num.h"

namespace vo::figures {
namespace {

// Finds the inputs that may move, probes whether moving them changes the answer, and draws the
// answer over the range of one of them. rank_sweep_inputs gathers candidates, probes them in
// stages through the Sampler and records on each kept SweepInput how it moved and what to plot.
// sweep_range and sweep_values read those settings, so ranking has to come before plotting.
// figure_sweep_plot then samples, lays out and captions one input. The user's own point comes from
// ctx.outputs and costs no sample.
double round_half_away(double x) { return std::round(x); }
// Infinities and NaN do not count as whole.
bool is_whole(double x) { return std::isfinite(x) && x == std::trunc(x); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes 3.0 as "3", because keep_sweep_input compares this text with node names. The bound of
// 1e15 keeps the cast within long long.
std::string whole_text(double x) {
    if (std::fabs(x) < 1e15) return std::to_string(static_cast<long long>(x));
    return format_significant(17, x);
}

// Probe range: the plain rules of the sweep range, without step, log or wide.
std::pair<double, double> plain_range(double x, bool integer) {
    // From 10 on the window has a fixed width: 12 gives -8 to 32, which clamp_range then cuts to
    // the input's own bounds.
    if (integer && x >= 10) return {x - 20, x + 20};
    if (integer) {
        // Smaller integers move by three quarters of their size, at least 4, and a value that is
        // not negative does not go below zero: 7 gives 1 to 13, 2 gives 0 to 6.
        const double d = std::max(std::ceil(0.75 * std::fabs(x)), 4.0);
        return {x < 0 ? x - d : std::max(x - d, 0.0), x + d};
    }
    // Taking min and max keeps the ends in order for a negative number: -4 gives -7 to -1.
    if (x != 0) return {std::min(0.25 * x, 1.75 * x), std::max(0.25 * x, 1.75 * x)};
    return {-1, 1};
}

// Cuts a range to the input's own bounds, of which a missing or NaN one is ignored.
std::pair<double, double> clamp_range(std::pair<double, double> r, const SweepInput& in) {
    // A range past the largest double would sweep through infinities.
    auto [low, high] = std::pair{std::max(r.first, -kLargestDouble), std::min(r.second, kLargestDouble)};
    if (in.lower && !std::isnan(*in.lower)) low = std::max(low, *in.lower);
    if (in.upper && !std::isnan(*in.upper)) high = std::min(high, *in.upper);
    // A range emptied by its bounds is opened upwards, by 4 for an integer and by 1 for any other
    // number, to give the sweep a span to divide.
    if (low >= high) high = low + (in.integer ? 4 : 1);
    return {low, high};
}

}  // namespace

// ---------------------------------------------------------------- range and values

std::pair<double, double> sweep_range(const SweepInput& in) {
    // The setting left by the probe decides the range, a step before a logarithmic sweep before a
    // wide one, and plain_range serves the rest. A step of 0.5 around 3 gives -1 to 7, a
    // logarithmic 5 gives 0.5 to 50, a wide 2 gives -2 to 6. The input's bounds apply last in
    // every case.
    const double x = in.x;
    std::pair<double, double> r;
    if (in.step)
        r = {x - 8 * *in.step, x + 8 * *in.step};
    else if (in.logarithmic && x > 0)
        r = {x / 10, x * 10};
    else if (in.wide) {
        const double d = x == 0 ? 3 : 2 * std::fabs(x);
        r = {x - d, x + d};
    } else
        r = plain_range(x, in.integer);
    return clamp_range(r, in);
}

// The values to sample, with the user's value among them to within a tiny tolerance. It is added
// when the spacing misses it, so the list can be longer than count.
std::vector<double> sweep_values(const SweepInput& in, std::size_t count) {
    const auto [low, high] = sweep_range(in);
    std::vector<double> v;
    if (in.choices) {
        for (const double c : *in.choices) {
            if (!std::isfinite(c)) continue;
            if (v.size() == 64) break;
            v.push_back(c);
        }
    } else if (in.step) {
        // Half of count goes to each side, at least one step and at most eight. Ten points around
        // 3 with step 0.5 make h = 5, eleven values from 0.5 to 5.5, less those outside the range.
        const long h = count < 2 ? 1 : static_cast<long>(std::min<std::size_t>(count / 2, 8));
        for (long k = -h; k <= h; ++k) {
            const double value = in.x + static_cast<double>(k) * *in.step;
            if (low <= value && value <= high) v.push_back(value);
        }
    } else if (in.integer) {
        // Here n is how many integers the range holds and m the stride that fits them into count.
        // From 0 to 40 with count 10, n = 41 and m = 5, which gives 0, 5, ... 40.
        const double n = std::floor(high - low) + 1;
        const double m = std::max(1.0, std::ceil(n / static_cast<double>(count)));
        for (double offset = 0; offset < n; offset += m) v.push_back(low + offset);
    } else {
        // The floor of 1 keeps a single point from dividing by zero.
        const double t = count <= 1 ? 1.0 : static_cast<double>(count - 1);
        for (std::size_t i = 0; i < count; ++i) {
            // Equal ratios instead of equal differences: 0.5 to 50 in three points gives 0.5, 5,
            // 50. A low end of zero or less has no such ratio and is spaced evenly.
            if (in.logarithmic && low > 0)
                v.push_back(low * std::pow(high / low, static_cast<double>(i) / t));
            else if (std::isfinite(t * (high - low)))
                v.push_back(low + static_cast<double>(i) * (high - low) / t);
            else  // a span near the largest double, stepped in parts of each end
                v.push_back(low + static_cast<double>(i) * (high / t - low / t));
        }
    }
    // The tolerance is relative to x. For x = 0 the tiny floor keeps it above zero, so in practice
    // only a zero matches.
    const double tol = 1e-12 * std::max(std::fabs(in.x), 1e-300);
    for (const double value : v)
        if (std::fabs(value - in.x) <= tol) return v;
    // The list is sorted again only here, because the added value may belong anywhere in it.
    v.push_back(in.x);
    std::stable_sort(v.begin(), v.end());
    return v;
}

// Keeps the first and the last value and spreads the rest by index: four out of ten picks indexes
// 0, 3, 6, 9.
std::vector<double> pick_evenly(const std::vector<double>& values, std::size_t count) {
    if (values.size() <= count) return values;
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(values[i * (values.size() - 1) / (count - 1)]);
    return out;
}

// ---------------------------------------------------------------- labels

std::string input_axis_title(const SweepInput& in) {
    // The label is shortened before the unit is added, so a long label does not push the unit out.
    return with_unit(truncate_label(capitalize_first(in.label), 52), in.unit);
}

// Entries are shown counted from one. The wording "the number in" matters to sweep_caption, which
// strips the leading "the " from it.
std::string sweep_input_label(const SweepInput& in) {
    if (in.number_in_text) return "the number in " + in.name;
    switch (in.kind) {
        case SweepInput::Kind::Whole: return in.name;
        case SweepInput::Kind::VectorEntry: return fmt::format("{}[{}]", in.name, in.entry_index + 1);
        case SweepInput::Kind::MatrixEntry: {
            const std::size_t c = std::max<std::size_t>(in.matrix_columns, 1);
            // The flat index is split into row and column: index 5 with three columns is row 2,
            // column 3.
            return fmt::format("{}[{},{}]", in.name, in.entry_index / c + 1, in.entry_index % c + 1);
        }
    }
    return in.name;
}

// ---------------------------------------------------------------- finding inputs

// The number read as every value box reads it, so the sweep moves the value
// the answer was computed from. An operator after it makes an expression, and
// a digit, point, comma or underscore a number the box could not read whole.
std::optional<NumberAndUnit> split_number_unit(std::string_view raw) {
    const std::string_view text = text::trim(raw);
    std::size_t i = 0;
    const auto number = text::read_leading_decimal(text, i);
    // A text that does not start with a finite number is not swept at all.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const std::string_view unit = text::trim(text.substr(i));
    if (!unit.empty()) {
        std::size_t next = 0;
        const char32_t first = text::next_scalar(unit, next);
        // Only the first character after the number is tested, so "5 m/s" keeps its unit although
        // it holds a slash, while "3-1" and "2*4" are turned away.
        if (text::is_minus_sign(first) || std::u32string_view(U"(*+/^0123456789.,_").find(first) != std::u32string_view::npos)
            return std::nullopt;
    }
    return NumberAndUnit{*number, std::string(unit)};
}

// In a network the value 2 may be the name of node 2, and sweeping it would jump between nodes.
// With nodes 1, 2 and 3, a number or vector entry of 2 is dropped, while 2.5 and an integer input
// of 2 stay.
bool keep_sweep_input(const std::vector<std::string>& node_names, const std::vector<InputPlan>& plans,
                      const SweepInput& input) {
    if (!is_whole(input.x)) return true;
    const std::string text = whole_text(input.x);
    if (std::find(node_names.begin(), node_names.end(), text) == node_names.end()) return true;
    // A text that holds only a node's name names a node.
    if (input.number_in_text && text::trim(input.number_in_text->text) == text) return false;
    for (const InputPlan& p : plans)
        if (p.name == input.name) return !(p.type == InputType::Number || p.type == InputType::Vector);
    // An input without a plan has no type to judge by and is kept.
    return true;
}

namespace {

// The pointer leads into plans and holds only while that vector is unchanged; it is null for an
// unknown name.
const InputPlan* plan_named(const std::vector<InputPlan>& plans, std::string_view name) {
    for (const InputPlan& p : plans)
        if (p.name == name) return &p;
    return nullptr;
}

// The inputs that may move, by preference: plain numbers, then numbers in
// texts and vector entries, then matrix entries.
struct Candidates {
    std::vector<SweepInput> a, b, c;
};

// At most kMostNumbersInText numbers of kLongestDigitRun digits at most are
// read from a text of at most kLongestSweptText characters.
constexpr std::size_t kLongestSweptText = 400;
constexpr int kMostNumbersInText = 2;
constexpr std::size_t kLongestDigitRun = 6;
constexpr std::size_t kTextLabelLength = 24;

// A line break is not a blank here, because netlist_node_words uses it to end an item.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Digits that follow a letter belong to a name (R1, V2); those after an
// "e" and its sign to a number's exponent (2.2e3, 1e-17). Neither is a
// quantity of its own.
bool digits_in_name_or_exponent(std::string_view text, std::size_t start) {
    if (start == 0) return false;
    const char before = text[start - 1];
    if (is_letter(before)) return true;
    // The test for start >= 3 keeps all three look-backs inside the text. In "1e-17" the run 17
    // starts at 3 and sees "-", "e" and "1", so it is an exponent.
    return (before == '+' || before == '-') && start >= 3 && (text[start - 2] == 'e' || text[start - 2] == 'E') &&
           (is_digit(text[start - 3]) || text[start - 3] == '.');
}

}  // namespace

// Returns the byte ranges, end excluded, of the two node words of each element: "R1 1 2 10; V1 1 0
// 5" gives the ranges of 1, 2, 1 and 0. It is all or nothing, since one item of another shape
// means the text is not a netlist and the list comes back empty.
std::vector<std::pair<std::size_t, std::size_t>> netlist_node_words(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> nodes;
    std::size_t item_start = 0;
    // The end of the text counts as a last item's start, and the loop ends when item_start moves
    // past it.
    while (item_start <= text.size()) {
        std::size_t item_end = text.find_first_of(";\n", item_start);
        if (item_end == std::string_view::npos) item_end = text.size();
        std::vector<std::pair<std::size_t, std::size_t>> words;
        for (std::size_t i = item_start; i < item_end;) {
            if (is_blank(text[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < item_end && !is_blank(text[j])) ++j;
            words.emplace_back(i, j);
            i = j;
        }
        // Blank items are passed over, so a trailing semicolon or an empty line does not spoil a
        // netlist.
        if (!words.empty()) {
            // Every element is a name that starts with a letter, two nodes and a value.
            if (words.size() != 4 || !is_letter(text[words[0].first])) return {};
            nodes.push_back(words[1]);
            nodes.push_back(words[2]);
        }
        item_start = item_end + 1;
    }
    return nodes;
}

namespace {

void text_candidates(const InputPlan& plan, const std::string& text, std::vector<SweepInput>& out) {
    // Texts that read as boolean assignments or a boolean formula are left alone, since their
    // digits are not quantities.
    if (text.size() > kLongestSweptText || parse_bool_assignments(text) || scan_boolean_formula(text)) return;
    // Node names are names, not quantities: a netlist's values move, its nodes do not.
    const auto nodes = netlist_node_words(text);
    // The node ranges exclude their end, so a digit right after a node word is not taken as part
    // of it.
    const auto in_node = [&](std::size_t at) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& w) { return w.first <= at && at < w.second; });
    };
    int found = 0;
    for (std::size_t i = 0; i < text.size() && found < kMostNumbersInText;) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && is_digit(text[j])) ++j;
        // Both halves of a decimal are passed over: in "3.5" the 3 has a point and a digit after
        // it and the 5 has a point before it. A full stop that ends a sentence does not count.
        const bool after_point = i > 0 && text[i - 1] == '.';
        const bool before_point = j + 1 < text.size() && text[j] == '.' && is_digit(text[j + 1]);
        if (!after_point && !before_point && j - i <= kLongestDigitRun && !digits_in_name_or_exponent(text, i) &&
            !in_node(i)) {
            SweepInput s;
            s.name = plan.name;
            // The run holds at most kLongestDigitRun digits, so the conversion cannot overflow.
            s.x = std::stod(text.substr(i, j - i));
            s.integer = true;
            // The digits carry no sign of their own: a minus before them stays in the text, so a
            // negative sample would put a second one there.
            s.lower = 0.0;
            // The whole text and the byte range are kept, so that inputs_with_sample can put a new
            // number exactly where the old one stood.
            s.number_in_text = NumberInText{text, i, j};
            s.label = fmt::format("the number {} in {} ({})", whole_text(s.x), plan.name, truncate_label(text, kTextLabelLength));
            out.push_back(std::move(s));
            ++found;
        }
        // Jumps past the run whether it was taken or not, so the rest of a rejected run is not
        // read as a number of its own.
        i = j;
    }
}

// An integer input moves only while a double holds its neighbours exactly.
constexpr double kLargestExactInteger = 1e15;

// A number or integer input as typed, with its unit.
std::optional<SweepInput> number_candidate(const Input& in, const InputPlan& plan) {
    const auto text = figures::input_value_text(in.value);
    if (!text) return std::nullopt;
    const auto nu = split_number_unit(*text);
    if (!nu) return std::nullopt;
    SweepInput s;
    s.name = in.name;
    s.x = nu->number;
    s.label = plan.label;
    s.lower = plan.lower;
    s.upper = plan.upper;
    if (plan.type == InputType::Integer) {
        // An integer typed with a unit or a fraction, or too large for exact neighbours, is not
        // moved.
        if (!nu->unit.empty() || std::fabs(s.x) > kLargestExactInteger || s.x != std::trunc(s.x)) return std::nullopt;
        s.integer = true;
    } else {
        // Two units are kept apart: typed_unit is written back into every sample, while unit is
        // for display and falls back on the plan's unit. A number typed bare is therefore sampled
        // bare but still shown with its unit.
        s.typed_unit = nu->unit;
        s.unit = nu->unit.empty() ? plan.unit : nu->unit;
    }
    return s;
}

// The first `most` entries of a vector (no columns) or of a matrix read row
// by row (a coerced matrix has at least one column).
void entry_candidates(const Input& in, const InputPlan& plan, const std::vector<double>& values, std::size_t columns,
                      std::size_t most, std::vector<SweepInput>& out) {
    // Zero columns is the sign for a vector.
    const SweepInput::Kind kind = columns == 0 ? SweepInput::Kind::VectorEntry : SweepInput::Kind::MatrixEntry;
    for (std::size_t k = 0; k < values.size() && k < most; ++k) {
        SweepInput s;
        s.kind = kind;
        s.name = in.name;
        s.entry_index = k;
        s.matrix_columns = columns;
        // Each candidate carries all the entries, because a sample rewrites the whole list with
        // one of them changed.
        s.entry_values = values;
        s.x = values[k];
        s.unit = plan.unit;
        s.label = columns == 0 ? fmt::format("{}, entry {}", plan.label, k + 1)
                               : fmt::format("{}, row {} column {}", plan.label, k / columns + 1, k % columns + 1);
        out.push_back(std::move(s));
    }
}

// The first few entries of a vector or a matrix that is not too large move.
constexpr std::size_t kLongestSweptVector = 64;
constexpr std::size_t kMostVectorEntries = 6;
constexpr std::size_t kMostSweptMatrixCells = 400;
constexpr std::size_t kMostMatrixEntries = 4;

// Sorts the movable inputs into the three preference lists, in request order within each. Inputs
// without a plan, or whose value cannot be read for their type, are left out.
Candidates find_candidates(const PlanContext& ctx) {
    Candidates c;
    for (const Input& in : *ctx.inputs) {
        const InputPlan* plan = plan_named(ctx.plans, in.name);
        if (!plan) continue;
        if (plan->type == InputType::Number || plan->type == InputType::Integer) {
            if (auto s = number_candidate(in, *plan)) c.a.push_back(std::move(*s));
        } else if (plan->type == InputType::Text) {
            if (const auto text = figures::input_value_text(in.value)) text_candidates(*plan, *text, c.b);
        } else if ((plan->type == InputType::Vector || plan->type == InputType::Matrix) && plan->spec) {
            // The coerced form supplies the entries as numbers; its kind is checked against the
            // plan's type before it is read as a vector or a matrix.
            const auto arg = coerce_input(*plan->spec, in.value);
            if (!arg) continue;
            if (plan->type == InputType::Vector && arg->kind() == CoercedArg::Kind::Vector) {
                const auto& v = arg->as_vector();
                if (v.empty() || v.size() > kLongestSweptVector) continue;
                entry_candidates(in, *plan, v, 0, kMostVectorEntries, c.b);
            } else if (plan->type == InputType::Matrix && arg->kind() == CoercedArg::Kind::Matrix) {
                const auto& m = arg->as_matrix();
                // The check for no rows must come first, because m[0] is read right after it.
                if (m.empty() || m.size() * m[0].size() > kMostSweptMatrixCells) continue;
                // Laid out row by row, which is the order that entry_index / columns and
                // entry_index % columns undo.
                std::vector<double> flat;
                for (const auto& row : m) flat.insert(flat.end(), row.begin(), row.end());
                entry_candidates(in, *plan, flat, m[0].size(), kMostMatrixEntries, c.c);
            }
        }
    }
    return c;
}

// Collects the node names from netlist texts and from edge lists, without duplicates and in order
// of first appearance. shortlist uses them to drop values that may be names.
std::vector<std::string> node_names(const PlanContext& ctx) {
    std::vector<std::string> names;
    const auto add = [&](std::string_view n) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    };
    for (const Input& in : *ctx.inputs) {
        const InputPlan* plan = plan_named(ctx.plans, in.name);
        if (plan && plan->type == InputType::Text)
            if (const auto text = figures::input_value_text(in.value))
                for (const auto& [start, end] : netlist_node_words(*text)) add(std::string_view(*text).substr(start, end - start));
        if (!plan || plan->type != InputType::Edges || !plan->spec) continue;
        const auto arg = coerce_input(*plan->spec, in.value);
        if (!arg || arg->kind() != CoercedArg::Kind::Edges) continue;
        const auto& edges = arg->as_edges();
        // Only the first 200 edges are read, which bounds the repeated search for duplicates.
        for (std::size_t i = 0; i < edges.size() && i < 200; ++i)
            for (const std::string* n : {&edges[i].u, &edges[i].v}) add(*n);
    }
    return names;
}

// How a successful probe moved the input; rank_sweep_inputs turns this into the settings that
// sweep_range and the plot follow.
enum class Style { Near, Stepped, Wide, Log, IntegerSteps };
// One round of probe values. Only the Stepped rounds fill in step.
struct Stage {
    std::vector<double> values;
    Style style = Style::Near;
    std::optional<double> step;
};

// The rounds run in order and probe_input stops at the first that has an effect, so gentle moves
// come before far ones. For x = 4 the first three try 2.4 and 5.6, then 3.6 and 4.4, then 3.96 and
// 4.04.
std::vector<Stage> probe_stages(const SweepInput& s) {
    const double x = s.x;
    std::vector<Stage> stages;
    const bool plain = s.kind == SweepInput::Kind::Whole && !s.number_in_text;
    if (!s.integer) {
        if (x == 0) {
            stages.push_back({{-0.5, 0.5}, Style::Near, {}});
            stages.push_back({{-0.05, 0.05}, Style::Near, {}});
        } else {
            stages.push_back({{0.6 * x, 1.4 * x}, Style::Near, {}});
            stages.push_back({{0.9 * x, 1.1 * x}, Style::Near, {}});
            stages.push_back({{0.99 * x, 1.01 * x}, Style::Near, {}});
        }
        // Some inputs admit only whole or half values, where the near rounds would find no answer.
        // 2.5 passes, as twice it is whole, and is tried at 2 and 3, then at 1.5 and 3.5.
        if (std::fabs(x) <= 50 && is_whole(2 * x) && plain) {
            stages.push_back({{x - 0.5, x + 0.5}, Style::Stepped, 0.5});
            stages.push_back({{x - 1, x + 1}, Style::Stepped, 1.0});
        }
        // Reaches past zero to the other sign and up to three times the value: 4 is tried at -4
        // and 12.
        const double d = x == 0 ? 3 : 2 * std::fabs(x);
        stages.push_back({{x - d, x + d}, Style::Wide, {}});
        // Tenths and tenfolds need a positive value. Numbers in texts and matrix entries are left
        // out of this round.
        if (x > 0 && !s.number_in_text && s.kind != SweepInput::Kind::MatrixEntry)
            stages.push_back({{x / 10, 10 * x, x / 3, 3 * x}, Style::Log, {}});
    } else {
        // The first distance is 40 percent of the value, at least 1: for 10 the round tries 6 and
        // 14. The fixed small distances follow, in case only close neighbours admit an answer.
        const double r = std::max(1.0, round_half_away(0.4 * std::fabs(x)));
        for (const double k : {r, 1.0, 2.0, 3.0, 4.0, 6.0}) stages.push_back({{x - k, x + k}, Style::Near, {}});
        // A last resort for inputs where few integers are answered: up to 40 steps each way,
        // nearest first. run_stage ends it early.
        if (std::fabs(x) >= 10 && plain) {
            Stage steps{{}, Style::IntegerSteps, {}};
            for (int k = 1; k <= 40; ++k) {
                steps.values.push_back(x - k);
                steps.values.push_back(x + k);
            }
            stages.push_back(std::move(steps));
        }
    }
    return stages;
}

// The answer before anything moved. The values match refs by position, and the labels match
// label_names, so the two pairs must grow together.
struct ProbeBase {
    std::vector<OutputRef> refs;
    std::vector<std::string> label_names;
    std::vector<std::optional<double>> values;
    std::vector<std::optional<std::string>> labels;
};

// What one round changed. ref_effects and label_changed follow the order of refs and label_names
// in ProbeBase, which moved_series and changed_category rely on.
struct StageResult {
    double effect = 0;
    std::vector<double> ref_effects;
    std::vector<bool> label_changed;
};

StageResult run_stage(const PlanContext& ctx, Sampler& sampler, const SweepInput& s, const Stage& stage,
                      std::pair<double, double> range, const ProbeBase& base) {
    StageResult r;
    r.ref_effects.assign(base.refs.size(), 0.0);
    r.label_changed.assign(base.label_names.size(), false);
    std::size_t answered = 0;
    for (const double v : stage.values) {
        if (stage.style == Style::IntegerSteps) {
            // Eight answers are enough to judge an effect, and the round ends while a little of
            // the budget is left for others.
            if (answered >= 8 || samples_left(sampler) < 3) break;
            // Checked against the input's own bounds and not against range, which reaches 20 at
            // most from a larger integer while these steps go to 40.
            if ((s.lower && v < *s.lower) || (s.upper && v > *s.upper)) continue;
        } else if (s.integer && (v < range.first || v > range.second || v == s.x)) {
            continue;
        }
        const auto response = sample_compute(sampler, inputs_with_sample(*ctx.inputs, s, v));
        // A value without an answer says nothing about the effect and is passed over.
        if (!response) continue;
        ++answered;
        const std::vector<OutputRecord> outs = response_outputs(*ctx.engine, ctx.key, *response);
        for (std::size_t i = 0; i < base.refs.size(); ++i) {
            const auto b = output_ref_is_finite_number(outs, base.refs[i]);
            // An output counts only where it is a finite number both before and after the move.
            if (!b || !base.values[i]) continue;
            const double a = *base.values[i];
            // The change is relative to both sizes, so it lies between 0 and 1 whatever the unit:
            // from 2 to 6 gives 4 / 8 = 0.5, and a change of sign gives 1. The tiny term keeps two
            // zeros from dividing zero by zero.
            r.ref_effects[i] = std::max(r.ref_effects[i], std::fabs(a - *b) / (std::fabs(a) + std::fabs(*b) + 1e-300));
        }
        // A label that appears or disappears counts as a change too, since the optionals are
        // compared whole.
        for (std::size_t i = 0; i < base.label_names.size(); ++i)
            if (output_value_label_by_name(outs, base.label_names[i]) != base.labels[i]) r.label_changed[i] = true;
    }
    for (const double e : r.ref_effects) r.effect = std::max(r.effect, e);
    // Adding 1 lifts an input that changes a label to at least the highest score that numbers
    // alone can reach.
    if (std::find(r.label_changed.begin(), r.label_changed.end(), true) != r.label_changed.end()) r.effect += 1;
    return r;
}

ProbeBase probe_base(const PlanContext& ctx) {
    ProbeBase base;
    // When the planner plots entries of a list, those entries are watched; otherwise the first 12
    // outputs that are finite numbers.
    if (!ctx.series.empty() && ctx.series.front().index) {
        base.refs = ctx.series;
    } else {
        for (const OutputRecord& o : ctx.outputs)
            if (json_finite(o.value) && base.refs.size() < 12) base.refs.push_back({o.name, std::nullopt});
    }
    // The planner's category goes first, so changed_category prefers it when several labels
    // change.
    if (ctx.category) base.label_names.push_back(*ctx.category);
    for (const OutputRecord& o : ctx.outputs) {
        if (base.label_names.size() >= 4) break;
        if (!value_label_text(o.value) || o.name.ends_with("_exact")) continue;
        if (std::find(base.label_names.begin(), base.label_names.end(), o.name) != base.label_names.end()) continue;
        base.label_names.push_back(o.name);
    }
    // Taken from the answer already at hand, so the base costs no sample.
    for (const OutputRef& ref : base.refs) base.values.push_back(output_ref_is_finite_number(ctx.outputs, ref));
    for (const std::string& n : base.label_names) base.labels.push_back(output_value_label_by_name(ctx.outputs, n));
    return base;
}

// The inputs a ranking considers: at most kMostCandidates, of which at most
// kMostTextAndEntryCandidates come from texts and vectors, and only as many
// as the samples left can probe at kSamplesPerCandidate each (one at least).
constexpr std::size_t kMostCandidates = 10;
constexpr std::size_t kMostTextAndEntryCandidates = 8;
constexpr std::uint64_t kSamplesPerCandidate = 10;
// With fewer samples left than one candidate takes, the first candidate is
// swept unprobed: a large integer over fractions of itself when fewer than
// kFewSamplesForHalves are left, any other number between 0.7 and 1.3 of
// itself when fewer than kFewSamplesForPair are left.
constexpr std::uint64_t kFewSamplesForHalves = 3;
constexpr std::uint64_t kFewSamplesForPair = 6;
constexpr double kSmallestHalvedInteger = 16;
constexpr double kIntegerFractions[] = {0.5, 0.25, 0.75, 0.125, 0.375, 0.0625, 0.875, 0.03125};
constexpr double kPairBelow = 0.7;
constexpr double kPairAbove = 1.3;
// A probe runs only while this many samples are left.
constexpr std::uint64_t kFewestProbeSamples = 3;
// A relative change of an output at most this large is no effect.
constexpr double kNoEffect = 1e-9;

// The candidates in order of preference, cut to the limits above and, for a
// network, to the inputs that do not name its nodes.
std::vector<SweepInput> shortlist(const PlanContext& ctx) {
    Candidates c = find_candidates(ctx);
    std::vector<SweepInput> list = std::move(c.a);
    if (list.size() < kMostCandidates) {
        // With five plain numbers and nine candidates from texts and vectors, five of the nine are
        // taken, which fills the list to ten.
        const std::size_t take = std::min({kMostCandidates - list.size(), kMostTextAndEntryCandidates, c.b.size()});
        for (std::size_t i = 0; i < take; ++i) list.push_back(std::move(c.b[i]));
    }
    // Matrix entries step in only when nothing else was found. This is decided before the node
    // names are filtered, so they do not replace inputs dropped below.
    if (list.empty()) list = std::move(c.c);
    if (list.size() > kMostCandidates) list.resize(kMostCandidates);
    const std::vector<std::string> names = node_names(ctx);
    if (!names.empty())
        std::erase_if(list, [&](const SweepInput& s) { return !keep_sweep_input(names, ctx.plans, s); });
    return list;
}

// The one candidate swept without a probe, with the planner's series, and
// with a few values of its own when even a short sweep would not fit.
void sweep_unprobed(SweepInput& s, const PlanContext& ctx, std::uint64_t left) {
    // Without a probe nothing is known about the effect, so the planner's own choice of outputs
    // stands and the score is a plain 1.
    s.series = ctx.series;
    s.category = ctx.category;
    s.score = 1;
    if (s.kind == SweepInput::Kind::Whole && s.integer && !s.number_in_text && s.x >= kSmallestHalvedInteger &&
        left < kFewSamplesForHalves) {
        std::vector<double> choices;
        const double floor_bound = s.lower.value_or(0.0);
        for (const double f : kIntegerFractions) {
            const double v = round_half_away(s.x * f);
            // Rounding can make fractions coincide: 16 gives 8, 4, 12, 2, 6, 1 and 14, and its
            // last fraction, 0.5, rounds to a second 1 that is dropped. The value itself is
            // excluded because sweep_values adds it.
            if (v >= floor_bound && v < s.x && std::find(choices.begin(), choices.end(), v) == choices.end())
                choices.push_back(v);
        }
        s.choices = std::move(choices);
        // sweep_values looks at choices first, so this flag does not alter the values; it is
        // passed on to the chart.
        s.logarithmic = true;
    } else if (!s.integer && s.x != 0 && left < kFewSamplesForPair) {
        // Two samples and the user's own point make the three answers that figure_sweep_plot asks
        // for.
        s.choices = std::vector<double>{kPairBelow * s.x, kPairAbove * s.x};
    }
}

// The first probe stage that moves an output or a label, and how it swept.
struct Effect {
    StageResult result;
    Style style = Style::Near;
    std::optional<double> step;
};

// Tries the rounds in turn and returns the first with an effect. An empty result means that none
// had one or that the samples ran short, and the caller then drops the input.
std::optional<Effect> probe_input(const PlanContext& ctx, Sampler& sampler, const SweepInput& s, const ProbeBase& base) {
    // In run_stage this range limits only integers outside the stepping round; other numbers are
    // tried as the round gives them.
    const auto range = clamp_range(plain_range(s.x, s.integer), s);
    for (const Stage& stage : probe_stages(s)) {
        if (samples_left(sampler) < kFewestProbeSamples) break;
        StageResult r = run_stage(ctx, sampler, s, stage, range, base);
        if (r.effect > kNoEffect) return Effect{std::move(r), stage.style, stage.step};
    }
    return std::nullopt;
}

// The planner's series when it moves here, else the one output that moves most.
std::vector<OutputRef> moved_series(const PlanContext& ctx, const ProbeBase& base, const StageResult& effect) {
    // A series of list entries is kept even when the probe changed something else, such as a
    // label. A single output is kept only if it moved itself.
    bool planner_series = !ctx.series.empty() && ctx.series.front().index.has_value();
    if (!planner_series && !ctx.series.empty()) {
        for (std::size_t i = 0; i < base.refs.size(); ++i)
            if (base.refs[i] == ctx.series.front()) {
                planner_series = effect.ref_effects[i] > kNoEffect;
                break;
            }
    }
    if (planner_series) return ctx.series;
    double best = kNoEffect;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < base.refs.size(); ++i)
        if (effect.ref_effects[i] > kNoEffect && effect.ref_effects[i] >= best) {
            best = effect.ref_effects[i];
            at = i;
        }
    // Nothing numeric moved, so the plot must rest on a label alone.
    if (!at) return {};
    return {base.refs[*at]};
}

// The first label the probe changed, else the planner's category.
std::optional<std::string> changed_category(const PlanContext& ctx, const ProbeBase& base, const StageResult& effect) {
    for (std::size_t i = 0; i < base.label_names.size(); ++i)
        if (effect.label_changed[i]) return base.label_names[i];
    return ctx.category;
}

}  // namespace

// Returns the inputs worth sweeping, strongest effect first, with the sweep settings filled in.
// Probing spends samples from the same Sampler that the plots use later.
std::vector<SweepInput> rank_sweep_inputs(const PlanContext& ctx, Sampler& sampler) {
    std::vector<SweepInput> list = shortlist(ctx);
    const std::uint64_t left = samples_left(sampler);
    // With 35 samples left three candidates stay, and with fewer than ten still one, which is then
    // swept without a probe.
    list.resize(std::min<std::size_t>(list.size(), std::max<std::uint64_t>(left / kSamplesPerCandidate, 1)));
    if (list.empty()) return list;
    if (left < kSamplesPerCandidate) {
        list.resize(1);
        sweep_unprobed(list.front(), ctx, left);
        return list;
    }

    const ProbeBase base = probe_base(ctx);
    std::vector<SweepInput> kept;
    for (SweepInput& s : list) {
        // Once the samples run this low, the remaining candidates are left out of the result.
        if (samples_left(sampler) < kFewestProbeSamples) continue;
        const std::optional<Effect> effect = probe_input(ctx, sampler, s, base);
        if (!effect) continue;
        // From here on the candidate carries what the probe learned; sweep_range would otherwise
        // use the plain range, where this input may show no effect.
        s.score = effect->result.effect;
        s.wide = effect->style == Style::Wide;
        s.logarithmic = effect->style == Style::Log;
        s.integer_steps = effect->style == Style::IntegerSteps;
        s.step = effect->step;
        s.series = moved_series(ctx, base, effect->result);
        s.category = changed_category(ctx, base, effect->result);
        kept.push_back(std::move(s));
    }
    // The stable sort keeps the order of preference among equal scores.
    std::stable_sort(kept.begin(), kept.end(), [](const SweepInput& a, const SweepInput& b) { return a.score > b.score; });
    return kept;
}

// ---------------------------------------------------------------- sweep plot

namespace {

// One x of the sweep. values has a slot for each plotted output, empty where there was no number,
// so lay_out_sweep can index it by series.
struct SweepSample {
    double x = 0;
    std::vector<std::optional<double>> values;
    std::optional<std::string> label;
    // A label alone is an answer, since a sweep may be drawn from shading without curves.
    bool answered() const {
        return label || std::any_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
    }
};

// Serves both the user's own outputs and those of a fresh sample, so both are read by the same
// rules.
SweepSample sample_from(const std::vector<OutputRecord>& outs, const SweepInput& in, double x) {
    SweepSample s;
    s.x = x;
    for (const OutputRef& ref : in.series) s.values.push_back(output_ref_is_finite_number(outs, ref));
    s.label = output_value_label_by_name(outs, in.category);
    return s;
}

std::string series_name(const OutputRef& ref) {
    return ref.index ? fmt::format("{}[{}]", ref.name, *ref.index + 1) : ref.name;
}

std::string unit_of(const std::vector<OutputRecord>& outs, std::string_view name) {
    for (const OutputRecord& o : outs)
        if (o.name == name) return o.unit;
    return {};
}

// Stepping an integer input one at a time from the user's value: at most
// kMostIntegerSteps each way, and no more once kEnoughIntegerAnswers answered.
constexpr int kMostIntegerSteps = 400;
constexpr std::size_t kEnoughIntegerAnswers = 16;
// A value this close (relative) to the user's is the user's own.
constexpr double kSameValue = 1e-12;
// Where fewer than half the samples answer, the answered stretch is sampled
// again with this many points at most, when kRefineSamplesLeft are left.
constexpr std::uint64_t kRefineSamplesLeft = 8;
constexpr std::uint64_t kMostRefinedPoints = 25;
// A y title longer than this is the output's name and unit instead.
constexpr std::size_t kLongestYTitle = 34;

// What a sweep computed: the samples by x, and the values left out as too costly.
struct SweepRun {
    // Values without an answer stay here with empty slots, while those cut off by the work limit
    // go to too_costly, so the caption can tell the two apart.
    std::vector<SweepSample> samples;
    std::vector<double> too_costly;

    std::size_t answered() const {
        return static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), [](const SweepSample& s) { return s.answered(); }));
    }
    void sort_by_x() {
        std::stable_sort(samples.begin(), samples.end(), [](const SweepSample& a, const SweepSample& b) { return a.x < b.x; });
    }
};

// Computes the capability at x; a sample that is refused keeps its place
// empty, one that would take too long is noted apart.
void compute_sample(Sampler& sampler, const PlanContext& ctx, const SweepInput& in, double x, SweepRun& run) {
    // Callers ask sampler.admits() first. Otherwise a sample that was turned away unspent would be
    // stored as one without an answer.
    const auto response = sample_compute(sampler, inputs_with_sample(*ctx.inputs, in, x));
    if (response)
        run.samples.push_back(sample_from(response_outputs(*ctx.engine, ctx.key, *response), in, x));
    else if (sampler.exceeded)
        run.too_costly.push_back(x);
    else
        run.samples.push_back(SweepSample{x, std::vector<std::optional<double>>(in.series.size()), std::nullopt});
}

// An integer input stepped outwards from the user's value, both ways in turn.
void step_integers(Sampler& sampler, const PlanContext& ctx, const SweepInput& in, std::size_t n, SweepRun& run) {
    const double x0 = in.x;
    // The user's value is the first sample and counts towards the answers that end the stepping.
    run.samples.push_back(sample_from(ctx.outputs, in, x0));
    // Bounds the attempts where few integers are answered: n = 31 allows 124, and any n up to 24
    // allows 96.
    const std::size_t limit = 4 * std::max<std::size_t>(n, 24);
    std::size_t computed = 0;
    bool stop = false;
    for (int k = 1; k <= kMostIntegerSteps && !stop; ++k) {
        for (const double x : {x0 - k, x0 + k}) {
            if (computed >= limit || run.answered() >= kEnoughIntegerAnswers || !sampler.admits()) {
                stop = true;
                break;
            }
            // A side that has reached its bound is passed over without counting, so the other side
            // can go on.
            if ((in.lower && x < *in.lower) || (in.upper && x > *in.upper)) continue;
            compute_sample(sampler, ctx, in, x, run);
            ++computed;
        }
    }
    // Stepping outwards leaves the samples in zigzag order, and the curve needs them by x.
    run.sort_by_x();
}

// The sweep's values in bisection order, then, where most of them admit no
// answer, the answered stretch again more finely.
void sample_spread(Sampler& sampler, const PlanContext& ctx, const SweepInput& in, std::size_t n, SweepRun& run) {
    const double x0 = in.x;
    // Relative to the user's value, with a floor so that it is not zero when x0 is.
    const double tol = std::max(std::fabs(x0), 1e-300) * kSameValue;
    // Compares exactly. It keeps the second pass from paying again for a value the first has
    // already computed or found too costly.
    const auto seen = [&](double v) {
        return std::any_of(run.samples.begin(), run.samples.end(), [&](const SweepSample& s) { return s.x == v; }) ||
               std::find(run.too_costly.begin(), run.too_costly.end(), v) != run.too_costly.end();
    };
    const auto pass = [&](const std::vector<double>& values) {
        for (const std::size_t i : bisection_order(values.size())) {
            const double x = values[i];
            if (seen(x)) continue;
            // The answer to the user's value is known, so it is entered once and without a sample.
            if (std::fabs(x - x0) <= tol) {
                if (!seen(x0)) run.samples.push_back(sample_from(ctx.outputs, in, x0));
                continue;
            }
            // The loop goes on instead of stopping, because the user's value may come later in the
            // order and needs no sample.
            if (!sampler.admits()) continue;
            compute_sample(sampler, ctx, in, x, run);
        }
        run.sort_by_x();
    };
    pass(sweep_values(in, std::max<std::size_t>(n, 3)));
    const std::size_t answered = run.answered();
    const std::vector<SweepSample>& samples = run.samples;
    // Only a continuous sweep is refined: steps, integers and choices have fixed values that a
    // finer spacing would leave. With 8 of 25 answered, 16 < 25 and the second pass runs.
    if (in.step || in.integer || in.choices || answered < 1 || 2 * answered >= samples.size() ||
        samples_left(sampler) < kRefineSamplesLeft)
        return;
    // i1 becomes the first and i2 the last answered sample; the samples are sorted by now, so
    // these bound the answered stretch.
    std::size_t i1 = samples.size(), i2 = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i].answered()) {
            i1 = std::min(i1, i);
            i2 = i;
        }
    // One unanswered neighbour on each side is included, because the true edge of the stretch lies
    // between it and the last answer. At the ends of the list the answered sample itself is the
    // limit.
    const double lo = samples[i1 > 0 ? i1 - 1 : 0].x;
    const double hi = samples[std::min(i2 + 1, samples.size() - 1)].x;
    const std::uint64_t m = samples_left(sampler);
    // Half of the samples left, at least 8 and at most 25: 30 left give c = 15 and so 14 new
    // points.
    const std::uint64_t c = std::min<std::uint64_t>(std::max<std::uint64_t>(kRefineSamplesLeft, m / 2), kMostRefinedPoints);
    std::vector<double> refined;
    // The loop leaves out both ends, which the first pass has already sampled.
    for (std::uint64_t j = 1; j < c; ++j) refined.push_back(lo + static_cast<double>(j) * (hi - lo) / static_cast<double>(c));
    pass(refined);
}

// What the plot shows of a run: the curves or the shaded labels, the range
// of x that answered, and the marked user's point.
struct SweepLayout {
    // When flat is set no curve is worth drawing, and the plot then needs shaded labels to exist
    // at all.
    bool flat = false;
    std::vector<std::string> distinct;  // labels, in order of first answer
    bool shaded = false;
    double ans_lo = 0, ans_hi = 0;
    double x_lo = 0, x_hi = 0;
    std::vector<ChartSeries> series;
    std::vector<BandSample> bands;
    std::string y_title;
    std::optional<Marker> marker;
    std::string marker_label;
    std::optional<double> y0;
};

// Lays out a run, dropping samples outside the answered range; none when
// too few answered or nothing changes across the sweep.
std::optional<SweepLayout> lay_out_sweep(const PlanContext& ctx, const SweepInput& in, SweepRun& run) {
    std::vector<SweepSample>& samples = run.samples;
    const double x0 = in.x;
    SweepLayout l;
    double ymin = 0, ymax = 0;
    bool any_value = false;
    for (const SweepSample& s : samples)
        if (s.answered())
            for (const auto& v : s.values)
                if (v) {
                    ymin = any_value ? std::min(ymin, *v) : *v;
                    ymax = any_value ? std::max(ymax, *v) : *v;
                    any_value = true;
                }
    // Flat means no number at all or a spread that is tiny relative to the largest value. All
    // zeros count as flat, since 0 >= 0 holds.
    l.flat = !any_value || std::max(std::fabs(ymin), std::fabs(ymax)) * kSameValue >= ymax - ymin;
    for (const SweepSample& s : samples)
        if (s.answered() && s.label && std::find(l.distinct.begin(), l.distinct.end(), *s.label) == l.distinct.end())
            l.distinct.push_back(*s.label);
    // One label has nothing to tell apart, and more than four are not shaded.
    l.shaded = l.distinct.size() >= 2 && l.distinct.size() <= 4;
    if (l.flat && !l.shaded) return std::nullopt;

    bool first = true;
    for (const SweepSample& s : samples)
        if (s.answered()) {
            l.ans_lo = first ? s.x : std::min(l.ans_lo, s.x);
            l.ans_hi = first ? s.x : std::max(l.ans_hi, s.x);
            first = false;
        }
    // The user's value stays in the range even if no answered sample lies beyond it, so the marker
    // falls inside the plot.
    l.x_lo = std::isnan(x0) ? l.ans_lo : std::min(l.ans_lo, x0);
    l.x_hi = std::isnan(x0) ? l.ans_hi : std::max(l.ans_hi, x0);
    // This changes the run itself, so the counts in the caption speak of the same samples as the
    // plot.
    std::erase_if(samples, [&](const SweepSample& s) { return s.x < l.x_lo || s.x > l.x_hi; });

    if (!l.flat)
        for (std::size_t r = 0; r < in.series.size(); ++r) {
            ChartSeries cs{series_name(in.series[r]), {}};
            std::size_t present = 0;
            // An x without a number keeps an empty place in the curve, so the gap is not lost.
            for (const SweepSample& s : samples) {
                if (s.values[r]) {
                    cs.samples.push_back(std::pair{s.x, *s.values[r]});
                    ++present;
                } else {
                    cs.samples.push_back(std::nullopt);
                }
            }
            // One point makes no line, so such a series is left out.
            if (present >= 2) l.series.push_back(std::move(cs));
        }
    if (l.shaded)
        for (const SweepSample& s : samples) l.bands.push_back({s.x, s.label});

    if (!l.series.empty()) {
        if (l.series.size() == 1 || in.series.size() == 1) {
            l.y_title = output_axis_title(ctx.outputs, in.series.front());
            if (char_count(l.y_title) > kLongestYTitle) {
                const std::string unit = unit_of(ctx.outputs, in.series.front().name);
                // The unit "1" stands for a plain number and is not shown.
                l.y_title = series_name(in.series.front()) + (unit.empty() || unit == "1" ? "" : " (" + unit + ")");
            }
        } else {
            // Several curves share one axis, so the title names only the unit. Entries of a list
            // get no unit here.
            const std::string unit = in.series.front().index ? "" : unit_of(ctx.outputs, in.series.front().name);
            l.y_title = unit.empty() || unit == "1" ? "Value" : "Value (" + unit + ")";
        }
    }
    if (!in.series.empty()) l.y0 = output_ref_is_finite_number(ctx.outputs, in.series.front());
    // On a flat run there is no curve for the marker to sit on, and the caption also skips its
    // sentence about the marked point.
    if (l.y0 && !l.flat) {
        l.marker = Marker{x0, *l.y0};
        l.marker_label = fmt::format("{} = {} at {} = {}", series_name(in.series.front()), format_significant(4, *l.y0),
                                     sweep_input_label(in), format_significant(4, x0));
    }
    return l;
}

// The caption: the range swept, what was left out, the marked point and the shading.
std::string sweep_caption(const PlanContext& ctx, const SweepInput& in, const SweepRun& run, const SweepLayout& l,
                          std::string_view subject, std::size_t answered) {
    const std::string unit = in.unit.empty() || in.unit == "1" ? "" : " " + in.unit;
    std::string caption = fmt::format("{} as {} runs from {} to {}{}, every other input as you entered it ({} solutions).",
                                      capitalize_first(subject), sweep_input_label(in), format_significant(4, l.ans_lo),
                                      format_significant(4, l.ans_hi), unit, answered);
    // Counted after lay_out_sweep has trimmed the run, so unanswered values beyond the plotted
    // range are not mentioned.
    const std::size_t failed = run.samples.size() - run.answered();
    if (failed > 0)
        caption += fmt::format(" Values in this range where the inputs admit no answer ({} of {}) are left out.", failed,
                               run.samples.size());
    // too_costly is not trimmed with the samples, so its values are checked against the plotted
    // range here.
    const std::size_t costly = static_cast<std::size_t>(std::count_if(
        run.too_costly.begin(), run.too_costly.end(), [&](double x) { return x >= l.x_lo && x <= l.x_hi; }));
    if (costly > 0)
        caption += fmt::format(" {} value{} that would take too long to compute here {} left out.", costly,
                               costly == 1 ? "" : "s", costly == 1 ? "is" : "are");
    // A marker is set only together with y0 and a first series, which makes both reads below
    // valid.
    if (l.marker) {
        // "the number in netlist" is marked as "your number in netlist".
        const std::string label = sweep_input_label(in);
        const std::string_view named = label.starts_with("the ") ? std::string_view(label).substr(4) : std::string_view(label);
        caption += fmt::format(" Marked: your {} = {}{} gives {} = {}.", named, format_significant(4, in.x), unit,
                               series_name(in.series.front()), format_significant(4, *l.y0));
    }
    if (l.shaded) {
        std::string joined;
        for (const std::string& label : l.distinct) joined += (joined.empty() ? "" : ", ") + label;
        caption += fmt::format(" Shaded by {}: {}.",
                               lowercase_first_word(output_label_by_name(ctx.outputs, in.category.value_or(""))), joined);
    }
    return caption;
}

}  // namespace

std::optional<FigureContent> figure_sweep_plot(Sampler& sampler, const PlanContext& ctx, const SweepInput& in,
                                               std::size_t n) {
    // Without an output or a label to follow there is nothing to plot, and no sample is spent.
    if (in.series.empty() && !in.category) return std::nullopt;
    SweepRun run;
    if (in.integer_steps)
        step_integers(sampler, ctx, in, n, run);
    else
        sample_spread(sampler, ctx, in, n, run);
    const std::size_t answered = run.answered();
    // Stepped and integer sweeps make do with two answers, as they may have few valid values;
    // other sweeps need three.
    if (answered < ((in.step || in.integer) ? 2u : 3u)) return std::nullopt;

    // Has to run before the caption, because it trims the run whose samples the caption counts.
    const std::optional<SweepLayout> layout = lay_out_sweep(ctx, in, run);
    if (!layout) return std::nullopt;
    const SweepLayout& l = *layout;

    FigureContent content;
    // Stepped and integer sweeps tell the chart so. The label colours come from the context, so
    // the same ones are passed for every sweep.
    content.body = draw_series_chart(l.series, l.bands, input_axis_title(in), l.x_lo, l.x_hi, l.y_title, l.marker,
                                     l.marker_label, ctx.note, in.step || in.integer, in.logarithmic,
                                     ctx.label_colours.get());
    // The title names the first plotted output, or the label when no number moves and only the
    // shading is drawn.
    const std::string subject = !l.flat && !in.series.empty()
                                    ? output_subject(ctx.outputs, in.series.front())
                                    : strip_paren_suffix(output_label_by_name(ctx.outputs, in.category.value_or("")));
    content.title = fmt::format("{} as {} varies", capitalize_first(truncate_label(subject, 60)),
                                lowercase_first_word(truncate_label(in.label, 50)));
    content.caption = sweep_caption(ctx, in, run, l, subject, answered);
    return content;
}

}  // namespace vo::figures
