#!/usr/bin/env bash
# The Windows Setup.exe, silent, under Wine, against an NSIS 3 installer of
# the same files (makensis from Debian, "Target amd64-unicode", run with
# /S), stored and compressed (ours: a package of `setupkit package build`,
# and with --gzip; NSIS: SetCompress off, and zlib), timed with hyperfine
# in interleaved rounds, each into a fresh folder of the same Wine prefix.
# The data: a real game's (Debian's supertuxkart-data by default, 5,000
# files, fetched into a cache folder when missing; -p freedoom for two
# large files).
#
#   bench/setup_vs_nsis_wine.sh SETUPKIT SETUP_EXE [-n RUNS] [-p PACKAGE] [-d WORKDIR] [-c CACHE]
#
# SETUPKIT is the Linux toolkit (it builds the Windows package too);
# SETUP_EXE the Windows Setup.exe (build/windows/Setup/App/Setup.exe).
# Needs wine, makensis (apt-get install nsis) and hyperfine; installs nsis
# when it is missing and this runs as root.
set -euo pipefail
SK=$(realpath "$1")
SETUP=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
shift 2
runs=5
pkg=supertuxkart-data
dir="${TMPDIR:-/tmp}/setup_nsis_bench"
cache=/var/tmp/gamekit-bench-data
while getopts "n:p:d:c:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  p) pkg=$OPTARG ;;
  d) dir=$OPTARG ;;
  c) cache=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT SETUP_EXE [-n RUNS] [-p PACKAGE] [-d WORKDIR] [-c CACHE]" >&2; exit 2 ;;
  esac
done
source "$here/timing.sh"
if ! command -v makensis >/dev/null; then
  [ "$(id -u)" -eq 0 ] || { echo "makensis is needed (apt-get install nsis)" >&2; exit 1; }
  apt-get install -y nsis >/dev/null
fi
case $pkg in
supertuxkart-data) inner=usr/share/games/supertuxkart/data ;;
freedoom) inner=usr/share/games/doom ;;
*) echo "unknown package $pkg (supertuxkart-data or freedoom)" >&2; exit 2 ;;
esac
if [ ! -f "$cache/$pkg/stamp" ]; then
  echo "fetching $pkg into $cache ..."
  rm -rf "${cache:?}/$pkg" && mkdir -p "$cache/$pkg"
  (cd "$cache/$pkg" && apt-get download "$pkg" >/dev/null 2>&1 &&
    dpkg-deb -f ./*.deb Version >version && dpkg-deb -x ./*.deb root && mkdir game &&
    mv "root/$inner" game/data && rm -rf root ./*.deb &&
    find game -type l -delete && find game -type d -empty -delete && touch stamp) ||
    { echo "cannot fetch $pkg" >&2; exit 1; }
fi
game=$cache/$pkg/game
files=$(find "$game/data" -type f | wc -l)
bytes=$(find "$game/data" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "data: Debian $pkg $(cat "$cache/$pkg/version"), $files files, $((bytes / 1048576)) MiB"

mkdir -p "$dir"
cd "$dir"
source "$repo/scripts/wine-env.sh"
wine_setup
trap 'wine_cleanup; rm -rf "$dir/out"' EXIT
printf 'LANGUAGE,English\r\n' >Setup.csv
printf 'A:Bench\r\nD:data:data\r\n' >setup.dat
echo "building the packages ..."
"$SK" package build --program "$SETUP" --script setup.dat --texts Setup.csv "$game" stored.exe >/dev/null 2>build.log
"$SK" package build --gzip --program "$SETUP" --script setup.dat --texts Setup.csv "$game" gzip.exe >/dev/null 2>>build.log
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
for kind in stored zlib; do
  {
    echo 'Unicode true'
    echo 'Target amd64-unicode'
    if [ $kind = stored ]; then echo 'SetCompress off'; else echo 'SetCompressor zlib'; fi
    echo "OutFile \"nsis-$kind.exe\""
    echo 'InstallDir "C:\Bench"'
    echo 'RequestExecutionLevel user'
    echo 'Section'
    echo '  SetOutPath "$INSTDIR\data"'
    echo "  File /r \"$game/data/*\""
    echo 'SectionEnd'
  } >"nsis-$kind.nsi"
  makensis -V1 "nsis-$kind.nsi" >/dev/null
done
ls -l stored.exe gzip.exe nsis-stored.exe nsis-zlib.exe | awk '{print "  " $5 " bytes  " $9}'

out="$dir/out"
clean="rm -rf $out && mkdir -p $out && sync"
# Each installs into out/x; wine returns when the program has ended. The
# commands go through a shell: the Windows path is quoted.
ours() { echo "wine $dir/$1 -silent '-dir=$(winpath "$out/x")'"; }
theirs() { echo "wine $dir/$1 /S '/D=$(winpath "$out/x")'"; }
# A first run of each warms Wine and the page cache, and shows that each
# installs every file.
for c in "$(ours stored.exe)" "$(theirs nsis-stored.exe)"; do
  eval "$clean"
  eval "$c" >/dev/null 2>&1 || true
  got=$(find "$out/x/data" -type f 2>/dev/null | wc -l)
  [ "$got" -eq "$files" ] || { echo "$c installed $got of $files files" >&2; exit 1; }
done
echo
echo "stored: NSIS (SetCompress off) against Setup.exe -silent"
compare_rounds "$runs" "$clean" "$bytes" "$files" "nsis stored" "$(theirs nsis-stored.exe)" "Setup.exe" "$(ours stored.exe)"
echo
echo "compressed: NSIS zlib against Setup.exe -silent from a --gzip package"
compare_rounds "$runs" "$clean" "$bytes" "$files" "nsis zlib" "$(theirs nsis-zlib.exe)" "Setup.exe gzip" "$(ours gzip.exe)"
