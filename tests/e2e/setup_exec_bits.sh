#!/usr/bin/env bash
# On Linux an installed file that starts like a program (an ELF image, a
# "#!" script) can be run: the game's launcher, and the installed Uninstall,
# which then removes the game. Other files keep their mode. Natively only:
# Windows goes by the name.
# Usage: setup_exec_bits.sh SETUPKIT [RUNNER]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"
if [ -n "$RUN" ]; then
  echo "skip: a Linux matter; the test build registers it natively only"
  exit 77
fi
mkdir -p src pkg run
printf '#!/bin/sh\necho launched\n' >src/start.sh
printf 'read me\n' >src/readme.txt
cp "${GK_UNINSTALL:?the Uninstall program}" src/Uninstall
chmod 0644 src/*
sk bank pack src vol.bank >/dev/null; check "bank packed" 0 $?
$PKG_TOOL filelist list.bin "start.sh=1:$(stat -c %s src/start.sh)" "readme.txt=1:8" \
  "Uninstall=1:$(stat -c %s src/Uninstall)"
cat >setup.dat <<'DAT'
A:Demo
R:Software\GameKitE2E\Modes
L:100
U:D:Uninstall:GameKitE2E Modes:Modes
Q:directx:no
Q:openAL:no
F:start.sh:start.sh
F:readme.txt:readme.txt
F:Uninstall:Uninstall
DAT
crlf setup.dat
make_package "pkg/Setup$EXE" setup.dat SETUP_FILE_LIST=list.bin
$PKG_TOOL append "pkg/Setup$EXE" vol.bank
run_setup run "$work/pkg/Setup" -silent "-dir=$work/game"; check "installed" 0 $?
check "the script runs" "launched" "$(game/start.sh 2>&1)"
[ -x game/readme.txt ]; check "a text file is no program" 1 $?
(cd run && "$work/game/Uninstall" -silent "$work/game/Uninstall.log" >/dev/null 2>&1); check "the installed Uninstall runs" 0 $?
check "the game is gone" "" "$(ls -A game 2>/dev/null)"
finish
