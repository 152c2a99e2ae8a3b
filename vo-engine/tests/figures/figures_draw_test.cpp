// The figure drawing kit: document frame, escaping, label texts, letter case,
// axes, legend, curve paths, the two charts and the Boolean text scanners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "figures_draw.h"

namespace vo::figures {
namespace {

std::size_t count_of(const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// The numbers at the '#'s of the first place in text that pattern spells out,
// where a '#' stands for a run of digits and points; empty where none is.
// (A plain search: std::regex, inlined here, draws false uninitialised-use
// warnings from g++ 12 at -O1.)
std::vector<double> numbers_at(std::string_view text, std::string_view pattern) {
    constexpr auto npos = std::string_view::npos;
    std::vector<std::string_view> pieces;  // the texts around the '#'s
    for (std::size_t from = 0;;) {
        const std::size_t gap = pattern.find('#', from);
        pieces.push_back(pattern.substr(from, gap == npos ? npos : gap - from));
        if (gap == npos) break;
        from = gap + 1;
    }
    for (std::size_t at = text.find(pieces[0]); at != npos; at = text.find(pieces[0], at + 1)) {
        std::vector<double> numbers;
        std::size_t t = at + pieces[0].size();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::size_t end = std::min(text.find_first_not_of("0123456789.", t), text.size());
            if (end == t || !text.substr(end).starts_with(pieces[i])) break;
            numbers.push_back(std::stod(std::string(text.substr(t, end - t))));
            t = end + pieces[i].size();
        }
        if (numbers.size() == pieces.size() - 1) return numbers;
    }
    return {};
}

// ---------------------------------------------------------------- document

// The style sheet as a framed figure carries it.
std::string framed_style_sheet() {
    std::vector<Figure> list;
    svg_frame("", "k", list, FigureContent{"", "", ""});
    const std::string& svg = list.at(0).svg;
    const std::size_t from = svg.find("<style>") + std::string_view("<style>").size();
    return svg.substr(from, svg.find("</style>") - from);
}

TEST(FigureDocument, StyleSheetIsOneLineOfFixedLength) {
    const std::string sheet = framed_style_sheet();
    EXPECT_EQ(sheet.size(), 1230u);
    EXPECT_EQ(sheet.find('\n'), std::string::npos);
}

TEST(FigureDocument, EscapesTheFourMarkupCharacters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
        {"it's", "it's"},
        {"&lt;", "&amp;lt;"},
        {"x > y", "x &gt; y"},
        {"Ωμ", "Ωμ"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(FigureDocument, IdsFollowBaseNameAndPosition) {
    std::vector<Figure> list;
    svg_frame("", "wye-to-delta", list, FigureContent{"one", "", "c"});
    svg_frame("", "wye-to-delta", list, FigureContent{"two", "<g clip-path=\"url(#CLIPID)\"/><clipPath id=\"CLIPID\"/>", "c"});
    ASSERT_EQ(list.size(), 2u);
    const Figure& f = list[1];
    EXPECT_EQ(f.slug, "wye-to-delta-live-2");
    EXPECT_NE(f.svg.find("aria-labelledby=\"vor-wye-to-delta-2-t\""), std::string::npos);
    EXPECT_NE(f.svg.find("aria-describedby=\"vor-wye-to-delta-2-d\""), std::string::npos);
    EXPECT_EQ(count_of(f.svg, "vor-wye-to-delta-2-k"), 2u);
    EXPECT_EQ(count_of(f.svg, "CLIPID"), 0u);
}

// A capability key from a pack may hold anything; the ids made from it stand
// in attributes and url(#...) references, so they keep to a safe alphabet.
TEST(FigureDocument, IdsFromAHostileKeyStayInsideTheirAttributes) {
    for (const char* key : {"k\"<&\x01-1", "a b)c'd", "\xce\xa9/\\", "\"/><script>x</script>"}) {
        std::vector<Figure> list;
        svg_frame("", key, list, FigureContent{"t", "<g clip-path=\"url(#CLIPID)\"/>", "c"});
        ASSERT_EQ(list.size(), 1u);
        const std::string& svg = list[0].svg;
        std::size_t at = 0;
        std::size_t ids = 0;
        while ((at = svg.find("vor-", at)) != std::string::npos) {
            const std::size_t end = svg.find_first_of("\")", at);
            ASSERT_NE(end, std::string::npos) << key;
            const std::string id = svg.substr(at, end - at);
            EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
                      std::string::npos)
                << key << ": " << id;
            ++ids;
            at = end;
        }
        EXPECT_EQ(ids, 5u) << key;  // labelledby, describedby, title, desc, clip-path
        // Nothing of the key reaches the document unescaped.
        EXPECT_EQ(svg.find("<script"), std::string::npos) << key;
        EXPECT_EQ(svg.find('\x01'), std::string::npos) << key;
    }
}

TEST(FigureDocument, WholeDocumentOfAWorkedFigure) {
    std::vector<Figure> list;
    svg_frame(" Your inputs: R = 5.", "voltage-divider", list,
              FigureContent{"A < B & \"C\"", "<rect/>", "Caption 'q'."});
    ASSERT_EQ(list.size(), 1u);
    const std::string expected =
        "<svg class=\"vop\" viewBox=\"0 0 520 340\" role=\"img\" aria-labelledby=\"vor-voltage-divider-1-t\" "
        "aria-describedby=\"vor-voltage-divider-1-d\" xmlns=\"http://www.w3.org/2000/svg\" "
        "font-family=\"system-ui, sans-serif\" font-size=\"12\" width=\"520\" height=\"340\"><style>" +
        framed_style_sheet() +
        "</style><title id=\"vor-voltage-divider-1-t\">A &lt; B &amp; &quot;C&quot;</title>"
        "<desc id=\"vor-voltage-divider-1-d\">Caption 'q'. Your inputs: R = 5.</desc><rect/></svg>";
    EXPECT_EQ(list[0].svg, expected);
    EXPECT_EQ(list[0].title, "A < B & \"C\"");
    EXPECT_EQ(list[0].caption, "Caption 'q'. Your inputs: R = 5.");
}

TEST(FigureDocument, ListStopsAtFourAndAbsentContentIsIgnored) {
    std::vector<Figure> list;
    svg_frame("", "k", list, std::nullopt);
    EXPECT_TRUE(list.empty());
    for (int i = 0; i < 5; ++i) svg_frame("", "k", list, FigureContent{std::to_string(i), "", ""});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].title, "3");
}

TEST(FigureDocument, EmptyTitleAndCaptionStillHaveElements) {
    std::vector<Figure> list;
    svg_frame("", "k", list, FigureContent{"", "", ""});
    EXPECT_NE(list[0].svg.find("<title id=\"vor-k-1-t\"></title><desc id=\"vor-k-1-d\"></desc>"), std::string::npos);
}

TEST(FigureDocument, CoordinatesHaveOneCorrectlyRoundedDecimal) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{300, "300.0"}, {96.04, "96.0"}, {12.25, "12.2"}, {12.35, "12.3"}, {-0.04, "-0.0"}, {-7.26, "-7.3"}};
    for (const auto& c : cases) EXPECT_EQ(coord(c.v), c.text) << c.v;
}

