#!/usr/bin/env bash
# The main job: a game maker's release of a patch and a player's update.
# Builds setupkit and the patch program, makes a sample game at 1.00 and at
# 1.02, builds the signed 1.02 patch with `setupkit patch build`, installs
# 1.00 on a private machine (its files, uninstall log and registry), runs
# the patch there and checks that the game is 1.02. Then the same with the
# Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/demo-common.sh
stage "Installing what the build needs" quietly bash scripts/deps.sh
stage "Configuring the Linux build" quietly cmake --preset release
stage "Building setupkit and the patch program for Linux" build release setupkit Updrift
SK=$ROOT/build/release/Tools/setupkit/setupkit
UPDRIFT=$ROOT/build/release/Updrift/App/Updrift
# A release is configured with GK_PATCH_PUBLIC_KEY, the public.blob of
# `setupkit patch keys`; the demo signs with the build's own test key.
KEY=$ROOT/build/release/patch-test-key/private.pem

work=$(mktemp -d)
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
step() {
  printf '\n== %s\n$ %s\n' "$1" "${*:2}" | sed "s|$SK|setupkit|g; s|$work/||g; s|$ROOT/||g"
  "${@:2}"
}

# The sample game at two versions: a program with a file version, levels
# that change a little, a sound that stays, a map that arrives with 1.02.
make_version() {  # FOLDER VERSION PROGRAM
  local d=$1
  mkdir -p "$d/bin" "$d/data/levels" "$d/data/sounds"
  cp "$3" "$d/bin/ridge.exe"
  "$SK" res version "$d/bin/ridge.exe" "$2" >/dev/null
  for i in 1 2 3 4; do seq -f "level $i row %g" 1 60000 >"$d/data/levels/level$i.txt"; done
  head -c 2000000 /dev/zero | tr '\0' 'S' >"$d/data/sounds/wind.wav"
}
make_game() {  # PROGRAM
  rm -rf game-1.00 game-1.02
  make_version game-1.00 1.00 "$1"
  make_version game-1.02 1.02 "$1"
  sed -i 's/^level 2 row 3000$/level 2 row 3000, now with a bridge/' game-1.02/data/levels/level2.txt
  seq -f "level 4 row %g, harder" 1 60000 >game-1.02/data/levels/level4.txt
  seq -f "secret map row %g" 1 20000 >game-1.02/data/levels/secret.txt
}
make_game /bin/cat
cat >ridge.cpp <<'DESC'
// The patch description: which game, which version, what else to change.
configApp="Software\Demo\Ridge Runner";
displayName="Ridge Runner";
version="1.02";
isPatch=1;
appName="bin\ridge.exe";
requiredForPatch="1.00";
class UpdateRegistry {
  class Version { registryUser=0; registryPath="Software\Demo\Ridge Runner"; registryName="Version"; registryValue="1.02"; };
};
DESC

step "The game maker builds the signed 1.02 patch from the folders of both versions" \
  "$SK" patch build --description ridge.cpp --key "$KEY" --old 1.00=game-1.00 --new 1.02=game-1.02 \
  --program "$UPDRIFT" ridge-patch-1.02
step "What it carries" "$SK" res list ridge-patch-1.02
step "What it would do, with its signature checked" "$SK" patch verify ridge-patch-1.02

# The player's machine: a private one, with the game at 1.00 as the
# installer leaves it.
install() {  # DRIVE_C_FOLDER REGISTRY_TOOL...
  local game="$1/Games/Ridge Runner"
  shift
  mkdir -p "$game" && cp -r game-1.00/. "$game"/
  (cd "$game" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort | sed 's|^|F:C:\\Games\\Ridge Runner\\|; s|$|\r|') \
    >"$game/UnInstall.log"
  "$@" reg add 'HKLM\Software\Demo\Ridge Runner' /v MAIN /d 'C:\Games\Ridge Runner' /f >/dev/null
}
export GK_MACHINE_ROOT=$work/machine
GAME="$GK_MACHINE_ROOT/drive_c/Games/Ridge Runner"
stage "Installing Ridge Runner 1.00 on a private machine" install "$GK_MACHINE_ROOT/drive_c" "$SK"
step "The installed version" "$SK" res version "$GAME/bin/ridge.exe"
step "The player runs the patch" ./ridge-patch-1.02 -silent
step "The installed version now" "$SK" res version "$GAME/bin/ridge.exe"
step "Every file is that of 1.02" diff -r --exclude=UnInstall.log game-1.02 "$GAME"
step "The registry value the patch writes" "$SK" reg query 'HKLM\Software\Demo\Ridge Runner' /v Version
step "The uninstall log learnt of the new map" grep -a secret "$GAME/UnInstall.log"
step "The same patch again only verifies the game" ./ridge-patch-1.02 -silent
unset GK_MACHINE_ROOT

# The Windows patch program under Wine, its patch built on Linux: the one
# on the terminal (Updrift.exe shows its window and waits for OK).
cd "$ROOT"
stage "Configuring the Windows build" quietly cmake --preset windows
stage "Building setupkit and the patch program for Windows" build windows setupkit UpdriftTerminal
source scripts/wine-env.sh
stage "Setting up a private Wine prefix" wine_setup
cd "$work"
WSK=$ROOT/build/windows/Tools/setupkit/setupkit.exe
make_game "$WSK"
step "The Windows patch, built on Linux" \
  "$SK" patch build --description ridge.cpp --key "$ROOT/build/windows/patch-test-key/private.pem" \
  --old 1.00=game-1.00 --new 1.02=game-1.02 --program "$ROOT/build/windows/Updrift/App/UpdriftTerminal.exe" ridge-patch-1.02.exe
stage "Installing Ridge Runner 1.00 in the Wine prefix" install "$WINEPREFIX/drive_c" wine "$WSK"
GAME="$WINEPREFIX/drive_c/Games/Ridge Runner"
step "The player runs the patch under Wine" wine ridge-patch-1.02.exe -silent
step "The installed version now" wine "$WSK" res version 'C:\Games\Ridge Runner\bin\ridge.exe'
step "Every file is that of 1.02" diff -r --exclude=UnInstall.log game-1.02 "$GAME"
step "The registry value, read by Wine's own reg" wine reg query 'HKLM\Software\Demo\Ridge Runner' /v Version
echo
echo "demo finished"
