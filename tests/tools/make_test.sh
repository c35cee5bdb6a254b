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

# ./make.sh alone: each request it sends shown, after "> ", above its reply,
# every one answered; its demo folder gone afterwards.
out=$("$make" 2>&1); status=$?
expect "make.sh exits 0" 0 "$status"
[ "$status" = 0 ] || tail -n 20 <<< "$out"
demo=$(sed -n 's/^== requests through .* (in \(.*\), removed afterwards)$/\1/p' <<< "$out")
check "make.sh names its demo folder" [ -n "$demo" ]
check "make.sh removes its demo folder" [ ! -e "$demo" ]
pairs=$(sed -n '/^== requests/,$p' <<< "$out" | tail -n +2 | paste - -)
check "make.sh sends requests" [ -n "$pairs" ]
expect "make.sh: each request above its reply, code 1" "$(grep -c . <<< "$pairs")" \
  "$(grep -cP '^> (version|mkdir|getini|setini|putlog)\b.*\t1\t' <<< "$pairs")"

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

# The release step's tag: on a clone without tags, made once on HEAD with the
# changelog's date, left alone when it is already there, and refused (exit 1,
# no tag made or moved) for uncommitted changes, a changelog that does not
# begin with the version's dated heading, and a tag on another commit.
version=$("$root/tools/version.sh")
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@invalid GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@invalid
tag_of() { git -C "$1" rev-parse -q --verify "refs/tags/v$version^{commit}" || echo none; }
tag_cases=(
  # name|what is done to the clone first|exit status|the tag afterwards (head, none, or the first head)
  'a clean clone|true|0|head'
  'a second time|tools/tag.sh >/dev/null|0|head'
  'uncommitted changes|echo x >> LICENSE|1|none'
  'a changelog of another version|sed -i "0,/^## /s/^## .*/## 9.9 (2027-01-01)/" CHANGELOG.md; git commit -qam x|1|none'
  'a changelog heading without a date|sed -i "0,/^## /s/^## .*/## $version/" CHANGELOG.md; git commit -qam x|1|none'
  'the tag on an earlier commit|tools/tag.sh >/dev/null; git commit -q --allow-empty -m x|1|first'
)
for row in "${tag_cases[@]}"; do
  IFS='|' read -r name prepare want_status want_tag <<< "$row"
  clone=$(mktemp -d -p "$copy")
  git clone -q --no-tags "$root" "$clone"
  first=$(git -C "$clone" rev-parse HEAD)
  (cd "$clone" && eval "$prepare")
  out=$(cd "$clone" && tools/tag.sh 2>&1); status=$?
  case $want_tag in head) want=$(git -C "$clone" rev-parse HEAD) ;; first) want=$first ;; none) want=none ;; esac
  expect "tag: $name: exit status ($out)" "$want_status" "$status"
  expect "tag: $name: v$version afterwards" "$want" "$(tag_of "$clone")"
done
expect "tag: the message names the version and the changelog's date" \
  "molu $version ($(grep -m1 '^## ' "$root/CHANGELOG.md" | sed 's/.*(\(.*\))$/\1/'))" \
  "$(git -C "$clone" tag -l --format='%(contents:subject)' "v$version")"

summary
