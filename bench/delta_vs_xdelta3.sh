#!/usr/bin/env bash
# setupkit delta against the real xdelta3 on the same game-like files, in
# the same run: decode speed on xdelta3's own -S none delta, encode speed
# against `xdelta3 -e -S none`, delta size against `xdelta3 -e -S none -9`,
# and the peak memory of both at the sizes given with -m (old and new made
# from random records, quickly).
#
#   bench/delta_vs_xdelta3.sh SETUPKIT [-n RUNS] [-s MIB] [-m "MIB..."] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shift
runs=3
mib=300
memory_sizes="100 2048"
dir="${TMPDIR:-/tmp}/delta_bench"
while getopts "n:s:m:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  m) memory_sizes=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-m \"MIB...\"] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
command -v xdelta3 >/dev/null || { echo "xdelta3 is needed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"

# old.bin: records of compressed-like, text and table data; new.bin: the
# next version with records changed, moved, inserted and removed.
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib" ]; then
  echo "creating old.bin and new.bin ($mib MiB) ..."
  python3 - "$mib" <<'PY'
import random, struct, sys
random.seed(7)
total = int(sys.argv[1]) << 20
words = [b"class ", b"CfgVehicles", b" {\n", b"};\n", b"displayName = ", b"model", b" = 0.5;\n", b"scope",
         b"\t", b"weapon", b"magazine", b"armor = ", b"hitpoints", b"texture\\data\\", b".paa", b"120;\n"]
pool = b"".join(random.choice(words) for _ in range(600000))
def record(i):
    n = random.randint(2000, 400000)
    kind = i % 5
    if kind < 2:
        body = random.randbytes(n)
    elif kind < 4:
        s = random.randrange(len(pool) - n)
        body = pool[s:s + n]
    else:
        k = n // 4
        body = struct.pack("<%df" % k, *[random.random() for _ in range(k)])
    return b"ENTRY%08d" % i + struct.pack("<I", len(body)) + body
recs, size = [], 0
while size < total:
    recs.append(record(len(recs)))
    size += len(recs[-1])
new = list(recs)
for _ in range(len(new) // 20):  # changed in places
    j = random.randrange(len(new))
    r = bytearray(new[j])
    for _ in range(1 + len(r) // 5000):
        r[random.randrange(len(r))] ^= 0x21
    new[j] = bytes(r)
for _ in range(len(new) // 50):  # moved
    r = new.pop(random.randrange(len(new)))
    new.insert(random.randrange(len(new)), r)
for _ in range(len(new) // 100):  # inserted and removed
    new.insert(random.randrange(len(new)), record(len(recs) + random.randrange(1 << 20)))
    del new[random.randrange(len(new))]
open("old.bin", "wb").write(b"".join(recs))
open("new.bin", "wb").write(b"".join(new))
PY
  echo "$mib" >stamp
fi

xdelta3 -e -f -S none -s old.bin new.bin x.vcdiff
xdelta3 -e -f -S none -9 -s old.bin new.bin x9.vcdiff
"$SK" delta encode old.bin new.bin s.vcdiff
xdelta3 -d -f -s old.bin s.vcdiff check.out && cmp check.out new.bin
"$SK" delta apply old.bin x.vcdiff check.out && cmp check.out new.bin
rm -f check.out

trap 'rm -f "$dir"/out' EXIT
source "$here/timing.sh"
echo "old $(stat -c %s old.bin) bytes, new $(stat -c %s new.bin) bytes"
echo "decode:"
compare_times "$runs" "rm -f '$dir/out'" "$(stat -c %s new.bin)" \
  "xdelta3 -d" "xdelta3 -d -f -s '$dir/old.bin' '$dir/x.vcdiff' '$dir/out'" \
  "setupkit delta apply" "'$SK' delta apply '$dir/old.bin' '$dir/x.vcdiff' '$dir/out'"
echo "encode:"
compare_times "$runs" "rm -f '$dir/out'" "$(stat -c %s new.bin)" \
  "xdelta3 -e" "xdelta3 -e -f -S none -s '$dir/old.bin' '$dir/new.bin' '$dir/out'" \
  "setupkit delta encode" "'$SK' delta encode '$dir/old.bin' '$dir/new.bin' '$dir/out'"
python3 - "$(stat -c %s x9.vcdiff)" "$(stat -c %s s.vcdiff)" "$(stat -c %s x.vcdiff)" <<'PY'
import sys
x9, s, x = map(int, sys.argv[1:4])
print("size: xdelta3 -9 %d   xdelta3 %d   setupkit %d   ratio (ours / xdelta3 -9) %.3f" % (x9, x, s, s / x9))
PY

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# Peak memory as the files grow: random old data, the new version with a
# block moved, one changed and one inserted.
for m in $memory_sizes; do
  mkdir -p "mem$m"
  (
    cd "mem$m"
    if [ ! -f new.bin ]; then
      head -c "$((m << 20))" /dev/urandom >old.bin
      q=$(((m << 20) / 4))
      part() { dd if=old.bin iflag=skip_bytes,count_bytes skip="$1" count="$2" bs=1M status=none; }
      { part 0 "$q"; head -c 1000000 /dev/urandom; part "$((3 * q))" "$((m << 20))"; part "$q" "$((2 * q))"; } >new.bin
      printf 'changed' | dd of=new.bin bs=1 seek=$((q / 2)) conv=notrunc status=none
    fi
    xdelta3 -e -f -S none -s old.bin new.bin x.vcdiff
    ex=$(peak xdelta3 -e -f -S none -s old.bin new.bin out)
    es=$(peak "$SK" delta encode old.bin new.bin s.vcdiff)
    dx=$(peak xdelta3 -d -f -s old.bin x.vcdiff out)
    ds=$(peak "$SK" delta apply old.bin x.vcdiff out)
    "$SK" delta apply old.bin s.vcdiff out && cmp out new.bin
    rm -f out
    echo "peak memory at $m MiB: encode xdelta3 $((ex / 1024)) MiB, setupkit $((es / 1024)) MiB;" \
      "decode xdelta3 $((dx / 1024)) MiB, setupkit $((ds / 1024)) MiB"
  )
done
