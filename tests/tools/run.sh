#!/usr/bin/env bash
# molu-host.exe under Wine: both input modes, the encodings of redirected
# text, messages in Japanese and English, options and hints, exit statuses,
# load errors and check; every example of the user documentation; then the
# performance page's tables, the release zip and the version resources.
# MOLU_BUILD names the build (win64, the default, or win32), MOLU_WINE the
# loader that runs it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
in_scratch_dir
host() { "$wine" "$hostexe" --utf8 "$@" 2>/dev/null; }

# Arguments and standard input, UTF-8 both ways (--utf8).
d=$(scratch); cd "$d"
out=$(host version "setini 設定.ini,音声,音量,最大" "getini 設定.ini,音声,音量"); status=$?
expect "arguments mode" $'1\t0.20\n1\tok\n1\t最大' "$out"
expect "exit status 0" 0 "$status"
expect "file in code page 932" "$(printf '[\x89\xb9\x90\xba]\r\n\x89\xb9\x97\xca=\x8d\xc5\x91\xe5\r\n\r\n' | od -An -tx1)" \
  "$(od -An -tx1 < 設定.ini)"
out=$(printf 'getini 設定.ini,音声,音量\r\nputlog ログ\nversion' | host); status=$?
expect "stdin mode, CR LF and a last line without a line end" $'1\t最大\n1\tok\n1\t0.20' "$out"
expect "putlog through stdin" "$(printf '\x83\x8d\x83\x4f\r\n' | od -An -tx1)" "$(od -An -tx1 < log.log)"

# --raw: bytes in both directions without conversion, CR LF line ends.
out=$(printf 'getini \x90\xdd\x92\xe8.ini,\x89\xb9\x90\xba,\x89\xb9\x97\xca\n' | host --raw | od -An -tx1)
expect "--raw stdin and reply" "$(printf '1\t\x8d\xc5\x91\xe5\r\n' | od -An -tx1)" "$out"
out=$(host --raw "" | od -An -tx1)
expect "--raw reply bytes of a Japanese text" "$(printf -- '-1\t\x83\x47\x83\x89\x81\x5b:\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\r\n' | od -An -tx1)" "$out"

# Exit statuses.
host "getini" >/dev/null; expect "exit status 1 on -1" 1 $?
rm -f log.log; mkdir log.log; host "putlog x" >/dev/null; expect "exit status 1 on -2" 1 $?
host version "VERSION" >/dev/null; expect "exit status 1 when any reply is -1" 1 $?
err=$("$wine" "$hostexe" --utf8 --dll missing.dll version 2>&1 >/dev/null); status=$?
expect "exit status 2 for a missing DLL" 2 "$status"
expect "message for a missing DLL named by --dll" "molu-host: missing.dll が見つかりません。" "$(tr -d '\r' <<< "$err")"
err=$("$wine" "$hostexe" --utf8 --dll kernel32.dll version 2>&1 >/dev/null); status=$?
expect "exit status 2 for a DLL without the export" 2 "$status"
expect "message for a missing export" "kernel32.dll には NScrPlugInMain のエクスポートがありません。" \
  "$(echo "$err" | grep -o 'kernel32.dll には NScrPlugInMain のエクスポートがありません。')"
host --bogus >/dev/null; expect "exit status 2 on a usage error" 2 $?
cd "$root"; rm -rf "$d"

# The tool's own options never reach the DLL: with no DLL to load they still
# answer, and a request beside them is not sent.
d=$(scratch); cd "$d"
for option in /? -? -h --help /HELP; do
  out=$("$wine" "$hostexe" --utf8 --dll missing.dll version "$option" 2>&1); status=$?
  expect "$option prints the usage" "使い方: molu-host" "${out:0:14}"
  expect "$option exits 0 without the DLL" 0 "$status"
  expect "$option sends nothing" "" "$(echo "$out" | grep -P '^-?\d+\t')"
done
# Our own messages in the user's language: Japanese at code page 932, English
# at 1252. Each row: locale, arguments, the first line written (stdout and
# stderr together, read with --utf8).
language_cases=(
  'ja_JP.UTF-8|--help|使い方: molu-host [オプション] [リクエスト...]'
  'en_US.UTF-8|--help|usage: molu-host [OPTIONS] [REQUEST...]'
  'ja_JP.UTF-8|--dll missing.dll version|molu-host: missing.dll が見つかりません。'
  'en_US.UTF-8|--dll missing.dll version|molu-host: missing.dll not found.'
  'ja_JP.UTF-8|check a.ini|a.ini: コードページ 932 のファイルです。setini はこの文字コードのまま保存します'
  'en_US.UTF-8|check a.ini|a.ini: code page 1252: a setini saves it in that encoding'
  'ja_JP.UTF-8|--bogus|molu-host: --bogus というオプションはありません。'
  'en_US.UTF-8|--bogus|molu-host: unknown option --bogus'
)
printf '[s]\r\nk=v\r\n' > a.ini
for row in "${language_cases[@]}"; do
  IFS='|' read -r locale args want <<< "$row"
  out=$(LC_ALL=$locale "$wine" "$hostexe" --utf8 $args 2>&1 | head -1 | tr -d '\r')
  expect "in the user's language: $locale $args" "$want" "$out"
done

