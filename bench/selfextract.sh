#!/usr/bin/env bash
# Archive benchmark: builds a payload of about 100 MB in 2000 files, packs it with the program's
# archive writer, with gzip -6 and with pigz -6 (the parallel gzip, at the program's thread count),
# extracts it with the program's reader and with gzip -d, and prints the ratios; then times the
# start-up recognition on a 300 MB package.
# The program's side runs bench/sefx_tool.exe (CSelfExtractor) under Wine.
#   bench/selfextract.sh            (data and prefix go to build/<arch>/bench-selfextract)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$root/scripts/test-arch.sh")
"$root/scripts/build.sh" "$arch" bench >/dev/null
build=${BUILD_ROOT:-$root/build}/$arch
work=$build/bench-selfextract
tool=$build/bench/sefx_tool.exe
mkdir -p "$work"

# pigz is Debian's parallel gzip: the yardstick for a packer that uses several cores.
if ! command -v pigz >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends pigz >/dev/null ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends pigz >/dev/null; }
  fi
  command -v pigz >/dev/null || { echo "pigz is missing (Debian: apt-get install pigz)" >&2; exit 1; }
fi

# A prefix of the bench's own, like the tests' (64-bit, Windows 10), and one wineserver for the run.
WINE_ROOT=$work/wine
. "$root/scripts/wine-env.sh"
trap wine_stop_all EXIT
wine_prefix_start win64-win10 >/dev/null 2>&1
export WINEPREFIX; WINEPREFIX=$(wine_prefix_path win64-win10)
winpath() { echo "Z:${1//\//\\}"; }
tool_run() { "$root/scripts/wine-run" "$tool" "$@" </dev/null; }
# The program's thread count: the cores, at most its worker limit (SFX_MAX_WORKERS).
max_workers=$(sed -n 's/^const DWORD SFX_MAX_WORKERS = \([0-9]*\);.*/\1/p' "$root/app/archive/SelfExtractCodes.h")
threads=$(nproc); [ "$threads" -gt "${max_workers:-4}" ] && threads=${max_workers:-4}
value() { sed -n "s/^$1=//p" | tr -d '\r'; }
now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# make_payload DIR MB FILES SEED: deterministic files in nested folders; by bytes about 45% text
# (compresses well), 30% binary-like (runs and noise), 25% random; a few files are empty.
make_payload() {
  python3 - "$@" <<'PY'
import os, random, sys
out, total_mb, nfiles, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rnd.randint(2, 10)))
         for _ in range(3000)] + ['HDAUDIO\\FUNC_01&VEN_7E2D&DEV_5045', '[Strings]', '%DiskId%',
                                  'CopyFiles', 'AddReg', 'HKR,,', '0x00010001']
corpus = ' '.join(rnd.choice(words) + ('\r\n' if rnd.random() < 0.1 else '') for _ in range(700000)).encode()
sizes = [int(rnd.lognormvariate(0, 1.6) * 1000) for _ in range(nfiles)]
scale = total_mb * 1024 * 1024 / sum(sizes)
sizes = [int(s * scale) for s in sizes]
for i in (7, 700, 1400):
    sizes[i % nfiles] = 0
def text(n):
    parts, have = [], 0
    while have < n:
        at = rnd.randrange(len(corpus) - 65536); k = rnd.randint(256, 65536)
        parts.append(corpus[at:at + k]); have += k
    return b''.join(parts)[:n]
