#!/usr/bin/env bash
# Sets up everything on Debian 12, builds, and runs the whole test suite headless: a private
# D-Bus session with an unlocked gnome-keyring, Qt on the offscreen platform, a private HOME.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTROVA_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

SANDBOX="$(mktemp -d /tmp/kestrova-tests.XXXXXX)"
trap 'rm -rf "$SANDBOX"' EXIT
mkdir -p "$SANDBOX/home" "$SANDBOX/runtime"
chmod 700 "$SANDBOX/runtime"

export HOME="$SANDBOX/home"
export XDG_RUNTIME_DIR="$SANDBOX/runtime"
export XDG_DATA_HOME="$SANDBOX/home/.local/share"
export XDG_CONFIG_HOME="$SANDBOX/home/.config"
export QT_QPA_PLATFORM=offscreen
export KESTROVA_BUILD_DIR="$BUILD"
# Only read by a build with the sanitizers: library-owned leaks are suppressed by name, which
# needs the slow unwinder to see through libraries built without frame pointers. The runtime's
# tracking of dynamic TLS is off: for a small block that malloc happens to place 16 bytes past a
# page boundary (the multimedia plugin's, now and then) it reads a header that is not there, and
# the leak check at exit then crashes on it. Those blocks are heap memory the check still scans.
export ASAN_OPTIONS="fast_unwind_on_malloc=0:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The keyring daemon must be the first one started on this bus with --unlock, or the default
# collection does not exist. The password only guards this throw-away keyring.
exec dbus-run-session -- bash -c '
  printf %s kestrova-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  cd "$KESTROVA_BUILD_DIR"
  ctest --output-on-failure --timeout 900 "$@"
' kestrova-tests "$@"
