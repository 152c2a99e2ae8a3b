// Every text of a figure lies inside the picture, no two texts overlap, and a
// legend gives one value the same colour in every figure of a page. Texts are
// measured with the faces the figures are drawn
// in (the embedded DejaVu faces, read with stb_truetype), not with the
// estimates the figures lay themselves out by.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tembro/embedded.h>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "compute.h"
#include "data.h"
#include "ee/model.h"
#include "figures_support.h"
#include "vo/figures.h"
#include "vo/json.h"
#include "vo/text.h"

namespace tembro {
namespace {

constexpr double kWidth = 520, kHeight = 340;

// One embedded face: advance widths and the height of a line, per em.
class Face {
public:
    explicit Face(std::string_view name) : bytes_(tembro::embedded(name)) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
        ok_ = !bytes_.empty() && stbtt_InitFont(&font_, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
        if (!ok_) return;
        per_em_ = stbtt_ScaleForMappingEmToPixels(&font_, 1.0f);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&font_, &ascent, &descent, &gap);
        ascent_ = ascent * per_em_;
        descent_ = -descent * per_em_;
    }
    bool ok() const { return ok_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    double width(std::string_view text) const {
        double units = 0;
        for (std::size_t i = 0; i < text.size();) {
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&font_, static_cast<int>(vo::text::next_scalar(text, i)), &advance, &bearing);
            units += advance;
        }
        return units * per_em_;
    }

private:
    std::span<const std::byte> bytes_;
    stbtt_fontinfo font_{};
    bool ok_ = false;
    double per_em_ = 0, ascent_ = 0, descent_ = 0;
};

const Face& sans() {
    static const Face face("fonts/DejaVuSans.ttf");
    return face;
}
const Face& bold() {
    static const Face face("fonts/DejaVuSans-Bold.ttf");
    return face;
}
// The mono face has one weight embedded; its bold is drawn from it.
const Face& mono() {
    static const Face face("fonts/DejaVuSansMono.ttf");
    return face;
}

// The font of a class as the document's style sheet gives it.
struct Font {
    const Face* face = nullptr;
    double size = 12;
};

std::map<std::string, Font> class_fonts(std::string_view css) {
    std::map<std::string, Font> fonts;
    for (std::size_t at = 0; at < css.size();) {
        const std::size_t open = css.find('{', at), close = css.find('}', at);
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        const std::string_view decls = css.substr(open + 1, close - open - 1);
        const bool monospace = decls.find("monospace") != std::string_view::npos;
        const bool heavy = decls.find("font-weight:600") != std::string_view::npos;
        double size = 12;
        if (const std::size_t s = decls.find("font-size:"); s != std::string_view::npos)
            size = std::stod(std::string(decls.substr(s + 10)));
        std::string_view selectors = css.substr(at, open - at);
        while (!selectors.empty()) {
            const std::size_t comma = std::min(selectors.find(','), selectors.size());
            std::string_view sel = selectors.substr(0, comma);
            if (sel.starts_with('.')) sel.remove_prefix(1);
            fonts[std::string(sel)] = Font{monospace ? &mono() : heavy ? &bold() : &sans(), size};
            selectors.remove_prefix(std::min(comma + 1, selectors.size()));
        }
        at = close + 1;
    }
    return fonts;
}

// Where a text element is drawn.
struct TextBox {
    std::string cls;
    std::string text;
    std::string x_attr, y_attr;
    double left = 0, top = 0, right = 0, bottom = 0;
    std::string swatch;  // the class of the legend swatch drawn just before it, if any
};

using DocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::string content_of(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Every text element of a figure document with its extent, or none when the
// document does not read.
std::optional<std::vector<TextBox>> text_boxes(const std::string& svg) {
    DocPtr doc(xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "figure.svg", "UTF-8", XML_PARSE_NONET),
               xmlFreeDoc);
    if (!doc) return std::nullopt;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    std::map<std::string, Font> fonts;
    std::vector<TextBox> boxes;
    std::string previous_rect;  // the class of the element just before, when it is a rect
    for (xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const std::string_view name = reinterpret_cast<const char*>(node->name);
        if (name == "style") fonts = class_fonts(content_of(node));
        const std::string before = std::exchange(previous_rect, name == "rect" ? attribute(node, "class") : std::string());
        if (name != "text") continue;
        TextBox box;
        box.cls = attribute(node, "class");
        box.text = content_of(node);
        box.x_attr = attribute(node, "x");
        box.y_attr = attribute(node, "y");
        if (box.cls == "vop-lt") box.swatch = before;
        Font font{&sans(), 12};
        if (const auto f = fonts.find(box.cls); f != fonts.end()) font = f->second;
        if (const std::string size = attribute(node, "font-size"); !size.empty()) font.size = std::stod(size);
        const double w = font.face->width(box.text) * font.size;
        const std::string anchor = attribute(node, "text-anchor");
        const double from = anchor == "middle" ? -w / 2 : anchor == "end" ? -w : 0;
        const double above = font.face->ascent() * font.size, below = font.face->descent() * font.size;
        const std::string transform = attribute(node, "transform");
        if (transform.empty()) {
            const double x = std::stod(box.x_attr), y = std::stod(box.y_attr);
            box.left = x + from;
            box.right = x + from + w;
            box.top = y - above;
            box.bottom = y + below;
        } else {
            // Only the y title is turned: "translate(x,y) rotate(-90)", reading upwards.
            double tx = 0, ty = 0;
            EXPECT_EQ(std::sscanf(transform.c_str(), "translate(%lf,%lf) rotate(-90)", &tx, &ty), 2) << transform;
            box.left = tx - above;
            box.right = tx + below;
            box.top = ty - from - w;
            box.bottom = ty - from;
        }
        boxes.push_back(std::move(box));
    }
    return boxes;
}

std::string box_text(const TextBox& b) {
    return "\"" + b.text + "\" (" + b.cls + ") at " + std::to_string(b.left) + ".." + std::to_string(b.right) + " x " +
           std::to_string(b.top) + ".." + std::to_string(b.bottom);
}

// Two texts overlap when their boxes share more than a sliver: lines of a
// legend or a table stacked at their font's height touch without overlapping.
constexpr double kOverlapSlack = 0.5;
bool boxes_overlap(const TextBox& a, const TextBox& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kOverlapSlack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kOverlapSlack;
}

// What is wrong with the texts of one figure: texts outside the picture,
// texts over each other and tick labels that touch their neighbours, one
// line each.
std::vector<std::string> text_faults(const std::string& svg) {
    const auto boxes = text_boxes(svg);
    if (!boxes) return {"the document does not read"};
    std::vector<std::string> faults;
    for (const TextBox& b : *boxes)
        if (b.left < 0 || b.right > kWidth || b.top < 0 || b.bottom > kHeight)
            faults.push_back("\"" + b.text + "\" (" + b.cls + ") reaches " + std::to_string(b.left) + ".." +
                             std::to_string(b.right) + " x " + std::to_string(b.top) + ".." + std::to_string(b.bottom));
    // Tick labels of one axis are checked below, more strictly.
    const auto same_axis = [](const TextBox& a, const TextBox& b) {
        return a.cls == "vop-t" && b.cls == "vop-t" &&
               ((a.y_attr == "298" && b.y_attr == "298") || (a.x_attr == "90" && b.x_attr == "90"));
    };
    for (std::size_t i = 0; i < boxes->size(); ++i)
        for (std::size_t j = i + 1; j < boxes->size(); ++j)
            if (!same_axis((*boxes)[i], (*boxes)[j]) && boxes_overlap((*boxes)[i], (*boxes)[j]))
                faults.push_back(box_text((*boxes)[i]) + " overlaps " + box_text((*boxes)[j]));
    // Tick labels under the plot share one baseline; those left of it end at one x.
    std::vector<const TextBox*> below, left;
    for (const TextBox& b : *boxes) {
        if (b.cls != "vop-t") continue;
        if (b.y_attr == "298") below.push_back(&b);
        if (b.x_attr == "90") left.push_back(&b);
    }
    std::sort(below.begin(), below.end(), [](const TextBox* a, const TextBox* b) { return a->left < b->left; });
    for (std::size_t i = 1; i < below.size(); ++i)
        if (below[i]->left <= below[i - 1]->right)
            faults.push_back("tick labels \"" + below[i - 1]->text + "\" and \"" + below[i]->text + "\" touch");
    std::sort(left.begin(), left.end(), [](const TextBox* a, const TextBox* b) { return a->top < b->top; });
    for (std::size_t i = 1; i < left.size(); ++i)
        if (left[i]->top <= left[i - 1]->bottom)
            faults.push_back("tick labels \"" + left[i - 1]->text + "\" and \"" + left[i]->text + "\" touch");
    return faults;
}

// The colour of a legend swatch: its series number, whatever the family of
// its class ("vop-b2" and "vop-s2" are both the second colour).
std::string swatch_colour(std::string_view cls) {
    const std::size_t digits = cls.find_first_of("0123456789");
    return digits == std::string_view::npos ? "1" : std::string(cls.substr(digits));
}

// Legend values drawn in another colour than in an earlier figure of the same page.
std::vector<std::string> legend_faults(const std::vector<std::string>& svgs) {
    std::map<std::string, std::pair<std::string, std::size_t>> seen;  // value: colour, figure
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < svgs.size(); ++i) {
        const auto boxes = text_boxes(svgs[i]);
        if (!boxes) continue;
        for (const TextBox& b : *boxes) {
            if (b.swatch.empty()) continue;
            const std::string colour = swatch_colour(b.swatch);
            const auto [at, fresh] = seen.emplace(b.text, std::make_pair(colour, i));
            if (!fresh && at->second.first != colour)
                faults.push_back("legend \"" + b.text + "\" has colour " + at->second.first + " in figure " +
                                 std::to_string(at->second.second + 1) + " and " + colour + " in figure " +
                                 std::to_string(i + 1));
        }
    }
    return faults;
}

