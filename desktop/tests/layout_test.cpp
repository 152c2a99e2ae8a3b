// The plain layout decisions and texts of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "compute.h"
#include "data.h"
#include "layout.h"

namespace tembro {
namespace {

TEST(CentredColumn, NarrowAreasKeepAMarginOfSeven) {
    const ColumnPlacement narrow = centred_column(1194.0f);
    EXPECT_FLOAT_EQ(narrow.width, 1180.0f);
    EXPECT_FLOAT_EQ(narrow.margin, 7.0f);
    const ColumnPlacement small = centred_column(800.0f);
    EXPECT_FLOAT_EQ(small.width, 786.0f);
    EXPECT_FLOAT_EQ(small.margin, 7.0f);
    const ColumnPlacement wide = centred_column(1500.0f);
    EXPECT_FLOAT_EQ(wide.width, 1180.0f);
    EXPECT_FLOAT_EQ(wide.margin, 160.0f);
}

TEST(SteadyWidth, TheColumnStaysPutWhenTheScrollBarComesOrGoes) {
    for (const float inner : {390.0f, 950.0f, 1400.0f}) {
        const ColumnPlacement without_bar = centred_column(steady_width(inner, false, 14.0f));
        const ColumnPlacement with_bar = centred_column(steady_width(inner - 14.0f, true, 14.0f));
        EXPECT_FLOAT_EQ(without_bar.width, with_bar.width) << inner;
        EXPECT_FLOAT_EQ(without_bar.margin, with_bar.margin) << inner;
    }
}

struct FitCase {
    const char* text;
    float width;
    const char* shown;
};

TEST(FitWithEllipsis, CutsBetweenCharactersAndDropsTrailingBlanks) {
    // One unit per character, the ellipsis too.
    auto width_of = [](std::string_view t) {
        float n = 0.0f;
        for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0f : 0.0f;
        return n;
    };
    const FitCase cases[] = {
        {"Voltage divider", 20.0f, "Voltage divider"},
        {"Voltage divider", 15.0f, "Voltage divider"},
        {"Voltage divider", 14.0f, "Voltage divid\u2026"},
        {"Voltage divider", 9.0f, "Voltage\u2026"},
        {"Voltage divider", 1.0f, "\u2026"},
        {"Voltage divider", 0.0f, "\u2026"},
        {"\u03a9\u03a9\u03a9\u03a9", 2.0f, "\u03a9\u2026"},
        {"", 0.0f, ""},
    };
    for (const FitCase& c : cases) EXPECT_EQ(fit_with_ellipsis(c.text, c.width, width_of), c.shown) << c.text << " " << c.width;
}

struct ColumnsCase {
    float width;
    int form, topics, figures;
};

TEST(Columns, ThresholdsOfFormTopicsAndFigures) {
    const ColumnsCase cases[] = {
        {0.0f, 1, 1, 1},      {659.0f, 1, 1, 1},   {660.0f, 2, 1, 1},   {719.0f, 2, 1, 1},
        {720.0f, 2, 2, 1},    {899.0f, 2, 2, 1},   {900.0f, 2, 2, 2},   {990.0f, 3, 2, 2},
        {1080.0f, 3, 3, 2},   {5000.0f, 3, 3, 2},
    };
    for (const ColumnsCase& c : cases) {
        EXPECT_EQ(form_columns(c.width), c.form) << c.width;
        EXPECT_EQ(topic_columns(c.width), c.topics) << c.width;
        EXPECT_EQ(figures_per_row(c.width), c.figures) << c.width;
    }
}

TEST(FigureDisplay, ShownAtOnePointSixTimesItsOwnWidthOrTheCardWidth) {
    const DisplaySize wide = figure_display_size(1000.0f, 1040, 680, 2.0);
    EXPECT_FLOAT_EQ(wide.width, 832.0f);
    EXPECT_FLOAT_EQ(wide.height, 544.0f);
    const DisplaySize narrow = figure_display_size(520.0f, 1040, 680, 2.0);
    EXPECT_FLOAT_EQ(narrow.width, 520.0f);
    EXPECT_FLOAT_EQ(narrow.height, 340.0f);
    // The same figure drawn at the size shown is shown at that size, no larger.
    const DisplaySize redrawn = figure_display_size(1000.0f, 832, 544, 1.6);
    EXPECT_FLOAT_EQ(redrawn.width, 832.0f);
    EXPECT_FLOAT_EQ(redrawn.height, 544.0f);
    // A card of a fraction of a point shows the figure on whole points.
    const DisplaySize fraction = figure_display_size(400.7f, 1040, 680, 2.0);
    EXPECT_FLOAT_EQ(fraction.width, 400.0f);
    EXPECT_FLOAT_EQ(fraction.height, 262.0f);
}

// Drawn again at the scale asked for, a figure's image soon has as many
// pixels across as it is shown on, whatever card, screen or first scale it
// had, and then asks for nothing more. The image of a figure 520 units wide
// drawn at scale s is ceil(520 s) pixels wide.
TEST(FigureDisplay, TheScaleAskedForDrawsPixelForPixel) {
    for (const float available : {300.0f, 400.0f, 611.0f, 832.0f, 1000.0f})
        for (const float pixels_per_point : {1.0f, 2.0f})
            for (const double first : {1.0, 2.0, 0.77}) {
                double scale = first;
                auto width = static_cast<std::uint32_t>(std::ceil(520 * scale));
                const DisplaySize shown = figure_display_size(available, width, 340, scale);
                const auto wanted = static_cast<std::uint32_t>(shown.width * pixels_per_point);
                for (int round = 0; round < 3 && width != wanted; ++round) {
                    scale = figure_scale_for(shown.width, pixels_per_point, width, scale);
                    width = static_cast<std::uint32_t>(std::ceil(520 * scale));
                    // Shown at the same size, whatever the scale it was drawn at.
                    EXPECT_NEAR(figure_display_size(available, width, 340, scale).width, shown.width, 1.0f);
                }
                EXPECT_EQ(width, wanted) << available << " " << pixels_per_point << " " << first;
            }
}

struct TooltipCase {
    const char* where;
    ScreenRect box;
    float width, height;
    ScreenPoint at;
};

TEST(BoxTooltip, AboveTheBoxAndInsideTheWindow) {
    // A 1320 x 860 window below a 40-point top edge; the tooltips are 320 x 30.
    const ScreenRect window{0.0f, 40.0f, 1320.0f, 900.0f};
    const TooltipCase cases[] = {
        {"room everywhere: above, at the box's left edge", {400, 300, 484, 326}, 320, 30, {400, 266}},
        {"the right-hand column: moved left to the margin", {1200, 300, 1284, 326}, 320, 30, {996, 266}},
        {"just fits at the box's left edge", {996, 300, 1080, 326}, 320, 30, {996, 266}},
        {"near the top: under the box", {400, 60, 484, 86}, 320, 30, {400, 90}},
        {"exactly room above", {400, 78, 484, 104}, 320, 30, {400, 44}},
        {"a tooltip wider than the window starts at its left margin", {1200, 300, 1284, 326}, 1400, 30, {4, 266}},
        {"a box left of the window", {-50, 300, 34, 326}, 320, 30, {4, 266}},
    };
    for (const TooltipCase& c : cases) {
        const ScreenPoint at = box_tooltip_position(c.box, c.width, c.height, window);
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.where;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.where;
    }
}

TEST(BoxTooltip, WrapsSoonerOnlyInANarrowWindow) {
    EXPECT_FLOAT_EQ(tooltip_wrap_position(14.5f, 1320.0f, 8.0f), 580.0f);  // 40 letters
    EXPECT_FLOAT_EQ(tooltip_wrap_position(14.5f, 500.0f, 8.0f), 484.0f);   // the window less margins and padding
    EXPECT_FLOAT_EQ(tooltip_wrap_position(14.5f, 5.0f, 8.0f), 1.0f);
}

// The first size and place of the window: worked cases, then every usable
// area from 200 to 3000 points each way, with and without a frame, against
// what must hold of any of them.
TEST(FirstWindow, FitsTheUsableAreaWithItsFrame) {
    struct Case {
        const char* what;
        DisplayArea usable;
        FrameBorders borders;
        WindowPlacement placed;
    };
    const std::vector<Case> cases = {
        {"a screen with room", {0, 0, 1400, 900}, {}, {40, 20, 1320, 860, 760, 520}},
        {"a 1024 x 700 screen", {0, 0, 1024, 700}, {}, {0, 0, 1024, 700, 760, 520}},
        {"a panel above", {0, 27, 1024, 673}, {}, {0, 27, 1024, 673, 760, 520}},
        {"a framed window", {0, 27, 1024, 673}, {30, 2, 2, 2}, {2, 57, 1020, 641, 760, 520}},
        {"a second display", {1920, 0, 2560, 1440}, {}, {1920 + 620, 290, 1320, 860, 760, 520}},
        {"below the minimum", {0, 0, 640, 480}, {}, {0, 0, 640, 480, 640, 480}},
        {"exactly the first size", {5, 7, 1320, 860}, {}, {5, 7, 1320, 860, 760, 520}},
    };
    auto as_tuple = [](const WindowPlacement& p) {
        return std::tuple{p.x, p.y, p.width, p.height, p.min_width, p.min_height};
    };
    for (const Case& c : cases)
        EXPECT_EQ(as_tuple(first_window_placement(c.usable, c.borders)), as_tuple(c.placed)) << c.what;

    for (const FrameBorders borders : {FrameBorders{}, FrameBorders{37, 3, 5, 4}})
        for (int w = 200; w <= 3000; w += 7)
            for (int h = 200; h <= 3000; h += 11) {
                const DisplayArea usable{-w / 3, 13, w, h};
                const WindowPlacement p = first_window_placement(usable, borders);
                const int room_w = w - borders.left - borders.right, room_h = h - borders.top - borders.bottom;
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", top border " << borders.top);
                // The frame inside the usable area, the window as large as it may be.
                ASSERT_GE(p.x - borders.left, usable.x);
                ASSERT_GE(p.y - borders.top, usable.y);
                ASSERT_LE(p.x + p.width + borders.right, usable.x + w);
                ASSERT_LE(p.y + p.height + borders.bottom, usable.y + h);
                ASSERT_EQ(p.width, std::min(kWindowWidth, room_w));
                ASSERT_EQ(p.height, std::min(kWindowHeight, room_h));
                // Centred: the room left and right differs by a point at most.
                ASSERT_LE(std::abs((p.x - borders.left - usable.x) - (usable.x + w - p.x - p.width - borders.right)), 1);
                ASSERT_LE(std::abs((p.y - borders.top - usable.y) - (usable.y + h - p.y - p.height - borders.bottom)), 1);
                ASSERT_EQ(p.min_width, std::min(kMinimumWidth, p.width));
                ASSERT_EQ(p.min_height, std::min(kMinimumHeight, p.height));
            }
}

struct ScrollCase {
    const char* what;
    PageKeys pressed;
    PageScroll at;
    PageScroll to;
};

PageKeys keys_of(std::string_view names) {
    PageKeys k;
    for (std::size_t i = 0; i < names.size(); ++i) {
        switch (names[i]) {
            case 'U': k.page_up = true; break;
            case 'D': k.page_down = true; break;
            case 'H': k.home = true; break;
            case 'E': k.end = true; break;
            case 'u': k.up = true; break;
            case 'd': k.down = true; break;
            case 'l': k.left = true; break;
            case 'r': k.right = true; break;
            default: ADD_FAILURE() << names;
        }
    }
    return k;
}

TEST(PageKeys, MoveByALineAPageOrToAnEndWithinTheRange) {
    // A page 500 points high in sight, scrolling down to 1600 and not sideways.
    const ScrollRange tall{{0.0f, 1600.0f}, 500.0f};
    const ScrollCase cases[] = {
        {"", keys_of(""), {0, 300}, {0, 300}},
        {"Page Down keeps one line of the last page in sight", keys_of("D"), {0, 300}, {0, 760}},
        {"Page Up", keys_of("U"), {0, 760}, {0, 300}},
        {"Page Up at the top", keys_of("U"), {0, 200}, {0, 0}},
        {"Page Down at the bottom", keys_of("D"), {0, 1500}, {0, 1600}},
        {"Down", keys_of("d"), {0, 300}, {0, 340}},
        {"Up", keys_of("u"), {0, 300}, {0, 260}},
        {"Up at the top", keys_of("u"), {0, 0}, {0, 0}},
        {"Down at the bottom", keys_of("d"), {0, 1600}, {0, 1600}},
        {"Home", keys_of("H"), {0, 900}, {0, 0}},
        {"End", keys_of("E"), {0, 900}, {0, 1600}},
        {"Left and Right where the page does not scroll sideways", keys_of("lr"), {0, 300}, {0, 300}},
        {"Right alone", keys_of("r"), {0, 300}, {0, 300}},
    };
    for (const ScrollCase& c : cases) {
        const PageScroll to = scroll_by_keys(c.at, tall, c.pressed);
        EXPECT_FLOAT_EQ(to.x, c.to.x) << c.what;
        EXPECT_FLOAT_EQ(to.y, c.to.y) << c.what;
    }
}

TEST(PageKeys, SidewaysAndOnPagesThatDoNotScroll) {
    const ScrollRange wide{{100.0f, 0.0f}, 500.0f};
    EXPECT_FLOAT_EQ(scroll_by_keys({0, 0}, wide, keys_of("r")).x, 40.0f);
    EXPECT_FLOAT_EQ(scroll_by_keys({90, 0}, wide, keys_of("r")).x, 100.0f);
    EXPECT_FLOAT_EQ(scroll_by_keys({30, 0}, wide, keys_of("l")).x, 0.0f);
    for (const char* names : {"U", "D", "H", "E", "u", "d"}) {
        const PageScroll to = scroll_by_keys({0, 0}, wide, keys_of(names));
        EXPECT_FLOAT_EQ(to.y, 0.0f) << names;
    }
    // A window lower than a line still moves a line a page.
    const ScrollRange low{{0.0f, 1000.0f}, 30.0f};
    EXPECT_FLOAT_EQ(scroll_by_keys({0, 100}, low, keys_of("D")).y, 140.0f);
}

TEST(HitHighlight, AccentScaledAndRounded) {
    EXPECT_EQ(hit_highlight_channel(255, true), 56);   // 56.1
    EXPECT_EQ(hit_highlight_channel(255, false), 26);  // 25.5 rounds up
    EXPECT_EQ(hit_highlight_channel(0, true), 0);
}

TEST(OutcomeLabel, EveryCodeAndTheFallback) {
    const std::pair<const char*, const char*> cases[] = {
        {"SOLVED", "Answer"},
        {"NO_SOLUTION", "No admissible answer"},
        {"UNRECOGNIZED_FORMAT", "Not understood"},
        {"AMBIGUOUS", "More than one reading"},
        {"OUT_OF_SCOPE", "Outside this model"},
        {"MISSING_INPUT", "A value is missing"},
        {"INVALID_INPUT", "An input cannot be used"},
        {"NEEDS_INPUT", "Not computed"},
        {"INTERNAL_ERROR", "Not computed"},
        {"solved", "Not computed"},
    };
    for (auto [code, label] : cases) EXPECT_EQ(outcome_label(code), label) << code;
}

// A refusal is headed "An input cannot be used" only when it is about one
// input of the form; a refusal of the inputs taken together is not.
TEST(OutcomeLabel, ARefusalNamesOneInputOnlyWhenItIsAboutOne) {
    const std::optional<InputForm> form = prefill_form("zener_regulator");
    ASSERT_TRUE(form);
    const std::pair<const char*, const char*> cases[] = {
        {"Zener diode shunt regulator: without the Zener the load voltage would not reach Vz: the diode is not in "
         "breakdown (no regulation).",
         "These inputs cannot be used"},
        {"Zener diode shunt regulator: without the Zener the load voltage would be exactly Vz: the Zener would carry "
         "no current, at the edge of breakdown (no regulation).",
         "These inputs cannot be used"},
        {"Zener diode shunt regulator: RL must be positive.", "An input cannot be used"},
        {"R: '1e999' is not a finite number.", "An input cannot be used"},
        {"Zener diode shunt regulator: Vzener must be positive.", "These inputs cannot be used"},
    };
    for (auto [message, heading] : cases) EXPECT_EQ(outcome_heading("INVALID_INPUT", message, *form), heading) << message;
    EXPECT_EQ(outcome_heading("SOLVED", "", *form), "Answer");
    EXPECT_EQ(outcome_heading("OUT_OF_SCOPE", "RL must be positive.", *form), "Outside this model");
}

constexpr const char* kOneInput = "An input cannot be used";
constexpr const char* kSeveral = "These inputs cannot be used";

// One value typed into a capability's worked example, refused by the engine
// or the procedure in its own words.
struct TypedRefusal {
    const char* key;
    const char* symbol;
    const char* value;
    const char* unit;  // nullptr keeps the example's unit
    const char* heading;
};

// Every form of refusal about one input gets the one-input heading, as the
// engine and the procedures write it; a refusal that weighs inputs against
// each other does not, even when it starts with an input's name.
TEST(OutcomeLabel, EveryFormOfARefusalAboutOneInput) {
    const TypedRefusal cases[] = {
        {"inverting_amplifier", "Rin", "1,5", nullptr, kOneInput},     // cannot read Rin='1,5 ohm': ...
        {"inverting_amplifier", "Rin", "k10", nullptr, kOneInput},     // cannot read, no number
        {"inverting_amplifier", "Rin", "inf", nullptr, kOneInput},     // Rin: 'inf ohm' is not a finite number
        {"inverting_amplifier", "Rin", "1e999", nullptr, kOneInput},   // beyond the largest double
        {"inverting_amplifier", "Rin", "1e308", "Gohm", kOneInput},    // beyond the doubles in SI units
        {"inverting_amplifier", "Rin", "1e-320", nullptr, kOneInput},  // below the normal doubles
        {"inverting_amplifier", "Rin", "5", "V", kOneInput},           // Rin is a resistance: its unit must be ...
        {"inverting_amplifier", "Rin", "-5", nullptr, kOneInput},      // Inverting amplifier: Rin must be positive
        {"bjt_divider_bias", "beta", "abc", nullptr, kOneInput},       // beta='abc' is not a number
        {"bjt_divider_bias", "beta", "nan", nullptr, kOneInput},       // beta: 'nan' is not a finite number
        {"bjt_divider_bias", "beta", "1e-320", nullptr, kOneInput},    // beta: below the normal doubles
        {"adc_conversion", "bits", "40", nullptr, kOneInput},          // bits: must be at most 32, got 40
        {"adc_conversion", "bits", "0", nullptr, kOneInput},           // bits: must be at least 1, got 0
        {"adc_conversion", "bits", "2.5", nullptr, kOneInput},         // bits: expected a whole number
        {"base_conversion", "base", "7", nullptr, kOneInput},          // base: one of 2, 8, 10, 16; got '7'
        {"base_conversion", "value", "10101010101010101010101010101010101010101010101010101010101010101010101",
         nullptr, kOneInput},                                           // value: allows at most 70 characters
        {"state_space_to_tf", "A", "[[1, 2], [3]]", nullptr, kOneInput},  // A: expected a rectangular matrix
        {"bode_point", "num", "1 2 3 4 5 6 7 8 9 10 11 12 13", nullptr, kOneInput},  // num: allows at most 12
        {"zener_regulator", "RL", "-1", nullptr, kOneInput},          // Zener diode shunt regulator: RL must be ...
        {"series_rlc_impedance", "R", "-1", nullptr, kOneInput},      // ...: R must be zero or positive
        {"mosfet_saturation", "VDS", "0.1", nullptr, kSeveral},        // VDS < VGS - VTH: the transistor is ...
        {"mosfet_saturation", "VGS", "0.1", nullptr, kSeveral},        // VGS does not exceed the threshold voltage
        {"state_space_to_tf", "B", "1 2 3", nullptr, kSeveral},       // A must be n x n and B, C must have ...
        {"zener_regulator", "RL", "1", "ohm", kSeveral},               // without the Zener the load voltage ...
    };
    for (const TypedRefusal& c : cases) {
        std::optional<InputForm> form = prefill_form(c.key);
        ASSERT_TRUE(form) << c.key;
        const auto row = std::find_if(form->rows.begin(), form->rows.end(),
                                      [&](const InputRow& r) { return r.symbol == c.symbol; });
        ASSERT_NE(row, form->rows.end()) << c.key << " " << c.symbol;
        row->value = c.value;
        if (c.unit) row->unit = c.unit;
        const ResultView view = run_compute(*find_model_entry(kModelId), *form).view;
        EXPECT_EQ(view.outcome, "INVALID_INPUT") << c.key << " " << c.symbol << "=" << c.value << ": " << view.message;
        EXPECT_EQ(outcome_heading(view.outcome, view.message, *form), c.heading)
            << c.key << " " << c.symbol << "=" << c.value << ": " << view.message;
    }
}

// The engine's forms that no form of this model can reach: an input the
// capability does not have, a formula's refusals, a kind the model lacks.
TEST(OutcomeLabel, TheEnginesOtherFormsAboutOneInput) {
    const std::optional<InputForm> amplifier = prefill_form("inverting_amplifier");
    const std::optional<InputForm> poles = prefill_form("closed_loop_poles");
    ASSERT_TRUE(amplifier && poles);
    const std::tuple<const InputForm*, const char*, const char*> cases[] = {
        {&*amplifier, "'Rx' is not an input of inverting_amplifier. It takes: Rin (input resistance), Rf (feedback "
                      "resistance), Vin (input voltage).",
         kOneInput},
        {&*amplifier, "Rin: an integer input is not supported by this build.", kOneInput},
        {&*amplifier, "Rin cannot be read: its kind 'resistivity' is not a quantity kind of this model.", kOneInput},
        {&*amplifier, "Rin is given as an input and asked for as the target.", kOneInput},
        {&*amplifier, "Inverting amplifier: the input resistance (Rin) must be positive, but it was given as -3 ohm. "
                      "Check this input.",
         kOneInput},
        {&*amplifier, "Inverting amplifier: Rin = -3 violates 'positive'.", kOneInput},
        {&*amplifier, "Inverting amplifier: Rin is a resistance: its unit must be like ohm, not 'Hz', which is a unit "
                      "of frequency.",
         kOneInput},
        {&*poles, "Closed-loop poles: the gain K must be finite.", kOneInput},
        {&*amplifier, "Inverting amplifier: with these inputs, the input voltage (Vin) would come out as -3 V, which "
                      "is impossible: it must be positive. These inputs cannot all hold at once: check each value "
                      "and its unit.",
         kSeveral},
        {&*amplifier, "Inverting amplifier: the condition Rin > 0 does not hold for these inputs.", kSeveral},
        {&*amplifier, "Inverting amplifier: Rf and Rin must be positive.", kSeveral},
    };
    for (const auto& [form, message, heading] : cases)
        EXPECT_EQ(outcome_heading("INVALID_INPUT", message, *form), heading) << message;
}

// The form says it holds the worked example only while it does.
TEST(FormHelp, TheWorkedExampleIsNamedOnlyWhileTheFormHoldsIt) {
    std::optional<InputForm> form = prefill_form("inductor_energy");
    ASSERT_TRUE(form);
    EXPECT_NE(form_help(*form).find("prefilled with a worked example"), std::string::npos);
    form->rows[0].value = "80";  // as a question fills it
    EXPECT_EQ(form_help(*form), "Fill in the inputs, then press Compute.");
    form->rows[0].value = form->rows[0].example_value;
    EXPECT_NE(form_help(*form).find("prefilled with a worked example"), std::string::npos);
    form->rows[0].unit = form->rows[0].example_unit == "H" ? "mH" : "H";
    EXPECT_EQ(form_help(*form).find("prefilled"), std::string::npos);
}

TEST(ElapsedText, DecimalsByMagnitude) {
    EXPECT_EQ(elapsed_text(0.004), "0.00 ms");
    EXPECT_EQ(elapsed_text(0.42), "0.42 ms");
    EXPECT_EQ(elapsed_text(12.34), "12.3 ms");
    EXPECT_EQ(elapsed_text(99.96), "100.0 ms");
    EXPECT_EQ(elapsed_text(100.0), "100 ms");
    EXPECT_EQ(elapsed_text(250.4), "250 ms");
}

TEST(ClippedDisplay, CountsCharactersNotBytes) {
    const std::string exact(1500, '7');
    EXPECT_EQ(clipped_display(exact), exact);
    const std::string longer(1501, '7');
    EXPECT_EQ(clipped_display(longer), exact + " \u2026");
    std::string greek;
    for (int i = 0; i < 1501; ++i) greek += "\u03a9";
    const std::string clipped = clipped_display(greek);
    EXPECT_EQ(clipped.size(), 1500u * 2 + 4);
}

TEST(CopyText, DigitsAndUnitOnly) {
    const ResultRow plain{"gain", "", "-4.7", "-4.7000000000000002", ""};
    EXPECT_EQ(copy_text(plain), "-4.7000000000000002");
    const ResultRow with_unit{"gain", "", "-4.7", "-4.7000000000000002", "V"};
    EXPECT_EQ(copy_text(with_unit), "-4.7000000000000002 V");
}

TEST(GroupThousands, CommasEveryThreeDigits) {
    EXPECT_EQ(group_thousands(0), "0");
    EXPECT_EQ(group_thousands(64), "64");
    EXPECT_EQ(group_thousands(999), "999");
    EXPECT_EQ(group_thousands(3438), "3,438");
    EXPECT_EQ(group_thousands(1234567), "1,234,567");
}

InputRow row(std::string symbol, bool required, std::string type = "number", std::string kind_unit = "V") {
    InputRow r;
    r.symbol = symbol;
    r.meaning = "meaning " + symbol;
    r.required = required;
    r.input_type = vo::input_type_of(type);
    r.kind_unit = kind_unit;
    return r;
}

TEST(Form, TheTargetRowIsHidden) {
    InputForm form;
    form.rows = {row("a", true), row("b", true), row("c", true)};
    EXPECT_EQ(visible_rows(form), (std::vector<std::size_t>{0, 1, 2}));
    form.target = "b";
    EXPECT_EQ(visible_rows(form), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(target_shown_text(form), "b \u2014 meaning b");
    form.target = "zz";
    EXPECT_EQ(target_shown_text(form), "zz");
    form.target = "";
    EXPECT_EQ(target_shown_text(form), "");
}

TEST(Form, UnitBoxesAndHints) {
    EXPECT_TRUE(takes_unit(row("a", true, "number", "V")));
    EXPECT_FALSE(takes_unit(row("a", true, "number", "1")));
    EXPECT_FALSE(takes_unit(row("a", true, "number", "")));
    EXPECT_EQ(value_hint(row("v", true, "vector")), "e.g. 1, 2, 3");
    EXPECT_EQ(value_hint(row("m", false, "matrix")), "e.g. [[1, 2], [3, 4]]");
    EXPECT_EQ(value_hint(row("n", true)), "");
    EXPECT_EQ(value_hint(row("n", false)), "leave empty for the default");
    EXPECT_EQ(input_caption(row("n", false)), "meaning n (optional)");
}

TEST(Form, ChoiceShownText) {
    InputRow r = row("mode", true, "choice");
    EXPECT_EQ(choice_shown_text(r), "\u2014 choose \u2014");
    r.required = false;
    EXPECT_EQ(choice_shown_text(r), "\u2014 default \u2014");
    r.value = "not-a-choice";
    EXPECT_EQ(choice_shown_text(r), "not-a-choice");
}

TEST(CountLines, TheStoredModelsCountLines) {
    const Catalogue& cat = catalogue();
    ASSERT_EQ(cat.size(), 1u);
    EXPECT_EQ(about_size_line(cat).rfind("64 capabilities in 7 topics (model version 1.0.3).", 0), 0u);
    EXPECT_EQ(model_count_line(cat[0]), "64 capabilities in 7 topics \u00b7 version 1.0.3");
    EXPECT_EQ(overview_link_text(cat[0]), "Overview \u00b7 64 capabilities");
    EXPECT_EQ(header_model_line(cat, "electrical_engineering", "Operational amplifiers"),
              "ELECTRICAL ENGINEERING \u00b7 OPERATIONAL AMPLIFIERS");
    EXPECT_EQ(header_model_line(cat, "other_model", "x"), "OTHER_MODEL \u00b7 X");
}

TEST(CountLines, ManyModelsAndNone) {
    Catalogue many(39);
    many[0].topics.resize(1);
    many[0].topics[0].caps.resize(3438);
    EXPECT_EQ(about_size_line(many), "39 models, 3,438 capabilities.");
    EXPECT_EQ(about_size_line({}), "0 models, 0 capabilities.");
}

TEST(NoFigureLabel, OnlyAfterASolvedResultHasArrived) {
    ResultView solved;
    solved.solved = true;
    ResultView failed;
    EXPECT_TRUE(shows_no_figure_label(false, &solved, false));
    EXPECT_FALSE(shows_no_figure_label(false, &solved, true));
    EXPECT_FALSE(shows_no_figure_label(true, &solved, false));
    EXPECT_FALSE(shows_no_figure_label(false, &failed, false));
    EXPECT_FALSE(shows_no_figure_label(false, nullptr, false));
}

// ---------------------------------------------------------------- wrapping

// One unit per character (not per byte).
float chars(std::string_view t) {
    float n = 0.0f;
    for (char c : t)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) n += 1.0f;
    return n;
}

struct WrapCase {
    const char* text;
    float width;
    std::vector<std::string_view> lines;
};

TEST(WrapText, BreaksOnlyAtBlanks) {
    const WrapCase cases[] = {
        {"percent_overshoot = 16.3034", 20.0f, {"percent_overshoot =", "16.3034"}},
        {"percent_overshoot = 16.3034", 27.0f, {"percent_overshoot = 16.3034"}},
        {"a 5.138 V drop", 6.0f, {"a", "5.138", "V drop"}},
        {"ab   cd", 3.0f, {"ab", "cd"}},             // the blanks at a break go
        {"  ab cd", 5.0f, {"  ab", "cd"}},            // leading blanks stay
        {"ab cd  ", 9.0f, {"ab cd  "}},               // and trailing ones
        {"ab\ncd", 0.0f, {"ab", "cd"}},               // a line feed always breaks
        {"ab\n\ncd", 10.0f, {"ab", "", "cd"}},
        {"a b c", 0.0f, {"a b c"}},                   // no width: no wrapping
        {"abcdefghij", 4.0f, {"abcd", "efgh", "ij"}},  // only a word wider than a line is cut
        {"x abcdefghij y", 4.0f, {"x", "abcd", "efgh", "ij y"}},
        {"\u00b5\u00b5\u00b5\u00b5", 3.0f, {"\u00b5\u00b5\u00b5", "\u00b5"}},  // between whole characters
        {"", 5.0f, {""}},
        {"one", 0.5f, {"o", "n", "e"}},  // at least a character a line
    };
    for (const WrapCase& c : cases) EXPECT_EQ(wrap_text(c.text, c.width, chars), c.lines) << c.text << " @" << c.width;
}

// The plain greedy filling of lines, word by word, as an independent peer.
std::vector<std::string> greedy_lines(const std::vector<std::string>& words, std::size_t width) {
    std::vector<std::string> lines{""};
    for (std::string word : words) {
        std::string& cur = lines.back();
        if (!cur.empty() && cur.size() + 1 + word.size() <= width) {
            cur += " " + word;
            continue;
        }
        if (!cur.empty()) lines.emplace_back();
        // Only a word longer than a line is cut, a line's width at a time.
        while (word.size() > width) {
            lines.back() = word.substr(0, width);
            lines.emplace_back();
            word = word.substr(width);
        }
        lines.back() = word;
    }
    return lines;
}

TEST(WrapText, SameAsGreedyFillingOverWidthsAndTexts) {
    const std::vector<std::string> vocabulary = {"16.3034", "5.138", "-0.25", "1e-07", "V", "mA", "the",
                                                 "percent_overshoot", "=", "resistance", "[1,", "2]", "0.000123456"};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int text_no = 0; text_no < 300; ++text_no) {
        std::vector<std::string> words;
        std::string text;
        const std::size_t n = 1 + next() % 14;
        for (std::size_t i = 0; i < n; ++i) {
            words.push_back(vocabulary[next() % vocabulary.size()]);
            text += (i ? " " : "") + words.back();
        }
        for (std::size_t width = 1; width <= 45; ++width) {
            const std::vector<std::string_view> got = wrap_text(text, static_cast<float>(width), chars);
            const std::vector<std::string> want = greedy_lines(words, width);
            ASSERT_EQ(std::vector<std::string>(got.begin(), got.end()), want) << text << " @" << width;
            // A word that fits a line is never split.
            for (const std::string& w : words) {
                if (w.size() > width) continue;
                const bool whole = std::any_of(got.begin(), got.end(), [&](std::string_view line) {
                    return (" " + std::string(line) + " ").find(" " + w + " ") != std::string::npos;
                });
                EXPECT_TRUE(whole) << w << " in " << text << " @" << width;
            }
        }
    }
}

