#!/usr/bin/env bash
# setupkit delta against the common delta tools on real version pairs
# (npm packages fetched here with `npm pack` and kept in a cache folder):
# per pair, our delta size divided by that of `xdelta3 -e -9` (its default
# secondary compression), `xdelta3 -e -9 -S none`, `bsdiff` and
# `zstd -19 --long=27 --patch-from` (below 1: ours is smaller), then the
# same over all pairs together; and the encode and decode times of ours
# against xdelta3 in the same run (hyperfine, one run of each per round in
# alternating order; best, median and range of xdelta3 time / our time,
# above 1: ours is faster). Our deltas are checked with `xdelta3 -d`.
#
# With -g, also a whole game: the four packages at their first versions as
# "1.00" and at their last as "1.02", patched by `setupkit patch build`;
# its payload (the patch less the patch program) against the sum of
# `zstd -19 --long=27 --patch-from` deltas of the changed files plus a
# `tar | zstd -19` of the new ones (the key: PATCH_KEY, or the build's test key).
#
#   bench/delta_vs_tools.sh SETUPKIT [-n RUNS] [-c CACHE] [-t] [-g UPDRIFT]
#     -n RUNS     timed rounds per pair (default 5; 0 skips timing)
#     -c CACHE    where the packages are kept (default build/delta_pairs)
#     -t          no bsdiff (it is slow on the large pairs)
#     -g UPDRIFT  the whole-game patch too, with this patch program
#     -w          the whole game only (with -g)
#     -z          ours with --secondary zlib (which xdelta3 does not read; the
#                 default of patch build, which without -z gets --secondary none)
set -euo pipefail
SK=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shift
runs=5
cache="$here/../build/delta_pairs"
with_bsdiff=1
updrift=
pairs_too=1
secondary=()
patch_secondary=(--secondary none)
while getopts "n:c:tg:wz" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  c) cache=$OPTARG ;;
  t) with_bsdiff=0 ;;
  g) updrift=$(realpath "$OPTARG") ;;
  w) pairs_too=0 ;;
  z) secondary=(--secondary zlib) patch_secondary=(--secondary zlib) ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-c CACHE] [-t] [-g UPDRIFT]" >&2; exit 2 ;;
  esac
done
need() { command -v "$1" >/dev/null || { echo "$1 is needed${2:+ ($2)}" >&2; exit 1; }; }
need xdelta3
need npm
need zstd
if ((runs > 0)); then need hyperfine; fi
if ((with_bsdiff)) && ! command -v bsdiff >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get install -y -q bsdiff >/dev/null || true
  fi
  command -v bsdiff >/dev/null || { echo "bsdiff is not installed: left out" >&2; with_bsdiff=0; }
fi

