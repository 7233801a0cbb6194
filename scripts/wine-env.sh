# Sourced by the run scripts: throwaway Wine prefixes inside the build tree, one persistent
# wineserver for the run, and an Xvfb display. Touches only prefixes and processes it created.

export WINEDEBUG=-all
WINE_RUN=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-run
export WINEDLLOVERRIDES="mscoree,mshtml="

# wine_prefix_path NAME -> build/wine/NAME; NAME is "<win32|win64>-<version>", e.g. win64-win10.
wine_prefix_path() { echo "$WINE_ROOT/$1"; }

# The files of Wine's own libraries, programs and locale data in a prefix: nothing writes into them
# in place (a test that puts a stand-in over one renames it there, testbed/FileStandIn.h), so
# the prefixes share them with the fresh one.
WINE_SHARED_FILES=(-iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.nls'
  -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.msstyles'
  -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.tsp' -o -iname '*.dll16' -o -iname '*.exe16')

# wine_prefix_clone FROM TO: a copy of the fresh prefix FROM whose files of Wine's below drive_c\windows
# are hard links to FROM's; every other file (the registry files, which the server rewrites, the
# profile files, what a test may write into) is a copy of its own, a reflink where the file system
# has them.
wine_prefix_clone() {
  local from=$1 to=$2 file
  cp -al "$from" "$to"
  (cd "$to" && find . -type f ! \( -path './drive_c/windows/*' \( "${WINE_SHARED_FILES[@]}" \) \) -print0) |
    while IFS= read -r -d '' file; do
      cp -p --reflink=auto --remove-destination "$from/$file" "$to/$file"
    done
}

# wine_shared_files_check: fails, naming them, when files the prefixes share with a fresh prefix were
# written into since it was booted (a write into one reaches every prefix of its bitness: remove
# the prefixes then, and put the file in place by a rename).
wine_shared_files_check() {
  local fresh written
  written=$(for fresh in "$WINE_ROOT"/.fresh-*/; do
    [ -f "$fresh.ready" ] && find "$fresh" -type f -links +1 -newer "$fresh.ready" -printf "  $fresh%P\n"
  done)
  [ -z "$written" ] && return 0
  echo "wine-env: files the prefixes share were written into in place (remove $WINE_ROOT):" >&2
  echo "$written" >&2
  return 1
}

# wine_prefix_ensure NAME: creates (once per build tree) a prefix of that bitness and Windows version.
# A suffix after a point ("win64-win10.solo") names a private prefix of the same kind, for tests
# that must not see the processes of other tests. Every prefix of one bitness starts as a copy of
# one freshly booted prefix (".fresh-<bitness>", booted once), which takes seconds where booting
# takes a minute of processor time; then it gets its Windows version.
wine_prefix_ensure() {
  local name=$1 arch=${1%%-*} ver=${1#*-} dir fresh
  ver=${ver%%.*}
  dir=$(wine_prefix_path "$name")
  [ -f "$dir/.ready" ] && return 0
  rm -rf "$dir"; mkdir -p "$WINE_ROOT"
  fresh=$(wine_prefix_path ".fresh-$arch")
  # Prefixes made side by side boot the fresh one once: the first takes the lock and boots it.
  (
    flock 9
    if [ ! -f "$fresh/.ready" ]; then
      rm -rf "$fresh"
      echo "wine-env: booting a fresh $arch prefix" >&2
      WINEPREFIX="$fresh" WINEARCH="$arch" "$WINE_RUN" wineboot -i >/dev/null 2>&1 || true
      WINEPREFIX="$fresh" wineserver -w
      [ -f "$fresh/system.reg" ] && touch "$fresh/.ready"
    fi
  ) 9>"$WINE_ROOT/.fresh-$arch.lock"
  [ -f "$fresh/.ready" ] || { echo "wine-env: no fresh $arch prefix could be booted" >&2; return 1; }
  echo "wine-env: creating prefix $name" >&2
  wine_prefix_clone "$fresh" "$dir"
  rm -f "$dir/.ready"
  # Its server stays on for the session that wine_prefix_start begins: Wine's background programs
  # then start once for both (a start costs some seconds of processor time), and the server writes
  # the settings to the prefix when it is stopped.
  WINEPREFIX="$dir" wineserver -p
  WINEPREFIX="$dir" "$WINE_RUN" winecfg -v "$ver" </dev/null >/dev/null 2>&1 || true
  # A suffix ".build<N>" ("win64-win10.build16299") gives the prefix that Windows build number.
  case $name in
    *.build[0-9]*)
      WINEPREFIX="$dir" "$WINE_RUN" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' \
        /v CurrentBuildNumber /t REG_SZ /d "${name##*.build}" /f </dev/null >/dev/null 2>&1 || true ;;
  esac
  [ -f "$dir/system.reg" ] || { echo "wine-env: prefix $name was not created" >&2; return 1; }
  touch "$dir/.ready"
}

# Starts an Xvfb display of our own for window tests; its name goes to WINE_NEW_DISPLAY.
WINE_XVFB_PIDS=()
wine_display_new() {
  local fdfile; fdfile=$(mktemp)
  Xvfb -displayfd 9 -nolisten tcp -screen 0 1280x1024x24 9>"$fdfile" >/dev/null 2>&1 &
  WINE_XVFB_PIDS+=($!)
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  WINE_NEW_DISPLAY=":$(tr -d '\n' <"$fdfile")"
  rm -f "$fdfile"
}

# The session's display.
wine_display_start() {
  wine_display_new
  export DISPLAY=$WINE_NEW_DISPLAY
}

# Stops every wineserver of the prefixes under WINE_ROOT, and our Xvfb displays.
wine_stop_all() {
  local d pid
  for d in "$WINE_ROOT"/*/; do
    [ -d "$d" ] && WINEPREFIX="${d%/}" wineserver -k >/dev/null 2>&1 || true
  done
  for pid in "${WINE_XVFB_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
}

# wine_prefix_start NAME: ensures the prefix and gives it a persistent wineserver. The first program
# of a session starts Wine's own background processes (services, explorer), which keep the
# standard handles they inherit: they are started here, detached from any test's pipes.
wine_prefix_start() {
  local dir; dir=$(wine_prefix_path "$1")
  # Its programs use the display it was started on (scripts/wine-run reads it from here), from the
  # first, which may be the making of the prefix.
  mkdir -p "$WINE_ROOT/displays"
  echo "${DISPLAY:-}" >"$WINE_ROOT/displays/$1"
  wine_prefix_ensure "$1"
  # A server left running (by an interrupted run, say) refuses a second one: use it.
  WINEPREFIX="$dir" wineserver -p || true
  WINEPREFIX="$dir" "$WINE_RUN" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  # Wine's desktop process ends a few seconds after its last user and is started again by the next
  # program that needs it, inheriting that program's handles. A keeper started here holds the
  # desktop for the whole run (WINE_DESKTOP_KEEPER: a program that does, see testbed/).
  if [ -n "${WINE_DESKTOP_KEEPER:-}" ] && [ -f "$WINE_DESKTOP_KEEPER" ]; then
    WINEPREFIX="$dir" "$WINE_RUN" "$WINE_DESKTOP_KEEPER" </dev/null >/dev/null 2>&1 &
  fi
}

# wine_start_session NAME: a display, and NAME as the run's default prefix.
wine_start_session() {
  wine_display_start
  wine_prefix_start "$1"
  export WINEPREFIX; WINEPREFIX=$(wine_prefix_path "$1")
}

# wine_prefix_copies N: N-1 prefixes of the session prefix's kind beside it (".copy1" ...), each
# started on a display of its own in the background (their processes go to WINE_START_PIDS), for
# tests that run side by side, one at a time in each. Writes the CTest resource list that hands them
# out ($WINE_ROOT/prefix-copies.json: "copy0" is the session's prefix; scripts/wine-run starts a
# test in the one it was given).
WINE_START_PIDS=()
wine_prefix_copies() {
  local n=$1 name=${WINEPREFIX##*/} i ids='{"id":"copy0","slots":1}'
  for ((i = 1; i < n; i++)); do
    wine_display_new
    DISPLAY=$WINE_NEW_DISPLAY wine_prefix_start "$name.copy$i" & WINE_START_PIDS+=($!)
    ids+=",{\"id\":\"copy$i\",\"slots\":1}"
  done
  echo "{\"version\":{\"major\":1,\"minor\":0},\"local\":[{\"wineprefix\":[$ids]}]}" \
    >"$WINE_ROOT/prefix-copies.json"
}

