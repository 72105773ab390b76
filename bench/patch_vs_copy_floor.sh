#!/usr/bin/env bash
# The patch program against the copy floor on a real game: four npm
# packages (native executables and libraries, JavaScript, thousands of
# files with mixed-case names; fetched here with `npm pack` and kept in a
# cache folder) at their first versions as "1.00" and at their last as
# "1.02", patched by the program `setupkit patch build` made. The floor is
# what no patch can beat: `cp` of every file 1.02 changes or adds (one cp
# for all of them) and `rm` of the ones it removes; shown also with the one
# flush of the file system that the patch makes before its journal goes. Also the same patch
# whose description carries no payload manifest (the same bytes otherwise,
# signed again with the build's test keys), so the manifest check's share
# of the run shows. All start from a fresh copy of the old game.
# Reports time ratios, always reference / ours (goal: patch against the
# floor at least 0.5, i.e. at most 2x its time; unchecked against checked
# at least 0.91, i.e. the manifest check adds at most 10 %).
#
#   bench/patch_vs_copy_floor.sh SETUPKIT UPDRIFT [-n RUNS] [-c CACHE] [-d WORKDIR]
set -euo pipefail
SK=$(realpath "$1")
UPDRIFT=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
shift 2
runs=5
cache="$here/../build/delta_pairs"
dir="${TMPDIR:-/tmp}/patch_floor_bench"
while getopts "n:c:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  c) cache=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT UPDRIFT [-n RUNS] [-c CACHE] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
need() { command -v "$1" >/dev/null || { echo "$1 is needed" >&2; exit 1; }; }
need npm
need openssl
source "$here/timing.sh"
source "$here/patch_pair.sh"
KEYDIR=$(dirname "$SK")/../../patch-test-key
[ -f "$KEYDIR/private.pem" ] || { echo "no test key in $KEYDIR (a build's patch-test-key)" >&2; exit 1; }
mkdir -p "$cache" "$dir"
cache=$(realpath "$cache")
dir=$(realpath "$dir")

# package@version -> its folder in the cache, fetched and unpacked once.
fetch() {
  local spec=$1 d="$cache/${1//[@\/]/_}"
  if [ ! -f "$d/done" ] || [ ! -d "$d/package" ]; then
    rm -rf "$d"
    mkdir -p "$d"
    (cd "$d" && npm pack --silent "$spec" >/dev/null && tar -xzf ./*.tgz && rm -f ./*.tgz)
    touch "$d/done"
  fi
  echo "$d/package"
}

cd "$dir"
# A patch made by another build of the program is made again.
stamp="$(stat -c %s-%Y "$UPDRIFT" "$SK" | tr '\n' ' ')"
if [ ! -f patch ] || [ "$(cat stamp 2>/dev/null)" != "$stamp" ]; then
  echo "whole game from npm packages: making it and its patch ..." >&2
  rm -rf old new patch unchecked
  mkdir -p old/bin new/bin
  for entry in "esbuild|@esbuild/linux-x64|0.19.0|0.20.0" "libvips|@img/sharp-libvips-linux-x64|1.0.4|1.1.0" \
    "typescript|typescript|5.3.3|5.4.2" "phaser|phaser|3.60.0|3.70.0"; do
    IFS='|' read -r folder pkg o n <<<"$entry"
    cp -r "$(fetch "$pkg@$o")" "old/$folder"
    cp -r "$(fetch "$pkg@$n")" "new/$folder"
  done
  make_patch_pair Game.exe
  # The floor's lists: changed or added files (NUL separated, relative to
  # new/) and removed ones (relative to the game).
  python3 - <<'PY'
import filecmp, os
def listing(root):
    out = set()
    for folder, _, names in os.walk(root):
        for n in names:
            out.add(os.path.relpath(os.path.join(folder, n), root))
    return out
old, new = listing("old"), listing("new")
changed = sorted(f for f in new if f not in old or not filecmp.cmp("old/" + f, "new/" + f, shallow=False))
gone = sorted(old - new)
open("copied.list", "wb").write(b"".join(f.encode() + b"\0" for f in changed))
open("removed.list", "wb").write(b"".join(f.encode() + b"\0" for f in gone))
PY
  echo "$stamp" >stamp
fi

files=$(find new -type f | wc -l)
mixed=$(find new -type f | grep -c '[A-Z]' || true)
copied=$(tr -cd '\0' <copied.list | wc -c)
removed=$(tr -cd '\0' <removed.list | wc -c)
copiedBytes=$(cd new && xargs -0 stat -c %s <../copied.list | awk '{s += $1} END {print s + 0}')
export GK_MACHINE_ROOT="$dir/machine"
prepare="rm -rf '$dir/game' && cp -r '$dir/old' '$dir/game' && sync"
floor="cd '$dir/new' && xargs -0 cp --parents -t '$dir/game' <'$dir/copied.list' && cd '$dir/game' && xargs -0 -r rm -f <'$dir/removed.list'"
# All three end at 1.02 (names compared ignoring case: a new file the CRC
# list does not name arrives in the payload's case).
same_game() {
  python3 - new game <<'PY'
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
if bad:
    print("differs: " + ", ".join(bad[:5]), file=sys.stderr)
sys.exit(1 if bad else 0)
PY
}
for cmd in "$floor" "cd '$dir/game' && '$dir/patch' -silent -inworkingfolder" \
  "cd '$dir/game' && '$dir/unchecked' -silent -inworkingfolder"; do
  eval "$prepare"
  (eval "$cmd") >/dev/null || { echo "$cmd: failed" >&2; exit 1; }
  same_game || { echo "$cmd: not 1.02" >&2; exit 1; }
done
echo "data: npm @esbuild/linux-x64 0.19.0->0.20.0, @img/sharp-libvips-linux-x64 1.0.4->1.1.0," \
  "typescript 5.3.3->5.4.2, phaser 3.60.0->3.70.0"
echo "game at 1.02: $files files ($mixed with upper case in their path), $(du -sm --apparent-size new | cut -f1) MiB;" \
  "$copied changed or added ($((copiedBytes >> 20)) MiB), $removed removed; patch $(($(stat -c %s patch) >> 20)) MiB"
# The patch flushes what it wrote before its journal goes (one syncfs);
# the floor with the same flush is the durable floor.
compare_rounds "$runs" "$prepare" 0 0 "copy floor (cp, rm)" "$floor" \
  "copy floor, then sync -f" "$floor && sync -f '$dir/game'" \
  "patch" "cd '$dir/game' && '$dir/patch' -silent -inworkingfolder >/dev/null" \
  "patch, no manifest" "cd '$dir/game' && '$dir/unchecked' -silent -inworkingfolder >/dev/null"
echo "goals: floor / patch at least 0.50; the manifest check's cost is the gap between the two patches" \
  "(no manifest / with manifest at least 0.91)"
