#!/usr/bin/env bash
# Every test tier; exits non-zero when anything fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
step() {  # step NAME COMMAND...
  echo
  echo "== $1"
  shift
  if ! "$@"; then
    echo "FAILED: $*"
    status=1
  fi
}
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j"$(nproc)" 2>&1 | grep -E 'error|warning' ; [ "${PIPESTATUS[0]}" = 0 ]
}

step "build native" build native
step "unit tests, native" ctest --preset native
step "build native-asan" build native-asan
step "unit tests, AddressSanitizer and UBSan" ctest --preset native-asan
step "build win64" build win64
step "unit and end-to-end tests under Wine" ctest --preset win64
step "build win32" build win32
step "release DLL shape (win32)" tests/dll/check-dll.sh i686 build/win32/MOLU.DLL
step "DLL shape (win64)" tests/dll/check-dll.sh x86_64 build/win64/MOLU.DLL
step "kill -9 during saves, native (200 kills)" tests/reliability/kill_during_save.sh native 200
step "kill -9 during saves, under Wine (50 kills)" tests/reliability/kill_during_save.sh wine 50
step "concurrent processes under Wine" tests/reliability/concurrent.sh 4 150
step "host threads under Wine: exit, termination, four at once" tests/reliability/host_threads.sh 20
step "no acknowledged write lost, 2 to 4 processes under Wine" tests/reliability/lost_writes.sh 300 2 3 4
step "10,000 load/request/free cycles under Wine" tests/reliability/reload.sh 10000
step "full and nearly full disk under Wine" tests/reliability/disk_full.sh
if [ -x tests/tools/run.sh ]; then
  step "command-line host and documentation examples" tests/tools/run.sh
fi
step "make.sh stops on a failed build" tests/tools/make_test.sh
if [ -x fuzz/run.sh ]; then
  step "build fuzz" build fuzz
  step "fuzz targets, short runs" fuzz/run.sh all "${MOLU_FUZZ_SECONDS:-20}"
fi

echo
[ "$status" = 0 ] && echo "all test tiers passed" || echo "some test tier FAILED"
exit "$status"
