#!/usr/bin/env bash
# A tour of setupkit: builds it and shows it at work on sample data it makes
# itself: CRCs, banks, gzip, configs, the preprocessor and string tables;
# then the same Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/demo-common.sh
stage "Installing what the build needs" quietly bash scripts/deps.sh
stage "Configuring the Linux build" quietly cmake --preset release
stage "Building setupkit for Linux" build release setupkit
SK=$ROOT/build/release/Tools/setupkit/setupkit

work=$(mktemp -d)
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# A step: what it shows, the command as a user would type it, its output.
step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}" | sed "s|$SK|setupkit|g; s|$ROOT/build/windows/Tools/setupkit/setupkit.exe|setupkit.exe|g"; "${@:2}"; }

# Sample game: a few data files, a config and a string table.
mkdir -p game/Data/Textures game/Data/Sounds
printf '123456789' > game/check.txt
head -c 3000000 /dev/urandom > game/Data/Sounds/intro.wav
seq 1 200000 > game/Data/numbers.txt
for i in 1 2 3; do { yes "texture $i row" || true; } | head -c 400000 > "game/Data/Textures/wall$i.tga"; done
cat > config.h <<'CFG'
#define VERSION 102
#define TITLE(x) #x
CFG
cat > game.cpp <<'CFG'
#include "config.h"
// Settings of the game.
class CfgGame
{
  title = TITLE(Demo Game);
  version = VERSION;
#ifdef DEMO
  levels[] = {1, 2};
#else
  levels[] = {1, 2, 3, 4, {5, 6}};
#endif
  class Graphics { width = 1024; height = 768; gamma = 1.2; };
};
CFG
printf 'LANGUAGE,English,German\r\nSTR_HELLO,"Hello, player!","Hallo, Spieler!"\r\nSTR_QUOTE,"He said ""go"".","Er sagte ""los""."\r\n' > texts.csv

step "What the toolkit offers" "$SK" --help
step "Its version" "$SK" --version
step "CRCs the installer and the patcher check (123456789 -> FC891918)" \
  "$SK" crc game/check.txt game/Data/Sounds/intro.wav game/Data/numbers.txt
step "Pack the game's files into a compressed bank (-v names each file)" \
  "$SK" bank pack -v --compress --prefix data --property version=1.02 game/Data data.bank
step "Its entries (decoded size, stored size, method, time, name)" "$SK" bank list data.bank
step "Its header: the prefix and the properties" "$SK" bank info data.bank
step "Extract it again (each file gets its entry's time)" "$SK" bank extract data.bank out
step "Extracted files are identical to the originals" diff -r game/Data out
gzip -9 -c game/Data/numbers.txt > numbers.txt.gz
step "Decompress a gzip file as the installer does" "$SK" gunzip numbers.txt.gz numbers.txt
step "Same bytes" cmp numbers.txt game/Data/numbers.txt
step "Preprocess a config (includes, macros, conditionals; -D DEMO keeps the demo's levels)" \
  "$SK" preprocess -D DEMO game.cpp
step "Binarize the config with the same -D, as the game reads it" "$SK" config binarize -D DEMO game.cpp game.bin
step "And back to text: the same levels as the preprocessed text" "$SK" config text game.bin
step "A string table as a spreadsheet exports it, in German" "$SK" stringtable list --language German texts.csv
step "One text, in English" "$SK" stringtable get --language English texts.csv STR_QUOTE
echo
step "A language the table lacks is refused (status 2), rather than shown in English" \
  "$SK" stringtable get --language Klingon texts.csv STR_QUOTE || true
step "A damaged bank is refused, not listed: the first 40 bytes only" \
  bash -c "head -c 40 data.bank | $SK bank list -" || true
echo

# The same program built for Windows, under Wine.
cd "$ROOT"
stage "Configuring the Windows build" quietly cmake --preset windows
stage "Building setupkit for Windows" build windows setupkit
source scripts/wine-env.sh
stage "Setting up a private Wine prefix" wine_setup
cd "$work"
WSK=$ROOT/build/windows/Tools/setupkit/setupkit.exe
step "The Windows program under Wine: CRCs" wine "$WSK" crc game/check.txt game/Data/numbers.txt
step "The Windows program under Wine: the bank made on Linux" wine "$WSK" bank list data.bank
step "The Windows program under Wine: the same bank from standard input" \
  bash -c "wine $WSK bank info - < data.bank"
echo
echo "demo finished"
