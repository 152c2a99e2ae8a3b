/*
 * Connects the formula typesetter to Dear ImGui. Layout asks ImGuiShaper to measure text and gets
 * back boxes of draw items relative to a baseline; place_formula reserves room for such a box at
 * the cursor, and paint_formula turns its items into draw-list calls. Measuring and painting must
 * pick the same font for a family and size, so both go through face_of and ui::font. HeadlessFonts
 * supplies a context of its own, so the same shaper can measure with no window.
 */
#include "formula_paint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "formula_tree.h"
#include "ui.h"
#include "ui_widgets.h"

namespace tembro {
namespace {

using formula::Colour;

ui::Face face_of(std::string_view family) {
    if (family == "math") return ui::Face::Math;
    if (family == "math-it") return ui::Face::MathIt;
    if (family == "math-bf") return ui::Face::MathBf;
    return ui::Face::Sans;  // "prose", the proportional family
}

ImU32 im_colour(Colour c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The packed value is read as 0xRRGGBB and made opaque: 0x336699 becomes red 51, green 102, blue
// 153, alpha 255.
Colour from_rgb(std::uint32_t rgb) {
    return Colour{static_cast<std::uint8_t>((rgb >> 16) & 0xff), static_cast<std::uint8_t>((rgb >> 8) & 0xff),
                  static_cast<std::uint8_t>(rgb & 0xff), 255};
}

ImVec2 at(formula::Point p, float x, float y) { return ImVec2(x + p.x, y + p.y); }

}  // namespace

// The result owns copies of the text and family, because painting happens later, when the views
// passed in may be gone. The width is that of one unwrapped line.
std::shared_ptr<const formula::ShapedText> ImGuiShaper::shape(std::string_view text, std::string_view family,
                                                              float size, Colour colour) const {
    auto shaped = std::make_shared<formula::ShapedText>();
    shaped->text = std::string(text);
    shaped->family = std::string(family);
    shaped->size = size;
    shaped->colour = colour;
    const ImFont* font = ui::font(face_of(family), size);
    shaped->width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
    // Glyphs are baked with the rounded ascent above their baseline.
    if (!text.empty()) shaped->baseline = std::round(font->Ascent) * size / font->FontSize;
    return shaped;
}

// Items are drawn in their stored order, each shifted by the origin: a dot centred at (3, -5) with
// origin (100, 50) lands at (103, 45). `colour` applies to the shapes; text brings its own.
void paint_formula(ImDrawList& painter, const std::vector<formula::DrawItem>& items, float x, float y,
                   Colour colour) {
    const ImU32 col = im_colour(colour);
    for (const formula::DrawItem& item : items) {
        if (const auto* run = std::get_if<formula::TextRun>(&item)) {
            const formula::ShapedText& t = *run->text;
            painter.AddText(ui::font(face_of(t.family), t.size), t.size, at(run->top_left, x, y), im_colour(t.colour),
                            t.text.data(), t.text.data() + t.text.size());
        } else if (const auto* rect = std::get_if<formula::FilledRect>(&item)) {
            painter.AddRectFilled(at(rect->min, x, y), at(rect->max, x, y), col);
        } else if (const auto* line = std::get_if<formula::Polyline>(&item)) {
            if (line->width <= 0.0f || colour.a == 0) continue;
            std::vector<ImVec2> points;
            for (formula::Point p : line->points) points.push_back(at(p, x, y));
            painter.AddPolyline(points.data(), static_cast<int>(points.size()), col, 0, line->width);
        } else if (const auto* dot = std::get_if<formula::Dot>(&item)) {
            painter.AddCircleFilled(at(dot->centre, x, y), dot->radius, col);
        } else if (const auto* ring = std::get_if<formula::Ring>(&item)) {
            if (ring->width <= 0.0f || colour.a == 0) continue;
            painter.AddCircle(at(ring->centre, x, y), ring->radius, col, 0, ring->width);
        }
    }
}

namespace {

// Allocates the box's rectangle in the layout and paints it there, clipped to
// the rectangle grown by 2; `pad` is the room above the ascent.
void place_formula(const formula::FormulaBox& box, float avail, float extra_height, float pad, Colour colour) {
    const ImVec2 size(std::min(box.width, avail), box.ascent + box.descent + extra_height);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Room is claimed before the visibility test, so a formula scrolled out of view still takes
    // its space and the page's height does not change as it scrolls.
    ImGui::Dummy(size);
    if (!ImGui::IsItemVisible()) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(pos.x - 2, pos.y - 2), ImVec2(pos.x + size.x + 2, pos.y + size.y + 2), true);
    // The items' origin is the baseline, so it lies `pad` plus the ascent below the rectangle's
    // top. With a pad of 2 and an ascent of 20 that is 22 down.
    paint_formula(*dl, box.items, pos.x, pos.y + pad + box.ascent, colour);
    dl->PopClipRect();
}

// The styled equation: base-line runs at 20 centred on the line, raised and
// lowered runs at 13.2 against its top and bottom; wraps between runs.
void show_equation_label(const std::vector<EqRun>& eq, ImU32 col) {
    constexpr float kBig = 20.0f, kSmall = 13.2f;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImFont* big = ui::font(ui::Face::Sans, kBig);
    ImFont* small = ui::font(ui::Face::Sans, kSmall);
    const float line_h = kBig, small_h = kSmall;  // a font's line is its size
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float x = 0.0f, y = 0.0f;
    for (const auto& [text, style] : eq) {
        const bool raised = style == 1, lowered = style == 2;
        ImFont* f = raised || lowered ? small : big;
        const float s = raised || lowered ? kSmall : kBig;
        const float w = f->CalcTextSizeA(s, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
        // A run that does not fit starts a new line, unless it is already first on its line; a run
        // wider than the whole area is therefore drawn where it stands and never splits.
        if (x > 0.0f && x + w > avail) {
            x = 0.0f;
            y += line_h;
        }
        float dy = 0.0f;
        // Lowered runs drop by 20 - 13.2 = 6.8 so that their bottom meets the line's; raised runs
        // stay at the top with no offset.
        if (lowered) dy = line_h - small_h;
        dl->AddText(f, s, ImVec2(start.x + x, start.y + y + dy), col, text.data(), text.data() + text.size());
        x += w;
    }
    // The runs went straight to the draw list, which does not move the cursor, so this claims
    // their height for what follows.
    ImGui::Dummy(ImVec2(std::min(avail, std::max(x, 1.0f)), y + line_h));
}

}  // namespace

void show_formula_block(const CapData& data, const Palette& pal) {
    const float available = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(available, 0.0f));  // the block takes the whole width
    const Colour text = from_rgb(pal.text);
    // check_formula returns a message when something is wrong, so a true result here means the
    // tree is unusable. The check comes before layout, which is thus handed a tree of known shape.
    if (!data.math || check_formula(*data.math)) {
        show_equation_label(data.eq, im_colour(text));
        return;
    }
    // The floor of 80 applies to the rectangle a line is placed in; the typesetter is given the
    // true width.
    const float avail = std::max(available, 80.0f);
    for (const formula::FormulaBox& line : formula::formula_block_lines(ImGuiShaper{}, *data.math, available, text))
        place_formula(line, avail, 4.0f, 2.0f, text);
}

void show_condition_line(std::uint32_t formula_rgb, std::uint32_t bullet_rgb, const vo::Json* tree,
                         const vo::Json& condition) {
    ui::inline_label("\u2022", ui::Face::Sans, ui::kBody, ui::colour(bullet_rgb));
    ImGui::SameLine();
    if (!tree) {
        // A condition that is not a text is shown as its JSON rather than dropped.
        const std::string text = condition.is_string() ? condition.as_string() : condition.dump();
        ui::label(text, ui::Face::Sans, ui::kBody);
        return;
    }
    const float available = ImGui::GetContentRegionAvail().x;
    const Colour colour = from_rgb(formula_rgb);
    const formula::FormulaBox box = formula::condition_formula(ImGuiShaper{}, *tree, available, colour);
    place_formula(box, std::max(available, 80.0f), 2.0f, 1.0f, colour);
}

namespace {

// Built once: the fonts the window code looks up (ui::font) point into it, so
// it stays for the process, like the window's own atlas.
ImFontAtlas& headless_atlas() {
    static ImFontAtlas* atlas = build_font_atlas().release();
    return *atlas;
}

}  // namespace

// The steps depend on their order: atlas, context over it, settings, fonts, then the frame.
// Objects of this class must end in the reverse order of their making, since each puts back the
// context it found.
HeadlessFonts::HeadlessFonts() {
    ImFontAtlas& atlas = headless_atlas();
    // Read before CreateContext, which makes the new context current when there was none; read
    // later, it could name the very context the destructor destroys.
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext(&atlas);
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // With no file name ImGui neither loads nor saves window settings, so a headless run leaves no
    // file behind.
    io.IniFilename = nullptr;
    // A platform backend normally supplies the display size and time step that NewFrame expects;
    // here there is none, so fixed values stand in.
    io.DisplaySize = ImVec2(1320.0f, 860.0f);
    io.DeltaTime = 1.0f / 60.0f;
    install_fonts();
    ImGui::NewFrame();  // one frame with no input: the fonts are the frame's from here on
}

HeadlessFonts::~HeadlessFonts() {
    // Other code may have switched contexts meanwhile, and EndFrame acts on the current one, so
    // ours is selected first to close the frame its constructor opened.
    ImGui::SetCurrentContext(context_);
    ImGui::EndFrame();
    ImGui::DestroyContext(context_);  // leaves the shared atlas alone
    ImGui::SetCurrentContext(previous_);
}

// Takes any shaper, but one that measures with ImGui fonts needs its fonts ready, as a living
// HeadlessFonts provides. The size is narrowed to float, and an error text is passed on unchanged.
std::expected<formula::TypesetSize, std::string> typeset_headless(const formula::TextShaper& fonts,
                                                                   const vo::Json& tree, double size) {
    return formula::typeset_with(fonts, tree, static_cast<float>(size));
}

}  // namespace tembro
