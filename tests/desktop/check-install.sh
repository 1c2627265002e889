#!/usr/bin/env bash
# Installs the build into a throw-away prefix and checks what a desktop finds there: the
# executable, the launcher entry and the software centre's metadata (each passing its validator)
# and every size of the icon; and the camera and QR modules where the executable looks for them,
# the executable itself without Qt Multimedia or ZXing, which only the modules may bring in.
#   check-install.sh <cmake> <build folder> <application ID> <camera module path from bin/>
#                    <QR module path from bin/>
# Exits 77 (skipped) when a validator is not installed.
set -euo pipefail
CMAKE="$1" BUILD="$2" ID="$3" CAMERA="$4" QR="$5"
SIZES=(16 32 48 64 128 256 512)

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

PREFIX="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-install.XXXXXX")"
trap 'rm -rf "$PREFIX"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [[ -x "$PREFIX/bin/kestrova" ]]; then
  needed="$(readelf -d "$PREFIX/bin/kestrova" | grep NEEDED)"
  grep -q 'Multimedia' <<<"$needed" && fail "bin/kestrova links Qt Multimedia"
  grep -qi 'zxing' <<<"$needed" && fail "bin/kestrova links ZXing"
else
  fail "bin/kestrova is not installed"
fi
[[ -f "$PREFIX/bin/$CAMERA" ]] || fail "the camera module is not at bin/$CAMERA"
[[ -f "$PREFIX/bin/$QR" ]] || fail "the QR module is not at bin/$QR"

desktop="$PREFIX/share/applications/$ID.desktop"
if [[ -f "$desktop" ]]; then
  # Hints are advice on categories; errors and warnings fail.
  report="$(desktop-file-validate "$desktop" 2>&1)" || true
  if grep -E ': (error|warning):' <<<"$report"; then fail "desktop-file-validate"; fi
  grep -qx "Icon=$ID" "$desktop" || fail "the desktop file does not name the icon $ID"
else
  fail "share/applications/$ID.desktop is not installed"
fi

metainfo="$PREFIX/share/metainfo/$ID.metainfo.xml"
if [[ -f "$metainfo" ]]; then
  appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
  # The whole tree: the metainfo's launchable is the installed desktop file.
  appstreamcli validate-tree --no-net --strict "$PREFIX" || fail "appstreamcli validate-tree"
else
  fail "share/metainfo/$ID.metainfo.xml is not installed"
fi

icons="$PREFIX/share/icons/hicolor"
[[ -s "$icons/scalable/apps/$ID.svg" ]] || fail "the scalable icon is not installed"
for size in "${SIZES[@]}"; do
  png="$icons/${size}x${size}/apps/$ID.png"
  if [[ ! -s "$png" ]]; then
    fail "${size}x${size}/apps/$ID.png is not installed"
    continue
  fi
  # A PNG's width and height are the big-endian words at bytes 16 and 20: a theme folder must
  # hold icons of its own size.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ "$width" == "$size" && "$height" == "$size" ]] ||
    fail "${size}x${size}/apps/$ID.png is ${width}x${height}"
done

if ((failures > 0)); then exit 1; fi
echo "The installed tree in $PREFIX passed"