// The figure documents planned for a form, with a budget when one is given.
std::vector<std::string> planned_svgs(const InputForm& form, std::optional<std::uint64_t> budget = std::nullopt) {
    auto request = vo::parse_json(build_request(form).text);
    if (!request) return {};
    if (budget) request->set("budget", vo::Json::number(static_cast<std::int64_t>(*budget)));
    const auto figures = vo::parse_json(vo::figures_json(model_table()[0].engine(), request->dump(), {}));
    std::vector<std::string> svgs;
    if (!figures || !figures->is_array()) return svgs;
    for (const vo::Json& f : figures->as_array())
        if (const vo::Json* svg = f.find("svg"); svg && svg->is_string()) svgs.push_back(svg->as_string());
    return svgs;
}

// How many figures were checked.
std::size_t expect_texts_fit(const InputForm& form, std::optional<std::uint64_t> budget, const std::string& where) {
    const std::vector<std::string> svgs = planned_svgs(form, budget);
    for (const std::string& svg : svgs)
        for (const std::string& fault : text_faults(svg)) ADD_FAILURE() << where << ": " << fault;
    for (const std::string& fault : legend_faults(svgs)) ADD_FAILURE() << where << ": " << fault;
    return svgs.size();
}

TEST(FigureTexts, FacesRead) {
    ASSERT_TRUE(sans().ok());
    ASSERT_TRUE(bold().ok());
    ASSERT_TRUE(mono().ok());
    // The mono face advances 0.602 em; the figures lay it out at 0.6 em.
    EXPECT_NEAR(mono().width("0123456789"), 6.02, 0.01);
    EXPECT_LT(bold().width("ill"), bold().width("WWW"));
}

