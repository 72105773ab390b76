# Shared by the timing scripts (source it): times a reference command and
# ours with hyperfine, one run of each per round in alternating order, and
# prints the medians and one ratio, always the same way round: reference
# time / our time (above 1: ours is faster).
#
#   compare_times RUNS PREPARE BYTES REF_LABEL REF_COMMAND OUR_LABEL OUR_COMMAND
#
# PREPARE runs before every timed command (empty for none); BYTES, when not
# 0, adds the throughput of each.
compare_times() {
  local runs=$1 prepare=$2 bytes=$3 refLabel=$4 refCmd=$5 ourLabel=$6 ourCmd=$7
  command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; return 1; }
  local json i
  json=$(mktemp -d)
  local cmds=("$refCmd" "$ourCmd") names=(reference ours)
  for ((i = 0; i < runs; i++)); do
    local a=$((i % 2)) b=$((1 - i % 2))
    hyperfine --style none --runs 1 ${prepare:+--prepare "$prepare"} --export-json "$json/$i.json" \
      -n "${names[$a]}" "${cmds[$a]}" -n "${names[$b]}" "${cmds[$b]}" >/dev/null || { rm -rf "$json"; return 1; }
  done
  python3 - "$json" "$runs" "$bytes" "$refLabel" "$ourLabel" <<'PY'
import json, os, statistics, sys
folder, runs, size, ref_label, our_label = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
times = {"reference": [], "ours": []}
for i in range(runs):
    for r in json.load(open(os.path.join(folder, "%d.json" % i)))["results"]:
        times[r["command"]].append(r["mean"])
ref, ours = statistics.median(times["reference"]), statistics.median(times["ours"])
width = max(len(ref_label), len(our_label))
print("median of %d runs each (hyperfine, alternating)" % runs)
for label, t in ((ref_label, ref), (our_label, ours)):
    speed = "  %.2f GB/s" % (size / t / 1e9) if size else ""
    print("  %-*s %8.3f s%s" % (width, label, t, speed))
print("ratio (%s time / %s time): %.2f" % (ref_label, our_label, ref / ours))
PY
  rm -rf "$json"
}
