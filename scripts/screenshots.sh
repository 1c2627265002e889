#!/usr/bin/env bash
# Takes screenshots of the real application under Xvfb, on a demo vault in a throw-away home
# with its own unlocked keyring: scripts/screenshots.sh <folder>.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTROVA_BUILD_DIR:-$ROOT/build}"
OUT="$(mkdir -p "${1:?usage: screenshots.sh <folder>}" && cd "$1" && pwd)"
cmake --build "$BUILD" --target kestrova kestrova_demo_vault >/dev/null

SANDBOX="$(mktemp -d /tmp/kestrova-shots.XXXXXX)"
trap 'rm -rf "$SANDBOX"' EXIT
mkdir -p "$SANDBOX/home" "$SANDBOX/runtime"
chmod 700 "$SANDBOX/runtime"
export HOME="$SANDBOX/home" XDG_RUNTIME_DIR="$SANDBOX/runtime"
export XDG_DATA_HOME="$SANDBOX/home/.local/share" XDG_CONFIG_HOME="$SANDBOX/home/.config"
export BUILD OUT

exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  printf %s demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  shoot() { sleep 2; import -window root "$OUT/$1.png"; }
  "$BUILD/src/kestrova" & app=$!
  shoot empty
  kill "$app"; wait "$app" || true
  "$BUILD/tests/ui/demo/kestrova_demo_vault"
  "$BUILD/src/kestrova" & app=$!
  shoot accounts
  # Ctrl+N in the main window opens the editor for a new code.
  xdotool search --sync --name "^Kestrova\$" windowfocus key ctrl+n
  shoot editor
  # Escape closes it; Ctrl+, opens the settings; the account box at the sidebar foot, the sign-in.
  xdotool key Escape
  sleep 1
  xdotool search --sync --name "^Kestrova\$" windowfocus key ctrl+comma
  shoot settings
  xdotool key Escape
  sleep 1
  xdotool mousemove 112 590 click 1
  shoot signin
  kill "$app"; wait "$app" || true
  "$BUILD/tests/ui/demo/kestrova_demo_vault" --pin 2468
  "$BUILD/src/kestrova" & app=$!
  shoot lock
  kill "$app"; wait "$app" || true
'
