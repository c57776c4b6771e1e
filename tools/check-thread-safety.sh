#!/usr/bin/env bash
# Runs clang's thread-safety analysis as an error over every source of the tree (program, devices,
# platform, media and tests), with the flags of a configured build (default build-test/, configured
# here when needed). Syntax only: nothing is compiled to code, so it is cheap enough for every CI run.
#   tools/check-thread-safety.sh --if-needed   does nothing when every source of the build was
#                                              compiled with the analysis as errors (a clang build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-test}
if [ "${1:-}" = "--if-needed" ] && [ -f "$BUILD_DIR/compile_commands.json" ]; then
  COMMANDS="$BUILD_DIR/compile_commands.json"
  if [ "$(grep -c '"command":' "$COMMANDS")" = "$(grep -c '"command":.* -Werror=thread-safety' "$COMMANDS")" ]; then
    echo "check-thread-safety: the analysis ran in the build of $BUILD_DIR"
    exit 0
  fi
fi
CLANGXX=${CLANGXX:-clang++}
command -v "$CLANGXX" >/dev/null || { echo "check-thread-safety: $CLANGXX is not installed (tools/setup.sh installs clang)" >&2; exit 1; }
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVOK_SANITIZE=ON >/dev/null
fi
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
OUT="$BUILD_DIR/thread-safety"
cmake -DBUILD_DIR="$BUILD_DIR" -DOUT="$OUT" -DCLANGXX="$CLANGXX" -P tools/ThreadSafetyNinja.cmake
ninja -C "$OUT" -j "${JOBS:-$(nproc)}"
