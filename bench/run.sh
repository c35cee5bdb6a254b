#!/usr/bin/env bash
# Runs the benchmarks and writes the report into build/bench: performance.md,
# its picture performance.svg and the data behind the picture, curve.tsv.
#   bench/run.sh [--quick] [--update-docs]
# The requests go through build/win64/MOLU.DLL under Wine against their
# baselines, then the native microbenchmarks of the core run. --update-docs
# also copies the report and its picture into docs/.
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
for preset in native win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" >/dev/null
done
export WINEDEBUG=-all LC_ALL=ja_JP.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench() { (cd "$work" && MOLU_DLL="$root/build/win64/MOLU.DLL" /usr/lib/wine/wine64 "$root/build/win64/molu-bench.exe" "$@"); }
echo "== requests through MOLU.DLL under Wine (interleaved, medians)"
table=$(bench "${args[@]}" | tr -d '\r')
memory=$(build/native/molu-memory-peak)
echo "$table"
echo "$memory"
echo "== time per request against the file's size"
bench "${args[@]}" --curve curve.tsv
tr -d '\r' < "$work/curve.tsv" > "$out/curve.tsv"
cat "$out/curve.tsv"
gnuplot -e "data='$out/curve.tsv'; output='$out/performance.svg'" bench/plot.gp
echo "== getini and setini of 10 to 100 MB files: each step against linear"
bench --large | tr -d '\r' | tee "$out/large.md"
echo "== native microbenchmarks"
native=$(build/native/molu-native-bench --benchmark_min_time=0.5 2>/dev/null | grep -E '^(Parse|Table|Map|FromAnsi|ToAnsi)')
echo "$native"
# The DLL's document heap keeps the memory a request freed for the next one; the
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

# Figures for the opening: a column of curve.tsv at a number of entries, and
# the median of a row of the table.
at() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n { print $c }' "$out/curve.tsv"; }
ms() { awk -v v="$1" 'BEGIN { printf (v < 1 ? "%.2f ms" : (v < 10 ? "%.1f ms" : "%.0f ms")), v }'; }
putlog=$(echo "$table" | awk -F'|' '$2 ~ /^ putlog / { split($3, a, " "); print a[1] }')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
{
  echo "# Performance"
  echo
  echo "## In short"
  echo
  echo "A getini reads and parses the whole INI file, and a setini also writes the whole file anew, so"
  echo "both grow with the file. Typical times per request, measured through the DLL's export under Wine"
  echo "on the machine named below, for a file of one section as the plug-in saves it:"
  echo
  echo "| entries in the file | file size | getini | setini | the platform's GetPrivateProfileStringA | the platform's WritePrivateProfileStringA |"
  echo "|---|---|---|---|---|---|"
  awk -F'\t' '!/^#/ { printf "| %s | %s KB | %s | %s | %s | %s |\n", thousands($1), sprintf($2 < 10 ? "%.1f" : "%.0f", $2), ms($3), ms($6), ms($5), ms($8) }
              function ms(v) { return sprintf(v < 1 ? "%.2f ms" : (v < 10 ? "%.1f ms" : "%.0f ms"), v) }
              function thousands(n) { return n >= 1000 ? thousands(int(n / 1000)) "," sprintf("%03d", n % 1000) : n }' "$out/curve.tsv"
  echo
  echo "- **getini** takes about $(ms "$(at 10 3)") on a small file, $(ms "$(at 1000 3)") on 1,000 entries ($(printf '%.0f' "$(at 1000 2)") KB) and"
  echo "  $(ms "$(at 10000 3)") on 10,000 entries ($(printf '%.0f' "$(at 10000 2)") KB): $(ratio "$(at 10000 3)" "$(at 10000 4)") times its floor there."
  echo "- **setini** takes about $(ms "$(at 10 6)") on a small file and $(ms "$(at 10000 6)") on 10,000 entries: $(ratio "$(at 10000 6)" "$(at 10000 7)") times"
  echo "  its floor there. On a small file its floor alone, which writes the file safely, takes $(ms "$(at 10 7)")."
  echo "- **putlog** takes about $(ms "$putlog"), what appending one line to a file costs."
  echo
  echo "**The floor** is the least that any plug-in must do for the same request on the same file, measured"
  echo "in the same run: for getini, look up the file's attributes, read the whole file and convert it"
  echo "from the ANSI code page; for setini, that and convert it back, write it to a temporary file,"
  echo "flush it to disk and swap it in. Time over the floor is what the library adds. The platform's"
  echo "own INI calls are shown for reference; WritePrivateProfileStringA does not flush the file to disk."
  echo
  echo "![Time per getini and setini against the number of entries, with GetPrivateProfileStringA,"
  echo "WritePrivateProfileStringA and the floors as reference lines](performance.svg)"
  echo
  echo "## Every measurement"
  echo
  echo "Made by \`./make.sh bench\` on $(date -u +%Y-%m-%d): $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo),"
  echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(/usr/lib/wine/wine64 --version 2>/dev/null || echo Wine), code page 932."
  echo
  echo "Every ratio compares two things measured side by side in one run, interleaved, as medians over"
  echo "many repetitions; p10-p90 gives the spread. Times are per request, in milliseconds, through the"
  echo "export of build/win64/MOLU.DLL under Wine. The files are laid out as the plug-in saves them; the"
  echo "request reads or sets the second-to-last entry."
  echo
  echo "### Requests under Wine"
  echo
  echo "$table"
  echo "$memory"
  echo
  echo "### Native core (Google Benchmark)"
  echo
  echo "| measurement | result | target | |"
  echo "|---|---|---|---|"
  echo "| \`ConfigIni::parse\`, 10 MB ASCII, freed memory kept (as the DLL's document heap keeps it) | $parse | >= 200 MB/s | $parseMet |"
  echo "| \`ConfigIni::parse\`, 10 MB ASCII, C library's allocator as it comes | $(find_rate ParseAscii) | | |"
  echo "| \`ConfigIni::parse\`, 10 MB code page 932 (iconv stand-in), freed memory kept | $(find_rate ParseCp932 "$kept") | | |"
  echo "| \`StringTable\` find / \`std::unordered_map\` find, 1,000 keys | ${findRatio}x | <= 2x | $findMet |"
  echo "| \`StringTable\` find / \`std::unordered_map\` find, 100,000 keys | ${findRatio100}x | <= 2x | |"
  echo "| \`StringTable\` insert, 100,000 keys | $(find_rate TableInsert/100000) | | |"
  echo "| \`std::unordered_map\` insert, 100,000 keys | $(find_rate MapInsert/100000) | | |"
  echo "| \`CharCnv::fromAnsi\`, 1 MB code page 932 | $(find_rate FromAnsiCp932) | | |"
  echo "| \`CharCnv::toAnsi\`, 1 MB Japanese text | $(find_rate ToAnsiCp932) | | |"
  echo
  sed 's/^## /### /' "$root/bench/notes.md"
  echo
  echo "---"
  echo
  echo "The picture is \`docs/performance.svg\`, drawn with gnuplot (\`bench/plot.gp\`) from the"
  echo "measurements in \`build/bench/curve.tsv\`. \`./make.sh bench\` writes this page and the picture"
  echo "into \`build/bench/\`; \`./make.sh bench --update-docs\` also copies them into \`docs/\`."
} > "$out/performance.md"
echo "wrote $out/performance.md, $out/performance.svg"
if [ "$update" = 1 ]; then
  cp "$out/performance.md" docs/performance.md
  cp "$out/performance.svg" docs/performance.svg
  echo "updated docs/performance.md and docs/performance.svg"
fi
