#!/usr/bin/env bash
# Building an installer package (`setupkit package build`, the game files
# appended to the program in banks, with their CRC list) against `cp -r` of
# the same files (with and without `sync`), and with `--gzip` against
# `tar | gzip -9`, timed with
# hyperfine in the same run (alternating); the ratios of the median times.
#
#   bench/package_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd)
SK=$(realpath "$1")
shift
source "$(dirname "$0")/timing.sh"
runs=5
mib=512
count=300
dir="${TMPDIR:-/tmp}/package_bench"
while getopts "n:s:f:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
mkdir -p "$dir"
cd "$dir"
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib $count" ]; then
  echo "creating $count files, $mib MiB in all, in $dir/game ..."
  rm -rf game
  python3 "$bench/make_game_files.py" game "$mib" "$count" --per-folder 30 --mixed
  echo "$mib $count" >stamp
fi
# D:: copies the whole package; the builder adds the total size.
printf 'A:Bench\r\nD::\r\n' > setup.dat
printf 'LANGUAGE,English\r\n' > Setup.csv
cp /bin/true setup
bytes=$((mib << 20))
build="'$SK' package build --program setup --script setup.dat --texts Setup.csv"
trap 'rm -rf "$dir/copy" "$dir/pkg" "$dir/game.tgz"' EXIT
compare_times "$runs" "rm -rf copy pkg game.tgz; sync" "$bytes" "cp -r" "cp -r game copy" \
  "package build" "$build game pkg"
# The package is flushed to the device before it replaces its target: the
# fair reference flushes too.
compare_times "$runs" "rm -rf copy pkg game.tgz; sync" "$bytes" "cp -r + sync" "cp -r game copy && sync" \
  "package build" "$build game pkg"
compare_times "$runs" "rm -rf copy pkg game.tgz; sync" "$bytes" "tar | gzip -9" "tar -cf - game | gzip -9 > game.tgz" \
  "package build --gzip" "$build --gzip game pkg"
