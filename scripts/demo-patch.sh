#!/usr/bin/env bash
# The main job: a game maker's release of a patch and a player's update.
# Builds setupkit and the patch program, makes a sample game at 1.00 and at
# 1.02, builds the signed 1.02 patch with `setupkit patch build` and the
# installer of 1.00 with `setupkit package build`, installs 1.00 with it on
# a private machine (files, uninstall log, registry), runs the patch there
# and checks that the game is 1.02. Then the same with the
# Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/demo-common.sh
stage "Installing what the build needs" quietly bash scripts/deps.sh
stage "Configuring the Linux build" quietly cmake --preset release
stage "Building setupkit, the installer and the patch program for Linux" build release setupkit Setup Uninstall Updrift
SK=$ROOT/build/release/Tools/setupkit/setupkit
UPDRIFT=$ROOT/build/release/Updrift/App/Updrift
SETUP=$ROOT/build/release/Setup/App/Setup
UNINSTALL=$ROOT/build/release/Uninstall/App/Uninstall
# A release is configured with GK_PATCH_PUBLIC_KEY and
# GK_PATCH_MODERN_PUBLIC_KEY, the public.blob and modern-public.blob of
# `setupkit patch keys`; the demo signs with the build's own test keys
# (patch build finds modern-private.pem beside private.pem).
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
step "Every delta decoded against 1.00, as the player's machine will" \
  "$SK" patch verify ridge-patch-1.02 --old 1.00=game-1.00

# The installer of 1.00: the game files, a setup script and the product's
# texts, made into one program with `setupkit package build`. The script
# names the uninstaller; the patch program reads the log named after it.
build_installer() {  # SETUP UNINSTALL OUTPUT
  case "$3" in *.exe) exe=.exe ;; *) exe= ;; esac
  cp "$2" "UnInstall$exe"
  cat >setup.dat <<DAT
; Ridge Runner 1.00. The uninstall log opens first, so that the product's
; registrations after it are recorded in it; the builder adds the total
; size (L) of what the script copies.
U:D:UnInstall$exe:Ridge Runner:Ridge Runner
A:Ridge Runner
R:Software\\Demo\\Ridge Runner
I:N:C:\\Games\\Ridge Runner
J:Ridge Runner
Q:DirectX:no
Q:openAL:no
D:bin\\:bin\\
D:data\\:data\\
F:UnInstall$exe:UnInstall$exe
DAT
  "$SK" package build --program "$1" --script setup.dat --texts "$ROOT/Setup/Texts/Setup.csv" \
    --uninstaller "UnInstall$exe" game-1.00 "$3"
  chmod +x "$3"
}
step "The game maker builds the installer of 1.00" build_installer "$SETUP" "$UNINSTALL" ridge-setup-1.00
step "What it carries" "$SK" package list ridge-setup-1.00
step "Its script checked against what it holds" "$SK" package check ridge-setup-1.00
# What the player has: the game and, beside it, the uninstaller and its log.
installed_is() {  # VERSION-FOLDER GAME-FOLDER
  diff -r --exclude='UnInstall*' "$1" "$2"
}

export GK_MACHINE_ROOT=$work/machine
GAME="$GK_MACHINE_ROOT/drive_c/Games/Ridge Runner"
step "The player installs Ridge Runner 1.00 on a private machine" ./ridge-setup-1.00 -silent
step "The installed version" "$SK" res version "$GAME/bin/ridge.exe"
step "Every file is that of 1.00" installed_is game-1.00 "$GAME"
step "The product key" "$SK" reg query 'HKLM\Software\Demo\Ridge Runner' /v MAIN
step "The player runs the patch" ./ridge-patch-1.02 -silent
step "The installed version now" "$SK" res version "$GAME/bin/ridge.exe"
step "Every file is that of 1.02" installed_is game-1.02 "$GAME"
step "The registry value the patch writes" "$SK" reg query 'HKLM\Software\Demo\Ridge Runner' /v Version
step "The uninstall log learnt of the new map" grep -a secret "$GAME/UnInstall.log"
step "The same patch again only verifies the game" ./ridge-patch-1.02 -silent
unset GK_MACHINE_ROOT

# The Windows patch program under Wine, its patch built on Linux: the one
# on the terminal (Updrift.exe shows its window and waits for OK).
cd "$ROOT"
stage "Configuring the Windows build" quietly cmake --preset windows
stage "Building setupkit, the installer and the patch program for Windows" \
  build windows setupkit Setup Uninstall UpdriftTerminal
source scripts/wine-env.sh
stage "Setting up a private Wine prefix" wine_setup
cd "$work"
WSK=$ROOT/build/windows/Tools/setupkit/setupkit.exe
make_game "$WSK"
step "The Windows patch, built on Linux" \
  "$SK" patch build --description ridge.cpp --key "$ROOT/build/windows/patch-test-key/private.pem" \
  --old 1.00=game-1.00 --new 1.02=game-1.02 --program "$ROOT/build/windows/Updrift/App/UpdriftTerminal.exe" ridge-patch-1.02.exe
step "The Windows installer of 1.00, built on Linux" \
  build_installer "$ROOT/build/windows/Setup/App/Setup.exe" "$ROOT/build/windows/Uninstall/App/Uninstall.exe" ridge-setup-1.00.exe
step "The player installs Ridge Runner 1.00 under Wine" wine ridge-setup-1.00.exe -silent
GAME="$WINEPREFIX/drive_c/Games/Ridge Runner"
step "Every file is that of 1.00" installed_is game-1.00 "$GAME"
step "The player runs the patch under Wine" wine ridge-patch-1.02.exe -silent
step "The installed version now" wine "$WSK" res version 'C:\Games\Ridge Runner\bin\ridge.exe'
step "Every file is that of 1.02" installed_is game-1.02 "$GAME"
step "The registry value, read by Wine's own reg" wine reg query 'HKLM\Software\Demo\Ridge Runner' /v Version
echo
echo "demo finished"
