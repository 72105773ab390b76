#!/usr/bin/env bash
# A silent installation from a package whose files sit in a bank appended to
# the program, against `cp -r` of the same files, both from the page cache to
# the same file system, timed with hyperfine in the same run (alternating);
# then the installer's peak memory for the package and for one of a quarter
# of its size, which should be the same.
#
#   bench/setup_install_vs_cp.sh SETUPKIT SETUP [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
SETUP=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
shift 2
runs=5
mib=1024
count=400
dir="${TMPDIR:-/tmp}/setup_install_bench"
while getopts "n:s:f:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT SETUP [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
source "$here/timing.sh"
mkdir -p "$dir"
cd "$dir"
export GK_MACHINE_ROOT="$dir/machine"
mkdir -p machine/drive_c run

# make_package NAME MIB: NAME/src with COUNT files of MIB MiB in all, and
# NAME/Setup carrying them in one appended bank.
make_package() {
  local name=$1 size=$2
  [ -f "$name/stamp" ] && [ "$(cat "$name/stamp")" == "$size $count" ] && return
  echo "creating $count files, $size MiB in all, in $dir/$name ..."
  rm -rf "$name" && mkdir -p "$name"
  (cd "$name" && python3 - "$size" "$count" <<'PY'
import os, random, struct, sys
mib, count = int(sys.argv[1]), int(sys.argv[2])
random.seed(1)
weights = [random.paretovariate(0.9) for _ in range(count)]
total = mib << 20
sizes = [max(1024, int(total * w / sum(weights))) for w in weights]
block = os.urandom(1 << 20)
listing = struct.pack("<I", count)
for i, size in enumerate(sizes):
    rel = "folder%02d\\file%04d.dat" % (i // 20, i)
    path = os.path.join("src", "folder%02d" % (i // 20), "file%04d.dat" % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    listing += rel.encode() + b"\0" + struct.pack("<IB", size, 1)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
open("list.bin", "wb").write(listing)
with open("setup.dat", "wb") as f:
    f.write(b"A:Bench\r\nL:%d\r\nU:D:Uninstall.exe:Bench:Bench\r\nD:folder:Game\\folder\r\n" % sum(sizes))
PY
  )
  "$SK" bank pack "$name/src" "$name/bank.bin" >/dev/null
  cp "$SETUP" "$name/Setup"
  "$SK" res add "$name/Setup" SETUP.DAT="$name/setup.dat" SETUP_FILE_LIST="$name/list.bin" >/dev/null
  python3 "$here/../tests/e2e/lib/setup_package.py" append "$name/Setup" "$name/bank.bin"
  echo "$size $count" >"$name/stamp"
}

make_package big "$mib"
make_package small $((mib / 4))
compare_times "$runs" "rm -rf $dir/out" "$((mib << 20))" \
  "cp -r" "cp -r $dir/big/src $dir/out" \
  "Setup -silent" "cd $dir/run && $dir/big/Setup -silent -dir=$dir/out </dev/null >/dev/null"

peak() {  # the installer's peak resident memory in KiB
  rm -rf "$dir/out"
  (cd run && /usr/bin/time -f %M "$dir/$1/Setup" -silent "-dir=$dir/out" </dev/null 2>&1 >/dev/null | tail -1)
}
small_kib=$(peak small)
big_kib=$(peak big)
rm -rf "$dir/out"
echo "peak memory: $((mib / 4)) MiB package $small_kib KiB, $mib MiB package $big_kib KiB"
python3 -c "print('peak memory ratio (%d MiB / %d MiB package): %.2f' % ($mib, $mib // 4, $big_kib / $small_kib))"
