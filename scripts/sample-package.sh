# Sourced by the main job and the size benchmark: the sample package's folder as "-COMPRESS" packs it.
#   sample_package_place DIR ARCH: the sample payload in DIR (emptied first), each Windows 10 folder
#   with its own installer (the x86_64 build as Win10-64\SETUP64.EXE, the i686 build as
#   Win10-32\Setup.exe), and the ARCH build beside it as DIR\Setup.exe, the program that packs it.
sample_package_place() {
  local dir=$1 arch=$2 root builds
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  builds=${BUILD_ROOT:-$root/build}
  rm -rf "$dir"; mkdir -p "$dir"
  cp -r "$root/samples/package/." "$dir/"
  cp "$builds/$arch/program/Setup.exe" "$dir/"
  cp "$builds/x86_64/program/Setup.exe" "$dir/Win10-64/SETUP64.EXE"
  cp "$builds/i686/program/Setup.exe" "$dir/Win10-32/Setup.exe"
}
