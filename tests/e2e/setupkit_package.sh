#!/usr/bin/env bash
# setupkit package build | list: installers for a Windows (PE) and a Linux
# (ELF) stand-in program, with volumes appended or as setupNN.bin files,
# stored or gzip-compressed; the results checked with wrestool, pefile,
# gzip and setupkit's own res, bank and crc commands.
# Usage: setupkit_package.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
PY=/usr/bin/python3   # the system Python carries pefile
lines() { tr -d '\r'; }
export SOURCE_DATE_EPOCH=1700000000

# ---- the inputs: two stand-in installer programs, a game, script, texts, data
cat > prog.c <<'C'
#include <stdio.h>
int main(void) { puts("stand-in"); return 0; }
C
x86_64-w64-mingw32-gcc -s -O2 prog.c -o setup.exe && cc -s -O2 prog.c -o setup.elf
check "the stand-in programs build" 0 $?
mkdir -p game/Data game/Bin extra
printf 'read me\r\n' > game/readme.txt
head -c 300000 /dev/urandom > game/Data/a.pak
seq 1 40000 > game/Data/b.txt
printf 'exe' > game/Bin/game.exe
# The uninstall log first, then the product; L is what the D line copies.
printf 'U:D:Uninstall.exe:Demo:Demo Uninstall\r\nA:Demo\r\nL:%d\r\nD:Data\\:Data\\\r\n' \
  $(($(stat -c %s game/Data/a.pak) + $(stat -c %s game/Data/b.txt))) > setup.dat
printf 'LANGUAGE,English\r\nSETUP_STR_RESULT_OK,Done\r\n' > Setup.csv
printf 'BM' > extra/welcome.bmp
printf 'licence' > extra/license.txt
printf 'uninstaller' > Uninstall.exe
build() { sk package build --program "$1" --script setup.dat --texts Setup.csv --data extra "${@:2}"; }

# The CRC list every package must carry, from the crc command.
expected_crc() {
  (cd game && for f in Bin/game.exe Data/a.pak Data/b.txt readme.txt; do
     printf '%s %s\r\n' "${f//\//\\}" "$($RUN "$SK" crc "$f" | lines | cut -d' ' -f1)"
   done) | lines
}
expected_sha256() {
  (cd game && for f in Bin/game.exe Data/a.pak Data/b.txt readme.txt; do
     printf '%s %s\n' "${f//\//\\}" "$(sha256sum "$f" | cut -d' ' -f1)"
   done)
}
printf '%s\r\n' "Uninstall.exe $(sk crc Uninstall.exe | lines | cut -d' ' -f1)" > u.crc

# File list and trailer as the layout describes them, read by Python.
layout() {
  $PY - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
n = struct.unpack_from('<I', data, len(data) - 4)[0]
magic = data[len(data) - 4 - n:len(data) - 4 - n + 5]
if magic != b'BANK\0':
    print('no trailer'); sys.exit()
count = struct.unpack_from('<I', data, len(data) - 4 - n + 5)[0]
sizes = struct.unpack_from('<%dI' % count, data, len(data) - 4 - n + 9)
end = len(data) - 4 - n
starts = []
for s in reversed(sizes):
    end -= s
    starts.insert(0, end)
for i, (st, s) in enumerate(zip(starts, sizes)):
    open('vol%d.bin' % (i + 1), 'wb').write(data[st:st + s])
print('volumes', count, 'first at', starts[0])
PY
}
filelist() {
  $PY - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
n, = struct.unpack_from('<I', d, 0); at = 4
for _ in range(n):
    z = d.index(b'\0', at); name = d[at:z].decode(); size, vol = struct.unpack_from('<IB', d, z + 1); at = z + 6
    print(name, size, vol)
print('end' if at == len(d) else 'trailing bytes')
PY
}

for kind in exe elf; do
  # ---- appended volumes
  build setup.$kind --uninstaller Uninstall.exe game pkg.$kind; check "$kind: build appended" 0 $?
  check "$kind: resources" "SETUP.CSV SETUP.DAT SETUP_3RD_PARTY_AND_DATA SETUP_FILE_LIST" \
    "$(sk res list pkg.$kind | lines | awk '{print $2}' | LC_ALL=C sort | xargs)"
  sk res extract pkg.$kind setup.dat got.dat; cmp -s got.dat setup.dat; check "$kind: script resource" 0 $?
  sk res extract pkg.$kind SETUP_FILE_LIST list.bin
  check "$kind: file list" "Bin\\game.exe 3 1
