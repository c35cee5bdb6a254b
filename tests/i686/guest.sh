#!/usr/bin/env bash
# Runs a command in the emulated x86-64 guest (qemu, TCG), whose kernel runs
# 32-bit programs, and returns its exit status. The guest sees this machine's
# root over 9p and its own /tmp in memory, so the command runs in the same
# directory with the same files; it gets MOLU_WINE (the 32-bit loader) and a
# private WINEPREFIX in that /tmp, copied from the template made here.
#   guest.sh COMMAND [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/harness.sh"
"$here/guest-image.sh" || exit 1
template=$("$here/prefix.sh" guest) || exit 1
out=$(cd "$here/../../build/guest" && pwd)
# Every i686 tier in one boot, on one emulated processor beside a busy host.
timeout=${MOLU_GUEST_TIMEOUT:-14400}

# The job: the environment the command needs, its directory, the command.
# Its console output is garbled by the serial line, so it goes to a file.
job=$out/job-$$
rm -f "$job".log "$job".status
{
  echo 'set -u'
  printf 'export WINEPREFIX=/tmp/wineprefix MOLU_WINE=%q MOLU_BUILD=${MOLU_BUILD:-win32}\n' "$wine32"
  while IFS= read -r name; do
    printf 'export %s=%q\n' "$name" "${!name}"
  done < <(compgen -e | grep -E '^(MOLU_|LC_|LANG$|WINEDEBUG$)' | grep -vE '^(MOLU_WINE|MOLU_I686)$')
  printf 'mkdir /tmp/wineprefix && tar -C /tmp/wineprefix -xf %q/.molu-copy.tar || exit 1\n' "$template"
  # One Wine server and its services for the whole job.
  printf '%q start || exit 1\n' "$here/wine-server.sh"
  printf 'cd %q || exit 1\n' "$PWD"
  printf 'echo "guest: booted, Wine started, after $(cut -d" " -f1 /proc/uptime) s" > %q\n' "$job.log"
  printf '%q ' "$@"
  printf '>> %q 2>&1\n' "$job.log"
  printf 'echo $? > %q\n' "$job.status"
} > "$job.sh"

# One emulated processor: with two, a Windows program took two to three times
# as long to start, most of it spent in the guest's kernel.
started=$SECONDS
timeout "$timeout" qemu-system-x86_64 -accel tcg -m 4096 -smp 1 \
  -display none -monitor none -serial "file:$job.console" -no-reboot -net none \
  -kernel "$out/kernel/vmlinuz" -initrd "$out/initramfs.img" \
  -append "console=ttyS0 quiet panic=-1 molu.job=$job.sh" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=passthrough,multidevs=remap \
  </dev/null &
guest=$!
# The log as the guest writes it, lines ending in CR LF made plain.
tail -n +1 -F --pid="$guest" "$job.log" 2>/dev/null | sed -u 's/\r//g'
wait "$guest"
qemu=$?
if [ -n "${MOLU_TIMES:-}" ]; then
  printf '%5d s  %s\n' $((SECONDS - started)) "the emulated guest, in all ($(sed -n '1s/^guest: //p' "$job.log" 2>/dev/null))" >> "$MOLU_TIMES"
fi
if [ -f "$job.status" ]; then
  status=$(cat "$job.status")
else
  echo "guest: the command did not finish (qemu exit status $qemu); the guest's console:"
  tail -n 20 "$job.console"
  status=1
fi
rm -f "$job.sh" "$job.log" "$job.status" "$job.console"
exit "$status"
