#pragma once
// The program's entry: the command line's three one-shot modes (version,
// usage, self-test) and the value options handed to the window.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data.h"

namespace tembro {

inline constexpr std::string_view kVersion = "1.2.0";

// The values of "--open", "--theme" and "--ask", untrimmed and unchecked.
struct LaunchOptions {
    std::optional<std::string> open;
    std::optional<std::string> theme;
    std::optional<std::string> ask;
};

enum class Mode { Version, Usage, SelfTest, Window };

struct CommandLine {
    Mode mode = Mode::Window;
    LaunchOptions options;  // read only for Mode::Window
};

// Three passes over all arguments: version, then usage, then self-test; then
// the value options. Matching is exact; anything else is ignored silently.
CommandLine read_command_line(std::span<const std::string> args);

// "TEMBRO " and the catalogue's display name of the built-in model, or "TEMBRO".
std::string window_title();
// The same from the catalogue given.
std::string window_title_from(const Catalogue& catalogue);
// "tembro-electrical-engineering".
std::string application_id();

std::string version_line();  // without the newline
std::string usage_line();    // without the newline

// Opens the window and returns when it closes; an error text when the window
// or its rendering context cannot be made.
using WindowRunner = std::function<std::expected<void, std::string>(const LaunchOptions&)>;

// Reads the arguments (after the program's name), answers the one-shot modes or
// runs the window; the result is the process's exit status.
int program_main(std::span<const std::string> args, const WindowRunner& run_window);

}  // namespace tembro
