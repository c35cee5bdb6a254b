#!/usr/bin/env bash
# Writes build/bench/performance.md from the results of one run of
# bench/run.sh in that folder: curve.tsv (time against the file's size),
# requests.md and memory.md (the targets' table), requests-1252.md,
# memory-win64.md, the release's requests-win32-932.md, requests-win32-1252.md,
# memory-win32.md and release-way.txt, native.txt and kept.txt
# (the core's microbenchmarks), machine.txt (date and machine).
#   bench/page.sh DIR
set -euo pipefail
out=$1
table=$(cat "$out/requests.md")
native=$(cat "$out/native.txt")
kept=$(cat "$out/kept.txt")
find_rate() { echo "${2:-$native}" | awk -v n="$1" '$1 == n { for (i = 1; i <= NF; i++) if ($i ~ /_per_second=/) { sub(/.*=/, "", $i); print $i } }'; }
parse=$(find_rate ParseAscii "$kept")
tf=$(echo "$native" | awk '$1 == "TableFind/1000" {print $2}') mf=$(echo "$native" | awk '$1 == "MapFind/1000" {print $2}')
tf100=$(echo "$native" | awk '$1 == "TableFind/100000" {print $2}') mf100=$(echo "$native" | awk '$1 == "MapFind/100000" {print $2}')
parseMet=$(awk -v r="${parse%M/s}" 'BEGIN { print (r + 0 >= 200) ? "yes" : "no" }')
findRatio=$(awk -v a="$tf" -v b="$mf" 'BEGIN { printf "%.2f", a / b }')
findRatio100=$(awk -v a="$tf100" -v b="$mf100" 'BEGIN { printf "%.2f", a / b }')
findMet=$(awk -v a="$findRatio" -v b="$findRatio100" 'BEGIN { print (a <= 2 && b <= 2) ? "yes" : "no" }')

# Every figure of the user's part comes from curve.tsv: the typical times
# are its medians, rounded as ms() rounds them, and the detail table prints
# the same medians in full with their spread.
curve=$out/curve.tsv
at() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n { print $c }' "$curve"; }
ms() { awk -v v="$1" 'BEGIN { printf (v < 1 ? "%.2f ms" : (v < 10 ? "%.1f ms" : "%.0f ms")), v }'; }
putlog=$(echo "$table" | awk -F'|' '$2 ~ /^ putlog / { split($3, a, " "); print a[1] }')
awkfmt='function ms(v) { return sprintf(v < 1 ? "%.2f ms" : (v < 10 ? "%.1f ms" : "%.0f ms"), v) }
        function kb(v) { return sprintf(v < 10 ? "%.1f KB" : "%.0f KB", v) }
        function thousands(n) { return n >= 1000 ? thousands(int(n / 1000)) "," sprintf("%03d", n % 1000) : n }'
