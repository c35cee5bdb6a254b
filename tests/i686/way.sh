#!/usr/bin/env bash
# Prints how this machine runs i686 Windows programs: "direct" when the
# kernel runs the 32-bit Wine loader, otherwise "guest" (an emulated x86-64
# machine). MOLU_I686=guest forces the guest.
#   way.sh
loader=/usr/lib/wine/wine
if [ "${MOLU_I686:-}" != guest ] && "$loader" --version >/dev/null 2>&1; then
  echo direct
else
  echo guest
fi