# Options and mistakes. Any argument that begins with - or / is an option;
# an unknown one is an error with a hint. A command word and the one
# argument the shell split off it, with the fields the command takes, are
# one request; any other command word followed by more arguments sends
# nothing, and the hint proposes a request only when the words evidently
# make it. Each row: arguments (separated by ";"), the exit status,
# the output (stdout and stderr together, English at code page 1252, where
# the DLL's Japanese replies come as "?", the DLL's path left out), and
# whether log.log exists afterwards.
option_cases=(
  '-v|0|molu-host 0.20.1\nMOLU.DLL 0.20.1, protocol 0.20|'
  '/version|0|molu-host 0.20.1\nMOLU.DLL 0.20.1, protocol 0.20|'
  '/V|0|molu-host 0.20.1\nMOLU.DLL 0.20.1, protocol 0.20|'
  '--echo;version;getini a.ini,s,k|0|> version\n1\t0.20\n> getini a.ini,s,k\n1\tv|'
  '/echo;putlog started|0|> putlog started\n1\tok|log'
  '--verison|2|molu-host: unknown option --verison\nDid you mean --version?\nmolu-host --help lists the options. A request never begins with - or /.|'
  '/utf-8|2|molu-host: unknown option /utf-8\nDid you mean --utf8?\nmolu-host --help lists the options. A request never begins with - or /.|'
  '-x;version|2|molu-host: unknown option -x\nmolu-host --help lists the options. A request never begins with - or /.|'
  'putlog;game;started|2|molu-host: putlog needs an argument, and each argument is a request of its own.\nPut the whole request in quotes:\n  molu-host "putlog game started"\nNothing was sent.|'
  'version;mkdir;save;data|2|molu-host: mkdir needs an argument, and each argument is a request of its own.\nPut the whole request in quotes:\n  molu-host "mkdir save data"\nNothing was sent.|'
  'putlog;hello world|2|molu-host: putlog needs an argument, and each argument is a request of its own.\nPut the whole request in quotes:\n  molu-host "putlog hello world"\nNothing was sent.|'
  'getini;a.ini,s,k|0|1\tv|'
  'version;setini;a.ini,s,k,w;getini;a.ini,s,k;putlog;done|0|1\t0.20\n1\tok\n1\tw\n1\tok|log'
  'version;mkdir;getini a.ini,b,c|2|molu-host: mkdir has no argument here: the argument after it, "getini a.ini,b,c", is a request of its own.\nPut each request in quotes of its own: molu-host "mkdir PATH"\nNothing was sent.|'
  'putlog;hello;version|2|molu-host: putlog is followed by "hello version", and a request word is among these: it is not clear which of them belong to putlog.\nPut each request in quotes of its own: molu-host "putlog TEXT"\nNothing was sent.|'
  'version;getini;a.ini,s|2|molu-host: getini takes FILE,SECTION,KEY, and "a.ini,s" after it does not have those fields.\nPut each request in quotes of its own: molu-host "getini FILE,SECTION,KEY"\nNothing was sent.|'
  'version;putlog|0|1\t0.20\n1\tok|log'
  'putlog game started|0|1\tok|log'
  '--;-v|1|-1\t???:??????????|'
)
for row in "${option_cases[@]}"; do
  IFS='|' read -r args want_status want log <<< "$row"
  IFS=';' read -r -a argv <<< "$args"
  rm -f log.log
  out=$(LC_ALL=en_US.UTF-8 "$wine" "$hostexe" --utf8 "${argv[@]}" 2>&1 | tr -d '\r' | sed 's/ ([A-Z]:\\.*)$//')
  status=${PIPESTATUS[0]}
  expect "options $args: exit status" "$want_status" "$status"
  expect "options $args: output" "$(printf -- "$want")" "$out"
  expect "options $args: log.log" "$log" "$([ -e log.log ] && echo log)"
done

# --help lists every request with its form and an example, in both
# languages; run in order, each example is answered (code 1, or 0 for the
# getini before any setini).
for locale in ja_JP.UTF-8 en_US.UTF-8; do
  help=$(LC_ALL=$locale "$wine" "$hostexe" --utf8 --help | tr -d '\r')
  expect "--help, $locale: the requests" "version mkdir getini setini putlog" \
    "$(grep -oP '^  \K(version|mkdir|getini|setini|putlog)(?= )' <<< "$help" | tr '\n' ' ' | sed 's/ $//')"
  e=$(scratch)
  codes=$(grep -P '^ {6}molu-host ' <<< "$help" | while IFS= read -r example; do
    eval "set -- ${example#*molu-host }"
    (cd "$e" && host "$@") | cut -f1
  done)
  expect "--help, $locale: an example for each request, each answered" "5 5" \
    "$(grep -c . <<< "$codes") $(grep -cxE '1|0' <<< "$codes")"
done

out=$(host --version); status=$?
expect "--version: the tool's and the DLL's, its release from its version resource" \
  "molu-host 0.20.1"$'\n'"MOLU.DLL 0.20.1、プロトコル 0.20 ($(LC_ALL=C "$wine" winepath -w "$(dirname "$hostexe")/MOLU.DLL" 2>/dev/null))" "$out"
expect "--version exits 0" 0 "$status"
out=$(printf '\n\r\n  \n\t\nversion\n\n' | host); status=$?
expect "blank stdin lines are not sent" $'1\t0.20' "$out"
expect "blank stdin lines are no failures" 0 "$status"
out=$(printf '\xef\xbb\xbfversion\n' | host)
expect "a UTF-8 byte-order mark before the first line" $'1\t0.20' "$out"

