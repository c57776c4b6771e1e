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
# The simulated devices count only with TEST_SIMULATION=1 in section SETTING: set it when the
# settings file has no such key yet; a user's own choice stays. A real device still wins.
SETTINGS="${XDG_CONFIG_HOME:-$HOME/.config}/Corvo/OlvanisQX/OlvanisQX.ini"
mkdir -p "$(dirname "$SETTINGS")"
touch "$SETTINGS"
if ! awk '/^\[/ { s = ($0 ~ /^\[SETTING\][[:space:]]*$/) } s && /^[[:space:]]*TEST_SIMULATION[[:space:]]*=/ { f = 1 } END { exit !f }' "$SETTINGS"; then
  if grep -q '^\[SETTING\][[:space:]]*$' "$SETTINGS"; then
    sed -i '0,/^\[SETTING\][[:space:]]*$/s//&\nTEST_SIMULATION=1/' "$SETTINGS"
  else
    printf '[SETTING]\nTEST_SIMULATION=1\n' >> "$SETTINGS"
  fi
fi
if [ -x "$BIN/Tevok" ]; then
  exec "$BIN/Tevok" "$@"
fi
echo "Built the foundation into $BIN; the Tevok main window is not part of this build yet."