Data\\a.pak 300000 1
Data\\b.txt $(stat -c %s game/Data/b.txt) 1
Uninstall.exe 11 1
readme.txt 9 1
end" "$(filelist list.bin)"
  check "$kind: one appended volume" "volumes 1" "$(layout pkg.$kind | cut -d' ' -f1,2)"
  rm -rf v && sk bank extract vol1.bin v; check "$kind: the volume is a bank" 0 $?
  diff -r game/Data v/Data >/dev/null && cmp -s v/readme.txt game/readme.txt && cmp -s v/Uninstall.exe Uninstall.exe
  check "$kind: the volume holds every game file" 0 $?
  sk res extract pkg.$kind SETUP_3RD_PARTY_AND_DATA data.bank && rm -rf d && sk bank extract data.bank d
  check "$kind: installer data bank" "license.txt setup.crc setup.sha256 welcome.bmp" "$(ls d | xargs)"
  check "$kind: SHA-256 list of the game files" "$( (expected_sha256; sha256sum Uninstall.exe | sed 's/^\([0-9a-f]*\)  \(.*\)$/\2 \1/') | LC_ALL=C sort)" \
    "$(lines < d/setup.sha256 | LC_ALL=C sort)"
  check "$kind: CRC list of the game files" "$( (expected_crc; cat u.crc) | lines | LC_ALL=C sort)" \
    "$(lines < d/setup.crc | LC_ALL=C sort)"
  check "$kind: CR LF lines" "5" "$(grep -c $'\r$' d/setup.crc)"
  check "$kind: package list" "volumes:
  1  appended  start=$(layout pkg.$kind | cut -d' ' -f5) size=$(stat -c %s vol1.bin) entries=5" \
    "$(sk package list pkg.$kind | lines | sed -n '/^volumes:/,$p')"
  check "$kind: package list files" "  3  1  Bin\\game.exe" "$(sk package list pkg.$kind | lines | grep game.exe)"
  build setup.$kind --uninstaller Uninstall.exe game again.$kind
  cmp -s pkg.$kind again.$kind; check "$kind: the same inputs give the same bytes" 0 $?

  # ---- gzip-compressed entries in volume files
  mkdir -p split.$kind
  build setup.$kind --gzip --volume-size 320k game split.$kind/pkg; check "$kind: build volume files" 0 $?
  check "$kind: no trailer with volume files" "no trailer" "$(layout split.$kind/pkg)"
  check "$kind: volume files" "setup01.bin setup02.bin" "$(cd split.$kind && ls setup*.bin | xargs)"
  for v in split.$kind/setup*.bin; do
    [ "$(stat -c %s "$v")" -le 327680 ]; check "$kind: $v within the size" 0 $?
  done
  rm -rf g && sk bank extract split.$kind/setup01.bin g && sk bank extract split.$kind/setup02.bin g
  gzip -dc g/Data/a.pak.gz | cmp -s - game/Data/a.pak; check "$kind: gzip reads a compressed entry" 0 $?
  gzip -dc g/readme.txt.gz | cmp -s - game/readme.txt; check "$kind: and another" 0 $?
  sk res extract split.$kind/pkg SETUP_3RD_PARTY_AND_DATA data.bank && rm -rf d && sk bank extract data.bank d
  check "$kind: CRC list names the files as installed" "$(expected_crc | LC_ALL=C sort)" "$(lines < d/setup.crc | LC_ALL=C sort)"
  sk package list split.$kind/pkg > list.txt; check "$kind: list finds the volume files" 0 $?
  check "$kind: list shows the compressed names" "  1  Data\\a.pak.gz" "$(lines < list.txt | grep a.pak | cut -d' ' -f1,2,5-)"
  rm split.$kind/setup02.bin
  sk package list split.$kind/pkg > list.txt 2>err.txt; check "$kind: a missing volume file fails the list" 1 $?
  grep -q "missing" list.txt; check "$kind: and marks its files" 0 $?
done

# The Windows package is still a program pefile and wrestool read, its
# volumes where the overlay starts.
check "wrestool lists the resources" "--type=10 --name='SETUP.CSV'
--type=10 --name='SETUP.DAT'
--type=10 --name='SETUP_3RD_PARTY_AND_DATA'
--type=10 --name='SETUP_FILE_LIST'" "$(wrestool -l pkg.exe | sed 's/ --language.*//' | LC_ALL=C sort)"
wrestool -x --raw --type=10 --name=SETUP.CSV pkg.exe | cmp -s - Setup.csv; check "wrestool extracts the texts" 0 $?
check "pefile: overlay starts at volume 1" "$(layout pkg.exe | cut -d' ' -f5) 0" "$($PY - <<'PY'
import pefile
pe = pefile.PE('pkg.exe')
print(pe.get_overlay_data_start_offset(), len(pe.get_warnings()))
PY
)"
# A Windows host cannot give the Linux program its execute bit.
[ "$RUN" == "wine" ] && chmod +x pkg.elf
check "the Linux package still runs" "stand-in" "$(./pkg.elf)"
if [ "$RUN" == "wine" ]; then
  check "the Windows package still runs" "stand-in" "$(wine pkg.exe | lines)"
