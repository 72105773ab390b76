#!/usr/bin/env bash
# A silent installation from a package made by `setupkit package build` (the
# game files in a bank appended to the program), against `cp -r` and
# `tar -xf` of the same files, all from the page cache to the same file
# system, timed with hyperfine in interleaved rounds. Run on a real game's
# data (Debian's supertuxkart-data, fetched and unpacked into a cache folder
# when missing; freedoom when that cannot be had) and on generated data: a
# scaling table of the time per file at 1,000, 10,000 and 100,000 files of
# 4 KiB, and the installer's peak memory at each size, which should not grow
# with the number of files. On the real data also the cost of the checks:
# the same package with no sums, with the CRCs only, and with the CRCs and
# SHA-256 digests.
#
#   bench/setup_install_vs_cp.sh SETUPKIT SETUP [-n RUNS] [-m MAXFILES] [-d WORKDIR] [-c CACHE] [-g]
#
# -m: the largest generated size (default 100000); -g: generated data only;
# CACHE: where the real data is kept (default /var/tmp/gamekit-bench-data).
set -euo pipefail
SK=$(realpath "$1")
SETUP=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
shift 2
runs=5
maxfiles=100000
dir="${TMPDIR:-/tmp}/setup_install_bench"
cache=/var/tmp/gamekit-bench-data
real=1
while getopts "n:m:d:c:g" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  m) maxfiles=$OPTARG ;;
  d) dir=$OPTARG ;;
  c) cache=$OPTARG ;;
  g) real=0 ;;
  *) echo "usage: $0 SETUPKIT SETUP [-n RUNS] [-m MAXFILES] [-d WORKDIR] [-c CACHE] [-g]" >&2; exit 2 ;;
  esac
done
source "$here/timing.sh"
mkdir -p "$dir"
cd "$dir"
export GK_MACHINE_ROOT="$dir/machine"
mkdir -p machine/drive_c run
trap 'rm -rf "$dir/out"' EXIT
printf 'LANGUAGE,English\r\n' >Setup.csv

