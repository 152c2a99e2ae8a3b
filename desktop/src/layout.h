#pragma once
// The plain decisions behind the window's layout and texts: how many columns
// fit, how wide the column is, what a box or a label says. The drawing code
// asks these and only draws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compute.h"
#include "data.h"

namespace tembro {

// The ten colours of a theme, as 0xRRGGBB.
struct Palette {
    std::uint32_t page, panel, card, border, text, weak, accent, good, bad, inset;
};
Palette palette_for(bool dark);

struct ColumnPlacement {
    float width;
    float margin;
};
// The centred column of the central area: at most 1180 wide.
ColumnPlacement centred_column(float available);
// The width of a scrolling area as if its scroll bar were always shown, so
// that what it holds does not move sideways when the bar comes or goes.
float steady_width(float available, bool scrollbar_shown, float scrollbar_size);

// A text as a label of the window shows it: each line by the engine's one
// rule, a character that does not print written by its code point
// ("<U+202E>"); a line feed stays the break between two lines.
std::string label_text(std::string_view text);

// The text, or its longest start that fits with "…" after it (cut between
// characters, trailing blanks dropped); "…" alone when nothing fits.
std::string fit_with_ellipsis(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width_of);

// A piece of text in one font, measured by that font.
struct TextRun {
    std::string_view text;
    std::function<float(std::string_view)> width_of;
};
// A part of a run's text placed on a line, x from the line's left edge.
struct PlacedText {
    std::size_t run;
    std::string_view text;
    float x;
};
using WrappedLine = std::vector<PlacedText>;
// The runs one after the other in lines no wider than `width`. Lines break
// only at blanks, which go at the break, and at line feeds, so a word or a
// number is never split, unless it is wider than a whole line by itself:
// then between characters. A width of 0 or less never wraps.
std::vector<WrappedLine> wrap_runs(const std::vector<TextRun>& runs, float width);
// One text wrapped the same way: each line a part of the text.
std::vector<std::string_view> wrap_text(std::string_view text, float width,
                                        const std::function<float(std::string_view)>& width_of);

int form_columns(float available);       // one cell per 330 points, 1..3
int topic_columns(float available);      // one card per 360 points, 1..3
int figures_per_row(float available);    // 2 from 900 points
int hit_highlight_channel(int channel, bool dark);  // the accent dimmed for a highlighted row

struct DisplaySize {
    float width;
    float height;
};
// A figure shown 1.6 times its own width, never wider than the card, in
// whole points; its image was drawn at `scale` pixels per unit of its own.
DisplaySize figure_display_size(float available, std::uint32_t pixel_width, std::uint32_t pixel_height, double scale);
// The scale to draw a figure at so that its image has one pixel per pixel
// shown: `shown_width` points of `pixels_per_point`, for an image of
// `pixel_width` drawn at `scale`.
double figure_scale_for(float shown_width, float pixels_per_point, std::uint32_t pixel_width, double scale);

std::string_view outcome_label(std::string_view outcome);
// The heading of a refusal whose value lies below the smallest normal double.
inline constexpr std::string_view kBelowDoublesHeading = "Too small for double precision";
// The heading of a result: its outcome's label, except that a refusal of the
// inputs says "An input" only when its message is about one input of the
// form (the form has one input, or the message names one input by its
// symbol or its meaning, or quotes the value of one input alone) and
// "These inputs" otherwise, and a value out of scope below the doubles
// says so.
std::string_view outcome_heading(std::string_view outcome, std::string_view message, const InputForm& form);
// Said above a result kept while the form holds other inputs.
inline constexpr std::string_view kEarlierInputsNote =
    "Computed from the earlier inputs: the form has changed since. Press Compute to update.";
// The heading over the figures of the inputs computed, or of earlier ones.
std::string_view figures_heading(bool earlier_inputs);
std::string elapsed_text(double ms);            // "0.42 ms", "12.3 ms", "250 ms"
std::string clipped_display(std::string_view display);  // at most 1500 characters, then " …"
std::string copy_text(const ResultRow& row);
std::string group_thousands(std::uint64_t n);
std::string upper_ascii(std::string_view text);

// Positions of the rows the form shows: all but the chosen target's.
std::vector<std::size_t> visible_rows(const InputForm& form);
bool takes_unit(const InputRow& row);
std::string form_help(const InputForm& form);
std::string target_shown_text(const InputForm& form);
std::string choice_shown_text(const InputRow& row);
// The hint of a value box; empty for none.
std::string value_hint(const InputRow& row);
// The meaning, marked when optional, or needed though optional.
std::string input_caption(const InputRow& row);

// The question box's hint: a documented question of the model's own that
// the reader answers, with its values and units, whole in `room` as
// `width_of` measures it: the longest of a few that fits, after "Ask in
// words, e.g. " when that fits too, else after "e.g. ". "Ask in words" alone
// without the model's index.
std::string ask_hint(const ModelIndex* index, float room, const std::function<float(std::string_view)>& width_of);
// The questions the hint chooses from, longest first.
std::vector<std::string> ask_hint_questions(const ModelIndex* index);

std::string about_size_line(const Catalogue& cat);
std::string model_count_line(const IndexModel& model);
std::string overview_link_text(const IndexModel& model);
// "MODEL · TOPIC" above a capability's name.
std::string header_model_line(const Catalogue& cat, std::string_view model_id, std::string_view topic);

// A rectangle on the screen, in points.
struct ScreenRect {
    float left, top, right, bottom;
};
struct ScreenPoint {
    float x, y;
};

// Where a text box's tooltip of this size goes: just above the box and
// starting at its left edge, but moved left as far as the window's right edge
// asks, and under the box when there is no room above. It never starts left
// of or above the window.
ScreenPoint box_tooltip_position(const ScreenRect& box, float width, float height, const ScreenRect& window);
// Where a tooltip's text wraps, measured from the tooltip's left edge: 40
// letters in, nearer in a window too narrow for that, so that the tooltip
// with its padding fits between the window's edges.
float tooltip_wrap_position(float font_size, float window_width, float padding);

// The window's first size and place. It opens at 1320 by 860 and shrinks no
// further than 760 by 520, but never larger than the part of the display
// that panels and docks leave free, with its frame inside that part too.
inline constexpr int kWindowWidth = 1320, kWindowHeight = 860;
inline constexpr int kMinimumWidth = 760, kMinimumHeight = 520;
struct DisplayArea {
    int x, y, width, height;
};
struct FrameBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};
struct WindowPlacement {
    int x, y, width, height;    // the inner area, where the frame borders are given
    int min_width, min_height;  // no larger than the first size
};
// Centred in `usable` with its frame; on a usable area smaller than the
// minimum the minimum gives way, so the whole window can be seen.
WindowPlacement first_window_placement(const DisplayArea& usable, const FrameBorders& borders);

