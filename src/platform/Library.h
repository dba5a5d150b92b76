#pragma once
// Loading a library by its Windows file name. The system names its client library as Windows
// does ("gds32.dll"); here that name maps to this system's file, and the library is loaded the
// way dlopen searches (never the current folder).

#include <QString>

// The file loaded for a Windows library name: "gds32.dll" (any case) maps to libfbclient.so.2,
// or to the file named by PROJECT1_CLIENT_LIBRARY when that is set; other names are unchanged.
QString libraryFileForWindowsName(const QString& windowsName);

// Loads the library (RTLD_NOW | RTLD_GLOBAL); nullptr when it cannot be loaded. Before the client
// library (gds32.dll) is loaded, the embedded engine is given its lock folder (LockFolder.h).
void* loadLibraryByWindowsName(const QString& windowsName);

// An entry point of a loaded library; nullptr when it has none.
void* resolveSymbol(void* library, const char* name);
