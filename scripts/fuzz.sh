#!/usr/bin/env bash
# Runs fuzz targets for a while each, several at once, and reports what each
# found. Builds the fuzz preset (clang, libFuzzer, ASan, UBSan that stops on
# the first error) and a native setupkit for the seeds first.
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]
#   (default: 300 seconds, 4 at once, every target; TARGET is e.g. reg_store)
# Findings stay in build/fuzz-runs/TARGET/ (crash-*, leak-*, timeout-*; a
# run counts those it wrote),
# the output in build/fuzz-runs/TARGET.log; the corpus grows in
# build/fuzz-runs/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=300 parallel=4
while getopts "t:j:" o; do
  case $o in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$parallel" >/dev/null
if [ ! -x build/native/Tools/setupkit/setupkit ]; then
  cmake --preset native >/dev/null && cmake --build --preset native -j "$parallel" --target setupkit >/dev/null
fi
runs=build/fuzz-runs
seeds=$runs/seeds
bash fuzz/make-all-seeds.sh build/native/Tools/setupkit/setupkit "$seeds" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" _fuzzer.cpp)"); done
fi
# The corpus of a target where it is not named after it (as fuzz/CMakeLists.txt).
corpus_of() { case $1 in paramfile_*) echo config ;; *) echo "$1" ;; esac; }
run() {
  local t=$1 corpus
  corpus=$(corpus_of "$t")
  mkdir -p "$runs/$t" "$runs/corpus/$t"
  touch "$runs/$t.start"
  local start=$SECONDS
  build/fuzz/fuzz/${t}_fuzzer -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$runs/$t/" "$runs/corpus/$t" "$seeds/$corpus" >"$runs/$t.log" 2>&1 || true
  local found
  found=$(find "$runs/$t" -type f -newer "$runs/$t.start" | wc -l)
  echo "$t: $((SECONDS - start)) s, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$runs/$t.log" | grep -o '[0-9]*$' || echo '?') runs, $found finding(s)"
}
# Targets that keep a private machine (registry store) write it durably: on
# a memory file system that costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export -f run corpus_of
export runs seeds seconds
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run {}'
