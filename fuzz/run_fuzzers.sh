#!/bin/sh
# Runs the fuzz targets of a fuzz build (make fuzz) one after the other, each for a set time, and
# prints executions, executions a second, crashes and whether leak detection stayed on per target.
# Inputs go up to FUZZ_MAX_LEN bytes (1 MiB unless set). New inputs that add coverage and every crashing input
# stay in <build>/fuzz-work/; a crashing input belongs in fuzz/regressions/<target>/ once its fault
# is mended.
#   sh fuzz/run_fuzzers.sh <fuzz build directory> <seconds> [target ...]
set -u
[ $# -ge 2 ] || { echo "usage: $0 <fuzz build directory> <seconds> [target ...]" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
source=$(cd "$(dirname "$0")" && pwd)
targets="$*"
if [ -z "$targets" ]; then
  for program in "$build"/fuzz/*_fuzzer; do
    [ -x "$program" ] && targets="$targets $(basename "$program" _fuzzer)"
  done
fi
[ -n "$targets" ] || { echo "no fuzz targets in $build/fuzz: configure with clang++ and -DDRAVELON_FUZZ=ON" >&2; exit 2; }

work=$build/fuzz-work
mkdir -p "$work" || exit 2
# The scratch boards go to memory when there is a tmpfs: every step of a target writes files.
scratch_parent=${FUZZ_TMPDIR:-/dev/shm}
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent=$work
scratch=$(mktemp -d "$scratch_parent/dravelon-fuzz.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
status=0
for target in $targets; do
  mkdir -p "$work/corpus/$target" "$work/crashes/$target"
  # The targets work in a scratch directory of their own: every path handed to them is absolute.
  inputs="$work/corpus/$target"
  for kept in "$source/corpus/$target" "$source/regressions/$target"; do
    [ -d "$kept" ] && inputs="$inputs $kept"
  done
  log=$work/$target.log
  # shellcheck disable=SC2086
  TMPDIR=$scratch "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-1048576}" \
    -timeout=20 -rss_limit_mb=4096 -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$work/crashes/$target/" \
    $inputs >"$log" 2>&1
  rc=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  crashes=$(find "$work/crashes/$target" -type f | wc -l)
  # libFuzzer turns leak detection off by itself when runs keep more memory than they free.
  leaks=on
  grep -q 'disabled leak detection' "$log" && leaks=OFF
  printf '%-18s %12s executions %8s/s  %3d crashing input(s)  leak detection %s  log %s\n' "$target" \
    "${executions:-?}" "${per_second:-?}" "$crashes" "$leaks" "$log"
  [ "$leaks" = on ] || status=1
  [ "$rc" -eq 0 ] && [ "$crashes" -eq 0 ] || status=1
done
exit $status
