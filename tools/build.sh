#!/usr/bin/env bash
# Configures and builds CMake presets with the compiler's output kept aside:
# its warnings are shown, and on a failure its errors with their context (or
# the end of the log) and a non-zero exit status.
#   tools/build.sh PRESET... [-- ARGS for cmake --build, e.g. --target molu]
set -uo pipefail
cd "$(dirname "$0")/.."  # the presets are found relative to the current directory
presets=() extra=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then extra=("${@:2}"); break; fi
  presets+=("$1")
  shift
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in "${presets[@]}"; do
  echo "== building $preset"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)" "${extra[@]}"; } >"$log" 2>&1; then
    # sed, not head, takes the first lines: it reads to the end, so grep is
    # never cut off by a closed pipe.
    if grep -qE 'error|Error' "$log"; then grep -E -B2 -A6 'error|Error' "$log" | sed -n '1,80p'; else tail -n 40 "$log"; fi
    echo "build of $preset failed" >&2
    exit 1
  fi
  grep -E 'warning' "$log" || true
done