def binary(n):
    parts, have = [], 0
    while have < n:
        k = rnd.randint(16, 4096)
        parts.append(bytes(k) if rnd.random() < 0.5 else rnd.randbytes(k // 4) * 4); have += k
    return b''.join(parts)[:n]
for i, n in enumerate(sizes):
    folder = os.path.join(out, 'pkg%02d' % (i % 20), 'sub%d' % (i % 3), *(['deep'] if i % 7 == 0 else []))
    os.makedirs(folder, exist_ok=True)
    kind = rnd.random()
    data = text(n) if kind < 0.45 else binary(n) if kind < 0.75 else rnd.randbytes(n)
    ext = '.inf' if kind < 0.45 else '.dll' if kind < 0.75 else '.cab'
    with open(os.path.join(folder, 'file%04d%s' % (i, ext)), 'wb') as f:
        f.write(data)
PY
}

payload=$work/payload
if [ ! -f "$payload.done" ]; then
  rm -rf "$payload"; make_payload "$payload" 100 2000 20241214; touch "$payload.done"
fi
files=$(find "$payload" -type f | wc -l)
bytes=$(du -sb "$payload" | cut -f1)
echo "payload: $files files, $((bytes / 1048576)) MB"
sync

# Each side packs and extracts the same payload; on a shared machine the best of a few rounds is
# the one that says what the code costs (BENCH_ROUNDS, default 3).
rounds=${BENCH_ROUNDS:-3}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
ours_pack=; gzip_pack=; pigz_pack=; ours_extract=; gzip_extract=
for round in $(seq "$rounds"); do
  # Pack: the program's writer (under Wine, process start included) and tar | gzip -6.
  rm -f "$work/package.exe" "$work/payload.tar.gz"
  sync
  t0=$(now); out=$(tool_run pack "$(winpath "$payload")" "$(winpath "$work/package.exe")"); t1=$(now)
  [ "$(echo "$out" | value result)" = 1002 ] || { echo "pack failed: $out" >&2; exit 1; }
  took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  if [ -z "$ours_pack" ] || [ "$(best "$ours_pack" "$took")" != "$ours_pack" ]; then
    pack_split="list $(echo "$out" | value list_ms) ms, add $(echo "$out" | value add_ms) ms, write $(echo "$out" | value create_ms) ms"
  fi
  ours_pack=$(best "$ours_pack" "$took")
  t0=$(now); tar -cf - -C "$payload" . | gzip -6 >"$work/payload.tar.gz"; t1=$(now)
  gzip_pack=$(best "$gzip_pack" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  rm -f "$work/payload.pigz.tar.gz"
  t0=$(now); tar -cf - -C "$payload" . | pigz -6 -p "$threads" >"$work/payload.pigz.tar.gz"; t1=$(now)
  pigz_pack=$(best "$pigz_pack" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")

  # Extract: the program's reader and gzip -d | tar, each into a fresh folder.
  rm -rf "$work/out-ours" "$work/out-gzip"; mkdir -p "$work/out-gzip"
  sync
  t0=$(now); out=$(tool_run extract "$(winpath "$work/package.exe")" "$(winpath "$work/out-ours")"); t1=$(now)
  [ "$(echo "$out" | value result)" = 1002 ] || { echo "extract failed: $out" >&2; exit 1; }
  ours_extract=$(best "$ours_extract" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  t0=$(now); gzip -dc "$work/payload.tar.gz" | tar -xf - -C "$work/out-gzip"; t1=$(now)
  gzip_extract=$(best "$gzip_extract" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  diff -r "$payload" "$work/out-ours" >/dev/null || { echo "extracted tree differs from the payload" >&2; exit 1; }
done

program_size=$(stat -c %s "$tool")
package_size=$(stat -c %s "$work/package.exe")
gzip_size=$(stat -c %s "$work/payload.tar.gz")
printf '\nbest of %d rounds (Wine process start included on the program side)\n' "$rounds"
printf '%-28s %10s %10s %8s\n' "" "program" "gzip" "ratio"
printf '%-28s %9.2fs %9.2fs %8s   (aim: <= 1.00)\n' "pack" "$ours_pack" "$gzip_pack" "$(ratio "$ours_pack" "$gzip_pack")"
printf '%-28s %9.2fs %9.2fs %8s   (aim: <= 1.20; pigz -p %d)\n' "pack against pigz" "$ours_pack" "$pigz_pack" \
  "$(ratio "$ours_pack" "$pigz_pack")" "$threads"
printf '%-28s %9.2fs %9.2fs %8s   (aim: <= 1.20)\n' "extract" "$ours_extract" "$gzip_extract" "$(ratio "$ours_extract" "$gzip_extract")"
printf '%-28s %9dM %9dM %8s\n' "archive size (no program)" $(((package_size - program_size) / 1048576)) \
  $((gzip_size / 1048576)) "$(ratio $((package_size - program_size)) "$gzip_size")"
# Where the program's packing time goes, and the floors this system sets: the files read on the
# program's thread count, and the same files compressed from memory.
floors=$(tool_run read "$(winpath "$payload")")
printf '\npack, best round: %s; floors: reading the files %s ms, compressing them from memory %s ms (%d threads)\n' \
  "$pack_split" "$(echo "$floors" | value read_ms)" "$(echo "$floors" | value deflate_ms)" "$threads"

# Start-up recognition on a 300 MB package: the bounded tail against reading the whole file.
big=$work/package300.exe
if [ ! -f "$big" ]; then
  extra=$work/payload300
  rm -rf "$extra"; mkdir -p "$extra"
  cp -r "$payload" "$extra/base"
  # Random data stores at about its own size: add what the package lacks to reach 300 MB.
  need=$(( (300 * 1048576 - package_size + 10485759) / 10485760 ))
  python3 -c "
import random, sys
rnd = random.Random(300)
for i in range(int(sys.argv[2])):
    open(sys.argv[1] + '/random%02d.bin' % i, 'wb').write(rnd.randbytes(10 * 1024 * 1024))" "$extra" "$need"
  out=$(tool_run pack "$(winpath "$extra")" "$(winpath "$big")")
  [ "$(echo "$out" | value result)" = 1002 ] || { echo "pack of the 300 MB package failed: $out" >&2; exit 1; }
  rm -rf "$extra"
fi
echo
for pkg in "$work/package.exe" "$big"; do
  size=$(( $(stat -c %s "$pkg") / 1048576 ))
  tail=$(tool_run recognise "$(winpath "$pkg")")
  whole=$(tool_run recognise-whole "$(winpath "$pkg")")
  printf 'recognition, %4d MB package: bounded tail %s ms (peak %s KB, found %s, distance %s); whole file %s ms (peak %s KB, found %s)\n' \
    "$size" "$(echo "$tail" | value ms)" "$(echo "$tail" | value peak_working_set_kb)" \
    "$(echo "$tail" | value has_archive)" "$(echo "$tail" | value trailer_distance)" \
    "$(echo "$whole" | value ms)" "$(echo "$whole" | value peak_working_set_kb)" "$(echo "$whole" | value has_archive)"
done
rm -rf "$work/out-ours" "$work/out-gzip" "$work/payload.pigz.tar.gz"
