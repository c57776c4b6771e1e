#!/usr/bin/env bash
# Times what CI does on a machine of few cores, phase by phase, from a fresh clone of the committed
# tree and without the compiler cache: configure, build, tests, and the separate thread-safety pass
# when the test build needs it (.ci/run). The packages must be installed (tools/setup.sh).
#   tools/ci-phases.sh [cores]      cores as taskset takes them, default 0,1
# The figures go to standard output and to phases.txt in the clone's folder, which is kept.
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
CORES=${1:-0,1}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ci-phases.XXXXXX")
git clone -q "$SOURCE" "$WORK/tree"
cd "$WORK/tree"
export CCACHE_DISABLE=1
JOBS=$(taskset -c "$CORES" nproc)
export JOBS
REPORT="$WORK/phases.txt"
echo "cores $CORES ($JOBS jobs), $(git rev-parse --short HEAD)" | tee "$REPORT"

phase() {
  local name=$1
  shift
  local start
  start=$(date +%s)
  local status=0
  taskset -c "$CORES" "$@" > "$WORK/$name.log" 2>&1 || status=$?
  echo "$name: $(($(date +%s) - start)) s (exit $status)" | tee -a "$REPORT"
  return 0
}

phase configure env TEVOK_CONFIGURE_ONLY=1 tools/build.sh test
phase build tools/build.sh test
# test.sh builds nothing more here; it runs the suite as CI does.
phase tests ./test.sh
phase thread-safety tools/check-thread-safety.sh --if-needed
tail -n 3 "$WORK/tests.log" | tee -a "$REPORT"
echo "logs in $WORK"
