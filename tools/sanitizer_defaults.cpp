// Linked into every executable of the sanitizer build: the sanitizers' defaults, so that every
// run of a test or of Project1 (also one started by a test) reports the same way.

extern "C" const char* __asan_default_options()
{
    // intercept_tls_get_addr=0: the runtime of clang 14 (as GCC 12's; Debian 12) watches every dynamic
    // TLS block through __tls_get_addr and takes one that starts 16 bytes into a page for the pre-2.25
    // glibc layout, reading the 16 bytes before it as the block's bounds. With a malloc'd block (every
    // glibc since 2.25) that happens by chance, and the leak check then scans a garbage range and its
    // tracer dies with signal 11, failing a run that has no leak. The Firebird client and engine use
    // dynamic TLS. Without the interception the blocks are still found: the leak check counts what the
    // dynamic linker allocates as reachable.
    return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Memory that a third-party library keeps until the process ends. A pattern matches a stack with
// such a frame anywhere in it, so it may name only a library that never calls our code: one that
// runs slots, event handlers or callbacks (Qt, the glib loop under Qt's event loop) must never be
// named, or a leak in GUI code would go unreported. Found by running every test program and
// Project1 (under Xvfb and offscreen) without suppressions:
//  - libdbus: on a desktop (xcb) Qt's D-Bus thread opens the session bus and keeps the connection
//    until the process ends; its read buffer (realloc'd in _dbus_read) is still held then. The
//    fast unwinder stops at the first libdbus frame (built without frame pointers), so the library
//    is the most specific name the stack shows; we never use D-Bus ourselves, and libdbus calls
//    only Qt's D-Bus code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
