#!/usr/bin/env bash
# Adding many files as resources to a program (`setupkit res add`) against
# `cp -r` of the same files, timed with hyperfine in the same run
# (alternating), and the ratio of the median times.
#
#   bench/res_add_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-p PROGRAM] [-d WORKDIR]
# PROGRAM: a PE or ELF program to add to (default: a copy of /bin/true).
set -euo pipefail
SK=$(realpath "$1")
shift
runs=5
mib=1024
count=400
program=/bin/true
dir="${TMPDIR:-/tmp}/res_add_bench"
while getopts "n:s:f:p:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  p) program=$(realpath "$OPTARG") ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-p PROGRAM] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib $count" ]; then
  echo "creating $count files, $mib MiB in all, in $dir/src ..."
  rm -rf src
  python3 - "$mib" "$count" <<'PY'
import os, random, sys
mib, count = int(sys.argv[1]), int(sys.argv[2])
random.seed(1)
weights = [random.paretovariate(0.9) for _ in range(count)]
total = mib << 20
# No single resource above 2 GiB; sizes skewed to small files as in a game.
sizes = [min(max(1024, int(total * w / sum(weights))), 1 << 30) for w in weights]
block = os.urandom(1 << 20)
os.makedirs("src", exist_ok=True)
for i, size in enumerate(sizes):
    with open(os.path.join("src", "file%04d.dat" % i), "wb") as f:
        while size > 0:
            n = min(size, len(block))
            f.write(block[:n])
            size -= n
PY
  echo "$mib $count" >stamp
fi
find src -type f -exec cat {} + >/dev/null
args=$(cd src && for f in *; do printf "'%s=%s/src/%s' " "$f" "$dir" "$f"; done)

json=$(mktemp)
trap 'rm -f "$json" "$json".*; rm -rf "$dir/dst" "$dir/prog"' EXIT
cmds=("cp -r '$dir/src' '$dir/dst'" "'$SK' res add '$dir/prog' $args")
for ((i = 0; i < runs; i++)); do
  if ((i % 2)); then order=(1 0); else order=(0 1); fi
  hyperfine --style none --runs 1 --prepare "rm -rf '$dir/dst' '$dir/prog'; cp '$program' '$dir/prog'; sync" \
    --export-json "$json.$i" "${cmds[${order[0]}]}" "${cmds[${order[1]}]}" >/dev/null
done
python3 - "$json" "$runs" "$mib" <<'PY'
import json, statistics, sys
base, runs, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cp, add = [], []
for i in range(runs):
    for r in json.load(open("%s.%d" % (base, i)))["results"]:
        (cp if r["command"].startswith("cp ") else add).append(r["mean"])
c, a = statistics.median(cp), statistics.median(add)
print("median of %d runs each (hyperfine, alternating), %d MiB in files" % (runs, mib))
print("cp -r             %.3f s  %.2f GB/s" % (c, mib * 1048576 / c / 1e9))
print("setupkit res add  %.3f s  %.2f GB/s" % (a, mib * 1048576 / a / 1e9))
print("ratio (cp time / res add time): %.2f (goal: at least 0.5)" % (c / a))
PY
