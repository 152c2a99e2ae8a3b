// Preloaded into the program by first_frame.sh: at the first buffer swap it
// writes the wall-clock time (ms) and the resident memory (kB) to the file
// named by FIRST_FRAME_OUT, then lets the swap through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long resident_kb(void) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, NULL, 10);
    fclose(f);
    return kb;
}

void SDL_GL_SwapWindow(void* window) {
    static int done = 0;
    static void (*real)(void*) = 0;
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    if (done++) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* out = getenv("FIRST_FRAME_OUT");
    FILE* f = out ? fopen(out, "w") : NULL;
    if (!f) return;
    fprintf(f, "%.3f %ld\n", (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6, resident_kb());
    fclose(f);
}
