#!/usr/bin/env bash
# Files above 4 GiB both ways against the real xdelta3: a sparse old file
# with data beyond 4 GiB, a new one changed there and grown. Too slow for the
# normal test run (both tools read every byte), so it stands apart.
#
#   bench/delta_above_4gib.sh SETUPKIT [WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
dir="${2:-${TMPDIR:-/tmp}/delta_4gib}"
mkdir -p "$dir"
cd "$dir"
trap 'rm -f "$dir"/*.bin "$dir"/*.vcdiff' EXIT
G=$((1 << 30))
truncate -s $((4 * G + 300000000)) old.bin
head -c 3000000 /dev/urandom | dd of=old.bin bs=1M seek=$((4 * 1024 + 10)) conv=notrunc status=none
head -c 1000000 /dev/urandom | dd of=old.bin bs=1M seek=100 conv=notrunc status=none
cp --sparse=always old.bin new.bin
# A block from below 4 GiB copied above it, a change above 4 GiB, a tail.
dd if=old.bin of=new.bin bs=1M skip=100 seek=$((4 * 1024 + 100)) count=1 conv=notrunc status=none
printf 'changed above four GiB' | dd of=new.bin bs=1 seek=$((4 * G + 10485760 + 5000)) conv=notrunc status=none
head -c 500000 /dev/urandom >>new.bin
fails=0
step() { echo "== $1"; }
step "xdelta3 -e, setupkit delta apply"
xdelta3 -e -f -S none -s old.bin new.bin x.vcdiff
"$SK" delta apply old.bin x.vcdiff out.bin && cmp out.bin new.bin || fails=$((fails + 1))
rm -f out.bin
step "setupkit delta encode, xdelta3 -d"
"$SK" delta encode old.bin new.bin s.vcdiff
ls -l x.vcdiff s.vcdiff
xdelta3 -d -f -s old.bin s.vcdiff out.bin && cmp out.bin new.bin || fails=$((fails + 1))
if [ $fails -eq 0 ]; then echo "PASSED"; else echo "FAILED ($fails)"; exit 1; fi
