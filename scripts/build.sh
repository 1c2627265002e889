#!/usr/bin/env bash
# Configures (once) and builds incrementally into build/. Extra CMake options may be passed in
# KESTROVA_CMAKE_ARGS, e.g. KESTROVA_CMAKE_ARGS="-DKESTROVA_WERROR=ON".
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTROVA_BUILD_DIR:-$ROOT/build}"

# shellcheck disable=SC2086
cmake -S "$ROOT" -B "$BUILD" -G Ninja ${KESTROVA_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD"
