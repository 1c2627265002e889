#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one for the given
# number of seconds (default 60). Seeds come from fuzz/corpus/<name>; what a run discovers goes
# into build-fuzz/corpus/<name>, a crashing input into build-fuzz/artifacts/.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KESTROVA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_PER_TARGET="${1:-60}"
TARGETS=(otpauth_parser backup_header backup_plaintext base32_ascii)

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DKESTROVA_FUZZ=ON \
  -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target "${TARGETS[@]/#/fuzz_}"

mkdir -p "$BUILD/artifacts"
for name in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$name"
  echo "== fuzz_$name for ${SECONDS_PER_TARGET}s"
  "$BUILD/fuzz/fuzz_$name" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name-" \
    "$BUILD/corpus/$name" "$ROOT/fuzz/corpus/$name"
done
