#!/usr/bin/env bash
# Preprocessing a large, macro-heavy config: setupkit preprocess against
# GNU cpp -P on the same file, measured in one hyperfine run. Prints the
# ratio of the mean times (below 1 means setupkit is faster).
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
hyperfine --warmup 2 --min-runs 10 --export-json times.json \
  -n "setupkit preprocess" "'$SK' preprocess input.cfg out1.cfg" \
  -n "cpp -P" "cpp -P input.cfg out2.cfg"
python3 - times.json <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
ratio = r["setupkit preprocess"] / r["cpp -P"]
print("ratio setupkit preprocess / cpp -P: %.2f (%.1f ms vs %.1f ms)" %
      (ratio, r["setupkit preprocess"] * 1000, r["cpp -P"] * 1000))
PY
