# Sourced by the benchmark scripts: builds the test architecture, names the build folder and the
# benchmark's work folder (build/<arch>/bench-NAME), and starts a Windows 10 prefix of its own there
# that is stopped when the script ends.
#   . "$(dirname "$0")/bench-prefix.sh" NAME
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=$("$root/scripts/test-arch.sh")
"$root/scripts/build.sh" "$arch" bench >/dev/null
build=${BUILD_ROOT:-$root/build}/$arch
work=$build/bench-$1
mkdir -p "$work"

WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_prefix_start win64-win10 >/dev/null 2>&1
export WINEPREFIX; WINEPREFIX=$(wine_prefix_path win64-win10)
