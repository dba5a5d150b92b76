# Sourced by the scripts that run Firebird's embedded engine (isql-fb on a local file). Unless
# FIREBIRD_LOCK is set, the engine keeps its lock files in a folder of the user's own, mode 0700:
# the one the program itself uses (src/platform/LockFolder.cpp says why that is safe). The server
# package's /tmp/firebird is writable only by the firebird group.
if [ -z "${FIREBIRD_LOCK:-}" ]; then
  case "${XDG_CACHE_HOME:-}" in /*) lock_cache=$XDG_CACHE_HOME ;; *) lock_cache=$HOME/.cache ;; esac
  for lock_base in "${XDG_RUNTIME_DIR:-}" "$lock_cache"; do
    case "$lock_base" in /*) ;; *) continue ;; esac
    FIREBIRD_LOCK=$lock_base/project1/firebird
    if (umask 077 && mkdir -p "$FIREBIRD_LOCK") 2>/dev/null && [ -O "$FIREBIRD_LOCK" ] \
        && chmod 0700 "$FIREBIRD_LOCK" 2>/dev/null; then
      break
    fi
  done
  export FIREBIRD_LOCK
  unset lock_base lock_cache
fi
