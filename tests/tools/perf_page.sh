#!/usr/bin/env bash
# Checks a performance page (docs/performance.md by default): each row of its
# typical-time table is its detail row's medians, rounded as the page rounds
# them, and every size where a larger file took less time is explained.
# Prints each disagreement; exit status 1 when there is any.
#   perf_page.sh [PAGE]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
page=${1:-$root/docs/performance.md}
awk -F' *\\| *' '
  function ms(v) { return sprintf(v < 1 ? "%.2f ms" : (v < 10 ? "%.1f ms" : "%.0f ms"), v) }
  function kb(v) { return sprintf(v < 10 ? "%.1f KB" : "%.0f KB", v) }
  function median(cell) { split(cell, a, " "); return a[1] }
  # The typical table: | entries in the file | file size | getini | setini |;
  # the detail table: | entries | file size | getini (spread) | ... | setini (spread) | ...
  /^\| entries in the file \|/ { table = "typical"; next }
  /^\| entries \| file size \| getini \| getini floor/ { table = "detail"; next }
  !/^\|/ { table = "" }
  /^\|---/ { next }
  table == "typical" { n = $2; order[++rows] = n; size[n] = $3; tget[n] = $4; tset[n] = $5 }
  table == "detail" { dsize[$2] = $3; dget[$2] = median($4); dset[$2] = median($7) }
  /less for a larger file/ { dipText = dipText "\n" $0 }
  END {
    bad = 0
    if (rows == 0) { print "no typical-time table"; exit 1 }
    for (i = 1; i <= rows; i++) {
      n = order[i]
      if (!(n in dsize)) { printf "typical row %s has no detail row\n", n; bad = 1; continue }
      want = kb(dsize[n] + 0) " | " ms(dget[n] + 0) " | " ms(dset[n] + 0)
      have = size[n] " | " tget[n] " | " tset[n]
      if (want != have) { printf "row %s: typical %s, detail gives %s\n", n, have, want; bad = 1 }
      if (i > 1) {
        if (tget[n] + 0 < tget[order[i - 1]] + 0 && index(dipText, "getini took " tget[order[i - 1]] " at " order[i - 1] " entries but " tget[n] " at " n) == 0) {
          printf "getini is less at %s entries than at %s, unexplained\n", n, order[i - 1]; bad = 1 }
        if (tset[n] + 0 < tset[order[i - 1]] + 0 && index(dipText, "setini took " tset[order[i - 1]] " at " order[i - 1] " entries but " tset[n] " at " n) == 0) {
          printf "setini is less at %s entries than at %s, unexplained\n", n, order[i - 1]; bad = 1 }
      }
    }
    exit bad
  }' "$page"