# wine_newdev_standin DLL ARCH: for the program runs of the session's prefix that remove a device
# (the main job's round trip): the test bed's stand-in device-install library (testbed/newdev/,
# target testprogram_StandInNewDev; never packed) over the NEWDEV.DLL of the system folder that a
# program of ARCH (i686 or x86_64) loads in the 64-bit prefix, and "newdev=n" in WINEDLLOVERRIDES
# (children keep it). Wine's own DiUninstallDevice ends the process. Call it only around such runs;
# wine_newdev_standin_end puts the prefix's own file back and takes the override away again. The
# prefix's file is moved aside, never written over: it may be shared with other prefixes.
wine_newdev_standin() {
  local folder=system32
  [ "$2" = i686 ] && folder=syswow64
  WINE_NEWDEV_PATH=$WINEPREFIX/drive_c/windows/$folder/newdev.dll
  WINE_NEWDEV_SAVED=$WINEPREFIX/newdev.dll.own
  [ -f "$WINE_NEWDEV_SAVED" ] || mv "$WINE_NEWDEV_PATH" "$WINE_NEWDEV_SAVED"
  rm -f "$WINE_NEWDEV_PATH"
  cp "$1" "$WINE_NEWDEV_PATH"
  WINE_DLLOVERRIDES_BEFORE_NEWDEV=$WINEDLLOVERRIDES
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;newdev=n"
}
wine_newdev_standin_end() {
  if [ -n "${WINE_NEWDEV_SAVED:-}" ] && [ -f "$WINE_NEWDEV_SAVED" ]; then
    mv -f "$WINE_NEWDEV_SAVED" "$WINE_NEWDEV_PATH"
  fi
  export WINEDLLOVERRIDES="${WINE_DLLOVERRIDES_BEFORE_NEWDEV:-mscoree,mshtml=}"
}
