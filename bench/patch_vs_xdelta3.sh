#!/usr/bin/env bash
# A whole patch against xdelta3 alone: a generated game with a few hundred
# changed files, patched by the patch program that `setupkit patch build`
# made, against a shell script that runs `xdelta3 -d` on the same deltas
# (and renames each output over its file, as the patch does). Both start
# from a fresh copy of the old game. Reports the time ratio (goal: the
# patch takes at most 1.2 times the script's time, a ratio of at least
# 0.83) and the peak memory of the patch at each game size (goal: the same
# at every size).
#
#   bench/patch_vs_xdelta3.sh SETUPKIT UPDRIFT [-n RUNS] [-c CHANGED] [-s "MIB..."] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
UPDRIFT=$(realpath "$2")
shift 2
runs=3
changed=300
sizes="64 256"
dir="${TMPDIR:-/tmp}/patch_bench"
while getopts "n:c:s:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  c) changed=$OPTARG ;;
  s) sizes=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT UPDRIFT [-n RUNS] [-c CHANGED] [-s \"MIB...\"] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v xdelta3 >/dev/null || { echo "xdelta3 is needed" >&2; exit 1; }
source "$(dirname "$(realpath "$0")")/timing.sh"
mkdir -p "$dir"
cd "$dir"

# The game at 1.00 and 1.02: 1,000 files of MIB/1000 each (game-like
# records), `changed` of them with a few bytes changed and a record
# inserted; the program's file version moves too.
make_game() {  # MIB
  python3 - "$1" "$changed" <<'PY'
import os, random, sys
random.seed(11)
mib, changed = int(sys.argv[1]), int(sys.argv[2])
files, size = 1000, (int(sys.argv[1]) << 20) // 1000
words = [b"class ", b"CfgVehicles", b" {\n", b"};\n", b"displayName = ", b"model", b" = 0.5;\n", b"texture\\data\\"]
pool = b"".join(random.choice(words) for _ in range(200000))
for version in ("old", "new"):
    os.makedirs(version + "/data", exist_ok=True)
for i in range(files):
    half = size // 2
    s = random.randrange(len(pool) - half)
    body = bytearray(random.randbytes(size - half) + pool[s:s + half])
    open("old/data/f%04d.bin" % i, "wb").write(body)
    if i % (files // changed) == 0 and i // (files // changed) < changed:
        for _ in range(4):
            body[random.randrange(len(body))] ^= 0x5A
        at = random.randrange(len(body))
        body[at:at] = b"inserted record %d" % i
    open("new/data/f%04d.bin" % i, "wb").write(body)
PY
  mkdir -p old/bin new/bin
  cp /bin/cat old/bin/game.exe && "$SK" res version old/bin/game.exe 1.00 >/dev/null
  cp /bin/cat new/bin/game.exe && "$SK" res version new/bin/game.exe 1.02 >/dev/null
}

for mib in $sizes; do
  work="$dir/game$mib"
  mkdir -p "$work"
  cd "$work"
  if [ ! -f patch ]; then
    echo "game of $mib MiB: making it and its patch ..."
    rm -rf old new
    make_game "$mib"
    printf 'configApp="Software\\Bench";displayName="Bench";version="1.02";isPatch=1;appName="bin\\game.exe";' >desc.cpp
    KEY=$(dirname "$SK")/../../patch-test-key/private.pem
    "$SK" patch build -q --description desc.cpp --key "$KEY" --old 1.00=old --new 1.02=new --program "$UPDRIFT" patch
    # The same deltas for xdelta3, and the script that applies them.
    mkdir -p deltas
    : >apply.sh
    n=0
    "$SK" res list patch | awk '{print $2}' | grep '^DFF' | while read -r name; do
      n=$((n + 1))
      "$SK" res extract patch "$name" "deltas/$n.vcdiff" >/dev/null
      rel=$(sed 's/^DFF\\//; s/\.![0-9A-F]*$//; s|\\|/|g' <<<"$name" | tr 'A-Z' 'a-z')
      echo "xdelta3 -d -f -s game/$rel deltas/$n.vcdiff game/$rel.tmp && mv game/$rel.tmp game/$rel" >>apply.sh
    done
  fi
  export GK_MACHINE_ROOT="$work/machine"
  prepare="rm -rf '$work/game' && cp -r '$work/old' '$work/game'"
  # A check that both end at 1.02.
  for cmd in "bash apply.sh" "cd game && ../patch -silent -inworkingfolder"; do
    eval "$prepare"
    (eval "$cmd") >/dev/null
    diff -r --exclude=UnInstall.log --exclude=patch.log new game >/dev/null || { echo "$cmd: not 1.02" >&2; exit 1; }
  done
  echo "game of $mib MiB, $(grep -c . apply.sh) deltas"
  compare_times "$runs" "$prepare" 0 "xdelta3 -d script" "cd '$work' && bash apply.sh" \
    "patch" "cd '$work/game' && '$work/patch' -silent -inworkingfolder >/dev/null"
  peak() { eval "$prepare"; (cd "$1" && /usr/bin/time -f %M "${@:2}" 2>&1 >/dev/null | tail -1); }
  echo "  peak memory: patch $(($(peak game ../patch -silent -inworkingfolder) / 1024)) MiB," \
    "xdelta3 script (largest process) $(($(peak . bash apply.sh) / 1024)) MiB"
  cd "$dir"
done
