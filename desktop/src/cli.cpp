/*
 * Sorts the process arguments into one mode and then acts on it. The version and usage modes print
 * one line to stdout, the self-test mode returns its own status, and the window mode passes the
 * value options to the runner supplied by the caller. Parsing prints nothing and fails on nothing,
 * so the dispatch at the end decides the exit status alone.
 */
#include "cli.h"

#include <cstdio>

#include <fmt/format.h>

#include "data.h"
#include "selftest.h"

namespace tembro {
namespace {

// The lead byte tells how many continuation bytes follow, and each of those adds six bits to the
// code point. Empty text is valid.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before it is read.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Indexed by the number of continuation bytes: the least code point that needs that
        // length. The bytes C0 80 decode to 0, below 0x80, and are refused as overlong; surrogates
        // are refused too.
        const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// An empty b means there is no second spelling. Without that test it would match the empty texts
// that stand in for unreadable arguments.
bool any_equals(std::span<const std::string> args, std::string_view a, std::string_view b = {}) {
    for (const std::string& arg : args)
        if (arg == a || (!b.empty() && arg == b)) return true;
    return false;
}

// The argument after the first occurrence of the option, whatever it is.
std::optional<std::string> value_after(std::span<const std::string> args, const std::vector<bool>& readable,
                                       std::string_view option) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) continue;
        // The next argument is taken even when it looks like an option: "--open --theme dark"
        // gives open "--theme" and theme "dark".
        if (i + 1 < args.size() && readable[i + 1]) return args[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

void print_line(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

CommandLine read_command_line(std::span<const std::string> args) {
    // An argument that is not UTF-8 text takes part in nothing: it matches no
    // mode or option and is no option's value.
    std::vector<std::string> usable;
    std::vector<bool> readable;
    for (const std::string& arg : args) {
        const bool ok = valid_utf8(arg);
        usable.push_back(ok ? arg : std::string());
        readable.push_back(ok);
    }
    CommandLine cl;
    // Option values are searched as well, so "--ask --version" selects the version mode.
    if (any_equals(usable, "-V", "--version")) {
        cl.mode = Mode::Version;
        return cl;
    }
    if (any_equals(usable, "-h", "--help")) {
        cl.mode = Mode::Usage;
        return cl;
    }
    if (any_equals(usable, "--selftest")) {
        cl.mode = Mode::SelfTest;
        return cl;
    }
    cl.mode = Mode::Window;
    cl.options.open = value_after(usable, readable, "--open");
    cl.options.theme = value_after(usable, readable, "--theme");
    cl.options.ask = value_after(usable, readable, "--ask");
    return cl;
}

std::string window_title_from(const Catalogue& cat) {
    const IndexModel* model = find_model(cat, kModelId);
    return model ? fmt::format("TEMBRO {}", model->display) : std::string("TEMBRO");
}

std::string window_title() { return window_title_from(catalogue()); }

std::string application_id() { return fmt::format("tembro-{}", "electrical-engineering"); }

std::string version_line() { return fmt::format("{} {} (model {})", window_title(), kVersion, model_table()[0].id); }

std::string usage_line() {
    return fmt::format(
        "usage: {} [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] | --selftest | --version",
        application_id());
}

int program_main(std::span<const std::string> args, const WindowRunner& run_window) {
    const CommandLine cl = read_command_line(args);
    switch (cl.mode) {
        case Mode::Version:
            print_line(stdout, version_line());
            return 0;
        case Mode::Usage:
            print_line(stdout, usage_line());
            return 0;
        case Mode::SelfTest:
            return run_self_test();
        case Mode::Window:
            break;
    }
    auto opened = run_window(cl.options);
    if (!opened) {
        print_line(stderr, fmt::format("TEMBRO could not open its window: {}", opened.error()));
        return 1;
    }
    return 0;
}

}  // namespace tembro
