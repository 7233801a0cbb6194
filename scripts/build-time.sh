# Sourced by the run scripts: timed_build runs scripts/build.sh with the same arguments and adds
# up the CPU time of its compiles and links; build_time_report prints the sum.
BUILD_CPU_USER=0 BUILD_CPU_SYS=0 BUILD_WALL=0

timed_build() {
  local times rc=0 u s w TIMEFORMAT='%U %S %R'
  times=$(mktemp)
  # The time goes to its own file; the build's own errors still reach the terminal.
  { time "$(dirname "${BASH_SOURCE[0]}")/build.sh" "$@" 2>&3; } 3>&2 2>"$times" || rc=$?
  read -r u s w <"$times" || true
  rm -f "$times"
  BUILD_CPU_USER=$(awk -v a="$BUILD_CPU_USER" -v b="${u:-0}" 'BEGIN { print a + b }')
  BUILD_CPU_SYS=$(awk -v a="$BUILD_CPU_SYS" -v b="${s:-0}" 'BEGIN { print a + b }')
  BUILD_WALL=$(awk -v a="$BUILD_WALL" -v b="${w:-0}" 'BEGIN { print a + b }')
  return $rc
}

build_time_report() {
  awk -v u="$BUILD_CPU_USER" -v s="$BUILD_CPU_SYS" -v w="$BUILD_WALL" 'BEGIN {
    printf "build: %.1f CPU-minutes (user %.0f s, sys %.0f s) in %.1f minutes\n", (u + s) / 60, u, s, w / 60 }'
}