TEST(WrapText, ProportionalWidthsFillEachLineAsFarAsItGoes) {
    // Narrow points and ones, wide letters, as a proportional face has them.
    const auto width_of = [](std::string_view t) {
        float w = 0.0f;
        for (char c : t) w += c == '.' || c == '1' ? 3.5f : c == ' ' ? 4.0f : c >= 'a' && c <= 'z' ? 8.25f : 7.0f;
        return w;
    };
    const std::string text = "the diode current is 5.138 mA at 0.69249 V and 11.1 mW in the 2.2 kohm resistor";
    for (float width = 70.0f; width <= 700.0f; width += 0.5f) {  // past the widest word
        const std::vector<std::string_view> lines = wrap_text(text, width, width_of);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(width_of(lines[i]), width) << lines[i] << " @" << width;
            EXPECT_FALSE(lines[i].starts_with(' ') || lines[i].ends_with(' ')) << lines[i];
            if (i > 0) {
                // The next line's first word did not fit after the last line.
                const std::string_view first = lines[i].substr(0, lines[i].find(' '));
                EXPECT_GT(width_of(std::string(lines[i - 1]) + " " + std::string(first)), width) << width;
            }
            joined += (i ? " " : "") + std::string(lines[i]);
        }
        EXPECT_EQ(joined, text) << width;
    }
}

