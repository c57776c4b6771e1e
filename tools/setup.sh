#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-liberation2 fonts-liberation fonts-dejavu-core
  libxml2-dev libtiff-dev libpng-dev libjpeg-dev libics-dev libopenjp2-7-dev
  # The test build's compiler, with its sanitizer runtimes (only recommended by clang).
  clang libclang-rt-14-dev
  # The FFT baseline of the blur correction benchmark only.
  libfftw3-dev
  # Outside tools the tests run; a test fails naming one that is missing.
  libxml2-utils ffmpeg libtiff-tools pngcheck libjpeg-turbo-progs strace libopenjp2-tools file python3 poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