// ---------------------------------------------------------------- labels

TEST(LabelText, ValueLabels) {
    EXPECT_EQ(value_label_text(Json::boolean(true)), "yes");
    EXPECT_EQ(value_label_text(Json::boolean(false)), "no");
    EXPECT_EQ(value_label_text(Json::string(std::string(48, 'a'))), std::string(48, 'a'));
    EXPECT_EQ(value_label_text(Json::string(std::string(49, 'a'))), std::nullopt);
    EXPECT_EQ(value_label_text(Json::string("")), std::nullopt);
    EXPECT_EQ(value_label_text(Json::number(std::int64_t{3})), std::nullopt);
    EXPECT_EQ(value_label_text(Json::null()), std::nullopt);
    EXPECT_EQ(value_label_text(Json::array()), std::nullopt);
    EXPECT_EQ(value_label_text(Json::object()), std::nullopt);
}

TEST(LabelText, InputValuesReadBackAsTyped) {
    EXPECT_EQ(input_value_text(InputValue::integer(-7)), "-7");
    EXPECT_EQ(input_value_text(InputValue::floating(0.5)), "0.5");
    EXPECT_EQ(input_value_text(InputValue::json(Json::boolean(false))), "false");
    EXPECT_EQ(input_value_text(InputValue::json(Json::number(std::int64_t{2}))), std::nullopt);
    EXPECT_EQ(input_value_text(InputValue::text("  5 V ")), "  5 V ");
}

TEST(LabelText, FiniteNumbersAndReferences) {
    EXPECT_EQ(finite_numbers({}), std::vector<double>{});
    EXPECT_EQ(finite_numbers({Json::number(1.0), Json::string("x")}), std::nullopt);
    EXPECT_EQ(finite_numbers({Json::number(std::string("1e400"))}), std::nullopt);
    const std::vector<OutputRecord> outs = {
        {"a", "", "", Json::string("s")},
        {"a", "", "", Json::number(2.0)},
        {"v", "", "", Json::array({Json::number(std::int64_t{4}), Json::number(std::int64_t{9}), Json::string("x")})},
    };
    // Only the first output of a name is looked at.
    EXPECT_EQ(output_ref_is_finite_number(outs, {"a", std::nullopt}), std::nullopt);
    EXPECT_EQ(output_ref_is_finite_number(outs, {"v", 1}), 9.0);
    EXPECT_EQ(output_ref_is_finite_number(outs, {"v", 2}), std::nullopt);
    EXPECT_EQ(output_ref_is_finite_number(outs, {"v", 3}), std::nullopt);
}

