#!/usr/bin/env bash
# Building an installer package (`setupkit package build`, the game files
# appended to the program in banks, with their CRC list) against `cp -r` of
# the same files (with and without `sync`), and with `--gzip` against
# `tar | gzip -9`, timed with
# hyperfine in the same run (alternating); the ratios of the median times.
#
#   bench/package_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]
set -euo pipefail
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
  python3 - "$mib" "$count" <<'PY'
import os, random, sys
mib, count = int(sys.argv[1]), int(sys.argv[2])
random.seed(1)
weights = [random.paretovariate(0.9) for _ in range(count)]
total = mib << 20
sizes = [min(max(1024, int(total * w / sum(weights))), 1 << 30) for w in weights]
# Half random, half text: game data compresses a little.
block = os.urandom(1 << 19) + b"".join(b"%d bank entry install patch\n" % i for i in range(20000))[: 1 << 19]
for i, size in enumerate(sizes):
    folder = os.path.join("game", "dir%02d" % (i % 10))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%04d.dat" % i), "wb") as f:
        while size > 0:
            n = min(size, len(block))
            f.write(block[:n])
            size -= n
PY
  echo "$mib $count" >stamp
fi
printf 'A:Bench\r\nL:1\r\n' > setup.dat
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
