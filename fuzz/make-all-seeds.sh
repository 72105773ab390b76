#!/usr/bin/env bash
# Every seed corpus, one folder per fuzz target (named after it without
# "_fuzzer") under OUTDIR, made fresh.
#   fuzz/make-all-seeds.sh SETUPKIT OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sk=$1
out=$(realpath -m "$2")
rm -rf "$out"
bash "$here/make-seeds.sh" "$sk" "$out" >/dev/null
bash "$here/make-seeds-config.sh" "$sk" "$out/config" >/dev/null
bash "$here/make-seeds-preproc.sh" "$out" >/dev/null
bash "$here/make-seeds-delta.sh" "$out" >/dev/null
bash "$here/make-seeds-res.sh" "$sk" "$out" >/dev/null
bash "$here/make-seeds-install.sh" "$sk" "$out" >/dev/null
bash "$here/make-seeds-setup.sh" "$out" >/dev/null
bash "$here/make-seeds-reg.sh" "$out" >/dev/null
bash "$here/make-seeds-lists.sh" "$out" >/dev/null
for d in "$out"/*/; do echo "$(basename "$d"): $(ls "$d" | wc -l) seeds"; done
