// Under LeakSanitizer: fontconfig and cairo keep process-wide caches that
// they never free, which is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n";
}
