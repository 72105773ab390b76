#!/usr/bin/env bash
# Adding many files as resources to a program (`setupkit res add`) against
# `cp -r` of the same files, timed with hyperfine in the same run
# (alternating, bench/timing.sh), and the ratio of the median times.
#
#   bench/res_add_vs_cp.sh SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-p PROGRAM] [-d WORKDIR]
# PROGRAM: a PE or ELF program to add to (default: a copy of /bin/true).
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd)
SK=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shift
runs=5
mib=1024
count=400
program=/bin/true
dir="${TMPDIR:-/tmp}/res_add_bench"
while getopts "n:s:f:p:d:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  p) program=$(realpath "$OPTARG") ;;
  d) dir=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT [-n RUNS] [-s MIB] [-f FILES] [-p PROGRAM] [-d WORKDIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"
if [ ! -f stamp ] || [ "$(cat stamp)" != "$mib $count" ]; then
  echo "creating $count files, $mib MiB in all, in $dir/src ..."
  rm -rf src
  python3 "$bench/make_game_files.py" src "$mib" "$count"
  echo "$mib $count" >stamp
fi
find src -type f -exec cat {} + >/dev/null
args=$(cd src && for f in *; do printf "'%s=%s/src/%s' " "$f" "$dir" "$f"; done)

trap 'rm -rf "$dir/dst" "$dir/prog"' EXIT
source "$here/timing.sh"
echo "$mib MiB in $count files (goal: ratio at least 0.5)"
compare_times "$runs" "rm -rf '$dir/dst' '$dir/prog'; cp '$program' '$dir/prog'; sync" $((mib << 20)) \
  "cp -r" "cp -r '$dir/src' '$dir/dst'" \
  "setupkit res add" "'$SK' res add '$dir/prog' $args"
