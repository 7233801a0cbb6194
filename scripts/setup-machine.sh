#!/usr/bin/env bash
# Installs what building and running under Wine needs, skipping what is already there.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "setup-machine: run as root" >&2; exit 1; }
need=()
pkgs=(cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev googletest
      wine wine32:i386 wine64 xvfb xauth ccache gcab openssl osslsigncode)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
install_missing() {
  if [ ${#need[@]} -gt 0 ]; then
    echo "setup-machine: installing ${need[*]}"
    [ -n "${updated:-}" ] || { apt-get update -qq; updated=1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
    need=()
  fi
}
install_missing
# Where the kernel runs no 32-bit code, the WOW64 lane runs the 32-bit Wine loader under qemu-i386.
if [ "$("$(dirname "$0")/test-arch.sh")" != i686 ]; then
  dpkg-query -W -f='${Status}' qemu-user 2>/dev/null | grep -q 'install ok installed' || need+=(qemu-user)
  install_missing
fi
