#!/usr/bin/env bash
# The windowed Uninstall.exe under Wine: a silent run shows no window and
# removes everything, the uninstaller and its folder included; a run from
# the list of installed programs ("wine uninstaller --remove") asks in a
# message box, shows its progress and closing message, and removes
# everything too; No removes nothing. The texts come in the user's
# language. Screenshots go to GK_SCREENSHOT_DIR (or the working folder).
# Usage: uninstall_window.sh SETUPKIT [RUNNER]   (RUNNER is "wine")
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
if [ -z "$RUN" ]; then
  echo "skip the Linux uninstaller has no window"
  exit 77
fi
UNINSTALL=${GK_UNINSTALL:?the windowed Uninstall.exe}
DRIVER=${GK_WINDRIVER:?the window driver windriver.exe}
SHOTS=${GK_SCREENSHOT_DIR:-$work/shots}
mkdir -p "$SHOTS"
source "$here/lib/windriver.sh"
has_key() { $RUN reg query "$1" >/dev/null 2>&1 && echo yes || echo no; }
# gone_within SECONDS PATH...: until none of the paths exists.
gone_within() {
  local limit=$1 p
  shift
  for _ in $(seq $((limit * 10))); do
    local left=0
    for p in "$@"; do [ -e "$p" ] && left=1; done
    [ $left -eq 0 ] && return 0
    sleep 0.1
  done
  return 1
}

source "$here/lib/screen.sh"
start_screen
trap 'kill ${un_pid:-} ${DRV_PID:-} 2>/dev/null; stop_screen; rm -rf "$work"' EXIT
coproc DRV { $RUN "$DRIVER" serve 2>/dev/null; }
exec 7>&"${DRV[1]}" 8<&"${DRV[0]}"
C="$WINEPREFIX/drive_c"
TEMP_DIR="$C/users/$(whoami)/AppData/Local/Temp"

# install NAME: an installation of product NAME in C:\Games\NAME with its
# uninstall entry and product key, as Setup leaves it.
install() {
  local name=$1 dir="$C/Games/$1" w="C:\\Games\\$1"
  local entry="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitE2E $name"
  mkdir -p "$dir/Data" "$dir/Bin"
  printf a >"$dir/Data/a.pak"
  printf g >"$dir/game.exe"
  cp "$UNINSTALL" "$dir/Bin/Uninstall.exe"
  $RUN reg add "$entry" /v UninstallString /d "$w\\Bin\\Uninstall.exe" /f >/dev/null 2>&1
  $RUN reg add "$entry" /v DisplayName /d "Demo $name" /f >/dev/null 2>&1
  $RUN reg add "HKLM\\Software\\GameKitE2E\\$name" /v MAIN /d "$w" /f >/dev/null 2>&1
  {
    printf 'Demo %s\r\n' "$name"
    printf 'D:%s\r\n' "$w" "$w\\Data" "$w\\Bin"
    printf 'F:%s\r\n' "$w\\Data\\a.pak" "$w\\game.exe" "$w\\Bin\\Uninstall.exe" "$w\\Bin\\Uninstall.log"
    printf 'K:Software\\GameKitE2E\\%s\r\nK:%s\r\n' "$name" "${entry#HKLM\\}"
  } >"$dir/Bin/Uninstall.log"
}
leftovers() { ls "$TEMP_DIR" 2>/dev/null | grep -ci '^Uninstall-.*\.exe$'; }

# ---- resources: a GUI program with its progress window
check "GUI subsystem" 2 "$(/usr/bin/python3 -c "import pefile,sys; print(pefile.PE(sys.argv[1]).OPTIONAL_HEADER.Subsystem)" "$UNINSTALL")"
wrestool -l "$UNINSTALL" 2>/dev/null | grep -q -- "--type=5 --name=100 "; check "progress window present" 0 $?

