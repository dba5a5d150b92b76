# Sourced by ./test: a Firebird server of the test run's own, for the tests of logins, rights,
# conflicting connections and lost connections.
#
# It is the installed server binary (/usr/sbin/firebird, package firebird3.0-server) run as
# the invoking user with Firebird's root folder (FIREBIRD) set to a fresh folder of the run's
# own, which holds
#   firebird.conf   RemoteBindAddress = 127.0.0.1 and a free port, so the hosts file's
#                   "localhost" (::1 on a stock Debian 12) does not matter and two runs do not
#                   collide; SecurityDatabase = the folder's own security3.fdb
#   security3.fdb   made here through the embedded engine, SYSDBA with a password made up for
#                   this run (kept only in this shell and the tests' environment)
#   plugins.conf    the installed plugins by their full paths
#   lock/           its lock files (FIREBIRD_LOCK)
# The system's own server and its password file are never touched, and nothing here needs root.
#
# The server writes its log only to the path built into Debian's binary,
# /var/log/firebird/firebird3.0.log, which only user firebird may write: the private server's few
# lines there are lost, and the system's log is left alone. (FIREBIRD_BOOT_BUILD, which moves the
# log into FIREBIRD, also makes every login SYSDBA, which the rights tests catch: not used.) So
# that this holds when ./test runs as root too (CI), root runs the server, and the tool that makes
# its security database, as user nobody, in a folder under /tmp (a clone under /root could not be
# reached by nobody); the tests' databases are in folders open to the server's user, as they are
# for the system's server running as user firebird.
#
#   test_server_start <parent folder>   starts it; exports PROJECT1_TEST_SERVER_PORT and
#                                       PROJECT1_TEST_SERVER_PASSWORD; sets test_server_pid
#   test_server_stop                    stops exactly that process and removes its folder

fb_lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
test_server_pid=
test_server_dir=
test_server_as=()

# Runs a Firebird tool against the private root folder.
test_server_env() {
  "${test_server_as[@]}" env FIREBIRD="$test_server_dir" FIREBIRD_LOCK="$test_server_dir/lock" "$@"
}

# A port in 20000..(start of the ephemeral range - 1) that no socket uses in any state (a port a
# stopped server left in TIME_WAIT would make the new server wait 10 s before it listens).
test_server_free_port() {
  local low used port
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  [ "$low" -gt 20100 ] || low=32768
  used=$(awk 'NR > 1 { split($2, a, ":"); print a[2] }' /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % (low - 20000)))
    grep -qxi "$(printf '%04X' "$port")" <<<"$used" || { echo "$port"; return 0; }
  done
  return 1
}

# True once 127.0.0.1:$1 has a listening socket.
test_server_listening() {
  awk -v a="0100007F:$(printf '%04X' "$1")" 'NR > 1 && toupper($2) == a && $4 == "0A" { f = 1 } END { exit !f }' /proc/net/tcp
}