TEST(LabelText, TruncateCountsCharacters) {
    const struct {
        const char* in;
        std::size_t limit;
        const char* out;
    } cases[] = {
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abcdefg..."},
        {"abcdef ghij", 10, "abcdef..."},
        {"αβγδεζηθικλ", 8, "αβγδε..."},
        {"abcd", 3, "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_label(c.in, c.limit), c.out) << c.in;
    EXPECT_EQ(truncate_label_front("abcdef", 4), "..ef");
    EXPECT_EQ(truncate_label_front("abc", 4), "abc");
}

TEST(LetterCase, CapitalizeLowercaseAndStrip) {
    EXPECT_EQ(capitalize_first("straße"), "Straße");
    EXPECT_EQ(capitalize_first("ßig"), "SSig");
    EXPECT_EQ(capitalize_first("2 volts"), "2 volts");
    EXPECT_EQ(capitalize_first(""), "");
    const struct {
        const char* in;
        const char* out;
    } lower[] = {
        {"Voltage across R2", "voltage across R2"}, {"RMS current", "RMS current"}, {"R2 value", "R2 value"},
        {"R", "R"}, {"voltage", "voltage"}, {"Total Power", "total Power"}, {"  ", "  "}, {"Éclat", "éclat"},
    };
    for (const auto& c : lower) EXPECT_EQ(lowercase_first_word(c.in), c.out) << c.in;
    const struct {
        const char* in;
        const char* out;
    } strip[] = {
        {"power (W)", "power"}, {"a (b) c", "a (b) c"}, {"f(x)", "f(x)"}, {"a (b", "a (b"}, {" (x)", ""},
        {"a (b) (c)", "a (b)"},
    };
    for (const auto& c : strip) EXPECT_EQ(strip_paren_suffix(c.in), c.out) << c.in;
}

TEST(LetterCase, OutputAxisTitles) {
    const std::vector<OutputRecord> outs = {
        {"V", "V", "output voltage", Json::number(1.0)},
        {"k", "1", "gain", Json::number(1.0)},
        {"n", "", "", Json::number(1.0)},
        {"L", "V", std::string(60, 'm'), Json::array()},
    };
    EXPECT_EQ(output_axis_title(outs, {"V", std::nullopt}), "Output voltage (V)");
    EXPECT_EQ(output_axis_title(outs, {"k", std::nullopt}), "Gain");
    EXPECT_EQ(output_axis_title(outs, {"n", std::nullopt}), "N");
    EXPECT_EQ(output_axis_title(outs, {"zz", std::nullopt}), "Zz");
    EXPECT_EQ(output_axis_title(outs, {"V", 0}), "Output voltage, entry 1 (V)");
    EXPECT_EQ(output_axis_title(outs, {"L", std::nullopt}), std::string("M").append(44, 'm').append("... (V)"));
}

// A title writes its unit once: a meaning that names it after "in" keeps it
// there, and the subject of a caption leaves the unit out.
TEST(LetterCase, TitlesWriteTheirUnitOnce) {
    const struct {
        const char* title;
        const char* unit;
        const char* titled;
    } cases[] = {
        {"Real (active) power in W", "W", "Real (active) power in W"},
        {"Reactive power in var (positive: inductive)", "var", "Reactive power in var (positive: inductive)"},
        {"Reactive power the capacitor supplies, in var", "var", "Reactive power the capacitor supplies, in var"},
        {"Angular frequency in rad/s", "rad/s", "Angular frequency in rad/s"},
        {"Output voltage", "V", "Output voltage (V)"},
        {"Current in Amps", "A", "Current in Amps (A)"},     // "in A" must be the whole unit
        {"Time in seconds", "s", "Time in seconds (s)"},
        {"Gain in dB", "1", "Gain in dB"},
        {"Gain", "", "Gain"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_unit(c.title, c.unit), c.titled) << c.title;
    const std::vector<OutputRecord> outs = {
        {"P", "W", "real (active) power in W", Json::number(1.0)},
        {"Q", "var", "reactive power in var (positive: inductive)", Json::number(1.0)},
        {"pf", "", "power factor (lagging)", Json::number(1.0)},
    };
    EXPECT_EQ(output_axis_title(outs, {"P", std::nullopt}), "Real (active) power in W");
    EXPECT_EQ(output_subject(outs, {"P", std::nullopt}), "Real (active) power in W");
    EXPECT_EQ(output_subject(outs, {"Q", std::nullopt}), "Reactive power in var (positive: inductive)");
    EXPECT_EQ(output_subject(outs, {"pf", std::nullopt}), "Power factor");
}

TEST(LetterCase, ComputedPhrases) {
    EXPECT_EQ(computed_phrase("the total resistance"), "The total resistance, as computed");
    EXPECT_EQ(computed_phrase("Total resistance"), "The computed total resistance");
    EXPECT_EQ(computed_phrase("Thevenin voltage"), "The computed thevenin voltage");
    EXPECT_EQ(computed_phrase("there"), "The computed there");
    EXPECT_EQ(computed_phrase(std::string(80, 'a')), "The computed " + std::string(67, 'a') + "...");
    const std::vector<OutputRecord> outs = {{"x", "", "", Json::boolean(true)}, {"y", "", "", Json::number(1.0)}};
    EXPECT_EQ(output_label_by_name(outs, "x"), "x");
    EXPECT_EQ(output_label_by_name(outs, "q"), "q");
    EXPECT_EQ(output_value_label_by_name(outs, std::string("x")), "yes");
    EXPECT_EQ(output_value_label_by_name(outs, std::string("y")), std::nullopt);
    EXPECT_EQ(output_value_label_by_name(outs, std::nullopt), std::nullopt);
}

// ---------------------------------------------------------------- plot kit

TEST(PlotKit, LinearTicks) {
    const struct {
        double lo, hi;
        std::vector<double> ticks;
    } cases[] = {
        {0, 10, {0, 2, 4, 6, 8, 10}},
        {0, 1, {0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}},
        {-1, 1, {-1, -0.5, 0, 0.5, 1}},
        {3, 3, {3}},
    };
    for (const auto& c : cases) {
        const auto ticks = axis_ticks(x_axis(c.lo, c.hi, false));
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_DOUBLE_EQ(ticks[i], c.ticks[i]);
    }
    // A tick within a billionth of a step from zero is exactly zero.
    const auto noisy = axis_ticks(x_axis(-0.30000000000000004, 0.7, false));
    EXPECT_TRUE(std::find(noisy.begin(), noisy.end(), 0.0) != noisy.end());
}

TEST(PlotKit, LogTicks) {
    EXPECT_EQ(axis_ticks(x_axis(1, 1000, true)), (std::vector<double>{1, 10, 100, 1000}));
    EXPECT_EQ(axis_ticks(x_axis(1e-3, 1e9, true)), (std::vector<double>{0.001, 1, 1000, 1e6, 1e9}));
    EXPECT_EQ(axis_ticks(x_axis(2, 8, true)), (std::vector<double>{4}));
    std::string out;
    const PlotAxis wide = y_axis(1e-3, 1e9, true);
    draw_axes(out, nullptr, &wide, "", "", "");
    for (const char* label : {">0.001<", ">1<", ">1000<", ">1e+06<", ">1e+09<"})
        EXPECT_NE(out.find(label), std::string::npos) << label;
}

// Values near the largest double keep every axis end and coordinate finite:
// a margin past the largest double is held at it, and a span wider than it
// is mapped in halves.
TEST(PlotKit, RangesNearTheLargestDoubleStayFinite) {
    const double big = 1.7e308;
    const struct {
        double lo, hi;
    } cases[] = {{0, big}, {-big, 0}, {-big, big}, {big, big}, {1, big}, {-kLargestDouble, kLargestDouble}};
    for (const auto& c : cases) {
        const auto [lo, hi] = padded_range(c.lo, c.hi, kAxisMargin);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && lo < hi) << c.lo << ".." << c.hi;
        const PlotAxis axis = y_axis(lo, hi, false);
        for (const double v : {c.lo, c.hi, 0.0, lo, hi}) EXPECT_TRUE(std::isfinite(axis.map(v))) << v;
        EXPECT_DOUBLE_EQ(axis.map(lo), kPlotBottom);
        EXPECT_DOUBLE_EQ(axis.map(hi), kPlotTop);
        for (const double t : axis_ticks(axis)) EXPECT_TRUE(std::isfinite(axis.map(t))) << t;
    }
    // Ordinary ranges are padded as ever: a single value opens by a tenth of it.
    EXPECT_EQ(padded_range(0, 10, kAxisMargin), (std::pair{-0.6, 10.6}));
    EXPECT_EQ(padded_range(5, 5, 0.0), (std::pair{4.5, 5.5}));
    EXPECT_EQ(padded_range(0, 0, 0.0), (std::pair{-1.0, 1.0}));
    const auto [log_lo, log_hi] = log_padded_range(1e300, big);
    EXPECT_EQ(log_hi, kLargestDouble);
    EXPECT_DOUBLE_EQ(log_lo, 1e300 / kLogMargin);
}

// A logarithmic axis up to the largest double has its decades up to 1e308,
// found without counting through exponents far past it.
TEST(PlotKit, LogTicksUpToTheLargestDouble) {
    const auto ticks = axis_ticks(x_axis(1e-300, kLargestDouble, true));
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.front(), 1e-300);
    for (const double t : ticks) EXPECT_TRUE(std::isfinite(t) && t > 0) << t;
    // An end that is infinite gives ticks at once; they are not drawn.
    const PlotAxis endless = x_axis(1, std::numeric_limits<double>::infinity(), true);
    std::string out;
    draw_axes(out, &endless, nullptr, "", "", "");
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.find("inf"), std::string::npos);
}

