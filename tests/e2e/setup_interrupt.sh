#!/usr/bin/env bash
# Ctrl+C (SIGINT) and SIGTERM in a silent installation over a player's
# folder are a cancel: the run is rolled back and exits 2, and the player's
# files are as before. Natively only: Wine does not pass the signal on as
# a console event.
# Usage: setup_interrupt.sh SETUPKIT [RUNNER]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"
if [ -n "$RUN" ]; then
  echo "skip: a Linux matter; the test build registers it natively only"
  exit 77
fi

mkdir -p src/data pkg run
for i in 0 1 2 3 4 5 6 7; do head -c 8000000 /dev/urandom >src/data/part$i.bin; done
sk bank pack src vol.bank >/dev/null; check "bank packed" 0 $?
entries=()
for i in 0 1 2 3 4 5 6 7; do entries+=("data\\part$i.bin=1:8000000"); done
$PKG_TOOL filelist list.bin "${entries[@]}"
cat >setup.dat <<'DAT'
A:Demo
R:Software\GameKitE2E\Interrupt
L:64000000
U:D:Uninstall.exe:GameKitE2E Interrupt:Interrupt
Q:directx:no
Q:openAL:no
D:data:Data
DAT
crlf setup.dat
make_package "pkg/Setup$EXE" setup.dat SETUP_FILE_LIST=list.bin
$PKG_TOOL append "pkg/Setup$EXE" vol.bank

for signal in INT TERM; do
  rm -rf game && mkdir -p game/Data
  echo "player's part" >game/Data/part3.bin
  echo "saved" >game/save.sav
  before=$(cd game && find . -type f -exec sha256sum {} + | sort)
  (cd run && exec "$work/pkg/Setup$EXE" -silent "-dir=$work/game" "-log=$work/run.log" </dev/null >"$work/out.txt" 2>&1) &
  pid=$!
  # Once it copies (the first file has appeared), the signal.
  for _ in $(seq 1 500); do [ -e game/Data/part0.bin ] && break; sleep 0.01; done
  kill -$signal $pid
  wait $pid
  check "$signal: exit 2" 2 $?
  after=$(cd game && find . -type f -exec sha256sum {} + | sort)
  check "$signal: the player's files as before" "$before" "$after"
  check "$signal: no journal or backup left" "" "$(find game -name '*.journal' -o -name '*.setup-backup')"
  grep -q "^interrupted" run.log; check "$signal: the run log says why" 0 $?
  check "$signal: no product key" "" "$(sk reg query 'HKLM\Software\GameKitE2E\Interrupt' 2>/dev/null)"
done
finish