# Encodings of redirected text, as the system's own tools write it: the ANSI
# code page with CR LF by default (and with --ansi), UTF-8 with LF with
# --utf8; standard input is read the same way, and as UTF-8 after UTF-8's
# byte-order mark. Each row: locale, options, the request (UTF-8; sent as an
# argument, or with "stdin:" as the bytes of a line of standard input), the
# reply bytes.
"$wine" "$hostexe" "setini 設定.ini,音声,音量,最大" >/dev/null 2>&1
LC_ALL=en_US.UTF-8 "$wine" "$hostexe" "setini cafe.ini,s,k,café" >/dev/null 2>&1
encoding_cases=(
  'ja_JP.UTF-8||getini 設定.ini,音声,音量|1\t\x8d\xc5\x91\xe5\r\n'
  'ja_JP.UTF-8|--ansi|getini 設定.ini,音声,音量|1\t\x8d\xc5\x91\xe5\r\n'
  'ja_JP.UTF-8|/utf8|getini 設定.ini,音声,音量|1\t\xe6\x9c\x80\xe5\xa4\xa7\n'
  'ja_JP.UTF-8||stdin:getini \x90\xdd\x92\xe8.ini,\x89\xb9\x90\xba,\x89\xb9\x97\xca\r\nversion|1\t\x8d\xc5\x91\xe5\r\n1\t0.20\r\n'
  'ja_JP.UTF-8||stdin:\xef\xbb\xbfgetini 設定.ini,音声,音量|1\t\x8d\xc5\x91\xe5\r\n'
  'ja_JP.UTF-8|--utf8|stdin:getini 設定.ini,音声,音量|1\t\xe6\x9c\x80\xe5\xa4\xa7\n'
  'en_US.UTF-8||getini cafe.ini,s,k|1\tcaf\xe9\r\n'
  'en_US.UTF-8|--utf8|getini cafe.ini,s,k|1\tcaf\xc3\xa9\n'
  'en_US.UTF-8||stdin:getini cafe.ini,s,k\n|1\tcaf\xe9\r\n'
)
for row in "${encoding_cases[@]}"; do
  IFS='|' read -r locale options request want <<< "$row"
  if [[ $request == stdin:* ]]; then
    out=$(printf "${request#stdin:}" | LC_ALL=$locale "$wine" "$hostexe" $options 2>/dev/null | od -An -tx1)
  else
    out=$(LC_ALL=$locale "$wine" "$hostexe" $options "$request" 2>/dev/null | od -An -tx1)
  fi
  expect "redirected, $locale ${options:-(no option)}: $request" "$(printf "$want" | od -An -tx1)" "$out"
done
out=$(printf 'getini \x90\xdd\x92\xe8.ini,\x89\xb9\x90\xba,\x89\xb9\x97\xca\nversion\n' | "$wine" "$hostexe" --utf8 2>"$d/err"); status=$?
expect "--utf8: a line that is not UTF-8 is not sent" $'1\t0.20' "$out"
expect "--utf8: a line that is not UTF-8 is reported" "molu-host: 標準入力の 1 行目は UTF-8 ではないため送っていません。--utf8 を付けなければ標準入力は ANSI コードページで読みます。" "$(tr -d '\r' < "$d/err")"
expect "--utf8: a line that is not UTF-8: exit status 2" 2 "$status"

