#!/usr/bin/env bash
# Sets up everything on Debian 12 and starts Kestrova.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
exec "${KESTROVA_BUILD_DIR:-$ROOT/build}/src/kestrova" "$@"
