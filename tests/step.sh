# step NAME COMMAND...: runs one test tier under a heading and reports its
# failure and its time, also into the file MOLU_TIMES names, if any.
# Sourced by the test runners; sets status=1 when a tier fails.
status=0
step() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "== $name"
  if ! "$@"; then
    echo "FAILED: $name"
    status=1
  fi
  echo "-- $name: $((SECONDS - start)) s"
  [ -z "${MOLU_TIMES:-}" ] || printf '%5d s  %s\n' $((SECONDS - start)) "$name" >> "$MOLU_TIMES"
}