# On a console the replies go out as UTF-16, shown right whatever the
# console's code page. Wine makes a terminal its console; script(1) gives one.
out=$(script -qec "'$wine' '$hostexe' 'getini 設定.ini,音声,音量' ''" /dev/null < /dev/null |
  sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r' | tr -s ' \t' ' ')
expect "console: Japanese replies shown right" "1 最大"$'\n'"-1 エラー:パラメータがありません。" "$out"

# On a console with no request: one line says what to type and how to end,
# "> " before each request, and Ctrl+Z on a line of its own ends. Lines that
# are no requests (exit, an option, a request in its quotes, a whole command
# line) are answered with a hint and not sent. stty -isig lets Ctrl+Z through
# to the program as a character, as a Windows console does.
console() {  # console LOCALE KEYS-AND-WAITS...: the screen; each argument after
  # the locale is typed once the screen shows the pattern before its "|"
  local locale=$1 screen
  shift
  screen=$(scratch)/screen
  : > "$screen"
  (wait_for() { for ((t = 0; t < 3000; t++)); do grep -q -- "$1" "$screen" && return; sleep 0.1; done; }
   for step in "$@"; do wait_for "${step%%|*}"; printf '%s\r' "${step#*|}"; done) |
    LC_ALL=$locale timeout 900 script -qfec "stty -isig cols 250; '$wine' '$hostexe'; echo status=\$?" /dev/null > "$screen"
  # Wine moves the cursor one column on past a space it leaves there.
  sed 's/\x1b\[1C/ /g; s/\x1b\[[?0-9;]*[a-zA-Z]//g' "$screen" | tr -d '\r' | tr -s ' \t' ' '
}
for row in 'en_US.UTF-8|Type one request per line (for example: version). To end, press Ctrl+Z, then Enter.' \
           'ja_JP.UTF-8|リクエストを 1 行ずつ入力してください（例: version）。終了するには Ctrl+Z を押してから Enter を押します。'; do
  IFS='|' read -r locale want <<< "$row"
  out=$(console "$locale" 'Ctrl+Z|version' '0\.20|'$'\x1a')
  # What the screen showed, for a failure below.
  grep -qxE '1 0.20' <<< "$out" || printf 'console without a request, %s: the screen was:\n%s\n' "$locale" "$out"
  expect "console without a request, $locale: the prompt" "$want" "$(head -1 <<< "$out")"
  expect "console without a request, $locale: each request after \"> \"" "> version" "$(grep -x '> version' <<< "$out")"
  expect "console without a request, $locale: a request answered, Ctrl+Z ends" "1 0.20 status=0" \
    "$(grep -oE '^1 0.20$|status=[0-9]+$' <<< "$out" | tr '\n' ' ' | sed 's/ $//')"
done
# Each row: the line typed, the hint it gets.
console_mistakes=(
  'exit|molu-host: exit はリクエストではありません。終了するには Ctrl+Z を押してから Enter を押します。'
  '"version"|molu-host: 引用符を付けずに「version」と入力してください。'
  'molu-host "getini a.ini,s,k"|molu-host: molu-host を付けずに「getini a.ini,s,k」とだけ入力してください。'
  'molu-host version "putlog x"|molu-host: リクエストは molu-host も引用符も付けずに 1 行に 1 件ずつ入力してください。'
  '--help|molu-host: --help はオプションです。オプションは molu-host のコマンドラインに付けます（一覧は molu-host --help で表示されます）。'
)
steps=() wait='Ctrl+Z'
for row in "${console_mistakes[@]}"; do
  steps+=("$wait|${row%%|*}") wait=${row#*|}
  wait=${wait#molu-host: }
done
out=$(console ja_JP.UTF-8 "${steps[@]}" "$wait|version" '0\.20|'$'\x1a')
for row in "${console_mistakes[@]}"; do
  expect "console: ${row%%|*} gets its hint" "${row#*|}" "$(grep -xF -- "${row#*|}" <<< "$out")"
done
expect "console: only the request is sent, and the session goes on" "1 0.20 status=0" \
  "$(grep -oE '^-?[0-9]+ .*|status=[0-9]+$' <<< "$out" | tr '\n' ' ' | sed 's/ $//')"

# Redirected lines that are no requests are not sent either: each gets its
# hint with its line number, the others are sent, and the exit status is 2.
out=$(printf 'exit\n"version"\nmolu-host --help\nversion\n' | "$wine" "$hostexe" --utf8 2>"$d/err"); status=$?
expect "redirected lines that are no requests: only the request is sent" $'1\t0.20' "$out"
expect "redirected lines that are no requests: the hints" \
  "molu-host: 標準入力の 1 行目は送っていません。exit はリクエストではありません。リクエストは標準入力の終わりまで読みます。
molu-host: 標準入力の 2 行目は送っていません。引用符を付けずに「version」と入力してください。
molu-host: 標準入力の 3 行目は送っていません。--help はオプションです。オプションは molu-host のコマンドラインに付けます（一覧は molu-host --help で表示されます）。" \
  "$(tr -d '\r' < "$d/err")"
expect "redirected lines that are no requests: exit status 2" 2 "$status"

# Redirected UTF-8 without its mark, read in the ANSI code page: where the
# lines are not text in the code page, one hint to use --utf8; they are sent
# as the host would send those bytes. Each row: locale, the input (printf
# format), the hint expected (empty: none).
utf8_hint_cases=(
  'ja_JP.UTF-8|getini 設定.ini,音声,音量\nversion\nputlog 音声\n|molu-host: 標準入力の 1 行目はコードページ 932 の文字列ではなく UTF-8 です。UTF-8 の入力には --utf8 を付けてください。'
  'ja_JP.UTF-8|version\nputlog 設定\n|molu-host: 標準入力の 2 行目はコードページ 932 の文字列ではなく UTF-8 です。UTF-8 の入力には --utf8 を付けてください。'
  'ja_JP.UTF-8|getini \x90\xdd\x92\xe8.ini,\x89\xb9\x90\xba,\x89\xb9\x97\xca\nversion\n|'
  'ja_JP.UTF-8|\xef\xbb\xbfputlog 音声\n|'
  'en_US.UTF-8|version\n|'
)
for row in "${utf8_hint_cases[@]}"; do
  IFS='|' read -r locale input want <<< "$row"
  e=$(scratch)
  replies=$(cd "$e" && printf "$input" | LC_ALL=$locale "$wine" "$hostexe" 2>"$e/err" | grep -c $'\t')
  expect "UTF-8 read in the ANSI code page, $locale $input: the hint" "$want" \
    "$(iconv -f "$([ "$locale" = ja_JP.UTF-8 ] && echo CP932 || echo CP1252)" -t UTF-8 < "$e/err" | tr -d '\r')"
  expect "UTF-8 read in the ANSI code page, $locale $input: every line sent" "$(printf "$input" | grep -c .)" "$replies"
done

# A molu-host.exe without MOLU.DLL beside it says where it looked.
mkdir alone; cp "$hostexe" alone/
err=$(LC_ALL=en_US.UTF-8 "$wine" alone/molu-host.exe version 2>&1 >/dev/null); status=$?
expect "no MOLU.DLL beside the tool: exit status 2" 2 "$status"
expect "no MOLU.DLL beside the tool: what to do" \
  "molu-host: MOLU.DLL is not beside molu-host.exe (looked for $(LC_ALL=C "$wine" winepath -w "$d/alone" 2>/dev/null)\\MOLU.DLL).
Put MOLU.DLL in the folder of molu-host.exe, or name it with --dll PATH." "$(echo "$err" | tr -d '\r')"
err=$("$wine" alone/molu-host.exe version 2>&1 >/dev/null | iconv -f CP932 -t UTF-8)
expect "no MOLU.DLL beside the tool: what to do, in Japanese at code page 932" \
  "molu-host: molu-host.exe と同じフォルダーに MOLU.DLL がありません（$(LC_ALL=C "$wine" winepath -w "$d/alone" 2>/dev/null)\\MOLU.DLL を探しました）。
MOLU.DLL を molu-host.exe のフォルダーに置くか、--dll パス で指定してください。" "$(echo "$err" | tr -d '\r')"
cd "$root"; rm -rf "$d"

# check: one small file per finding, in code page 932. Each row: the file's
# bytes (printf format), a line the report must hold, the exit status.
check_cases=(
  '; note\r\n[s]\r\nk=v\r\n|1 行目: コメントは保存すると消えます|1'
  'k=v\r\n[s]\r\nk=v\r\n|1 行目: どのセクションにも属さない行は保存すると消えます|1'
  '[s]\r\n=v\r\nk=v\r\n|2 行目: キーのないエントリーは保存すると消えます|1'
  '[s]\r\n[]\r\nk=v\r\n|2 行目: 名前のないセクション見出しは保存すると消えます。続く行は [s] に属したままです|1'
  '[s] old\r\nk=v\r\n|1 行目: [s] の括弧の外の文字は保存すると消えます|1'
  '[s]\r\nk=a=b\r\n|2 行目: 2 つ目の「=」から後ろは消え、k の値は「a」と読まれます|1'
  '[s]\r\nk=1\r\nk=2\r\n|3 行目: [s] の k が 2 度目です。この行の k が使われ、2 行目の k は保存すると消えます|1'
  '[s]\r\nk=1\r\nk=2\r\n|保存して残るエントリーは 2 個中 1 個です|1'
  '[s]\r\na=1\r\n[t]\r\nb=2\r\n[s]\r\nc=3\r\n|5 行目: [s] が 2 度目です。この行の [s] が使われ、1 行目の [s] は保存すると消えます（2 行目のエントリーも消えます）|1'
  '[s]\r\na=1\r\n[t]\r\nb=2\r\n[s]\r\nc=3\r\n|保存して残るエントリーは 3 個中 2 個です|1'
  '[\xe9\x9f\xb3]\r\nk=v\r\n|設定.ini: UTF-8 のファイルです。setini はこの文字コードのまま保存します|0'
  '; \xe9\x9f\xb3\r\n[s]\r\nk=\xc2\xa7\r\n|設定.ini: UTF-8 のファイルです。setini は BOM 付きの UTF-8 で保存します。保存で消える行を除くと、UTF-8 だと分かる手がかりがほかにないためです|1'
  '\xef\xbb\xbf[s]\r\nk=v\r\n|保存で失われるものはありません|0'
  '\xff\xfe[\x00s\x00]\x00\r\x00\n\x00k\x00=\x00B0\r\x00\n\x00|設定.ini: BOM 付きの UTF-16LE のファイルです。setini はこの文字コードのまま保存します|0'
  '\xff\xfe[\x00s\x00]\x00\r\x00\n\x00k\x00=\x00B0\r\x00\n\x00|保存で失われるものはありません|0'
  '[s]\r\nk=\xc6\xbf\r\n|設定.ini: コードページ 932 のファイルです。setini はこの文字コードのまま保存します|0'
  '[s]\r\nk=\x85\x40\r\n|設定.ini: コードページ 932 のファイルですが、この文字コードの文字にならないバイトがあるため、setini は「-1 エラー：文字コードが違うため書き込めません。」と返して書き込みません|1'
  '[s]\r\nk=\x85\x40\r\n|2 行目: 85 40 は コードページ 932 の文字ではありません|1'
  '[s]\r\nk=\x85\x40\r\n|setini はこのファイルに何も書き込みません。保存はすべて断ります|1'
  '[s]\r\nk=v\r\nj=\xed\x40\r\n|コードページ 932 で 2 通りのコードを持つ文字は、保存すると優先されるほうのコードで書かれます（3 行目）|1'
  '[s]\r\n\r\nk=v\r\n\r\n|空行（2、4 行目）は保存すると消えます（各セクションの後には空行が 1 行入ります）|0'
  '[s]\r\n#\x8c\xc3\x82\xa2\r\nk=v\r\n|2 行目: 「=」がないため、#古い は値が空のキーになり、#古い= と保存されます|0'
  '[ \x89\xe6\x96\xca ]\r\nk=v\r\n|1 行目: セクション名は空白も含めて「 画面 」です。getini や setini ではこのとおりに指定します|0'
  '[t]\r\nk=1\r\n[s]\r\nk=2\r\n|保存するとセクションはこの順に並びます: [s]、[t]|0'
  '[\x89\xb9]\n k = \x91\xe5 \n[t]\rz=1|保存で失われるものはありません|0'
  '[\x89\xb9]\n k = \x91\xe5 \n[t]\rz=1|コードページ 932 の文字は、保存してもすべてそのまま書き戻されます|0'
  '|設定.ini: コードページ 932 のファイルで、このプラグインが保存した形のままです。setini は設定する値のほかは 1 バイトも変えません|0'
)
d=$(scratch); cd "$d"
for row in "${check_cases[@]}"; do
  IFS='|' read -r bytes line want <<< "$row"
  printf "$bytes" > 設定.ini
  before=$(sha256sum < 設定.ini)
  out=$("$wine" "$hostexe" --utf8 --dll missing.dll check 設定.ini 2>&1); status=$?
  expect "check $bytes: exit status" "$want" "$status"
  grep -qxF -- "$line" <<< "$out" || { failed=$((failed + 1)); printf 'FAIL check %s: no line %q in\n%s\n' "$bytes" "$line" "$out"; }
  expect "check $bytes: the file is unchanged" "$before" "$(sha256sum < 設定.ini)"
  expect "check $bytes: no line with a second colon after its lead" "" "$(grep -E ': .*: ' <<< "$out")"
done
host "setini 設定.ini,音声,音量,最大" "setini 設定.ini,音声,声,小" >/dev/null
out=$(host check 設定.ini); status=$?
expect "check of a file the plug-in saved" "設定.ini: コードページ 932 のファイルで、このプラグインが保存した形のままです。setini は設定する値のほかは 1 バイトも変えません" "$out"
expect "check of a file the plug-in saved: exit status 0" 0 "$status"
out=$(printf '[s]\r\nk=v\r\n; c\r\n' > two.ini; host check two.ini 設定.ini | grep -c '行目: コメント'); status=$?
host check two.ini 設定.ini >/dev/null; expect "check of two files: exit status 1 when either loses something" 1 $?
expect "check of two files: both reported" 1 "$out"
err=$("$wine" "$hostexe" --utf8 check none.ini 2>&1 >/dev/null); status=$?
expect "check of a missing file: exit status 2" 2 "$status"
expect "check of a missing file: the system's message" "molu-host: none.ini を読めません。" "${err:0:27}"
"$wine" "$hostexe" check >/dev/null 2>&1; expect "check without a file: exit status 2" 2 $?
cd "$root"; rm -rf "$d"

# Every example of the user documentation. In Markdown: ```molu blocks
# ("> REQUEST" lines sent through standard input in order, the other lines
# the replies), ```cmd blocks (command-prompt sessions: "> COMMAND" lines run
# by cmd in a folder holding the DLL and molu-host.exe, the other lines the
# output) and ```ini NAME blocks (a file, in code page 932 with CR LF, put in
# the folder of the next example). In the release's text files: indented
# blocks whose first line starts with "> ", command-prompt sessions. The
# examples run at code page 932; a Markdown block whose info ends in " 1252",
# or a text block after a paragraph that names code page 1252, runs there.
markdown_examples() {
  awk '/^```/ { if (state == "") { info = substr($0, 4)
                                    if (info ~ /^(molu|cmd|ini)( |$)/) { state = "in"; print info } else state = "skip" }
                else { if (state == "in") printf "\x1e"; state = "" }
                next }
       state == "in" { print }' "$1"
}
text_examples() {
  awk '!inblock && /^    > / { inblock = 1; print (last ~ /code page 1252/ ? "cmd 1252" : "cmd") }
       !/^ *$/ && !/^    / { last = $0 }
       inblock && /^    / { print substr($0, 5); next }
       inblock { inblock = 0; printf "\x1e" }
       END { if (inblock) printf "\x1e" }' "$1"
}
session() {  # session DIR COMMANDS CHARSET: the commands run by cmd in DIR, their output
  cp "$(dirname "$hostexe")/MOLU.DLL" "$hostexe" "$1/"
  { echo "@echo off"; printf '%s\n' "$2"; } | iconv -f UTF-8 -t "$3" | sed 's/$/\r/' > "$1/session.bat"
  (cd "$1" && "$wine" cmd /c session.bat 2>&1) | iconv -f "$3" -t UTF-8 | tr -d '\r'
}
for doc in README.md docs/reference.md docs/reference.ja.md docs/release/README.txt docs/release/README.en.txt; do
  case $doc in *.md) extract=markdown_examples ;; *) extract=text_examples ;; esac
  n=0
  d=$(scratch)
  while IFS= read -r -d $'\x1e' block; do
    info=${block%%$'\n'*} body=${block#*$'\n'}
    [ "$info" = "$block" ] && body=
    case $info in
      ini\ *) printf '%s' "$body" | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' > "$d/${info#ini }"; continue ;;
    esac
    n=$((n + 1))
    commands=$(printf '%s\n' "$body" | sed -n 's/^> //p')
    expected=$(printf '%s\n' "$body" | grep -v '^> ')
    locale=ja_JP.UTF-8 charset=CP932
    case $info in *\ 1252) locale=en_US.UTF-8 charset=CP1252 info=${info% 1252} ;; esac
    case $info in
      molu) actual=$(cd "$d" && printf '%s\n' "$commands" | LC_ALL=$locale host) ;;
      cmd) actual=$(LC_ALL=$locale session "$d" "$commands" "$charset") ;;
    esac
    expect "$doc example $n ($info)" "$expected" "$actual"
    rm -rf "$d"; d=$(scratch)
  done < <($extract "$doc")
  rm -rf "$d"
  [ "$n" -gt 0 ] || { failed=$((failed + 1)); echo "FAIL no examples found in $doc"; }
