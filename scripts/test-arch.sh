#!/bin/sh
# Prints the architecture whose build runs the whole test suite: i686 (the product, under WOW64)
# where this machine runs 32-bit code natively, else x86_64 (some kernels run no 32-bit code at
# all; there the WOW64 lane runs a part of the i686 build's tests under emulation).
#   FORCE_WOW64_LANE=1: answer x86_64 on any machine, to run as one that runs no 32-bit code.
#   scripts/test-arch.sh --native: the machine's own answer, whatever FORCE_WOW64_LANE says.
if [ "${1:-}" != --native ] && [ "${FORCE_WOW64_LANE:-0}" = 1 ]; then echo x86_64; exit 0; fi
probe='/usr/lib/wine/wine --version >/dev/null 2>&1'
# A binfmt_misc handler for i386 programs (an emulator) would answer for the kernel: then probe
# in a binfmt_misc instance of our own, which has none (Linux 6.7 and later); where there is no
# such instance the answer cannot be told from an emulated one, and emulation is no native run.
binfmt=/proc/sys/fs/binfmt_misc
i386_handler=no
if [ -f "$binfmt/status" ] && [ "$(cat "$binfmt/status")" = enabled ]; then
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register|status) continue ;; esac
    # enabled, magic "\x7fELF" 32-bit little-endian ... e_machine 3 (i386) at bytes 18-19
    if head -n1 "$entry" 2>/dev/null | grep -qx enabled &&
       grep -Eq '^magic 7f454c460101.{24}0300' "$entry" 2>/dev/null; then
      i386_handler=yes
    fi
  done
fi
if [ $i386_handler = no ]; then
  if sh -c "$probe"; then echo i686; else echo x86_64; fi
elif unshare --user --map-root-user --mount sh -c \
       "mount -t binfmt_misc binfmt_misc $binfmt && $probe" 2>/dev/null; then
  echo i686
else
  echo x86_64
fi
