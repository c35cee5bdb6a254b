#!/usr/bin/env bash
# ./make.sh itself: on a scratch copy of the sources with a deliberate compile
# error, it must stop with the compiler's error shown and a non-zero exit,
# and send no request through a stale DLL.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$copy")
echo 'int broken = this_is_a_deliberate_compile_error;' >> "$copy/src/plugin.cpp"
out=$("$copy/make.sh" 2>&1); status=$?
. "$root/tests/common/harness.sh"
check "non-zero exit on a failed build" [ "$status" -ne 0 ]
check "the compiler's error is shown" grep -q "this_is_a_deliberate_compile_error" <<<"$out"
check "no request is sent after the failure" bash -c '! grep -q "^== requests" <<<"$1"' _ "$out"
[ "$failed" = 0 ] || printf '%s\n' "$out" | tail -30
summary
