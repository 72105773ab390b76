#!/usr/bin/env bash
# Setup on packages no one here wrote: a file list entry or a script path
# that climbs out of the destination, names a drive, a device or a stream,
# or makes the installer data folder leave the temporary folder, makes the
# package damaged. Setup says so, rolls back, exits 3 and touches nothing
# outside.
# Usage: setup_hostile.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"

mkdir -p src/data
printf 'good\n' >src/data/good.txt
printf 'escaped\n' >src/e.txt
# Three levels up from the destination is still this scenario's folder.
D="$work/x/y/dest"
outside() { find "$work" -name e.txt -not -path "$work/src/*" | wc -l; }

# 1. A package file list entry that climbs out, picked up by a D line; the
#    entry's bytes are a resource of the package.
printf 'A:Demo\r\nL:100\r\nU:D:Uninstall.exe:GameKitE2E Hostile:Demo\r\nD:data:Data\r\n' >pkg.dat
$PKG_TOOL filelist list.bin 'data\good.txt=0:5' 'data\..\..\..\e.txt=0:8'
make_package "src/Setup$EXE" pkg.dat SETUP_FILE_LIST=list.bin 'DATA\GOOD.TXT=src/data/good.txt' \
  'DATA\..\..\..\E.TXT=src/e.txt'
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$D")"; check "entry climbs out: exit 3" 3 $?
# Named with the system's separator.
named='data\..\..\..\e.txt'
[ -n "$RUN" ] || named=data/../../../e.txt
grep -qF "$named is damaged" out.txt; check "entry climbs out: damaged, named" 0 $?
check "entry climbs out: nothing outside" 0 "$(outside)"
check "entry climbs out: rolled back" no "$([ -e "$D/Data/good.txt" ] && echo yes || echo no)"

# 2. Script lines whose paths leave their folder.
mkdir -p "$work/x"
printf 'victim\n' >"$work/x/victim.txt"
for line in 'F:data\good.txt:..\..\..\e.txt' 'U:F:..\..\victim.txt' 'F:data\good.txt:Data\CON.txt' \
  'F:data\good.txt:a.txt:stream' 'X:data\good.txt:C:\e.txt' 'S:..\..\Startup\e:good.txt'; do
  printf 'A:Demo\r\nL:100\r\nU:D:Uninstall.exe:GameKitE2E Hostile:Demo\r\nF:data\\good.txt:good.txt\r\n%s\r\n' "$line" \
    >src/setup.dat
  make_package "src/Setup$EXE" src/setup.dat
  run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$D")"; check "$line: exit 3" 3 $?
  grep -q "is damaged" out.txt; check "$line: damaged" 0 $?
  check "$line: nothing installed" no "$([ -e "$D/good.txt" ] && echo yes || echo no)"
done
check "scripts: nothing outside" 0 "$(outside)"
check "scripts: the victim stays" victim "$(cat "$work/x/victim.txt")"

# 3. A product name that sends the installer data folder out of the
#    temporary folder, which the end of setup deletes with all it holds.
if [ -z "$RUN" ]; then
  mkdir -p "$work/machine/temp" "$work/victim - Installer"
  printf 'precious\n' >"$work/victim - Installer/keep.txt"
  printf 'A:..\\..\\victim\r\nL:100\r\nF:data\\good.txt:good.txt\r\n' >src/setup.dat
  make_package "src/Setup$EXE" src/setup.dat
  run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$D")"
  check "product name climbs out: exit 3" 3 $?
  check "product name climbs out: the folder stays" precious "$(cat "$work/victim - Installer/keep.txt" 2>&1)"
fi
finish
