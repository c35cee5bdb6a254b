#!/usr/bin/env bash
# Several molu-host processes set keys of one INI file at once (each its own
# keys), read them back and log a line per key. Every setini acknowledged
# with "1 ok" must be in the file at the end, every acknowledged putlog line
# in log.log, and every other reply a -2 naming the file. Prints the lost
# writes and the refusal rate for each number of processes.
#   lost_writes.sh [KEYS [PROCESSES...]]   (default: 300 keys, 2 3 4 processes)
# MOLU_BUILD (win64|win32) chooses the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
keys=${1:-$(rounds 300 40)}
counts=("${@:2}")
[ ${#counts[@]} -gt 0 ] || counts=(2 3 4)
in_scratch_dir

for procs in "${counts[@]}"; do
  failedBefore=$failed
  rm -f shared.ini log.log replies-*
  printf '[S]\r\nseed=1\r\n\r\n' > shared.ini
  for ((p = 1; p <= procs; p++)); do
    for ((k = 1; k <= keys; k++)); do
      echo "setini shared.ini,S,p${p}k$k,$k"
      echo "getini shared.ini,S,p${p}k$k"
      echo "putlog p${p}k$k"
    done | "$wine" "$hostexe" --utf8 > "replies-$p.txt" 2>/dev/null &
  done
  wait

  # Replies come in the order of the requests: setini, getini, putlog per key.
  declare -A saved=()
  while IFS='=' read -r key value; do saved[$key]=$value; done < <(tr -d '\r' < shared.ini | grep '=')
  logged=$(tr -d '\r' < log.log | sort | uniq)
  reasons=()
  acked=0 lost=0 refused=0 readsWrong=0 readsRefused=0 logAcked=0 logLost=0 logRefused=0
  for ((p = 1; p <= procs; p++)); do
    mapfile -t replies < "replies-$p.txt"
    [ "${#replies[@]}" = $((3 * keys)) ] || fail "$procs processes: process $p gave ${#replies[@]} replies, not $((3 * keys))"
    for ((k = 1; k <= keys; k++)); do
      set=${replies[$((3 * k - 3))]} get=${replies[$((3 * k - 2))]} log=${replies[$((3 * k - 1))]}
      case $set in
        $'1\tok')
          acked=$((acked + 1))
          [ "${saved[p${p}k$k]:-}" = "$k" ] || lost=$((lost + 1))
          case $get in
            $'1\t'"$k") ;;
            $'-2\t例外:shared.ini: '*) readsRefused=$((readsRefused + 1)) ;;
            *) readsWrong=$((readsWrong + 1)) ;;
          esac ;;
        $'-2\t例外:shared.ini: '*) refused=$((refused + 1)); reasons+=("${set#*: }") ;;
        *) fail "$procs processes: unexpected setini reply: $set" ;;
      esac
      case $log in
        $'1\tok')
          logAcked=$((logAcked + 1))
          grep -qx "p${p}k$k" <<<"$logged" || logLost=$((logLost + 1)) ;;
        $'-2\t例外:log.log: '*) logRefused=$((logRefused + 1)) ;;
        *) fail "$procs processes: unexpected putlog reply: $log" ;;
      esac
    done
  done
  unset saved
  total=$((procs * keys))
  echo "$procs processes x $keys keys: $acked of $total setini acknowledged, $lost lost," \
    "refused $refused ($((100 * refused / total))%); read-backs: $readsWrong stale, $readsRefused refused;" \
    "$logAcked putlog acknowledged, $logLost lost, $logRefused refused"
  [ "${#reasons[@]}" = 0 ] || printf '  refused with: %s\n' "${reasons[@]}" | sort | uniq -c
  [ "$lost" = 0 ] || fail "$procs processes: $lost acknowledged setini lost"
  [ "$logLost" = 0 ] || fail "$procs processes: $logLost acknowledged log lines lost"
  [ "$readsWrong" = 0 ] || fail "$procs processes: $readsWrong getini after an acknowledged setini read another value"
  [ "$(grep -c '' log.log)" = "$logAcked" ] || fail "$procs processes: log.log holds other lines than the acknowledged ones"
  bad=$(tr -d '\r' < shared.ini | grep -cvE '^(\[S\]|[a-z0-9]+=[0-9]+|)$')
  [ "$bad" = 0 ] || fail "$procs processes: $bad unparseable lines in shared.ini"
  [ "$failed" != "$failedBefore" ] || passed=$((passed + 1))
done

summary