// The keys that move the page, read while no text box has the keyboard.
struct PageKeys {
    bool page_up = false;
    bool page_down = false;
    bool home = false;
    bool end = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
};
struct PageScroll {
    float x, y;
};
struct ScrollRange {
    PageScroll max;     // 0 on an axis the page does not scroll along
    float view_height;  // the height of the part of the page in sight
};
// One arrow key moves the page by 40 points, Page Up and Page Down by what
// is in sight less that line, so a line stays in view; Home and End go to
// the top and bottom. The page never scrolls beyond its range.
PageScroll scroll_by_keys(PageScroll at, const ScrollRange& range, const PageKeys& keys);

// The controls of the form in the order Tab visits them, and which one has
// the keyboard. A text box that has it is the toolkit's active item; any
// other control (a choice list, a button) is marked here and ringed.
struct TabStop {
    std::uint32_t id;
    bool text_box;
};
struct FormKeyboard {
    std::vector<TabStop> stops;             // as laid out in the last frame
    std::optional<std::uint32_t> focused;   // a control, not a text box, that has the keyboard
    std::optional<std::uint32_t> give;      // a text box to take the keyboard when laid out
    std::optional<std::uint32_t> work;      // a control that Space or Enter worked this frame
    bool reveal = false;                    // scroll the focused control into sight
};
// Where Tab (or Shift+Tab, backward) takes the keyboard: the stop after
// (before) the one that has it, round from the end to the start; from none,
// the first (the last). None when there is no stop.
std::optional<std::size_t> next_stop(std::size_t count, std::optional<std::size_t> current, bool backward);
// The stop of this id, if it is one.
std::optional<std::size_t> stop_index(const std::vector<TabStop>& stops, std::uint32_t id);

// The label shown where figures would be: only for a finished solved result without any.
bool shows_no_figure_label(bool has_figures, const ResultView* result, bool busy);

}  // namespace tembro
