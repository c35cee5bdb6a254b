#!/usr/bin/env bash
# Runs libFuzzer targets from their seed corpora:
#   fuzz/run.sh TARGET|all SECONDS
#   fuzz/run.sh list          the targets, one a line: fuzz/TARGET_fuzz.cpp
# New inputs go to a working corpus under build/fuzz, never into the seeds.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all} seconds=${2:-20}
targets=()
for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
if [ "$which" = list ]; then printf '%s\n' "${targets[@]}"; exit 0; fi
[ "$which" = all ] || targets=("$which")
export LC_ALL=ja_JP.UTF-8 ASAN_OPTIONS=detect_leaks=1
passed=0 failed=0
for t in "${targets[@]}"; do
  exe=$root/build/fuzz/fuzz/fuzz-$t
  [ -x "$exe" ] || { echo "no fuzz target $t (build the fuzz preset)"; failed=$((failed + 1)); continue; }
  work=$root/build/fuzz/corpus-$t
  mkdir -p "$work"
  log=$root/build/fuzz/fuzz-$t.log
  if (cd "$root/build/fuzz" && "$exe" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=4096 \
        -artifact_prefix="$root/build/fuzz/crash-$t-" "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1); then
    passed=$((passed + 1))
    echo "ok    fuzz-$t: $(grep -aE '^#[0-9]+.*DONE|Done [0-9]+ runs' "$log" | tail -1)"
  else
    failed=$((failed + 1))
    echo "FAIL  fuzz-$t (see $log)"
    tail -30 "$log"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
