#!/usr/bin/env bash
# setupkit res on a Windows program built with MinGW from an .rc file and on
# a Linux program: listing, adding, replacing, extracting, removing, file
# versions; the results checked with wrestool, pefile, readelf and objcopy,
# and the rewritten programs run.
# Usage: setupkit_res.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
PY=/usr/bin/python3   # the system Python carries pefile
lines() { tr -d '\r'; }

# ---- a Windows program with raw data, a manifest, strings, an icon, a version
printf 'hello' > hello.txt
printf 'data of the game' > game.dat
$PY - <<'PY'
import struct
# A 16x16 32-bit icon: the bitmap (height doubled for the mask) and its mask.
bmp = struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, 32, 0, 16 * 16 * 4 + 64, 0, 0, 0, 0)
bmp += b'\x00\x80\xff\xff' * 256 + b'\x00' * 64
open('app.ico', 'wb').write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, len(bmp), 22) + bmp)
PY
cat > app.manifest <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"></assembly>
XML
cat > app.rc <<'RC'
1 ICON "app.ico"
1 24 "app.manifest"
STRINGTABLE
BEGIN
  7 "a string"
END
"SETUP.DAT" RCDATA "game.dat"
hello RCDATA "hello.txt"
5 RCDATA "hello.txt"
1 VERSIONINFO
FILEVERSION 1,2,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "FileVersion", "1.02"
      VALUE "CompanyName", "Demo"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
# The program prints the size of its own resource HELLO, found by the system.
cat > app.c <<'C'
#include <windows.h>
#include <stdio.h>
int main(void) {
  HRSRC r = FindResourceW(NULL, L"hello", MAKEINTRESOURCEW(10));
  printf("%lu\n", r ? (unsigned long)SizeofResource(NULL, r) : 0ul);
  return 0;
}
C
x86_64-w64-mingw32-windres app.rc -O coff -o app.res.o && x86_64-w64-mingw32-gcc -s -O2 app.c app.res.o -o app.exe
check "MinGW builds the fixture" 0 $?

check "list: resources of the .rc file" "5  HELLO
16  SETUP.DAT" "$(sk res list app.exe | lines)"
check "version from VERSIONINFO" "1.02" "$(sk res version app.exe | lines)"

printf 'new hello text' > hello2.txt
head -c 200000 /dev/urandom > big.bin
sk res add app.exe hello=hello2.txt zz.bin=big.bin "dff\\data\\a.pak.!0000ABCD=game.dat"; check "add exit 0" 0 $?
check "list after add, module order" "16  DFF\\DATA\\A.PAK.!0000ABCD
14  HELLO
16  SETUP.DAT
200000  ZZ.BIN" "$(sk res list app.exe | lines)"
sk res extract app.exe Zz.Bin out.bin; check "extract to a file" 0 $?
cmp -s out.bin big.bin; check "extracted bytes" 0 $?
sk res extract app.exe hello > out.txt; check "extract to stdout" "new hello text" "$(cat out.txt)"

# Every other resource is still there, and the tools read the result.
check "wrestool sees everything" "--type=10 --name='DFF\\DATA\\A.PAK.!0000ABCD'
--type=10 --name='HELLO'
--type=10 --name='SETUP.DAT'
--type=10 --name='ZZ.BIN'
--type=10 --name=5
--type=14 --name=1
--type=16 --name=1
--type=24 --name=1
--type=3 --name=1
--type=6 --name=1" "$(wrestool -l app.exe | sed 's/ --language.*//' | LC_ALL=C sort)"
wrestool -x --raw --type=10 --name=ZZ.BIN app.exe > w.bin; cmp -s w.bin big.bin; check "wrestool extracts the bytes" 0 $?

sk res version app.exe 2.05; check "set version" 0 $?
check "version read back" "2.05" "$(sk res version app.exe | lines)"
pefile_view() {
  $PY - "$1" <<'PY'
import sys, pefile
pe = pefile.PE(sys.argv[1])
names = []
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if t.id == 10:
        names = [str(e.name) for e in t.directory.entries if e.name is not None]
version = ''
for group in pe.FileInfo:
    for info in group:
        for table in getattr(info, 'StringTable', []):
            version = table.entries.get(b'FileVersion', b'').decode()
print(' '.join(names), version, hex(pe.VS_FIXEDFILEINFO[0].FileVersionMS), len(pe.get_warnings()))
PY
}
check "pefile parses names and version" "DFF\\DATA\\A.PAK.!0000ABCD HELLO SETUP.DAT ZZ.BIN 2.05 0x20005 0" "$(pefile_view app.exe)"

