# step NAME COMMAND...: runs one test tier under a heading and reports its
# failure and its time, also into the file MOLU_TIMES names, if any.
# Sourced by the test runners; sets status=1 when a tier fails.
status=0
# How long a tier run under timeout(1) may take before it counts as hung: a
# bound for a hang alone, with room for a busy machine and the emulated guest.
tier_timeout=${MOLU_TIER_TIMEOUT:-3600}
step() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "== $name"
  local code=0
  "$@" || code=$?
  if [ "$code" != 0 ]; then
    # timeout(1) ends a tier that hangs with 124.
    if [ "$code" = 124 ] && [ "$1" = timeout ]; then
      echo "FAILED: $name: still running after $2 s, stopped (its output so far is above)"
    else
      echo "FAILED: $name: exit status $code (its output is above)"
    fi
    status=1
  fi
  echo "-- $name: $((SECONDS - start)) s"
  [ -z "${MOLU_TIMES:-}" ] || printf '%5d s  %s\n' $((SECONDS - start)) "$name" >> "$MOLU_TIMES"
}
