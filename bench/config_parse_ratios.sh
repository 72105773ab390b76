#!/usr/bin/env bash
# Runs the config parse benchmark several times and prints, over the runs,
# the median and range of each ratio of times per document (reference time
# over ours: above 1, ours is faster) and of the memory per byte of binary
# file. The machine is noisy: one run says little.
#   bench/config_parse_ratios.sh [RUNS [BENCH_BINARY]]
# (build first: cmake --preset release && cmake --build --preset release --target config_parse_bench)
set -euo pipefail
runs=${1:-5}
bin=${2:-$(dirname "$0")/../build/release/bench/config_parse_bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((i = 0; i < runs; i++)); do
  "$bin" --benchmark_repetitions=3 --benchmark_color=false >"$out/$i.txt" 2>&1
done
python3 - "$out" "$runs" <<'PY'
import os, re, statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
ratios = {"binary vs RapidJSON": [], "text vs nlohmann::json": []}
memory = []
for i in range(runs):
    cpu = {}
    for line in open(os.path.join(folder, "%d.txt" % i)):
        m = re.match(r"(\S+)_median\s+([\d.]+) (\w+)\s+([\d.]+) (\w+)", line)
        if m:
            cpu[m.group(1)] = float(m.group(4)) * unit[m.group(5)]
        m = re.match(r"memory\s+([\d.]+)", line)
        if m:
            memory.append(float(m.group(1)))
    ratios["binary vs RapidJSON"].append(cpu["json/rapidjson"] / cpu["parse/binary"])
    ratios["text vs nlohmann::json"].append(cpu["json/nlohmann"] / cpu["parse/text"])
print("%d runs, each the median of 3 repetitions (CPU time per document)" % runs)
for name, values in ratios.items():
    print("%-24s median %.3f  range %.3f-%.3f" % (name, statistics.median(values), min(values), max(values)))
print("%-24s median %.2f  range %.2f-%.2f bytes per byte of binary file" %
      ("memory", statistics.median(memory), min(memory), max(memory)))
PY
