#!/usr/bin/env bash
# Runs the benchmarks and writes the report into build/bench: performance.md,
# its picture performance.svg, and the results of this run behind them
# (curve.tsv, requests.md, requests-1252.md, memory.md, memory-win64.md, the release's
# requests-win32-*.md and memory-win32.md, native.txt, kept.txt,
# machine.txt).
#   bench/run.sh [--quick] [--update-docs]
# The requests go through build/win64/MOLU.DLL under Wine against their
# baselines, at code pages 932 and 1252, and through the release,
# build/win32/MOLU.DLL, under 32-bit Wine (bench/release.sh); then the
# native microbenchmarks of the core run; bench/page.sh writes the page from
# the results. --update-docs also copies the report and its picture into
# docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
update=0
args=()
for arg in "$@"; do
  case $arg in
    --update-docs) update=1 ;;
    *) args+=("$arg") ;;
  esac
done
out=$root/build/bench
mkdir -p "$out"
tools/build.sh native win64 win32
MOLU_BUILD=win64
. tests/common/harness.sh  # the loader; code page 932
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench() { (cd "$work" && MOLU_DLL="$bin/MOLU.DLL" "$wine" "$bin/molu-bench.exe" "$@"); }
echo "== requests through MOLU.DLL under Wine (interleaved, medians)"
table=$(bench "${args[@]}" | tr -d '\r')
memory=$(build/native/molu-memory-peak)
echo "$table"
echo "$memory"
printf '%s\n' "$table" > "$out/requests.md"
printf '%s\n' "$memory" > "$out/memory.md"
echo "== what stays committed after parallel, large and killed requests"
bench --memory 3 | tr -d '\r' | tee "$out/memory-win64.md"
echo "== the same requests, code page 1252"
LC_ALL=$locale1252 bench "${args[@]}" | tr -d '\r' | tee "$out/requests-1252.md"
if [ "$(tests/i686/way.sh)" = direct ]; then
  bench/release.sh "$out" "${args[@]}"
  echo "i686 directly under 32-bit Wine" > "$out/release-way.txt"
else
  tests/i686/setup.sh >/dev/null
  tests/i686/guest.sh bench/release.sh "$out" --quick
  echo "i686 in the emulated guest (one emulated processor), --quick" > "$out/release-way.txt"
fi
echo "== time per request against the file's size"
bench "${args[@]}" --curve curve.tsv
tr -d '\r' < "$work/curve.tsv" > "$out/curve.tsv"
cat "$out/curve.tsv"
gnuplot -e "data='$out/curve.tsv'; output='$out/performance.svg'" bench/plot.gp
# gnuplot names every SVG "Gnuplot"; the picture's own title goes there.
sed -i 's|<title>Gnuplot</title>|<title>molu: time per getini and setini against the entries in the INI file</title>|' "$out/performance.svg"
echo "== getini and setini of 10 to 100 MB files: each step against linear"
bench --large | tr -d '\r' | tee "$out/large.md"
echo "== native microbenchmarks"
native=$(build/native/molu-native-bench --benchmark_min_time=0.5 2>/dev/null | grep -E '^(Parse|Table|Map|FromAnsi|ToAnsi)')
echo "$native"
printf '%s\n' "$native" > "$out/native.txt"
# The DLL's document heap keeps the memory a request freed for the next one; the
# C library's gives it back to the system at once, and a parse of 10 MB then
# pays mostly for the system handing fresh pages over again. The parse is
# measured both ways; the target is judged with the memory kept.
kept=$(GLIBC_TUNABLES=glibc.malloc.trim_threshold=4294967295 \
  build/native/molu-native-bench --benchmark_filter='^Parse' --benchmark_min_time=0.5 2>/dev/null | grep -E '^Parse')
echo "== the same parse, freed memory kept"
echo "$kept"
printf '%s\n' "$kept" > "$out/kept.txt"
{
  date -u +%Y-%m-%d
  echo "$(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo),"
  echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $("$wine" --version 2>/dev/null || echo Wine), code page 932."
} > "$out/machine.txt"
"$root/bench/page.sh" "$out"
echo "wrote $out/performance.md, $out/performance.svg"
if [ "$update" = 1 ]; then
  cp "$out/performance.md" docs/performance.md
  cp "$out/performance.svg" docs/performance.svg
  echo "updated docs/performance.md and docs/performance.svg"
fi
