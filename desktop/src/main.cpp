// The executable: hands the arguments to the program entry with the window runner.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "window.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status = tembro::program_main(args, tembro::run_window);
    // Detached workers may still be computing: end without tearing down what they use.
    std::fflush(nullptr);
    std::_Exit(status);
}
