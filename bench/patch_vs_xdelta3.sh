#!/usr/bin/env bash
# A whole patch against xdelta3 alone: a generated game with a few hundred
# changed files, some files new and some gone, its names in mixed case as a
# game's are, patched by the patch program that `setupkit patch build`
# made, against a shell script that does the same work with public tools:
# `xdelta3 -d` on the same deltas (renaming each output over its file, as
# the patch does), a copy of each whole file and a removal of each file the
# new version no longer has. Both start from a fresh copy of the old game.
# Reports the time ratio (goal: the patch takes at most 1.2 times the
# script's time, a ratio of at least 0.83) and the peak memory of the patch
# at each game size (goal: the same at every size).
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
# records) in folders with mixed-case names, `changed` of them with a few
# bytes changed and a record inserted, 20 new in 1.02 and 20 gone; the
# program's file version moves too.
make_game() {  # MIB
  python3 - "$1" "$changed" <<'PY2'
import os, random, sys
random.seed(11)
mib, changed = int(sys.argv[1]), int(sys.argv[2])
files, size = 1000, (int(sys.argv[1]) << 20) // 1000
words = [b"class ", b"CfgVehicles", b" {\n", b"};\n", b"displayName = ", b"model", b" = 0.5;\n", b"texture\\data\\"]
pool = b"".join(random.choice(words) for _ in range(200000))
folders = ["Data/Textures", "Data/Sounds/Ambient", "Addons", "DTA/Maps"]
def name(i):
    return "%s/%s_%04d.%s" % (folders[i % len(folders)], ("Tex", "Snd", "Pbo", "Map")[i % 4], i, ("PAA", "Wss", "pbo", "Wrp")[i % 4])
def body_of():
    half = size // 2
    s = random.randrange(len(pool) - half)
    return bytearray(random.randbytes(size - half) + pool[s:s + half])
for i in range(files + 20):
    body = body_of()
    if i < files:
        path = os.path.join("old", name(i))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(body)
    if files - 20 <= i < files:  # gone in 1.02; the 20 after the last of 1.00 are new
        continue
    if i < files and i % (files // changed) == 0 and i // (files // changed) < changed:
        for _ in range(4):
            body[random.randrange(len(body))] ^= 0x5A
        at = random.randrange(len(body))
        body[at:at] = b"inserted record %d" % i
    path = os.path.join("new", name(i))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(body)
PY2
  mkdir -p old/bin new/bin
  cp /bin/cat old/bin/game.exe && "$SK" res version old/bin/game.exe 1.00 >/dev/null
  cp /bin/cat new/bin/game.exe && "$SK" res version new/bin/game.exe 1.02 >/dev/null
}

# apply.sh: the patch's work with public tools. Resource names are upper
# case: each is matched to the game's own spelling of the path.
make_script() {
  mkdir -p deltas whole
  "$SK" res list patch | awk '{print $2}' >resources.txt
  local n=0 name
  while read -r name; do
    case $name in
    DFF\\* | ALL\\*) n=$((n + 1)); "$SK" res extract patch "$name" "payload$n" >/dev/null; echo "$name payload$n" ;;
    *.DEL-SILENT) echo "$name -" ;;
    esac
  done <resources.txt >payload.txt
  python3 - <<'PY2' >apply.sh
import os
def listing(root):
    out = {}
    for folder, _, names in os.walk(root):
        for n in names:
            rel = os.path.relpath(os.path.join(folder, n), root)
            out[rel.replace("/", "\\").upper()] = rel
    return out
old, new = listing("old"), listing("new")
for line in open("payload.txt"):
    name, payload = line.split()
    if name.startswith("DFF\\"):
        rel = old[name[4:name.rindex(".!")]]
        os.rename(payload, "deltas/" + payload)
        print("xdelta3 -d -f -s 'game/%s' deltas/%s 'game/%s.tmp' && mv 'game/%s.tmp' 'game/%s'" % (rel, payload, rel, rel, rel))
    elif name.startswith("ALL\\"):
        rel = new[name[4:]]
        os.rename(payload, "whole/" + payload)
        print("mkdir -p 'game/%s' && cp whole/%s 'game/%s'" % (os.path.dirname(rel) or ".", payload, rel))
    else:
        rel = old[name[name.index("\\") + 1:-len(".DEL-SILENT")]]
        print("rm -f 'game/%s'" % rel)
PY2
}

# same_game A B: the same files with the same bytes, names compared
# ignoring case (the patch program names a new file by its resource, which
# carries no case).
same_game() {
  python3 - "$1" "$2" <<'PY2'
import filecmp, os, sys
def listing(root):
    out = {}
    for folder, _, names in os.walk(root):
        for n in names:
            if n.lower() in ("uninstall.log", "patch.log"):
                continue
            rel = os.path.relpath(os.path.join(folder, n), root)
            out[rel.lower()] = os.path.join(root, rel)
    return out
a, b = listing(sys.argv[1]), listing(sys.argv[2])
bad = sorted(set(a) ^ set(b)) + [k for k in a if k in b and not filecmp.cmp(a[k], b[k], shallow=False)]
sys.exit(1 if bad else 0)
PY2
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
    # Plain deltas: the script hands the same ones to xdelta3.
    "$SK" patch build -q --secondary none --description desc.cpp --key "$KEY" --old 1.00=old --new 1.02=new \
      --program "$UPDRIFT" patch
    make_script
  fi
  export GK_MACHINE_ROOT="$work/machine"
  prepare="rm -rf '$work/game' && cp -r '$work/old' '$work/game'"
  # A check that both end at 1.02.
  for cmd in "bash apply.sh" "cd game && ../patch -silent -inworkingfolder"; do
    eval "$prepare"
    (eval "$cmd") >/dev/null
    same_game new game || { echo "$cmd: not 1.02" >&2; exit 1; }
  done
  echo "game of $mib MiB: $(grep -c '^xdelta3' apply.sh) deltas, $(grep -c '^mkdir' apply.sh) whole files," \
    "$(grep -c '^rm' apply.sh) removals"
  compare_times "$runs" "$prepare" 0 "xdelta3 -d script" "cd '$work' && bash apply.sh" \
    "patch" "cd '$work/game' && '$work/patch' -silent -inworkingfolder >/dev/null"
  peak() { eval "$prepare"; (cd "$1" && /usr/bin/time -f %M "${@:2}" 2>&1 >/dev/null | tail -1); }
  echo "  peak memory: patch $(($(peak game ../patch -silent -inworkingfolder) / 1024)) MiB," \
    "xdelta3 script (largest process) $(($(peak . bash apply.sh) / 1024)) MiB"
  cd "$dir"
done
