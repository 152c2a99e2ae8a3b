// Every text a user can put into a figure (titles and captions, axis titles,
// notes, legend, band and marker labels, bar categories, heat-map row and
// column labels, truth-table and Karnaugh-map variable names, the node names
// of a graph) is written as messages write it: a character that does not
// print is shown by its code point, "<U+202E>", then escaped for XML. The
// characters come from all of Unicode, judged here from ICU's general
// category and Default_Ignorable_Code_Point, and each stands at the start, in
// the middle and at the end of the text.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "figures_plan.h"
#include "vo/utf8.h"

namespace vo::figures {
namespace {

// Whether c shows a mark of its own, by its Unicode properties: not a
// control, format, surrogate, private-use or unassigned code point, not a
// line or paragraph separator, not a space but U+0020, not default ignorable.
bool prints(char32_t c) {
    if (c == 0x20) return true;
    const auto u = static_cast<UChar32>(c);
    switch (u_charType(u)) {
    case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR: case U_UNASSIGNED:
    case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_SPACE_SEPARATOR: return false;
    default: return !u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

// Under the sanitizers one code point in seven is drawn (a prime, so that
// every kind keeps its share); the release build draws them all.
#ifdef TEMBRO_SANITIZED
constexpr std::size_t kStride = 7;
#else
constexpr std::size_t kStride = 1;
#endif

// Every code point that does not print but the surrogates, which UTF-8 cannot
// carry: the assigned ones all, and every 2003rd of the unassigned and
// private-use ones, which ICU judges alike.
std::vector<char32_t> hidden_code_points() {
    std::vector<char32_t> out;
    std::size_t n = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || prints(c)) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        if ((type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) && c % 2003 != 0) continue;
        if (n++ % kStride == 0) out.push_back(c);
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    text::append_utf8(out, c);
    return out;
}

// The first character of s that does not print, or none.
std::optional<char32_t> raw_hidden(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = text::next_char(s, i);
        if (!prints(c)) return c;
    }
    return std::nullopt;
}

// One way a user's text reaches a figure: the SVG text drawn with it.
struct TextPath {
    const char* name;
    std::function<std::string(const std::string&)> draw;
};

std::vector<double> ramp(std::size_t n) {
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<double>(i) + 1);
    return out;
}

std::vector<CurveSample> line_samples() {
    std::vector<CurveSample> out;
    for (const double x : ramp(5)) out.push_back(std::pair{x, 2 * x});
    return out;
}

// The framed figure of content with one text given, the others plain.
std::string framed(FigureContent content, std::string_view suffix) {
    std::vector<Figure> list;
    svg_frame(suffix, "key", list, std::move(content));
    const Figure& f = list.front();
    return f.title + " | " + f.caption + " | " + f.svg;
}

std::string graph_of(const std::string& node) {
    const std::vector<Input> none;
    PlanContext ctx;
    ctx.outputs = {OutputRecord{"edges", "", "", Json::array({Json::array({Json::string(node), Json::string("B")}),
                                                           Json::array({Json::string("B"), Json::string("C")})})}};
    ctx.inputs = &none;
    const auto content = figure_graph(ctx);
    return content ? content->body : std::string();
}

const std::vector<TextPath>& text_paths() {
    static const std::vector<TextPath> paths = {
        {"figure title", [](const std::string& t) { return framed({t, "", "Caption."}, ""); }},
        {"figure caption", [](const std::string& t) { return framed({"Title", "", t}, ""); }},
        {"caption suffix", [](const std::string& t) { return framed({"Title", "", "Caption."}, " Your inputs: " + t); }},
        {"x axis title",
         [](const std::string& t) { return draw_series_chart({{"", line_samples()}}, {}, t, 1, 5, "y", {}, "", "", false, false); }},
        {"y axis title",
         [](const std::string& t) { return draw_series_chart({{"", line_samples()}}, {}, "x", 1, 5, t, {}, "", "", false, false); }},
        {"note",
         [](const std::string& t) { return draw_series_chart({{"", line_samples()}}, {}, "x", 1, 5, "y", {}, "", t, false, false); }},
        {"marker label",
         [](const std::string& t) {
             return draw_series_chart({{"", line_samples()}}, {}, "x", 1, 5, "y", Marker{3, 6}, t, "", false, false);
         }},
        {"series legend",
         [](const std::string& t) {
             return draw_series_chart({{t, line_samples()}, {"other", line_samples()}}, {}, "x", 1, 5, "y", {}, "", "", false, false);
         }},
        {"band label",
         [](const std::string& t) {
             return draw_series_chart({{"", line_samples()}}, {{1, t}, {2, t}, {3, "no"}, {4, "no"}, {5, "no"}}, "x", 1, 5, "y", {},
                                      "", "", false, false);
         }},
        {"bar category",
         [](const std::string& t) { return draw_bar_chart({t, "B", "C"}, {{"", {1.0, 2.0, 3.0}}}, {}, "x", "y", ""); }},
        {"bar legend",
         [](const std::string& t) {
             return draw_bar_chart({"A", "B"}, {{t, {1.0, 2.0}}, {"other", {2.0, 1.0}}}, {}, "x", "y", "");
         }},
        {"heat row label", [](const std::string& t) { return draw_heat_map({{1, 2}, {3, 4}}, {t, "r"}, {"a", "b"}, ""); }},
        {"heat column label", [](const std::string& t) { return draw_heat_map({{1, 2}, {3, 4}}, {"p", "q"}, {t, "b"}, ""); }},
        {"truth-table variable",
         [](const std::string& t) {
             return draw_truth_table({t, "B"}, {{"Y", {{true, 0}, {true, 1}, {true, 1}, {true, 0}}}}, false, 0, "");
         }},
        {"truth-table column", [](const std::string& t) { return draw_truth_table({"A"}, {{t, {{true, 0}, {true, 1}}}}, false, 0, ""); }},
        {"Karnaugh-map variable",
         [](const std::string& t) {
             return draw_karnaugh_map({"A", "B", t}, std::vector<CellValue>(8, CellValue{true, 1}), false, 0, "");
         }},
        {"graph node name", graph_of},
    };
    return paths;
}

// Each hidden code point at the start, in the middle and at the end of the
// text of each path: the drawn text holds none raw and shows it by its code
// point; the first ten faults reported.
TEST(FigurePrinting, EveryUserTextShowsAHiddenCharacterByItsCodePoint) {
    int failures = 0;
    for (const char32_t c : hidden_code_points()) {
        const std::string ch = utf8(c);
        const std::string name = fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
        for (const TextPath& path : text_paths())
            for (const std::string& typed : {ch + "Ab", "A" + ch + "b", "Ab" + ch}) {
                const std::string drawn = path.draw(typed);
                const auto raw = raw_hidden(drawn);
                const bool shown = drawn.find("&lt;" + name + "&gt;") != std::string::npos;
                if ((raw || !shown) && failures++ < 10)
                    ADD_FAILURE() << path.name << " of " << name << " at " << typed.find(ch) << ": "
                                  << (raw ? fmt::format("U+{:04X} raw", static_cast<std::uint32_t>(*raw)) : "not shown")
                                  << "\n" << drawn;
            }
    }
    EXPECT_EQ(failures, 0);
}

// The signs the system writes itself (ohm, micro, degree, middle dot, minus
// sign, angle, an ellipsis) print, and stay as they stand in every path.
TEST(FigurePrinting, TheSystemsOwnSignsStayAsTheyStand) {
    for (const std::string typed : {"\u03a9", "\u00b5s", "30\u00b0", "A\u00b7B", "\u22122", "\u2220", "k\u2126", "\u2026"})
        for (const TextPath& path : text_paths()) {
            const std::string drawn = path.draw(typed);
            EXPECT_NE(drawn.find(typed + "</"), std::string::npos) << path.name << ": " << typed;
            EXPECT_EQ(drawn.find("U+"), std::string::npos) << path.name << ": " << typed;
        }
}

}  // namespace
}  // namespace vo::figures
