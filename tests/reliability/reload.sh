#!/usr/bin/env bash
# A host that loads MOLU.DLL, sends a setini and a request that fails with
# -2, and frees it again, CYCLES times in one process: the process must
# survive, keep no TLS slot per cycle and grow by less than 4 MB.
#   reload.sh [CYCLES]
# MOLU_BUILD (win64|win32) and MOLU_WINE (the loader) choose the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cycles=${1:-10000}
. "$root/tests/common/under-wine.sh"
in_scratch_dir  # the setini's file goes here
dll="Z:$(tr / '\\' <<<"$bin/MOLU.DLL")"  # a full path: no search order applies

"$wine" "$bin/tests/molu-reload.exe" "$dll" "$cycles" 4096
status=$?
case $status in
  0) echo "$build: $cycles load/request/free cycles survived"; echo "1 passed, 0 failed" ;;
  1) echo "FAIL ($build): a check failed"; echo "0 passed, 1 failed" ;;
  *) echo "FAIL ($build): the process died (exit status $status)"; echo "0 passed, 1 failed" ;;
esac
[ "$status" = 0 ]
