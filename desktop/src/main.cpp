// The executable: hands the arguments to the program entry with the window runner.
#include <string>
#include <vector>

#include "cli.h"

namespace {

// The window layer joins here: this runner opens the window, runs the frame
// loop and returns when it closes. Until then every window start fails.
std::expected<void, std::string> open_window(const tembro::LaunchOptions&) {
    return std::unexpected(std::string("no window layer in this build"));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return tembro::program_main(args, open_window);
}
