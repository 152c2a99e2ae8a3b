// Every figure stays a document that an XML parser reads and the rasteriser
// draws, whatever the request holds: texts with characters that XML 1.0
// forbids, and values at both ends of the float range. Each capability's
// worked example is planned as it stands and with each input in turn made
// hostile; every figure of every plan is parsed, searched and drawn.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "compute.h"
#include "data.h"
#include "figures.h"
#include "vo/json.h"
#include "vo/utf8.h"

namespace tembro {
namespace {

// Control characters, the two non-characters and the XML specials.
constexpr std::string_view kHostile = "\x01Z\x1f<&>\"'\xEF\xBF\xBEQ\xEF\xBF\xBF\x7f";

// The worked example, then each input in turn set to extreme values or
// given hostile text; a node-like "2" of a text becomes a hostile name too.
std::vector<InputForm> hostile_forms(const InputForm& form) {
    std::vector<InputForm> forms{form};
    for (std::size_t i = 0; i < form.rows.size(); ++i) {
        const InputRow& row = form.rows[i];
        std::vector<std::string> values;
        if (row.input_type == vo::InputType::Text || row.input_type == vo::InputType::Edges) {
            values = {std::string(kHostile) + row.value, row.value + std::string(kHostile)};
            std::string renamed = row.value;
            for (std::size_t at = renamed.find(" 2"); at != std::string::npos; at = renamed.find(" 2", at + 2))
                renamed.replace(at, 2, " N" + std::string(kHostile));
            values.push_back(renamed);
        } else if (row.input_type == vo::InputType::Vector) {
            values = {"1e308, -1e308, 1", "1e-308, 1e308", "1.7e308, 1", "1e308, 1e308"};
        } else if (row.input_type != vo::InputType::Matrix && row.input_type != vo::InputType::Choice && row.input_type != vo::InputType::Boolean) {
            values = {"1e308", "-1e308", "1.7e308", "-1.7e308", "1.5e308", "1e-308", "-1e-308"};
        }
        for (std::string& value : values) {
            InputForm changed = form;
            changed.rows[i].value = std::move(value);
            forms.push_back(std::move(changed));
        }
    }
    return forms;
}

using DocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool is_non_finite_word(std::string_view word) {
    while (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
    for (const std::string_view spelled : {"nan", "NaN", "inf", "Inf", "infinity", "Infinity"})
        if (word == spelled) return true;
    return false;
}

// Words of a text split at blanks, commas and brackets, as numbers stand in
// coordinates, transforms, paths and tick labels.
bool has_non_finite_number(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool cut = i == text.size() || std::string_view(" ,()\t\n").find(text[i]) != std::string_view::npos;
        if (!cut) continue;
        if (is_non_finite_word(text.substr(start, i - start))) return true;
        start = i + 1;
    }
    return false;
}

// Why the element tree holds a non-finite number: every attribute value and
// the text of every <text> element is searched.
std::string non_finite_in(xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
            xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
            const std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            if (has_non_finite_number(text))
                return std::string(reinterpret_cast<const char*>(attr->name)) + "=\"" + text + "\"";
        }
        if (std::string_view(reinterpret_cast<const char*>(node->name)) == "text") {
            xmlChar* content = xmlNodeGetContent(node);
            const std::string text = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            if (has_non_finite_number(text)) return "text " + text;
        }
        if (std::string why = non_finite_in(node->children); !why.empty()) return why;
    }
    return "";
}

void expect_sound_figure(const std::string& svg, const std::string& where) {
    DocPtr doc(xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "figure.svg", "UTF-8",
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
               xmlFreeDoc);
    ASSERT_TRUE(doc) << where << ": not well-formed XML: " << svg.substr(0, 300);
    EXPECT_EQ(non_finite_in(xmlDocGetRootElement(doc.get())), "") << where;
    EXPECT_TRUE(rasterise_figure(svg, false, kSelfTestFigureScale)) << where << ": not drawn";
}

class HostileFigures : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFigures, EveryFigureParsesAndDraws) {
    const ModelEntry& entry = model_table()[0];
    const std::optional<InputForm> form = prefill_form(GetParam());
    ASSERT_TRUE(form);
    for (const InputForm& hostile : hostile_forms(*form)) {
        const std::string request = build_request(hostile).text;
        const auto records = vo::parse_json(figures_json(entry.engine(), request));
        ASSERT_TRUE(records && records->is_array()) << request;
        for (const vo::Json& record : records->as_array()) {
            const vo::Json* svg = record.find("svg");
            ASSERT_TRUE(svg && svg->is_string()) << request;
            expect_sound_figure(svg->as_string(), request);
            // A sweep title says what varies, the roots in the plane as well.
            const vo::Json* title = record.find("title");
            ASSERT_TRUE(title && title->is_string());
            if (title->as_string().starts_with("The roots in the complex plane as ")) {
                EXPECT_TRUE(title->as_string().ends_with(" varies")) << title->as_string();
            }
        }
    }
}

