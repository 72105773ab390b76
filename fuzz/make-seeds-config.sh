#!/usr/bin/env bash
# Seed corpus for the config fuzzers (fuzz/corpus-config): text configs, and
# their binary form when a built setupkit is given as the first argument.
# Usage: make-seeds-config.sh [SETUPKIT [OUTDIR]] (OUTDIR defaults to fuzz/corpus-config)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$here/corpus-config}
mkdir -p "$out"
n=0
seed() { n=$((n + 1)); printf "%s" "$1" > "$out/seed$n.cpp"; }

seed 'version = 2;
class Info { name = "x"; };
'
seed 'x = 5; y = 5.0; z = 0x10; w = 5a; q = "5"; g = db-6; e = @"1+2";
a[] = {1, 2; 3}; n[] = {{1,2},{3}, {}};
'
seed 'class Base { access = 1; v = 1; list[] = {"a", @"b", 1.5}; };
class Fwd;
delete Old;
class Mid: Base { class Deep: Base { t = "say ""hi""" \n "next"; }; };
enum { A, B = 5, C };
__EXEC(x = (1 + 2));
'
seed '#line 10 "other.h"
class A { x = 1 };
y = 2
class B: A {};;
'
seed 'class A { class B { class C { v[] = {{{{1}}}}; }; }; };
}; trailing
'
# Round trips fuzzing found broken: a base without a name, and (below) a
# damaged version 4 file whose base the binary form would find another
# class for.
seed 'class{class:{}}'
# The small config in the layouts of versions 2, 3, 4 and 7.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def cint(v):
    b = b''
    while True:
        x = v & 0x7F
        v >>= 7
        b += bytes([x | 0x80 if v else x])
        if not v:
            return b
u32 = lambda v: struct.pack('<I', v)
for ver in (2, 3, 4):
    idx = u32 if ver == 2 else cint
    cnt = u32 if ver <= 3 else cint
    b = u32(0x50617200) + u32(ver) + idx(0) + b'\0' + b'\0' + cnt(2)
    b += b'\x01\x02' + idx(1) + b'version\0' + u32(2)
    b += b'\x00' + idx(2) + b'Info\0' + b'\0' + cnt(1) + b'\x01\x00' + idx(3) + b'name\0' + idx(4) + b'x\0'
    b += u32(0)
    open('%s/v%d.bin' % (out, ver), 'wb').write(b)
# Version 7: offsets patched once the layout is known.
body = bytearray(u32(0x50617200) + u32(7) + u32(0) + u32(0))
body += cint(0) + cint(2) + b'\x01\x02' + cint(1) + u32(2) + b'\x00' + cint(2)
info_slot = len(body); body += u32(0)
root_end = len(body); body += u32(0)
body[info_slot:info_slot + 4] = u32(len(body))
body += cint(0) + cint(1) + b'\x01\x00' + cint(3) + cint(4)
info_end = len(body); body += u32(0)
body[info_end:info_end + 4] = u32(len(body))
body[root_end:root_end + 4] = u32(len(body))
body[12:16] = u32(len(body)); body += u32(0)
body[8:12] = u32(len(body))
body += u32(5) + b'\0version\0Info\0name\0x\0'
open('%s/v7.bin' % out, 'wb').write(bytes(body))
open('%s/damaged-v4.bin' % out, 'wb').write(bytes.fromhex(
    '00726150040000000000000100010000123102020000000303000000feffffef05000000050b00'
    '0000020002030000ff000300006269763132305f735f747000190000'))
PY
if [ $# -ge 1 ]; then
  sk=$1
  for f in "$out"/seed*.cpp; do
    "$sk" config binarize "$f" "${f%.cpp}.bin" 2>/dev/null || true
  done
fi
echo "seeds written to $out"