done

# A 32-bit molu-host given a 64-bit DLL points to the release's 32-bit
# MOLU.DLL: the release has no 64-bit molu-host. Any 64-bit DLL will do, and
# Wine's own are there whatever else is built.
if [ "$build" = win32 ]; then
  d=$(scratch)
  cp /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/version.dll "$d/MOLU.DLL" || fail "a 64-bit DLL to load"
  for row in "en_US.UTF-8|is a 64-bit DLL, and this molu-host.exe is 32-bit: a program loads DLLs of its own kind only.
Use the release's MOLU.DLL, which is 32-bit: a 32-bit host program can load only a 32-bit DLL." \
             "ja_JP.UTF-8|は 64 ビットの DLL で、この molu-host.exe は 32 ビットです。プログラムは同じ種類の DLL しか読み込めません。
配布物の MOLU.DLL（32 ビット）を使ってください。32 ビットのホストプログラムが読み込めるのも 32 ビットの DLL だけです。"; do
    IFS='|' read -r -d '' locale want <<< "$row"
    want=${want%$'\n'}
    err=$(LC_ALL=$locale "$wine" "$hostexe" --utf8 --dll "$d/MOLU.DLL" version 2>&1 >/dev/null); status=$?
    expect "64-bit DLL in the 32-bit molu-host, $locale: exit status 2" 2 "$status"
    expect "64-bit DLL in the 32-bit molu-host, $locale: what to do" "$want" \
      "$(echo "$err" | tr -d '\r' | sed '1s/.*MOLU\.DLL \{0,1\}//')"
  done
  rm -rf "$d"
