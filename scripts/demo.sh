#!/usr/bin/env bash
# The main job: builds setupkit and shows it at work on sample data it makes
# itself: CRCs, banks, gzip, configs, the preprocessor and string tables;
# then the same Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-2}" --target setupkit >/dev/null
SK=$ROOT/build/release/Tools/setupkit/setupkit

work=$(mktemp -d)
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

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
step "CRCs the installer and the patcher check (123456789 -> FC891918)" \
  "$SK" crc game/check.txt game/Data/Sounds/intro.wav game/Data/numbers.txt
step "Pack the game's files into a compressed bank" \
  "$SK" bank pack game/Data data.bank --compress --prefix data --property version=1.02
step "Its entries (decoded size, stored size, method, time, name)" "$SK" bank list data.bank
step "Its header" "$SK" bank info data.bank
step "Extract it again" "$SK" bank extract data.bank out
step "Extracted files are identical" diff -r game/Data out
gzip -9 -c game/Data/numbers.txt > numbers.txt.gz
step "Decompress a gzip file as the installer does" "$SK" gunzip numbers.txt.gz numbers.txt
step "Same bytes" cmp numbers.txt game/Data/numbers.txt
step "Preprocess a config (includes, macros, conditionals)" "$SK" preprocess game.cpp -D DEMO
step "Binarize the config" "$SK" config binarize game.cpp game.bin
step "And back to text" "$SK" config text game.bin
step "A string table as a spreadsheet exports it" "$SK" stringtable list texts.csv --language German
step "One text" "$SK" stringtable get texts.csv STR_QUOTE --language English
echo

# The same program built for Windows, under Wine.
cd "$ROOT"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${JOBS:-2}" --target setupkit >/dev/null
source scripts/wine-env.sh
wine_setup
cd "$work"
WSK=$ROOT/build/windows/Tools/setupkit/setupkit.exe
step "The Windows program under Wine: CRCs" wine "$WSK" crc game/check.txt game/Data/numbers.txt
step "The Windows program under Wine: the bank made on Linux" wine "$WSK" bank list data.bank
echo
echo "demo finished"
