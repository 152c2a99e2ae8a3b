#pragma once
// Formulas in the window: the toolkit's fonts as a TextShaper, painting of a
// laid-out formula, the formula block and the condition lines of a capability
// page, and the headless typesetting of the self-test.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "data.h"
#include "formula_layout.h"
#include "layout.h"

struct ImDrawList;
struct ImGuiContext;

namespace tembro {

// Shapes with the fonts baked for the window (ui::font); needs the atlas, not a frame.
class ImGuiShaper final : public formula::TextShaper {
public:
    std::shared_ptr<const formula::ShapedText> shape(std::string_view text, std::string_view family, float size,
                                                     formula::Colour colour) const override;
};

// Draws the items with the box's baseline starting at the origin; a text keeps
// the colour it was shaped in.
void paint_formula(ImDrawList& painter, const std::vector<formula::DrawItem>& items, float x, float y,
                   formula::Colour colour);

// The capability's formula, typeset, or its styled equation when there is no usable tree.
void show_formula_block(const CapData& data, const Palette& pal);
// A bullet and the condition's formula, or its text when it has none.
void show_condition_line(std::uint32_t formula_rgb, std::uint32_t bullet_rgb, const vo::Json* tree,
                         const vo::Json& condition);

// A toolkit context that is never shown, with the application's fonts and one
// frame open, for laying formulas out without a window. Ends its frame and
// the context when it goes.
class HeadlessFonts {
public:
    HeadlessFonts();
    ~HeadlessFonts();
    HeadlessFonts(const HeadlessFonts&) = delete;
    HeadlessFonts& operator=(const HeadlessFonts&) = delete;
    const formula::TextShaper& shaper() const { return shaper_; }

private:
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    ImGuiShaper shaper_;
};

// For the self-test: the laid-out size, or why the tree is not typeset.
std::expected<formula::TypesetSize, std::string> typeset_headless(const formula::TextShaper& fonts,
                                                                   const vo::Json& tree, double size);

}  // namespace tembro
