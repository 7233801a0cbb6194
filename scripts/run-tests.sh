#!/usr/bin/env bash
# Builds everything and runs every test under Wine, each run in throwaway prefixes of its own.
#   scripts/run-tests.sh [ctest arguments, e.g. -R KString]
# Where the kernel runs no 32-bit code (or FORCE_WOW64_LANE=1), the suite runs the x86_64 build
# and the WOW64 lane then runs its part of the i686 build's tests (scripts/wow64-lane.sh).
#   I686_EMULATED=1 scripts/run-tests.sh -R <regex>: there, the chosen tests of the full i686 build
#   run under the lane's emulation instead, slowly (never the whole suite).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
emulated=${I686_EMULATED:-0}
# Inside the lane's emulation (the second half of an I686_EMULATED run) all is built already.
inside_lane=${WOW64_LANE_ACTIVE:-0}
if [ "$emulated" = 1 ] && [ $# = 0 ]; then
  echo "run-tests: I686_EMULATED=1 runs chosen tests only (-R <regex>): under emulation each 32-bit process start costs a minute or more, and the whole suite starts thousands" >&2
  exit 2
fi
[ "$inside_lane" = 1 ] || "$root/scripts/setup-machine.sh"
. "$root/scripts/build-time.sh"
arch=$("$root/scripts/test-arch.sh")
if [ "$emulated" = 1 ]; then
  arch=i686
  # Each 32-bit process start under emulation costs a minute or more: the time limits grow with it.
  export TEST_TIMEOUT_SCALE=${TEST_TIMEOUT_SCALE:-10}
fi
# The lane, or the making of its prefix, still running when the run ends early is stopped (it
# removes its handler on the way; as a job started in the background it takes no interrupt from
# the terminal).
lane_pid= prepare_pid=
stop_lane() {
  local pid
  for pid in $prepare_pid $lane_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid"
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap 'stop_lane; build_time_report' EXIT
# A whole run's prefixes take up to RUN_DISK_MB of disk at their peak (README); what its prefixes
# already take counts towards it. A run that finds less free says so now, not half way.
RUN_DISK_MB=3072
wine_root=${BUILD_ROOT:-$root/build}/$arch/wine
# The lane's prefixes: made with its 32-bit loader, so they have their 32-bit side.
[ "$inside_lane" = 1 ] && wine_root+=-lane
mkdir -p "$wine_root"
disk_need=$(( RUN_DISK_MB - $(du -sm "$wine_root" | cut -f1) ))
disk_free=$(df -Pm "$wine_root" | awk 'NR == 2 { print $4 }')
if [ "$disk_free" -lt "$disk_need" ]; then
  echo "run-tests: ${disk_free} MB of disk free under ${wine_root%/*}, the run's prefixes need ${disk_need} MB more: free some disk first" >&2
  exit 1
fi
if [ "$arch" != i686 ]; then
  echo "run-tests: this kernel runs no 32-bit code: the tests run the x86_64 build, and the WOW64 lane a part of the i686 build's" >&2
  # The lane's prefix needs nothing built, and its making under emulation keeps one core busy for
  # minutes: a whole run makes it beside the builds (its report goes to a file; the lane says again
  # what matters). A run of chosen tests leaves it to the lane, which may have none to run.
  if [ $# = 0 ]; then
    prepare_log=${BUILD_ROOT:-$root/build}/wow64-lane-prepare.log
    mkdir -p "${prepare_log%/*}"
    "$root/scripts/wow64-lane.sh" --prepare >"$prepare_log" 2>&1 &
    prepare_pid=$!
  fi
  timed_build i686 lane      # the product itself, and the lane's tests
fi
[ "$inside_lane" = 1 ] || timed_build "$arch" tests
build=${BUILD_ROOT:-$root/build}/$arch
# The 32-bit road's tests hand over to the x86_64 program: it and the stand-in libraries its run
# loads are built beside this build when a chosen test carries their label (ccache keeps that
# short). A 64-bit test build has them already. (ctest's list is read whole first: a grep that
# quits at its first match would end ctest by SIGPIPE, and pipefail would answer "no".)
if [ "$arch" = i686 ] && [ "$inside_lane" = 0 ]; then
  handed_over=$(cd "$build" && ctest -N -L x86_64_program "$@")
  if grep -q '^ *Test *#' <<<"$handed_over"; then
    timed_build x86_64 handover
  fi
fi
if [ "$emulated" = 1 ] && [ "$inside_lane" = 0 ]; then
  # The rest of this run again, with the lane's emulator registered (scripts/wow64-lane.sh).
  rc=0
  "$root/scripts/wow64-lane.sh" --with-emulator "$0" "$@" || rc=$?
  exit $rc
fi
WINE_ROOT=$wine_root
export WINE_DESKTOP_KEEPER=$build/testbed/programs/DesktopKeeper.exe
export WINE_PREFIX_DISPLAYS=1
. "$root/scripts/wine-env.sh"
trap 'stop_lane; wine_stop_all; build_time_report' EXIT
# Where the lane's handler is the machine's, the suite's programs must not meet it.
if [ -n "$prepare_pid" ]; then
  wait "$prepare_pid" || true
  prepare_pid=
fi
wine_start_session win64-win10
cd "$build"
# Under emulation the single entries of a test that runs only in a machine-wide prefix of its own
# are left out: the group "<program>@<prefix>.<suffix>:<filter>" runs it there, and in the run's
# prefix it only skips - a process that ends at once like that crashes or hangs in Wine's client
# under the emulator. The rest of the choice is passed on by test number.
if [ "$emulated" = 1 ]; then
  machine_wide=$(ctest -N | sed -n 's/^ *Test *#[0-9]*: [^@ ]*@[^:]*\.[^:]*:\(.*\)$/\1/p' |
                 tr ':' '\n' | sed 's/\./\\./g; s/\*/.*/g' | paste -sd'|')
  kept= left=
  while read -r num name; do
    if [[ "$name" != *@* ]] && [ -n "$machine_wide" ] && grep -qE "^($machine_wide)\$" <<<"$name"; then
      left+=" $name"
    else
      kept+=,$num
    fi
  done < <(ctest -N "$@" | sed -n 's/^ *Test *#\([0-9]*\): \(.*\)$/\1 \2/p')
  [ -z "$left" ] || echo "run-tests: left out under emulation (they run only in a prefix of their own; choose its group):$left" >&2
  if [ -z "$kept" ]; then
    echo "run-tests: nothing left to run under emulation" >&2
    exit 2
  fi
  set -- -I "0,0,0$kept"
fi
chosen=$(ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
# The tests share each prefix's devices, services, windows and machine-wide keys, so each prefix
# runs one test at a time; the run's prefix has copies beside it, and the tests of the further
# prefixes run beside those. TEST_JOBS: how many tests at once (default one more than the cores,
# at most four: the tests mostly wait on Wine, and more would slow each other's timed waits).
cores=$(nproc)
jobs=${TEST_JOBS:-$(( cores + 1 > 4 ? 4 : cores + 1 ))}
count=$(grep -c . <<<"$chosen" || true)
[ "$jobs" -le "$count" ] || jobs=$(( count > 0 ? count : 1 ))
wine_prefix_copies "$jobs"
# Further prefixes the tests ask for (other bitness or Windows version), listed by the build; a run
# of chosen tests makes only those its tests name ("<program>@<prefix>:<filter>"), as each prefix
# takes a minute and over a gigabyte. They are independent of each other: made side by side, and
# their windows go to a display of their own.
if [ -f "$build/testbed/prefixes.txt" ]; then
  wine_display_new
  while read -r p; do
    [ -n "$p" ] && [ "$p" != win64-win10 ] || continue
    grep -qF "@$p:" <<<"$chosen" || continue
    DISPLAY=$WINE_NEW_DISPLAY wine_prefix_start "$p" & WINE_START_PIDS+=($!)
  done <"$build/testbed/prefixes.txt"
fi
for pid in "${WINE_START_PIDS[@]}"; do wait "$pid"; done
# A test whose Wine process dies before running anything (a rare start-up hiccup of Wine under
# load) gets one more run; a test that fails twice fails the run.
rc=0
ctest --output-on-failure -j"$jobs" --resource-spec-file "$WINE_ROOT/prefix-copies.json" \
      --repeat until-pass:2 "$@" || rc=$?
if [ "$arch" != i686 ]; then
  # After the suite, not beside it: on two cores the emulation would slow the suite's timed waits.
  wine_stop_all
  "$root/scripts/wow64-lane.sh" "$@" &
  lane_pid=$!
  wait "$lane_pid" || rc=1
  lane_pid=
fi
wine_shared_files_check || rc=1
exit $rc
