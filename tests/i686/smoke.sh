#!/usr/bin/env bash
# A few requests through molu-host.exe and MOLU.DLL, checking the replies and
# the bytes left on disk (code page 932). Every test run sends them through
# the i686 build in the emulated guest, so that way keeps working even on
# machines that run i686 programs directly.
# MOLU_BUILD names the build (win64, the default, or win32).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/common/harness.sh"
in_scratch_dir
cp932() { printf "$1" | iconv -f UTF-8 -t CP932 | od -An -tx1; }

replies=$("$wine" "$hostexe" --utf8 version "mkdir セーブ" "setini セーブ/設定.ini,音声,音量,最大" \
  "getini セーブ/設定.ini,音声,音量" "putlog ログの一行" "getini none.ini,a,b" 2>&1 | tr -d '\r')
expect "replies" "1	0.20
1	ok
1	ok
1	最大
1	ok
0	失敗：ファイルがありません。" "$replies"
expect "INI file bytes" "$(cp932 '[音声]\r\n音量=最大\r\n\r\n')" "$(od -An -tx1 < セーブ/設定.ini)"
expect "log bytes" "$(cp932 'ログの一行\r\n')" "$(od -An -tx1 < log.log)"
summary
