#!/usr/bin/env bash
# Readers never find the file missing while saves replace it. Several
# molu-host processes read a large INI file in a loop with getini, so that
# it is nearly always open and the saves of another process wait for them
# and then move the file aside; every getini must find the file (no "no
# file" reply, no -2), and every setini must be acknowledged.
#   readers.sh [READERS [SAVES]]   (default: 6 readers, 30 saves)
# MOLU_BUILD (win64|win32) chooses the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
readers=${1:-6} saves=${2:-$(rounds 30 6)}
in_scratch_dir

# About 5 MB in the form a save writes, so that a read takes a while.
awk 'BEGIN { printf "[S]\r\n"; for (i = 0; i < 120000; i++) printf "key%d=value number %d of the file\r\n", i, i;
             printf "\r\n" }' > big.ini
"$wine" "$hostexe" --utf8 "setini big.ini,S,w,0" > /dev/null

for ((r = 1; r <= readers; r++)); do
  # Each reader reads until the writer is done.
  (while [ ! -e done ]; do
     for ((i = 0; i < 20; i++)); do echo "getini big.ini,S,key7"; done
   done) | "$wine" "$hostexe" --utf8 > "reads-$r.txt" 2> "errors-$r.txt" &
done
sleep 2
for ((s = 1; s <= saves; s++)); do echo "setini big.ini,S,w,$s"; done |
  "$wine" "$hostexe" --utf8 > writes.txt 2> writer-errors.txt
touch done
wait

reads=$(cat reads-*.txt | wc -l)
missing=$(cat reads-*.txt | grep -c $'^0\t失敗：ファイルがありません。')
failures=$(cat reads-*.txt | grep -c $'^-2\t')
others=$(cat reads-*.txt | grep -vc -e $'^1\tvalue number 7 of the file$' -e $'^0\t' -e $'^-2\t')
acked=$(grep -c $'^1\tok$' writes.txt)
echo "$build: $readers readers, $reads getini during $saves saves ($acked acknowledged):" \
  "$missing found no file, $failures failed, $others gave another value"
[ "$reads" -gt 0 ] || fail "no getini ran"
[ "$missing" = 0 ] || fail "$missing getini found no file while a save replaced it"
[ "$failures" = 0 ] || { fail "$failures getini failed:"; cat reads-*.txt | grep $'^-2\t' | sort | uniq -c; }
[ "$others" = 0 ] || fail "$others getini gave another value"
[ "$acked" = "$saves" ] || { fail "$acked of $saves saves acknowledged:"; grep -v $'^1\tok$' writes.txt | sort | uniq -c; }
[ "$(tr -d '\r' < big.ini | grep -cx "w=$saves")" = 1 ] || fail "the file does not hold the last save"
[ "$failed" = 0 ] && passed=$((passed + 1))
summary
