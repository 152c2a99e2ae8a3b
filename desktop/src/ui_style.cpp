// Fonts and themes of the window.
#include <array>
#include <memory>
#include <cmath>
#include <span>
#include <vector>

#include <imgui.h>

#include "tembro/embedded.h"
#include "ui.h"
#include "ui_widgets.h"

namespace tembro {
namespace {

struct Baked {
    ui::Face face;
    float size;
    ImFont* font;
};

// The fonts baked into the atlas; written once by build_font_atlas, before any context uses them.
std::vector<Baked> baked_fonts;

// Latin-1, Greek, punctuation and primes, sub- and superscripts, the ohm
// sign, arrows, the common mathematical operators, and the theme button's sun
// and moon. Kept small: every glyph of every size lives in one texture.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0391, 0x03C9, 0x2010, 0x2027, 0x2030, 0x203A, 0x2070, 0x209C,
                           0x2126, 0x2126, 0x2190, 0x2193, 0x2200, 0x2265, 0x2600, 0x2600, 0x263E, 0x263E, 0};

// The formula faces also carry the rest of the Greek letters, letter-like
// symbols, all arrows and mathematical operators, floor and ceiling brackets
// and angle brackets.
const ImWchar kMathRanges[] = {0x0020, 0x00FF, 0x0391, 0x03F6, 0x2010, 0x2027, 0x2030, 0x205E, 0x2070, 0x209C,
                               0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2308, 0x230B, 0x27E8, 0x27E9, 0};

std::span<const std::byte> face_bytes(std::string_view name) { return embedded(name); }

ImFont* add(ImFontAtlas& atlas, std::string_view file, float size, bool merge, const ImWchar* ranges) {
    std::span<const std::byte> bytes = face_bytes(file);
    ImFontConfig config;
    // Lent to the atlas as its own, so that it does not copy the face once per
    // size; build_font_atlas takes the bytes back before the atlas could free them.
    config.FontDataOwnedByAtlas = true;
    config.MergeMode = merge;
    config.OversampleH = 1;
    config.OversampleV = 1;
    return atlas.AddFontFromMemoryTTF(const_cast<std::byte*>(bytes.data()),
                                                      static_cast<int>(bytes.size()), size, &config, ranges);
}

constexpr std::string_view kSans = "fonts/DejaVuSans.ttf";
constexpr std::string_view kBold = "fonts/DejaVuSans-Bold.ttf";
constexpr std::string_view kMonoFace = "fonts/DejaVuSansMono.ttf";
constexpr std::string_view kSerif = "fonts/DejaVuSerif.ttf";
constexpr std::string_view kSerifIt = "fonts/DejaVuSerif-Italic.ttf";
constexpr std::string_view kSerifBf = "fonts/DejaVuSerif-Bold.ttf";

// A family is its first face with the later ones merged behind it as fallbacks.
std::vector<std::string_view> family(ui::Face face) {
    switch (face) {
        case ui::Face::Sans: return {kSans};
        case ui::Face::Bold: return {kBold, kSans};
        case ui::Face::Mono: return {kMonoFace, kSans};
        case ui::Face::Math: return {kSerif, kSans};
        case ui::Face::MathIt: return {kSerifIt, kSerif, kSans};
        case ui::Face::MathBf: return {kSerifBf, kSerif, kSans};
    }
    return {kSans};
}

ImVec4 rgba(int r, int g, int b, int a) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
ImVec4 hex(std::uint32_t rgb) { return ui::colour4(rgb); }

}  // namespace

namespace ui {

ImFont* font(Face face, float size) {
    ImFont* best = nullptr;
    float distance = 1e9f;
    for (const Baked& b : baked_fonts) {
        if (b.face != face) continue;
        const float d = std::fabs(b.size - size);
        if (d < distance) best = b.font, distance = d;
    }
    return best ? best : ImGui::GetFont();
}

}  // namespace ui