TEST(WrapRuns, RunsShareLinesAndAWordOfTwoRunsStaysWhole) {
    const auto mono = [](std::string_view t) { return 10.0f * static_cast<float>(t.size()); };
    const auto bold = [](std::string_view t) { return 12.0f * static_cast<float>(t.size()); };
    // name, " = ", value: the value goes whole to the next line.
    const std::vector<TextRun> row = {{"percent_overshoot", mono}, {" = ", mono}, {"16.3034", bold}};
    const auto text_of = [](const WrappedLine& line) {
        std::string text;
        for (const PlacedText& piece : line) text += piece.text;
        return text;
    };
    const std::vector<WrappedLine> lines = wrap_runs(row, 200.0f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(text_of(lines[0]), "percent_overshoot =");
    EXPECT_EQ(lines[0].back().run, 1u);
    EXPECT_FLOAT_EQ(lines[0].back().x, 180.0f);
    ASSERT_EQ(lines[1].size(), 1u);
    EXPECT_EQ(lines[1][0].run, 2u);
    EXPECT_EQ(lines[1][0].text, "16.3034");
    EXPECT_FLOAT_EQ(lines[1][0].x, 0.0f);
    // Wide enough, all on one line, each run after the one before.
    const std::vector<WrappedLine> one = wrap_runs(row, 284.0f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].back().x, 200.0f);
    // "ab" and "cd" touch: one word.
    const std::vector<WrappedLine> touching = wrap_runs({{"x ab", chars}, {"cd y", chars}}, 5.0f);
    ASSERT_EQ(touching.size(), 3u);
    ASSERT_EQ(touching[1].size(), 2u);
    EXPECT_EQ(touching[1][0].text, "ab");
    EXPECT_EQ(touching[1][1].text, "cd");
    EXPECT_EQ(touching[1][1].run, 1u);
    EXPECT_FLOAT_EQ(touching[1][1].x, 2.0f);
    EXPECT_EQ(text_of(touching[0]), "x");
    EXPECT_EQ(text_of(touching[2]), "y");
}

}  // namespace
}  // namespace tembro
