#!/usr/bin/env bash
# A host's threads treated roughly, each case in fresh processes under Wine:
# ExitProcess while another thread is inside a getini or setini of a 6 MB
# file, or while four threads append to the log (the process must be gone
# within 2 s; the detach of the process's end, sent by hand, must leave every
# request working), a thread terminated inside a
# setini of a 250 KB file (the next request must answer within 1 s), four threads with
# mixed commands at once (every reply right, no key lost), and setini while a
# program that does not take the lock changes the file (its change is never
# lost, whatever setini replies).
#   host_threads.sh [RUNS]         (MOLU_BUILD=win64|win32)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
runs=${1:-$(rounds 20 5)}
# How soon an exited process must be gone. The emulated guest, where every
# Windows process runs some thirty times slower, sets a longer bound.
limit=${MOLU_EXIT_LIMIT_MS:-2000}
# A run that takes longer than this has hung: Wine's start, the test file
# and the request itself, with room for a slow machine.
hung=$((20 + 3 * limit / 1000))
program=$bin/tests/molu-host-threads.exe
dll=$bin/MOLU.DLL
in_scratch_dir

for command in getini setini putlog; do
  slowest=0 ok=0
  for ((i = 1; i <= runs; i++)); do
    out=$(timeout "$hung" "$wine" "$program" "$dll" exit "$command" 2>exit-errors.txt | tr -d '\r'); status=$?
    gone=$(date +%s%3N)
    at=$(sed -n 's/^exit at //p' <<<"$out")
    if [ -z "$at" ] || [ "$status" = 124 ]; then
      # What Wine or the program said, for a run that never reached the exit.
      fail "exit during $command, run $i: status $status, output: $out, errors: $(tail -c 600 exit-errors.txt | tr -d '\r')"
      continue
    fi
    took=$((gone - at))
    [ "$took" -gt "$slowest" ] && slowest=$took
    if [ "$took" -le "$limit" ]; then ok=$((ok + 1)); else fail "exit during $command, run $i: gone after $took ms"; fi
  done
  [ "$ok" = "$runs" ] && passed=$((passed + 1))
  echo "$build: ExitProcess during $command: $ok of $runs gone within $limit ms (slowest $slowest ms)"
done

out=$(timeout "$hung" "$wine" "$program" "$dll" detach 2>/dev/null | tr -d '\r'); status=$?
echo "$build: $out"
[ "$status" = 0 ] && passed=$((passed + 1)) || fail "the process-end detach: status $status"

ok=0 slowest=0 retried=0
for ((i = 1; i <= runs; i++)); do
  out=$(timeout "$hung" "$wine" "$program" "$dll" terminate 2>/dev/null | tr -d '\r'); status=$?
  if [ "$status" != 0 ]; then
    # Wine now and then hangs a process whose thread was killed, or its next
    # request on a lock of the process that the killed thread held (once in
    # ten runs in the emulated guest); such a run is made once more and
    # counted, so that two in a row fail.
    retried=$((retried + 1))
    out=$(timeout "$hung" "$wine" "$program" "$dll" terminate 2>/dev/null | tr -d '\r'); status=$?
  fi
  if [ "$status" = 0 ]; then
    ok=$((ok + 1))
    took=$(sed -n 's/^ok version answered in \([0-9]*\) ms.*$/\1/p' <<<"$out")
    [ "${took:-0}" -gt "$slowest" ] && slowest=$took
  else
    fail "terminated thread, run $i: status $status, output: $out"
  fi
done
[ "$ok" = "$runs" ] && passed=$((passed + 1))
echo "$build: thread terminated inside a request: $ok of $runs answered the next request within 1 s (slowest $slowest ms; $retried runs hung and were made again)"

out=$(timeout 300 "$wine" "$program" "$dll" four 40 2>/dev/null | tr -d '\r'); status=$?
echo "$build: $out"
[ "$status" = 0 ] && passed=$((passed + 1)) || fail "four threads: status $status"

out=$(timeout 600 "$wine" "$program" "$dll" outside $((runs * 15)) 2>/dev/null | tr -d '\r'); status=$?
echo "$build: $out"
[ "$status" = 0 ] && passed=$((passed + 1)) || fail "writer outside the lock: status $status"

summary
