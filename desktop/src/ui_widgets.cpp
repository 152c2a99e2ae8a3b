#include "ui_widgets.h"

#include <cmath>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "layout.h"

namespace tembro::ui {
namespace {

struct OpenFrame {
    ImGuiStorage* storage;
    ImGuiID id;
    float height;
    float bottom_margin;
};
// The frames open in this layout pass, innermost last; empty between frames.
std::vector<OpenFrame> open_frames;
bool unsettled = false;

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

bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

FrameStyle page_card(const Palette& p) { return {p.card, p.border, 1.0f, 10.0f, ImVec2(16.0f, 16.0f)}; }
FrameStyle formula_box(const Palette& p) { return {p.inset, p.border, 1.0f, 8.0f, ImVec2(14.0f, 10.0f)}; }
FrameStyle value_frame(const Palette& p) { return {p.inset, 0, 0.0f, 8.0f, ImVec2(12.0f, 8.0f)}; }

void begin_frame(const char* id, const FrameStyle& style, float width) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float height = storage->GetFloat(key, 2.0f * style.margin.y + ImGui::GetFontSize());
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(style.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(style.stroke));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, style.stroke_width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.margin);
    ImGui::BeginChild(key, ImVec2(width, height), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    open_frames.push_back({storage, key, height, style.margin.y});
}

void end_frame() {
    const OpenFrame f = open_frames.back();
    open_frames.pop_back();
    const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + f.bottom_margin;
    ImGui::EndChild();
    const float measured = std::ceil(content);
    if (std::fabs(measured - f.height) > 0.5f) {
        f.storage->SetFloat(f.id, measured);
        unsettled = true;
    }
}

bool frames_unsettled() { return unsettled; }
void reset_frames_unsettled() { unsettled = false; }

}  // namespace tembro::ui
