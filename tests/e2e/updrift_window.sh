#!/usr/bin/env bash
# The Windows patch program's window: dialogs 123 and 126 are in its
# resources with the sizes and control ids the program uses, and a run
# with the window on a virtual screen installs an add-on and ends when OK
# is pressed. The Linux program has no window: nothing to check there.
# Usage: updrift_window.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
if [ -z "$RUN" ]; then
  echo "skip the Linux patch program has no window"
  exit 77
fi
source "$here/lib/screen.sh"
start_screen
source "$here/lib/patch.sh"
trap 'cleanup_game; stop_screen' EXIT
WINDOW=${GK_UPDRIFT_WINDOW:?the windowed Updrift.exe}
PY=/usr/bin/python3  # the system Python carries pefile
lines() { tr -d '\r'; }

# ---- the dialogs in the program's resources
wrestool -l "$WINDOW" >res.txt 2>/dev/null; check "wrestool reads the program" 0 $?
grep -q -- "--type=5 --name=123 " res.txt; check "dialog 123 present" 0 $?
grep -q -- "--type=5 --name=126 " res.txt; check "dialog 126 present" 0 $?
grep -q -- "--type='AVI' --name=125 " res.txt; check "animation clip 125 present" 0 $?
wrestool -x --raw --type=+AVI --name=125 "$WINDOW" >clip.avi 2>/dev/null
check "clip 125 is an AVI" "RIFF AVI " "$(head -c 4 clip.avi) $(head -c 12 clip.avi | tail -c 4)"
dialog() { $PY "$here/lib/dialog_template.py" "$WINDOW" "$1"; }  # "width height id id ..."
check "dialog 123: size and controls" "346 174 1002 1005 1008 1009 1003 1" "$(dialog 123)"
check "dialog 126: size and controls" "258 147 -1 1007 1 2" "$(dialog 126)"

# ---- a run with the window, on a virtual screen of our own
cat >desc.cpp <<DESC
configApp="$REG_KEY";
displayName="Ridge Runner";
version="1.00";
isPatch=0;
name="Maps";
DESC
mkdir -p addon/maps && printf 'new map\n' >addon/maps/new.pak
$BUILD_SK patch build --description desc.cpp --key "$KEY" --new 1.00=addon --program "$WINDOW" addon.exe \
  >build.txt 2>&1; check "add-on built" 0 $?
mkdir -p "$GAME"
(cd "$GAME" && $RUN "$work/addon.exe" -silent -inworkingfolder >/dev/null 2>&1; echo $? >"$work/rc.txt") &
runner=$!
# The window shows its log once the add-on is in; then OK ends the program.
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Ridge Runner: Installing addon Maps' | head -1)
check "the window appears with its title" 0 $([ -n "$wid" ]; echo $?)
for _ in $(seq 100); do [ -f "$GAME/maps/new.pak" ] && break; sleep 0.2; done
sleep 1
[ -n "$wid" ] && xdotool windowfocus --sync "$wid" key --clearmodifiers Return 2>/dev/null
for _ in $(seq 100); do [ -f rc.txt ] && break; sleep 0.2; done
check "OK ends the program with 0" 0 "$(cat rc.txt 2>/dev/null)"
check "add-on installed" "new map" "$(cat "$GAME/maps/new.pak" 2>/dev/null)"
[ -f rc.txt ] || kill "$runner" 2>/dev/null

# ---- the clip plays in a window that waits for OK: a run ended by a
# description that leaves the game keeps the window open, the clip running
sed 's/^name="Maps";/&\ntargetDirectory="..\\\\..\\\\";/' desc.cpp >bad.cpp
$BUILD_SK patch build --description bad.cpp --key "$KEY" --new 1.00=addon --program "$WINDOW" bad.exe \
  >build.txt 2>&1; check "refused add-on built" 0 $?
rm -f rc.txt
(cd "$GAME" && $RUN "$work/bad.exe" -silent -inworkingfolder >/dev/null 2>&1; echo $? >"$work/rc.txt") &
runner=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Updating' | head -1)
sleep 1
lit=0
[ -n "$wid" ] && import -window "$wid" clip.png 2>/dev/null && lit=$(convert clip.png txt:- | grep -ci '#C06020')
check "the clip's lit dot is drawn in the window" 0 $([ "$lit" -gt 0 ]; echo $?)
[ -n "$wid" ] && xdotool windowfocus --sync "$wid" key --clearmodifiers Return 2>/dev/null
for _ in $(seq 100); do [ -f rc.txt ] && break; sleep 0.2; done
check "the refused run ends with 1 once OK is pressed" 1 "$(cat rc.txt 2>/dev/null)"
[ -f rc.txt ] || kill "$runner" 2>/dev/null
finish
