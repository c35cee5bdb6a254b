#!/usr/bin/env bash
# Every test tier; exits non-zero when anything fails. Each tier prints its
# time, and a table of the times closes the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export MOLU_TIMES=$root/build/tier-times.txt
mkdir -p build
: > "$MOLU_TIMES"
. tests/step.sh

# Tiers that run the same way on both Windows builds, one "TITLE|COMMAND ARGS"
# each (words split at spaces): first under wine64 on the x86_64 build, then
# on the i686 release under 32-bit Wine, directly or in an emulated guest.
# A command takes the build to test from MOLU_BUILD (win64 or win32:
# build/$MOLU_BUILD holds MOLU.DLL, molu-host.exe and tests/*.exe) through
# tests/common/harness.sh, which names its loader and prefix, and takes its
# number of rounds from there too (fewer in the emulated guest). To add one,
# a reliability script say: source that file as the scripts below do, keep
# its scratch files in its scratch directory, and add its line here.
# The tools tier of the x86_64 build relinks build/win32 to check that two
# builds give the same zip, so on x86_64 it runs once the guest, which runs
# that build, is done.
tools_tier="command-line host and documentation examples|tests/tools/run.sh"
both_builds=(
  "kill -9 during saves, under Wine|tests/reliability/kill_during_save.sh wine"
  "concurrent processes under Wine|tests/reliability/concurrent.sh"
  "host threads under Wine: exit, termination, four at once|tests/reliability/host_threads.sh"
  "a thread killed inside setini or putlog, under Wine|tests/reliability/kill_threads.sh"
  "no acknowledged write lost, 2 to 4 processes under Wine|tests/reliability/lost_writes.sh"
  "readers never find the file missing while saves replace it, under Wine|tests/reliability/readers.sh"
  "load/request/free cycles under Wine|tests/reliability/reload.sh"
  "full and nearly full disk under Wine|tests/reliability/disk_full.sh"
  "$tools_tier"
)
# The i686 build's own ctest run, as the x86_64 build's below; first, a few
# requests that show its way of running works at all.
i686_only=(
  "a few requests through molu-host.exe|tests/i686/smoke.sh"
  "unit and end-to-end tests under Wine|ctest --preset win32"
)
i686_tiers=("${i686_only[@]}" "${both_builds[@]}")

# The release is built first: where the i686 tiers run in the emulated guest,
# they run there in the background on one processor while the x86_64 tiers
# use the other. Their output is kept in build/i686-guest.log and shown at the end.
step "build win32" tools/build.sh win32
step "release DLL shape (win32)" tests/dll/check-dll.sh i686 build/win32/MOLU.DLL
step "the shape check refuses an import outside its list" tests/dll/check-dll_test.sh
step "i686: what runs it" tests/i686/setup.sh
way=$(tests/i686/way.sh)
if [ "$way" = guest ]; then
  guest_job=(tests/i686/tiers.sh "${i686_tiers[@]}")
else
  # The i686 tiers run directly, after the x86_64 ones; the guest still gets
  # a few requests, so that way keeps working.
  guest_job=(tests/i686/guest.sh tests/i686/smoke.sh)
fi
guest_times=$root/build/tier-times-guest.txt guest_log=$root/build/i686-guest.log
: > "$guest_times"
# In a process group of its own, so that a run cut short stops the guest too.
MOLU_TIMES=$guest_times setsid "${guest_job[@]}" > "$guest_log" 2>&1 &
guest_pid=$!
trap 'kill -- -"$guest_pid" 2>/dev/null' EXIT
echo
echo "== the emulated guest: started in the background ($way way); its output is shown at the end"

step "build native" tools/build.sh native
step "unit tests, native" ctest --preset native
step "build native-asan" tools/build.sh native-asan
step "unit tests, AddressSanitizer and UBSan" ctest --preset native-asan
step "build win64" tools/build.sh win64
step "unit and end-to-end tests under Wine, x86_64" ctest --preset win64
step "DLL shape (win64)" tests/dll/check-dll.sh x86_64 build/win64/MOLU.DLL
step "kill -9 during saves, native" tests/reliability/kill_during_save.sh native
x86_64_tier() {
  local command
  read -ra command <<< "${1#*|}"
  step "${1%%|*}, x86_64" timeout "$tier_timeout" env MOLU_BUILD=win64 "${command[@]}"
}
for tier in "${both_builds[@]}"; do
  [ "$tier" = "$tools_tier" ] || x86_64_tier "$tier"
done
step "make.sh and the set-up step: commands, a failed build, the locales after an upgrade" tests/tools/make_test.sh
if [ -x fuzz/run.sh ]; then
  step "build fuzz" tools/build.sh fuzz
  step "fuzz targets, short runs" fuzz/run.sh all "${MOLU_FUZZ_SECONDS:-20}"
fi
if [ "$way" = direct ]; then
  tests/i686/tiers.sh "${i686_tiers[@]}" || status=1
fi

echo
echo "== the emulated guest ($way way): waiting for it"
wait "$guest_pid" || { echo "FAILED: what ran in the emulated guest"; status=1; }
cat "$guest_log"
cat "$guest_times" >> "$MOLU_TIMES"
x86_64_tier "$tools_tier"

echo
echo "== times"
cat "$MOLU_TIMES"
echo "-- all: $SECONDS s"
echo
[ "$status" = 0 ] && echo "all test tiers passed" || echo "some test tier FAILED"
exit "$status"