fi

# catches CHECK FILES ROW...: the documentation check tests/tools/CHECK
# passes on the sources and, on a copy of FILES (globs, from the root) with
# one row's edit made ("FILE|SED SCRIPT"), fails and names FILE, for each row.
catches() {
  local check=$1 files=$2 row file edit d out status
  shift 2
  out=$("$root/tests/tools/$check"); status=$?
  expect "$check passes on the sources" "0 " "$status $out"
  for row; do
    IFS='|' read -r file edit <<< "$row"
    d=$(scratch)
    (cd "$root" && cp --parents $files "$d/")
    sed -i "$edit" "$d/$file"
    out=$("$root/tests/tools/$check" "$d"); status=$?
    expect "$check finds $file altered ($edit)" "1 $file" "$status $(grep -o -m1 -F "$file" <<< "$out")"
    rm -rf "$d"
  done
}

# The references' reply tables list what this build's DLL replies, both the
# same; the check must fail on each copy below, where a table, or the
# sources, say otherwise.
catches reply_tables.sh "docs/reference.md docs/reference.ja.md src/*.cpp" \
  'docs/reference.md|s/^| `エラー：値が長すぎます。` |/| `エラー：値が長過ぎます。` |/' \
  'docs/reference.ja.md|/`エラー：読み込めません。`/d' \
  'docs/reference.ja.md|s/^| ファイルがない | 0 |/| ファイルがない | -2 |/' \
  'docs/reference.md|s/^| no such file | 0 |/| no such file | -1 |/' \
  'src/command.cpp|$a const char* const kNew = "エラー：新しい返答です。";'

