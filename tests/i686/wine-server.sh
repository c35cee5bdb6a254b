#!/usr/bin/env bash
# One Wine server for WINEPREFIX that outlives each program, so that Wine's
# services start once rather than after every pause, which under emulation
# costs seconds. The services are started here, by a first program whose
# output goes nowhere: started by a test's program, they would hold that
# program's output open, and whoever reads it would wait to the end.
#   wine-server.sh start|stop     (MOLU_BUILD: whose loader starts them)
set -uo pipefail
. "$(dirname "$0")/../common/harness.sh"
case ${1:-} in
  # A server still ending from an earlier program is let go first.
  start)
    "$wineserver" -w && "$wineserver" -p || { echo "wine-server.sh: the Wine server for ${WINEPREFIX:-~/.wine} did not start" >&2; exit 1; }
    "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 ||
      { echo "wine-server.sh: a first program under $wine failed (exit status $?)" >&2; exit 1; } ;;
  stop) "$wineserver" -k ;;
  *) echo "usage: wine-server.sh start|stop" >&2; exit 2 ;;
esac
