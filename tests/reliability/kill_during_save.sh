#!/usr/bin/env bash
# Kills a process that saves a large INI file in a loop, at varied moments,
# and checks after every kill that the file is whole: byte for byte either
# the old or the new content, and at most two stray spare files (a save's new
# file and the second name it gives the old one).
#   kill_during_save.sh native|wine [KILLS]
# Under Wine, MOLU_BUILD names the build (win64, the default, or win32).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
mode=$1
if [ "$mode" = native ]; then kills=${2:-200}; else kills=${2:-$(rounds 50 20)}; fi
in_scratch_dir

A="setini big.ini,Sound,key1,AAAA"
B="setini big.ini,Sound,key1,BBBBBBBB"
stamp() {  # each line read with the time it came, in microseconds, before it
  while IFS= read -r line; do echo "${EPOCHREALTIME/./} $line"; done
}
saver() {  # saver COUNT: A and B in turn, COUNT requests in one process, all done
  if [ "$mode" = native ]; then
    "$root/build/native/tests/molu-request-loop" "$1" "$A" "$B" ||
      { echo "FAIL: $1 saves in molu-request-loop: exit status $?"; return 1; }
  else
    for ((i = 0; i < $1; i++)); do
      if ((i % 2 == 0)); then echo "$A"; else echo "$B"; fi
    done | "$wine" "$hostexe" --utf8 2>saver.err | stamp > saves.txt
    local done
    done=$(cut -d' ' -f2- saves.txt | grep -c $'^1\tok')
    [ "$done" = "$1" ] && return
    echo "FAIL: $1 saves gave $done successes; the replies and the errors:"
    cut -d' ' -f2- saves.txt | tail -n 5
    tail -n 20 saver.err
    return 1
  fi
}

# A large file in the layout the library saves, and its two possible contents.
awk 'BEGIN { printf "[Sound]\r\n"; for (i = 0; i < 20000; i++) printf "key%d=value number %d\r\n", i, i;
             printf "\r\n[Other]\r\nx=1\r\n\r\n" }' > big.ini
# Each save re-reads the file in its saved order, so let the order settle first.
saver 20 || exit 1
# Under Wine, one save's time, from the replies of those saves: from
# milliseconds to seconds (emulated).
[ "$mode" = wine ] && cycle=$(awk 'NR == 1 { first = $1 } END { print int(($1 - first) / (NR - 1)) }' saves.txt)
saver 1 || exit 1; cp big.ini a.ref
saver 2 || exit 1; cp big.ini b.ref
saver 2 || exit 1
cmp -s big.ini b.ref || { echo "FAIL: the saved order does not settle"; exit 1; }
cmp -s a.ref b.ref && { echo "FAIL: the two contents do not differ"; exit 1; }
cp a.ref big.ini

passed=0 failed=0 strays=0 maxStrays=0
for ((k = 1; k <= kills; k++)); do
  # Started directly, so that $! is the saving process itself.
  if [ "$mode" = native ]; then
    "$root/build/native/tests/molu-request-loop" 0 "$A" "$B" >/dev/null 2>&1 &
  else
    rm -f replies.txt
    yes "$A"$'\n'"$B" | "$wine" "$hostexe" --utf8 >replies.txt 2>/dev/null &
  fi
  pid=$!
  if [ "$mode" = native ]; then
    sleep "0.$(printf %03d $((RANDOM % 390 + 10)))"  # 10 to 400 ms: during and between saves
  else
    # Wine's start takes from a fraction of a second to several (emulated):
    # the clock starts at the first reply, and the kill comes at a random
    # moment within one save's time, anywhere in the second save.
    for ((t = 0; t < 1200; t++)); do
      [ -s replies.txt ] || ! kill -0 "$pid" 2>/dev/null && break
      sleep 0.1
    done
    delay=$((cycle * (RANDOM % 1000) / 1000))
    sleep "$((delay / 1000000)).$(printf %06d $((delay % 1000000)))"
  fi
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  n=$(find . -maxdepth 1 -name '~*.tmp' | wc -l)
  strays=$((strays + (n > 0)))
  [ "$n" -gt "$maxStrays" ] && maxStrays=$n
  # A save has at most two spare names in use: its new file and the second
  # name it gives the old file while it swaps them.
  if { cmp -s big.ini a.ref || cmp -s big.ini b.ref; } && [ "$n" -le 2 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL after kill $k: big.ini $(stat -c %s big.ini 2>/dev/null || echo missing) bytes, $n temporary files"
  fi
done
failedKills=$failed
# The next save after the kills cleans up what the last one left.
saver 1 >/dev/null 2>&1
left=$(find . -maxdepth 1 -name '~*.tmp' | wc -l)
if [ "$left" = 0 ] && cmp -s big.ini a.ref; then passed=$((passed + 1)); else
  failed=$((failed + 1)); echo "FAIL: $left temporary files after the next save"; fi
whole="the file was whole after every kill"
[ "$failedKills" = 0 ] || whole="the file was NOT whole after $failedKills kills"
echo "$mode: $kills kills, $strays left a stray temporary file (at most $maxStrays at once), $whole"

# Kills during putlogs of long lines: the next putlog, from another process,
# cuts away what a killed one left of its line, and starts on a line of its
# own. After each kill the log holds whole lines only, the last one the
# line after the kill; it starts empty for each kill.
line=$(head -c 20000 /dev/zero | tr '\0' x)
cut=0 afters=0
for ((k = 1; k <= kills; k++)); do
  rm -f log.log replies.txt
  # Started directly, so that $! is the appending process itself; bounded,
  # so that a kill that comes late writes no more than 100 MB.
  if [ "$mode" = native ]; then
    "$root/build/native/tests/molu-request-loop" 5000 "putlog $line" >/dev/null 2>&1 &
    pid=$!
    sleep "0.$(printf %03d $((RANDOM % 90 + 10)))"
  else
    yes "putlog $line" | head -n 5000 | "$wine" "$hostexe" --utf8 >replies.txt 2>/dev/null &
    pid=$!
    for ((t = 0; t < 1200; t++)); do
      [ -s replies.txt ] || ! kill -0 "$pid" 2>/dev/null && break
      sleep 0.1
    done
    sleep "0.$(printf %03d $((RANDOM % 300)))"
  fi
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ "$mode" = native ]; then
    "$root/build/native/tests/molu-request-loop" 1 "putlog after $k" >/dev/null 2>&1
  else
    echo "putlog after $k" | "$wine" "$hostexe" --utf8 2>/dev/null | grep -qx $'1\tok'
  fi || { fail "putlog after kill $k was not acknowledged"; continue; }
  n=$(tr -d '\r' < log.log | grep -cvx -e "$line" -e "after $k")
  cut=$((cut + n))
  if [ "$n" = 0 ] && [ "$(tr -d '\r' < log.log | tail -n 1)" = "after $k" ] &&
     [ "$(tail -c 2 log.log | od -An -tx1 | tr -d ' ')" = 0d0a ]; then
    afters=$((afters + 1))
  else
    fail "after kill $k: $n lines not whole, last line: $(tail -n 1 log.log | head -c 40)"
  fi
done
echo "$mode: $kills kills during putlog: $cut lines left not whole, $afters of $kills lines after a kill whole and on a line of their own"
[ "$cut" = 0 ] && [ "$afters" = "$kills" ] && passed=$((passed + 1))
summary
