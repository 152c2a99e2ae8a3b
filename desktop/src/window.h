#pragma once
// The window: SDL2 with an OpenGL context, Dear ImGui drawn on it, and the
// event loop that draws a frame only on input or when a worker asks for one.
#include <expected>
#include <string>

#include "cli.h"

namespace tembro {

// Returns when the window is closed (also on SIGTERM or SIGINT); an error
// text when the window or its OpenGL context cannot be made.
std::expected<void, std::string> run_window(const LaunchOptions& options);

}  // namespace tembro
