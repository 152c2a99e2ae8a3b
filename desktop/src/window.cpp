#include "window.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb/stb_image.h>

#include "app.h"
#include "layout.h"
#include "tembro/embedded.h"
#include "ui.h"

namespace tembro {
namespace {

std::string sdl_error() { return SDL_GetError(); }

// The stored icon decoded; a PNG that does not decode leaves the window without one.
void set_icon(SDL_Window* window) {
    const std::span<const std::byte> png = embedded("icon.png");
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                            &w, &h, &channels, 4);
    if (!pixels) return;
    if (SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    stbi_image_free(pixels);
}

TextureHandle upload_texture(const RgbaImage& image, std::string_view) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // Textures are dropped with their page, on the UI thread that owns the context.
    return TextureHandle(new UiTexture{id, image.width, image.height}, [](const UiTexture* t) {
        const GLuint gl = static_cast<GLuint>(t->id);
        glDeleteTextures(1, &gl);
        delete t;
    });
}

// The font atlas on the GPU in one channel (a quarter of the backend's RGBA):
// the swizzle reads it as white with the atlas's coverage as alpha, so it
// draws exactly as RGBA would. The backend is handed a 1x1 stand-in, which
// spares the RGBA copy it would make and upload; a context without swizzle
// keeps the backend's own texture.
void upload_font_texture(ImFontAtlas& fonts) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    const bool swizzle = major > 3 || (major == 3 && minor >= 3) || SDL_GL_ExtensionSupported("GL_ARB_texture_swizzle");
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    fonts.GetTexDataAsAlpha8(&alpha, &width, &height);
    if (!swizzle || !alpha) {
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        return;
    }
    unsigned int white = 0xffffffffu;
    fonts.TexPixelsRGBA32 = &white;
    fonts.TexWidth = fonts.TexHeight = 1;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    fonts.TexPixelsRGBA32 = nullptr;
    fonts.TexWidth = width;
    fonts.TexHeight = height;
    ImGui_ImplOpenGL3_DestroyFontsTexture();

    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint white_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_coverage);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    fonts.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id)));
    // On the GPU now: the atlas's own copy goes.
    fonts.ClearTexData();
}

// Presses and releases of keys and buttons each get a frame of their own, so
// a quick click or key stroke is never lost between two frames.
bool ends_batch(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONDOWN ||
           e.type == SDL_MOUSEBUTTONUP || e.type == SDL_TEXTINPUT;
}

// The toolkit settles its layout over this many frames after any event.
constexpr int kSettlingFrames = 2;
// A turning spinner is redrawn this often, in milliseconds.
constexpr int kAnimationFrameMs = 33;

// The names the desktop knows the window by.
void name_the_window(const std::string& title) {
    const std::string app_id = application_id();
    // The application id reaches the window as its X11 class and Wayland app id.
    setenv("SDL_VIDEO_X11_WMCLASS", app_id.c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), 1);
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
    // Only a real desktop will do: never SDL's offscreen or dummy windows.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

// The part of the first display that panels and docks leave free; none
// when the display does not say.
std::optional<DisplayArea> usable_area() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return std::nullopt;
    return DisplayArea{usable.x, usable.y, usable.w, usable.h};
}

// Once shown, the window's frame is known: a window whose frame reaches
// out of the usable area is fitted again, so that its title bar shows too.
void fit_shown_window(SDL_Window* window) {
    FrameBorders b;
    if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return;
    const std::optional<DisplayArea> area = usable_area();
    if (!area) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    const bool inside = x - b.left >= area->x && y - b.top >= area->y &&
                        x + w + b.right <= area->x + area->width && y + h + b.bottom <= area->y + area->height;
    if (inside) return;
    const WindowPlacement p = first_window_placement(*area, b);
    SDL_SetWindowMinimumSize(window, p.min_width, p.min_height);
    SDL_SetWindowSize(window, p.width, p.height);
    SDL_SetWindowPosition(window, p.x, p.y);
}

struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
};

// The hidden window with its icon and its current OpenGL context.
std::expected<GlWindow, std::string> open_gl_window(const std::string& title) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(sdl_error());
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // Its frame is not known before it shows: placed as if it had none.
    const std::optional<DisplayArea> area = usable_area();
    const WindowPlacement p = area ? first_window_placement(*area, FrameBorders{})
                                   : WindowPlacement{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                                     kWindowHeight, kMinimumWidth, kMinimumHeight};
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), p.x, p.y, p.width, p.height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window) return std::unexpected(sdl_error());
    SDL_SetWindowMinimumSize(window, p.min_width, p.min_height);
    set_icon(window);
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) return std::unexpected(sdl_error());
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);
    return GlWindow{window, gl};
}

// The toolkit on the window, with the font atlas built beside it.
std::expected<void, std::string> start_toolkit(const GlWindow& w, std::unique_ptr<ImFontAtlas> atlas) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(atlas.release());  // lives as long as the process
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is saved
    io.ConfigInputTextCursorBlink = false;  // no timers: the cursor stays still between frames
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // the keys in an open choice list
    ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl);
    if (!ImGui_ImplOpenGL3_Init("#version 130")) return std::unexpected(std::string("OpenGL 3.0 is not available"));
    upload_font_texture(*io.Fonts);
    return {};
}

// One frame of the application, drawn over the theme's background.
FrameNeeds draw_frame(SDL_Window* window, App& app, const Host& host) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const FrameNeeds needs = frame_update(app, host);
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    return needs;
}

// Frames until the window closes: drawn after input or a worker's request,
// and while the layout settles or a spinner turns.
void run_frames(SDL_Window* window, App& app, const Host& host) {
    bool running = true;
    int frames_owed = kSettlingFrames;
    bool animating = false;
    while (running) {
        SDL_Event e;
        bool have = false;
        if (frames_owed == 0) {
            // Wait for input or a worker's request; only a turning spinner wakes up by itself.
            have = animating ? SDL_WaitEventTimeout(&e, kAnimationFrameMs) == 1 : SDL_WaitEvent(&e) == 1;
            if (!have && !animating) continue;
        } else {
            have = SDL_PollEvent(&e) == 1;
        }
        while (have) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                e.window.windowID == SDL_GetWindowID(window))
                running = false;
            frames_owed = kSettlingFrames;
            if (ends_batch(e)) break;
            have = SDL_PollEvent(&e) == 1;
        }
        if (!running) break;
        animating = draw_frame(window, app, host).animating;
        if (frames_owed > 0) --frames_owed;
    }
}

}  // namespace

std::expected<void, std::string> run_window(const LaunchOptions& options) {
    const std::string title = window_title();
    name_the_window(title);
    // The model and the fonts are built on workers while the window and its
    // OpenGL context come up, which takes the longest.
    Host host = threaded_host({}, upload_texture);
    start_warm_up(host);
    std::unique_ptr<ImFontAtlas> atlas;
    std::thread fonts([&atlas] { atlas = build_font_atlas(); });
    struct JoinFonts {
        std::thread& t;
        ~JoinFonts() {
            if (t.joinable()) t.join();
        }
    } join_fonts{fonts};
    const std::expected<GlWindow, std::string> w = open_gl_window(title);
    if (!w) return std::unexpected(w.error());
    fonts.join();
    if (auto started = start_toolkit(*w, std::move(atlas)); !started) return started;

    const Uint32 repaint_event = SDL_RegisterEvents(1);
    Repaint repaint = [repaint_event] {
        SDL_Event e{};
        e.type = repaint_event;
        SDL_PushEvent(&e);
    };
    host.repaint = repaint;
    App app = create_app(options, host);

    SDL_ShowWindow(w->window);
    fit_shown_window(w->window);
    run_frames(w->window, app, host);
    // No clean-up: the process ends right after, with whatever workers still run.
    SDL_HideWindow(w->window);
    return {};
}

}  // namespace tembro
