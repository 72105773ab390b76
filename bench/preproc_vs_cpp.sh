#!/usr/bin/env bash
# Preprocessing a large, macro-heavy config: setupkit preprocess against
# GNU cpp -P on the same file, timed alternately with hyperfine. Prints the
# ratio of the median times, cpp / setupkit (above 1: setupkit is faster).
# Usage: preproc_vs_cpp.sh SETUPKIT [CLASSES]   (use an optimised build)
set -eu
SK=$(realpath "$1")
classes=${2:-40000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/gen_preproc_input.py" input.cfg "$classes"
echo "input: $(wc -c <input.cfg) bytes, $(wc -l <input.cfg) lines"
# Both must succeed on the input before they are timed.
"$SK" preprocess input.cfg sk.out
cpp -P input.cfg cpp.out
echo "output: setupkit $(wc -c <sk.out) bytes, cpp $(wc -c <cpp.out) bytes"
source "$here/timing.sh"
compare_times 10 "" 0 "cpp -P" "cpp -P input.cfg out2.cfg" "setupkit preprocess" "'$SK' preprocess input.cfg out1.cfg"