std::vector<std::string> capability_keys() {
    std::vector<std::string> keys;
    for (const vo::Capability& cap : model_table()[0].engine().procedures) keys.push_back(cap.key);
    return keys;
}

INSTANTIATE_TEST_SUITE_P(Capabilities, HostileFigures, ::testing::ValuesIn(capability_keys()),
                         [](const auto& info) { return info.param; });

// Requests met in use whose figures once held "nan" coordinates (a bar range
// past the largest double) or took seconds (ticks counted towards an
// infinite end): whatever figures each gives are sound. (A sum of phasors
// that overflows is no longer answered, so it has none.)
TEST(HostileFigures, ValuesNearTheLargestDouble) {
    const ModelEntry& entry = model_table()[0];
    for (const char* request : {
             R"({"key":"rectangular_to_polar","inputs":{"real":1.5e+308,"imag":1}})",
             R"({"key":"series_resistance","inputs":{"R":"1.7e308, 1"}})",
             R"({"key":"phasor_sum","inputs":{"amplitudes":"1e308, 1e308","phases_deg":"180, 90"},"budget":0})",
             R"({"key":"phasor_sum","inputs":{"amplitudes":"1.7e308, 1e308","phases_deg":"0, 180"},"budget":0})",
         }) {
        const auto records = vo::parse_json(figures_json(entry.engine(), request));
        ASSERT_TRUE(records && records->is_array()) << request;
        for (const vo::Json& record : records->as_array()) expect_sound_figure(record.find("svg")->as_string(), request);
    }
}

// A character the figures echo of a typed text must show: one of no mark of
// its own, by ICU's general category and Default_Ignorable_Code_Point, is
// hidden (the line breaks and tabs of the SVG's own layout aside).
bool hidden_in_figure(char32_t c) {
    if (c == 0x20 || c == '\n' || c == '\t') return false;
    const auto u = static_cast<UChar32>(c);
    switch (u_charType(u)) {
    case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR: case U_UNASSIGNED:
    case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_SPACE_SEPARATOR: return true;
    default: return u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

// A Boolean expression holding each assigned hidden character in turn: the
// caption, the title and the SVG of every figure drawn show none raw.
TEST(HostileFigures, HiddenCharactersOfAnExpressionAreNeverEchoedRaw) {
    const ModelEntry& entry = model_table()[0];
    int failures = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || !hidden_in_figure(c)) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) continue;
        const std::string request = fmt::format(
            R"({{"key":"truth_table_sop","inputs":{{"expression":"A\u{:04x}\u00b7B + A\u00b7B' + A'\u00b7B"}}}})",
            static_cast<unsigned>(c));
        const auto records = vo::parse_json(figures_json(entry.engine(), request));
        ASSERT_TRUE(records && records->is_array()) << request;
        for (const vo::Json& record : records->as_array())
            for (const char* member : {"caption", "title", "svg"}) {
                const vo::Json* text = record.find(member);
                if (!text || !text->is_string()) continue;
                const std::string& t = text->as_string();
                for (std::size_t i = 0; i < t.size();) {
                    const char32_t shown = vo::text::next_char(t, i);
                    if (hidden_in_figure(shown) && failures++ < 10)
                        ADD_FAILURE() << fmt::format("U+{:04X} in the {}: U+{:04X}", static_cast<unsigned>(c), member,
                                                     static_cast<unsigned>(shown));
                }
            }
    }
    EXPECT_EQ(failures, 0);
}

// The test's own searches: what they must find and what they must let be.
TEST(HostileFiguresCheck, FindsNonFiniteNumbersOnly) {
    EXPECT_TRUE(has_non_finite_number("M 10.0 nan L 3 4"));
    EXPECT_TRUE(has_non_finite_number("translate(-inf,3)"));
    EXPECT_TRUE(has_non_finite_number("1e308, inf"));
    EXPECT_FALSE(has_non_finite_number("M 10.0 20.5 L 3 4"));
    EXPECT_FALSE(has_non_finite_number("index of the input, infinite gain, nanoseconds"));
}

}  // namespace
}  // namespace tembro
