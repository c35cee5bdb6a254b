#!/usr/bin/env bash
# The targets' table and the memory left committed, through the release
# (build/win32/MOLU.DLL) under 32-bit Wine, at code pages 932 and 1252, into
# OUT/requests-win32-932.md, OUT/requests-win32-1252.md and
# OUT/memory-win32.md. Run by bench/run.sh: as it is where this machine runs
# i686 programs, otherwise inside the emulated guest (tests/i686/guest.sh),
# whose times are an emulated processor's.
#   bench/release.sh OUT [ARGS for molu-bench.exe]
set -euo pipefail
out=$(cd "$1" && pwd)
shift
MOLU_BUILD=win32
. "$(dirname "$0")/../tests/common/harness.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench() (cd "$work" && MOLU_DLL="$bin/MOLU.DLL" "$wine" "$bin/molu-bench.exe" "$@" | tr -d '\r')
for page in 932 1252; do
  [ "$page" = 932 ] && export LC_ALL=$locale932 || export LC_ALL=$locale1252
  echo "== the release under 32-bit Wine, code page $page"
  bench "$@" | tee "$out/requests-win32-$page.md"
done
export LC_ALL=$locale932
echo "== the release: what stays committed after parallel, large and killed requests"
bench --memory 3 | tee "$out/memory-win32.md"
