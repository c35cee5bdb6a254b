#!/usr/bin/env bash
# The shape check refuses a DLL that imports a function outside its list: a
# DLL of the right shape in every other respect, that calls SuspendThread.
#   check-dll_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/harness.sh"
in_scratch_dir
cat > plugin.c <<'C'
#include <windows.h>
int __cdecl NScrPlugInMain(int a, int b, const char* p, int* code, char* text)
{
    (void)a; (void)b; (void)p; (void)text;
    *code = (int)SuspendThread(GetCurrentThread());
    return 0;
}
C
printf 'LIBRARY MOLU.DLL\nEXPORTS\n  NScrPlugInMain @1\n' > plugin.def
if ! i686-w64-mingw32-gcc-win32 -O2 -shared -s -o MOLU.DLL plugin.c plugin.def -Wl,--kill-at 2>build.log; then
  fail "building the test DLL"; cat build.log
else
  out=$("$here/check-dll.sh" i686 MOLU.DLL)
  expect "the check's status" 1 $?
  # Only the list's check fails, and it names the import.
  expect "failed checks" "FAIL i686: imported functions outside the allowed list" "$(grep '^FAIL' <<< "$out")"
  check "the refused import is named" grep -q 'actual:.*SuspendThread' <<< "$out"
fi
summary
