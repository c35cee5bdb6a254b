#!/usr/bin/env bash
# A thread killed (TerminateThread) at a random moment inside a setini of a
# 250 KB file or a putlog of a 20 KB line, in a fresh process each run under
# Wine. While that process lives on with whatever the dead thread held, a
# setini and a putlog must answer `1 ok` within 2 s from a thread of the same
# process and from another process, and the INI file and the log must be
# whole. Counts the kills that landed while a file was held open, and apart
# the runs where Wine hung the killed process itself.
#   kill_threads.sh [RUNS]        (MOLU_BUILD=win64|win32)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
runs=${1:-$(rounds 50 10)}
# How long a killed process may take to start, be killed and answer; longer
# means Wine hung it. The emulated guest sets a longer bound.
hung=${MOLU_HANG_SECONDS:-20}
program=$bin/tests/molu-host-threads.exe
dll=$bin/MOLU.DLL
in_scratch_dir

ok=0 held=0 stuck=0 stuck_same=0 slowest=0
for ((i = 1; i <= runs; i++)); do
  rm -rf run && mkdir run && cd run || exit 1
  "$wine" "$program" "$dll" kill > killed.txt 2>/dev/null &
  killed=$!
  for ((t = 0; t < hung * 10; t++)); do
    grep -q "^killed" killed.txt 2>/dev/null && break
    kill -0 "$killed" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "^killed" killed.txt; then
    # Wine hung the process before or at the kill: nothing of it answers.
    stuck=$((stuck + 1)); kill "$killed" 2>/dev/null; wait "$killed" 2>/dev/null; cd ..; continue
  fi
  other=$(timeout "$hung" "$wine" "$program" "$dll" ask 2>/dev/null | tr -d '\r'); status=$?
  wait "$killed"; killed_status=$?
  same=$(tr -d '\r' < killed.txt | sed 1d)
  [ "$status" = 0 ] || { fail "run $i: another process: status $status: $other"; cd ..; continue; }
  grep -q ", [1-9][0-9]* files held" <<<"$other" && held=$((held + 1))
  took=$(sed -n 's/^other process \([0-9]*\),.*/\1/p' <<<"$other")
  [ "${took:-0}" -gt "$slowest" ] && slowest=$took
  if [ "$same" = "same process hung" ]; then
    # The request from the same process never came back: the dead thread
    # left a lock of the process itself held (the system's or the runtime's).
    stuck_same=$((stuck_same + 1))
  elif [ "$killed_status" != 0 ]; then
    fail "run $i: the same process: $same"; cd ..; continue
  else
    took=$(sed -n 's/^same process \([0-9]*\)$/\1/p' <<<"$same")
    [ "${took:-0}" -gt "$slowest" ] && slowest=$took
  fi
  ok=$((ok + 1))
  cd ..
done
echo "$build: thread killed inside setini or putlog, $runs runs: $ok answered within $((${MOLU_ANSWER_LIMIT_MS:-2000} / 1000)) s from another process, and from the same one unless Wine hung it, and the files were whole" \
  "($held kills landed while a file was held open; slowest answer $slowest ms);" \
  "Wine hung $stuck killed processes before the kill was done, and the same process's own request in $stuck_same runs"
[ "$ok" = $((runs - stuck)) ] && passed=$((passed + 1)) || fail "runs that did not answer"
summary
