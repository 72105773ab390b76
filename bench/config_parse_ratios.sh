#!/usr/bin/env bash
# Runs the config parse benchmark several times and prints, over the runs,
# the median and range of each ratio of CPU times per document (reference
# time over ours: above 1, ours is faster) and of the memory per byte of
# binary file. Each parser runs in a process of its own, so that none reads
# its document in a heap that another parser left behind; the machine is
# noisy, and one run says little.
#   bench/config_parse_ratios.sh [RUNS [BENCH_BINARY]]
# (build first: cmake --preset release && cmake --build --preset release --target config_parse_bench)
set -euo pipefail
runs=${1:-5}
bin=${2:-$(dirname "$0")/../build/release/bench/config_parse_bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
names=(parse/binary json/rapidjson parse/text json/nlohmann)
for ((i = 0; i < runs; i++)); do
  # Alternate the order, so that a machine getting busier favours no one.
  order=("${names[@]}")
  if ((i % 2)); then order=(json/nlohmann parse/text json/rapidjson parse/binary); fi
  for name in "${order[@]}"; do
    "$bin" --benchmark_filter="^$name\$" --benchmark_repetitions=3 >>"$out/$i.txt" 2>&1
  done
done
python3 - "$out" "$runs" <<'PY'
import os, re, statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
pairs = {"binary vs RapidJSON": ("json/rapidjson", "parse/binary"),
         "text vs nlohmann::json": ("json/nlohmann", "parse/text")}
ratios = {name: [] for name in pairs}
times = {}
memory = []
for i in range(runs):
    cpu = {}
    for line in open(os.path.join(folder, "%d.txt" % i)):
        line = re.sub(r"\x1b\[[0-9;]*m", "", line)
        m = re.match(r"(\S+)_median\s+([\d.]+) (\w+)\s+([\d.]+) (\w+)", line)
        if m:
            cpu[m.group(1)] = float(m.group(4)) * unit[m.group(5)]
            times.setdefault(m.group(1), []).append(cpu[m.group(1)])
        m = re.match(r"memory\s+([\d.]+)", line)
        if m:
            memory.append(float(m.group(1)))
    for name, (reference, ours) in pairs.items():
        ratios[name].append(cpu[reference] / cpu[ours])
print("%d runs, each the median of 3 repetitions (CPU time per document, each parser in its own process)" % runs)
for name, values in ratios.items():
    print("%-24s median %.3f  range %.3f-%.3f" % (name, statistics.median(values), min(values), max(values)))
for name, values in times.items():
    print("  %-22s median %.2f ms  range %.2f-%.2f" % (name, statistics.median(values), min(values), max(values)))
print("%-24s median %.2f  range %.2f-%.2f bytes per byte of binary file" %
      ("memory", statistics.median(memory), min(memory), max(memory)))
PY
