#!/usr/bin/env bash
# molu's one entry point: installs what is missing, builds, tests, packages.
#   ./make.sh                 build all three targets and send a few requests
#   ./make.sh test            build and run every test tier
#   ./make.sh run REQUEST...  send requests through build/win64/MOLU.DLL here
#   ./make.sh dist [--tag]    make dist/molu-0.20.1-win32.zip; --tag also tags the commit
#                             v0.20.1 (the release step, once the changelog is dated)
#   ./make.sh fuzz [TARGET [SECONDS]]  run one fuzz target longer; no target: list them
#   ./make.sh bench [--update-docs]    run the benchmarks into build/bench; --update-docs
#                             also rewrites docs/performance.md and its picture
#   ./make.sh help            this list
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
here=$(pwd)
cd "$root"  # the presets are found relative to the current directory

install_missing() {
  "$root/tools/setup.sh"
  # Create the Wine prefix once, before anything runs in parallel.
  [ -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ] || under_wine 1252 wineboot -i >/dev/null 2>&1 || true
}

build() { "$root/tools/build.sh" "$@" || exit 1; }

under_wine() (  # under_wine 932|1252|LOCALE PROGRAM ARGS...: with the x86_64 build's loader
  MOLU_BUILD=win64
  . "$root/tests/common/harness.sh"
  case $1 in 932) ;; 1252) LC_ALL=$locale1252 ;; *) LC_ALL=$1 ;; esac
  "$wine" "${@:2}"
)
host() {  # host 932|1252|LOCALE ARGS...: molu-host.exe under Wine
  under_wine "$1" "$root/build/win64/molu-host.exe" --utf8 --dll "$root/build/win64/MOLU.DLL" "${@:2}"
}

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
fuzz_targets() { "$root/fuzz/run.sh" list; }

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
    # Matched against a variable: grep -q in a pipe would end before its
    # writer, which pipefail then reports as a failure.
    targets=$(fuzz_targets)
    grep -qx -- "$1" <<< "$targets"$'\nall' || { echo "no fuzz target $1; the targets: $(tr '\n' ' ' <<< "$targets")"; exit 2; }
    # libFuzzer reads 0 seconds as no limit at all.
    [[ ${2:-600} =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: SECONDS must be a whole number above 0, not ${2}"; exit 2; }
    ;;
esac
install_missing
case $cmd in
  all)
    build native win64 win32
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    echo "== requests through build/win64/MOLU.DLL (in $scratch, removed afterwards)"
    (cd "$scratch" && host 932 --echo version "mkdir save" "setini save\demo.ini,Sound,bgm,on" \
      "getini save\demo.ini,Sound,bgm" "putlog hello")
    ;;
  run)
    [ -f "$root/build/win64/molu-host.exe" ] || build win64
    cd "$here"
    host "${MOLU_LOCALE:-932}" "$@"
    ;;
  test)
    exec "$root/tests/run-all.sh"
    ;;
  dist)
    exec "$root/tools/dist.sh" "$@"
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
