#!/usr/bin/env bash
# The release number, the version of CMakeLists.txt's project(); with
# --dated, that number and the date of CHANGELOG.md's first heading, which
# must be "## VERSION (YYYY-MM-DD)" (exit 1, saying what it is, otherwise).
#   tools/version.sh [--dated] [ROOT]   ROOT: a copy of the sources (the repository by default)
set -uo pipefail
dated=false
[ "${1:-}" = --dated ] && { dated=true; shift; }
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
version=$(sed -n 's/^project(molu VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "CMakeLists.txt names no project version" >&2; exit 1; }
if ! $dated; then
  echo "$version"
  exit 0
fi
heading=$(grep -m1 '^## ' "$root/CHANGELOG.md")
[[ $heading =~ ^##\ ${version//./\\.}\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]] ||
  { echo "CHANGELOG.md begins with \"$heading\", not \"## $version (YYYY-MM-DD)\"" >&2; exit 1; }
echo "$version ${BASH_REMATCH[1]}"
