#pragma once
// The Dear ImGui layer over App: fonts and themes, and the layout of one
// frame. Everything it decides that is not drawing lives in app.h and layout.h.
#include <memory>

#include "app.h"
#include "cli.h"

struct ImFontAtlas;
struct ImGuiStyle;

namespace tembro {

// The six stored faces as font families, at the sizes the window uses, baked
// into an atlas. Needs no toolkit context, so it can run beside the window's start.
std::unique_ptr<ImFontAtlas> build_font_atlas();
// The atlas's fonts installed on the current context, its body face as the default font.
void install_fonts();
// The visuals of one theme written into the current style, with its text styles.
void apply_theme(bool dark);
// The spacing of the text styles, the same in both themes.
void set_text_styles(ImGuiStyle& style);

// Runs once, when the toolkit context exists (with the font atlas) and before
// the first frame.
App create_app(const LaunchOptions& options, const Host& host);

struct FrameNeeds {
    bool animating = false;  // something moves without input (the busy spinner)
};

// One frame: the workers' results, the shortcuts, the panels and the About window.
FrameNeeds frame_update(App& app, const Host& host);

}  // namespace tembro