# fetch_real: sets game to a folder whose "data" holds a real game's
# files, fetching and unpacking the Debian package once (without its links
# to other packages' files and its empty folders, which a package cannot
# carry).
fetch_real() {
  local pkg inner
  for pkg in supertuxkart-data freedoom; do
    case $pkg in
    supertuxkart-data) inner=usr/share/games/supertuxkart/data ;;
    freedoom) inner=usr/share/games/doom ;;
    esac
    if [ ! -f "$cache/$pkg/stamp" ]; then
      echo "fetching $pkg into $cache ..."
      rm -rf "${cache:?}/$pkg" && mkdir -p "$cache/$pkg"
      if ! (cd "$cache/$pkg" && apt-get download "$pkg" >/dev/null 2>&1 &&
        dpkg-deb -f ./*.deb Version >version && dpkg-deb -x ./*.deb root && mkdir game &&
        mv "root/$inner" game/data && rm -rf root ./*.deb &&
        find game -type l -delete && find game -type d -empty -delete && touch stamp); then
        echo "  cannot fetch $pkg" >&2
        continue
      fi
    fi
    game=$cache/$pkg/game
    realname="Debian $pkg $(cat "$cache/$pkg/version")"
    return 0
  done
  return 1
}

# make_generated NAME COUNT: COUNT files of 4 KiB in folders of 500, names
# in mixed case as a game's are.
make_generated() {
  local name=$1 count=$2
  [ -f "$name/stamp" ] && return
  echo "creating $count files of 4 KiB in $dir/$name ..."
  rm -rf "$name"
  python3 - "$name/game/data" "$count" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
block = os.urandom(4096)
for i in range(count):
    folder = os.path.join(root, "Folder%03d" % (i // 500))
    if i % 500 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Texture_%06d.Dds" % i), "wb") as f:
        f.write(block[i % 64:] + block[:i % 64])
PY
  touch "$name/stamp"
}

# make_package NAME GAMEDIR: NAME/Setup installing GAMEDIR/data to data,
# and NAME/data.tar of the same files for tar.
make_package() {
  local name=$1 game=$2
  [ -f "$name/Setup" ] && [ "$name/Setup" -nt "$SETUP" ] && [ "$name/Setup" -nt "$SK" ] && return
  mkdir -p "$name"
  # No L line: the package builder writes the total of what the script
  # copies (du would count the folders too, which the builder refuses).
  printf 'A:Bench\r\nD:data:data\r\n' >"$name/setup.dat"
  echo "building $name/Setup with setupkit package build ..."
  "$SK" package build --program "$SETUP" --script "$name/setup.dat" --texts Setup.csv "$game" "$name/Setup" \
    >/dev/null 2>"$name/build.log" || { cat "$name/build.log" >&2; exit 1; }
  if [ -s "$name/build.log" ]; then echo "  $(wc -l <"$name/build.log") warnings of package build in $name/build.log"; fi
  chmod +x "$name/Setup"
  tar -C "$game" -cf "$name/data.tar" data
}

# strip_sums NAME: NAME/Setup.nosha (no "setup.sha256") and NAME/Setup.nosum
# (neither it nor "setup.crc"), made by spoiling the entry names in the
# package's installer data bank in place (the same length, the last letter
# changed), so that Setup finds no list and checks nothing, for the cost
# of the checks.
strip_sums() {
  local name=$1
  [ -f "$name/Setup.nosum" ] && [ "$name/Setup.nosum" -nt "$name/Setup" ] && return
  "$SK" res extract "$name/Setup" SETUP_3RD_PARTY_AND_DATA "$name/data.res" >/dev/null
  python3 - "$name/Setup" "$name/data.res" <<'PY'
import mmap, shutil, sys
package, resource = sys.argv[1], open(sys.argv[2], "rb").read()
for suffix, names in ((".nosha", [b"setup.sha256"]), (".nosum", [b"setup.sha256", b"setup.crc"])):
    shutil.copy(package, package + suffix)
    with open(package + suffix, "r+b") as f:
        m = mmap.mmap(f.fileno(), 0)
        start = m.find(resource)  # where the resource lies in the program
        assert start >= 0, "resource not found"
        for n in names:
            at = m.find(n, start, start + len(resource))
            assert at >= 0, n
            m[at + len(n) - 1] = ord("X")
        m.flush()
PY
  chmod +x "$name/Setup.nosha" "$name/Setup.nosum"
  rm -f "$name/data.res"
}

# run_set NAME GAMEDIR LABEL: the timed rounds of one data set.
run_set() {
  local name=$1 game=$2 label=$3 files bytes
  make_package "$name" "$game"
  files=$(find "$game/data" -type f | wc -l)
  bytes=$(du -sb "$game/data" | cut -f1)
  # Everything read comes from the page cache.
  cat "$name/Setup" "$name/data.tar" >/dev/null
  find "$game/data" -type f -exec cat {} + >/dev/null
  echo
  echo "== $label: $files files, $((bytes >> 20)) MiB"
  compare_rounds "$runs" "$clean" "$bytes" "$files" \
    "cp -r" "cp -r $game/data $dir/out" \
    "tar -xf" "mkdir -p $dir/out && tar -C $dir/out -xf $dir/$name/data.tar" \
    "Setup -silent" "cd $dir/run && $dir/$name/Setup -silent -dir=$dir/out </dev/null >/dev/null"
  rm -rf "$dir/out"
  (cd run && "$dir/$name/Setup" -silent "-dir=$dir/out" </dev/null >/dev/null)
  diff -r -q "$game/data" "$dir/out/data" >/dev/null || { echo "the installed files differ from the game's" >&2; exit 1; }
  peak "$name" "$files"
}

# sums_cost NAME GAMEDIR: what checking the CRC and the SHA-256 of every
# file costs an installation (the same package without the lists).
sums_cost() {
  local name=$1 game=$2 files bytes
  strip_sums "$name"
  files=$(find "$game/data" -type f | wc -l)
  bytes=$(du -sb "$game/data" | cut -f1)
  cat "$name/Setup" "$name/Setup.nosha" "$name/Setup.nosum" >/dev/null
  echo
  echo "== the cost of the checks on the same data (no lists, CRC only, CRC and SHA-256):"
  compare_rounds "$runs" "$clean" "$bytes" "$files" \
    "no sums" "cd $dir/run && $dir/$name/Setup.nosum -silent -dir=$dir/out </dev/null >/dev/null" \
    "CRC" "cd $dir/run && $dir/$name/Setup.nosha -silent -dir=$dir/out </dev/null >/dev/null" \
    "CRC+SHA-256" "cd $dir/run && $dir/$name/Setup -silent -dir=$dir/out </dev/null >/dev/null"
  rm -rf "$dir/out"
}

# peak NAME FILES: the installer's peak resident memory.
peak() {
  rm -rf "$dir/out"
  local kib
  kib=$(cd run && /usr/bin/time -f %M "$dir/$1/Setup" -silent "-dir=$dir/out" </dev/null 2>&1 >/dev/null | tail -1)
  rm -rf "$dir/out"
  echo "  peak memory of Setup: $kib KiB"
  peaks+=("$2 $kib")
}

# Before each timed command: the last output goes, and its deletion reaches
# the disc, so that no command pays for it (the installer's journal is
# flushed at its start, which would wait for that deletion; cp never waits).
clean="rm -rf $dir/out && sync"

peaks=()
if [ "$real" = 1 ]; then
  if fetch_real; then
    run_set real "$game" "real game data: $realname"
    sums_cost real "$game"
  else
    echo "no real game data could be fetched: generated data only" >&2
  fi
fi
for count in 1000 10000 100000; do
  [ "$count" -le "$maxfiles" ] || break
  make_generated "gen$count" "$count"
  run_set "gen$count" "$dir/gen$count/game" "generated data: $count files of 4 KiB"
done
echo
echo "peak memory of Setup by number of files (the first line is the real game's when it ran):"
for p in "${peaks[@]}"; do echo "  $p" | awk '{printf "  %8d files  %8d KiB\n", $1, $2}'; done
