#pragma once
// The formula typesetter: a formula tree that passed check_formula becomes a
// FormulaBox, drawing instructions with a width, an ascent and a descent.
// Every gap, shift and stroke is a fixed share of the font size; the height of
// text comes from letter classes, not from the glyphs. Only the width of a text
// and the baseline of its first glyph are asked of the toolkit, through a
// TextShaper, so all of this runs and is tested without a window.
//
// Coordinates are points; x grows right, y grows down; a box's origin is the
// left end of its baseline. All maxima and minima take a NaN as absent.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vo/json.h"

namespace tembro::formula {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Colour&) const = default;
};

// One text as the toolkit shaped it, on one line in one family, size and colour.
struct ShapedText {
    std::string text;
    std::string family;  // "math", "math-it", "math-bf", or "prose" (the proportional family)
    float size = 0.0f;
    Colour colour;
    float width = 0.0f;              // of the bounding rectangle
    std::optional<float> baseline;   // of the first glyph, below the top; none without a glyph
};

class TextShaper {
public:
    virtual ~TextShaper() = default;
    virtual std::shared_ptr<const ShapedText> shape(std::string_view text, std::string_view family, float size,
                                                    Colour colour) const = 0;
};

struct Point {
    float x = 0.0f, y = 0.0f;
    bool operator==(const Point&) const = default;
};

struct TextRun {
    std::shared_ptr<const ShapedText> text;
    Point top_left;
};
struct FilledRect {
    Point min, max;
};
struct Polyline {
    std::vector<Point> points;
    float width = 0.0f;
};
struct Dot {
    Point centre;
    float radius = 0.0f;
};
struct Ring {
    Point centre;
    float radius = 0.0f;
    float width = 0.0f;
};
// Items are emplaced (items.emplace_back(Dot{...})): pushing an alternative
// moves a temporary variant, which g++ 12 at -O1 takes for a read of another
// alternative's uninitialised members.
using DrawItem = std::variant<TextRun, FilledRect, Polyline, Dot, Ring>;

struct FormulaBox {
    std::vector<DrawItem> items;
    float width = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    bool single_letter = false;  // only an "i" node of one character
};

struct FormulaStyle {
    float size = 0.0f;     // F
    float base = 0.0f;     // K: scripts and limits never go below half of it
    bool display = false;  // the top level of a displayed formula
};

struct FormulaContext {
    const TextShaper& shaper;
    Colour main;
    Colour prose;
};

// Moves the child's items into the parent, shifted; grows the parent's ascent
// and descent to hold it. The parent's width is left alone.
void place_box(FormulaBox& parent, FormulaBox&& child, float dx, float dy);

FormulaBox layout_node(const FormulaContext& ctx, const vo::Json& node, const FormulaStyle& style);
FormulaBox layout_text_run(const TextShaper& shaper, std::string_view text, std::string_view family, float size,
                           Colour colour);
FormulaBox layout_row(const FormulaContext& ctx, const std::vector<vo::Json>& children, const FormulaStyle& style);
FormulaBox layout_scripts(const FormulaContext& ctx, const vo::Json& base, const vo::Json* sub, const vo::Json* sup,
                          const FormulaStyle& style);
FormulaBox layout_fraction(const FormulaContext& ctx, const vo::Json& num, const vo::Json& den, bool bar,
                           const FormulaStyle& style);
FormulaBox layout_root(const FormulaContext& ctx, const vo::Json& radicand, const vo::Json* index,
                       const FormulaStyle& style);

// Large operators, accents, delimiters and matrices (formula_layout_more.cpp).
FormulaBox layout_large_operator(const FormulaContext& ctx, std::string_view op, const vo::Json* lower,
                                 const vo::Json* upper, const FormulaStyle& style);
FormulaBox layout_accent(const FormulaContext& ctx, std::string_view accent, const vo::Json& body,
                         const FormulaStyle& style);
FormulaBox layout_delimited(const TextShaper& shaper, Colour main, std::string_view open, std::string_view close,
                            float size, FormulaBox&& body);
FormulaBox stretchy_delimiter(const TextShaper& shaper, Colour main, std::string_view text, float ascent,
                              float descent, float size);
std::vector<Point> paren_arc_points(float top, float bottom, float width, bool closing);
FormulaBox layout_matrix(const FormulaContext& ctx, const vo::Json& rows, std::string_view open,
                         std::string_view close, float size, float base, std::string_view align);

// ---------------------------------------------------------------- entry points

struct TypesetSize {
    float width, ascent, descent;
};
// Checked and laid out in display style at a size, in opaque white; the error
// text of the check, or of an empty or not finite result.
std::expected<TypesetSize, std::string> typeset_with(const TextShaper& shaper, const vo::Json& tree, float size);

// A tree laid out in display style at a size, all in one colour.
FormulaBox measure_formula(const TextShaper& shaper, const vo::Json& tree, float size, Colour colour);

// The formula block's lines for an available width: the tree at 21 points,
// or, when it is wider, cut at its wide spaces into lines filled greedily,
// each shrunk (to no less than 0.7 of the size) while it is still too wide.
std::vector<FormulaBox> formula_block_lines(const TextShaper& shaper, const vo::Json& tree, float available,
                                            Colour colour);
// A condition's formula at 15.5 points, smaller (to 0.75 of it) when too wide.
FormulaBox condition_formula(const TextShaper& shaper, const vo::Json& tree, float available, Colour colour);

}  // namespace tembro::formula
