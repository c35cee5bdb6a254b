#!/usr/bin/env bash
# Installs everything the project needs on a Debian machine, in one apt run,
# and makes the two locales the Windows builds run in. Quiet and quick when
# nothing is missing; run by make.sh before any other command.
#   tools/setup.sh
set -euo pipefail

# Every package of the project: the builds (the shipped binaries with the
# win32 thread model, the tests with the posix one), the tests, the fuzzers, the
# benchmarks' pictures, and the 32-bit Wine with the emulated guest that the
# i686 release runs in where the kernel cannot run it directly.
packages=(cmake g++ make mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
          wine64 wine32:i386 qemu-system-x86 busybox-static e2fsprogs
          googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
          locales zip unzip gnuplot-nox)
# Wine names files in the Unix locale's charset (Japanese names need the
# first), and each gives the Windows programs their ANSI code page.
locales=(ja_JP.UTF-8 en_US.UTF-8)

missing=()
# Names compared as strings: g++ is no pattern. A package of this machine's
# own architecture may be listed with it or without.
installed=$(dpkg-query -W -f='${binary:Package} ${Status}\n' 2>/dev/null |
  sed -n "s/:$(dpkg --print-architecture) / /; s/ install ok installed$//p")
for p in "${packages[@]}"; do
  grep -qxF -- "$p" <<< "$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  grep -qx i386 <<< "$(dpkg --print-foreign-architectures)" || dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

# Registered in /etc/locale.gen, so that the locale-gen that every upgrade of
# the locales package runs makes them again instead of dropping them.
available=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-\?8/utf8/')
regenerate=0
for l in "${locales[@]}"; do
  line="$l UTF-8"
  if ! grep -qx "$line" /etc/locale.gen 2>/dev/null; then
    if grep -qx "# $line" /etc/locale.gen 2>/dev/null; then
      sed -i "s/^# $line\$/$line/" /etc/locale.gen
    else
      echo "$line" >> /etc/locale.gen
    fi
    regenerate=1
  fi
  key=$(tr 'A-Z' 'a-z' <<< "$l" | sed 's/utf-\?8/utf8/')
  grep -qx "$key" <<< "$available" || regenerate=1
done
[ "$regenerate" = 0 ] || locale-gen >/dev/null
