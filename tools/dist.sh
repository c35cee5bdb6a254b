#!/usr/bin/env bash
# Builds the 32-bit release and packs dist/molu-0.20-win32.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)" >/dev/null
name=molu-0.20-win32
stage=$(mktemp -d)
mkdir "$stage/$name"
cp build/win32/MOLU.DLL build/win32/molu-host.exe docs/reference.md docs/reference.ja.md LICENSE "$stage/$name/"
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && zip -qr -X "$root/dist/$name.zip" "$name")
rm -rf "$stage"
unzip -l "dist/$name.zip"
