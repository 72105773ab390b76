#!/usr/bin/env bash
# setupkit bank pack/list/info/extract and gunzip: round trips, hand-built
# hostile banks, damaged input and usage errors.
# Usage: setupkit_bank.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
out() { tr -d '\r' <"$1"; }

# ---- sources -------------------------------------------------------------
mkdir -p src/Data/Sub src/bin src/empty_dir
for i in $(seq 1 400); do echo "class Item$i { displayName = \"\$STR_ITEM_$i\"; scope = 2; };"; done >src/Data/Config.cpp
head -c 200000 /dev/urandom >src/bin/noise.bin
python3 -c 'import struct,sys; sys.stdout.buffer.write(b"".join(struct.pack("<Iff", i, i*0.5, 1.0) for i in range(20000)))' >src/Data/Sub/Mesh.bin
: >src/empty.txt
printf '%*s' 5000 '' >src/spaces.txt
echo "read me" >"src/Data/Sub/Read Me.TXT"
export SOURCE_DATE_EPOCH=1700000000

# ---- pack, list, info, extract -------------------------------------------
sk bank pack src stored.bank >o.txt 2>e.txt; check "pack stored: exit 0" 0 $?
sk bank pack src stored2.bank 2>/dev/null
cmp -s stored.bank stored2.bank; check "pack is reproducible" 0 $?
sk bank list stored.bank >o.txt 2>e.txt; check "list: exit 0" 0 $?
check "list lines" "0 0 stored 2023-11-14 22:13:20 empty.txt
5000 5000 stored 2023-11-14 22:13:20 spaces.txt" "$(out o.txt | grep -E ' (empty|spaces).txt$')"
check "list sorted, names as the reader holds them" "bin\\noise.bin
data\\config.cpp
data\\sub\\mesh.bin
data\\sub\\read me.txt
empty.txt
spaces.txt" "$(out o.txt | cut -d' ' -f6-)"
sk bank info stored.bank >o.txt 2>e.txt; check "info: exit 0" 0 $?
check "info without header" "prefix=
entries=6" "$(out o.txt)"

sk bank pack src packed.bank --compress --prefix data/ --property version=1.2 --property product=Demo 2>e.txt
check "pack compressed: exit 0" 0 $?
sk bank info packed.bank >o.txt 2>e.txt
check "info with header" "prefix=data\\
version=1.2
product=Demo
entries=6" "$(out o.txt)"
sk bank list packed.bank >o.txt 2>e.txt
check "config compressed" "lzss" "$(out o.txt | grep config.cpp | cut -d' ' -f3)"
check "noise stored" "stored" "$(out o.txt | grep noise.bin | cut -d' ' -f3)"
check "decoded size" "240000" "$(out o.txt | grep mesh.bin | cut -d' ' -f1)"
small=$(stat -c %s packed.bank); big=$(stat -c %s stored.bank)
[ "$small" -lt "$big" ]; check "compressed bank is smaller" 0 $?

for b in stored packed; do
  sk bank extract $b.bank out_$b >o.txt 2>e.txt; check "extract $b: exit 0" 0 $?
  rmdir src/empty_dir 2>/dev/null
  diff -r src out_$b >/dev/null; check "extract $b: identical files" 0 $?
  mkdir -p src/empty_dir
done
sk bank extract packed.bank named Data/Config.cpp 'data\sub\mesh.bin' >o.txt 2>e.txt
check "extract named: exit 0" 0 $?
check "extract named: only those" "named/Data/Config.cpp
named/Data/Sub/Mesh.bin" "$(find named -type f | sort)"
sk bank extract packed.bank named2 nothing.txt Data/Config.cpp >o.txt 2>e.txt
check "extract missing name: exit 1" 1 $?
grep -q "nothing.txt" e.txt; check "missing name reported" 0 $?
check "the other one is still extracted" "named2/Data/Config.cpp" "$(find named2 -type f)"

# ---- hand-built banks ----------------------------------------------------
# entries: (name, method, unpacked, data); the version header when asked.
python3 - <<'PY'
import struct
def bank(entries, header=None, cut=0):
    t = b""
    if header is not None:
        t += b"\0" + struct.pack("<5I", 0x56657273, 0, 0, 0, 0)
        for k, v in header:
            t += k + b"\0" + v + b"\0"
        t += b"\0"
    d = b""
    for name, method, unpacked, data in entries:
        t += name + b"\0" + struct.pack("<5I", method, unpacked, 0, 1700000000, len(data))
        d += data
    t += b"\0" + struct.pack("<5I", 0, 0, 0, 0, 0)
    out = t + d
    return out[:len(out) - cut] if cut else out
def lit(s):
    out = b""
    for i in range(0, len(s), 8):
        out += b"\xff" + s[i:i + 8]
    return out + struct.pack("<I", sum(s) & 0xffffffff)
open("hostile.bank", "wb").write(bank([
    (b"..\\evil1.txt", 0, 0, b"evil"), (b"/tmp/evil2.txt", 0, 0, b"evil"), (b"c:\\evil3.txt", 0, 0, b"evil"),
    (b"sub\\..\\..\\evil4.txt", 0, 0, b"evil"), (b"sub/../../evil5.txt", 0, 0, b"evil"),
    (b"ok.txt", 0, 0, b"fine"), (b"Dir/Nested.txt", 0, 0, b"nested")]))
