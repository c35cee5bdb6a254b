#!/usr/bin/env bash
# Builds the 32-bit release and packs dist/molu-VERSION-win32.zip; with
# --tag, then tags the commit it was made from (tools/tag.sh).
#   tools/dist.sh [--tag]
# The same commit gives the same zip, byte for byte: the binaries are linked
# without time stamps and stripped, and every entry has the commit's time, a
# fixed mode and a fixed place in the archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tag=false
case ${1:-} in --tag) tag=true ;; "") ;; *) echo "dist: unknown argument $1 (only --tag)" >&2; exit 2 ;; esac
version=$(tools/version.sh)
name=molu-$version-win32
tools/build.sh win32 -- --target molu molu-host

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir "$dir"

# Text for Windows: CR LF line ends, and a byte-order mark on text that is
# not ASCII, by which Notepad knows it for UTF-8.
text() {  # text SOURCE NAME
  { LC_ALL=C grep -q '[^[:print:][:space:]]' "$1" && printf '\xef\xbb\xbf'; sed 's/\r*$/\r/' "$1"; } > "$dir/$2"
}
cp build/win32/MOLU.DLL build/win32/molu-host.exe "$dir/"
text docs/release/README.txt README.txt
text docs/release/README.en.txt README.en.txt
text docs/reference.ja.md reference.ja.md
text docs/reference.md reference.md
text CHANGELOG.md CHANGELOG.md
text LICENSE LICENSE
files=(README.txt README.en.txt MOLU.DLL molu-host.exe reference.ja.md reference.md CHANGELOG.md LICENSE)
(cd "$dir" && sha256sum "${files[@]}" | sed 's/$/\r/' > SHA256SUMS)
files+=(SHA256SUMS)

chmod 644 "$dir"/*
touch -d "@$epoch" "$dir"/*
mkdir -p dist
rm -f "dist/$name.zip"
# -X: no owner ids or extra time fields; -D: no directory entries; zip stores
# local time, so the time zone is fixed too.
(cd "$stage" && TZ=UTC zip -q -X -D "$root/dist/$name.zip" "${files[@]/#/$name/}")
unzip -l "dist/$name.zip"
if $tag; then tools/tag.sh; fi