test_server_start() {
  local parent=$1 port attempt
  for tool in /usr/sbin/firebird isql-fb; do
    command -v "$tool" >/dev/null || { echo "test server: $tool is missing (packages firebird3.0-server, firebird3.0-utils)" >&2; return 1; }
  done
  test_server_as=()
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "test server: setpriv (util-linux) is missing" >&2; return 1; }
    test_server_as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
    test_server_dir=$(mktemp -d "${TMPDIR:-/tmp}/project1-test-server.XXXXXX")
  else
    mkdir -p "$parent"
    test_server_dir=$(mktemp -d "$(cd "$parent" && pwd)/firebird.XXXXXX")
  fi
  mkdir -m 0700 "$test_server_dir/lock"
  ln -s "$fb_lib/firebird.msg" "$test_server_dir/firebird.msg"
  {
    for p in Engine12 Srp Legacy_Auth Legacy_UserManager fbtrace; do
      printf 'Plugin = %s {\n\tModule = %s/plugins/lib%s\n}\n' "$p" "$fb_lib" "$p"
    done
    printf 'Plugin = UDR {\n\tModule = %s/plugins/libudr_engine\n\tConfig = UDR_config\n}\n' "$fb_lib"
    printf 'Config = UDR_config {\n\tpath = %s/plugins/udr\n}\n' "$fb_lib"
  } >"$test_server_dir/plugins.conf"

  # A password of 36 hex digits; it goes to isql-fb on its input, never on a command line.
  PROJECT1_TEST_SERVER_PASSWORD=$(od -An -tx1 -N18 /dev/urandom | tr -d ' \n')
  export PROJECT1_TEST_SERVER_PASSWORD
  local sec=$test_server_dir/security3.fdb
  printf 'SecurityDatabase = %s\nUdfAccess = None\n' "$sec" >"$test_server_dir/firebird.conf"
  [ ${#test_server_as[@]} -eq 0 ] || chown -R nobody: "$test_server_dir"
  # One embedded session makes the database and, in it as its own security database, the user.
  if ! printf "create database '%s' user SYSDBA;\ncreate user SYSDBA password '%s';\ncommit;\n" \
      "$sec" "$PROJECT1_TEST_SERVER_PASSWORD" | test_server_env isql-fb -q -b >"$test_server_dir/setup.out" 2>&1; then
    echo "test server: could not make its security database:" >&2; cat "$test_server_dir/setup.out" >&2; return 1
  fi

  # A port another process takes between the choice and the server's bind shows as a probe that
  # fails (the server there does not know our password): then another port.
  for attempt in 1 2 3; do
    port=$(test_server_free_port) || { echo "test server: no free port" >&2; return 1; }
    printf 'RemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %s\nUdfAccess = None\n' \
      "$port" "$sec" >"$test_server_dir/firebird.conf"
    # Started directly (no subshell between; env and setpriv exec it), so that $! is the server
    # process itself.
    "${test_server_as[@]}" env FIREBIRD="$test_server_dir" FIREBIRD_LOCK="$test_server_dir/lock" \
      /usr/sbin/firebird </dev/null >>"$test_server_dir/server.out" 2>&1 &
    test_server_pid=$!
    for _ in $(seq 1 200); do
      test_server_listening "$port" && break
      test_server_alive || break
      sleep 0.05
    done
    # Answering: it creates, as this user, a database in its folder and drops it again.
    if test_server_listening "$port" && printf "create database '127.0.0.1/%s:%s/probe.fdb' user SYSDBA password '%s';\ndrop database;\n" \
        "$port" "$test_server_dir" "$PROJECT1_TEST_SERVER_PASSWORD" | isql-fb -q -b >>"$test_server_dir/setup.out" 2>&1; then
      export PROJECT1_TEST_SERVER_PORT=$port
      echo "test server: pid $test_server_pid on 127.0.0.1:$port ($test_server_dir)"
      return 0
    fi
    test_server_kill
  done
  echo "test server: did not answer; its output and log:" >&2
  cat "$test_server_dir"/setup.out "$test_server_dir"/server.out >&2 2>/dev/null
  return 1
}

# True while the server process runs (a child of this shell stays a zombie until reaped, so its
# process id cannot be taken by another process before test_server_kill's wait).
test_server_alive() {
  [ -n "$test_server_pid" ] && [ -r "/proc/$test_server_pid/stat" ] \
    && ! grep -q '^[0-9]* (.*) Z' "/proc/$test_server_pid/stat" 2>/dev/null
}

# Ends the server process this shell started and reaps it: SIGTERM, and SIGKILL when it has not
# ended 5 s later (a server that has served connections cut by the tests' relays was seen to
# stay on after SIGTERM; its databases are the tests' throw-away ones).
test_server_kill() {
  [ -n "$test_server_pid" ] || return 0
  kill -TERM "$test_server_pid" 2>/dev/null || true
  local deadline=$((SECONDS + 5))
  while test_server_alive && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  if test_server_alive; then kill -KILL "$test_server_pid" 2>/dev/null || true; fi
  wait "$test_server_pid" 2>/dev/null || true
  test_server_pid=
}

test_server_stop() {
  test_server_kill
  [ -n "$test_server_dir" ] && rm -rf "$test_server_dir"
  test_server_dir=
  return 0
}