fi

# ---- the installer's icon and version: from an .ico file or the game's
# program, read back by icoutils
convert -size 32x32 xc:red -define icon:auto-resize=32,16 icon.ico
build setup.exe --icon icon.ico --version 1.00 game iconic.exe >/dev/null 2>&1; check "icon: build" 0 $?
check "icon: the installer's version" "1.00" "$(sk res version iconic.exe | lines)"
wrestool -x --type=14 iconic.exe >got.ico
check "icon: its images" "$(icotool -l icon.ico)" "$(icotool -l got.ico)"
head -c "$(stat -c %s icon.ico)" got.ico | cmp -s - icon.ico; check "icon: the same bytes" 0 $?
build setup.exe --icon iconic.exe game iconic2.exe >/dev/null 2>&1; check "icon: from a program" 0 $?
wrestool -x --type=14 iconic2.exe | head -c "$(stat -c %s icon.ico)" | cmp -s - icon.ico
check "icon: the program's icon" 0 $?
build setup.elf --icon icon.ico game iconic.elf 2>err.txt; check "icon: a Linux installer has none" 1 $?
grep -q "carries no icon" err.txt; check "icon: and says so" 0 $?

# ---- refusals: nothing written
cp pkg.elf keep.elf
sk package build --program setup.elf --script none.dat --texts Setup.csv game keep.elf 2>err.txt
check "a missing script fails" 1 $?
grep -q "none.dat" err.txt; check "the message names it" 0 $?
build setup.elf --volume-size 100k game keep.elf 2>err.txt; check "a file larger than a volume fails" 1 $?
grep -q "a.pak.*do not fit" err.txt; check "the message names the file" 0 $?
cmp -s pkg.elf keep.elf; check "the output is untouched" 0 $?
mkdir -p clash && printf 1 > clash/a.txt && printf 2 > clash/A.TXT
build setup.elf clash x 2>err.txt; check "names differing in case fail" 1 $?
grep -q "a.txt" err.txt && grep -q "A.TXT" err.txt; check "the message names both" 0 $?
sk package build --program setup.elf --texts Setup.csv game x 2>/dev/null; check "no --script is a usage error" 2 $?

# ---- the script is checked against the package: line-numbered messages,
# exit 1 and nothing written on an error; package check on a built one
printf 'U:D:Uninstall.exe:Demo:Demo Uninstall\nA:Demo\nQ:licence:yes\nF:Data\\a.pak:Data\\a.pak\nD:Bin:Bin\n' > bad.dat
sk package build --program setup.elf --script bad.dat --texts Setup.csv --gzip game keep.elf 2>err.txt
check "a script with errors fails" 1 $?
check "each error with its line" "bad.dat:3: error: unknown option 'licence' (did you mean 'license'?): the installer ignores the line
bad.dat:4: error: the source file 'Data\\a.pak' is not among the game files (the package is compressed: the file is named 'Data\\a.pak.gz')" \
  "$(lines < err.txt | grep '^bad.dat:')"
cmp -s pkg.elf keep.elf; check "and nothing is written" 0 $?
printf 'A:Demo\nU:D:Uninstall.exe:Demo:Demo Uninstall\nD:Bin\\:Bin\\\nF:readme.txt:readme.txt\n' > lf.dat
sk package build --program setup.elf --script lf.dat --texts Setup.csv game lf.elf 2>err.txt
check "an LF script with a warning builds" 0 $?
check "the warning names the A line" "lf.dat:1: warning" "$(lines < err.txt | grep -o '^lf.dat:1: warning')"
grep -q "lf.elf: an installer of" err.txt; check "the build says what it made" 0 $?
sk res extract lf.elf setup.dat got.dat
check "the total size is added" "L:$(($(stat -c %s game/Bin/game.exe) + $(stat -c %s game/readme.txt)))" "$(lines < got.dat | tail -1)"
sk package check lf.elf 2>err.txt; check "package check passes a built package" 0 $?
grep -q "0 errors, 1 warnings" err.txt; check "and counts its warning" 0 $?
sk package check keep.elf 2>err.txt; check "package check of the earlier package" 0 $?
build setup.elf --volume-size 12q game x 2>/dev/null; check "a bad size is a usage error" 2 $?
finish