mkdir -p "$cache"
cache=$(realpath "$cache")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package@version -> its folder in the cache, fetched and unpacked once.
fetch() {
  local spec=$1 dir="$cache/${1//[@\/]/_}"
  if [ ! -f "$dir/done" ] || [ ! -d "$dir/package" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && npm pack --silent "$spec" >/dev/null && tar -xzf ./*.tgz && rm -f ./*.tgz)
    touch "$dir/done"
  fi
  echo "$dir/package"
}
# The largest file of a folder matching a pattern (shared libraries change
# their names between versions).
largest() { find "$1" -maxdepth 1 -type f -name "$2" -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-; }

# kind|package|old|new|file pattern (folder/name)
pairs=(
  "exe|@esbuild/linux-x64|0.19.0|0.19.1|bin/esbuild"
  "exe|@esbuild/linux-x64|0.19.1|0.20.0|bin/esbuild"
  "exe|@img/sharp-libvips-linux-x64|1.0.4|1.0.6|lib/libvips-cpp.so*"
  "exe|@img/sharp-libvips-linux-x64|1.0.6|1.1.0|lib/libvips-cpp.so*"
  "text|typescript|5.3.3|5.4.2|lib/typescript.js"
  "text|typescript|5.3.3|5.4.2|lib/tsc.js"
  "text|typescript|5.3.3|5.4.2|lib/lib.dom.d.ts"
  "text|phaser|3.60.0|3.70.0|dist/phaser.js"
  "text|phaser|3.60.0|3.70.0|dist/phaser.min.js"
)

sizes="$work/sizes"
: >"$sizes"
timing="$work/timing"
: >"$timing"
size() { stat -c %s "$1"; }

# One timed comparison: RUNS rounds of "reference" and "ours" alternating;
# appends "label best median min max" of reference / ours ratios.
time_pair() {
  local label=$1 ref=$2 ours=$3 i
  local json="$work/json"
  mkdir -p "$json"
  for ((i = 0; i < runs; i++)); do
    local cmds=("$ref" "$ours") names=(reference ours)
    local a=$((i % 2)) b=$((1 - i % 2))
    hyperfine --style none --runs 1 --export-json "$json/$i.json" \
      -n "${names[$a]}" "${cmds[$a]}" -n "${names[$b]}" "${cmds[$b]}" >/dev/null
  done
  python3 - "$json" "$runs" "$label" >>"$timing" <<'PY'
import json, os, statistics, sys
folder, runs, label = sys.argv[1], int(sys.argv[2]), sys.argv[3]
t = {"reference": [], "ours": []}
for i in range(runs):
    for r in json.load(open(os.path.join(folder, "%d.json" % i)))["results"]:
        t[r["command"]].append(r["mean"])
per_round = [r / o for r, o in zip(t["reference"], t["ours"])]
print("%s %.3f %.3f %.3f %.3f %.3f %.3f" % (label, min(t["reference"]) / min(t["ours"]),
      statistics.median(t["reference"]) / statistics.median(t["ours"]), min(per_round), max(per_round),
      statistics.median(t["reference"]), statistics.median(t["ours"])))
PY
  rm -rf "$json"
}

((pairs_too)) || pairs=()
for entry in "${pairs[@]}"; do
  IFS='|' read -r kind pkg old new pattern <<<"$entry"
  a=$(largest "$(fetch "$pkg@$old")/$(dirname "$pattern")" "$(basename "$pattern")")
  b=$(largest "$(fetch "$pkg@$new")/$(dirname "$pattern")" "$(basename "$pattern")")
  [ -n "$a" ] && [ -n "$b" ] || { echo "$pkg: $pattern not found" >&2; exit 1; }
  label="${pkg##*/}:$(basename "$b"):$old-$new"
  echo "$label ($(size "$a") -> $(size "$b") bytes) ..." >&2
  "$SK" delta encode "${secondary[@]}" "$a" "$b" "$work/ours"
  if ((${#secondary[@]} == 0)); then
    xdelta3 -d -f -s "$a" "$work/ours" "$work/check" && cmp -s "$work/check" "$b" ||
      { echo "$label: xdelta3 -d does not give the new file from our delta" >&2; exit 1; }
  fi
  "$SK" delta apply "$a" "$work/ours" "$work/check" && cmp -s "$work/check" "$b" ||
    { echo "$label: our delta does not decode to the new file" >&2; exit 1; }
  xdelta3 -e -9 -f -s "$a" "$b" "$work/x9"
  xdelta3 -e -9 -S none -f -s "$a" "$b" "$work/x9n"
  zstd -q -f -19 --long=27 --patch-from="$a" "$b" -o "$work/zstd" 2>/dev/null
  bs=0
  if ((with_bsdiff)); then
    bsdiff "$a" "$b" "$work/bsdiff"
    bs=$(size "$work/bsdiff")
  fi
  echo "$kind $label $(size "$b") $(size "$work/ours") $(size "$work/x9") $(size "$work/x9n") $bs $(size "$work/zstd")" >>"$sizes"
  if ((runs > 0)); then
    time_pair "encode:$label" "xdelta3 -e -9 -S none -f -s '$a' '$b' '$work/tx'" "'$SK' delta encode ${secondary[*]} '$a' '$b' '$work/to'"
    xdelta3 -e -9 -S none -f -s "$a" "$b" "$work/x9n"
    time_pair "decode-own:$label" "xdelta3 -d -f -s '$a' '$work/x9n' '$work/tx'" "'$SK' delta apply '$a' '$work/ours' '$work/to'"
    time_pair "decode-same:$label" "xdelta3 -d -f -s '$a' '$work/x9n' '$work/tx'" "'$SK' delta apply '$a' '$work/x9n' '$work/to'"
    xdelta3 -e -9 -f -s "$a" "$b" "$work/x9"
    time_pair "decode-default:$label" "xdelta3 -d -f -s '$a' '$work/x9' '$work/tx'" "'$SK' delta apply '$a' '$work/ours' '$work/to'"
  fi
done

((pairs_too)) && python3 - "$sizes" "$timing" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
tools = ["xdelta3 -9", "xdelta3 -9 -S none", "bsdiff", "zstd -19 --long --patch-from"]
print("\ndelta bytes, ours / each tool (below 1: ours is smaller)")
print("%-44s %10s %10s  %12s  %12s  %12s  %12s" % ("pair", "new bytes", "ours", "xd3 -9", "xd3 -9 -S0", "bsdiff", "zstd patch"))
def ratio(a, b): return "%12s" % ("%.3f" % (a / b) if b else "-")
groups = {}
for kind, label, new, ours, *tool in rows:
    new, ours, tool = int(new), int(ours), [int(t) for t in tool]
    print("%-44s %10d %10d  %s" % (label, new, ours, "  ".join(ratio(ours, t) for t in tool)))
    for g in (kind, "all"):
        s = groups.setdefault(g, [0, [0] * len(tool)])
        s[0] += ours
        s[1] = [x + y for x, y in zip(s[1], tool)]
for g, name in (("exe", "executables and libraries"), ("text", "JavaScript and text"), ("all", "all pairs together")):
    if g in groups:
        ours, tool = groups[g]
        print("%-44s %10s %10d  %s" % (name, "", ours, "  ".join(ratio(ours, t) for t in tool)))
print("columns: " + "; ".join(tools))
timing = [l.split() for l in open(sys.argv[2]) if l.strip()]
if timing:
    print("\ntime, xdelta3 / ours (above 1: ours is faster): best-to-best, median-to-median, range of rounds")
    print("  encode: xdelta3 -e -9 -S none against ours; decode-own: each its own delta; decode-same: both on xdelta3's delta;")
    print("  decode-default: xdelta3 on its -9 delta (its default secondary compression) against ours on ours")
    for label, best, median, lo, hi, ref, ours in timing:
        print("%-58s best %.2f  median %.2f  range %.2f-%.2f  (%.3f s / %.3f s)" %
              (label, float(best), float(median), float(lo), float(hi), float(ref), float(ours)))
    import math
    print("\nover all pairs, xdelta3 / ours (above 1: ours is faster): geometric mean of the medians, lowest median,"
          " and summed times")
    for kind in ("encode", "decode-own", "decode-same", "decode-default"):
        rows = [r for r in timing if r[0].split(":")[0] == kind]
        if not rows:
            continue
        medians = [float(r[2]) for r in rows]
        ref, ours = sum(float(r[5]) for r in rows), sum(float(r[6]) for r in rows)
        print("  %-12s mean %.3f  lowest %.3f  total %.3f (%.3f s / %.3f s)" %
              (kind, math.exp(sum(map(math.log, medians)) / len(medians)), min(medians), ref / ours, ref, ours))
PY

[ -n "$updrift" ] || exit 0
# The whole game: one folder per package, old and new versions.
key=${PATCH_KEY:-$(dirname "$SK")/../../patch-test-key/private.pem}
[ -f "$key" ] || { echo "no test key at $key (a build's patch-test-key)" >&2; exit 1; }
game="$work/game"
mkdir -p "$game/old" "$game/new"
for entry in "esbuild|@esbuild/linux-x64|0.19.0|0.20.0" "libvips|@img/sharp-libvips-linux-x64|1.0.4|1.1.0" \
  "typescript|typescript|5.3.3|5.4.2" "phaser|phaser|3.60.0|3.70.0"; do
  IFS='|' read -r folder pkg old new <<<"$entry"
  cp -al "$(fetch "$pkg@$old")" "$game/old/$folder"
  cp -al "$(fetch "$pkg@$new")" "$game/new/$folder"
done
printf 'configApp="Software\\Bench";displayName="Bench";version="1.02";isPatch=1;' >"$game/desc.cpp"
start=$(date +%s.%N)
"$SK" patch build -q "${patch_secondary[@]}" --description "$game/desc.cpp" --key "$key" --old 1.00="$game/old" --new 1.02="$game/new" \
  --program "$updrift" "$game/patch"
build_time=$(python3 -c "import time; print('%.1f' % (time.time() - $start))")
payload=$(($(size "$game/patch") - $(size "$updrift")))
# The reference: zstd deltas of the changed files, the new files in one tar.
(
  cd "$game/new"
  zsum=0
  changed=0
  : >"$work/added"
  while IFS= read -r -d '' f; do
    if [ -f "../old/$f" ]; then
      cmp -s "$f" "../old/$f" && continue
      zstd -q -f -19 --long=27 --patch-from="../old/$f" "$f" -o "$work/z" 2>/dev/null
      zsum=$((zsum + $(size "$work/z")))
      changed=$((changed + 1))
    else
      printf '%s\0' "$f" >>"$work/added"
    fi
  done < <(find . -type f -print0 | sort -z)
  added=$(tr -cd '\0' <"$work/added" | wc -c)
  tsize=$(tar --null -T "$work/added" -cf - | zstd -q -19 --long=27 | wc -c)
  newbytes=$(du -sb --apparent-size . | cut -f1)
  python3 - "$payload" "$zsum" "$tsize" "$changed" "$added" "$newbytes" "$build_time" <<'PY'
import sys
payload, zsum, tsize, changed, added, newbytes = map(int, sys.argv[1:7])
print("\nwhole game (%d bytes at 1.02; %d files changed, %d added): patch build %s s" % (newbytes, changed, added, sys.argv[7]))
print("  payload %d bytes; zstd deltas %d + tar|zstd of the new files %d = %d" % (payload, zsum, tsize, zsum + tsize))
print("  ratio (payload / zstd reference): %.3f" % (payload / (zsum + tsize)))
PY
)
