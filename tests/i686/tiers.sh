#!/usr/bin/env bash
# Runs test tiers on the i686 build (build/win32), each given as
# "TITLE|COMMAND ARGS" (words split at spaces). Each command gets
# MOLU_BUILD=win32, MOLU_WINE (the 32-bit Wine loader) and WINEPREFIX.
# Directly where this machine runs 32-bit programs; otherwise all of them in
# one boot of the emulated guest, whose start costs about half a minute.
#   tiers.sh [--here] "TITLE|COMMAND ARGS"...
# --here runs them in this machine as it is (the guest's side).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
export MOLU_BUILD=win32

if [ "${1:-}" != --here ]; then
  if [ "$("$here/way.sh")" = guest ]; then
    # Ending a process under emulation takes seconds of Wine's own work, and
    # starting one several, and a save about a second: the tiers make a tenth
    # of their rounds there, with bounds to match.
    export MOLU_EXIT_LIMIT_MS=20000 MOLU_ANSWER_LIMIT_MS=20000 MOLU_HANG_SECONDS=120
    export MOLU_ROUNDS_PERCENT=${MOLU_ROUNDS_PERCENT:-10}
    exec "$here/guest.sh" "$here/tiers.sh" --here "$@"
  fi
  . tests/common/harness.sh
  export MOLU_WINE=$wine32
  WINEPREFIX=$("$here/prefix.sh" direct) || exit 1
  export WINEPREFIX
  # One server for all the tiers, as in the guest.
  "$here/wine-server.sh" start || exit 1
  trap '"$here/wine-server.sh" stop' EXIT
else
  shift
fi

. tests/step.sh
for tier in "$@"; do
  read -ra command <<< "${tier#*|}"
  # A tier that hangs fails, and the others still run.
  step "${tier%%|*}, i686" timeout "$tier_timeout" "${command[@]}"
done
exit "$status"
