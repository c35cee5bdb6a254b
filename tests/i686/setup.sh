#!/usr/bin/env bash
# Makes the Wine prefixes and the guest's image once (tools/setup.sh installs
# what they take), and prints the way the i686 tiers run:
# "i686: direct" or "i686: emulated guest". The guest is always made ready:
# every test run sends a few requests through it.
#   setup.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/harness.sh"

"$here/guest-image.sh"
"$here/prefix.sh" guest >/dev/null
if [ "$("$here/way.sh")" = direct ]; then
  "$here/prefix.sh" direct >/dev/null
  echo "i686: direct ($("$wine32" --version))"
else
  echo "i686: emulated guest (qemu-system-x86_64, TCG$([ "${MOLU_I686:-}" = guest ] && echo ", forced by MOLU_I686=guest"))"
fi