# From here on nothing depends on the build under test (and a 64-bit host is
# given the 32-bit DLL): checked once, with the x86_64 build.
if [ "$build" != win64 ]; then
  summary
  exit
fi

# The performance page: each typical time is its detail row's median as the
# page rounds it, and a larger file that took less time is explained. The
# check must also fail on a page where one typical time was changed.
out=$("$root/tests/tools/perf_page.sh"); status=$?
expect "docs/performance.md: each typical-time row equals its detail row" "0 " "$status $out"
d=$(scratch)
awk '/^\| entries in the file/ { t = 1 }
     t && /^\| [0-9]/ && !done { sub(/\| [0-9.]+ ms \|$/, "| 999 ms |"); done = 1 } { print }' \
  "$root/docs/performance.md" > "$d/altered.md"
"$root/tests/tools/perf_page.sh" "$d/altered.md" >/dev/null; expect "the page check finds a changed typical time" 1 $?
rm -rf "$d"

# The waits and limits the documents state are the library's constants, the
# tiers' sizes the tiers' defaults; the check must fail on each copy below,
# where a page or the sources differ.
catches page_limits.sh "README.md docs/*.md src/*.cpp src/*.h tests/reliability/*.sh" \
  'docs/reliability.md|0,/16 spare names/s//8 spare names/' \
  'docs/reference.ja.md|s/別の setini は最大 5 秒/別の setini は最大 3 秒/' \
  'docs/reference.md|s/looking again every 10 ms/looking again every 50 ms/' \
  'src/file.cpp|s/kReplaceWaitMilliseconds = 1000/kReplaceWaitMilliseconds = 2000/' \
  'docs/reliability.md|s/processes x 300 keys each/processes x 500 keys each/'

# Every check that the reliability page and the readme name exists; the
# check must fail on each copy below, where a name is another.
catches check_names.sh "README.md docs/reliability.md $(git -C "$root" ls-files tests fuzz | tr "\n" " ")" \
  'docs/reliability.md|s/`readers.sh`/`reader.sh`/' \
  'docs/reliability.md|s/Setini.WaitsForAReaderThatDoesNotShareDeletion/Setini.WaitsForAReader/' \
  'docs/reliability.md|s/`Hostile\.\*`/`Hostiles.*`/' \
  'docs/reliability.md|0,/`fuzz-ini`/s//`fuzz-inifile`/'

# Every document names the release that is built; the check must fail on a
# copy where one of them names another.
catches release_names.sh "CMakeLists.txt CHANGELOG.md README.md make.sh docs/*.md docs/release/*" \
  'CHANGELOG.md|0,/^## /s/^## [0-9.]*/## 0.19/' \
  'CHANGELOG.md|0,/^## /s/ (.*)$//' \
  'docs/release/README.txt|1s/^molu [0-9.]*/molu 0.19/' \
  'docs/release/README.txt|/^更新履歴$/,/^0/s/^\([0-9.]*\)（[0-9-]*）/\1（2000-01-01）/' \
  'docs/release/README.en.txt|/^Changes$/,/^0/s/^[0-9.]* /0.19 /' \
  'make.sh|s/molu-[0-9.]*-win32\.zip/molu-0.19-win32.zip/'

# The release zip: its files in order, text in CR LF, checksums, stripped
# 32-bit binaries with version resources; a second build, relinked, gives
# the same zip byte for byte.
zip=$root/dist/molu-0.20.1-win32.zip
listing=$("$root/make.sh" dist 2>&1); status=$?
expect "make.sh dist succeeds" 0 "$status"
[ "$status" = 0 ] || tail -n 20 <<< "$listing"
grep -q "molu-0.20.1-win32/MOLU.DLL" <<< "$listing"; expect "make.sh dist shows the listing" 0 $?
files="README.txt README.en.txt MOLU.DLL molu-host.exe reference.ja.md reference.md CHANGELOG.md LICENSE SHA256SUMS"
expect "zip contents, in order" "$(printf 'molu-0.20.1-win32/%s\n' $files)" "$(unzip -Z1 "$zip")"
expect "zip entries all dated at the commit" "$(TZ=UTC date -d "@$(git -C "$root" log -1 --format=%ct)" '+%Y%m%d.%H%M')" \
  "$(unzip -Z -T "$zip" | awk '/^-/ { print substr($7, 1, 13) }' | sort -u)"
d=$(scratch)
unzip -q "$zip" -d "$d"
z=$d/molu-0.20.1-win32
for f in README.txt README.en.txt reference.ja.md reference.md CHANGELOG.md LICENSE SHA256SUMS; do
  expect "$f in the zip: every line ends in CR LF" 0 "$(grep -vc $'\r$' "$z/$f")"
