#!/usr/bin/env bash
# Builds both presets and runs every test: natively (with ASan and UBSan), the
# config tests again under ThreadSanitizer (tsan preset: their thread cases
# share elements and the error entry between threads), and the Windows build
# under Wine. Ends with "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1
# Every include runs down the layers; an edge up fails the run at once.
bash scripts/check-layers.sh || { echo "0 passed, 1 failed"; exit 1; }
JOBS=${JOBS:-$(nproc)}
failed_suites=()
summary() {
  # ctest prints "NN% tests passed, F tests failed out of T"
  local log=$1
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  echo "${failed:-0} ${total:-0}"
}

set -e
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$JOBS"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$JOBS"
set +e

LOGDIR=$(mktemp -d)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
ctest --preset native -j "$JOBS" 2>&1 | tee "$LOGDIR/native.log"
native_rc=${PIPESTATUS[0]}
ctest --preset tsan -j "$JOBS" 2>&1 | tee "$LOGDIR/tsan.log"
tsan_rc=${PIPESTATUS[0]}

source scripts/wine-env.sh
wine_setup
trap wine_cleanup EXIT
# One Windows test at a time: two Wine programs that start processes and
# share the prefix have been seen to wait on each other.
ctest --preset windows -j 1 2>&1 | tee "$LOGDIR/windows.log"
windows_rc=${PIPESTATUS[0]}
wine_cleanup
trap - EXIT

read -r nf nt < <(summary "$LOGDIR/native.log")
read -r wf wt < <(summary "$LOGDIR/windows.log")
read -r tf tt < <(summary "$LOGDIR/tsan.log")
passed=$(( (nt - nf) + (tt - tf) + (wt - wf) ))
failed=$(( nf + tf + wf ))
# A suite that ran nothing or exited non-zero counts as a failure.
if [ "$nt" -eq 0 ] || { [ "$native_rc" -ne 0 ] && [ "$nf" -eq 0 ]; }; then failed=$((failed + 1)); fi
if [ "$tt" -eq 0 ] || { [ "$tsan_rc" -ne 0 ] && [ "$tf" -eq 0 ]; }; then failed=$((failed + 1)); fi
if [ "$wt" -eq 0 ] || { [ "$windows_rc" -ne 0 ] && [ "$wf" -eq 0 ]; }; then failed=$((failed + 1)); fi
echo "native: $((nt - nf)) of $nt passed; tsan (config): $((tt - tf)) of $tt passed; windows (Wine): $((wt - wf)) of $wt passed"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
