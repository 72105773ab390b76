#!/usr/bin/env bash
# What checking the payload manifest costs a patch run: a generated game of
# a few hundred MiB (changed files patched by deltas, and new files carried
# whole, so the payload is large), patched by the program `setupkit patch
# build` made, against the same patch whose description has no manifest
# (the same bytes otherwise, signed again with the build's test keys), so
# the program skips the check. Both start from a fresh copy of the old
# game. Reports reference time / our time (goal: at least 0.91, i.e. the
# check adds at most 10 %).
#
#   bench/patch_manifest_cost.sh SETUPKIT UPDRIFT [-n RUNS] [-s MIB] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
UPDRIFT=$(realpath "$2")
shift 2
runs=5
mib=384
dir="${TMPDIR:-/tmp}/manifest_bench"
while getopts "n:s:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT UPDRIFT [-n RUNS] [-s MIB] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v openssl >/dev/null || { echo "openssl is needed" >&2; exit 1; }
source "$(dirname "$(realpath "$0")")/timing.sh"
source "$(dirname "$(realpath "$0")")/patch_pair.sh"
KEYDIR=$(dirname "$SK")/../../patch-test-key
work="$dir/game$mib"
mkdir -p "$work"
cd "$work"

if [ ! -f patch ]; then
  echo "game of $mib MiB: making it and its patch ..."
  rm -rf old new
  # Half of the size in 64 files that change a little (deltas), half in
  # 16 files the new version adds (whole files in the payload).
  python3 - "$mib" <<'PY'
import os, random, sys
random.seed(5)
mib = int(sys.argv[1])
for v in ("old", "new"):
    os.makedirs(v + "/data", exist_ok=True)
size = (mib << 20) // 2 // 64
for i in range(64):
    body = bytearray(random.randbytes(size))
    open("old/data/c%02d.bin" % i, "wb").write(body)
    for _ in range(8):
        body[random.randrange(len(body))] ^= 0x5A
    open("new/data/c%02d.bin" % i, "wb").write(body)
for i in range(16):
    open("new/data/n%02d.bin" % i, "wb").write(random.randbytes((mib << 20) // 2 // 16))
PY
  make_patch_pair game.exe
fi
payload=$(stat -c %s patch)
export GK_MACHINE_ROOT="$work/machine"
prepare="rm -rf '$work/game' && cp -r '$work/old' '$work/game'"
# Both end at 1.02, and only the signed one checks its payload.
for p in patch unchecked; do
  eval "$prepare"
  (cd game && "../$p" -silent -inworkingfolder >/dev/null)
  diff -r --exclude=UnInstall.log --exclude=patch.log new game >/dev/null || { echo "$p: not 1.02" >&2; exit 1; }
done
"$SK" patch verify patch >verify.txt 2>&1 || true
grep -q "^payload: every payload entry matches" verify.txt || { echo "patch: no manifest" >&2; exit 1; }
"$SK" patch verify unchecked >verify.txt 2>&1 || true
grep -q "payload is unsigned" verify.txt || { echo "unchecked: has a manifest" >&2; exit 1; }
echo "game of $mib MiB, patch of $((payload >> 20)) MiB"
compare_times "$runs" "$prepare" 0 "patch without manifest" "cd '$work/game' && '$work/unchecked' -silent -inworkingfolder >/dev/null" \
  "patch with manifest check" "cd '$work/game' && '$work/patch' -silent -inworkingfolder >/dev/null"