// The measure finds what it is for: a note that runs past the right edge,
// a label centred on the frame's edge, a turned title taller than the
// picture, and two tick labels that touch.
TEST(FigureTexts, TheMeasureFindsTextsThatDoNotFit) {
    const std::string head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" font-size=\"12\"><style>.vop-t{font-family:monospace;font-size:14px}"
        ".vop-mt{font-family:monospace;font-size:15px;font-weight:600}.vop-l{font-size:15px;font-weight:600}</style>";
    const std::string note = std::string(47, 'x');
    struct Case {
        std::string body;
        std::size_t faults;
    };
    const Case cases[] = {
        {"<text class=\"vop-mt\" x=\"96\" y=\"20\">" + note + "</text>", 1},
        {"<text class=\"vop-mt\" x=\"96\" y=\"20\">" + note.substr(1) + "</text>", 0},
        {"<text class=\"vop-mt\" x=\"96\" y=\"20\" font-size=\"14\">" + note + "</text>", 0},
        {"<text class=\"vop-t\" x=\"504.0\" y=\"298\" text-anchor=\"middle\">0.0035</text>", 1},
        {"<text class=\"vop-t\" x=\"494.0\" y=\"298\" text-anchor=\"middle\">0.0035</text>", 0},
        {"<text class=\"vop-t\" x=\"90\" y=\"100\" text-anchor=\"end\">-1.235e+300</text>", 1},
        {"<text class=\"vop-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">" +
             std::string(34, 'W') + "</text>",
         1},
        {"<text class=\"vop-t\" x=\"300\" y=\"298\" text-anchor=\"middle\">1.2e-07</text>"
         "<text class=\"vop-t\" x=\"350\" y=\"298\" text-anchor=\"middle\">1.4e-07</text>",
         1},
        {"<text class=\"vop-t\" x=\"300\" y=\"298\" text-anchor=\"middle\">1.2e-07</text>"
         "<text class=\"vop-t\" x=\"360\" y=\"298\" text-anchor=\"middle\">1.4e-07</text>",
         0},
        {"<text class=\"vop-t\" x=\"90\" y=\"100\" text-anchor=\"end\">1</text>"
         "<text class=\"vop-t\" x=\"90\" y=\"112\" text-anchor=\"end\">2</text>",
         1},
    };
    for (const Case& c : cases) EXPECT_EQ(text_faults(head + c.body + "</svg>").size(), c.faults) << c.body;
}

