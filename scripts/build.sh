#!/usr/bin/env bash
# Configures and builds the program and its tests with the mingw-w64 toolchain into build/<arch>.
#   scripts/build.sh [i686|x86_64|test] [tests|lane|program|handover|bench]
# i686 is the product (default); "test" is the arch the tests run as (scripts/test-arch.sh).
# tests: the program and every test; bench: those and the benchmarks' tools; lane: the program and
# the WOW64 lane's tests alone; program: the program alone; handover: the program and the test
# bed's stand-in libraries a handed-over run of it loads (what the 32-bit build's package tests
# hand over to, built as x86_64). Default: tests, except for an i686
# build on a machine that runs no 32-bit code, where only the lane runs that build's tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-i686}
[ "$arch" = test ] && arch=$("$root/scripts/test-arch.sh")
what=${2:-}
if [ -z "$what" ]; then
  what=tests
  [ "$arch" = i686 ] && [ "$("$root/scripts/test-arch.sh")" != i686 ] && what=lane
fi
case $what in
  tests|program|handover|bench) set=full ;;
  lane) set=wow64-lane ;;
  *) echo "build: what to build is tests, bench, lane, program or handover, not \"$what\"" >&2; exit 2 ;;
esac
build=${BUILD_ROOT:-$root/build}/$arch
# ccache (where installed) shares objects between checkouts: paths count relative to the checkout.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
configured=$(sed -n 's/^TEST_SET:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
# The tests' time limits grow by TEST_TIMEOUT_SCALE for runs under emulation (cmake/TestTimeouts.cmake).
scale=${TEST_TIMEOUT_SCALE:-1}
configured_scale=$(sed -n 's/^TEST_TIMEOUT_SCALE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEST_SET=$set -DTEST_TIMEOUT_SCALE=$scale >/dev/null
elif [ "$what" != program ] && [ "$what" != handover ] &&
     { [ "$configured" != "$set" ] || [ "${configured_scale:-1}" != "$scale" ]; }; then
  cmake -S "$root" -B "$build" -DTEST_SET=$set -DTEST_TIMEOUT_SCALE=$scale >/dev/null
fi
if [ "$what" = program ]; then
  cmake --build "$build" -j"$(nproc)" --target Setup
elif [ "$what" = handover ]; then
  cmake --build "$build" -j"$(nproc)" --target Setup testprogram_StandInNewDev testprogram_StandInDifxApi
else
  cmake --build "$build" -j"$(nproc)"
  [ "$what" != bench ] || cmake --build "$build" -j"$(nproc)" --target benchmarks
fi
