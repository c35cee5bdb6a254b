#!/usr/bin/env bash
# Checks that every document names the release that CMakeLists.txt builds:
# the changelog's first heading is that version with a date, both release
# readmes carry it in their title and begin their list of changes with it on
# the same date, and every name of the zip is that release's. Prints each
# disagreement; exit status 1 when there is any.
#   release_names.sh [ROOT]   a copy of the sources (the repository by default)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
version_sh=$(cd "$(dirname "$0")/../.." && pwd)/tools/version.sh
version=$("$version_sh" "$root") || exit 1
bad=0
say() { echo "$*"; bad=1; }

dated=$("$version_sh" --dated "$root" 2>&1) || say "$dated"
date=${dated#* }
first_change() {  # first_change FILE HEADING: the first line under HEADING's underline
  awk -v h="$2" 'found == 2 && NF { print; exit } found == 1 { found = 2; next } $0 == h { found = 1 }' "$1"
}
readme=$root/docs/release/README.txt readme_en=$root/docs/release/README.en.txt
[[ $(head -1 "$readme") == "molu $version："* ]] || say "docs/release/README.txt: the title does not name molu $version"
[[ $(head -1 "$readme_en") == "molu $version: "* ]] || say "docs/release/README.en.txt: the title does not name molu $version"
[ "$(first_change "$readme" 更新履歴)" = "$version（$date）" ] || say "docs/release/README.txt: 更新履歴 does not begin with $version（$date）"
[ "$(first_change "$readme_en" Changes)" = "$version ($date)" ] || say "docs/release/README.en.txt: Changes does not begin with $version ($date)"
# Every zip that a document names is this release's.
while IFS=: read -r file line name; do
  [ "$name" = "molu-$version-win32.zip" ] || say "${file#"$root"/}:$line: $name, not molu-$version-win32.zip"
done < <(grep -o -n 'molu-[0-9][0-9.]*-win32\.zip' "$root/README.md" "$root/make.sh" "$root"/docs/*.md "$root"/docs/release/* /dev/null | sed 's/:/:/')
exit $bad
