#!/usr/bin/env bash
# Runs a Windows test program under Wine in a chosen locale:
#   run-wine.sh LOCALE PROGRAM [ARGS...]
# LOCALE ja_JP.UTF-8 gives code page 932 with Japanese system messages,
# en_US.UTF-8 gives 1252.
set -euo pipefail
locale=$1 program=$2
shift 2
wine=${MOLU_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LC_ALL=$locale
status=0
"$wine" "$program" "$@" || status=$?
# What the tests could not remove from Windows (trees deeper than MAX_PATH).
rm -rf "${WINEPREFIX:-$HOME/.wine}"/drive_c/users/*/Temp/molu-test-*
exit "$status"
