#!/usr/bin/env bash
# A whole patch against the copy floor: a generated game of several hundred
# MiB with hundreds of files, patched by the patch program that `setupkit
# patch build` made, against `cp` of the new version of every file the patch
# changes or adds (and `rm` of those it removes) into the same old game. No
# patch can write less than that; everything above it is the checks, the
# deltas, the journal and the replacements. Reports the time ratio (floor
# time / patch time) at each game size.
#
#   bench/patch_vs_cp.sh SETUPKIT UPDRIFT [-n RUNS] [-f FILES] [-s "MIB..."] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
UPDRIFT=$(realpath "$2")
shift 2
runs=3
files=400
sizes="400"
dir="${TMPDIR:-/tmp}/patch_cp_bench"
while getopts "n:f:s:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  f) files=$OPTARG ;;
  s) sizes=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT UPDRIFT [-n RUNS] [-f FILES] [-s \"MIB...\"] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
source "$(dirname "$(realpath "$0")")/timing.sh"
mkdir -p "$dir"

# FILES files of MIB/FILES each; a third changed in a few places, 10 new in
# 1.02 and 10 gone. copy.sh is the floor: the changed and new files copied
# over, the gone ones removed.
make_game() {  # MIB
  python3 - "$1" "$files" <<'PY'
import os, random, sys
random.seed(5)
mib, files = int(sys.argv[1]), int(sys.argv[2])
size = (mib << 20) // files
copy = []
for i in range(files + 10):
    rel = "Data/Part%02d/file%04d.pak" % (i % 13, i)
    body = bytearray(random.randbytes(size))
    if i < files:
        os.makedirs(os.path.dirname("old/" + rel), exist_ok=True)
        open("old/" + rel, "wb").write(body)
    if files - 10 <= i < files:
        copy.append("rm -f 'game/%s'" % rel)
        continue
    if i % 3 == 0 or i >= files:
        for _ in range(8):
            body[random.randrange(len(body))] ^= 0x33
        body[size // 2:size // 2] = b"1.02 record %d" % i
        copy.append("mkdir -p 'game/%s' && cp 'new/%s' 'game/%s'" % (os.path.dirname(rel), rel, rel))
    os.makedirs(os.path.dirname("new/" + rel), exist_ok=True)
    open("new/" + rel, "wb").write(body)
open("copy.sh", "w").write("\n".join(copy) + "\n")
PY
  mkdir -p old/bin new/bin
  cp /bin/cat old/bin/game.exe && "$SK" res version old/bin/game.exe 1.00 >/dev/null
  cp /bin/cat new/bin/game.exe && "$SK" res version new/bin/game.exe 1.02 >/dev/null
  echo "cp new/bin/game.exe game/bin/game.exe" >>copy.sh
}

for mib in $sizes; do
  work="$dir/game$mib-$files"
  mkdir -p "$work"
  cd "$work"
  if [ ! -f patch ]; then
    echo "game of $mib MiB in $files files: making it and its patch ..."
    rm -rf old new
    make_game "$mib"
    printf 'configApp="Software\\Bench";displayName="Bench";version="1.02";isPatch=1;appName="bin\\game.exe";' >desc.cpp
    KEY=$(dirname "$SK")/../../patch-test-key/private.pem
    "$SK" patch build -q --description desc.cpp --key "$KEY" --old 1.00=old --new 1.02=new --program "$UPDRIFT" patch
  fi
  export GK_MACHINE_ROOT="$work/machine"
  prepare="rm -rf '$work/game' && cp -r '$work/old' '$work/game' && sync"
  for cmd in "bash copy.sh" "cd game && ../patch -silent -inworkingfolder"; do
    eval "$prepare"
    (eval "$cmd") >/dev/null
    diff -r -q -x UnInstall.log -x patch.log new game >/dev/null || { echo "$cmd: not 1.02" >&2; exit 1; }
  done
  echo "game of $mib MiB: $(grep -c '^mkdir' copy.sh) files changed or new, $(grep -c '^rm' copy.sh) removed," \
    "$(du -sm new | cut -f1) MiB at 1.02"
  compare_times "$runs" "$prepare" 0 "cp of the changed files" "cd '$work' && bash copy.sh" \
    "patch" "cd '$work/game' && '$work/patch' -silent -inworkingfolder >/dev/null"
  cd "$dir"
done