sk res remove app.exe zz.bin setup.dat; check "remove" 0 $?
check "list after remove" "16  DFF\\DATA\\A.PAK.!0000ABCD
14  HELLO" "$(sk res list app.exe | lines)"
cp app.exe before.exe
sk res remove app.exe nothing.here 2>err.txt; check "removing a missing resource fails" 1 $?
grep -q "NOTHING.HERE" err.txt; check "message names it" 0 $?
cmp -s app.exe before.exe; check "program untouched" 0 $?
sk res extract app.exe nothing.here out.bin 2>err.txt; check "extracting a missing resource fails" 1 $?
grep -q "no resource named NOTHING.HERE" err.txt; check "extract message" 0 $?

if [ "$RUN" == "wine" ]; then
  check "the rewritten program runs and finds its resource" "14" "$(wine app.exe | lines)"
fi

# Volumes already appended: refused, nothing changed.
{ cat before.exe; printf 'BANK\0'; printf '\1\0\0\0\0\0\0\0\15\0\0\0'; } > vol.exe
cp vol.exe vol0.exe
sk res add vol.exe A=hello.txt 2>err.txt; check "appended volumes refused" 1 $?
grep -q "before volumes are appended" err.txt; check "message says why" 0 $?
cmp -s vol.exe vol0.exe; check "volume file untouched" 0 $?

# ---- a Linux program
cp /bin/true prog
sk res list prog >out.txt; check "ELF without resources" "0:" "$?:$(cat out.txt)"
check "ELF without a note has no version" "" "$(sk res version prog | lines)"
sk res add prog SETUP.DAT=game.dat hello=hello.txt; check "ELF add" 0 $?
check "ELF list" "5  HELLO
16  SETUP.DAT" "$(sk res list prog | lines)"
sk res version prog 3.10; check "ELF set version" "3.10" "$(sk res version prog | lines)"
readelf -n prog 2>/dev/null | grep -q '"version":"3.10"'; check "readelf reads the note" 0 $?
if [ -z "$RUN" ]; then
  ./prog; check "the rewritten ELF program runs" 0 $?
fi

# A .gkres section made by objcopy from a bank reads like the writer's.
mkdir bankdir && cp hello.txt bankdir/HELLO && cp game.dat bankdir/SETUP.DAT
sk bank pack bankdir res.bank >/dev/null
cp /bin/true oprog
objcopy --add-section .gkres=res.bank --set-section-flags .gkres=noload,readonly oprog
check "objcopy and writer read alike" "$(sk res list prog | lines)" "$(sk res list oprog | lines)"
check "objcopy entry bytes" "hello" "$(sk res extract oprog Hello)"

# A package note made the distributions' way.
$PY - <<'PY'
import json, struct
desc = json.dumps({"type": "deb", "os": "debian", "name": "game", "version": "9.8-1"}).encode() + b'\0'
pad = lambda b: b + b'\0' * (-len(b) % 4)
open('note.bin', 'wb').write(struct.pack('<III', 4, len(desc), 0xcafe1a7e) + b'FDO\0' + pad(desc))
PY
cp /bin/true nprog
objcopy --add-section .note.package=note.bin --set-section-flags .note.package=noload,readonly nprog
check "version of a distribution note" "9.8-1" "$(sk res version nprog | lines)"

# ---- usage and input errors
sk res add app.exe noequals >/dev/null 2>&1; check "NAME=FILE needed" 2 $?
sk res list >/dev/null 2>&1; check "program needed" 2 $?
sk res version app.exe 1 2 >/dev/null 2>&1; check "too many arguments" 2 $?
sk res list hello.txt >/dev/null 2>err.txt; check "not a program" 1 $?
sk res add hello.txt A=game.dat >/dev/null 2>err.txt; check "not a program for add" 1 $?
grep -q "not a Windows (PE) or Linux (ELF) program" err.txt; check "message for add" 0 $?
sk res add app.exe "$(printf 'N%.0s' $(seq 256))=hello.txt" 2>/dev/null; check "name too long" 1 $?
sk res add app.exe =hello.txt 2>/dev/null; check "empty name" 1 $?
sk res add app.exe A=missing.bin 2>/dev/null; check "missing file" 1 $?
sk res --help >/dev/null 2>&1 || sk res list --help >/dev/null 2>&1; check "--help" 0 $?

finish
