#!/usr/bin/env bash
# Runs a Windows test program under Wine in a chosen locale:
#   run-wine.sh [--win98] LOCALE PROGRAM [ARGS...]
# LOCALE ja_JP.UTF-8 gives code page 932 with Japanese system messages,
# en_US.UTF-8 gives 1252. --win98 runs a copy of the program that Wine
# reports as Windows 98, so the library takes the ANSI call family.
set -euo pipefail
win98=0
if [ "${1:-}" = "--win98" ]; then win98=1; shift; fi
locale=$1 program=$2
shift 2
wine=${WINE64:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LC_ALL=$locale
if [ "$win98" = 1 ]; then
  copy="${program%.exe}-9x.exe"
  cp "$program" "$copy"
  "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$copy")" /v Version /d win98 /f >/dev/null
  program=$copy
fi
status=0
"$wine" "$program" "$@" || status=$?
# What the tests could not remove from Windows (trees deeper than MAX_PATH).
rm -rf "${WINEPREFIX:-$HOME/.wine}"/drive_c/users/*/Temp/molu-host-*
exit "$status"
