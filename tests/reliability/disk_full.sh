#!/usr/bin/env bash
# setini and putlog on a nearly full and on a full file system (a small
# tmpfs): each write that does not fit replies -2 with the disk-full
# message, the INI file keeps its bytes, no temporary file stays, log.log
# is cut back to its old length, and the next line starts on its own line.
# Needs root (mount); says SKIPPED where a tmpfs cannot be mounted.
# MOLU_BUILD (win64|win32) chooses the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
mnt=$(mktemp -d)
if ! mount -t tmpfs -o size=256k tmpfs "$mnt" 2>/dev/null; then
  rmdir "$mnt"
  echo "SKIPPED: cannot mount a tmpfs here (needs root with CAP_SYS_ADMIN)"
  exit 0
fi
trap 'cd /; umount "$mnt"; rmdir "$mnt"' EXIT
cd "$mnt"
host() { "$wine" "$hostexe" --utf8 2>/dev/null; }
full=$("$wine" "$bin/tests/molu-sysmsg.exe" 112 | tr -d '\r')
[ -n "$full" ] || { echo "FAIL no system message"; exit 1; }

# An INI file in the layout the library saves (37 KB), and a short log.
awk 'BEGIN { printf "[S]\r\n"; for (i = 0; i < 2000; i++) printf "key%d=value %d\r\n", i, i; printf "\r\n" }' > ini.ref
line=$(head -c 20000 /dev/zero | tr '\0' x)

for free in 8 0; do
  what="${free} KB free"
  rm -f filler ./*.ini '~'*.tmp
  cp ini.ref big.ini
  printf 'first line\r\n' > log.log
  cp log.log log.ref
  dd if=/dev/zero of=filler bs=4096 2>/dev/null
  [ "$free" -gt 0 ] && truncate -s "-${free}K" filler
  expect "$what: free space" "$free" "$(df -k --output=avail . | tail -1 | tr -d ' ')"

  out=$(printf 'setini big.ini,S,new,1\nputlog %s\n' "$line" | host)
  expect "$what: replies" $'-2\t例外:big.ini: '"$full"$'\n-2\t例外:log.log: '"$full" "$out"
  cmp -s big.ini ini.ref; expect "$what: the INI file keeps its bytes" 0 $?
  expect "$what: no temporary file" "" "$(ls -A | grep '^~' || true)"
  cmp -s log.log log.ref; expect "$what: log.log cut back to its old length" 0 $?

  rm filler
  out=$(printf 'putlog next\nsetini big.ini,S,new,1\n' | host)
  expect "$what, then room: replies" $'1\tok\n1\tok' "$out"
  expect "$what, then room: the next line on a line of its own" "$(printf 'first line\r\nnext\r\n' | od -An -c)" \
    "$(od -An -c < log.log)"
done

summary
