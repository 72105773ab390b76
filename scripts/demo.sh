#!/usr/bin/env bash
# The main job: builds setupkit (optimised) and shows it at work on sample
# data it makes itself, natively and as the Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-2}" --target setupkit >/dev/null
SK=$PWD/build/release/Tools/setupkit/setupkit

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p game/data
printf '123456789' > game/check.txt
head -c 3000000 /dev/urandom > game/data/level1.pak
seq 1 200000 > game/data/numbers.txt

step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}"; "${@:2}"; }
step "What the toolkit offers" "$SK" --help
step "CRCs the installer and the patcher check (123456789 -> FC891918)" \
  "$SK" crc game/check.txt game/data/level1.pak game/data/numbers.txt
echo
echo "demo finished"
