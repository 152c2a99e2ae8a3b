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

ImDrawListSplitter& splitter_at(std::size_t depth) {
    while (splitters.size() <= depth) splitters.push_back(std::make_unique<ImDrawListSplitter>());
    return *splitters[depth];
}

}  // namespace

ImU32 colour(std::uint32_t rgb, std::uint8_t alpha) {
    return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

ImVec4 colour4(std::uint32_t rgb, float alpha) {
    return ImVec4(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, alpha);
}

void label(std::string_view text, Face face, float size, ImU32 col) {
    ImGui::PushFont(font(face, size));
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void label(std::string_view text, Face face, float size) {
    label(text, face, size, ImGui::GetColorU32(ImGuiCol_Text));
}

void inline_label(std::string_view text, Face face, float size, ImU32 col) {
    ImGui::PushFont(font(face, size));
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool link(std::string_view text, const char* id, Face face, float size, ImU32 col) {
    ImGui::PushID(id);
    ImGui::PushFont(font(face, size));
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::max(text_size.x, 1.0f), text_size.y));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(pos, col, text.data(), text.data() + text.size());
    if (hovered || ImGui::IsItemFocused()) {
        const float y = pos.y + text_size.y - 1.0f;
        dl->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + text_size.x, y), col, 1.0f);
    }
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopFont();
    ImGui::PopID();
    return clicked;
}

void section_heading(std::string_view text, ImU32 col) { label(upper_ascii(text), Face::Bold, 11.5f, col); }

void space(float points) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points - spacing);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    // The dummy adds the spacing back once.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - spacing);
}

void tooltip(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void box_tooltip(std::string_view text) {
    if (!ImGui::IsItemHovered() || ImGui::IsAnyItemActive()) return;
    const ImVec2 top_left = ImGui::GetItemRectMin();
    ImGui::SetNextWindowPos(ImVec2(top_left.x, top_left.y - 4.0f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

FrameStyle page_card(const Palette& p) { return {p.card, p.border, 1.0f, 10.0f, ImVec2(16.0f, 16.0f)}; }
FrameStyle formula_box(const Palette& p) { return {p.inset, p.border, 1.0f, 8.0f, ImVec2(14.0f, 10.0f)}; }
FrameStyle value_frame(const Palette& p) { return {p.inset, 0, 0.0f, 8.0f, ImVec2(12.0f, 8.0f)}; }

void begin_frame(const char* id, const FrameStyle& style, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::PushID(id);
    const float w = width > 0.0f ? width : std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImDrawListSplitter& splitter = splitter_at(open_frames.size());
    splitter.Split(window->DrawList, 2);
    splitter.SetCurrentChannel(window->DrawList, 1);
    open_frames.push_back({style, min, w, window->WorkRect.Max.x, window->ContentRegionRect.Max.x});
    ImGui::BeginGroup();
    // Wrapping, full-width items and tables end at the frame's inner right edge.
    const float inner_right = std::max(min.x + style.margin.x, min.x + w - style.margin.x);
    window->WorkRect.Max.x = inner_right;
    window->ContentRegionRect.Max.x = inner_right;
    ImGui::PushClipRect(ImVec2(min.x, -FLT_MAX), ImVec2(min.x + w, FLT_MAX), true);
    ImGui::Indent(style.margin.x);
    ImGui::SetCursorScreenPos(ImVec2(min.x + style.margin.x, min.y + style.margin.y));
}

void end_frame() {
    const OpenFrame f = open_frames.back();
    open_frames.pop_back();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float bottom = std::max(window->DC.CursorMaxPos.y, f.min.y + f.style.margin.y) + f.style.margin.y;
    ImGui::Unindent(f.style.margin.x);
    ImGui::PopClipRect();
    window->WorkRect.Max.x = f.work_max_x;
    window->ContentRegionRect.Max.x = f.content_max_x;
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
    splitter.Merge(dl);
    ImGui::PopID();
}

}  // namespace tembro::ui
