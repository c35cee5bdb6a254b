# What the scripts that run a Windows build under Wine share; sourced after
# root= is set. MOLU_BUILD names the build (win64, the default, or win32),
# MOLU_WINE the loader that runs it.
build=${MOLU_BUILD:-win64}
bin=$root/build/$build
hostexe=$bin/molu-host.exe
wine=${MOLU_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LC_ALL=ja_JP.UTF-8

passed=0 failed=0
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"; fi
}

in_scratch_dir() {  # a fresh directory, removed at exit, as the current one
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
}
