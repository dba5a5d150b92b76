// Linked into every executable of the sanitizer build: the sanitizers' defaults, so that every
// run of a test or of Project1 (also one started by a test) reports the same way.

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Memory that third-party libraries keep until the process ends; never the system's own code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfbclient\n"
           "leak:libEngine12\n"
           "leak:libQt6\n"
           "leak:libfontconfig\n"
           "leak:libglib\n"
           "leak:libdbus\n"
           "leak:libxcb\n"
           "leak:libX11\n";
}
