#!/usr/bin/env bash
# Checks the waits and limits that the user documents state against the
# library's own constants, and the sizes of the tiers the reliability page
# names against the tiers' defaults: each row names a constant of a source
# (the last number of what its pattern matches, divided by the row's unit)
# and a phrase of a document that states it.
# Every phrase must be found at least once (a page that stops saying it is
# reported, so that this table follows the page) and every number it states
# must be the constant's. Prints each disagreement; exit status 1 when there
# is any.
#   page_limits.sh [ROOT]   a copy of the sources (the repository by default)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
bad=0
say() { echo "$*"; bad=1; }

# SOURCE|CONSTANT|UNIT|DOCUMENT|PHRASE: CONSTANT is an extended regular
# expression over the source; PHRASE a Perl pattern over the document with
# its line ends made spaces, whose one group is the number ("a" counts as 1,
# commas between thousands are dropped). (?|...) keeps alternatives in that
# one group.
rows=(
  'src/command.cpp|kSaveWaitMilliseconds|1000|docs/reference.md|setini waits up to (\d+) seconds for another setini'
  'src/command.cpp|kSaveWaitMilliseconds|1000|docs/reference.md|it waits up to (\d+) seconds for the file.s lock'
  'src/command.cpp|kSaveWaitMilliseconds|1000|docs/reference.ja.md|別の setini は最大 (\d+) 秒待ちます'
  'src/command.cpp|kSaveWaitMilliseconds|1000|docs/reference.ja.md|ロックを最大 (\d+) 秒待って'
  'src/command.cpp|kSaveWaitMilliseconds|1000|docs/reliability.md|(?|setini waits up to (\d+) seconds for (?:another writer|other setini)|A setini waits (\d+) seconds for the lock|a getini that finds no file (\d+) seconds)'
  'src/command.cpp|kLogWaitMilliseconds|1000|docs/reference.md|putlog waits up to (\d+) seconds? for another'
  'src/command.cpp|kLogWaitMilliseconds|1000|docs/reference.ja.md|追記している間は ?最大 (\d+) 秒待ち'
  'src/command.cpp|kLogWaitMilliseconds|1000|docs/reliability.md|(?|putlog waits up to (a|\d+) seconds? for another appender|a putlog (\d+) seconds?)'
  'src/file.cpp|kReplaceWaitMilliseconds|1000|docs/reference.md|each wait below lasts up to (\d+) seconds?'
  'src/file.cpp|kReplaceWaitMilliseconds|1000|docs/reference.ja.md|最大 (\d+) 秒待つ ?ことです'
  'src/file.cpp|kReplaceWaitMilliseconds|1000|docs/reliability.md|(?|up to (a|\d+) seconds? for its readers|save waits up to (a|\d+) seconds? for ?readers|A setini waits up to (a|\d+) seconds?, checking)'
  'src/file.h|pauseMilliseconds|1|docs/reference.md|looking again every (\d+) ms'
  'src/file.h|pauseMilliseconds|1|docs/reference.ja.md|(\d+) ミリ秒ごとに確かめ'
  'src/file.h|pauseMilliseconds|1|docs/reliability.md|checking every (\d+) ms'
  'src/file.h|kSpareNames|1|docs/reliability.md|(\d+) spare names'
  'src/file.cpp|kRecentWrite|10000000|docs/reliability.md|within the last (\d+) seconds'
  'src/plugin.h|kReplyCapacity|1|README.md|(?|a reply longer than (\d+) bytes|at most (\d+) bytes and a 0 byte)'
  'src/plugin.h|kReplyCapacity|1|docs/reference.md|(?|a reply is at most (\d+) bytes|longer than (\d+) bytes in the ANSI code page|first (\d+) bytes, cut)'
  'src/plugin.h|kReplyCapacity|1|docs/reference.ja.md|(?|返答は最大 (\d+) バイト|(\d+) バイトを超え|(\d+) バイトが返ります)'
  'src/plugin.h|kReplyCapacity|1|docs/reliability.md|a reply of at most (\d+) bytes'
  'tests/reliability/lost_writes.sh|keys=.\{1:-.\(rounds [0-9]+|1|docs/reliability.md|processes x (\d+) keys each'
  'tests/reliability/concurrent.sh|procs=.\{1:-[0-9]+|1|docs/reliability.md|(?|(\d+) molu-host processes x \d+ rounds|concurrent processes, (\d+) x)'
  'tests/reliability/concurrent.sh|rounds=.\{2:-[0-9]+|1|docs/reliability.md|(?|molu-host processes x (\d+) rounds|concurrent processes, \d+ x (\d+) rounds)'
  'tests/reliability/readers.sh|readers=.\{1:-[0-9]+|1|docs/reliability.md|(\d+) molu-host processes read'
  'tests/reliability/readers.sh|saves=.\{2:-.\(rounds [0-9]+|1|docs/reliability.md|another process makes (\d+) saves'
  'tests/reliability/reload.sh|cycles=.\{1:-.\(rounds [0-9]+|1|docs/reliability.md|([\d,]+) cycles of LoadLibrary'
  'tests/reliability/kill_threads.sh|runs=.\{1:-.\(rounds [0-9]+|1|docs/reliability.md|(\d+) runs \(\d+ in the emulated guest\)'
  'tests/reliability/host_threads.sh|runs=.\{1:-.\(rounds [0-9]+|1|docs/reliability.md|(\d+) runs each for getini'
)
for row in "${rows[@]}"; do
  IFS='|' read -r source constant unit doc phrase <<< "$row"
  # A constant's "NAME = VALUE" (also a default argument's), or a tier's default.
  case $constant in *[^A-Za-z]*) pattern=$constant ;; *) pattern="\\b$constant = [0-9]+" ;; esac
  value=$(grep -oE "$pattern" "$root/$source" | head -1 | grep -oE '[0-9]+' | tail -1)
  [ -n "$value" ] || { say "$source: no constant $constant"; continue; }
  want=$((value / unit))
  found=$(tr '\n' ' ' < "$root/$doc" | sed 's/  */ /g' | PHRASE=$phrase perl -ne 'while (/$ENV{PHRASE}/g) { my $n = $1; $n =~ s/,//g; print(($n eq "a" ? 1 : $n), "\n") }')
  [ -n "$found" ] || { say "$doc: no longer states $constant ($phrase)"; continue; }
  while read -r n; do
    [ "$n" = "$want" ] || say "$doc: states $n where $source's $constant gives $want ($phrase)"
  done <<< "$found"
done
exit $bad
