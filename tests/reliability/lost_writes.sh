#!/usr/bin/env bash
# Several molu-host processes set keys of one INI file at once (each its own
# keys), read them back and log a line per key. Every setini acknowledged
# with "1 ok" must be in the file at the end, every acknowledged putlog line
# in log.log, and every other reply a -2 naming the file. Prints the lost
# writes and the refusal rate for each number of processes. Then the same
# with two processes that name the file in two ways: its long name and its
# short (8.3) name, through a folder that is a link, and through a link that
# is the file's own name (which must stay a link).
#   lost_writes.sh [KEYS [PROCESSES...]]   (default: 300 keys, 2 3 4 processes)
# MOLU_BUILD (win64|win32) chooses the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
keys=${1:-$(rounds 300 40)}
counts=("${@:2}")
[ ${#counts[@]} -gt 0 ] || counts=(2 3 4)
in_scratch_dir

file=shared_settings.ini
# run PROCESSES NAME...: process p names the file NAME[(p-1) % count].
run() {
  local procs=$1 names=("${@:2}")
  failedBefore=$failed
  rm -f "$file" log.log replies-* errors-*
  printf '[S]\r\nseed=1\r\n\r\n' > "$file"
  local what="$procs processes${3:+, as ${names[*]}}"
  for ((p = 1; p <= procs; p++)); do
    local name=${names[$(((p - 1) % ${#names[@]}))]}
    for ((k = 1; k <= keys; k++)); do
      echo "setini $name,S,p${p}k$k,$k"
      echo "getini $name,S,p${p}k$k"
      echo "putlog p${p}k$k"
    done | "$wine" "$hostexe" --utf8 > "replies-$p.txt" 2> "errors-$p.txt" &
  done
  wait

  # Replies come in the order of the requests: setini, getini, putlog per key.
  declare -A saved=()
  while IFS='=' read -r key value; do saved[$key]=$value; done < <(tr -d '\r' < "$file" | grep '=')
  logged=$(tr -d '\r' < log.log | sort | uniq)
  reasons=()
  acked=0 lost=0 refused=0 readsWrong=0 readsRefused=0 logAcked=0 logLost=0 logRefused=0
  for ((p = 1; p <= procs; p++)); do
    local name=${names[$(((p - 1) % ${#names[@]}))]}
    mapfile -t replies < "replies-$p.txt"
    if [ "${#replies[@]}" != $((3 * keys)) ]; then
      fail "$what: process $p gave ${#replies[@]} replies, not $((3 * keys)); its standard error:"
      sed 's/^/    /' "errors-$p.txt"
    fi
    for ((k = 1; k <= keys; k++)); do
      set=${replies[$((3 * k - 3))]:-} get=${replies[$((3 * k - 2))]:-} log=${replies[$((3 * k - 1))]:-}
      [ -n "$set" ] || break
      case $set in
        $'1\tok')
          acked=$((acked + 1))
          [ "${saved[p${p}k$k]:-}" = "$k" ] || lost=$((lost + 1))
          case $get in
            $'1\t'"$k") ;;
            $'-2\t例外:'"$name"': '*) readsRefused=$((readsRefused + 1)) ;;
            *) readsWrong=$((readsWrong + 1)) ;;
          esac ;;
        $'-2\t例外:'"$name"': '*) refused=$((refused + 1)); reasons+=("${set#*: }") ;;
        *) fail "$what: unexpected setini reply: $set" ;;
      esac
      case $log in
        $'1\tok')
          logAcked=$((logAcked + 1))
          grep -qx "p${p}k$k" <<<"$logged" || logLost=$((logLost + 1)) ;;
        $'-2\t例外:log.log: '*) logRefused=$((logRefused + 1)) ;;
        *) fail "$what: unexpected putlog reply: $log" ;;
      esac
    done
  done
  unset saved
  total=$((procs * keys))
  echo "$what x $keys keys: $acked of $total setini acknowledged, $lost lost," \
    "refused $refused ($((100 * refused / total))%); read-backs: $readsWrong stale, $readsRefused refused;" \
    "$logAcked putlog acknowledged, $logLost lost, $logRefused refused"
  [ "${#reasons[@]}" = 0 ] || printf '  refused with: %s\n' "${reasons[@]}" | sort | uniq -c
  [ "$lost" = 0 ] || fail "$what: $lost acknowledged setini lost"
  [ "$logLost" = 0 ] || fail "$what: $logLost acknowledged log lines lost"
  [ "$readsWrong" = 0 ] || fail "$what: $readsWrong getini after an acknowledged setini read another value"
  [ "$(grep -c '' log.log)" = "$logAcked" ] || fail "$what: log.log holds other lines than the acknowledged ones"
  bad=$(tr -d '\r' < "$file" | grep -cvE '^(\[S\]|[a-z0-9]+=[0-9]+|)$')
  [ "$bad" = 0 ] || fail "$what: $bad unparseable lines in $file"
  [ "$failed" != "$failedBefore" ] || passed=$((passed + 1))
}

for procs in "${counts[@]}"; do
  run "$procs" "$file"
done

# The file's short name, as the system gives it.
printf '[S]\r\n' > "$file"
# A listing that Wine's cmd cuts short now and then is asked for again.
for ((try = 1; try <= 5; try++)); do
  listing=$(LC_ALL=C "$wine" cmd /c "dir /x $file" 2>/dev/null | tr -d '\r')
  short=$(awk -v f="$file" '$NF == f && NF >= 5 { print $(NF - 1) }' <<< "$listing")
  [ -n "$short" ] && break
  sleep 1
done
if [ -n "$short" ] && [ "$short" != "$file" ]; then
  run 2 "$file" "$short"
else
  fail "no short name for $file (got '$short'); the listing:"
  printf '%s\n' "$listing" | sed 's/^/    /'
fi
ln -s . folder-link
run 2 "$file" "folder-link\\$file"
ln -s "$file" file-link.ini
run 2 "$file" file-link.ini
[ -L file-link.ini ] || fail "file-link.ini is no longer a link"
[ "$(readlink file-link.ini)" = "$file" ] || fail "file-link.ini names another file"

summary