done
expect "README.txt starts with a byte-order mark" "efbbbf" "$(head -c 3 "$z/README.txt" | od -An -tx1 | tr -d ' ')"
expect "LICENSE (ASCII) has no byte-order mark" "MIT" "$(head -c 3 "$z/LICENSE")"
expect "README.txt is docs/release/README.txt" "$(cat "$root/docs/release/README.txt")" "$(sed '1s/^\xef\xbb\xbf//' "$z/README.txt" | tr -d '\r')"
expect "reference.ja.md is docs/reference.ja.md" "$(cat "$root/docs/reference.ja.md")" "$(sed '1s/^\xef\xbb\xbf//' "$z/reference.ja.md" | tr -d '\r')"
(cd "$z" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1); expect "SHA256SUMS matches the files" 0 $?
expect "SHA256SUMS covers every other file" "$(printf '%s\n' $files | grep -v SHA256SUMS | sort)" "$(tr -d '\r' < "$z/SHA256SUMS" | awk '{print $2}' | sort)"
# What the zip's documents point to is in the zip: every link is to a place
# on the page or to one of its files, and no text names a page of the
# repository's docs/, bench/ or tests/.
zip_pointers() {  # zip_pointers DIR: each pointer of DIR's documents that leads out of the zip
  (cd "$1" && grep -o -H ']([^)]*)' -- *.md | sed -E 's/^([^:]*):\]\((.*)\)$/\1:\2/' |
     while IFS=: read -r doc target; do
       case $target in '#'* | '') ;; *) [ -f "${target%%#*}" ] || echo "$doc: $target" ;; esac
     done
   grep -o -H -E '(docs|bench|tests)/[A-Za-z0-9_./-]+' -- *.md *.txt | sed 's/:/: /')
}
expect "the zip's documents point only into the zip" "" "$(zip_pointers "$z")"
sed -i '1a see [the notes](notes.md)' "$z/reference.md"
sed -i '1a as bench/notes.md tells' "$z/CHANGELOG.md"
expect "the pointer check finds a link out of the zip and a page named" "CHANGELOG.md: bench/notes.md
reference.md: notes.md" "$(zip_pointers "$z" | sort)"
for f in MOLU.DLL molu-host.exe; do
  expect "$f in the zip is 32-bit" "pei-i386" "$(LC_ALL=C i686-w64-mingw32-objdump -f "$z/$f" | sed -n 's/.*file format //p')"
  expect "$f in the zip is stripped" "no symbols" "$(LC_ALL=C i686-w64-mingw32-objdump -t "$z/$f" | grep -o 'no symbols')"
  expect "$f has no time stamp" "0" "$(LC_ALL=C i686-w64-mingw32-objdump -p "$z/$f" | awk '/^Time\/Date/ && !seen++ { print ($2 == "Thu" && $NF == 1970) ? 0 : $0 }')"
done
expect "DLL in the zip is build/win32/MOLU.DLL" "$(sha256sum < "$root/build/win32/MOLU.DLL")" "$(sha256sum < "$z/MOLU.DLL")"

# Version resources as Explorer reads them, both languages, both binaries.
verinfo() {  # verinfo TYPE FILE INTERNAL DESCRIPTION-EN DESCRIPTION-JA
  echo "file 0.20.1.0 product 0.20.1.0 type $1"
  for block in 040904b0 041104b0; do
    if [ $block = 040904b0 ]; then company="the molu developers" description=$4 copyright="Copyright (c) 2026 the molu developers. MIT License."
    else company="molu 開発者" description=$5 copyright="Copyright (c) 2026 molu 開発者。MIT ライセンス。"; fi
    printf '%s %s\n' "$block CompanyName=$company" "" "$block FileDescription=$description" "" "$block FileVersion=0.20.1.0" "" \
      "$block InternalName=$3" "" "$block LegalCopyright=$copyright" "" "$block OriginalFilename=$2" "" \
      "$block ProductName=molu" "" "$block ProductVersion=0.20.1" "" | sed 's/ $//' | grep -v '^$'
  done
}
verexe=$(dirname "$hostexe")/tests/molu-verinfo.exe
expect "version resource of MOLU.DLL" \
  "$(verinfo dll MOLU.DLL MOLU "molu plug-in: directories, INI files and a log for the host program" "molu プラグイン：ホストプログラム用のフォルダー・INI ファイル・ログ操作")" \
  "$("$wine" "$verexe" "$(LC_ALL=C "$wine" winepath -w "$z/MOLU.DLL" 2>/dev/null)" | tr -d '\r')"
expect "version resource of molu-host.exe" \
  "$(verinfo app molu-host.exe molu-host "molu-host: sends requests to MOLU.DLL from the command line" "molu-host：コマンドラインから MOLU.DLL にリクエストを送るツール")" \
  "$("$wine" "$verexe" "$(LC_ALL=C "$wine" winepath -w "$z/molu-host.exe" 2>/dev/null)" | tr -d '\r')"

# A 64-bit molu-host given the 32-bit release DLL names the mismatch.
err=$(LC_ALL=en_US.UTF-8 "$wine" "$hostexe" --dll "$z/MOLU.DLL" version 2>&1 >/dev/null); status=$?
expect "32-bit DLL in a 64-bit molu-host: exit status 2" 2 "$status"
expect "32-bit DLL in a 64-bit molu-host: what to do" "is a 32-bit DLL, and this molu-host.exe is 64-bit: a program loads DLLs of its own kind only.
Use the 32-bit molu-host.exe that comes with the DLL." "$(echo "$err" | tr -d '\r' | sed '1s/.* is a /is a /')"
err=$("$wine" "$hostexe" --utf8 --dll "$z/MOLU.DLL" version 2>&1 >/dev/null)
expect "32-bit DLL in a 64-bit molu-host: what to do, in Japanese" "は 32 ビットの DLL で、この molu-host.exe は 64 ビットです。プログラムは同じ種類の DLL しか読み込めません。
DLL に付いている 32 ビットの molu-host.exe を使ってください。" "$(echo "$err" | tr -d '\r' | sed '1s/.*MOLU.DLL は /は /')"
rm -rf "$d"

cp "$zip" "$root/dist/first.zip"
rm -f "$root/build/win32/MOLU.DLL" "$root/build/win32/molu-host.exe"
sleep 1
out=$("$root/make.sh" dist 2>&1); status=$?
expect "make.sh dist succeeds a second time" 0 "$status"
[ "$status" = 0 ] || tail -n 20 <<< "$out"
cmp -s "$root/dist/first.zip" "$zip"; expect "two dist runs, relinked, give the same zip" 0 $?
rm -f "$root/dist/first.zip"

summary
