#!/usr/bin/env bash
# Extraction of a bank of stored files against `cp -r` of the same files,
# both from the page cache to the same file system, timed with hyperfine in
# the same run (alternating), and the ratio of the mean times.
#
#   bench/bank_extract_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd)
SK=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shift
runs=10
mib=512
count=400
dir="${TMPDIR:-/tmp}/bank_extract_bench"
while getopts "n:s:f:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib $count" ]; then
  echo "creating $count files, $mib MiB in all, in $dir/src ..."
  rm -rf src bank.bin
  python3 "$bench/make_game_files.py" src "$mib" "$count" --per-folder 20
  "$SK" bank pack src bank.bin
  echo "$mib $count" >stamp
fi
cat bank.bin >/dev/null
find src -type f -exec cat {} + >/dev/null

# Before each run the previous copy is removed and written back (sync), so
# neither command pays for the other's writeback.
source "$here/timing.sh"
compare_times "$runs" "rm -rf '$dir/dst'; sync" $((mib * 1048576)) \
  "cp -r" "cp -r '$dir/src' '$dir/dst'" \
  "setupkit bank extract" "'$SK' bank extract '$dir/bank.bin' '$dir/dst'"
rm -rf "$dir/dst"
