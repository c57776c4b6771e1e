#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build (build-test/) and runs every test
# there (extra arguments go to ctest). ./run.sh and the benchmarks use the normal build/.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
tools/build.sh test
export QT_QPA_PLATFORM=offscreen
# Any finding ends the test with a report; leaks only from the suppressed Qt platform plugin.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest --test-dir "${BUILD_DIR:-build-test}" --output-on-failure -j "${JOBS:-$(nproc)}" "$@"
