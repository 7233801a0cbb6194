#!/bin/sh
# set-load-config-directory.sh PROGRAM SYMBOLS NM
# Points PROGRAM's load-configuration directory at its record "_load_config_used" (program/
# LoadConfig.cpp), whose address SYMBOLS (the program before stripping, or its debug file) names:
# the linker leaves the directory empty. The directory's size is the record's for a 64-bit image and
# 64 for a 32-bit one, the size the 32-bit loaders of older Windows versions insist on.
set -eu
program=$1
symbols=$2
nm=$3
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
le32() {
  printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}
pe=$(u32 "$program" 60)
optional=$((pe + 24))
case $(u16 "$program" $optional) in
  267) base=$(u32 "$program" $((optional + 28))); directories=$((optional + 96)); size=64 ;;
  523) base=$(($(u32 "$program" $((optional + 28))) * 4294967296 + $(u32 "$program" $((optional + 24)))))
       directories=$((optional + 112)); size=112 ;;
  *) echo "$program: no PE32 or PE32+ image" >&2; exit 1 ;;
esac
address=$("$nm" "$symbols" | sed -n 's/^\([0-9a-fA-F]*\) [RrDd] _*load_config_used$/\1/p')
if [ -z "$address" ]; then
  echo "$program: no _load_config_used in $symbols" >&2
  exit 1
fi
rva=$((0x$address - base))
# The directory's entry 10: its address, then its size.
printf "$(le32 $rva)$(le32 $size)" | dd of="$program" bs=1 seek=$((directories + 80)) conv=notrunc status=none
