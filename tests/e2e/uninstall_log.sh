#!/usr/bin/env bash
# The uninstaller on a hand-written log: files, folders and registry keys,
# values and file types on a private machine. Everything the log lists goes,
# nothing else does; without -silent at the end of input it cancels; a
# record that climbs out with ".." is refused.
# Usage: uninstall_log.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
UNINSTALL=${GK_UNINSTALL:?the Uninstall program}
export GK_MACHINE_ROOT="$work/machine"
mkdir -p machine
# The programs' own spelling of a path of this folder.
if [ "$RUN" == "wine" ]; then
  win() { printf 'Z:%s' "${1//\//\\}"; }
  EXE=.exe
else
  win() { printf '%s' "$1"; }
  EXE=
fi
reg() { sk reg "$@" >/dev/null 2>&1; }
has_key() { reg query "$1" && echo yes || echo no; }
has_value() { reg query "$1" /v "$2" && echo yes || echo no; }

# ---- an installation and its log
I="$work/inst"
mkdir -p "$I/Data/Sub" "$I/Saves" "$I/Empty"
printf a > "$I/Data/a.pak"
printf b > "$I/Data/Sub/b.pak"
printf g > "$I/game$EXE"
printf s > "$I/Saves/mine.sav"   # made by the game, not listed
printf v > "$work/victim.txt"
cp "$UNINSTALL" "$I/Uninstall$EXE"
E='Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Demo'
# Under Wine the registry is the prefix's, which other scenarios share: an
# entry another one left would hold values this log does not name.
reg delete "HKLM\\$E" /f
reg delete 'HKLM\Software\GameKitE2E' /f
reg add 'HKLM\Software\GameKitE2E\Demo' /v MAIN /d "$(win "$I")" /f
reg add "HKLM\\$E" /v UninstallString /d "$(win "$I/Uninstall$EXE")" /f
reg add 'HKLM\Software\GameKitE2E\Keep\Child' /v x /d y /f
reg add 'HKCU\Software\GameKitE2E' /v Path /d "$(win "$I")" /f
reg add 'HKCU\Software\GameKitE2E' /v Other /d stays /f
reg add 'HKCR\.gke2e' /ve /d GameKitE2E.File /f
reg add 'HKCR\GameKitE2E.File\shell\open\command' /ve /d "\"$(win "$I/game$EXE")\" \"%1\"" /f
reg add 'HKCR\GameKitE2E.File\DefaultIcon' /ve /d "$(win "$I/game$EXE"),0" /f
reg add 'HKCR\.gke2eshared' /ve /d GameKitE2E.Save /f
reg add 'HKCR\.gke2eshared' /v fileVersion /t REG_DWORD /d 2 /f
reg add 'HKCR\.gke2eshared\AppsTable\Demo' /ve /d "$(win "$I/game$EXE")" /f
reg add 'HKCR\.gke2eshared\AppsTable\Demo' /v fileVersion /t REG_DWORD /d 2 /f
reg add 'HKCR\.gke2eshared\AppsTable\Demo' /v defaultIcon /d "$(win "$I/game$EXE"),1" /f
reg add 'HKCR\GameKitE2E.Save\shell\open\command' /ve /d "\"$(win "$I/game$EXE")\" \"%1\"" /f
{
  printf 'GameKitE2E Demo\r\n'
  for d in "" /Data /Data/Sub /Saves /Empty; do printf 'D:%s\r\n' "$(win "$I$d")"; done
  for f in /Data/a.pak /Data/Sub/b.pak "/game$EXE" "/Uninstall$EXE" /Uninstall.log; do printf 'F:%s\r\n' "$(win "$I$f")"; done
  printf 'K:%s\r\nK:Software\\GameKitE2E\\Demo\r\nK:Software\\GameKitE2E\\Keep\r\n' "$E"
  printf 'C:.gke2e\r\nC:GameKitE2E.File\\shell\\open\\command\r\nC:GameKitE2E.File\\DefaultIcon\r\n'
  printf 'A:.gke2eshared:Demo\r\nU:Software\\GameKitE2E:Path\r\nP:Demo\r\nQ:protect\r\n'
} > "$I/Uninstall.log"
cp "$I/Uninstall.log" log.copy

# ---- at the end of input the question is answered No: nothing goes
$RUN "$I/Uninstall$EXE" </dev/null >out.txt 2>err.txt; check "cancelled: exit 2" 2 $?
grep -q "GameKitE2E Demo" out.txt err.txt; check "the question names the product" 0 $?
check "cancelled: files stay" "a b" "$(cat "$I/Data/a.pak") $(cat "$I/Data/Sub/b.pak")"
check "cancelled: keys stay" "yes yes" "$(has_key 'HKLM\Software\GameKitE2E\Demo') $(has_key "HKLM\\$E")"

# ---- silent, with the log beside the program
$RUN "$I/Uninstall$EXE" -silent </dev/null >out.txt 2>err.txt; check "silent: exit 0" 0 $?
for f in Data/a.pak Data/Sub/b.pak "game$EXE" Uninstall.log; do
  [ -e "$I/$f" ]; check "gone: $f" 1 $?
