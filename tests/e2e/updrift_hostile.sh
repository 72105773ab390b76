#!/usr/bin/env bash
# Updrift against patches and machines no one here made: signed
# descriptions whose paths leave the game, a folder link inside the game,
# and a temporary folder of the old fixed name made first by someone else.
# The patch writes nothing outside the game and never uses that folder.
# Usage: updrift_hostile.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/patch.sh"

mkdir -p v100/data outside
make_exe v100/bin/game.exe 1.00
printf 'level one\n' >v100/data/a.pak
printf 'new text\n' >new.txt
if [ -n "$RUN" ]; then
  TEMP_DIR=$(winepath -u "$($RUN cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
  TOOL="$SK"  # carried only: no delta here needs it
else
  TEMP_DIR="$GK_MACHINE_ROOT/temp"
  TOOL=$(command -v xdelta3)
fi

# A hand-made add-on: the description signed with the test key, the
# entries as resources of a copy of the program.
make_patch() {  # OUT EXTRA-DESCRIPTION ENTRY=FILE...
  local out=$1 extra=$2
  shift 2
  cat >desc.cpp <<DESC
configApp="$REG_KEY";
displayName="Ridge Runner";
version="1.00";
isPatch=0;
appName="bin\\game.exe";
$extra
DESC
  sk config binarize desc.cpp VERSION.CFG >/dev/null || return 1
  openssl dgst -sha1 -sign "$KEY" -out sig.be VERSION.CFG || return 1
  # The signature is kept least significant byte first.
  python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' sig.be VERSION.CFG.SIGN
  # The program is built with the modern test key too, and requires its signature.
  openssl dgst -sha256 -sign "$(dirname "$KEY")/modern-private.pem" -out sig256.be VERSION.CFG || return 1
  python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' sig256.be VERSION.CFG.SIGN256
  cp "$UPDRIFT" "$out"
  sk res add "$out" VERSION.CFG=VERSION.CFG VERSION.CFG.SIGN=VERSION.CFG.SIGN VERSION.CFG.SIGN256=VERSION.CFG.SIGN256 \
    XDELTA3.EXE="$TOOL" "$@" >/dev/null
}
# Files outside the game anywhere in the working folder (the machine and
# the prefix included) named like the ones a hostile patch tried to plant.
planted() {
  find "$work" "${WINEPREFIX:-$work}" -path "$GAME" -prune -o \( -name 'e.txt' -o -name 'p.log' -o -name 'e.lnk' \) \
    -print 2>/dev/null | sort -u
}

# ---- description paths that climb out: refused before anything is written
cases=(
  'targetDirectory="..\..\";|targetDirectory'
  'targetDirectory="C:\";|targetDirectory'
  'uninstallLog="..\..\..\p.log";|uninstallLog'
  'class Shortcuts { class Play { source="..\..\e"; destination="bin\game.exe"; arguments=""; workingDirectory=""; startMenuGroup=""; description=""; }; };|Shortcuts.source'
)
for c in "${cases[@]}"; do
  extra=${c%|*} key=${c##*|}
  install_game v100
  make_patch hostile.exe "$extra" 'ADD\e.txt'=new.txt; check "$key: patch built" 0 $?
  before=$(game_state)
  run_patch hostile.exe -silent </dev/null; check "$key: exit 1" 1 $?
  grep -q "Error in file $key, phase 0." out.txt; check "$key: message 9 names the key" 0 $?
  check "$key: the game unchanged" "$before" "$(game_state)"
  check "$key: nothing written outside" "" "$(planted)"
done

# ---- a folder link in the game: the file is not written through it
install_game v100
ln -s "$work/outside" "$GAME/maps"
make_patch linked.exe "" 'ADD\maps\e.txt'=new.txt; check "link: patch built" 0 $?
run_patch linked.exe -silent </dev/null; check "link: exit 1" 1 $?
grep -q "Error in file maps.e.txt, phase 4." out.txt; check "link: message 9 names the file" 0 $?
check "link: nothing written through it" "" "$(ls outside)"
rm "$GAME/maps"

# ---- the old fixed temporary folder, made first by someone else
check "temp: the system's temporary folder known" 0 "$([ -n "$TEMP_DIR" ]; echo $?)"
mkdir -p "$TEMP_DIR/Updrift"
printf 'planted\n' >"$TEMP_DIR/Updrift/xdelta3.exe"
install_game v100
make_patch fine.exe "" 'ADD\maps\e.txt'=new.txt; check "temp: patch built" 0 $?
run_patch fine.exe -silent </dev/null; check "temp: exit 0" 0 $?
check "temp: the add-on's file" "new text" "$(cat "$GAME/maps/e.txt" 2>/dev/null)"
check "temp: the planted tool untouched" "planted" "$(cat "$TEMP_DIR/Updrift/xdelta3.exe")"
check "temp: no folder of the run left" "" "$(ls -d "$TEMP_DIR"/Updrift-* 2>/dev/null)"
rm -rf "$TEMP_DIR/Updrift" "$GAME/maps"
finish
