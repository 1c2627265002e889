#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config git clang-format
  # libraries
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev libssl-dev libgcrypt20-dev libsecret-1-dev libzxing-dev
  qt6-multimedia-dev qt6-svg-dev qt6-translations-l10n qt6-httpserver-dev
  libqt6svg6 qt6-qpa-plugins
  # the sync service: HTTP, password hashing, its databases (PostgreSQL's server for its tests)
  libcpp-httplib-dev libargon2-dev libqt6sql6-sqlite libqt6sql6-psql postgresql
  # tests
  libgtest-dev libgmock-dev dbus dbus-x11 gnome-keyring xvfb xauth imagemagick xdotool
  python3 python3-cryptography
  # the installed desktop files' validators
  desktop-file-utils appstream
  # runtime extras
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # benchmarks and fuzzing
  libbenchmark-dev liboath-dev clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
