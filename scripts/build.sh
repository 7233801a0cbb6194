#!/usr/bin/env bash
# Configures and builds the program and the tests with the mingw-w64 toolchain into build/<arch>.
#   scripts/build.sh [i686|x86_64|test]   (default i686, the product; "test" = the arch tests run as)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-i686}
[ "$arch" = test ] && arch=$("$root/scripts/test-arch.sh")
build=${BUILD_ROOT:-$root/build}/$arch
# ccache (where installed) shares objects between checkouts: paths count relative to the checkout.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
