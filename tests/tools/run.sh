#!/usr/bin/env bash
# molu-host.exe under Wine: both input modes, conversions, --raw, exit
# statuses, and every example of the user documentation; then the release zip.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=${WINE64:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LC_ALL=ja_JP.UTF-8
hostexe=$root/build/win64/molu-host.exe
passed=0 failed=0

expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
scratch() { local d; d=$(mktemp -d); echo "$d"; }
host() { "$wine" "$hostexe" "$@" 2>/dev/null; }

# Arguments and standard input, UTF-8 both ways.
d=$(scratch); cd "$d"
out=$(host version "setini 設定.ini,音声,音量,最大" "getini 設定.ini,音声,音量"); status=$?
expect "arguments mode" $'1\t0.20\n1\tok\n1\t最大' "$out"
expect "exit status 0" 0 "$status"
expect "file in code page 932" "$(printf '[\x89\xb9\x90\xba]\r\n\x89\xb9\x97\xca=\x8d\xc5\x91\xe5\r\n\r\n' | od -An -tx1)" \
  "$(od -An -tx1 < 設定.ini)"
out=$(printf 'getini 設定.ini,音声,音量\r\nputlog ログ\nversion' | host); status=$?
expect "stdin mode, CR LF and a last line without a line end" $'1\t最大\n1\tok\n1\t0.20' "$out"
expect "putlog through stdin" "$(printf '\x83\x8d\x83\x4f\r\n' | od -An -tx1)" "$(od -An -tx1 < log.log)"

# --raw: bytes in both directions without conversion.
out=$(printf 'getini \x90\xdd\x92\xe8.ini,\x89\xb9\x90\xba,\x89\xb9\x97\xca\n' | host --raw | od -An -tx1)
expect "--raw stdin and reply" "$(printf '1\t\x8d\xc5\x91\xe5\n' | od -An -tx1)" "$out"
out=$(host --raw "" | od -An -tx1)
expect "--raw reply bytes of a Japanese text" "$(printf -- '-1\t\x83\x47\x83\x89\x81\x5b:\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n' | od -An -tx1)" "$out"

# Exit statuses.
host "getini" >/dev/null; expect "exit status 1 on -1" 1 $?
rm -f log.log; mkdir log.log; host "putlog x" >/dev/null; expect "exit status 1 on -2" 1 $?
host version "VERSION" >/dev/null; expect "exit status 1 when any reply is -1" 1 $?
err=$("$wine" "$hostexe" --dll missing.dll version 2>&1 >/dev/null); status=$?
expect "exit status 2 for a missing DLL" 2 "$status"
expect "message for a missing DLL" "molu-host: cannot load" "${err:0:22}"
err=$("$wine" "$hostexe" --dll kernel32.dll version 2>&1 >/dev/null); status=$?
expect "exit status 2 for a DLL without the export" 2 "$status"
expect "message for a missing export" "has no export NScrPlugInMain" "$(echo "$err" | grep -o 'has no export NScrPlugInMain')"
host --bogus >/dev/null; expect "exit status 2 on a usage error" 2 $?
out=$(host --help); expect "--help" "usage: molu-host" "${out:0:16}"
cd "$root"; rm -rf "$d"

# Every ```molu block of the documentation, each in a fresh directory:
# "> REQUEST" lines are sent in order, the other lines are the replies.
for doc in docs/reference.md docs/reference.ja.md; do
  n=0
  while IFS= read -r -d $'\x1e' block; do
    n=$((n + 1))
    requests=$(printf '%s\n' "$block" | sed -n 's/^> //p')
    expected=$(printf '%s\n' "$block" | grep -v '^> ')
    d=$(scratch)
    actual=$(cd "$d" && printf '%s\n' "$requests" | host)
    rm -rf "$d"
    expect "$doc example $n" "$expected" "$actual"
  done < <(awk '/^```molu$/ {inblock=1; next} /^```$/ && inblock {inblock=0; printf "\x1e"; next} inblock {print}' "$doc")
  [ "$n" -gt 0 ] || { failed=$((failed + 1)); echo "FAIL no examples found in $doc"; }
done

# The release zip.
listing=$("$root/make.sh" dist 2>&1)
expect "make.sh dist succeeds" 0 $?
names=$(unzip -Z1 "$root/dist/molu-0.20-win32.zip" | sort | tr '\n' ' ')
expect "zip contents" "molu-0.20-win32/ molu-0.20-win32/LICENSE molu-0.20-win32/MOLU.DLL molu-0.20-win32/molu-host.exe molu-0.20-win32/reference.ja.md molu-0.20-win32/reference.md " "$names"
d=$(scratch)
unzip -q "$root/dist/molu-0.20-win32.zip" -d "$d"
expect "DLL in the zip is the 32-bit release" "pei-i386" "$(LC_ALL=C i686-w64-mingw32-objdump -f "$d/molu-0.20-win32/MOLU.DLL" | sed -n 's/.*file format //p')"
expect "DLL in the zip is build/win32/MOLU.DLL" "$(sha256sum < "$root/build/win32/MOLU.DLL")" "$(sha256sum < "$d/molu-0.20-win32/MOLU.DLL")"
expect "host in the zip is 32-bit" "pei-i386" "$(LC_ALL=C i686-w64-mingw32-objdump -f "$d/molu-0.20-win32/molu-host.exe" | sed -n 's/.*file format //p')"
rm -rf "$d"
echo "$listing" | grep -q "molu-0.20-win32/MOLU.DLL"; expect "make.sh dist shows the listing" 0 $?

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
