#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made by the project's own writers
# (setupkit bank pack) and by gzip and pigz.
#   fuzz/make-seeds.sh SETUPKIT [OUTDIR]    (OUTDIR defaults to build/fuzz-corpus)
# Then, for example:
#   build/fuzz/fuzz/bank_reader_fuzzer -jobs=1 -max_total_time=300 OUTDIR/bank_reader
set -euo pipefail
SK=$(realpath "$1")
OUT=$(realpath -m "${2:-build/fuzz-corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$OUT"/{lzss_decode,bank_reader,bank_roundtrip,gzip_stream}

# Sample files: text, structured binary, spaces, empty, nested folders.
src=$work/src
mkdir -p "$src/Data/Sub" "$src/bin"
for i in $(seq 1 60); do echo "class Item$i { displayName = \"\$STR_ITEM_$i\"; scope = 2; };"; done >"$src/Data/config.cpp"
printf '%*s' 300 '' >"$src/spaces.txt"
head -c 3000 /dev/urandom >"$src/bin/noise.bin"
python3 -c 'import struct,sys; sys.stdout.buffer.write(b"".join(struct.pack("<Iff", i, i*0.5, 1.0) for i in range(400)))' >"$src/Data/Sub/Mesh.bin"
: >"$src/empty.txt"
echo "readme" >"$src/Data/Sub/ReadMe.TXT"

export SOURCE_DATE_EPOCH=1700000000
"$SK" bank pack "$src" "$OUT/bank_reader/stored.bank"
"$SK" bank pack "$src" "$OUT/bank_reader/compressed.bank" --compress
"$SK" bank pack "$src" "$OUT/bank_reader/header.bank" --compress --prefix data --property version=1.0 --property product=Demo
mkdir -p "$work/one" && echo one >"$work/one/a.txt"
"$SK" bank pack "$work/one" "$OUT/bank_reader/small.bank" --prefix p

# LZSS streams: the compressed entries of a bank, each behind its decoded
# size (u32) and a chunk-size byte, as lzss_decode_fuzzer reads them.
python3 - "$OUT/bank_reader/compressed.bank" "$OUT/lzss_decode" <<'PY'
import struct, sys, os
data = open(sys.argv[1], "rb").read()
pos, entries = 0, []
while True:
    end = data.index(b"\0", pos)
    name = data[pos:end]
    method, unpacked, _, _, size = struct.unpack_from("<5I", data, end + 1)
    pos = end + 21
    if not name:
        break
    entries.append((name, method, unpacked, size))
off = pos
for i, (name, method, unpacked, size) in enumerate(entries):
    if method == 0x43707273:
        with open(os.path.join(sys.argv[2], "entry%d" % i), "wb") as f:
            f.write(struct.pack("<I", unpacked) + bytes([i % 32]) + data[off:off + size])
    off += size
PY

# Round trips: a flag byte, then (name length, data length, name, data)...
printf '\x01\x05\x0a\x00a.txthello world' >"$OUT/bank_roundtrip/one"
printf '\x07\x03\x04\x00A/bdata\x03\x02\x00a\\bxy' >"$OUT/bank_roundtrip/dup"
head -c 2000 "$src/Data/config.cpp" | python3 -c 'import sys; d=sys.stdin.buffer.read(); sys.stdout.buffer.write(b"\x01\x0a"+len(d).to_bytes(2,"little")+b"config.cpp"+d)' >"$OUT/bank_roundtrip/text"

# Gzip: gzip with name and time, maximum compression, pigz, members one
# after another, trailing bytes, and a plain file.
gzip -N -9 -c "$src/Data/config.cpp" >"$OUT/gzip_stream/named.gz"
gzip -1 -c "$src/Data/Sub/Mesh.bin" >"$OUT/gzip_stream/fast.gz"
pigz -c "$src/Data/config.cpp" >"$OUT/gzip_stream/pigz.gz"
cat "$OUT/gzip_stream/named.gz" "$OUT/gzip_stream/fast.gz" >"$OUT/gzip_stream/two.gz"
{ cat "$OUT/gzip_stream/fast.gz"; echo trailing; } >"$OUT/gzip_stream/trailing.gz"
cp "$src/Data/Sub/ReadMe.TXT" "$OUT/gzip_stream/plain.txt"
echo "seeds in $OUT:"
for d in "$OUT"/*/; do echo "  $(basename "$d"): $(ls "$d" | wc -l) files"; done