done
for d in Data/Sub Data Empty; do
  [ -d "$I/$d" ]; check "empty folder gone: $d" 1 $?
done
# A running program's file stays on Windows; elsewhere it goes with the rest.
[ -e "$I/Uninstall$EXE" ]; kept=$?
check "the uninstaller itself" "$([ "$RUN" == "wine" ] && echo 0 || echo 1)" $kept
check "the game's own file and its folder stay" "s" "$(cat "$I/Saves/mine.sav")"
check "a file outside the log stays" "v" "$(cat victim.txt)"
check "product key gone" no "$(has_key 'HKLM\Software\GameKitE2E\Demo')"
check "installed-programs entry gone" no "$(has_key "HKLM\\$E")"
check "a key with subkeys stays" yes "$(has_key 'HKLM\Software\GameKitE2E\Keep\Child')"
check "listed user value gone" no "$(has_value 'HKCU\Software\GameKitE2E' Path)"
check "other user value stays" yes "$(has_value 'HKCU\Software\GameKitE2E' Other)"
check "simple file type gone" "no no" "$(has_key 'HKCR\.gke2e') $(has_key 'HKCR\GameKitE2E.File')"
check "shared file type gone" "no no" "$(has_key 'HKCR\.gke2eshared') $(has_key 'HKCR\GameKitE2E.Save')"

# ---- a record that climbs out is refused; the rest still goes
cp "$UNINSTALL" "$work/Uninstall$EXE"
printf x > "$I/Data.txt"
{ printf 'Bad\r\n'; printf 'F:%s\r\n' "$(win "$I/../victim.txt")" "$(win "$I/Data.txt")"; } > bad.log
$RUN "$work/Uninstall$EXE" -silent "$(win "$work/bad.log")" </dev/null >/dev/null 2>&1; check "climbing out: exit 1 (incomplete)" 1 $?
check "the victim stays" "v" "$(cat victim.txt)"
[ -e "$I/Data.txt" ]; check "the good record still acted on" 1 $?
$RUN "$work/Uninstall$EXE" -silent "$(win "$work/none.log")" </dev/null >/dev/null 2>&1; check "no log: exit 3" 3 $?

# ---- a log a player changed: records outside the installation folder and
#      another program's key are refused; the rest goes, exit 1 (incomplete)
G="$work/game"
mkdir -p "$G/Data" "$work/other"
printf g > "$G/Data/g.pak"
printf o > "$work/other/o.txt"
cp "$UNINSTALL" "$G/Uninstall$EXE"
reg add 'HKLM\Software\GameKitE2E\Run' /v Antivirus /d scan /f
reg add 'HKLM\Software\GameKitE2E\Run' /v Ours /d "$(win "$G/Data/g.pak")" /f
{
  printf 'Changed\r\n'
  printf 'F:%s\r\n' "$(win "$G/Data/g.pak")" "$(win "$work/other/o.txt")" "$(win "$work/victim.txt")"
  printf 'D:%s\r\n' "$(win "$G/Data")" "$(win "$work/other")"
  printf 'H:Software\\GameKitE2E\\Run:Ours\r\nK:Software\\GameKitE2E\\Run\r\n'
} > "$G/Uninstall.log"
$RUN "$G/Uninstall$EXE" -silent </dev/null >out.txt 2>err.txt; check "changed log: exit 1" 1 $?
check "changed log: outside files stay" "o v" "$(cat "$work/other/o.txt") $(cat victim.txt)"
[ -e "$G/Data" ]; check "changed log: the game's own goes" 1 $?
# A silent Windows program has no stream to tell it on.
if [ -z "$RUN" ]; then
  grep -q "refused" out.txt err.txt; check "changed log: the refusals are told" 0 $?
fi
check "changed log: another program's value stays" yes "$(has_value 'HKLM\Software\GameKitE2E\Run' Antivirus)"
check "changed log: the log's own value goes" no "$(has_value 'HKLM\Software\GameKitE2E\Run' Ours)"

# ---- a folder link in the installation folder (Wine shows a Unix link
#      as a reparse point): the uninstaller deletes nothing through it and
#      removes the link alone
mkdir -p "$G/Saves"
ln -s "$work/other" "$G/Saves/Linked"
{ printf 'Linked\r\n'; printf 'F:%s\r\n' "$(win "$G/Saves/Linked/o.txt")"
  printf 'D:%s\r\n' "$(win "$G/Saves/Linked")" "$(win "$G/Saves")"; } > "$G/Uninstall.log"
$RUN "$G/Uninstall$EXE" -silent </dev/null >out.txt 2>err.txt; check "link: exit 1" 1 $?
check "link: nothing behind it goes" o "$(cat "$work/other/o.txt")"
# Wine cannot remove a Unix link to a folder (it asks the system to remove
# a folder); Windows removes a junction or folder link as a folder.
if [ -z "$RUN" ]; then
  [ -L "$G/Saves/Linked" ]; check "link: the link goes" 1 $?
  [ -e "$G/Saves" ]; check "link: its empty folder goes" 1 $?
fi
reg delete 'HKLM\Software\GameKitE2E' /f
finish