TEST(PlotKit, AxesTitlesAndNote) {
    std::string out;
    const PlotAxis x = x_axis(0, 10, false), y = y_axis(0, 10, false);
    draw_axes(out, &x, &y, std::string(70, 'x'), "Voltage", "V = 5 V");
    EXPECT_NE(out.find("<line class=\"vop-g\" x1=\"96.0\" y1=\"44\" x2=\"96.0\" y2=\"278\"/><text class=\"vop-t\" x=\"96.0\" y=\"298\" text-anchor=\"middle\">0</text>"), std::string::npos);
    // A y tick's label sits 5 units below its grid line, right-aligned at x 90.
    EXPECT_NE(out.find("<line class=\"vop-g\" x1=\"96\" y1=\"278.0\" x2=\"504\" y2=\"278.0\"/><text class=\"vop-t\" x=\"90\" y=\"283.0\" text-anchor=\"end\">0</text>"), std::string::npos);
    EXPECT_NE(out.find("<rect class=\"vop-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"), std::string::npos);
    EXPECT_NE(out.find(std::string(">").append(59, 'x').append("...</text>")), std::string::npos);
    EXPECT_NE(out.find("<text class=\"vop-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">Voltage</text>"), std::string::npos);
    EXPECT_NE(out.find("<text class=\"vop-mt\" x=\"96\" y=\"20\">V = 5 V</text>"), std::string::npos);
    std::string bare;
    draw_axes(bare, nullptr, nullptr, "", "", "");
    EXPECT_EQ(bare, "<rect class=\"vop-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>");
}

// A text element of the kit's output: its x, its font size and its text.
struct PlacedText {
    double x = 0;
    double size = 0;
    std::string text;
};

// The text elements whose opening tag holds `marker`, in order; the size is
// the element's own font-size or `size`.
std::vector<PlacedText> texts_with(const std::string& out, std::string_view marker, double size) {
    std::vector<PlacedText> found;
    for (std::size_t at = out.find("<text "); at != std::string::npos; at = out.find("<text ", at + 1)) {
        const std::size_t close = out.find('>', at), end = out.find("</text>", at);
        const std::string tag = out.substr(at, close - at);
        if (tag.find(marker) == std::string::npos) continue;
        PlacedText t{0, size, out.substr(close + 1, end - close - 1)};
        if (const std::size_t x = tag.find(" x=\""); x != std::string::npos) t.x = std::stod(tag.substr(x + 4));
        if (const std::size_t f = tag.find("font-size=\""); f != std::string::npos) t.size = std::stod(tag.substr(f + 11));
        found.push_back(std::move(t));
    }
    return found;
}

// Monospace characters advance 0.6 em.
double mono_extent(const PlacedText& t) { return 0.6 * t.size * static_cast<double>(char_count(t.text)); }

TEST(PlotKit, NoteStaysInsideThePictureAtEveryLength) {
    for (std::size_t n = 1; n <= 90; ++n) {
        std::string note;
        for (std::size_t i = 0; i < n; ++i) note += i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
        std::string out;
        draw_plot_note(out, note);
        const std::vector<PlacedText> texts = texts_with(out, "vop-mt", 15);
        ASSERT_EQ(texts.size(), 1u) << n;
        const PlacedText& t = texts[0];
        EXPECT_EQ(t.text, note) << "the note keeps every character";
        // Clear of the y title on the left, inside the picture on the right.
        EXPECT_GE(t.x, 24.0) << n;
        EXPECT_LE(t.x + mono_extent(t), 518.0) << n;
        // A note that fits over the plot stays where it always was.
        if (n <= 46) {
            EXPECT_EQ(out, "<text class=\"vop-mt\" x=\"96\" y=\"20\">" + note + "</text>");
        }
        // It is drawn smaller only when moving it left is not enough.
        EXPECT_EQ(t.size < 15, n > 54) << n;
        EXPECT_GE(t.size, std::min(15.0, 15.0 * 494 / 9 / static_cast<double>(n)) - 0.1) << n;
    }
}

TEST(PlotKit, XTickLabelsStayApartAndInsideOverEveryScale) {
    // Ranges as sweeps make them (a wide span, a narrow one far from zero,
    // one across zero) at every seventh decade a double holds.
    // The last one has eleven-character labels whose next larger step
    // leaves one tick, so every other tick is kept instead.
    const std::vector<std::pair<double, double>> shapes = {
        {0.25, 1.75}, {1.0, 1.8}, {-1.0, 1.0}, {1000.0, 1000.9}, {-3.5, -0.2}, {-1.23495, -1.23405}};
    for (int e = -300; e <= 300; e += 7) {
        const double m = std::pow(10.0, e);
        for (const auto& [a, b] : shapes) {
            const PlotAxis x = x_axis(a * m, b * m, false);
            std::string out;
            draw_axes(out, &x, nullptr, "", "", "");
            const std::vector<PlacedText> labels = texts_with(out, "y=\"298\"", 14);
            EXPECT_GE(labels.size(), 2u) << a << "e" << e;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const double half = mono_extent(labels[i]) / 2;
                EXPECT_GE(labels[i].x - half, 0.0) << labels[i].text;
                EXPECT_LE(labels[i].x + half, 520.0) << labels[i].text;
                if (i == 0) continue;
                const double gap = labels[i].x - labels[i - 1].x - half - mono_extent(labels[i - 1]) / 2;
                EXPECT_GT(gap, 0.0) << labels[i - 1].text << " and " << labels[i].text << " at e" << e;
            }
        }
    }
}

TEST(PlotKit, CrowdedXTicksTakeALargerStep) {
    // 1e-7..2.4e-7 ticks every 2e-8, too close for their seven-character
    // labels: every 5e-8 instead, still on the grid of nice numbers.
    const PlotAxis x = x_axis(1e-7, 2.4e-7, false);
    EXPECT_EQ(axis_ticks(x).size(), 8u);
    std::string out;
    draw_axes(out, &x, nullptr, "", "", "");
    std::vector<std::string> labels;
    for (const PlacedText& t : texts_with(out, "y=\"298\"", 14)) labels.push_back(t.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"1e-07", "1.5e-07", "2e-07"}));
    EXPECT_EQ(count_of(out, "<line class=\"vop-g\""), 3u) << "a thinned tick loses its grid line too";
    // Short labels at the same spacing are all kept.
    const PlotAxis plain = x_axis(10, 24, false);
    std::string kept;
    draw_axes(kept, &plain, nullptr, "", "", "");
    EXPECT_EQ(count_of(kept, "y=\"298\""), axis_ticks(plain).size());
}

