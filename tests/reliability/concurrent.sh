#!/usr/bin/env bash
# Several molu-host processes under Wine write one INI file (each its own
# key) and the log at the same time, while a reader keeps checking the file.
# The file must always be whole, every reply must be a success or a -2
# sharing or access failure, and the log must hold only whole lines.
#   concurrent.sh [PROCESSES [ROUNDS]]
# MOLU_BUILD names the build (win64, the default, or win32).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
procs=${1:-4} rounds=${2:-150}
. "$root/tests/common/harness.sh"
in_scratch_dir

mapfile -t messages < <("$wine" "$bin/tests/molu-sysmsg.exe" 32 5 | tr -d '\r')
sharing=${messages[0]} denied=${messages[1]}
[ -n "$sharing" ] && [ -n "$denied" ] || { echo "FAIL no system messages"; exit 1; }

printf '[S]\r\nseed=1\r\n\r\n' > shared.ini
line="a log line long enough to be written in more than one piece if it were ever torn apart"
for ((p = 1; p <= procs; p++)); do
  for ((r = 1; r <= rounds; r++)); do
    echo "setini shared.ini,S,p$p,$r"
    echo "putlog process $p round $r $line"
  done | "$wine" "$bin/molu-host.exe" --utf8 > "replies-$p.txt" &
done

# The reader: the file is never missing, and always ends a section properly.
checks=0 broken=0
while [ "$(jobs -r | wc -l)" -gt 0 ]; do
  if content=$(od -An -c shared.ini 2>/dev/null | tr -d ' \n'); then
    checks=$((checks + 1))
    case $content in
      '[S]\r\n'*'\r\n\r\n') ;;
      *) broken=$((broken + 1)); echo "torn or empty file seen: ${content:0:60}..." ;;
    esac
  else
    broken=$((broken + 1)); echo "the file was missing"
  fi
done
wait
[ "$broken" = 0 ] && passed=$((passed + 1)) || fail "the reader saw $broken broken states in $checks reads"

ok=0 refused=0
for ((p = 1; p <= procs; p++)); do
  while IFS= read -r reply; do
    case $reply in
      $'1\tok') ok=$((ok + 1)) ;;
      $'-2\t例外:shared.ini: '"$sharing" | $'-2\t例外:shared.ini: '"$denied" | $'-2\t例外:log.log: '"$sharing")
        refused=$((refused + 1)) ;;
      *) fail "unexpected reply: $reply" ;;
    esac
  done < "replies-$p.txt"
done
total=$((procs * rounds * 2))
[ $((ok + refused)) = "$total" ] && passed=$((passed + 1)) || fail "$((ok + refused)) replies of $total"

# Every saved file parses: sections and key=value lines only.
bad=$(tr -d '\r' < shared.ini | grep -cvE '^(\[S\]|[a-z0-9]+=[0-9]+|)$')
[ "$bad" = 0 ] && passed=$((passed + 1)) || fail "$bad unparseable lines in shared.ini"

logged=$(grep -c '' log.log)
torn=$(tr -d '\r' < log.log | grep -cvE "^process [0-9]+ round [0-9]+ $line\$")
[ "$torn" = 0 ] && passed=$((passed + 1)) || fail "$torn torn or interleaved log lines"
crlf=$(grep -c $'\r$' log.log)
[ "$crlf" = "$logged" ] && passed=$((passed + 1)) || fail "lines without CR LF in log.log"

echo "$procs processes x $rounds rounds: $ok successes, $refused sharing/access refusals, $checks reads of the file while writing, $logged log lines"
summary
