#pragma once
// Internal: the drawing kit of the figures. The SVG document frame and its
// style sheet, label texts, letter case, the plot frame with axes and legend,
// and the series and bar charts. Everything here is pure text work: no
// computation, no state between calls, nothing fails.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vo/figures.h"
#include "vo/json.h"
#include "vo/response.h"

namespace vo::figures {

// ---------------------------------------------------------------- document

// What a builder hands over: unescaped texts; the body may hold "CLIPID".
struct FigureContent {
    std::string title;
    std::string body;
    std::string caption;
};

std::string xml_escape(std::string_view text);
// A text as a figure writes it into an element: every character that does not
// print shown by its code point as messages show it ("<U+202E>"), then escaped.
std::string svg_text(std::string_view text);
// Appends the framed figure unless the content is absent or the list is full.
void svg_frame(std::string_view caption_suffix, std::string_view base_name, std::vector<Figure>& list,
               std::optional<FigureContent> content);
inline constexpr std::size_t kMaxFigures = 4;

// A run-time coordinate: fixed notation, one decimal, correctly rounded.
std::string coord(double v);
void append_coord(std::string& out, double v);
// A layout value such as a font size: the shortest text that reads back.
std::string layout_number(double v);

// ---------------------------------------------------------------- labels

// One output of a solved answer as the figures read it.
struct OutputRecord {
    std::string name;
    std::string unit;
    std::string meaning;
    Json value;
};

// A whole output by name, or one entry (from 0) of a list-valued output.
struct OutputRef {
    std::string name;
    std::optional<std::size_t> index;
    friend bool operator==(const OutputRef&, const OutputRef&) = default;
};

// A JSON number that reads as a finite double.
std::optional<double> json_finite(const Json& value);

std::optional<std::string> value_label_text(const Json& value);
std::optional<std::string> input_value_text(const InputValue& value);
std::optional<std::vector<double>> finite_numbers(const Json::Array& values);
std::optional<double> output_ref_is_finite_number(const std::vector<OutputRecord>& outputs, const OutputRef& ref);
// Cut to `limit` characters (at least 3) with "..."; white space before the dots dropped.
std::string truncate_label(std::string_view text, std::size_t limit);
// ".." and the last max - 2 characters when longer than max.
std::string truncate_label_front(std::string_view text, std::size_t max);
std::size_t char_count(std::string_view text);

// ---------------------------------------------------------------- text room

// Every text of a figure stays this far inside the picture's edges.
inline constexpr double kPictureWidth = 520, kPictureHeight = 340, kPictureInset = 2;
// The monospace face advances 0.6 em per character.
inline constexpr double kMonoAdvance = 0.6;
// Drawn widths of a text at a font size: monospace, and the bold face of
// titles and bar labels.
double mono_width(std::string_view text, double size);
double bold_width(std::string_view text, double size);
// A text of `width` that would start at `start`, moved into lo..hi; when it
// is wider than that room its font is scaled by `scale` (below 1) to fill it.
struct SpanFit {
    double start = 0;
    double scale = 1;
};
SpanFit fit_span(double start, double width, double lo, double hi);
// The font-size attribute of a text scaled down from `size`, empty at full size.
std::string font_size_attribute(double size, double scale);

// Whether a unit is written at all: "1" is the unit of a plain number.
bool shows_unit(std::string_view unit);
// A title and its unit in brackets, unless the title names the unit already
// after "in" ("Real (active) power in W"): a title writes its unit once.
std::string with_unit(std::string title, std::string_view unit);
// An output's meaning (or name), cut to fit, and the entry of a list.
std::string output_axis_label(const std::vector<OutputRecord>& outputs, const OutputRef& ref);
// The label with its unit.
std::string output_axis_title(const std::vector<OutputRecord>& outputs, const OutputRef& ref);
// What a title or caption says the output is: the label, without the
// bracketed note at its end when the output is a plain number.
std::string output_subject(const std::vector<OutputRecord>& outputs, const OutputRef& ref);
std::string capitalize_first(std::string_view text);
std::string lowercase_first_word(std::string_view text);
std::string strip_paren_suffix(std::string_view text);

std::string computed_phrase(std::string_view text);
std::string output_label_by_name(const std::vector<OutputRecord>& outputs, std::string_view name);
std::optional<std::string> output_value_label_by_name(const std::vector<OutputRecord>& outputs,
                                                      const std::optional<std::string>& name);

// ---------------------------------------------------------------- plot kit

inline constexpr double kPlotLeft = 96, kPlotRight = 504, kPlotTop = 44, kPlotBottom = 278;

struct PlotAxis {
    double lo = 0, hi = 1, p0 = kPlotLeft, p1 = kPlotRight;
    bool log = false;
    double map(double v) const;
};
PlotAxis x_axis(double lo, double hi, bool log);
PlotAxis y_axis(double lo, double hi, bool log);

// An axis range keeps finite ends: values near the largest double would
// otherwise push a margin past it and leave every coordinate undefined.
inline constexpr double kLargestDouble = std::numeric_limits<double>::max();
inline constexpr double kAxisMargin = 0.06;  // of the span, on each side of a linear axis
inline constexpr double kLogMargin = 1.3;    // the factor on each side of a logarithmic axis
// lo..hi, opened around a single value (a tenth of it each way, or 1 around
// zero) and widened by `margin` of its span on each side.
std::pair<double, double> padded_range(double lo, double hi, double margin);
// lo..hi (both positive) widened by kLogMargin each way.
std::pair<double, double> log_padded_range(double lo, double hi);

struct LegendEntry {
    std::string label;
    std::string cls;
};

using CurveSample = std::optional<std::pair<double, double>>;

std::vector<double> axis_ticks(const PlotAxis& axis);
void draw_axes(std::string& out, const PlotAxis* x, const PlotAxis* y, std::string_view x_title,
               std::string_view y_title, std::string_view note);
void draw_plot_note(std::string& out, std::string_view note);
// Opens a group cut to the plot rectangle; the caller closes it with "</g>".
void open_plot_clip(std::string& out);
void draw_legend(std::string& out, const std::vector<LegendEntry>& entries);
std::string path_data(const std::vector<CurveSample>& samples, const PlotAxis& x, const PlotAxis& y);

// Series classes of one family, by series index mod 4: "vop-c", "vop-c2", ...
std::string series_class(std::string_view family, std::size_t index);
// The colours of short labels (bands, map cells) over the figures of one
// page, so that a legend gives a value one colour on the page: "yes" and "no"
// always take the second (green) and the first (rose) colour; any other label
// keeps the series index it got first, unless another label of the same
// figure holds it already.
class LabelColours {
public:
    // Series indexes for the distinct labels of one figure, given in order of
    // first appearance.
    std::vector<std::size_t> assign(const std::vector<std::string>& distinct);

private:
    std::vector<std::pair<std::string, std::size_t>> known_;
};

// ---------------------------------------------------------------- charts

struct ChartSeries {
    std::string label;
    std::vector<CurveSample> samples;
};
struct BandSample {
    double x = 0;
    std::optional<std::string> label;
};
struct Marker {
    double x = 0;
    double y = 0;
};

std::string draw_series_chart(const std::vector<ChartSeries>& series, const std::vector<BandSample>& bands,
                              std::string_view x_title, double x_lo, double x_hi, std::string_view y_title,
                              std::optional<Marker> marker, std::string_view marker_label, std::string_view note,
                              bool discrete, bool log_x, LabelColours* colours = nullptr);

struct BarSeries {
    std::string label;
    std::vector<std::optional<double>> values;
};

// Empty when there are no categories or no present value.
std::string draw_bar_chart(const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                           const std::vector<std::size_t>& highlighted, std::string_view x_title,
                           std::string_view y_title, std::string_view note);

// Rows of a matrix as shaded cells; no axes, no frame.
std::string draw_heat_map(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& row_labels,
                          const std::vector<std::string>& column_labels, std::string_view note);

// ---------------------------------------------------------------- truth tables

// One value of a table, map or bar; an absent one is drawn as "-" or an empty frame.
struct CellValue {
    bool present = false;
    double value = 0;
};
struct TruthColumn {
    std::string name;
    std::vector<CellValue> cells;  // by row number
};

std::string bit_digits(std::size_t value, std::size_t width);
std::string draw_truth_table(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns, bool ringed,
                             std::size_t ringed_row, std::string_view note);
std::string draw_karnaugh_map(const std::vector<std::string>& variables, const std::vector<CellValue>& cells, bool ringed,
                              std::size_t ringed_row, std::string_view note);

// ---------------------------------------------------------------- Boolean texts

struct BoolAssignment {
    std::string name;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const BoolAssignment&, const BoolAssignment&) = default;
};
struct VariableOccurrence {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string name;
    friend bool operator==(const VariableOccurrence&, const VariableOccurrence&) = default;
};
struct FormulaScan {
    std::vector<std::string> variables;
    std::vector<VariableOccurrence> occurrences;
};

std::optional<std::vector<BoolAssignment>> parse_bool_assignments(std::string_view text);
std::optional<FormulaScan> scan_boolean_formula(std::string_view text);

}  // namespace vo::figures