TEST(PlotKit, EdgeTickLabelMovesInsideThePicture) {
    // 0.007 sits on the frame's right edge; its label ends inside the picture.
    const PlotAxis x = x_axis(0, 0.007, false);
    std::string out;
    draw_axes(out, &x, nullptr, "", "", "");
    EXPECT_NE(out.find("<line class=\"vop-g\" x1=\"504.0\""), std::string::npos);
    const std::vector<PlacedText> labels = texts_with(out, "y=\"298\"", 14);
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels.back().text, "0.007");
    EXPECT_DOUBLE_EQ(labels.back().x + mono_extent(labels.back()) / 2, 518.0);
    EXPECT_EQ(labels.front().x, 96.0);
}

TEST(PlotKit, YTickLabelsFitLeftOfThePlot) {
    // A label too long for the margin is drawn smaller; a short one is not.
    for (const double scale : {1.0, 1e-299, 1e299, -1e299}) {
        const PlotAxis y = y_axis(1.2345e1 * scale, 1.2365e1 * scale, false);
        std::string out;
        draw_axes(out, nullptr, &y, "", "", "");
        for (const PlacedText& t : texts_with(out, "text-anchor=\"end\"", 14)) {
            EXPECT_GE(90 - mono_extent(t), 2.0 - 1e-9) << t.text;
            EXPECT_EQ(t.size < 14, 0.6 * 14 * static_cast<double>(char_count(t.text)) > 88) << t.text;
        }
    }
}

TEST(PlotKit, LongAxisTitlesMoveOrShrinkButKeepTheirWords) {
    for (std::size_t n = 1; n <= 62; n += 3) {
        const std::string wide(n, 'W');
        std::string out;
        draw_axes(out, nullptr, nullptr, wide, wide.substr(0, std::min<std::size_t>(n, 34)), "");
        const std::vector<PlacedText> titles = texts_with(out, "vop-l", 15);
        ASSERT_EQ(titles.size(), 2u);
        EXPECT_EQ(titles[0].text, wide);
        const double w = bold_width(wide, titles[0].size);
        // (Positions are written to a tenth.)
        EXPECT_GE(titles[0].x - w / 2, 2.0 - 0.05) << n;
        EXPECT_LE(titles[0].x + w / 2, 518.0 + 0.05) << n;
        if (bold_width(wide, 15) <= 2 * (518 - 300)) {
            EXPECT_EQ(titles[0].x, 300.0) << n;
        }
        // The y title reads upwards, centred on its own transform.
        const std::size_t t = out.find("translate(16,");
        ASSERT_NE(t, std::string::npos);
        const double cy = std::stod(out.substr(t + 13));
        const double h = bold_width(titles[1].text, titles[1].size);
        EXPECT_GE(cy - h / 2, 2.0 - 0.05) << n;
        EXPECT_LE(cy + h / 2, 338.0 + 0.05) << n;
    }
    // The bold face's own widths: a word of narrow letters is narrower than
    // one of wide letters of the same length.
    EXPECT_LT(bold_width("iiii", 15), bold_width("WWWW", 15));
    EXPECT_NEAR(bold_width("W", 1000), 1104, 0.001);
}

TEST(PlotKit, LegendDrawsLastFourRightAligned) {
    std::string out;
    draw_legend(out, {{"a", "vop-b"}, {"b", "vop-b2"}, {"", "vop-b3"}, {"c", "vop-b4"}, {"d", "vop-b"}, {"e", "vop-b2"}});
    EXPECT_EQ(count_of(out, "<rect"), 4u);
    EXPECT_EQ(out.find(">a<"), std::string::npos);
    // The last entry is placed first, 7 units per character plus 22 from the right edge.
    EXPECT_EQ(out.find("<rect class=\"vop-b2\" x=\"475.0\" y=\"28\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"491.0\" y=\"37\">e</text>"), 0u);
    std::string cut;
    draw_legend(cut, {{std::string(30, 'z'), "vop-b"}});
    EXPECT_NE(cut.find(std::string(">").append(19, 'z').append("...<")), std::string::npos);
}

TEST(PlotKit, PathBreaksAtGapsAndPoles) {
    const PlotAxis x = x_axis(0, 4, false);
    const PlotAxis y = y_axis(0, 4, false);
    const std::string d = path_data({std::pair{1.0, 1.0}, std::nullopt, std::pair{2.0, 2.0}, std::pair{3.0, 3.0}}, x, y);
    EXPECT_EQ(d, "M198.0,219.5 M300.0,161.0 L402.0,102.5 ");
    const PlotAxis ylog = y_axis(0.1, 10, true);
    EXPECT_EQ(count_of(path_data({std::pair{1.0, 1.0}, std::pair{2.0, 0.0}, std::pair{3.0, 3.0}}, x, ylog), "M"), 2u);
    const PlotAxis tall = y_axis(-100, 100, false);
    EXPECT_EQ(count_of(path_data({std::pair{1.0, 90.0}, std::pair{2.0, -90.0}}, x, tall), "M"), 2u);
    EXPECT_EQ(count_of(path_data({std::pair{1.0, 90.0}, std::pair{2.0, 0.0}}, x, tall), "L"), 1u);
    EXPECT_EQ(path_data({std::nullopt}, x, y), "");
}

// Every coordinate a path writes, in order.
std::vector<std::pair<double, double>> path_points(const std::string& d) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < d.size();) {
        const std::size_t comma = d.find(',', i);
        const std::size_t blank = d.find(' ', comma);
        if (comma == std::string::npos || blank == std::string::npos) break;
        points.emplace_back(std::stod(d.substr(i + 1, comma - i - 1)), std::stod(d.substr(comma + 1, blank - comma - 1)));
        i = blank + 1;
    }
    return points;
}

