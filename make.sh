#!/usr/bin/env bash
# molu's one entry point: installs what is missing, builds, tests, packages.
#   ./make.sh                 build all three targets and send a few requests
#   ./make.sh test            build and run every test tier
#   ./make.sh run REQUEST...  send requests through build/win64/MOLU.DLL here
#   ./make.sh dist            make dist/molu-0.20-win32.zip
#   ./make.sh fuzz [TARGET [SECONDS]]  run one fuzz target longer; no target: list them
#   ./make.sh bench [--update-docs]    run the benchmarks into build/bench; --update-docs
#                             also rewrites docs/performance.md and its picture
#   ./make.sh help            this list
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
here=$(pwd)
cd "$root"  # the presets are found relative to the current directory
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all

install_missing() {
  "$root/tools/setup.sh"
  # Create the Wine prefix once, before anything runs in parallel.
  [ -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ] || LC_ALL=en_US.UTF-8 "$wine" wineboot -i >/dev/null 2>&1 || true
}

build() {
  local log
  log=$(mktemp)
  for preset in "$@"; do
    echo "== building $preset"
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)"; } >"$log" 2>&1; then
      # The compiler's own words: its errors with their context, or the end of the log.
      grep -E -B2 -A6 'error|Error' "$log" | head -80 || true
      grep -qE 'error|Error' "$log" || tail -40 "$log"
      rm -f "$log"
      echo "build of $preset failed" >&2
      exit 1
    fi
    grep -E 'warning' "$log" || true
  done
  rm -f "$log"
}

host() {  # host LOCALE ARGS...: molu-host.exe under Wine
  local locale=$1
  shift
  LC_ALL=$locale "$wine" "$root/build/win64/molu-host.exe" --utf8 --dll "$root/build/win64/MOLU.DLL" "$@"
}

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
fuzz_targets() { for f in "$root"/fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done; }

cmd=${1:-all}
[ $# -gt 0 ] && shift
case $cmd in
  help | -h | --help)
    usage
    exit 0
    ;;
  fuzz)
    if [ $# = 0 ]; then
      echo "fuzz targets (./make.sh fuzz TARGET [SECONDS], default 600 seconds):"
      fuzz_targets | sed 's/^/  /'
      exit 0
    fi
    { fuzz_targets; echo all; } | grep -qx -- "$1" || { echo "no fuzz target $1; the targets: $(fuzz_targets | tr '\n' ' ')"; exit 2; }
    ;;
esac
install_missing
case $cmd in
  all)
    build native win64 win32
    scratch=$(mktemp -d)
    echo "== requests through build/win64/MOLU.DLL (in $scratch)"
    (cd "$scratch" && host ja_JP.UTF-8 version "setini demo.ini,Sound,bgm,on" "getini demo.ini,Sound,bgm" "putlog hello")
    ;;
  run)
    [ -f "$root/build/win64/molu-host.exe" ] || build win64
    cd "$here"
    host "${MOLU_LOCALE:-ja_JP.UTF-8}" "$@"
    ;;
  test)
    exec "$root/tests/run-all.sh"
    ;;
  dist)
    exec "$root/tools/dist.sh"
    ;;
  fuzz)
    build fuzz
    "$root/fuzz/run.sh" "$1" "${2:-600}"
    ;;
  bench)
    exec "$root/bench/run.sh" "$@"
    ;;
  *)
    echo "unknown command: $cmd"
    usage
    exit 2
    ;;
esac
