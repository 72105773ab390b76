#!/usr/bin/env bash
# Seed corpora for the delta fuzz targets: deltas made by the real xdelta3
# (each prefixed by its source, as delta_decode_fuzzer reads its input) and
# old/new pairs for delta_roundtrip_fuzzer.
#   fuzz/make-seeds-delta.sh [OUTDIR]    (OUTDIR defaults to build/fuzz-corpus)
# Then, for example:
#   build/fuzz/fuzz/delta_decode_fuzzer -max_total_time=300 OUTDIR/delta_decode
set -euo pipefail
OUT=$(realpath -m "${1:-build/fuzz-corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$OUT"/{delta_decode,delta_roundtrip}
cd "$work"
python3 - <<'PY'
import random
random.seed(3)
old = bytes(random.choice(b"abcdefgh \n") for _ in range(200))
new = old[:50] + b"inserted" + old[120:] + old[10:40]
open("old", "wb").write(old)
open("new", "wb").write(new)
open("text", "wb").write(b"the same words again and again " * 20)
PY
n=0
for flags in "" "-9" "-0" "-W 16384"; do
  for target in new text; do
    xdelta3 -e -f -S none $flags -s old $target d
    { printf "\\x$(printf %02x 200)"; cat old d; } >"$OUT/delta_decode/x$n"
    n=$((n + 1))
  done
done
xdelta3 -e -f -S none text d && { printf '\x00'; cat d; } >"$OUT/delta_decode/nosource"
{ printf '\x03\xc8\x00'; cat old new; } >"$OUT/delta_roundtrip/pair"
{ printf '\x00\x00\x00'; cat text; } >"$OUT/delta_roundtrip/nosource"
{ printf '\x07\xc8\x00'; cat old old; } >"$OUT/delta_roundtrip/same"
echo "seeds in $OUT/delta_decode and $OUT/delta_roundtrip"
