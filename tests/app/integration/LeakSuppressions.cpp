// The leak checker of the sanitizer build reads these: fontconfig keeps a cache for the process's
// life that Qt's text drawing fills, and never frees it.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
