#!/usr/bin/env bash
# ./make.sh and the set-up step themselves: its commands with the arguments
# its help lists; on a scratch copy of the sources with a deliberate compile
# error, a stop with the compiler's error shown and a non-zero exit, and no
# request sent through a stale DLL; the locales the set-up step makes still
# there after what an upgrade of the locales package runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
make=$root/make.sh

out=$("$make" help); status=$?
expect "make.sh help exits 0" 0 "$status"
expect "make.sh help names every command" "all test run dist fuzz bench help" \
  "$(for c in "" test run dist fuzz bench help; do grep -q "\./make\.sh $c" <<< "$out" && echo "${c:-all}"; done | tr '\n' ' ' | sed 's/ $//')"
listing=$("$make" fuzz); status=$?
expect "make.sh fuzz without a target exits 0" 0 "$status"
expect "make.sh fuzz without a target lists the targets the build makes" \
  "$(sed -n 's/^foreach(target \(.*\))/\1/p' "$root/fuzz/CMakeLists.txt" | tr ' ' '\n' | sort | sed 's/^/  /')" \
  "$(tail -n +2 <<< "$listing")"
"$make" fuzz nosuch >/dev/null; expect "make.sh fuzz with an unknown target: exit status 2" 2 $?
"$make" fuzz ini 0 >/dev/null; expect "make.sh fuzz with 0 seconds (libFuzzer: no limit): exit status 2" 2 $?
# Every listed target, as the help says: ./make.sh fuzz TARGET SECONDS.
for target in $(tail -n +2 <<< "$listing"); do
  out=$("$make" fuzz "$target" 1 2>&1); status=$?
  expect "make.sh fuzz $target 1: exit status" 0 "$status"
  [ "$status" = 0 ] || tail -n 20 <<< "$out"
done

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$copy")
echo 'int broken = this_is_a_deliberate_compile_error;' >> "$copy/src/plugin.cpp"
out=$("$copy/make.sh" 2>&1); status=$?
check "non-zero exit on a failed build" [ "$status" -ne 0 ]
check "the compiler's error is shown" grep -q "this_is_a_deliberate_compile_error" <<<"$out"
check "no request is sent after the failure" bash -c '! grep -q "^== requests" <<<"$1"' _ "$out"
[ "$failed" = 0 ] || printf '%s\n' "$out" | tail -30

# An upgrade of the locales package configures it (which rewrites
# /etc/locale.gen from debconf's answers) and runs locale-gen, which makes
# exactly the locales that file names. Each runs in a private mount namespace
# on copies of what it changes: this machine's locales never go missing
# while other programs use them.
locales_after() {  # locales_after COMMAND: `locale -a` after COMMAND
  local scratch
  scratch=$(mktemp -d)
  unshare -m bash -c '
    scratch=$1
    mount -t tmpfs tmpfs "$scratch" || exit 1
    for d in /usr/lib/locale /var/cache/debconf /etc; do
      mkdir -p "$scratch$d" && cp -a "$d/." "$scratch$d/" && mount --bind "$scratch$d" "$d" || exit 1
    done
    eval "$2" >"$scratch/log" 2>&1 || { echo "$2 failed:" >&2; tail -n 20 "$scratch/log" >&2; }
    locale -a
  ' _ "$scratch" "$1"
  rmdir "$scratch"
}
if ! unshare -m true 2>/dev/null; then
  echo "SKIPPED the locales after an upgrade: no mount namespace here (needs root with CAP_SYS_ADMIN)"
else
  "$root/tools/setup.sh" || fail "the set-up step"
  for command in "DEBIAN_FRONTEND=noninteractive dpkg-reconfigure locales" locale-gen; do
    expect "after the set-up step and $command: the two locales" "en_US.utf8 ja_JP.utf8" \
      "$(locales_after "$command" | grep -xE '(en_US|ja_JP)\.utf-?8' | sort | tr '\n' ' ' | sed 's/ $//')"
  done
fi

summary
