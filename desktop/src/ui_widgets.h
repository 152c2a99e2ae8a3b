#pragma once
// Small drawing helpers shared by the panels and cards of the window.
#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "layout.h"

namespace tembro::ui {

enum class Face { Sans, Bold, Mono, Math, MathIt, MathBf };

// The baked font of a family nearest to the size asked for.
ImFont* font(Face face, float size);

inline constexpr float kBody = 14.5f;
inline constexpr float kButton = 14.0f;
inline constexpr float kSmall = 12.0f;
inline constexpr float kMono = 14.0f;

ImU32 colour(std::uint32_t rgb, std::uint8_t alpha = 255);
ImVec4 colour4(std::uint32_t rgb, float alpha = 1.0f);

// A label in a face, size and colour, wrapped at the right edge of the area.
void label(std::string_view text, Face face, float size, ImU32 col);
void label(std::string_view text, Face face, float size);  // default text colour
// Text without wrapping, for rows of items.
void inline_label(std::string_view text, Face face, float size, ImU32 col);
// A label slanted like italics, wrapped at the right edge of the area.
void italic_label(std::string_view text, Face face, float size, ImU32 col);

// Texts and links side by side that go on to the next line where the area
// ends; one too long for a line of its own wraps there.
class Flow {
public:
    void text(std::string_view text, Face face, float size, ImU32 col);
    // Underlined while hovered, hand cursor; true when clicked.
    bool link(std::string_view text, const char* id, Face face, float size, ImU32 col);

private:
    bool first_ = true;
};

// Upper-cased, bold 11.5.
void show_section_heading(std::string_view text, ImU32 col);
// Vertical space so that the next item starts this far below the last one.
void space(float points);
void tooltip(std::string_view text);
// The tooltip of a text box: above the box and inside the window, and not
// while a box is being edited.
void box_tooltip(std::string_view text);
// Scrolls the current window by this frame's Page Up, Page Down, Home, End
// and arrow keys, unless a text box, a held control or an open list has them.
void scroll_with_page_keys();
// An Enter press in this frame; a held key counts once, never its repeats.
bool enter_pressed();
// The user pressed a key or a mouse button, typed or turned the wheel in this frame.
bool user_acted();

// A framed area sized to its contents: the contents are laid out first, in
// every frame and also off screen, and the frame is drawn behind them, so its
// height is always that of what it holds.
struct FrameStyle {
    std::uint32_t fill;
    std::uint32_t stroke;  // used when stroke_width > 0
    float stroke_width;
    float rounding;
    ImVec2 margin;
};
FrameStyle page_card(const Palette& p);
FrameStyle formula_box(const Palette& p);
FrameStyle value_frame(const Palette& p);

// width 0 takes the whole available width.
void begin_frame(const char* id, const FrameStyle& style, float width = 0.0f);
void end_frame();

}  // namespace tembro::ui
