#!/usr/bin/env bash
# Setup installs a game silently from each kind of package source: banks
# appended to the program (with a gzip entry), numbered volume files beside
# the program, loose plain and gzip files beside the script, and a Windows
# package named on the command line; the
# uninstall log lists every file and itself, the product key names the
# folder, and forceinstall "silent" installs again without a wizard.
# Usage: setup_install.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"

mkdir -p v1/data v2 pkg run loose/data loose/tree/sub
head -c 600000 /dev/urandom >v2/big.bin
printf 'read me\n' | gzip -c >v1/readme.txt.gz
printf 'level one\n' >v1/data/level1.map
sk bank pack v1 vol1.bank >/dev/null && sk bank pack v2 vol2.bank >/dev/null; check "banks packed" 0 $?
$PKG_TOOL filelist list.bin 'readme.txt.gz=1:8' 'data\level1.map=1:10' 'big.bin=2:600000'
cat >setup.dat <<'DAT'
A:Demo
R:Software\GameKitE2E\Demo
L:600018
U:D:Uninstall.exe:GameKitE2E Demo:Demo Game
Q:directx:no
Q:openAL:no
F:readme.txt.gz:readme.txt
D:data:Data
F:big.bin:big.bin
DAT
crlf setup.dat

# 1. Banks appended to the program.
make_package "pkg/Setup$EXE" setup.dat SETUP_FILE_LIST=list.bin; check "package built" 0 $?
$PKG_TOOL append "pkg/Setup$EXE" vol1.bank vol2.bank
run_setup run "$work/pkg/Setup$EXE" -silent "-dir=$(dest_arg "$work/d1")" "-log=run.log"; check "appended: exit 0" 0 $?
check "appended: gzip entry" "read me" "$(cat d1/readme.txt 2>/dev/null)"
check "appended: folder entry" "level one" "$(cat d1/Data/level1.map 2>/dev/null)"
cmp -s v2/big.bin d1/big.bin; check "appended: large entry" 0 $?
tr -d '\r' <d1/Uninstall.log >log.txt
check "log: display name first" "GameKitE2E Demo" "$(head -1 log.txt)"
grep -qi '^F:.*big.bin$' log.txt; check "log: copied file" 0 $?
grep -qi '^F:.*Uninstall.log$' log.txt; check "log: lists itself" 0 $?
grep -q "^result 0" run/run.log; check "run log: result" 0 $?
check "product key" "$(dest_arg "$work/d1")" "$(sk reg query 'HKLM\Software\GameKitE2E\Demo' /v MAIN | tr -d '\r' | sed -n 's/.*REG_SZ    //p')"

# 2. Volume files beside the program, run from another folder; the product
#    is installed already, and forceinstall "silent" installs without asking.
mkdir -p pkg2
make_package "pkg2/Setup$EXE" setup.dat SETUP_FILE_LIST=list.bin
cp vol1.bank pkg2/setup01.bin && cp vol2.bank pkg2/setup02.bin
printf 'Q:forceinstall:silent\r\n' >>setup.dat
make_package "pkg2/Setup$EXE" setup.dat SETUP_FILE_LIST=list.bin
run_setup run "$work/pkg2/Setup$EXE" "-dir=$(dest_arg "$work/d2")"; check "volume files: exit 0" 0 $?
cmp -s v2/big.bin d2/big.bin; check "volume files: second volume" 0 $?
check "volume files: first volume" "level one" "$(cat d2/Data/level1.map 2>/dev/null)"

# 3. Loose files, plain and gzip, beside the script in the current folder.
printf 'plain\n' >loose/data/plain.txt
printf 'packed\n' | gzip -c >loose/data/packed.txt.gz
printf 'deep\n' >loose/tree/sub/deep.txt
printf 'A:Loose\r\nL:100\r\nU:D:Uninstall.exe:GameKitE2E Loose:Loose\r\nF:data\\plain.txt:plain.txt\r\nF:data\\packed.txt.gz:packed.txt\r\nD:tree:Tree\r\n' >loose/setup.dat
cp "$SETUP_PROGRAM" "loose/Setup$EXE"
sk res add "loose/Setup$EXE" SETUP.CSV=Setup.csv >/dev/null
run_setup loose "$work/loose/Setup$EXE" -silent "-dir=$(dest_arg "$work/d3")"; check "loose: exit 0" 0 $?
check "loose: plain" "plain" "$(cat d3/plain.txt 2>/dev/null)"
check "loose: gzip decompressed" "packed" "$(cat d3/packed.txt 2>/dev/null)"
check "loose: folder tree" "deep" "$(cat d3/Tree/sub/deep.txt 2>/dev/null)"

# 4. A Windows package named on the command line: its resources through the
#    portable reader, its appended volumes as usual.
$PKG_TOOL minimal-pe winpkg.exe
sk res add winpkg.exe SETUP.DAT=setup.dat SETUP.CSV=Setup.csv SETUP_FILE_LIST=list.bin >/dev/null
$PKG_TOOL append winpkg.exe vol1.bank vol2.bank
cp "$SETUP_PROGRAM" "run/Setup$EXE"
run_setup run "$work/run/Setup$EXE" -silent "-dir=$(dest_arg "$work/d4")" "$(dest_arg "$work/winpkg.exe")"
check "windows package: exit 0" 0 $?
cmp -s v2/big.bin d4/big.bin; check "windows package: appended volume" 0 $?

sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
finish
