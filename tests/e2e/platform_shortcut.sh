#!/usr/bin/env bash
# Shortcuts made by the platform layer, read by outside tools: lnkinfo for
# the Windows build's .lnk, desktop-file-validate for the Linux .desktop.
# The platform test binary of the same build makes them.
# Usage: platform_shortcut.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
build=$(cd "$(dirname "$SK")/../.." && pwd)
if [ "$RUN" = wine ]; then
  tests="$build/Platform/platform_tests.exe"
  export GK_KEEP_SHORTCUT=$(winepath -w "$work/Kept.lnk" 2>/dev/null)
  kept="$work/Kept.lnk"
else
  tests="$build/Platform/platform_tests"
  export GK_KEEP_SHORTCUT="$work/Kept.lnk"
  kept="$work/Kept.desktop"
fi
$RUN "$tests" --gtest_filter='ShellTest.ShortcutsAreCreatedAndRemoved' >out.txt 2>&1
grep -q '\[  PASSED  \] 1 test' out.txt; check "the shortcut test passes" 0 $?
test -f "$kept"; check "the kept shortcut exists" 0 $?
if [ "$RUN" = wine ]; then
  lnkinfo "$kept" | tr -d '\r' >info.txt; check "lnkinfo reads it" 0 $?
  check "target" "game.exe" "$(sed -n 's/^\tLocal path\t*: .*\\//p' info.txt)"
  check "description" "Play the game" "$(sed -n 's/^\tDescription\t*: //p' info.txt)"
  check "arguments" '-window "two words" 100% $HOME' "$(sed -n 's/^\tCommand line arguments\t*: //p' info.txt)"
  check "working folder" "Game Folder" "$(sed -n 's/^\tWorking directory\t*: .*\\//p' info.txt)"
  check "icon index" "1" "$(sed -n 's/^\tIcon index\t*: //p' info.txt)"
else
  desktop-file-validate "$kept" >val.txt 2>&1; check "desktop-file-validate accepts it" 0 $?
  check "no complaints" "" "$(cat val.txt)"
  grep -q '^Exec=".*/Game Folder/bin/game.exe" -window "two words" 100%% "\\\\$HOME"$' "$kept"; check "Exec quoted" 0 $?
fi
finish