// A curve that leaves the plot is cut where it leaves, whatever its values:
// what the path writes stays within a few units of the plot rectangle, and
// its part inside the plot is written as it was.
TEST(PlotKit, PathsAreCutToThePlot) {
    const PlotAxis x = x_axis(0, 4, false);
    const PlotAxis y = y_axis(0, 4, false);
    const std::string inside = path_data({std::pair{1.0, 1.0}, std::pair{2.0, 2.0}, std::pair{3.0, 3.0}}, x, y);
    EXPECT_EQ(inside, "M198.0,219.5 L300.0,161.0 L402.0,102.5 ");
    for (const double far : {5.0, 1e6, 1e13, 5e58, 1e300}) {
        const std::vector<CurveSample> samples = {std::pair{1.0, 1.0}, std::pair{2.0, 2.0}, std::pair{2.5, far}, std::pair{3.0, 3.0}};
        const std::string d = path_data(samples, x, y);
        for (const auto& [px, py] : path_points(d)) {
            EXPECT_TRUE(px >= 92 && px <= 508 && py >= 40 && py <= 282) << far << ": " << d;
        }
        // The path leaves towards the far value and comes back to the next sample.
        EXPECT_TRUE(d.starts_with("M198.0,219.5 L300.0,161.0 L")) << d;
        EXPECT_TRUE(d.ends_with(" L402.0,102.5 ")) << d;
        EXPECT_EQ(count_of(d, "M"), 2u) << d;
    }
    // A step whose both ends lie outside but that crosses the plot is drawn across it.
    const std::string across = path_data({std::pair{-10.0, 2.0}, std::pair{10.0, 2.0}}, x, y);
    EXPECT_EQ(across, "M92.0,161.0 L508.0,161.0 ");
    // One that passes the plot by is not drawn at all.
    EXPECT_EQ(path_data({std::pair{-10.0, 9.0}, std::pair{10.0, 9.0}}, x, y), "");
}

// ---------------------------------------------------------------- series chart

std::vector<CurveSample> line(std::size_t n) {
    std::vector<CurveSample> s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(std::pair{double(i), double(i * i)});
    return s;
}

TEST(SeriesChart, DotsOnlyForFewOrDiscreteSamples) {
    EXPECT_EQ(count_of(draw_series_chart({{"a", line(5)}}, {}, "x", 0, 4, "y", {}, "", "", false, false), "<circle"), 5u);
    EXPECT_EQ(count_of(draw_series_chart({{"a", line(13)}}, {}, "x", 0, 12, "y", {}, "", "", false, false), "<circle"), 0u);
    EXPECT_EQ(count_of(draw_series_chart({{"a", line(100)}}, {}, "x", 0, 99, "y", {}, "", "", true, false), "<circle"), 64u);
}

TEST(SeriesChart, LogarithmicYForWideSpreadOfPositives) {
    const std::vector<CurveSample> s = {std::pair{0.0, 1.0}, std::pair{1.0, 10.0}, std::pair{2.0, 100000.0}};
    const std::string body = draw_series_chart({{"a", s}}, {}, "", 0, 2, "", {}, "", "", false, false);
    EXPECT_NE(body.find(">10<"), std::string::npos);  // decade ticks
    const std::vector<CurveSample> with_zero = {std::pair{0.0, 0.0}, std::pair{1.0, 10.0}, std::pair{2.0, 100000.0}};
    EXPECT_EQ(draw_series_chart({{"a", with_zero}}, {}, "", 0, 2, "", {}, "", "", false, false).find(">10<"), std::string::npos);
}

TEST(SeriesChart, BandsAndTheirLegend) {
    const std::vector<BandSample> bands = {{1, "A"}, {2, "A"}, {3, std::nullopt}, {4, "B"}};
    const std::string body = draw_series_chart({}, bands, "", 1, 4, "", {}, "", "", false, false);
    // A spans 1..2.5, B spans 3.5..4 on the axis 0.7..4.3 (no padding, not discrete).
    EXPECT_NE(body.find("<rect class=\"vop-s\" x=\"96.0\" y=\"44\" width=\"204.0\" height=\"234\"/>"), std::string::npos);
    EXPECT_NE(body.find("<rect class=\"vop-s2\" x=\"436.0\" y=\"44\" width=\"68.0\" height=\"234\"/>"), std::string::npos);
    EXPECT_NE(body.find("<rect class=\"vop-d\" x=\"104\" y=\"245.0\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"120\" y=\"254.0\">A</text>"), std::string::npos);
    EXPECT_NE(body.find("<text class=\"vop-lt\" x=\"120\" y=\"270.0\">B</text>"), std::string::npos);
    EXPECT_EQ(body.find("clipPath"), std::string::npos);  // no y values: no clip group
}

TEST(SeriesChart, MarkerLabelPlacement) {
    const std::vector<CurveSample> s = {std::pair{0.0, 0.0}, std::pair{10.0, 10.0}};
    const std::string right = draw_series_chart({{"a", s}}, {}, "", 0, 10, "", Marker{10, 5}, std::string(30, 'm'), "", false, false);
    EXPECT_NE(right.find("text-anchor=\"end\">mmm"), std::string::npos);
    const std::string top = draw_series_chart({{"a", s}}, {}, "", 0, 10, "", Marker{0, 10}, "m", "", false, false);
    // The top of the range maps near y 57, so the label goes 22 below the point.
    const std::vector<double> ys = numbers_at(top, "<circle class=\"vop-m\" cx=\"96.0\" cy=\"#\" r=\"6\"/><text class=\"vop-mt\" x=\"106.0\" y=\"#\"");
    ASSERT_EQ(ys.size(), 2u) << top;
    EXPECT_DOUBLE_EQ(ys[1] - ys[0], 22.0);
}

// A label drawn where the band legend stands moves clear of it: to the other
// side, the other height, or just above the legend.
TEST(SeriesChart, MarkerLabelClearsTheBandLegend) {
    const std::vector<CurveSample> s = {std::pair{0.0, 0.0}, std::pair{1.0, 0.1}, std::pair{2.0, 10.0}};
    const std::vector<BandSample> bands = {{0, "yes"}, {1, "no"}, {2, "no"}};
    const std::string label = "controllability_rank = 1 at B[1] = -1";
    for (const double mx : {0.0, 0.5, 1.0, 2.0})
        for (const double my : {0.0, 0.05, 5.0, 10.0}) {
            const std::string body = draw_series_chart({{"a", s}}, bands, "", 0, 2, "", Marker{mx, my}, label, "", false, false);
            const std::vector<double> at = numbers_at(body, "<text class=\"vop-mt\" x=\"#\" y=\"#\"");
            ASSERT_EQ(at.size(), 2u) << body;
            const std::size_t anchor_at = body.find("text-anchor=\"", body.find("<text class=\"vop-mt\""));
            const std::string anchor = body.substr(anchor_at + 13, body.find('"', anchor_at + 13) - anchor_at - 13);
            const double w = mono_width(label, 15);
            const double left = anchor == "start" ? at[0] : anchor == "end" ? at[0] - w : at[0] - w / 2;
            // The legend: "yes" and "no" at baselines 254 and 270, from x 104.
            const double legend_right = 120 + bold_width("yes", 13), legend_top = 254 - 0.93 * 13;
            const bool apart = left >= legend_right || left + w <= 104 || at[1] + 0.24 * 15 <= legend_top;
            EXPECT_TRUE(apart) << mx << " " << my << ": " << body;
            EXPECT_GE(at[1] - 0.93 * 15, 44.0) << mx << " " << my;
            EXPECT_LE(at[1] + 0.24 * 15, 278.0) << mx << " " << my;
        }
}

