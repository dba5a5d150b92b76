#pragma once
// The folder where Firebird's embedded engine keeps its lock files. The server package makes the
// engine's default (/tmp/firebird) writable only by the firebird group, so an ordinary user's
// embedded attach would fail there; each user gets a folder of their own instead.

#include <QString>

// Gives the embedded engine a lock folder of the user's own before the client library is loaded
// (the library reads FIREBIRD_LOCK as it starts). A set FIREBIRD_LOCK is respected and nothing is
// created. Otherwise FIREBIRD_LOCK becomes $XDG_RUNTIME_DIR/project1/firebird when that can be made,
// else $XDG_CACHE_HOME/project1/firebird ($XDG_CACHE_HOME defaulting to ~/.cache), created with
// mode 0700. Returns the folder now in FIREBIRD_LOCK.
QString prepareEmbeddedLockFolder();

// Why the embedded engine cannot use the lock folder FIREBIRD_LOCK names, as far as this process
// can tell (empty when it can, or when none is set): a sentence naming the folder and the reason.
// The engine's own message names a temporary folder beside it and gives no reason.
QString lockFolderProblem();
