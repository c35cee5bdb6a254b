#!/usr/bin/env bash
# A host that loads MOLU.DLL, sends a setini and a request that fails with
# -2, and frees it again, CYCLES times in one process: the process must
# survive, keep no TLS slot per cycle and grow by less than 4 MB.
#   reload.sh [CYCLES]
# MOLU_BUILD (win64|win32) chooses the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
cycles=${1:-$(rounds 10000 1000)}
in_scratch_dir  # the setini's file goes here
dll="Z:$(tr / '\\' <<<"$bin/MOLU.DLL")"  # a full path: no search order applies

"$wine" "$bin/tests/molu-reload.exe" "$dll" "$cycles" 4096
status=$?
case $status in
  0) passed=1; echo "$build: $cycles load/request/free cycles survived" ;;
  1) fail "($build): a check failed" ;;
  *) fail "($build): the process died (exit status $status)" ;;
esac
summary
