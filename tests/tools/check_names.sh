#!/usr/bin/env bash
# Checks that every check the reliability page and the readme name by name
# exists: a tier's script (`NAME.sh` under tests/), an end-to-end or unit
# test (`Suite.Name`, or `Suite.*` for a suite with tests) and a fuzz target
# (`fuzz-NAME`). Prints each name that is not there; exit status 1 when there
# is any.
#   check_names.sh [ROOT]   a copy of the sources (the repository by default)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
bad=0
for doc in docs/reliability.md README.md; do
  while IFS= read -r name; do
    case $name in
      *.sh) [ -n "$(find "$root/tests" -name "$name" -print -quit)" ] ;;
      fuzz-*) [ -f "$root/fuzz/${name#fuzz-}_fuzz.cpp" ] ;;
      *.\*) grep -rqE "^TEST(_F)?\(${name%.*}, " "$root/tests" --include=*.cpp ;;
      *) grep -rqE "^TEST(_F)?\(${name%.*}, ${name#*.}\)" "$root/tests" --include=*.cpp ;;
    esac || { echo "$doc: $name names no check"; bad=1; }
  done < <(grep -oE '`([a-z_]+\.sh|fuzz-[a-z]+|[A-Z][a-z][A-Za-z]*\.([A-Z][a-z][A-Za-z]*|\*))`' "$root/$doc" | tr -d '`' | sort -u)
done
exit $bad
