#!/usr/bin/env bash
# Runs the benchmarks and writes docs/performance.md: the requests through
# build/win64/MOLU.DLL under Wine against their baselines, then the native
# microbenchmarks of the core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for preset in native win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" >/dev/null
done
export WINEDEBUG=-all LC_ALL=ja_JP.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench() { (cd "$work" && MOLU_DLL="$root/build/win64/MOLU.DLL" /usr/lib/wine/wine64 "$root/build/win64/molu-bench.exe" "$@"); }
echo "== requests through MOLU.DLL under Wine (interleaved, medians)"
table=$(bench "$@" | tr -d '\r')
memory=$(build/native/molu-memory-peak)
echo "$table"
echo "$memory"
echo "== native microbenchmarks"
native=$(build/native/molu-native-bench --benchmark_min_time=0.5 2>/dev/null | grep -E '^(Parse|Table|Map|FromAnsi|ToAnsi)')
echo "$native"
# The DLL's allocator keeps the memory a request freed for the next one; the
# C library's gives it back to the system at once, and a parse of 10 MB then
# pays mostly for the system handing fresh pages over again. The parse is
# measured both ways; the target is judged with the memory kept.
kept=$(GLIBC_TUNABLES=glibc.malloc.trim_threshold=4294967295 \
  build/native/molu-native-bench --benchmark_filter='^Parse' --benchmark_min_time=0.5 2>/dev/null | grep -E '^Parse')
echo "== the same parse, freed memory kept"
echo "$kept"
find_rate() { echo "${2:-$native}" | awk -v n="$1" '$1 == n { for (i = 1; i <= NF; i++) if ($i ~ /_per_second=/) { sub(/.*=/, "", $i); print $i } }'; }
parse=$(find_rate ParseAscii "$kept")
tf=$(echo "$native" | awk '$1 == "TableFind/1000" {print $2}') mf=$(echo "$native" | awk '$1 == "MapFind/1000" {print $2}')
tf100=$(echo "$native" | awk '$1 == "TableFind/100000" {print $2}') mf100=$(echo "$native" | awk '$1 == "MapFind/100000" {print $2}')
parseMet=$(awk -v r="${parse%M/s}" 'BEGIN { print (r + 0 >= 200) ? "met" : "NOT met" }')
findRatio=$(awk -v a="$tf" -v b="$mf" 'BEGIN { printf "%.2f", a / b }')
findRatio100=$(awk -v a="$tf100" -v b="$mf100" 'BEGIN { printf "%.2f", a / b }')
findMet=$(awk -v a="$findRatio" -v b="$findRatio100" 'BEGIN { print (a <= 2 && b <= 2) ? "met" : "NOT met" }')

{
  echo "# Performance"
  echo
  echo "Made by \`./make.sh bench\` on $(date -u +%Y-%m-%d): $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo),"
  echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(/usr/lib/wine/wine64 --version 2>/dev/null || echo Wine), code page 932."
  echo
  echo "Every ratio compares two things measured side by side in one run, interleaved, as medians over"
  echo "many repetitions; p10-p90 gives the spread. Times are per request, in milliseconds, through the"
  echo "export of build/win64/MOLU.DLL under Wine. The files are laid out as the plug-in saves them; the"
  echo "request reads or sets the second-to-last entry."
  echo
  echo "## Requests under Wine"
  echo
  echo "$table"
  echo "$memory"
  echo
  echo "## Native core (Google Benchmark)"
  echo
  echo "| measurement | result | target | |"
  echo "|---|---|---|---|"
  echo "| \`ConfigIni::parse\`, 10 MB ASCII, freed memory kept (as by the DLL's allocator) | $parse | >= 200 MB/s | $parseMet |"
  echo "| \`ConfigIni::parse\`, 10 MB ASCII, C library's allocator as it comes | $(find_rate ParseAscii) | | |"
  echo "| \`ConfigIni::parse\`, 10 MB code page 932 (iconv stand-in), freed memory kept | $(find_rate ParseCp932 "$kept") | | |"
  echo "| \`StringTable\` find / \`std::unordered_map\` find, 1,000 keys | ${findRatio}x | <= 2x | $findMet |"
  echo "| \`StringTable\` find / \`std::unordered_map\` find, 100,000 keys | ${findRatio100}x | <= 2x | |"
  echo "| \`StringTable\` insert, 100,000 keys | $(find_rate TableInsert/100000) | | |"
  echo "| \`std::unordered_map\` insert, 100,000 keys | $(find_rate MapInsert/100000) | | |"
  echo "| \`CharCnv::fromAnsi\`, 1 MB code page 932 | $(find_rate FromAnsiCp932) | | |"
  echo "| \`CharCnv::toAnsi\`, 1 MB Japanese text | $(find_rate ToAnsiCp932) | | |"
  echo
  cat "$root/bench/notes.md"
} > docs/performance.md
echo "wrote docs/performance.md"
