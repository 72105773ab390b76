# Shared by the timing scripts (source it): times a reference command and
# ours with hyperfine, one run of each per round in alternating order, and
# prints the best, the median and the range of each, and the ratios, always
# the same way round: reference time / our time (above 1: ours is faster).
#
#   compare_times RUNS PREPARE BYTES REF_LABEL REF_COMMAND OUR_LABEL OUR_COMMAND
#
# PREPARE runs before every timed command (empty for none); BYTES, when not
# 0, adds the throughput of each.
compare_times() {
  local runs=$1 prepare=$2 bytes=$3
  shift 3
  compare_rounds "$runs" "$prepare" "$bytes" 0 "$@"
}

# The same for any number of commands, the first being the reference; each
# round runs every command once, starting one further along each round.
# FILES, when not 0, adds the time per file.
#
#   compare_rounds RUNS PREPARE BYTES FILES LABEL COMMAND [LABEL COMMAND]...
compare_rounds() {
  local runs=$1 prepare=$2 bytes=$3 files=$4
  shift 4
  command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; return 1; }
  local labels=() cmds=()
  while [ $# -ge 2 ]; do
    labels+=("$1")
    cmds+=("$2")
    shift 2
  done
  local n=${#cmds[@]} json i j
  json=$(mktemp -d)
  for ((i = 0; i < runs; i++)); do
    local args=()
    for ((j = 0; j < n; j++)); do
      local k=$(((i + j) % n))
      args+=(-n "c$k" "${cmds[$k]}")
    done
    hyperfine --style none --runs 1 ${prepare:+--prepare "$prepare"} --export-json "$json/$i.json" \
      "${args[@]}" >/dev/null || { rm -rf "$json"; return 1; }
  done
  python3 - "$json" "$runs" "$bytes" "$files" "${labels[@]}" <<'PY'
import json, os, statistics, sys
folder, runs, size, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
labels = sys.argv[5:]
times = [[] for _ in labels]
for i in range(runs):
    for r in json.load(open(os.path.join(folder, "%d.json" % i)))["results"]:
        times[int(r["command"][1:])].append(r["mean"])
width = max(len(l) for l in labels)
print("%d rounds (hyperfine, interleaved): best, median, range" % runs)
for label, t in zip(labels, times):
    med = statistics.median(t)
    extra = "  %.2f GB/s" % (size / med / 1e9) if size else ""
    if files:
        extra += "  %.1f us/file" % (med / files * 1e6)
    print("  %-*s %8.3f s  %8.3f s  [%.3f .. %.3f] s%s" % (width, label, min(t), med, min(t), max(t), extra))
ref = times[0]
for label, t in zip(labels[1:], times[1:]):
    # Best against best, median against median, and the spread of the
    # round-by-round ratios.
    rounds = sorted(a / b for a, b in zip(ref, t))
    print("ratio (%s time / %s time): best %.2f  median %.2f  range %.2f .. %.2f"
          % (labels[0], label, min(ref) / min(t), statistics.median(ref) / statistics.median(t), rounds[0], rounds[-1]))
PY
  rm -rf "$json"
}