// A marker label over a legend's text is found, one that clears it is not;
// a legend value in two colours on one page is found, whatever the family
// of the swatch's class.
TEST(FigureTexts, TheMeasureFindsOverlapsAndLegendColours) {
    const std::string head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" font-size=\"12\"><style>.vop-lt{font-size:13px}"
        ".vop-mt{font-family:monospace;font-size:15px;font-weight:600}</style>";
    const std::string legend =
        "<rect class=\"vop-s2\" x=\"104\" y=\"245\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"120\" y=\"254\">yes</text>";
    const std::string marker = "<text class=\"vop-mt\" x=\"110\" y=\"{}\">controllability_rank = 1 at B[1] = -1</text>";
    const auto with_marker_at = [&](const char* y) { return head + legend + fmt::format(fmt::runtime(marker), y) + "</svg>"; };
    EXPECT_EQ(text_faults(with_marker_at("258")).size(), 1u);
    EXPECT_EQ(text_faults(with_marker_at("230")).size(), 0u);
    const std::string other_legend =
        "<rect class=\"vop-b\" x=\"400\" y=\"28\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"416\" y=\"37\">yes</text>";
    const std::string same_colour =
        "<rect class=\"vop-b2\" x=\"400\" y=\"28\" width=\"12\" height=\"10\"/><text class=\"vop-lt\" x=\"416\" y=\"37\">yes</text>";
    EXPECT_EQ(legend_faults({head + legend + "</svg>", head + other_legend + "</svg>"}).size(), 1u);
    EXPECT_EQ(legend_faults({head + legend + "</svg>", head + same_colour + "</svg>"}).size(), 0u);
}

TEST(FigureTexts, EveryWorkedExampleFits) {
    const NoTimeLimit no_time_limit;
    std::size_t figures = 0, examples = 0;
    for (const vo::Capability& cap : model_table()[0].engine().procedures) {
        const std::optional<InputForm> form = prefill_form(cap.key);
        ASSERT_TRUE(form) << cap.key;
        ++examples;
        for (const auto budget : kBudgets)
            figures += expect_texts_fit(*form, budget, cap.key + " budget " + (budget ? std::to_string(*budget) : "none"));
    }
    // Every worked example, and most of them with figures.
    EXPECT_EQ(examples, ee::kCapabilityCount);
    EXPECT_GT(figures, 4 * examples);
}

