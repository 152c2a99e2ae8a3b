// The truth-table figure of capabilities that read Boolean text: every
// assignment of true and false to the variables, each value computed by the
// capability itself. An assignment list in a text input is rewritten row by
// row; otherwise the variables of the formula inputs are substituted.
#include <algorithm>
#include <fmt/format.h>

#include "vo/text.h"
#include "figures_plan.h"
#include "vo/num.h"

namespace vo::figures {

// Builds a truth table by running the capability again with rewritten text inputs and reading one
// output from each answer. The request's text inputs are gathered first; a text that reads as an
// assignment list decides the form, and otherwise the inputs that read as formulas are used
// together. Both forms number rows alike, with the first variable as the highest bit, so samples,
// cells and the ringed row line up. The sampler is shared by all steps and its remaining samples
// are checked before rows are computed. A failed sample leaves an empty cell, and a table with too
// few filled cells gives no figure.
std::optional<TextInput> next_text_input(TextInputWalk& walk) {
    const PlanContext& ctx = *walk.context;
    while (walk.next < ctx.inputs->size()) {
        // The position moves on before the input is judged, so skipped inputs are not looked at
        // again and the next call resumes after the one returned.
        const Input& in = (*ctx.inputs)[walk.next++];
        const auto plan = std::find_if(ctx.plans.begin(), ctx.plans.end(), [&](const InputPlan& p) { return p.name == in.name; });
        // An input without a plan, or planned as another type, is passed over; so is one whose
        // value has no text form, through the test below.
        if (plan == ctx.plans.end() || plan->type != InputType::Text) continue;
        if (auto text = input_value_text(in.value)) return TextInput{in.name, std::move(*text)};
    }
    return std::nullopt;
}

namespace {

// Up to this many variables a truth table is drawn as rows, beyond as a Karnaugh map.
constexpr std::size_t kMostTableVariables = 4;

// The occurrences are byte ranges into this very text, so the two have to change together.
struct FormulaInput {
    std::string name;
    std::string text;
    std::vector<VariableOccurrence> occurrences;
};

std::vector<TextInput> text_inputs(const PlanContext& ctx) {
    TextInputWalk walk{&ctx};
    std::vector<TextInput> out;
    while (std::optional<TextInput> input = next_text_input(walk)) out.push_back(std::move(*input));
    return out;
}

// A table reads at most this many formulas, over at most kMostVariables variables.
constexpr std::size_t kMostFormulas = 3;
// Six variables make 2^6 = 64 rows. Each formula's own scan has this limit too, but several
// formulas together can exceed it, so formula_form tests the union.
constexpr std::size_t kMostVariables = 6;

// A walk over the text inputs for formulas: the text it looks at next and
// how many more formulas it may take.
struct FormulaInputWalk {
    // Borrowed, not owned: the list must outlive the walk and stay unchanged during it.
    const std::vector<TextInput>* texts = nullptr;
    std::size_t next = 0;
    std::size_t left = kMostFormulas;
};

// The next text, in order, that reads as a formula; none once the walk has
// taken its limit or passed the last text. A text that is no formula does
// not count against the limit.
std::optional<FormulaInput> next_formula_input(FormulaInputWalk& walk) {
    if (walk.left == 0) return std::nullopt;
    while (walk.next < walk.texts->size()) {
        const TextInput& t = (*walk.texts)[walk.next++];
        if (auto scan = scan_boolean_formula(t.text)) {
            --walk.left;
            return FormulaInput{t.name, t.text, std::move(scan->occurrences)};
        }
    }
    return std::nullopt;
}

// The result follows the order of the inputs and holds at most kMostFormulas. Formula texts beyond
// that are not listed, so they keep their entered value in every sample.
std::vector<FormulaInput> formula_inputs(const std::vector<TextInput>& texts) {
    FormulaInputWalk walk{&texts};
    std::vector<FormulaInput> out;
    while (std::optional<FormulaInput> input = next_formula_input(walk)) out.push_back(std::move(*input));
    return out;
}

// A Boolean counts 1 or 0; a number must read as a finite double.
std::optional<double> usable(const Json& value) {
    if (value.is_bool()) return value.as_bool() ? 1.0 : 0.0;
    return json_finite(value);
}

// An output that is missing and one whose value is neither Boolean nor finite give the same
// result, none.
std::optional<double> usable_output(const std::vector<OutputRecord>& outputs, const std::string& name) {
    for (const OutputRecord& o : outputs)
        if (o.name == name) return usable(o.value);
    return std::nullopt;
}

// Runs the capability once on the given inputs and picks one output. None covers both a sampler
// that gives no answer and an answer without a usable value; callers turn it into an empty cell.
std::optional<double> sampled_value(Sampler& sampler, const PlanContext& ctx, const std::vector<Input>& inputs,
                                    const std::string& output) {
    const auto answer = sample_compute(sampler, inputs);
    if (!answer) return std::nullopt;
    return usable_output(response_outputs(*ctx.engine, ctx.key, *answer), output);
}

// Spells row r as n bits, highest first: n = 3 and r = 6 give 1, 1, 0. The loops that compute a
// row number from bits use the same order and must stay its inverse.
std::vector<bool> row_bits(std::size_t n, std::size_t r) {
    std::vector<bool> bits;
    for (std::size_t i = 0; i < n; ++i) bits.push_back((r >> (n - 1 - i)) & 1);
    return bits;
}

// The false for an unknown name is not reached from FormulaTable, whose variables are collected
// from the same occurrences that are looked up here.
bool row_bit_of(const std::vector<std::string>& variables, const std::vector<bool>& bits, std::string_view name) {
    for (std::size_t i = 0; i < variables.size(); ++i)
        if (variables[i] == name) return bits[i];
    return false;
}

// Copies the text between occurrences and writes a word for each variable. Occurrences have to be
// in ascending order without overlap, as the scan delivers them. With A = 1 and B = 0, "A and B"
// becomes "1 and 0".
std::string substitute_row(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                           const std::vector<std::string>& variables, const std::vector<bool>& bits,
                           std::string_view true_text, std::string_view false_text) {
    std::string out;
    std::size_t at = 0;
    for (const VariableOccurrence& o : occurrences) {
        // Offsets refer to the original text, so the output is built separately; replacing in
        // place would shift the later ranges when a word differs in length from the name.
        out += text.substr(at, o.start - at);
        out += row_bit_of(variables, bits, o.name) ? true_text : false_text;
        at = o.end;
    }
    out += text.substr(at);
    return out;
}

// Works on a clone, so the request's own inputs stay as entered; each pass replaces one formula
// and keeps the earlier replacements.
std::vector<Input> inputs_with_formulas_as(const std::vector<FormulaInput>& formulas,
                                           const std::vector<Input>& request_inputs, std::string_view text) {
    std::vector<Input> inputs = clone_inputs(request_inputs);
    for (const FormulaInput& f : formulas) inputs = inputs_with_text(inputs, f.name, text);
    return inputs;
}

std::string assignment_texts(const std::vector<std::string>& variables, const std::vector<bool>& bits) {
    std::string out;
    for (std::size_t i = 0; i < variables.size(); ++i) out += fmt::format("{}{} = {}", i ? ", " : "", variables[i], bits[i] ? 1 : 0);
    return out;
}

// A column with fewer than two filled cells shows no comparison. One column with two is enough to
// keep the table, and an empty list of columns counts as having none.
bool no_column_has_two_values(const std::vector<TruthColumn>& columns) {
    for (const TruthColumn& c : columns)
        if (std::count_if(c.cells.begin(), c.cells.end(), [](const CellValue& v) { return v.present; }) >= 2) return false;
    return true;
}

// An empty cell is not counted, so failed samples lower the figure quoted in the captions.
std::size_t nonzero_cells(const std::vector<CellValue>& cells) {
    return static_cast<std::size_t>(
        std::count_if(cells.begin(), cells.end(), [](const CellValue& v) { return v.present && v.value != 0; }));
}

bool all_ascii_capitals(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The word for a bit in the user's own spelling: 1/0, t/f or true/false, in the user's letter case.
std::string written_bit(std::string_view user_value, bool bit) {
    // Lower case is used to recognize the style alone; the letter case is taken from user_value
    // further down.
    const std::string lower = text::to_lower(user_value);
    if (lower == "0" || lower == "1") return bit ? "1" : "0";
    const bool letter = lower == "t" || lower == "f";
    std::string word(letter ? (bit ? "t" : "f") : (bit ? "true" : "false"));
    // This test comes before the one for a first capital, because "TRUE" passes both: it must give
    // "FALSE", whereas "True" gives "False".
    if (all_ascii_capitals(user_value)) {
        // The word holds only lower-case ASCII letters here, since the digit forms have already
        // returned; the shift would spoil a digit.
        for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
        return word;
    }
    if (!user_value.empty() && user_value[0] >= 'A' && user_value[0] <= 'Z') return capitalize_first(word);
    return word;
}

std::string meaning_or_name(const std::vector<OutputRecord>& outputs, const std::string& name) {
    for (const OutputRecord& o : outputs)
        if (o.name == name) return o.meaning.empty() ? o.name : o.meaning;
    return name;
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + items[i];
    return out;
}

// The primary output when it is of the kind wanted, else the first such output.
template <class Wanted>
const OutputRecord* answer_output(const PlanContext& ctx, Wanted wanted) {
    // The returned pointer refers to an element of ctx.outputs and is valid only while that list
    // stays as it is.
    for (const OutputRecord& o : ctx.outputs)
        if (o.name == ctx.primary && wanted(o.value)) return &o;
    for (const OutputRecord& o : ctx.outputs)
        if (wanted(o.value)) return &o;
    return nullptr;
}

// An assignment table needs two present values to show anything; its title
// and caption cut the variables and the text to kAssignmentLabelLength.
constexpr std::ptrdiff_t kFewestPresentCells = 2;
constexpr std::size_t kAssignmentLabelLength = 40;

// Recomputes the answer for each assignment by rewriting the values inside the user's own text, so
// names, separators and spelling stay as typed. The row the user entered takes its value from the
// existing answer.
std::optional<FigureContent> assignment_form(Sampler& sampler, const PlanContext& ctx, const TextInput& input,
                                             const std::vector<BoolAssignment>& assignments) {
    const OutputRecord* answer = answer_output(ctx, [](const Json& v) { return usable(v).has_value(); });
    if (!answer) return std::nullopt;
    const std::size_t n = assignments.size();
    const std::size_t rows = std::size_t{1} << n;
    // The user's own row needs no sample, hence the + 1: three variables make 8 rows and need 7
    // samples.
    if (samples_left(sampler) + 1 < rows) return std::nullopt;

    std::vector<std::string> variables, user_values;
    std::size_t user_row = 0;
    for (const BoolAssignment& a : assignments) {
        variables.push_back(a.name);
        user_values.push_back(input.text.substr(a.start, a.end - a.start));
        const std::string lower = text::to_lower(user_values.back());
        // Each value is shifted in from the right, so the first variable ends up highest: A=1,
        // B=0, C=1 goes 1, 2, 5, and row 5 is the user's. The parser has admitted six words only,
        // so whatever is not listed here is a false.
        user_row = (user_row << 1) | (lower == "true" || lower == "1" || lower == "t" ? 1 : 0);
    }
    TruthColumn column{answer->name, {}};
    for (std::size_t r = 0; r < rows; ++r) {
        std::optional<double> value;
        if (r == user_row) {
            // This is the value the user sees, so the ringed row agrees with the shown answer;
            // answer_output has already made sure it is usable.
            value = usable(answer->value);
        } else {
            const std::vector<bool> bits = row_bits(n, r);
            std::string text;
            // Marks how far the original text has been copied. For "A=1, B=0", row 3 copies "A=",
            // writes 1, copies ", B=" and writes 1, giving "A=1, B=1".
            std::size_t at = 0;
            for (std::size_t i = 0; i < n; ++i) {
                text += input.text.substr(at, assignments[i].start - at);
                text += written_bit(user_values[i], bits[i]);
                at = assignments[i].end;
            }
            text += input.text.substr(at);
            value = sampled_value(sampler, ctx, inputs_with_text(*ctx.inputs, input.name, text), answer->name);
        }
        // A failed row still gets a cell, because a cell's position in the column is its row
        // number.
        column.cells.push_back(value ? CellValue{true, *value} : CellValue{});
    }
    // The user's row is filled in any case, so this asks for at least one sampled row that
    // succeeded.
    if (std::count_if(column.cells.begin(), column.cells.end(), [](const CellValue& c) { return c.present; }) < kFewestPresentCells)
        return std::nullopt;
    const std::size_t k = nonzero_cells(column.cells);

    // Up to 4 variables, or 16 rows, are listed; 5 or 6 would make 32 or 64 rows and go into a
    // map, which takes the cells without the column's name.
    FigureContent content;
    content.body = n <= kMostTableVariables ? draw_truth_table(variables, {column}, true, user_row, ctx.note)
                                            : draw_karnaugh_map(variables, column.cells, true, user_row, ctx.note);
    const std::string v = joined(variables, ", ");
    const std::string count = std::to_string(rows);
    content.title = fmt::format("Truth table: {} for every value of {}", answer->name, truncate_label(v, kAssignmentLabelLength));
    content.caption = fmt::format(
        "{} for each of the {} assignments of 0 and 1 to {}{}, each computed with that assignment as {} and your other inputs "
        "as entered; {} of {} give a nonzero value. {}: your {} ({}) gives {} = {}.",
        capitalize_first(strip_paren_suffix(answer->meaning.empty() ? answer->name : answer->meaning)), count, v,
        n > kMostTableVariables ? " (cells ordered as a Karnaugh map)" : "", input.name, k, count,
        n <= kMostTableVariables ? "Ringed row" : "Ringed cell", input.name, truncate_label(input.text, kAssignmentLabelLength),
        answer->name, format_significant(4, *usable(answer->value)));
    return content;
}

// The row named by an answer such as a counterexample {"A": true, "B": false}.
std::optional<std::pair<std::string, std::size_t>> ringed_assignment(const std::vector<OutputRecord>& outputs,
                                                                      const std::vector<std::string>& variables) {
    const std::size_t n = variables.size();
    for (const OutputRecord& o : outputs) {
        if (!o.value.is_object()) continue;
        const Json::Object& members = o.value.as_object();
        // An object with more members than variables must hold an unknown key. Fewer members are
        // accepted, and the variables left out keep the false they start with.
        if (members.empty() || members.size() > n) continue;
        std::vector<bool> bits(n, false);
        bool fits = true;
        for (const auto& [key, value] : members) {
            const auto it = std::find(variables.begin(), variables.end(), key);
            // A member may be a Boolean or a number, and any nonzero number counts as true.
            const auto v = usable(value);
            if (it == variables.end() || !v) {
                fits = false;
                break;
            }
            bits[static_cast<std::size_t>(it - variables.begin())] = *v != 0;
        }
        // One unknown key or unusable value disqualifies the object, and the search goes on with
        // the next output.
        if (!fits) continue;
        std::size_t row = 0;
        // Packs the bits as row_bits unpacks them: for A, B, C the answer {"C": true} gives 0, 0,
        // 1 and so row 1.
        for (const bool b : bits) row = (row << 1) | (b ? 1 : 0);
        return std::pair{o.name, row};
    }
    return std::nullopt;
}

// The variables of all formulas, sorted, each once.
std::vector<std::string> formula_variables(const std::vector<FormulaInput>& formulas) {
    std::vector<std::string> variables;
    for (const FormulaInput& f : formulas)
        for (const VariableOccurrence& o : f.occurrences) variables.push_back(o.name);
    // Sorting fixes the order of the variable columns, and with it the meaning of each row number;
    // a name used in two formulas becomes one variable.
    std::sort(variables.begin(), variables.end());
    variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
    return variables;
}

// How the capability reads true and false ("1" and "0", else "true" and
// "false"), and its answer with every formula true.
struct TruthWords {
    std::string true_text;
    std::string false_text;
    // The reference for "all formulas true". Later answers are compared with it exactly, as both
    // come from the same computation.
    double baseline = 0;
};

// The answer's usable value with every formula input replaced by the same
// text; none when the sample is refused or gives no such value.
std::optional<double> answer_with_formulas_as(const std::vector<FormulaInput>& formulas, const PlanContext& ctx,
                                              std::string_view text, Sampler& sampler, const std::string& output) {
    return sampled_value(sampler, ctx, inputs_with_formulas_as(formulas, *ctx.inputs, text), output);
}

std::optional<TruthWords> truth_words(Sampler& sampler, const PlanContext& ctx, const std::vector<FormulaInput>& formulas,
                                      const std::string& out_name) {
    // The second pair is tried only when the first gives no usable answer, so this takes one or
    // two samples. The value gained in the test is kept as the baseline and not computed again.
    for (const auto& [true_text, false_text] : {std::pair{"1", "0"}, std::pair{"true", "false"}})
        if (const auto baseline = answer_with_formulas_as(formulas, ctx, true_text, sampler, out_name))
            return TruthWords{true_text, false_text, *baseline};
    return std::nullopt;
}

// One table: the variables, the rows, how true and false are written, and
// the other inputs with every formula true.
struct FormulaTable {
    // A reference: the formulas must outlive the table, and the pointers in the mattering list
    // point into the same vector.
    const std::vector<FormulaInput>& formulas;
    std::vector<std::string> variables;
    // Two to the power of the number of variables; row_text expects r below it.
    std::size_t rows = 0;
    TruthWords words;
    // The starting point for trials that vary one formula and hold the others at true.
    std::vector<Input> all_true;

    // Rewrites one formula for one row, with the bits assigned in the order of variables. The
    // caller puts the text into the inputs.
    std::string row_text(const FormulaInput& f, std::size_t r) const {
        return substitute_row(f.text, f.occurrences, variables, row_bits(variables.size(), r), words.true_text, words.false_text);
    }
};

// The formulas whose falsity alone changes the answer, while samples are
// left for their columns.
std::vector<const FormulaInput*> mattering_formulas(Sampler& sampler, const PlanContext& ctx, const FormulaTable& table,
                                                    const std::string& out_name) {
    std::vector<const FormulaInput*> mattering;
    for (const FormulaInput& f : table.formulas) {
        const std::uint64_t left = samples_left(sampler);
        // Beyond this trial, samples must remain for the columns already accepted, for this one
        // and for the answer column. With 4 rows and none accepted, 9 must be left: 1 + 2 * 4. A
        // formula skipped here gets no column but is still rewritten in the answer column.
        if ((left > 0 ? left - 1 : 0) < (mattering.size() + 2) * table.rows) continue;
        const auto v = sampled_value(sampler, ctx, inputs_with_text(table.all_true, f.name, table.words.false_text), out_name);
        // A trial without a value proves nothing, so the formula is left out, just like one whose
        // falsity leaves the answer unchanged.
        if (v && *v != table.words.baseline) mattering.push_back(&f);
    }
    return mattering;
}

// Each mattering formula's value in every row (the others true), then, when
// asked, the answer with every formula rewritten for the row.
std::vector<TruthColumn> formula_columns(Sampler& sampler, const PlanContext& ctx, const FormulaTable& table,
                                         const std::vector<const FormulaInput*>& mattering, const std::string& out_name,
                                         bool answer_column) {
    std::vector<TruthColumn> columns;
    for (const FormulaInput* f : mattering) {
        TruthColumn column{f->name, {}};
        for (std::size_t r = 0; r < table.rows; ++r) {
            const auto v = sampled_value(sampler, ctx, inputs_with_text(table.all_true, f->name, table.row_text(*f, r)), out_name);
            // The capability reports its answer, not the formula's value, so that value is
            // inferred: with the others true, an answer equal to the baseline means this formula
            // is true in the row, and a different one means it is false.
            column.cells.push_back(v ? CellValue{true, *v == table.words.baseline ? 1.0 : 0.0} : CellValue{});
        }
        columns.push_back(std::move(column));
    }
    if (!answer_column) return columns;
    // The answer column comes last; the caption and the Karnaugh map read columns.back() and
    // depend on that.
    TruthColumn column{out_name, {}};
    for (std::size_t r = 0; r < table.rows; ++r) {
        std::vector<Input> inputs = clone_inputs(*ctx.inputs);
        // All formulas are rewritten for the same row, so a variable they share has one value
        // throughout the sample.
        for (const FormulaInput& f : table.formulas) inputs = inputs_with_text(inputs, f.name, table.row_text(f, r));
        const auto v = sampled_value(sampler, ctx, inputs, out_name);
        column.cells.push_back(v ? CellValue{true, *v} : CellValue{});
    }
    columns.push_back(std::move(column));
    return columns;
}

std::string formula_caption(const PlanContext& ctx, const FormulaTable& table, const std::vector<TruthColumn>& columns,
                            const std::string& out_name, bool answer_column,
                            const std::optional<std::pair<std::string, std::size_t>>& ring) {
    const std::size_t n = table.variables.size();
    std::vector<std::string> names, formula_columns;
    for (const FormulaInput& f : table.formulas) names.push_back(f.name);
    // The answer column is told apart by its name; what remains are the formula columns.
    for (const TruthColumn& c : columns)
        if (c.name != out_name) formula_columns.push_back(c.name);
    const std::string v = joined(table.variables, ", ");
    const std::string count = std::to_string(table.rows);
    // The last column exists here: either the answer column was asked for, or exactly one formula
    // matters and has its own.
    const std::size_t k = nonzero_cells(columns.back().cells);
    std::string caption = fmt::format(
        "Every assignment of true (1) and false (0) to {} ({} {}), each computed with the variables of {} replaced by those "
        "values. ",
        v, count, n <= kMostTableVariables ? "rows" : "cells, ordered as a Karnaugh map", joined(names, " and "));
    // The other branch is for a lone formula column without an answer column, where the count
    // tells how often the formula itself is true.
    if (formula_columns.size() != 1 || answer_column) {
        // A map shows the last column alone, so its caption does not speak of formula columns.
        if (n <= kMostTableVariables && !formula_columns.empty())
            caption += fmt::format("Columns {}: each formula's value in that row; ", joined(formula_columns, ", "));
        caption += fmt::format("column {} ({}): the answer for that row's values alone; {} of {} rows give true.", out_name,
                               lowercase_first_word(meaning_or_name(ctx.outputs, out_name)), k, count);
    } else {
        caption += fmt::format("Column {}: the formula's value in that row; {} of {} rows make it true.", formula_columns.front(),
                               k, count);
    }
    if (ring) caption += fmt::format(" Ringed: {} ({}).", ring->first, assignment_texts(table.variables, row_bits(n, ring->second)));
    return caption;
}

// The title cuts the formula names and the variables to this length each.
constexpr std::size_t kFormulaTitleLength = 30;

// Substitutes the variables of the formula inputs row by row for a Boolean answer. The steps build
// on each other: the words for true and false give the baseline, the baseline shows which formulas
// matter, and these decide the columns.
std::optional<FigureContent> formula_form(Sampler& sampler, const PlanContext& ctx, const std::vector<TextInput>& texts) {
    const OutputRecord* answer = answer_output(ctx, [](const Json& v) { return v.is_bool(); });
    if (!answer) return std::nullopt;
    const std::vector<FormulaInput> formulas = formula_inputs(texts);
    if (formulas.empty()) return std::nullopt;
    std::vector<std::string> variables = formula_variables(formulas);
    const std::size_t n = variables.size();
    // Each formula has at most six variables, but two with four different ones each would make
    // eight.
    if (n > kMostVariables) return std::nullopt;
    const std::size_t rows = std::size_t{1} << n;
    // The least that can do: one sample for the baseline and one for each row of a single column.
    if (samples_left(sampler) < rows + 1) return std::nullopt;

    const std::string& out_name = answer->name;
    std::optional<TruthWords> words = truth_words(sampler, ctx, formulas, out_name);
    if (!words) return std::nullopt;
    std::vector<Input> all_true = inputs_with_formulas_as(formulas, *ctx.inputs, words->true_text);
    // The initializers follow the order of the fields. variables and words are moved from here, so
    // later code reads them through table; n and rows were taken before.
    const FormulaTable table{formulas, std::move(variables), rows, std::move(*words), std::move(all_true)};
    const std::vector<const FormulaInput*> mattering = mattering_formulas(sampler, ctx, table, out_name);
    // One formula that alone changes the answer says it all: no answer column.
    const bool answer_column = !(formulas.size() == 1 && mattering.size() == 1);
    const std::vector<TruthColumn> columns = formula_columns(sampler, ctx, table, mattering, out_name, answer_column);
    // Failed samples can leave every column nearly empty; then there is no figure.
    if (no_column_has_two_values(columns)) return std::nullopt;

    const auto ring = ringed_assignment(ctx.outputs, table.variables);
    FigureContent content;
    // Without a ring the row passed is a mere 0, and the flag before it says that nothing is
    // ringed. The map gets the last column only.
    content.body = n <= kMostTableVariables
                       ? draw_truth_table(table.variables, columns, ring.has_value(), ring ? ring->second : 0, ctx.note)
                       : draw_karnaugh_map(table.variables, columns.back().cells, ring.has_value(), ring ? ring->second : 0, ctx.note);
    std::vector<std::string> names;
    for (const FormulaInput& f : formulas) names.push_back(f.name);
    content.title = fmt::format("Truth table of {} over {}", truncate_label(joined(names, " and "), kFormulaTitleLength),
                                truncate_label(joined(table.variables, ", "), kFormulaTitleLength));
    content.caption = formula_caption(ctx, table, columns, out_name, answer_column, ring);
    return content;
}

}  // namespace

std::optional<FigureContent> figure_truth_table(Sampler& sampler, const PlanContext& ctx) {
    const std::vector<TextInput> texts = text_inputs(ctx);
    // The first assignment list settles the matter: if its form gives no figure, the formulas are
    // not tried. No text can be both, since a list needs ":" or an "=" without ">" after it, which
    // the formula scan refuses.
    for (const TextInput& t : texts)
        if (const auto assignments = parse_bool_assignments(t.text)) return assignment_form(sampler, ctx, t, *assignments);
    return formula_form(sampler, ctx, texts);
}

}  // namespace vo::figures
