#!/usr/bin/env bash
# `setupkit gunzip IN OUT` against a small C program that reads the same
# file with zlib's gzread and writes it out, timed with hyperfine in the
# same run; prints the ratio of the median times (gzread / gunzip).
#
#   bench/gunzip_vs_gzread.sh SETUPKIT [-n RUNS] [-s MIB] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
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

echo "$(stat -c %s data.gz) bytes compressed"
# Before each run the previous output is removed and written back (sync), so
# neither command pays for the other's writeback.
source "$here/timing.sh"
compare_times "$runs" "rm -f '$dir/out'; sync" 0 \
  "zlib gzread" "'$dir/gzread' '$dir/data.gz' '$dir/out'" \
  "setupkit gunzip" "'$SK' gunzip '$dir/data.gz' '$dir/out'"
rm -f "$dir/out"