// Inputs far from the worked examples give long tick labels, notes and
// titles: each case sets one input of a worked example.
struct ExtremeCase {
    const char* key;
    const char* symbol;
    const char* value;
};

TEST(FigureTexts, ExtremeInputsFit) {
    const NoTimeLimit no_time_limit;
    const ExtremeCase cases[] = {
        {"current_divider", "I", "1e300"},    {"current_divider", "I", "-1e300"},  {"current_divider", "I", "1.234e-300"},
        {"current_divider", "R1", "1e300"},   {"current_divider", "I", "123456.7"}, {"rc_filter", "C", "1e-07"},
        {"rc_filter", "C", "1.234e-07"},      {"rc_filter", "R", "9.87e+123"},     {"first_order_transient", "t", "0.002"},
        {"first_order_transient", "tau", "0.00123"}, {"mosfet_saturation", "kn", "0.0002"}, {"voltage_divider", "R1", "98765.4"},
    };
    for (const ExtremeCase& c : cases) {
        std::optional<InputForm> form = prefill_form(c.key);
        ASSERT_TRUE(form) << c.key;
        const auto row = std::find_if(form->rows.begin(), form->rows.end(), [&](const InputRow& r) { return r.symbol == c.symbol; });
        ASSERT_NE(row, form->rows.end()) << c.key << " " << c.symbol;
        row->value = c.value;
        const std::string where = std::string(c.key) + " with " + c.symbol + " = " + c.value;
        EXPECT_GT(expect_texts_fit(*form, std::nullopt, where), 0u) << where;
    }
}

// Forms whose figures once drew a marker label over a legend, or gave "yes"
// the first colour in one figure and the second in the next.
TEST(FigureTexts, MarkedPointsClearTheirLegends) {
    const NoTimeLimit no_time_limit;
    struct Form {
        const char* key;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const Form forms[] = {
        {"controllability_observability", {{"A", "[[0, 1], [-2, -3]]"}, {"B", "-1, 1"}, {"C", "1, 0"}}},
        {"controllability_observability", {{"A", "[[0, 1], [-2, -3]]"}, {"B", "0, 1"}, {"C", "1, 0"}}},
    };
    for (const Form& f : forms) {
        std::optional<InputForm> form = prefill_form(f.key);
        ASSERT_TRUE(form) << f.key;
        std::string where = f.key;
        for (const auto& [symbol, value] : f.values) {
            const auto row = std::find_if(form->rows.begin(), form->rows.end(), [&](const InputRow& r) { return r.symbol == symbol; });
            ASSERT_NE(row, form->rows.end()) << f.key << " " << symbol;
            row->value = value;
            row->unit.clear();
            where += std::string(" ") + symbol + " = " + value;
        }
        for (const auto budget : kBudgets) EXPECT_GT(expect_texts_fit(*form, budget, where), 0u) << where;
    }
}

// Each number input of every worked example swept over the decades a double
// holds, both signs: the figures' texts still fit.
TEST(FigureTexts, InputsSweptOverTheirDecadesFit) {
    const NoTimeLimit no_time_limit;
    const char* values[] = {"1e-300", "-2.5e-120", "7.5e-9", "-0.000123", "3.5", "-4321", "6.02e23", "-1.8e150", "1e300"};
    std::size_t figures = 0, plans = 0;
    for (const vo::Capability& cap : model_table()[0].engine().procedures) {
        const std::optional<InputForm> form = prefill_form(cap.key);
        ASSERT_TRUE(form) << cap.key;
        for (std::size_t i = 0; i < form->rows.size(); ++i) {
            if (form->rows[i].input_type != vo::InputType::Number) continue;
            for (const char* value : values) {
                InputForm changed = *form;
                changed.rows[i].value = value;
                ++plans;
                figures += expect_texts_fit(changed, 60, cap.key + " with " + form->rows[i].symbol + " = " + value);
            }
        }
    }
    // Most of the swept inputs are still drawn, so the texts were checked.
    EXPECT_GE(figures, plans / 2);
}

}  // namespace
}  // namespace tembro
