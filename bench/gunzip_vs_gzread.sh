#!/usr/bin/env bash
# `setupkit gunzip IN OUT` against a small C program that reads the same
# file with zlib's gzread and writes it out, timed with hyperfine in the
# same run; prints the ratio of the mean times.
#
#   bench/gunzip_vs_gzread.sh SETUPKIT [-n RUNS] [-s MIB] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
shift
runs=10
mib=256
dir="${TMPDIR:-/tmp}/gunzip_bench"
while getopts "n:s:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"
cat >gzread.c <<'C'
/* Reads a gzip file with zlib's gzread and writes the bytes to a file. */
#include <stdio.h>
#include <zlib.h>
int main(int argc, char** argv) {
  static char buf[65536];
  if (argc != 3) return 2;
  gzFile in = gzopen(argv[1], "rb");
  FILE* out = fopen(argv[2], "wb");
  if (!in || !out) return 1;
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0)
    if (fwrite(buf, 1, (size_t)n, out) != (size_t)n) return 1;
  if (n < 0 || gzclose(in) != Z_OK || fclose(out) != 0) return 1;
  return 0;
}
C
cc -O2 -o gzread gzread.c -lz
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib" ]; then
  echo "creating data.gz from $mib MiB of text and binary records ..."
  python3 - "$mib" <<'PY' | gzip -6 >data.gz
import random, struct, sys
random.seed(7)
words = [b"class ", b"CfgVehicles", b" {\n", b"};\n", b"displayName = ", b"model", b" = 0.5;\n", b"scope", b"\t"]
out, total = sys.stdout.buffer, int(sys.argv[1]) << 20
done = 0
while done < total:
    chunk = b"".join(random.choice(words) for _ in range(20000))
    chunk += b"".join(struct.pack("<Iff", i, random.random(), 1.0) for i in range(5000))
    out.write(chunk)
    done += len(chunk)
PY
  echo "$mib" >stamp
fi
cat data.gz >/dev/null
"$SK" gunzip data.gz check.out
./gzread data.gz check2.out
cmp check.out check2.out
rm -f check.out check2.out

json=$(mktemp)
trap 'rm -f "$json" "$json".* "$dir"/out' EXIT
# One run of each per round, the order swapped every round; the output of
# the previous run is removed and written back first.
cmds=("'$dir/gzread' '$dir/data.gz' '$dir/out'" "'$SK' gunzip '$dir/data.gz' '$dir/out'")
for ((i = 0; i < runs; i++)); do
  if ((i % 2)); then order=(1 0); else order=(0 1); fi
  hyperfine --style none --runs 1 --prepare "rm -f '$dir/out'; sync" --export-json "$json.$i" \
    "${cmds[${order[0]}]}" "${cmds[${order[1]}]}" >/dev/null
done
python3 - "$json" "$runs" "$(stat -c %s data.gz)" <<'PY'
import json, statistics, sys
base, runs, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
g, s = [], []
for i in range(runs):
    for r in json.load(open("%s.%d" % (base, i)))["results"]:
        (g if "gzread" in r["command"] else s).append(r["mean"])
a, b = statistics.median(g), statistics.median(s)
print("median of %d runs each (hyperfine, alternating), %.1f MB compressed" % (runs, size / 1e6))
print("zlib gzread      %.3f s" % a)
print("setupkit gunzip  %.3f s" % b)
print("ratio (gzread time / gunzip time): %.2f" % (a / b))
PY