# ---- silent: no window, everything goes, the uninstaller and its folders too
install Silent
$RUN 'C:\Games\Silent\Bin\Uninstall.exe' -silent </dev/null >out.txt 2>err.txt; check "silent: exit 0" 0 $?
gone_within 15 "$C/Games/Silent"; check "silent: the installation folder gone, uninstaller included" 0 $?
check "silent: the product key gone" no "$(has_key 'HKLM\Software\GameKitE2E\Silent')"
check "silent: the entry gone" no "$(has_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Silent')"
gone_within 15 "$TEMP_DIR"/Uninstall-*.exe; check "silent: the temporary copy gone" 0 $?
check "silent: no window was shown" 1 "$(drv wait "=Uninstall" 0 >/dev/null; echo $?)"

# ---- incomplete (a record outside the installation is refused): the
#      uninstaller stays for another try, and what it refused stays too
install Part
mkdir -p "$C/Other"
printf v >"$C/Other/victim.txt"
printf 'F:C:\\Other\\victim.txt\r\n' >>"$C/Games/Part/Bin/Uninstall.log"
$RUN 'C:\Games\Part\Bin\Uninstall.exe' -silent </dev/null >out.txt 2>err.txt; check "incomplete: exit 1" 1 $?
sleep 2
[ -e "$C/Games/Part/Bin/Uninstall.exe" ]; check "incomplete: the uninstaller stays" 0 $?
[ -e "$C/Games/Part/Data/a.pak" ]; check "incomplete: the rest goes" 1 $?
check "incomplete: the refused file stays" v "$(cat "$C/Other/victim.txt")"

# ---- No: nothing goes
install No
$RUN 'C:\Games\No\Bin\Uninstall.exe' </dev/null >out.txt 2>&1 &
un_pid=$!
drv wait "=Uninstall" 30; check "no: the question is shown" 0 $?
drv list "=Uninstall" >list.txt
grep -q "Remove Demo No and all of its components from this computer?" list.txt; check "no: the question names the product" 0 $?
shot 1-question
drv dismiss "=Uninstall" "No" 5
wait $un_pid; check "no: exit 2 (cancelled)" 2 $?
un_pid=
check "no: everything stays" "a g" "$(cat "$C/Games/No/Data/a.pak") $(cat "$C/Games/No/game.exe")"
[ -e "$C/Games/No/Bin/Uninstall.exe" ]; check "no: the uninstaller stays" 0 $?

# ---- German: the question in the user's language; No (IDNO) removes nothing
install De
LC_ALL=de_DE.UTF-8 $RUN 'C:\Games\De\Bin\Uninstall.exe' </dev/null >out.txt 2>&1 &
un_pid=$!
drv wait "=Deinstallation" 30; check "German: the question is shown" 0 $?
drv list "=Deinstallation" >list.txt
grep -q "Möchten Sie Demo De und alle zugehörigen Komponenten von diesem Computer entfernen?" list.txt
check "German: the question in German" 0 $?
shot 1b-question-german
drv dismiss "=Deinstallation" "#7" 5
wait $un_pid; check "German: exit 2 (cancelled)" 2 $?
un_pid=
[ -e "$C/Games/De/Bin/Uninstall.exe" ]; check "German: the uninstaller stays" 0 $?

# ---- from the list of installed programs: Yes, the progress, the closing message
$RUN uninstaller --remove 'GameKitE2E No' </dev/null >out.txt 2>&1 &
un_pid=$!
drv wait "=Uninstall" 30; check "list: the question is shown" 0 $?
drv dismiss "=Uninstall" "Yes" 5; check "list: Yes pressed" 0 $?
drv wait "=Uninstall" 30 && drv shown "=Uninstall" "Demo No was removed from this computer." 20
check "list: the closing message" 0 $?
shot 2-removed
drv dismiss "=Uninstall" "OK" 5
wait $un_pid
un_pid=
gone_within 15 "$C/Games/No"; check "list: the installation folder gone, uninstaller included" 0 $?
check "list: the entry gone" no "$(has_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E No')"
gone_within 15 "$TEMP_DIR"/Uninstall-*.exe; check "list: the temporary copy gone" 0 $?

exec 7>&- 8<&-
eval "exec ${DRV[1]}>&-"
wait "$DRV_PID" 2>/dev/null
stop_screen
finish
