#!/usr/bin/env bash
# Extraction of a bank of stored files against `cp -r` of the same files,
# both from the page cache to the same file system, timed with hyperfine in
# the same run (alternating), and the ratio of the mean times.
#
#   bench/bank_extract_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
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

# Before each run the previous copy is removed and written back (sync), so
# neither command pays for the other's writeback.
source "$here/timing.sh"
compare_times "$runs" "rm -rf '$dir/dst'; sync" $((mib * 1048576)) \
  "cp -r" "cp -r '$dir/src' '$dir/dst'" \
  "setupkit bank extract" "'$SK' bank extract '$dir/bank.bin' '$dir/dst'"
rm -rf "$dir/dst"