std::unique_ptr<ImFontAtlas> build_font_atlas() {
    struct Wanted {
        ui::Face face;
        float size;
    };
    // The body face first: it becomes the default font.
    const Wanted wanted[] = {
        {ui::Face::Sans, ui::kBody},  {ui::Face::Sans, ui::kButton}, {ui::Face::Sans, ui::kSmall},
        {ui::Face::Sans, 13.5f},      {ui::Face::Sans, 16.0f},       {ui::Face::Bold, 11.5f},
        {ui::Face::Bold, ui::kBody},  {ui::Face::Bold, 15.0f},       {ui::Face::Bold, 17.0f},
        {ui::Face::Bold, 19.0f},      {ui::Face::Bold, 22.0f},       {ui::Face::Bold, 24.0f},
        {ui::Face::Bold, 26.0f},      {ui::Face::Mono, ui::kMono},   {ui::Face::Mono, 17.0f},
        {ui::Face::Math, 18.0f},      {ui::Face::MathIt, 18.0f},     {ui::Face::MathBf, 18.0f},
        // Formulas: the block's 21 points and the scripts' and conditions' 15.
        {ui::Face::Math, 21.0f},      {ui::Face::MathIt, 21.0f},     {ui::Face::MathBf, 21.0f},
        {ui::Face::Math, 15.0f},      {ui::Face::MathIt, 15.0f},     {ui::Face::MathBf, 15.0f},
    };
    auto atlas = std::make_unique<ImFontAtlas>();
    // The texture ends at the last row of glyphs, not at the next power of two.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    baked_fonts.clear();
    for (const Wanted& w : wanted) {
        const std::vector<std::string_view> faces = family(w.face);
        const bool math = w.face == ui::Face::Math || w.face == ui::Face::MathIt || w.face == ui::Face::MathBf;
        const ImWchar* ranges = math ? kMathRanges : kRanges;
        ImFont* f = add(*atlas, faces[0], w.size, false, ranges);
        for (std::size_t i = 1; i < faces.size(); ++i) add(*atlas, faces[i], w.size, true, ranges);
        baked_fonts.push_back({w.face, w.size, f});
    }
    atlas->Build();
    // The glyphs are baked: the input (the lent faces and every size's
    // settings) goes, the faces themselves staying in the executable.
    for (ImFontConfig& config : atlas->ConfigData) config.FontData = nullptr;
    atlas->ClearInputData();
    // Only the baking reads the faces (the figures draw from their own copies).
    for (std::string_view face : {kSans, kBold, kMonoFace, kSerif, kSerifIt, kSerifBf}) release_embedded(face);
    return atlas;
}

void install_fonts() { ImGui::GetIO().FontDefault = baked_fonts.front().font; }

void set_text_styles(ImGuiStyle& style) {
    // The text sizes are the fonts baked for them (ui::kBody and the others);
    // the style holds the spacing that goes with them.
    style.ItemSpacing = ImVec2(8.0f, 7.0f);
    // Buttons: 10 across and 5 down around the text, at least 26 high with the body size.
    style.FramePadding = ImVec2(10.0f, 5.75f);
}

void apply_theme(bool dark) {
    ImGuiStyle style;
    if (dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    const std::uint32_t accent = dark ? 0xff5c93 : 0xe0306f;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = hex(dark ? 0xe8e6ef : 0x1d1b26);
    c[ImGuiCol_TextDisabled] = hex(dark ? 0x8a8794 : 0x8f8c9a);
    c[ImGuiCol_WindowBg] = hex(dark ? 0x1d1c25 : 0xffffff);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = hex(dark ? 0x1d1c25 : 0xffffff);
    c[ImGuiCol_Border] = hex(dark ? 0x3c3c3c : 0xbebebe);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = hex(dark ? 0x14131a : 0xfaf9fc);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBg];
    c[ImGuiCol_FrameBgActive] = c[ImGuiCol_FrameBg];
    c[ImGuiCol_TitleBg] = hex(dark ? 0x17161d : 0xeeecf3);
    c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBg];
    c[ImGuiCol_TitleBgCollapsed] = c[ImGuiCol_TitleBg];
    c[ImGuiCol_Button] = hex(dark ? 0x3c3c3c : 0xe6e6e6);
    c[ImGuiCol_ButtonHovered] = hex(dark ? 0x464646 : 0xdcdcdc);
    c[ImGuiCol_ButtonActive] = hex(dark ? 0x373737 : 0xa5a5a5);
    c[ImGuiCol_Header] = dark ? rgba(255, 92, 147, 115) : rgba(224, 48, 111, 64);
    c[ImGuiCol_HeaderHovered] = hex(dark ? 0x464646 : 0xdcdcdc);
    c[ImGuiCol_HeaderActive] = hex(dark ? 0x373737 : 0xa5a5a5);
    c[ImGuiCol_TextSelectedBg] = c[ImGuiCol_Header];
    c[ImGuiCol_CheckMark] = hex(accent);
    c[ImGuiCol_SliderGrab] = hex(accent);
    c[ImGuiCol_SliderGrabActive] = hex(accent);
    c[ImGuiCol_Separator] = hex(dark ? 0x302e3b : 0xe0dee8);
    c[ImGuiCol_SeparatorHovered] = hex(accent);
    c[ImGuiCol_SeparatorActive] = hex(accent);
    c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ResizeGripHovered] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ResizeGripActive] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableBorderLight] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableBorderStrong] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_NavHighlight] = hex(accent);
    c[ImGuiCol_ModalWindowDimBg] = rgba(0, 0, 0, dark ? 96 : 25);

    style.WindowRounding = 10.0f;
    style.ChildRounding = 10.0f;
    style.PopupRounding = 6.0f;
    style.FrameRounding = 6.0f;
    style.GrabRounding = 6.0f;
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 0.0f;
    set_text_styles(style);
    style.CellPadding = ImVec2(4.0f, 0.0f);
    style.WindowMinSize = ImVec2(1.0f, 1.0f);
    style.ScrollbarRounding = 6.0f;
    ImGui::GetStyle() = style;
}

App create_app(const LaunchOptions& options, const Host& host) {
    install_fonts();
    // The toolkit starts in its dark style.
    const bool dark = choose_dark(options.theme, true);
    apply_theme(dark);
    return make_app(options, dark, host);
}

}  // namespace tembro
