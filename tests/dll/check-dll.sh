#!/usr/bin/env bash
# Checks the shape of a built MOLU.DLL: PE DLL of the expected machine, the
# export directory naming MOLU.DLL with exactly NScrPlugInMain at ordinal 1,
# imports from KERNEL32.dll and msvcrt.dll only, each function on the list
# below, and (i386) a cdecl export that returns with a plain `ret`, leaving
# the arguments to the caller.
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

# What a careful host may expect an INI plug-in to call. No thread
# suspension, no system time or process opening, no memory protection.
allowed=(
  # files, directories, the named locks, the wait between tries
  CloseHandle CreateDirectoryW CreateFileW CreateHardLinkW CreateMutexW DeleteFileW FlushFileBuffers
  GetFileAttributesExW GetFileAttributesW GetFileSizeEx GetFullPathNameW GetFinalPathNameByHandleW CompareStringOrdinal GetFileInformationByHandleEx SetFileInformationByHandle MoveFileExW ReadFile
  ReleaseMutex SetEndOfFile SetFilePointerEx WaitForSingleObject WriteFile
  Sleep QueryPerformanceCounter QueryPerformanceFrequency GetTickCount64
  GetSystemTimeAsFileTime
  # code pages, case folding, the system's messages, errors
  IsDBCSLeadByteEx GetCPInfo LCMapStringW MultiByteToWideChar WideCharToMultiByte FormatMessageA LocalFree
  GetLastError SetLastError
  # each request's own heap
  HeapAlloc HeapCreate HeapDestroy HeapFree
  # the module pinning itself on its first load
  GetModuleHandleExW
  # telling a kept heap's borrower that was killed from one still running
  OpenThread
  # the C++ runtime: its locks, thread-local data, exceptions and start-up
  CreateSemaphoreW ReleaseSemaphore InitializeCriticalSection EnterCriticalSection LeaveCriticalSection
  DeleteCriticalSection GetCurrentThreadId TlsAlloc TlsFree TlsGetValue TlsSetValue RaiseException
  RtlCaptureContext RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind
  GetModuleHandleA GetModuleHandleW GetProcAddress LoadLibraryA LoadLibraryW FreeLibrary
  GetTimeZoneInformation
  # msvcrt
  __mb_cur_max ___mb_cur_max_func ___lc_codepage_func _iob __iob_func _aligned_free _aligned_malloc
  _amsg_exit _close _errno _initterm _lock _read _unlock abort atoi calloc fputc fputs free fwrite
  localeconv malloc memchr memcmp memcpy memmove memset realloc setlocale strchr strcmp strerror
  strlen strncmp vfprintf wcslen
)
functions=$(echo "$headers" | awk '/^\tDLL Name: /{dll=1; next} dll && /^$/{dll=0} dll && /^\t[0-9a-f]+\t/{print $NF}' | sort -u)
outside=$(grep -vxF -f <(printf '%s\n' "${allowed[@]}") <<< "$functions" | tr '\n' ' ')
expect "$arch: imported functions outside the allowed list" "" "$outside"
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
