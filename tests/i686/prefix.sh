#!/usr/bin/env bash
# Makes a Wine prefix for i686 programs once, and prints its path.
#   prefix.sh direct   a 32-bit prefix, made by the 32-bit loader
#   prefix.sh guest    the guest's template: a 64-bit prefix made here by
#                      wine64, with the 32-bit Windows DLLs in syswow64 (a
#                      32-bit wineboot under emulation takes minutes), and
#                      .molu-copy.tar, from which the guest unpacks a private
#                      copy at once: real registry files, and links for drive_c
set -euo pipefail
. "$(dirname "$0")/../common/harness.sh"
export LC_ALL=$locale1252
case ${1:-} in
  direct) prefix=$wine32_prefix ;;
  # Inside the checkout, which the guest always sees: its /tmp is its own,
  # so a prefix under a $HOME in /tmp would be out of its sight.
  guest) prefix=$molu_root/build/guest/wine-i686-guest ;;
  *) echo "usage: prefix.sh direct|guest" >&2; exit 2 ;;
esac
if [ ! -f "$prefix/.molu-ready" ]; then
  rm -rf "$prefix"
  log=$(mktemp)
  if [ "$1" = direct ]; then loader=$wine32; else loader=$wine64; fi
  # wineboot's output is kept for its failure only: it speaks at length.
  if ! { [ "$1" = direct ] && export WINEARCH=win32
         WINEPREFIX=$prefix "$loader" wineboot -i && WINEPREFIX=$prefix "$wineserver" -w; } >"$log" 2>&1 ||
     [ ! -f "$prefix/system.reg" ]; then
    { echo "prefix.sh: wineboot made no prefix in $prefix; its last words:"; tail -n 20 "$log"; } >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  if [ "$1" = guest ]; then
    cp "$(dpkg -L libwine:i386 | grep '/i386-windows$')"/* "$prefix/drive_c/windows/syswow64/"
    copy=$(mktemp -d)
    cp -as "$prefix/drive_c" "$copy/"
    cp -a "$prefix"/{system.reg,user.reg,userdef.reg,.update-timestamp,dosdevices} "$copy/"
    tar -C "$copy" -cf "$prefix/.molu-copy.tar" .
    rm -rf "$copy"
  fi
  touch "$prefix/.molu-ready"
fi
echo "$prefix"
