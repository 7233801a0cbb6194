#!/usr/bin/env bash
# The WOW64 lane, for machines whose kernel runs no 32-bit code: the i686 build's lane tests
# (tests/wow64lane) run under real WOW64 in a 64-bit prefix, the 32-bit Wine loader run by Debian's
# qemu-i386 through binfmt_misc. The handler is registered for the lane alone and removed after it,
# also when the lane fails or is interrupted: in a binfmt_misc instance of the lane's own (a user
# namespace; Linux 6.7 and later) where the kernel has them, else in the machine's, and there only
# where no 32-bit code runs natively (every 32-bit program on the machine would go through it).
#   scripts/wow64-lane.sh [ctest arguments]       after: scripts/build.sh i686 lane
#   scripts/wow64-lane.sh --prepare               makes the lane's prefix only (needs no build)
#   scripts/wow64-lane.sh --with-emulator CMD...  runs CMD with the handler registered and
#                                                 WOW64_LANE_ACTIVE=1 (I686_EMULATED=1 of run-tests.sh)
# Where the lane cannot be set up it says so in one line and exits 0 (1 with --with-emulator: the
# command was asked for and did not run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_ROOT:-$root/build}/i686
binfmt=/proc/sys/fs/binfmt_misc
# Creating the prefix under emulation takes about 4 minutes, each 32-bit program start about one;
# the hand-over run starts the program twice.
limit=${WOW64_LANE_TIMEOUT:-2100}
say() { echo "wow64-lane: $*" >&2; }

# The part that registers the handler, makes the prefix, runs the tests (not when only preparing)
# and removes the handler again.
entry=telvoric-wow64-lane-$$ mounted=0
inside() {
  local mode=$1 qemu=$2 start=$SECONDS no_lane_rc=0
  shift 2
  [ "$mode" != command ] || no_lane_rc=1
  if [ ! -f "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      { say "binfmt_misc cannot be mounted here; the lane does not run"; return $no_lane_rc; }
    mounted=1
  fi
  WINE_ROOT=$build/wine-lane
  export WINE_DESKTOP_KEEPER=$build/testbed/programs/DesktopKeeper.exe
  . "$root/scripts/wine-env.sh"
  lane_cleanup() {
    wine_stop_all
    if [ -f "$binfmt/$entry" ]; then echo -1 >"$binfmt/$entry"; fi
    if [ $mounted = 1 ]; then umount "$binfmt"; fi
  }
  trap lane_cleanup EXIT
  trap 'exit 130' INT TERM HUP
  # i386 ELF programs go to the emulator; "F": it is opened now, so it is found in any root.
  if ! echo ":$entry:M::"'\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'":"'\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'":$qemu:F" \
       >"$binfmt/register" 2>/dev/null; then
    say "the emulator cannot be registered with binfmt_misc; the lane does not run"
    return $no_lane_rc
  fi
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    say "the 32-bit Wine loader does not start under $qemu; the lane does not run"
    return $no_lane_rc
  fi
  export WOW64_LANE_ACTIVE=1
  if [ "$mode" = command ]; then
    local rc=0
    "$@" || rc=$?
    say "done in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
    return $rc
  fi
  # The prefix must be made with the 32-bit loader working: else it lacks the 32-bit system DLLs.
  if [ "$mode" = prepare ]; then
    wine_display_start
    wine_prefix_ensure win64-win10 || return 1
    WINEPREFIX=$(wine_prefix_path win64-win10)
  else
    wine_start_session win64-win10
  fi
  if [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    say "the prefix $WINEPREFIX has no 32-bit system DLLs"
    rm -f "$WINEPREFIX/.ready"
    return 1
  fi
  say "prefix ready after $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
  [ "$mode" != prepare ] || return 0
  local rc=0
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" -L wow64-lane "$@") || rc=$?
  say "done in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
  return $rc
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
  exit
fi
mode=run
if [ "${1:-}" = --prepare ]; then
  mode=prepare
  shift
elif [ "${1:-}" = --with-emulator ]; then
  # Chosen tests of the full i686 build run for hours, not minutes, under emulation.
  mode=command limit=${WOW64_LANE_TIMEOUT:-14400}
  shift
fi
no_lane_rc=0
[ $mode != command ] || no_lane_rc=1

qemu=$(command -v qemu-i386 || true)
if [ -z "$qemu" ]; then
  say "no qemu-i386 (Debian's qemu-user) on this machine; the lane does not run"
  exit $no_lane_rc
fi
if [ $mode = run ]; then
  if ! grep -qx 'TEST_SET:STRING=wow64-lane' "$build/CMakeCache.txt" 2>/dev/null; then
    say "$build holds no lane build (scripts/build.sh i686 lane)"
    exit 1
  fi
  count=$(cd "$build" && ctest -N -L wow64-lane "$@" | sed -n 's/^Total Tests: //p')
  if [ "${count:-0}" = 0 ]; then
    say "no lane test matches; not run"
    exit 0
  fi
fi
if unshare --user --map-root-user --mount sh -c "mount -t binfmt_misc binfmt_misc $binfmt" 2>/dev/null; then
  # A namespace of the lane's own: its binfmt_misc instance and every process in it end with it.
  exec timeout --kill-after=30 "$limit" unshare --user --map-root-user --mount --pid --fork --mount-proc \
    --kill-child "$0" --inside $mode "$qemu" "$@"
fi
if [ "$("$root/scripts/test-arch.sh" --native)" = i686 ]; then
  say "this kernel runs 32-bit code and gives the lane no binfmt_misc instance of its own: registering the emulator would send every 32-bit program on the machine through it; the lane does not run"
  exit $no_lane_rc
fi
# No KILL after the time limit here: the lane must live to remove the handler (the clean-up runs
# once the command in hand returns).
exec timeout "$limit" "$0" --inside $mode "$qemu" "$@"