good = b"compressed text " * 20
bad = bytearray(lit(good)); bad[-1] ^= 1
open("damaged.bank", "wb").write(bank([(b"bad.txt", 0x43707273, len(good), bytes(bad)),
                                        (b"good.txt", 0x43707273, len(good), lit(good)), (b"z.txt", 0, 0, b"stored")]))
open("cut.bank", "wb").write(bank([(b"a.txt", 0, 0, b"a" * 100), (b"b.txt", 0, 0, b"b" * 100)], cut=10))
open("dups.bank", "wb").write(bank([(b"Same.txt", 0, 0, b"first"), (b"SAME.TXT", 0, 0, b"second"), (b"x", 0, 0, b"x")],
                                   header=[(b"prefix", b"pre"), (b"k", b"v")]))
open("good.expected", "wb").write(good)
PY
mkdir -p jail
sk bank extract hostile.bank jail/out >o.txt 2>e.txt; check "hostile: exit 1" 1 $?
check "hostile: only the safe entries" "jail/out/Dir/Nested.txt
jail/out/ok.txt" "$(find jail -type f | sort)"
check "hostile: nothing outside" "" "$(find . -name 'evil*' ; ls /tmp/evil2.txt 2>/dev/null)"
check "hostile: five refusals" 5 "$(grep -c refused e.txt)"
sk bank extract damaged.bank dmg >o.txt 2>e.txt; check "damaged entry: exit 1" 1 $?
check "damaged entry: no file, the others written" "dmg/good.txt
dmg/z.txt" "$(find dmg -type f | sort)"
cmp -s dmg/good.txt good.expected; check "compressed entry decoded" 0 $?
grep -q "LZSS checksum mismatch" e.txt; check "decoder message shown" 0 $?
sk bank extract cut.bank cut >o.txt 2>e.txt; check "cut bank: exit 1" 1 $?
grep -q "cut.bank: not a bank, or a damaged one: its entries need" e.txt; check "cut bank: message" 0 $?
check "cut bank: nothing extracted" "" "$(find cut -type f 2>/dev/null)"
sk bank list dups.bank >o.txt 2>e.txt
check "duplicates: the later one" "6 6 stored 2023-11-14 22:13:20 same.txt
1 1 stored 2023-11-14 22:13:20 x" "$(out o.txt)"
sk bank info dups.bank >o.txt 2>e.txt
check "hand-built header" "prefix=pre\\
k=v
entries=2" "$(out o.txt)"

# ---- gunzip --------------------------------------------------------------
cp src/Data/Config.cpp c.txt
gzip -N -9 -c c.txt >c.gz
pigz -c src/Data/Sub/Mesh.bin >m.gz
cat c.gz m.gz >cm.gz
sk gunzip c.gz c.out 2>e.txt; check "gunzip gzip -N: exit 0" 0 $?
cmp -s c.out c.txt; check "gunzip gzip -N" 0 $?
sk gunzip m.gz m.out 2>e.txt; cmp -s m.out src/Data/Sub/Mesh.bin; check "gunzip pigz" 0 $?
sk gunzip cm.gz >cm.out 2>e.txt; check "gunzip to stdout: exit 0" 0 $?
cat c.txt src/Data/Sub/Mesh.bin >cm.expected
cmp -s cm.out cm.expected; check "concatenated members, binary stdout" 0 $?
sk gunzip --force src/bin/noise.bin plain.out 2>e.txt; cmp -s plain.out src/bin/noise.bin; check "plain file passes through" 0 $?
python3 -c 'import sys; d=bytearray(open("c.gz","rb").read()); d[-8]^=1; open("bad.gz","wb").write(d)'
sk gunzip bad.gz bad.out 2>e.txt; check "damaged member: exit 1" 1 $?
[ -e bad.out ]; check "damaged member: no output file" 1 $?
grep -q "damaged" e.txt; check "damaged member: message" 0 $?
sk gunzip missing.gz x.out 2>e.txt; check "missing input: exit 1" 1 $?

# ---- usage and limits ----------------------------------------------------
sk bank list >/dev/null 2>&1; check "list without bank: usage" 2 $?
sk bank pack src >/dev/null 2>&1; check "pack without bank: usage" 2 $?
sk bank pack src x.bank --bogus >/dev/null 2>&1; check "unknown option: usage" 2 $?
sk bank pack src x.bank --property noequals >/dev/null 2>&1; check "bad property: usage" 2 $?
sk gunzip >/dev/null 2>&1; check "gunzip without input: usage" 2 $?
sk bank list missing.bank >/dev/null 2>e.txt; check "missing bank: exit 1" 1 $?
sk bank pack nodir x.bank >/dev/null 2>&1; check "missing folder: exit 1" 1 $?
mkdir -p huge && truncate -s 5G huge/big.bin && echo small >huge/small.txt
sk bank pack huge huge.bank >o.txt 2>e.txt; check "file too large: exit 1" 1 $?
grep -q "too large" e.txt; check "file too large: message" 0 $?
[ -e huge.bank ]; check "file too large: no bank" 1 $?
check "no temporary files left" "" "$(find . -name '*.tmp*' -o -name '*.~sk*')"

finish
