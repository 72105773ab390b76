#!/usr/bin/env bash
# A registry value written and read back by the Windows build's `setupkit reg`
# against the same through Wine's own `reg`, in one private Wine prefix,
# timed with hyperfine in the same run; prints the ratio of the mean times.
# Both pay for starting a Windows process under Wine twice.
#
#   bench/reg_vs_wine_reg.sh build/windows/Tools/setupkit/setupkit.exe [-n RUNS]
set -euo pipefail
SK=$(realpath "$1")
shift
runs=20
while getopts "n:" opt; do
  case "$opt" in
  n) runs=$OPTARG ;;
  *) echo "usage: $0 SETUPKIT.EXE [-n RUNS]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
source "$(dirname "$0")/../scripts/wine-env.sh"
wine_setup
trap wine_cleanup EXIT
key='HKCU\Software\GameKitBench'
wine reg add "$key" /v V /d start /f >/dev/null  # the server is up before timing
json=$(mktemp)
hyperfine -N --warmup 2 -r "$runs" --export-json "$json" \
  -n setupkit "wine $SK reg add '$key' /v V /d value /f" \
  -n setupkit-query "wine $SK reg query '$key' /v V" \
  -n wine-reg "wine reg add '$key' /v V /d value /f" \
  -n wine-reg-query "wine reg query '$key' /v V" >/dev/null
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
ours = r["setupkit"] + r["setupkit-query"]
ref = r["wine-reg"] + r["wine-reg-query"]
print(f"write+read: setupkit reg {ours*1000:.1f} ms, wine reg {ref*1000:.1f} ms, ratio {ours/ref:.2f}")
PY
rm -f "$json"
