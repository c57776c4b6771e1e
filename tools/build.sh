#!/usr/bin/env bash
# Configures (once) and builds the whole tree.
#   tools/build.sh          the normal build into build/ (the program, the benchmarks)
#   tools/build.sh test     the sanitized test build into build-test/ (AddressSanitizer and
#                           UndefinedBehaviorSanitizer), compiled by clang: it compiles the tree in
#                           less time than g++ and runs the thread-safety analysis on the way
#   tools/build.sh tsan     the race-checking build into build-tsan/ (ThreadSanitizer, clang, no
#                           benchmarks), made by hand, not in CI; run its tests with QT_QPA_PLATFORM=offscreen
#                           TSAN_OPTIONS="halt_on_error=0 suppressions=$PWD/tests/support/tsan.supp"
# BUILD_DIR overrides the folder, JOBS the parallel jobs. ccache is used when it is installed.
# TEVOK_CONFIGURE_ONLY=1 configures without building.
set -euo pipefail
cd "$(dirname "$0")/.."
FLAVOUR=${1:-normal}
case "$FLAVOUR" in
  normal) BUILD_DIR=${BUILD_DIR:-build}; OPTIONS=(); COMPILER=() ;;
  test)   BUILD_DIR=${BUILD_DIR:-build-test}; OPTIONS=(-DTEVOK_SANITIZE=ON); COMPILER=(env CC=clang CXX=clang++) ;;
  tsan)   BUILD_DIR=${BUILD_DIR:-build-tsan}; OPTIONS=(-DTEVOK_SANITIZE_THREAD=ON -DTEVOK_BUILD_BENCH=OFF); COMPILER=(env CC=clang CXX=clang++) ;;
  *) echo "usage: tools/build.sh [normal|test|tsan]" >&2; exit 2 ;;
esac
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  LAUNCHER=()
  if command -v ccache >/dev/null 2>&1; then
    # The sloppiness lets ccache cache the files that use precompiled headers.
    LAUNCHER=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
              -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  "${COMPILER[@]}" cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPTIONS[@]}" "${LAUNCHER[@]}"
fi
# TEVOK_CONFIGURE_ONLY=1 stops here (tools/ci-phases.sh times the two steps apart).
[ -n "${TEVOK_CONFIGURE_ONLY:-}" ] && exit 0
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
