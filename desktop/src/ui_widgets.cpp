/*
 * Draws text, links, tooltips and filled frames into the current ImGui window, and reads the keys
 * that scroll it. Wrapped text is painted straight onto the draw list, so each block is measured
 * with the same font and wrap width it is drawn with and then reserved as an item. Frames nest:
 * begin_frame pushes an entry and end_frame pops it, and the number of open frames picks the
 * splitter both use. The two must therefore pair up, innermost first, within one window.
 */
#include "ui_widgets.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "layout.h"

namespace tembro::ui {
namespace {

// What end_frame needs to paint the box and to give the window back the right edges that
// begin_frame moved in.
struct OpenFrame {
    FrameStyle style;
    ImVec2 min;  // the frame's top-left corner on screen
    float width;
    float work_max_x;     // the area's right edges before the frame narrowed them
    float content_max_x;
};
// The frames open in this layout pass, innermost last; empty between frames.
std::vector<OpenFrame> open_frames;
// One splitter per depth: a frame draws its fill behind contents drawn first.
std::vector<std::unique_ptr<ImDrawListSplitter>> splitters;

// Makes missing splitters on demand and keeps them for later passes. Holding them by pointer
// leaves an outer frame's splitter in place while a deeper frame grows the list.
ImDrawListSplitter& splitter_at(std::size_t depth) {
    while (splitters.size() <= depth) splitters.push_back(std::make_unique<ImDrawListSplitter>());
    return *splitters[depth];
}

}  // namespace

// Takes red from the high byte down to blue in the low one: 0xff5c93 gives 255, 92, 147. Alpha
// runs from 0 to 255 here, but is a fraction in colour4.
ImU32 colour(std::uint32_t rgb, std::uint8_t alpha) {
    return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

ImVec4 colour4(std::uint32_t rgb, float alpha) {
    return ImVec4(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, alpha);
}

// Goes through the toolkit's own text item instead of draw_block, so it is not wrapped at the
// area's right edge.
void inline_label(std::string_view raw, Face face, float size, ImU32 col) {
    const std::string text = label_text(raw);
    ImGui::PushFont(font(face, size));
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

namespace {

// Measures at the font's own size, the size draw_block draws at, so that measured and drawn widths
// agree.
float text_width(ImFont* f, std::string_view text) {
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// The lines of a text wrapped at a width (no wrapping when it is 0 or less),
// only between words: the toolkit's own wrapping would break a number after
// its decimal point.
std::vector<std::string_view> wrapped_lines(ImFont* f, std::string_view text, float wrap_width) {
    // The lines are views, so callers must keep the text alive until they are done with them.
    return wrap_text(text, wrap_width, [f](std::string_view t) { return text_width(f, t); });
}

// As wide as the widest line and one font size high per line: three lines at 15 points take 45.
// The height must match draw_block's step. The least width of 1 is there for an empty text, since
// InvisibleButton asserts on a zero width.
ImVec2 block_size(std::string_view text, ImFont* f, float wrap_width) {
    float width = 0.0f;
    const std::vector<std::string_view> lines = wrapped_lines(f, text, wrap_width);
    for (std::string_view line : lines) width = std::max(width, text_width(f, line));
    return ImVec2(std::max(width, 1.0f), f->FontSize * static_cast<float>(lines.size()));
}

// Draws the wrapped lines from a top-left corner; slant shifts each glyph
// right by that share of its height above the baseline.
void draw_block(ImVec2 pos, std::string_view text, ImFont* f, ImU32 col, float wrap_width, float slant,
                bool underline) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float y = pos.y;
    for (std::string_view line : wrapped_lines(f, text, wrap_width)) {
        // Remembers where this line's vertices start, so that the slant moves its glyphs and
        // nothing drawn earlier.
        const int first_vertex = dl->VtxBuffer.Size;
        dl->AddText(f, f->FontSize, ImVec2(pos.x, y), col, line.data(), line.data() + line.size());
        if (slant != 0.0f) {
            // Screen y grows downwards: at a slant of 0.2 a vertex 10 above the baseline moves 2
            // to the right, and one below it moves left.
            const float baseline = y + f->Ascent;
            for (int i = first_vertex; i < dl->VtxBuffer.Size; ++i)
                dl->VtxBuffer[i].pos.x += (baseline - dl->VtxBuffer[i].pos.y) * slant;
        }
        if (underline) {
            const float w = text_width(f, line);
            dl->AddLine(ImVec2(pos.x, y + f->FontSize - 1.0f), ImVec2(pos.x + w, y + f->FontSize - 1.0f), col, 1.0f);
        }
        y += f->FontSize;
    }
}

// Room left on the line for a text of this width; 0 when it fits unwrapped.
float flow_place(bool& first, float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetContentRegionMaxAbs().x;
    // Stays on the line only if the whole text fits after the last item: with that item ending at
    // 200, a spacing of 8 and a right edge of 300, a width of 90 stays and 95 goes to the next
    // line.
    if (!first && ImGui::GetItemRectMax().x + spacing + width <= right) ImGui::SameLine(0.0f, spacing);
    first = false;
    // Measured after SameLine has moved the cursor, from where the text will really start. The
    // room returned is at least 1, because 0 would tell wrapped_lines not to wrap at all.
    const float room = right - ImGui::GetCursorScreenPos().x;
    return width > room ? std::max(room, 1.0f) : 0.0f;
}

// A text wrapped at the right edge of the area, as one item.
void wrapped_label(std::string_view raw, Face face, float size, ImU32 col, float slant) {
    const std::string text = label_text(raw);
    ImFont* f = font(face, size);
    const float room = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    draw_block(ImGui::GetCursorScreenPos(), text, f, col, room, slant, false);
    // Drawing on the list does not move the cursor; the dummy claims the space and becomes the
    // last item.
    ImGui::Dummy(block_size(text, f, room));
}

}  // namespace

void label(std::string_view text, Face face, float size, ImU32 col) { wrapped_label(text, face, size, col, 0.0f); }

void label(std::string_view text, Face face, float size) {
    label(text, face, size, ImGui::GetColorU32(ImGuiCol_Text));
}

void italic_label(std::string_view text, Face face, float size, ImU32 col) {
    wrapped_label(text, face, size, col, 0.2f);
}

namespace {

// Lines of the current font, each its own text item: a tooltip's text.
void unformatted_lines(std::string_view text, float wrap_width) {
    for (std::string_view line : wrapped_lines(ImGui::GetFont(), text, wrap_width))
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
}

}  // namespace

// Measures the text unwrapped, lets flow_place choose the line and wrap width, and only then reads
// the cursor, which flow_place may have moved. The dummy's right edge is what the next call
// continues from.
void Flow::text(std::string_view raw, Face face, float size, ImU32 col) {
    const std::string text = label_text(raw);
    ImFont* f = font(face, size);
    const float wrap = flow_place(first_, block_size(text, f, 0.0f).x);
    draw_block(ImGui::GetCursorScreenPos(), text, f, col, wrap, 0.0f, false);
    ImGui::Dummy(block_size(text, f, wrap));
}

bool Flow::link(std::string_view raw, const char* id, Face face, float size, ImU32 col) {
    const std::string text = label_text(raw);
    ImFont* f = font(face, size);
    const float wrap = flow_place(first_, block_size(text, f, 0.0f).x);
    // Every link's button has the same label, so the caller's id must tell apart the links of one
    // window.
    ImGui::PushID(id);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The button comes before the drawing because the underline depends on its hover and focus;
    // the position is saved first, as the button moves the cursor on.
    const bool clicked = ImGui::InvisibleButton("##link", block_size(text, f, wrap));
    const bool hovered = ImGui::IsItemHovered();
    draw_block(pos, text, f, col, wrap, 0.0f, hovered || ImGui::IsItemFocused());
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopID();
    return clicked;
}

void show_section_heading(std::string_view text, ImU32 col) { label(upper_ascii(text), Face::Bold, 11.5f, col); }

// Leaves this gap in place of the usual item spacing, not on top of it. After an item ending at 93
// with a spacing of 7 the cursor is at 100; 12 points move it to 105, the dummy to 112, and the
// last step back to 105.
void space(float points) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points - spacing);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    // The dummy adds the spacing back once.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - spacing);
}

// Belongs to the item submitted just before, so call it directly after that item.
void tooltip(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    unformatted_lines(label_text(text), ImGui::GetFontSize() * 40.0f);
    ImGui::EndTooltip();
}

void box_tooltip(std::string_view raw) {
    // Stays hidden while any item is active, such as a held button or a field being edited.
    if (!ImGui::IsItemHovered() || ImGui::IsAnyItemActive()) return;
    const std::string text = label_text(raw);
    // The toolkit keeps only the tooltips it places itself inside the
    // window, so this one is measured and placed here.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float wrap = tooltip_wrap_position(ImGui::GetFontSize(), vp->WorkSize.x, padding.x);
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap - padding.x);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ScreenRect window{vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y};
    // The box is the text plus the padding on both sides: a text 200 wide with a padding of 8
    // makes 216.
    const ScreenPoint at = box_tooltip_position({min.x, min.y, max.x, max.y}, text_size.x + 2.0f * padding.x,
                                                text_size.y + 2.0f * padding.y, window);
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always);
    ImGui::BeginTooltip();
    unformatted_lines(text, wrap);
    ImGui::EndTooltip();
}

