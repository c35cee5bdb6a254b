#!/usr/bin/env bash
# Prints how this machine runs i686 Windows programs: "direct" when the
# kernel runs the 32-bit Wine loader, otherwise "guest" (an emulated x86-64
# machine). MOLU_I686=guest forces the guest.
#   way.sh
. "$(dirname "$0")/../common/harness.sh"
if [ "${MOLU_I686:-}" != guest ] && "$wine32" --version >/dev/null 2>&1; then
  echo direct
else
  echo guest
fi
