#!/usr/bin/env bash
# Tags the commit a release is made from: "vVERSION", annotated, on HEAD.
# Refuses (exit 1, no tag) when the tree has changes that are not committed,
# when CHANGELOG.md does not begin with this version's dated heading, or when
# the tag already names another commit; a tag already on HEAD is left as it is.
#   tools/tag.sh            the version of CMakeLists.txt's project()
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(tools/version.sh) || exit 1
tag=v$version
refuse() { echo "tag $tag not made: $*" >&2; exit 1; }

[ -z "$(git status --porcelain)" ] || refuse "the tree has changes that are not committed"
dated=$(tools/version.sh --dated 2>&1) || refuse "$dated"
date=${dated#* }
head=$(git rev-parse HEAD)
if tagged=$(git rev-parse -q --verify "refs/tags/$tag^{commit}"); then
  [ "$tagged" = "$head" ] || refuse "it already names commit $tagged"
  echo "$tag already names $head"
  exit 0
fi
git tag -a "$tag" -m "molu $version ($date)" HEAD
echo "tagged $head as $tag"
