#!/usr/bin/env bash
# Takes screenshots of the real application under Xvfb, on a demo vault in a throw-away home
# with its own unlocked keyring and a throw-away sync service on loopback (for the setup guides and
# a synchronisation conflict): scripts/screenshots.sh <folder>.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTROVA_BUILD_DIR:-$ROOT/build}"
OUT="$(mkdir -p "${1:?usage: screenshots.sh <folder>}" && cd "$1" && pwd)"
cmake --build "$BUILD" --target kestrova kestrova_demo_vault kestrova-sync >/dev/null

SANDBOX="$(mktemp -d /tmp/kestrova-shots.XXXXXX)"
trap 'rm -rf "$SANDBOX"' EXIT
mkdir -p "$SANDBOX/home" "$SANDBOX/runtime"
chmod 700 "$SANDBOX/runtime"
export HOME="$SANDBOX/home" XDG_RUNTIME_DIR="$SANDBOX/runtime"
export XDG_DATA_HOME="$SANDBOX/home/.local/share" XDG_CONFIG_HOME="$SANDBOX/home/.config"
export BUILD OUT

# The service: its sample configuration, but plain HTTP on a free loopback port.
"$BUILD/server/kestrova-sync" --init "$SANDBOX/service" >/dev/null
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
KESTROVA_SYNC_HTTP_CERTIFICATE= KESTROVA_SYNC_HTTP_KEY= KESTROVA_SYNC_HTTP_PORT="$PORT" \
  "$BUILD/server/kestrova-sync" --config "$SANDBOX/service/kestrova-sync.conf" 2>"$SANDBOX/service.log" &
service=$!
trap 'kill "$service" 2>/dev/null; rm -rf "$SANDBOX"' EXIT
export KESTROVA_SYNC_URL="http://127.0.0.1:$PORT/api/"
# The demo confirms its address with the code the service leaves in its outbox.
export KESTROVA_DEMO_OUTBOX="$SANDBOX/service/outbox"
for _ in $(seq 50); do python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1])' \
  "${KESTROVA_SYNC_URL}health" 2>/dev/null && break; sleep 0.2; done

xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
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
  # The second item of the sidebar, in a fresh window: the setup guides, from the service.
  "$BUILD/src/kestrova" & app=$!
  # On a busy machine the window may take longer than the pause to come up.
  xdotool search --sync --name "^Kestrova\$" >/dev/null
  sleep 2
  xdotool mousemove 90 143 click 1
  shoot guides
  kill "$app"; wait "$app" || true
  # One account changed here and on another device; its row offers the conflict screen.
  "$BUILD/tests/ui/demo/kestrova_demo_vault" --conflict
  "$BUILD/src/kestrova" & app=$!
  sleep 2
  # The warning button of the first row opens the conflict screen.
  xdotool mousemove 914 136 click 1
  shoot conflict
  kill "$app"; wait "$app" || true
  "$BUILD/tests/ui/demo/kestrova_demo_vault" --pin 2468
  "$BUILD/src/kestrova" & app=$!
  shoot lock
  kill "$app"; wait "$app" || true
'