// Scrolls the current window, so call it between that window's begin and end. It stands back while
// an item is active or a popup is open, as those may want the same keys.
void scroll_with_page_keys() {
    if (ImGui::IsAnyItemActive() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    // Repeat is on, so a held key keeps scrolling.
    const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
    PageKeys keys;
    keys.page_up = pressed(ImGuiKey_PageUp);
    keys.page_down = pressed(ImGuiKey_PageDown);
    keys.home = pressed(ImGuiKey_Home);
    keys.end = pressed(ImGuiKey_End);
    keys.up = pressed(ImGuiKey_UpArrow);
    keys.down = pressed(ImGuiKey_DownArrow);
    keys.left = pressed(ImGuiKey_LeftArrow);
    keys.right = pressed(ImGuiKey_RightArrow);
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Sideways only where the window shows a bar for it.
    const ScrollRange range{{window->ScrollbarX ? ImGui::GetScrollMaxX() : 0.0f, ImGui::GetScrollMaxY()},
                            window->InnerRect.GetHeight()};
    const PageScroll at{ImGui::GetScrollX(), ImGui::GetScrollY()};
    const PageScroll to = scroll_by_keys(at, range, keys);
    // Set only on a change, so that a scroll target set elsewhere in the same frame is not
    // overwritten.
    if (to.x != at.x) ImGui::SetScrollX(to.x);
    if (to.y != at.y) ImGui::SetScrollY(to.y);
}

// Counts wheel turns, typed characters and fresh clicks or key presses. Moving the mouse or
// holding a key down does not count.
bool user_acted() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f || !io.InputQueueCharacters.empty()) return true;
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
        if (ImGui::IsMouseClicked(b)) return true;
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
        if (ImGui::IsKeyPressed(k, false)) return true;
    return false;
}

bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

FrameStyle page_card(const Palette& p) { return {p.card, p.border, 1.0f, 10.0f, ImVec2(16.0f, 16.0f)}; }
FrameStyle formula_box(const Palette& p) { return {p.inset, p.border, 1.0f, 8.0f, ImVec2(14.0f, 10.0f)}; }
// With a stroke width of 0 end_frame draws no outline, so the stroke colour is not used.
FrameStyle value_frame(const Palette& p) { return {p.inset, 0, 0.0f, 8.0f, ImVec2(12.0f, 8.0f)}; }

// The box's height is known only after its contents, so these go into the upper channel and
// end_frame paints the box into the lower one. A width of 0 or less takes the room left in the
// area.
void begin_frame(const char* id, const FrameStyle& style, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::PushID(id);
    const float w = width > 0.0f ? width : std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Taken before the push; end_frame pops before it asks, and so gets the same splitter.
    ImDrawListSplitter& splitter = splitter_at(open_frames.size());
    splitter.Split(window->DrawList, 2);
    splitter.SetCurrentChannel(window->DrawList, 1);
    open_frames.push_back({style, min, w, window->WorkRect.Max.x, window->ContentRegionRect.Max.x});
    ImGui::BeginGroup();
    // Wrapping, full-width items and tables end at the frame's inner right edge.
    const float inner_right = std::max(min.x + style.margin.x, min.x + w - style.margin.x);
    // With the corner at 100, a width of 300 and a margin of 16, the contents run from 116 to 384.
    // In a frame narrower than its two margins the edge stops at the contents' left side.
    window->WorkRect.Max.x = inner_right;
    window->ContentRegionRect.Max.x = inner_right;
    // Clips only sideways, since the bottom is not known yet.
    ImGui::PushClipRect(ImVec2(min.x, -FLT_MAX), ImVec2(min.x + w, FLT_MAX), true);
    // The indent holds the left margin for later lines, while the cursor call places the first one
    // and adds the top margin.
    ImGui::Indent(style.margin.x);
    ImGui::SetCursorScreenPos(ImVec2(min.x + style.margin.x, min.y + style.margin.y));
}

// Needs an open frame, as it reads the innermost entry unchecked.
void end_frame() {
    const OpenFrame f = open_frames.back();
    open_frames.pop_back();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The group started in begin_frame makes the cursor's maximum cover this frame's contents
    // alone. An empty frame still gets both margins: 8 and 8 make it 16 high.
    const float bottom = std::max(window->DC.CursorMaxPos.y, f.min.y + f.style.margin.y) + f.style.margin.y;
    ImGui::Unindent(f.style.margin.x);
    ImGui::PopClipRect();
    window->WorkRect.Max.x = f.work_max_x;
    window->ContentRegionRect.Max.x = f.content_max_x;
    // Stretches the group to the whole box, so that EndGroup yields an item of the box's size and
    // what follows starts below it.
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, f.min.x + f.width);
    window->DC.CursorMaxPos.y = bottom;
    ImGui::EndGroup();
    ImDrawList* dl = window->DrawList;
    ImDrawListSplitter& splitter = splitter_at(open_frames.size());
    splitter.SetCurrentChannel(dl, 0);
    const ImVec2 max(f.min.x + f.width, bottom);
    dl->AddRectFilled(f.min, max, colour(f.style.fill), f.style.rounding);
    if (f.style.stroke_width > 0.0f)
        dl->AddRect(f.min, max, colour(f.style.stroke), f.style.rounding, 0, f.style.stroke_width);
    // Puts the box beneath the contents and returns to a single channel. An inner frame must be
    // merged before the outer one switches channels.
    splitter.Merge(dl);
    ImGui::PopID();
}

}  // namespace tembro::ui
