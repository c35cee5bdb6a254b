#!/usr/bin/env bash
# Checks the reply tables of both references against the DLL: every fixed
# text that a table lists (those of codes 0, -1 and -2: 失敗…, エラー…, and the
# 例外: that begins a -2 reply), with the code the table gives it, is a reply
# that the DLL gives; every such reply of the DLL is listed; the two
# references list the same pairs. The DLL is asked with one request for
# each text the sources can reply (a text of the sources that no request
# below brings is reported too). Prints each disagreement; exit status 1
# when there is any.
#   reply_tables.sh [ROOT]   a copy of the sources (the repository by default)
# MOLU_BUILD names the build whose molu-host.exe and MOLU.DLL answer.
set -uo pipefail
source "$(dirname "$0")/../common/harness.sh"
root=${1:-$molu_root}
bad=0
say() { echo "$*"; bad=1; }

# code<TAB>text of every table row of a reference. The code is the row's
# code cell, or, in a table without one, the code that the line before the
# table names ("code -1", "コード -1"). A -2 text keeps only its 例外:.
table_pairs() {
  awk -F'|' '
    !/^\|/ { table = 0; if (match($0, /(code|コード) -?[0-9]+/)) { c = substr($0, RSTART, RLENGTH); sub(/.* /, "", c); before = c } else if (NF) before = ""; next }
    /^\|---/ { next }
    !table { table = 1; col = 0; for (i = 2; i < NF; i++) if ($i ~ /^ *(code|コード) *$/) col = i; next }
    { code = col ? $col : before; gsub(/ /, "", code)
      if (code !~ /^-?[0-9]+$/) next
      row = $0
      while (match(row, /`[^`]*`/)) {
        t = substr(row, RSTART + 1, RLENGTH - 2); row = substr(row, RSTART + RLENGTH)
        if (t ~ /^例外:/) t = "例外:"
        if (t ~ /^(エラー|失敗)/ && t ~ /。$/ || t == "例外:") print code "\t" t
      } }' "$1" | sort -u
}

# What the DLL replies, one request for each text, in a scratch folder.
dll_pairs() {
  in_scratch_dir
  mkdir dir
  printf '[s]\r\nk=\x82\r\n' > broken.ini  # a lead byte without its second byte
  long=$(printf 'v%.0s' $(seq 1100))
  "$wine" "$hostexe" --utf8 -- "" "nocommand" "getini a.ini" "mkdir " "mkdir C:x" "mkdir ..x" \
    "setini a.ini,,k,v" "setini a.ini,s, ,v" "setini a.ini,s,k,a=b" "setini a.ini,s,k,$long" \
    "mkdir dir" "getini dir,s,k" "setini dir,s,k,v" "getini none.ini,s,k" "setini broken.ini,s,k,v" \
    "mkdir nodir\\x" 2>/dev/null |
    awk -F'\t' '{ t = $2; if (t ~ /^例外:/) t = "例外:"; if (t ~ /^(エラー|失敗|例外)/) print $1 "\t" t }' | sort -u
}

en=$(table_pairs "$root/docs/reference.md")
ja=$(table_pairs "$root/docs/reference.ja.md")
dll=$(dll_pairs)
[ -n "$en" ] || say "docs/reference.md: no reply table found"
[ -n "$dll" ] || say "the DLL gave no reply"
while IFS=$'\t' read -r code text; do
  grep -qxF -e "$(printf '%s\t%s' "$code" "$text")" <<< "$dll" || say "docs/reference.md lists $code $text, which the DLL does not reply"
done <<< "$en"
while IFS=$'\t' read -r code text; do
  grep -qxF -e "$(printf '%s\t%s' "$code" "$text")" <<< "$en" || say "docs/reference.md does not list $code $text, a reply of the DLL"
done <<< "$dll"
[ "$en" = "$ja" ] || say "docs/reference.ja.md lists other replies than docs/reference.md:
$(diff <(echo "$en") <(echo "$ja") | grep '^[<>]')"
# Every fixed text of the sources is among the DLL's replies above.
while IFS= read -r text; do
  grep -qF -e "$(printf '\t%s' "$text")" <<< "$dll" ||
    say "$(cd "$root" && grep -lF "\"$text\"" src/*.cpp | head -1): $text is a reply that no request of this check brings"
done < <(grep -ohE '"(エラー|失敗)[^"]*"' "$root"/src/*.cpp | tr -d '"' | sort -u)
exit $bad
