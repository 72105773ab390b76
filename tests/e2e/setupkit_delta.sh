#!/usr/bin/env bash
# setupkit delta against the real xdelta3 in both directions, on damaged
# deltas and wrong sources, and its usage errors.
# Usage: setupkit_delta.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"

# An archive of text and binary records, and its next version with records
# moved, inserted, changed and removed.
python3 - <<'PY'
import random
random.seed(12)
words = [b"class ", b"CfgVehicles", b" {\n", b"};\n", b"model = ", b"0.5;\n", b"scope", b"\t"]
recs = []
for i in range(300):
    body = bytes(random.getrandbits(8) for _ in range(random.randint(200, 3000))) if i % 3 == 0 else \
        b"".join(random.choice(words) for _ in range(random.randint(50, 600)))
    recs.append(b"ENTRY%04d" % i + body)
open("old.pak", "wb").write(b"".join(recs))
new = recs[:]
new[10:40], new[200:230] = new[200:230], new[10:40]
new.insert(120, bytes(random.getrandbits(8) for _ in range(5000)))
del new[150:155]
new[60] = new[60][:100] + b"changed" + new[60][107:]
open("new.pak", "wb").write(b"".join(new))
open("text.txt", "wb").write(b"".join(random.choice(words) for _ in range(40000)))
PY
cp text.txt text2.txt && printf 'appended line\n' >>text2.txt

# Deltas from xdelta3, applied by setupkit.
for flags in "" "-9" "-0" "-D" "-W 16384"; do
  xdelta3 -e -f -S none $flags -s old.pak new.pak x.vcdiff
  sk delta apply old.pak x.vcdiff out.pak >/dev/null 2>err.txt
  check "apply xdelta3 ${flags:-default} delta: exit" 0 $?
  cmp -s out.pak new.pak; check "apply xdelta3 ${flags:-default} delta: bytes" 0 $?
  rm -f out.pak
done
xdelta3 -e -f -S none -s text.txt text2.txt t.vcdiff
sk delta apply text.txt t.vcdiff t.out >/dev/null 2>&1 && cmp -s t.out text2.txt; check "text delta" 0 $?

# Deltas from setupkit, applied by xdelta3 and by setupkit.
sk delta encode old.pak new.pak s.vcdiff >/dev/null 2>err.txt; check "encode: exit" 0 $?
xdelta3 -d -f -s old.pak s.vcdiff x.out && cmp -s x.out new.pak; check "xdelta3 decodes our delta" 0 $?
sk delta apply old.pak s.vcdiff s.out >/dev/null 2>&1 && cmp -s s.out new.pak; check "we decode our delta" 0 $?
size=$(stat -c %s s.vcdiff); total=$(stat -c %s new.pak)
check "delta is small" 1 $((size * 10 < total))
: >empty.bin
sk delta encode empty.bin new.pak e.vcdiff >/dev/null 2>&1 && xdelta3 -d -f -s empty.bin e.vcdiff e.out &&
  cmp -s e.out new.pak; check "from an empty file" 0 $?
sk delta encode new.pak empty.bin z.vcdiff >/dev/null 2>&1 && sk delta apply new.pak z.vcdiff z.out >/dev/null 2>&1 &&
  cmp -s z.out empty.bin; check "to an empty file" 0 $?

# info
sk delta info s.vcdiff >info.txt 2>&1; check "info: exit" 0 $?
grep -q "^source: needed" info.txt; check "info: needs a source" 0 $?
grep -q "^checksums: every window" info.txt; check "info: checksums" 0 $?
grep -q "^output: $total bytes" <(tr -d '\r' <info.txt); check "info: output size" 0 $?
sk delta info x.vcdiff | tr -d '\r' | grep -q "^application header: new.pak//old.pak/"; check "info: xdelta3 header" 0 $?

# Failures leave NEW absent (or as it was) and say why.
python3 - <<'PY'
d = bytearray(open("x.vcdiff", "rb").read())
d[len(d) // 2] ^= 0x40
open("bad.vcdiff", "wb").write(bytes(d))
open("cut.vcdiff", "wb").write(open("x.vcdiff", "rb").read()[:-10])
PY
sk delta apply old.pak bad.vcdiff bad.out >/dev/null 2>err.txt; check "changed byte: exit 1" 1 $?
check "changed byte: no output" "" "$(ls bad.out* 2>/dev/null)"
grep -q "bad.vcdiff" err.txt; check "changed byte: message names the delta" 0 $?
sk delta apply old.pak cut.vcdiff cut.out >/dev/null 2>err.txt; check "cut delta: exit 1" 1 $?
grep -q "cut short" err.txt; check "cut delta: message" 0 $?
check "cut delta: no output" "" "$(ls cut.out* 2>/dev/null)"
sk delta apply text.txt x.vcdiff wrong.out >/dev/null 2>err.txt; check "wrong source: exit 1" 1 $?
grep -q -i "source" err.txt; check "wrong source: message" 0 $?
check "wrong source: no output" "" "$(ls wrong.out* 2>/dev/null)"
printf keep >kept.out
sk delta apply old.pak bad.vcdiff kept.out >/dev/null 2>&1
check "failure keeps an existing output" keep "$(cat kept.out)"
xdelta3 -e -f -S djw -s old.pak new.pak djw.vcdiff
sk delta apply old.pak djw.vcdiff djw.out >/dev/null 2>err.txt; check "secondary compression: exit 1" 1 $?
grep -q "DJW" err.txt; check "secondary compression: named" 0 $?
sk delta apply missing.pak x.vcdiff m.out >/dev/null 2>err.txt; check "missing source: exit 1" 1 $?
grep -q "missing.pak" err.txt; check "missing source: named" 0 $?
sk delta info text.txt >/dev/null 2>err.txt; check "info of a non-delta: exit 1" 1 $?

# Usage
sk delta apply old.pak x.vcdiff >/dev/null 2>&1; check "apply with two files: usage" 2 $?
sk delta encode a b c d >/dev/null 2>&1; check "encode with four files: usage" 2 $?
sk delta info --bogus x.vcdiff >/dev/null 2>&1; check "unknown option: usage" 2 $?
sk delta apply --help | tr -d '\r' | grep -q "usage: setupkit delta apply OLD DELTA NEW"; check "--help" 0 $?

finish
