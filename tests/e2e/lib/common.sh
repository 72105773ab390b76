# Sourced by the scenario scripts: source common.sh SETUPKIT [RUNNER]
# (RUNNER is "wine" for the Windows build). Gives a fresh working folder,
# `sk` to run setupkit, `check NAME EXPECTED ACTUAL` and `finish`.
SK=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
RUN=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fails=0
check() {
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2] got [$3]"; fails=$((fails + 1)); fi
}
sk() { $RUN "$SK" "$@"; }
# Ends the scenario with the line ctest looks for.
finish() {
  if [ $fails -eq 0 ]; then echo "E2E PASSED"; else echo "E2E FAILED ($fails)"; exit 1; fi
}
