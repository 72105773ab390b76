#!/usr/bin/env bash
# Extraction of a bank of stored files against `cp -r` of the same files,
# both from the page cache to the same file system, timed with hyperfine in
# the same run (alternating), and the ratio of the mean times.
#
#   bench/bank_extract_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
shift
runs=10
mib=512
count=400
dir="${TMPDIR:-/tmp}/bank_extract_bench"
while getopts "n:s:f:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib $count" ]; then
  echo "creating $count files, $mib MiB in all, in $dir/src ..."
  rm -rf src bank.bin
  # Sizes from 1 KiB up, skewed to small files as in a game; folders of 20.
  python3 - "$mib" "$count" <<'PY'
import os, random, sys
mib, count = int(sys.argv[1]), int(sys.argv[2])
random.seed(1)
weights = [random.paretovariate(0.9) for _ in range(count)]
total = mib << 20
sizes = [max(1024, int(total * w / sum(weights))) for w in weights]
block = os.urandom(1 << 20)
for i, size in enumerate(sizes):
    d = os.path.join("src", "folder%02d" % (i // 20))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%04d.dat" % i), "wb") as f:
        while size > 0:
            n = min(size, len(block))
            f.write(block[:n])
            size -= n
PY
  "$SK" bank pack src bank.bin
  echo "$mib $count" >stamp
fi
cat bank.bin >/dev/null
find src -type f -exec cat {} + >/dev/null

json=$(mktemp)
trap 'rm -f "$json" "$json".*; rm -rf "$dir/dst"' EXIT
# One run of each per round, the order swapped every round; before each run
# the previous copy is removed and written back (sync), so neither command
# pays for the other's writeback.
cmds=("cp -r '$dir/src' '$dir/dst'" "'$SK' bank extract '$dir/bank.bin' '$dir/dst'")
for ((i = 0; i < runs; i++)); do
  if ((i % 2)); then order=(1 0); else order=(0 1); fi
  hyperfine --style none --runs 1 --prepare "rm -rf '$dir/dst'; sync" --export-json "$json.$i" \
    "${cmds[${order[0]}]}" "${cmds[${order[1]}]}" >/dev/null
done
python3 - "$json" "$runs" "$mib" <<'PY'
import json, statistics, sys
base, runs, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cp, ex = [], []
for i in range(runs):
    for r in json.load(open("%s.%d" % (base, i)))["results"]:
        (cp if r["command"].startswith("cp ") else ex).append(r["mean"])
c, e = statistics.median(cp), statistics.median(ex)
print("median of %d runs each (hyperfine, alternating), %d MiB in files" % (runs, mib))
print("cp -r                  %.3f s  %.2f GB/s" % (c, mib * 1048576 / c / 1e9))
print("setupkit bank extract  %.3f s  %.2f GB/s" % (e, mib * 1048576 / e / 1e9))
print("ratio (cp time / extract time): %.2f" % (c / e))
PY
