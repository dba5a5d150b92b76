// A module loaded at run time whose thread-local storage glibc allocates per thread on first use
// (dynamic TLS), as it does for the Firebird client and engine.

extern "C" __attribute__((visibility("default"))) void* threadLocalBlock()
{
    static thread_local char block[16];
    return block;
}
