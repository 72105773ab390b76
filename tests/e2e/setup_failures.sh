#!/usr/bin/env bash
# Setup fails cleanly: a CRC mismatch is reported and rolled back, a
# failure after five good files removes them and their folders, a failed
# re-install puts the earlier files back, and the exit code tells each
# outcome (0 done, 1 internal error, 2 cancelled, 3 error).
# Usage: setup_failures.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"

mkdir -p src/data empty
for i in 1 2 3 4 5; do printf 'file %s\n' $i >src/data/f$i.txt; done
printf 'good\n' >src/data/good.txt
script() {  # the header of every script here, then the lines given
  printf 'A:Demo\r\nR:Software\\GameKitE2E\\Fail\r\nL:100\r\nU:D:Uninstall.exe:GameKitE2E Fail:Demo\r\n' >src/setup.dat
  for line in "$@"; do printf '%s\r\n' "$line" >>src/setup.dat; done
}
cp "$SETUP_PROGRAM" "src/Setup$EXE"
sk res add "src/Setup$EXE" SETUP.CSV=Setup.csv >/dev/null

# 1. A CRC that never matches: ten reads, the message, nothing left.
script 'F:data\good.txt:good.txt' 'F:data\f1.txt:sub\f1.txt'
printf 'data\\f1.txt 12345678\r\n' >src/setup.crc
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$work/d1")"; check "crc: exit 3" 3 $?
grep -q "f1.txt is damaged" out.txt; check "crc: message" 0 $?
grep -q "installation of Demo failed" out.txt; check "crc: result message" 0 $?
check "crc: nothing left" "no" "$([ -e d1 ] && echo yes || echo no)"
rm -f src/setup.crc

# 2. Five good files in two folders, then a missing one.
script 'F:data\f1.txt:a\f1.txt' 'F:data\f2.txt:a\b\f2.txt' 'F:data\f3.txt:a\b\f3.txt' 'F:data\f4.txt:c\f4.txt' \
  'F:data\f5.txt:c\f5.txt' 'F:data\absent.txt:absent.txt'
mkdir -p d2
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$work/d2")"; check "sixth fails: exit 3" 3 $?
grep -q "absent.txt was not found" out.txt; check "sixth fails: message" 0 $?
check "sixth fails: files and folders gone" "" "$(ls -A d2)"

# 3. An installation, then a re-install over it that fails: the first one is back.
script 'F:data\f1.txt:game.dat' 'F:data\f2.txt:data\level.dat'
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$work/d3")"; check "first install: exit 0" 0 $?
(cd d3 && find . -type f | sort | xargs md5sum) >before.txt
script 'F:data\f4.txt:game.dat' 'F:data\f5.txt:data\level.dat' 'F:data\good.txt:new.dat' 'F:data\absent.txt:x.dat'
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$work/d3")"; check "re-install fails: exit 3" 3 $?
(cd d3 && find . -type f | sort | xargs md5sum) >after.txt
cmp -s before.txt after.txt; check "re-install fails: earlier files back" 0 $?
check "re-install fails: first content" "file 1" "$(cat d3/game.dat)"

# 4. Exit codes of the other outcomes.
cp "$SETUP_PROGRAM" "empty/Setup$EXE"
run_setup empty "$work/empty/Setup$EXE" -silent; check "no script: exit 1" 1 $?
printf 'A:Demo\r\n' >src/setup.dat
run_setup src "$work/src/Setup$EXE" -silent; check "no size: exit 3" 3 $?
script 'F:data\f1.txt:f1.txt'
sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
# The wizard's question gets no answer at the end of input: cancelled.
run_setup src "$work/src/Setup$EXE" "-dir=$(dest_arg "$work/d4")"; check "unanswered wizard: exit 2" 2 $?
check "unanswered wizard: nothing installed" "no" "$([ -e d4 ] && echo yes || echo no)"

sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
finish
