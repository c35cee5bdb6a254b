#!/usr/bin/env bash
# Runs a Windows test program under Wine in a chosen locale, with the loader
# and prefix of MOLU_BUILD's build:
#   run-wine.sh LOCALE PROGRAM [ARGS...]
# LOCALE ja_JP.UTF-8 gives code page 932 with Japanese system messages,
# en_US.UTF-8 gives 1252.
set -uo pipefail
. "$(dirname "$0")/common/harness.sh"
export LC_ALL=$1
# The program's scratch directories carry this run's name: other test
# programs in the same prefix at the same time keep theirs.
export MOLU_TEST_RUN=run$$-$RANDOM
status=0
"$wine" "${@:2}" || status=$?
# What the tests could not remove from Windows (trees deeper than MAX_PATH).
rm -rf "${WINEPREFIX:-$HOME/.wine}"/drive_c/users/*/Temp/molu-test-"$MOLU_TEST_RUN"-*
exit "$status"
