#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the simulated camera and microscope.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
tools/build.sh
BUILD="${BUILD_DIR:-build}"
BIN="$BUILD/bin"
# The registry the build registered the modules into, not the user's default one.
TEVOK_REGISTRY_DIR="$(cat "$BUILD/registry-dir")"
export TEVOK_REGISTRY_DIR
if [ -x "$BIN/Tevok" ]; then
  exec "$BIN/Tevok" "$@"
fi
echo "Built the foundation into $BIN; the Tevok main window is not part of this build yet."
