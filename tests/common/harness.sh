# What the scripts that test or run the Windows builds share; sourced.
# The Wine loaders and locales, the build under test and the loader and
# prefix that run it; expect, fail, check and summary for the checks; a
# scratch directory; the number of rounds a tier makes.
# MOLU_BUILD names the build (win64, the default, or win32), MOLU_WINE
# overrides its loader, WINEPREFIX its prefix.
molu_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine64=/usr/lib/wine/wine64 wine32=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver
# Code page 932 with Japanese system messages, and code page 1252.
locale932=ja_JP.UTF-8 locale1252=en_US.UTF-8
# The 32-bit prefix where this machine runs i686 programs directly.
wine32_prefix=$HOME/.wine32

build=${MOLU_BUILD:-win64}
bin=$molu_root/build/$build
hostexe=$bin/molu-host.exe
if [ "$build" = win32 ]; then
  wine=${MOLU_WINE:-$wine32}
  export WINEPREFIX=${WINEPREFIX:-$wine32_prefix}
else
  wine=${MOLU_WINE:-$wine64}
fi
export WINEDEBUG=-all LC_ALL=$locale932

passed=0 failed=0
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"; fi
}
fail() { failed=$((failed + 1)); echo "FAIL $*"; }  # fail WHAT WENT WRONG
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else fail "$name"; fi
}
summary() {  # the counts; the status of the script
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

in_scratch_dir() {  # a fresh directory, removed at exit, as the current one
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
}
scratch() { mktemp -d -p "$work"; }  # one more, inside it, for a case of its own

# rounds DEFAULT LEAST: a tier's count of rounds, scaled by the percentage in
# MOLU_ROUNDS_PERCENT (100; less in the emulated guest, where each Windows
# process takes seconds to start) but never below LEAST.
rounds() {
  local n=$(($1 * ${MOLU_ROUNDS_PERCENT:-100} / 100))
  echo $((n < $2 ? $2 : n))
}
