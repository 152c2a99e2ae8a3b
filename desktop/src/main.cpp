#include <cstdio>
#include "cli.h"
int main() {
    std::printf("%s\n", tembro::window_title().data());
    return 0;
}
