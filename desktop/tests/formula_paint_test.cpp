// Formulas with the window's own fonts, on a toolkit context that is never
// shown: what the self-test's math pass does.
#include <gtest/gtest.h>

#include <imgui.h>
#include <unicode/utf8.h>

#include "data.h"
#include "formula_paint.h"
#include "formula_support.h"
#include "formula_tree.h"
#include "selftest.h"
#include "ui_widgets.h"

namespace tembro {
namespace {

// Runs formulas through the typesetter with the window's real fonts, in three steps. The first
// tests typeset small trees and check errors, sizes and scaling. Then each_text walks the stored
// formulas and a glyph is looked up for the characters of their drawn texts. Finally the same
// formulas go through the self-test's own typeset service. The tests with HeadlessFonts must
// create it before they measure or fetch a font.
TEST(TypesetHeadless, AnswersTheEdgeCases) {
    HeadlessFonts fonts;
    const auto empty = typeset_headless(fonts.shaper(), parse_tree(R"(["g",[]])"), 21.0);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), "empty or not finite: 0 x 0+0");
    const auto space = typeset_headless(fonts.shaper(), parse_tree(R"(["s",1])"), 21.0);
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->width, 21.0f);
    EXPECT_EQ(space->ascent, 0.0f);
    EXPECT_EQ(space->descent, 0.0f);
    const auto p = typeset_headless(fonts.shaper(), parse_tree(R"(["i","P"])"), 21.0);
    ASSERT_TRUE(p.has_value());
    // The width depends on the real font, so it only has a lower bound. The ascent comes from the
    // letter class and is exact.
    EXPECT_GT(p->width, 5.0f);
    EXPECT_FLOAT_EQ(p->ascent, 0.74f * 21.0f);
    EXPECT_EQ(typeset_headless(fonts.shaper(), parse_tree(R"(["q"])"), 21.0).error(), "unknown node q with 0 arguments");
}

TEST(TypesetHeadless, TextIsMeasuredAtTheSizeAsked) {
    HeadlessFonts fonts;
    const auto at21 = typeset_headless(fonts.shaper(), parse_tree(R"(["n","123"])"), 21.0);
    const auto at42 = typeset_headless(fonts.shaper(), parse_tree(R"(["n","123"])"), 42.0);
    ASSERT_TRUE(at21 && at42);
    // Real glyph widths need a looser tolerance than the fake ones, but doubling the size has to
    // double the width.
    EXPECT_NEAR(at42->width, 2 * at21->width, 0.01f);
}

// Calls f for strings with the tag of the array that directly holds them, so the caller can tell
// which face draws a text.
void each_text(const vo::Json& node, const std::function<void(std::string_view tag, std::string_view text)>& f) {
    if (!node.is_array()) return;
    const std::string_view tag = formula::tag_of(node);
    // Element 0 of a node is its tag and no text. In a plain list, such as the children of a row,
    // it is a real child, which the loop below reaches.
    for (std::size_t i = 1; i < node.as_array().size(); ++i) {
        const vo::Json& a = node.as_array()[i];
        if (a.is_string()) f(tag, a.as_string());
        each_text(a, f);
    }
    if (!formula::is_node(node))
        for (const vo::Json& a : node.as_array()) each_text(a, f);
}

// Every character of every stored formula has a glyph in the face that draws it.
TEST(FormulaFonts, HoldEveryCharacterOfTheStoredFormulas) {
    HeadlessFonts fonts;
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    std::size_t checked = 0;
    auto check = [&](std::string_view tag, std::string_view text) {
        // Skips only strings held directly by these nodes; the cells of a matrix are nodes
        // themselves and arrive with their own tags.
        if (tag == "s" || tag == "a" || tag == "m" || tag == "t") return;  // names and alignments, not drawn
        const ui::Face face = tag == "i" ? ui::Face::MathIt : tag == "k" ? ui::Face::MathBf : ui::Face::Math;
        // The main size and the script size, 0.71 * 21, since a font is fetched for a face and a
        // size together.
        for (float size : {21.0f, 14.91f}) {
            ImFont* font = ui::font(face, size);
            // The decoding macro works on unsigned bytes; plain char may be signed.
            const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
            // Has no step of its own because U8_NEXT moves i past the character it reads.
            for (std::int32_t i = 0, n = static_cast<std::int32_t>(text.size()); i < n;) {
                UChar32 c = 0;
                U8_NEXT(s, i, n, c);
                // The lookup without fallback returns null for a missing glyph; the ordinary one
                // would return a substitute and hide the gap.
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << c << " in " << text;
                ++checked;
            }
        }
    };
    for (const auto& [key, data] : index->caps) {
        if (data.math) each_text(*data.math, check);
        for (const auto& tree : data.cond_math)
            if (tree) each_text(*tree, check);
    }
    // Keeps the test from passing on an index without formulas. A character counts once per size.
    EXPECT_GT(checked, 100u);
}

TEST(SelfTestTypeset, EveryStoredFormulaTypesets) {
    const SelfTestServices services = builtin_self_test_services();
    ASSERT_TRUE(services.typeset);
    const ModelIndex* index = model_index_for(kModelId);
    ASSERT_NE(index, nullptr);
    for (const auto& [key, data] : index->caps) {
        ASSERT_TRUE(data.math) << key;
        // The service returns an error text or nothing, so nullopt means success.
        EXPECT_EQ(services.typeset(*data.math, 21.0), std::nullopt) << key;
        for (const auto& tree : data.cond_math) {
            // A condition may come without a formula, while the main formula is required above.
            if (tree) {
                EXPECT_EQ(services.typeset(*tree, 15.5), std::nullopt) << key;
            }
        }
    }
}

}  // namespace
}  // namespace tembro
