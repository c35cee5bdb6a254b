#!/usr/bin/env bash
# Installs what running i686 Windows programs takes, makes the Wine prefixes
# and the guest's image once, and prints the way the i686 tiers run:
# "i686: direct" or "i686: emulated guest". The guest is always made ready:
# every test run sends a few requests through it.
#   setup.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The 32-bit Wine (wine32:i386) runs directly or in the guest, which sees
# this machine's root: it is needed either way.
packages=(wine32:i386 qemu-system-x86 busybox-static e2fsprogs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

"$here/guest-image.sh"
"$here/prefix.sh" guest >/dev/null
if [ "$("$here/way.sh")" = direct ]; then
  "$here/prefix.sh" direct >/dev/null
  echo "i686: direct ($(/usr/lib/wine/wine --version))"
else
  echo "i686: emulated guest (qemu-system-x86_64, TCG$([ "${MOLU_I686:-}" = guest ] && echo ", forced by MOLU_I686=guest"))"
fi
