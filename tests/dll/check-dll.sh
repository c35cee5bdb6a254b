#!/usr/bin/env bash
# Checks the shape of a built MOLU.DLL: PE DLL of the expected machine, the
# export directory naming MOLU.DLL with exactly NScrPlugInMain at ordinal 1,
# imports from KERNEL32.dll and msvcrt.dll only, and (i386) a cdecl export
# that returns with a plain `ret`, leaving the arguments to the caller.
#   check-dll.sh i686|x86_64 PATH/MOLU.DLL
set -uo pipefail
arch=$1 dll=$2
objdump=$arch-w64-mingw32-objdump
. "$(dirname "$0")/../common/harness.sh"
headers=$(LC_ALL=C $objdump -p "$dll") || { fail "$arch: cannot read $dll"; summary; exit; }
case $arch in
  i686) format=pei-i386 ;;
  x86_64) format=pei-x86-64 ;;
esac
expect "$arch: file format" "$format" "$(LC_ALL=C $objdump -f "$dll" | sed -n 's/.*file format //p')"
characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<< "$headers")
expect "$arch: DLL flag in the file header" 1 "$(( (characteristics & 0x2000) != 0 ))"
expect "$arch: export directory name" "MOLU.DLL" "$(awk '/^Name[ \t]/ {print $3; exit}' <<< "$headers")"
exports=$(echo "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\] ' | sed 's/^[ \t]*//')
expect "$arch: exported names" "[   0] NScrPlugInMain" "$exports"
# One address-table row: "[   0] +base[   1] RVA Export RVA": the export's ordinal is 1.
rows=$(echo "$headers" | grep -E '\+base\[ *[0-9]+\] +[0-9a-f]+ Export RVA')
expect "$arch: ordinals" "1" "$(echo "$rows" | sed -E 's/.*\+base\[ *([0-9]+)\].*/\1/' | tr '\n' ' ' | sed 's/ $//')"
imports=$(echo "$headers" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
expect "$arch: imported DLLs" "KERNEL32.dll msvcrt.dll " "$imports"
if [ "$arch" = i686 ]; then
  base=$(awk '/^ImageBase/ {print $2; exit}' <<< "$headers")
  rva=$(echo "$rows" | sed -E 's/.*\] +([0-9a-f]+) Export RVA.*/\1/')
  start=$(printf '0x%x' $((0x$base + 0x$rva)))
  stop=$(printf '0x%x' $((0x$base + 0x$rva + 0x600)))
  first_ret=$(LC_ALL=C $objdump -d --no-show-raw-insn --start-address="$start" --stop-address="$stop" "$dll" |
    grep -E '\sret' | sed -nE '1{s/.*\s(ret[a-z]*)\s*(\$0x[0-9a-f]+)?.*/\1 \2/;s/ *$//;p}')
  expect "$arch: cdecl: the export returns with a plain ret" "ret" "$first_ret"
fi
summary