# A line for each size where a request took less than at the size below it,
# and whether the two sizes' spreads (p10-p90) overlap: the page says so
# rather than leave it unexplained.
dips() {  # dips COLUMN NAME
  awk -F'\t' -v c="$1" -v name="$2" "$awkfmt"'
    function low(col) { return $(2 * col + 3) + 0 }
    function high(col) { return $(2 * col + 4) + 0 }
    !/^#/ { if (rows && $c + 0 < p[c] + 0) {
              why = (high(c) < pl || low(c) > ph) ? "outside the spread of both" : "within the spread of both"
              if (rows == 1 && why ~ /outside/ && $(c + 1) + 0 < p[c + 1] + 0 && $(c + 2) + 0 < p[c + 2] + 0)
                why = why "; the first size of a round, where its floor and Wine'"'"'s INI call are slower too"
              printf "- %s took %s at %s entries but %s at %s, less for a larger file (%s)\n",
                     name, ms(p[c]), thousands(p[1]), ms($c), thousands($1), why
            }
            rows++; for (i = 1; i <= 8; i++) p[i] = $i; pl = low(c); ph = high(c) }' "$curve"
}
dipNotes=$(dips 3 getini; dips 6 setini)
# The ratio tables name the platform's calls as the benchmark does; they are Wine's.
wine_calls() { sed "s/| \(Get\|Write\)PrivateProfileStringA /| Wine's \1PrivateProfileStringA /; s/x WritePrivateProfileStringA |/x Wine's WritePrivateProfileStringA |/"; }
smallest=$(awk -F'\t' '!/^#/ { print $1; exit }' "$curve")
largest=$(awk -F'\t' '!/^#/ { n = $1 } END { print n }' "$curve")
# The smallest size from which on every getini took less than its floor.
belowFloor=$(awk -F'\t' "$awkfmt"'!/^#/ { if ($3 + 0 < $4 + 0) { if (from == "") from = thousands($1) } else from = "" }
                                     END { print from }' "$curve")
{
  echo "# Performance"
  echo
  echo "## In short"
  echo
  echo "Each getini reads the whole INI file and looks through it for the key; each setini reads it,"
  echo "writes the whole file anew and flushes it to disk, so that a crash never leaves it half written."
  echo "Both take longer as the file grows. Typical times per request on the machine named below, for a"
  echo "file of one section as the plug-in saves it:"
  echo
  echo "| entries in the file | file size | getini | setini |"
  echo "|---|---|---|---|"
  awk -F'\t' "$awkfmt"'!/^#/ { printf "| %s | %s | %s | %s |\n", thousands($1), kb($2), ms($3), ms($6) }' "$curve"
  echo
  if [ -n "$dipNotes" ]; then
    echo "Where a larger file took less time:"
    echo
    echo "$dipNotes"
    echo
    if grep -q 'the first size of a round' <<< "$dipNotes"; then
      echo "The $smallest-entry file is measured first in each round, right after the $(awk -v n="$largest" "$awkfmt"' BEGIN { print thousands(n) }')-entry file"
      echo "was written for Wine's INI call at the end of the round before. As the floor and Wine's INI"
      echo "call are slower there too, that write most likely still costs the requests that"
      echo "follow it: read the next size as the time for a small file."
      echo
    fi
    if grep -q 'within the spread' <<< "$dipNotes"; then
      echo "Within the spread of both sizes the difference is the machine's noise: the part of a request"
      echo "that does not depend on the file's size (opening and reading the file; for setini also"
      echo "writing it and flushing it to disk) varies from one request to the next by more than the"
      echo "size adds."
    fi
    echo
  fi
  echo "What this means for a script:"
  echo
  echo "- **getini** takes about $(ms "$(at 100 3)") on a small file (100 entries) and $(ms "$(at 10000 3)") on a file of 10,000"
  echo "  entries ($(printf '%.0f' "$(at 10000 2)") KB). Reading many values from a large file costs that much for each value."
  echo "- **setini** takes about $(ms "$(at 100 6)") on a small file and $(ms "$(at 10000 6)") on 10,000 entries. On a small file"
  echo "  most of it is writing the file and flushing it to disk: reading it takes $(ms "$(at 100 3)"). Keep values"
  echo "  that a script writes often (a counter, the last position) in a small INI file of their own,"
  echo "  apart from a large file of settings."
  echo "- **putlog** takes about $(ms "$putlog"): it takes the log's lock, reads the log's first bytes"
  echo "  (for a byte order mark), marks the log, appends one line and takes the mark off."
  echo
  echo "![Time per getini and setini against the number of entries in the file, with the floors and"
  echo "Wine's INI calls for reference](performance.svg)"
  echo
  echo "## The measurements behind the table"
  echo
  echo "Made by \`./make.sh bench\` on $(sed -n 1p "$out/machine.txt"): $(sed -n 2p "$out/machine.txt")"
  sed -n 3p "$out/machine.txt"
  echo
  echo "Times are per request, in milliseconds, through the export of build/win64/MOLU.DLL under Wine:"
  echo "the median of 101 requests, and p10-p90 for the spread. Every size and every column was measured"
  echo "in the same rounds, one after the other, so that a slow spell of the machine falls on all of"
  echo "them alike. The request reads or sets the second-to-last entry. **The floor** is a baseline, not"
  echo "a bound: a plain program that does what a plug-in converting the whole file must do for the"
  echo "same request. For getini it looks up the file's attributes, reads the whole file and converts it"
  echo "from the ANSI code page; for setini it does that, converts it back, writes it to a temporary file,"
  echo "flushes it to disk and swaps it in."
  if [ -n "$belowFloor" ]; then
    echo "getini converts only the value it finds, not the whole file, so from $belowFloor entries up it"
    echo "takes less than its floor."
  fi
  echo "The INI calls beside them are Wine's GetPrivateProfileStringA and WritePrivateProfileStringA,"
  echo "measured under Wine, not those of Windows; Wine's WritePrivateProfileStringA does not flush the"
  echo "file to disk."
  echo
  echo "| entries | file size | getini | getini floor | Wine's GetPrivateProfileStringA | setini | setini floor | Wine's WritePrivateProfileStringA |"
  echo "|---|---|---|---|---|---|---|---|"
  awk -F'\t' "$awkfmt"'!/^#/ { printf "| %s | %s", thousands($1), kb($2)
                               for (c = 3; c <= 8; c++) printf " | %.3f (%.3f-%.3f)", $c, $(2 * c + 3), $(2 * c + 4)
                               print " |" }' "$curve"
  echo
  echo "## For developers: targets and ratios"
  echo
  echo "A second pass of the same run measures each request against its floor and Wine's INI call,"
  echo "interleaved, 81 rounds each, on its own files (one section or 100, ASCII or code page 932). Its"
  echo "medians for the same request differ from those above by about their spread. A ratio is ours"
  echo "over the baseline's median; \"within target\" says whether it meets the target we set."
  echo
  wine_calls < "$out/requests.md"
  # Earlier memory counts said "met" where the table says "yes".
  sed 's/| met |$/| yes |/; s/| NOT met |$/| no |/' "$out/memory.md"
  echo
  echo "The same requests at code page 1252, the text values in that code page:"
  echo
  wine_calls < "$out/requests-1252.md"
  echo
  echo "What stays committed after parallel, large and killed requests (\`molu-bench.exe --memory 3\`;"
  echo "killing a thread under Wine leaves its stack, about 2 MB, whatever the library does):"
  echo
  cat "$out/memory-win64.md"
  echo
  echo "### The release"
  echo
  echo "The same tables through build/win32/MOLU.DLL, the release, $(cat "$out/release-way.txt"):"
  echo
  for page in 932 1252; do
    echo "Code page $page:"
    echo
    wine_calls < "$out/requests-win32-$page.md"
    echo
  done
  echo "What stays committed:"
  echo
  cat "$out/memory-win32.md"
  echo
  echo "The core, natively (Google Benchmark):"
  echo
  echo "| measurement | result | target | within target |"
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
  echo "Why some targets are missed, how memory is handled and what was tried: \`bench/notes.md\` (its"
  echo "figures come from the runs it describes, not from this one)."
  echo
  echo "---"
  echo
  echo "The picture is \`docs/performance.svg\`, drawn with gnuplot (\`bench/plot.gp\`) from the"
  echo "measurements in \`build/bench/curve.tsv\`. \`./make.sh bench\` writes this page and the picture"
  echo "into \`build/bench/\`; \`./make.sh bench --update-docs\` also copies them into \`docs/\`."
} > "$out/performance.md"