// "yes" and "no" keep their colours whatever comes first; other labels keep
// the colour they first got on the page, unless it is taken in the figure.
TEST(SeriesChart, LabelsKeepTheirColoursOverAPage) {
    LabelColours page;
    EXPECT_EQ(page.assign({"yes", "no"}), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(page.assign({"no", "yes"}), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(page.assign({"lagging", "unity"}), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(page.assign({"leading", "unity", "lagging"}), (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(page.assign({"unity", "leading"}), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(page.assign({"a", "b", "c", "d"}), (std::vector<std::size_t>{3, 0, 1, 2}));
    for (const auto& labels : {std::vector<BandSample>{{1, "yes"}, {2, "no"}}, std::vector<BandSample>{{1, "no"}, {2, "yes"}}}) {
        const std::string body = draw_series_chart({}, labels, "", 1, 2, "", {}, "", "", false, false);
        const std::size_t yes = body.find(">yes</text>");
        ASSERT_NE(yes, std::string::npos);
        EXPECT_EQ(body.rfind("<rect class=\"vop-d2\" x=\"104\"", yes), body.rfind("<rect class=", yes)) << body;
    }
}

// The fill a class of the style sheet gives: "#rrggbb", or "#rrggbbaa" when
// it lets what lies behind show through.
std::string fill_of_class(const std::string& sheet, const std::string& cls) {
    const std::string rule = "." + cls + "{fill:";
    const std::size_t at = sheet.find(rule);
    if (at == std::string::npos) return "";
    const std::size_t from = at + rule.size();
    return sheet.substr(from, sheet.find_first_of(";}", from) - from);
}

// The classes of the rectangles whose markup holds this text, in order.
std::vector<std::string> classes_of_rects(const std::string& body, std::string_view holding) {
    std::vector<std::string> classes;
    const std::string_view open = "<rect class=\"";
    for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
        const std::size_t from = at + open.size();
        const std::size_t end = body.find('"', from);
        if (std::string_view(body).substr(end, body.find("/>", end) - end).find(holding) != std::string_view::npos)
            classes.push_back(body.substr(from, end - from));
    }
    return classes;
}

// A band legend's swatch lies over the bands' shading: drawn see-through it
// would take on the colour of the band behind it ("yes" green turning grey
// over a rose band). Each swatch is solid, in its band's colour.
TEST(SeriesChart, BandLegendSwatchesAreSolidInTheirBandsColour) {
    const std::string sheet = framed_style_sheet();
    const std::vector<std::vector<std::string>> label_sets = {
        {"yes", "no"}, {"no", "yes"}, {"a", "b", "c", "d"}, {"stable", "unstable", "marginal"}};
    for (const std::vector<std::string>& labels : label_sets) {
        std::vector<BandSample> bands;
        for (std::size_t i = 0; i < labels.size(); ++i) bands.push_back({double(i), labels[i]});
        const std::string body = draw_series_chart({}, bands, "", 0, double(labels.size() - 1), "", {}, "", "", false, false);
        std::vector<std::string> bands_drawn = classes_of_rects(body, " y=\"44\" ");
        std::erase(bands_drawn, "vop-f");  // the plot's frame
        const std::vector<std::string> swatches = classes_of_rects(body, " x=\"104\" ");
        ASSERT_EQ(bands_drawn.size(), labels.size()) << body;
        ASSERT_EQ(swatches.size(), labels.size()) << body;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            const std::string band = fill_of_class(sheet, bands_drawn[k]);
            const std::string swatch = fill_of_class(sheet, swatches[k]);
            ASSERT_EQ(band.size(), 9u) << bands_drawn[k] << " " << band;
            EXPECT_EQ(swatch, band.substr(0, 7)) << labels[k] << ": swatch " << swatches[k] << ", band " << bands_drawn[k];
        }
    }
}

// A point outside the plot is not drawn; the marker and dots stay inside.
TEST(SeriesChart, MarksOutsideThePlotAreLeftOut) {
    const std::vector<CurveSample> s = {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{2.0, 2.0}};
    EXPECT_EQ(count_of(draw_series_chart({{"a", s}}, {}, "", 0, 2, "", Marker{5, 1}, "far", "", false, false), "vop-m\""), 0u);
    EXPECT_EQ(count_of(draw_series_chart({{"a", s}}, {}, "", 0, 2, "", Marker{1, 1}, "near", "", false, false), "vop-m\""), 1u);
    EXPECT_EQ(count_of(draw_series_chart({{"a", s}}, {}, "", 0.5, 2, "", {}, "", "", false, false), "<circle"), 2u);
}

TEST(SeriesChart, LegendOnlyForTwoOrMoreSeries) {
    const std::vector<CurveSample> s = {std::pair{0.0, 1.0}, std::pair{1.0, 2.0}};
    EXPECT_EQ(count_of(draw_series_chart({{"a", s}}, {}, "", 0, 1, "", {}, "", "", false, false), "vop-lt"), 0u);
    const std::string two = draw_series_chart({{"a", s}, {"b", s}}, {}, "", 0, 1, "", {}, "", "", false, false);
    EXPECT_EQ(count_of(two, "<text class=\"vop-lt\""), 2u);
    EXPECT_NE(two.find("<rect class=\"vop-b2\""), std::string::npos);
}

// ---------------------------------------------------------------- bar chart

TEST(BarChart, NegativeAndZeroBars) {
    const std::string body = draw_bar_chart({"a", "b", "c"}, {{"s", {2.0, -1.0, 0.0}}}, {}, "", "", "");
    // The axis runs -1.18..2.18: zero sits at 278 - 234 * 1.18 / 3.36.
    EXPECT_NE(body.find("height=\"0.5\"/><text class=\"vop-bt\""), std::string::npos);
    EXPECT_NE(body.find(">0</text>"), std::string::npos);
    // x, y, width and height of the bar, then x and y of its label.
    const std::vector<double> neg = numbers_at(body, "<rect class=\"vop-b\" x=\"#\" y=\"#\" width=\"#\" height=\"#\"/><text class=\"vop-bt\" x=\"#\" y=\"#\" text-anchor=\"middle\">-1</text>");
    ASSERT_EQ(neg.size(), 6u) << body;
    EXPECT_NEAR(neg[5] - (neg[1] + neg[3]), 13.0, 0.11);
}

TEST(BarChart, HighlightsOnlyWithOneSeries) {
    const std::string one = draw_bar_chart({"a", "b", "c"}, {{"s", {1.0, 2.0, 3.0}}}, {1}, "", "", "");
    EXPECT_EQ(count_of(one, "class=\"vop-b4\""), 2u);
    EXPECT_EQ(count_of(one, "class=\"vop-b\""), 1u);
    const std::string two = draw_bar_chart({"a", "b", "c"}, {{"s", {1.0, 2.0, 3.0}}, {"t", {1.0, 2.0, 3.0}}}, {1}, "", "", "");
    EXPECT_EQ(count_of(two, "<rect class=\"vop-b4\""), 0u);
}

TEST(BarChart, LayoutOfOneBarAndManyCategories) {
    const std::string single = draw_bar_chart({"only"}, {{"s", {5.0}}}, {}, "", "", "");
    EXPECT_NE(single.find("x=\"270.0\""), std::string::npos);
    EXPECT_NE(single.find("width=\"59.0\""), std::string::npos);
    EXPECT_NE(single.find("<text class=\"vop-t\" x=\"300.0\" y=\"298\" text-anchor=\"middle\">only</text>"), std::string::npos);
    std::vector<std::string> cats;
    BarSeries s{"s", {}};
    for (int i = 0; i < 30; ++i) {
        cats.push_back("category" + std::to_string(i));
        s.values.push_back(double(i + 1));
    }
    const std::string many = draw_bar_chart(cats, {s}, {}, "", "", "");
    // Every fifth category is labelled: six characters need that much room.
    EXPECT_EQ(count_of(many, "y=\"298\""), 6u);
    EXPECT_NE(many.find(">cat...<"), std::string::npos);
    EXPECT_EQ(count_of(many, "vop-bt"), 0u);
    EXPECT_EQ(draw_bar_chart({}, {s}, {}, "", "", ""), "");
    EXPECT_EQ(draw_bar_chart({"a"}, {{"s", {std::nullopt}}}, {}, "", "", ""), "");
}

TEST(BarChart, ValueLabelsUpToSixteenBars) {
    std::vector<BarSeries> four(4, BarSeries{"s", {1.0, 2.0, 3.0, 4.0, 5.0}});
    for (std::size_t i = 0; i < 4; ++i) four[i].label = std::string("s").append(std::to_string(i));
    EXPECT_EQ(count_of(draw_bar_chart({"a", "b", "c", "d"}, four, {}, "", "", ""), "vop-bt"), 16u);
    EXPECT_EQ(count_of(draw_bar_chart({"a", "b", "c", "d", "e"}, four, {}, "", "", ""), "vop-bt"), 0u);
}

// Bars of values near the largest double, of either sign, have finite
// coordinates, with or without a zero between them.
TEST(BarChart, ValuesNearTheLargestDoubleHaveFiniteCoordinates) {
    const std::vector<std::vector<std::optional<double>>> cases = {
        {1.7e308, 1.0}, {-1.7e308, 1.0}, {1e308, 1e308, -1e308}, {1.7e308, -1.7e308}, {1.7e308, 1e-300},
    };
    for (const auto& values : cases) {
        std::vector<std::string> categories;
        for (std::size_t i = 0; i < values.size(); ++i) categories.push_back(std::string(1, static_cast<char>('a' + i)));
        const std::string body = draw_bar_chart(categories, {{"s", values}}, {}, "", "Value", "");
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body.find("nan"), std::string::npos) << body;
        EXPECT_EQ(body.find("inf"), std::string::npos) << body;
        EXPECT_EQ(count_of(body, "<rect class=\"vop-b\""), values.size());
    }
}

TEST(BarChart, LogarithmicBeyondFourDecades) {
    EXPECT_NE(draw_bar_chart({"a", "b"}, {{"s", {1.0, 50000.0}}}, {}, "", "", "").find(">1e+04<"), std::string::npos);
    EXPECT_EQ(draw_bar_chart({"a", "b"}, {{"s", {1.0, 5000.0}}}, {}, "", "", "").find(">1e+04<"), std::string::npos);
}

// ---------------------------------------------------------------- Boolean texts

TEST(BooleanText, Assignments) {
    const auto a = parse_bool_assignments("A=1, B : 0; c= T");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ((*a)[0], (BoolAssignment{"A", 2, 3}));
    EXPECT_EQ((*a)[1], (BoolAssignment{"B", 9, 10}));
    EXPECT_EQ((*a)[2], (BoolAssignment{"c", 15, 16}));
    for (const char* refused : {"A=1 A=0", "A=", "A=yes", "A=2", "A=1B=0", " ,; ", "", "a=1 b=1 c=1 d=1 e=1 f=1 g=1"})
        EXPECT_FALSE(parse_bool_assignments(refused)) << refused;
    EXPECT_TRUE(parse_bool_assignments("a=1 b=1 c=1 d=1 e=1 f=1"));
    EXPECT_FALSE(parse_bool_assignments("a=1 " + std::string(397, ' ')));
}

TEST(BooleanText, Formulas) {
    const auto two = scan_boolean_formula("b and a");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->variables, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(two->occurrences.size(), 2u);
    const auto thrice = scan_boolean_formula("x | x & !x");
    ASSERT_TRUE(thrice);
    EXPECT_EQ(thrice->variables.size(), 1u);
    EXPECT_EQ(thrice->occurrences.size(), 3u);
    EXPECT_EQ(thrice->occurrences[1], (VariableOccurrence{4, 5, "x"}));
    const char* accepted[] = {"x -> y", "x => y", "x <-> y", "x <=> y", "(x AND y", "x nOt y", "T ∧ F", "true or x", "x ^ 1"};
    for (const char* t : accepted) EXPECT_TRUE(scan_boolean_formula(t)) << t;
    const char* refused[] = {"1 and 0", "x", "a&b&c&d&e&f&g", "x and 12", "x and 1.5", "x and 1a", "x <= y", "x == y",
                             "x - y", "x + y", "x * y", "x'", "é and x"};
    for (const char* t : refused) EXPECT_FALSE(scan_boolean_formula(t)) << t;
    const auto sorted = scan_boolean_formula("Ab or A1 or a");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->variables, (std::vector<std::string>{"A1", "Ab", "a"}));
}

}  // namespace
}  // namespace vo::figures
