#!/usr/bin/env bash
# The Windows installer's wizard, driven on a virtual screen as a user
# would: the dialogs are in Setup.exe's resources with their ids and sizes;
# a full install through every page ticks the all-users box, accepts the
# licence and runs the finishing actions "readme" and "createdesktop"; the
# licence's Next stays disabled until "agree"; a destination without
# enough space is refused; Cancel on the copying page asks first (No goes
# on, Yes rolls everything back); a German run shows the German texts; a
# silent run shows no window. Screenshots of every page go to
# $GK_SCREENSHOT_DIR when it is set. The Linux installer has no window.
# Usage: setup_wizard.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
if [ -z "$RUN" ]; then
  echo "skip the Linux installer has no window"
  exit 77
fi
WINDOW=${GK_SETUP_WINDOW:?the windowed Setup.exe}
DRIVER=${GK_WINDRIVER:?the window driver windriver.exe}
PY=/usr/bin/python3  # the system Python carries pefile
SHOTS=${GK_SCREENSHOT_DIR:-$work/shots}
mkdir -p "$SHOTS"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
source "$here/lib/windriver.sh"
T="Demo Game Setup"

# ---- the dialogs in the program's resources
wrestool -l "$WINDOW" >res.txt 2>/dev/null; check "wrestool reads the program" 0 $?
for id in 106 108 110 137 141 142 143; do
  grep -q -- "--type=5 --name=$id " res.txt; check "dialog $id present" 0 $?
done
grep -q -- "--type=24 --name=1 " res.txt; check "manifest present" 0 $?
dialog() { $PY "$here/lib/dialog_template.py" "$WINDOW" "$1" --layout; }
check "dialog 141" "332 164 \$SETUP_WIZARD_ALL_USERS_TITLE MS Shell Dlg 2:8 -1:7,3,318,154 1036:15,140,224,12 1037:13,11,306,97 1038:122,42,15,13 -1:16,113,304,25" "$(dialog 141)"
check "dialog 143" "334 159 \$SETUP_WIZARD_LICENSE_TITLE MS Shell Dlg 2:8 1051:7,7,320,148" "$(dialog 143)"
check "dialog 142" "334 159 \$SETUP_WIZARD_LICENSE_TITLE MS Shell Dlg 2:8 1047:7,128,248,10 1048:7,142,248,10 1049:7,7,320,118" "$(dialog 142)"
check "dialog 106" "332 158 \$SETUP_WIZARD_DIR_TITLE MS Shell Dlg 2:8 -1:7,7,318,149 1017:15,13,304,102 1015:88,28,15,13 -1:15,117,189,9 1011:15,127,232,13 1006:250,127,69,14 1050:15,143,305,10" "$(dialog 106)"
check "dialog 108" "332 146 \$SETUP_WIZARD_DRX_TITLE MS Shell Dlg 2:8 -1:7,3,318,136 -1:15,52,259,9 -1:15,65,81,9 1003:105,65,207,9 1004:30,79,224,12" "$(dialog 108)"
check "dialog 110" "332 146 \$SETUP_WIZARD_STP_TITLE MS Shell Dlg 2:8 -1:7,3,318,136 1018:15,13,300,50 1014:15,13,15,13 -1:16,66,109,9 1008:15,80,301,14 -1:15,101,34,9 1009:60,101,257,9 -1:15,114,41,9 1010:60,114,257,9" "$(dialog 110)"
boxes=""; y=25
for id in 1023 1024 1025 1026 1027 1028 1029 1030 1032 1031; do boxes="$boxes $id:15,$y,160,10"; y=$((y + 15)); done
check "dialog 137" "187 196 \$SETUP_RESULTOK_TITLE MS Shell Dlg 2:8 1033:7,13,173,8$boxes 1:130,175,50,14" "$(dialog 137)"

# ---- the packages: texts in English and German, the installer's own data
cat >Setup.csv <<'CSV'
LANGUAGE,English,German
SETUP_STR_APP_NAME,"%0 Setup","%0 Setup"
SETUP_WIZARD_ALL_USERS_TITLE,"%0 Setup - Welcome","%0 Setup - Willkommen"
SETUP_WIZARD_ALL_USERS,"Install for all users of this computer","Für alle Benutzer dieses Computers installieren"
SETUP_WIZARD_WELCOME_MESSAGE,"Welcome! This wizard installs %0 on your computer.","Willkommen! Dieser Assistent installiert %0 auf Ihrem Computer."
SETUP_WIZARD_LICENSE_TITLE,"%0 Setup - Licence","%0 Setup - Lizenz"
SETUP_WIZARD_LICENSE_AGREE,"I accept the terms of the licence","Ich stimme den Lizenzbedingungen zu"
SETUP_WIZARD_LICENSE_DISAGREE,"I do not accept the terms","Ich stimme nicht zu"
SETUP_WIZARD_DIR_TITLE,"%0 Setup - Destination","%0 Setup - Zielordner"
SETUP_WIZARD_DIR_MESSAGE,"Install %0 into this folder:","%0 in diesen Ordner installieren:"
SETUP_WIZARD_DIR_CHANGE,"Browse...","Ändern..."
SETUP_WIZARD_DIR_SPACE_AVAILABLE,"Space available: %.2f GB (Needed: %.2f GB)","Freier Speicher: %.2f GB (Benötigt: %.2f GB)"
SETUP_WIZARD_DRX_TITLE,"%0 Setup - DirectX","%0 Setup - DirectX"
SETUP_WIZARD_DRX_MESSAGE1,"%0 needs DirectX 9.0c or later.","%0 benötigt DirectX 9.0c oder neuer."
SETUP_WIZARD_DRX_MESSAGE2,"Installed version:","Installiert:"
SETUP_WIZARD_DRX_DETECT,"detecting...","wird ermittelt..."
SETUP_WIZARD_DRX_SETUP,"Install DirectX","DirectX installieren"
SETUP_STR_DIRECTX_NOT_FOUND,"not found","nicht gefunden"
SETUP_WIZARD_STP_TITLE,"%0 Setup - Installing","%0 Setup - Installation"
SETUP_WIZARD_STP_MESSAGE,"Copying the files...","Dateien werden kopiert..."
SETUP_WIZARD_STP_SOURCE,"From:","Von:"
SETUP_WIZARD_STP_DESTINATION,"To:","Nach:"
SETUP_WIZARD_STP_COPY_FROM,"$SETUP_WIZARD_STP_SOURCE","$SETUP_WIZARD_STP_SOURCE"
SETUP_WIZARD_STP_COPY_TO,"$SETUP_WIZARD_STP_DESTINATION","$SETUP_WIZARD_STP_DESTINATION"
SETUP_RESULTOK_TITLE,"%0 Setup - Done","%0 Setup - Fertig"
SETUP_RESULTOK_MESSAGE,"%0 is installed.","%0 ist installiert."
SETUP_RESULTOK_OK,"OK","OK"
SETUP_ACTION_SHOW_README,"Show the readme","Liesmich anzeigen"
SETUP_ACTION_CREATE_DESKTOP,"Create a desktop shortcut","Verknüpfung auf dem Desktop anlegen"
SETUP_STR_CANCEL_SETUP_VERIFY,"Do you really want to cancel the installation of %0?","Wollen Sie die Installation von %0 wirklich abbrechen?"
SETUP_STR_PLEASE_SELECT_DIRECTORY,"Please select a folder.","Bitte wählen Sie einen Ordner."
SETUP_STR_NOT_ENOUGH_SPACE,"There is not enough space for %0 on this drive.","Auf diesem Laufwerk ist nicht genug Platz für %0."
SETUP_STR_RESULT_CANCELUSER,"The installation was cancelled.","Die Installation wurde abgebrochen."
SETUP_STR_RESULT_ERROR,"The installation of %0 failed.","Die Installation von %0 ist fehlgeschlagen."
SETUP_STR_RESULT_INTERERR,"Internal error.","Interner Fehler."
SETUP_STR_RESULT_OK,"%0 is ready.","%0 ist bereit."
SETUP_STR_RESULT_DIRECTX_ERROR,"DirectX could not be installed.","DirectX konnte nicht installiert werden."
SETUP_STR_ERR_FILE_NOT_FOUND,"The file %1 was not found.","Die Datei %1 wurde nicht gefunden."
SETUP_STR_ALREADY_INSTALLED,"%0 is installed already. Install again?","%0 ist bereits installiert. Erneut installieren?"
CSV
mkdir -p idata/data
convert -size 612x194 gradient:'#1d4e89'-'#7fb2e5' -gravity center -pointsize 28 -fill white \
  -annotate 0 'Demo Game' BMP3:idata/data/setupWelcome.bmp 2>/dev/null
convert -size 608x204 gradient:'#2e6b30'-'#b9e0a5' BMP3:idata/setup.bmp 2>/dev/null
for i in 1 2 3; do
  convert -size 300x50 "xc:#$((i * 3))0$((i * 2))0a0" -gravity center -pointsize 20 -fill white \
    -annotate 0 "Slide $i" BMP3:idata/data/slide$i.bmp 2>/dev/null
done
$PY -c "import wave; w = wave.open('idata/data/setup.wav', 'wb'); w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000); w.writeframes(bytes([128]) * 800); w.close()"
printf 'About %%0:\nThis is the information text.\nIt has three lines.\n' >idata/data/info
printf 'Licence of %%0.\r\nPlay fair.\r\n' >'idata/data/license#English'
printf 'Lizenz von %%0.\r\nSpielen Sie fair.\r\n' >'idata/data/license#German'
sk bank pack idata idata.bank >/dev/null; check "installer data bank packed" 0 $?
# Game files: many of them, so that the copy takes a few timer ticks.
mkdir -p files
for i in $(seq -w 1 60); do head -c 200000 /dev/urandom >"files/level$i.dat"; done
printf 'read me\r\n' >readme.txt
printf 'MZ game\n' >game.exe
# make_wizard_package DIR SIZE [SCRIPT LINES...]: Setup.exe with the texts,
# the installer data and the script; the game files loose beside it.
make_wizard_package() {
  local dir=$1 size=$2
  shift 2
  mkdir -p "$dir"
  cp -r files readme.txt game.exe "$dir/"
  { printf 'A:Demo Game\r\nR:Software\\GameKitE2E\\Wizard\r\nL:%s\r\nJ:Demo Game\r\nQ:openAL:no\r\n' "$size"
    printf 'U:D:Uninstall.exe:GameKitE2E Wizard:Demo Game\r\n'
    printf '%s\r\n' "$@"
    printf 'F:game.exe:game.exe\r\nF:readme.txt:readme.txt\r\nD:files:Files\r\n'; } >"$dir/setup.dat"
  cp "$WINDOW" "$dir/Setup.exe"
  sk res add "$dir/Setup.exe" SETUP.CSV=Setup.csv SETUP_3RD_PARTY_AND_DATA=idata.bank >/dev/null
}
TOTAL=$((60 * 200000 + 9 + 8))
# start_setup DIR ARGS...: the installer in the background (in German
# when SETUP_LANG is de_DE.UTF-8); wait_setup puts its exit status in
# setup_rc, or ends it when it still runs after a minute.
start_setup() {
  local dir=$1
  shift
  # Without the driver's pipes: they are the scenario's alone.
  (cd "$dir" && exec env ${SETUP_LANG:+LC_ALL=$SETUP_LANG} $RUN "$dir/Setup.exe" "$@" >"$work/setup.out" 2>&1 7>&- 8<&-) &
  setup_pid=$!
}
wait_setup() {
  for _ in $(seq 300); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$setup_pid" 2>/dev/null; then
    kill "$setup_pid"
    wait "$setup_pid" 2>/dev/null
    setup_rc="still running"
  else
    wait "$setup_pid" 2>/dev/null
    setup_rc=$?
  fi
}
# answer TITLE BUTTON: presses a button of a message box with that exact title.
# It returns once that box has gone, as another of the same title may follow.
answer() { drv wait "=$1" 20 && drv dismiss "=$1" "$2" 5; }

source "$here/lib/screen.sh"
start_screen
trap 'kill ${setup_pid:-} ${DRV_PID:-} 2>/dev/null; stop_screen; rm -rf "$work"' EXIT
coproc DRV { $RUN "$DRIVER" serve 2>/dev/null; }
# Copies that command substitutions inherit (the coprocess's own do not).
exec 7>&"${DRV[1]}" 8<&"${DRV[0]}"

# ---- 1. a full install through every page. Text files open in Notepad,
#      as on Windows (a fresh Wine prefix does not say so).
$RUN reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1
make_wizard_package "$work/full" "$TOTAL" 'Q:info:yes' 'Q:license:yes' 'SD:Demo Game:game.exe' \
  'P:data\slide1.bmp:1' 'P:data\slide2.bmp:1' 'P:data\slide3.bmp:1' \
  'O:+:D:readme.txt|$SETUP_ACTION_SHOW_README' 'E:+:A:createdesktop|$SETUP_ACTION_CREATE_DESKTOP'
# Many small files besides: the copy still runs while the copying page is
# looked at (see the cancel below).
for i in $(seq -w 1 5000); do printf 'part %s\r\n' "$i" >"$work/full/files/part$i.txt"; done
start_setup "$work/full" "-dir=$(winpath "$work/inst1")" -log=run.log
drv wait "$T - Welcome" 30; check "welcome: the sheet's title expanded" 0 $?
check "welcome: message expanded" "Welcome! This wizard installs Demo Game on your computer." \
  "$(drv text "$T - Welcome" "Welcome! This wizard installs Demo Game on your computer.")"
check "welcome: all-users box shown, unticked" "1 1 0" "$(drv state "$T - Welcome" '#1036')"
check "welcome: Back off, Next on" "0 1" "$(drv state "$T - Welcome" '#12323' | cut -c3) $(drv state "$T - Welcome" '#12324' | cut -c3)"
shot 1-welcome
drv click "$T - Welcome" '#1036'; check "welcome: box ticked" "1 1 1" "$(sleep 0.2; drv state "$T - Welcome" '#1036')"
drv click "$T - Welcome" '#12324'
drv shown "$T - Licence" '#1051' 10; check "information page" 0 $?
check "information: text with CR LF, %0 expanded" "About Demo Game:" "$(drv text "$T - Licence" '#1051' | head -1)"
shot 2-info
drv click "$T - Licence" '#12324'
drv shown "$T - Licence" '#1049' 10; check "licence page" 0 $?
check "licence: text expanded" "Licence of Demo Game." "$(drv text "$T - Licence" '#1049' | head -1)"
check "licence: disagree chosen" "1 1 1" "$(drv state "$T - Licence" '#1048')"
sleep 0.3
check "licence: Next disabled" "1 0 0" "$(drv state "$T - Licence" '#12324')"
drv click "$T - Licence" "#12324"; check "licence: Next cannot be pressed" 2 $?
shot 3-licence-refused
drv click "$T - Licence" "I accept the terms of the licence"; sleep 0.3
check "licence: agree enables Next" "1 1 0" "$(drv state "$T - Licence" '#12324')"
drv click "$T - Licence" "I do not accept the terms"; sleep 0.3
check "licence: disagree disables Next again" "1 0 0" "$(drv state "$T - Licence" '#12324')"
drv click "$T - Licence" "I accept the terms of the licence"; sleep 0.3
drv click "$T - Licence" '#12323' 5  # Back to the information page, then Next again
drv shown "$T - Licence" '#1051' 10
drv click "$T - Licence" '#12324' 5
drv shown "$T - Licence" '#1049' 10; sleep 0.3
check "licence: the choice kept after Back and Next" "1 1 1" "$(drv state "$T - Licence" '#1047')"
check "licence: Next still enabled" "1 1 0" "$(drv state "$T - Licence" '#12324')"
shot 4-licence-accepted
drv click "$T - Licence" '#12324' 5
drv wait "$T - Destination" 10; check "destination page" 0 $?
check "destination: folder field" "$(winpath "$work/inst1")" "$(drv text "$T - Destination" '#1011')"
drv text "$T - Destination" '#1050' | grep -Eq '^Space available: [0-9]+\.[0-9]{2} GB \(Needed: 0\.02 GB\)$'
check "destination: space line" 0 $?
shot 5-destination
# The folder browser starts at the folder field; its choice gets the J name.
drv settext "$T - Destination" '#1011' 'C:\users\Public'
drv click "$T - Destination" '#1006' 5
drv wait "Browse for Folder" 20; check "destination: the folder browser opens" 0 $?
sleep 0.5
shot 5b-browse
drv click "Browse for Folder" OK 5
drv gone "Browse for Folder" 10
check "destination: browsed folder with the J name" 'C:\users\Public\Demo Game' "$(drv text "$T - Destination" '#1011')"
# A folder the user types stays as typed, "$" and all, over Back and Next.
drv settext "$T - Destination" '#1011' 'C:\$Games\Demo'
drv click "$T - Destination" '#12323' 5
drv wait "$T - Licence" 10 && drv click "$T - Licence" '#12324' 5
drv wait "$T - Destination" 10
check "destination: a typed folder stays as typed" 'C:\$Games\Demo' "$(drv text "$T - Destination" '#1011')"
drv settext "$T - Destination" '#1011' "$(winpath "$work/inst1")"
drv click "$T - Destination" '#12324' 5
drv wait "$T - DirectX" 10; check "DirectX page" 0 $?
check "DirectX: version text" "not found" "$(drv text "$T - DirectX" '#1003')"
check "DirectX: box ticked" "1 1 1" "$(drv state "$T - DirectX" '#1004')"
shot 6-directx
drv click "$T - DirectX" '#12324' 5
drv wait "$T - Installing" 10; check "copying page" 0 $?
sleep 1
check "copying: neither Back nor Next" "0 0" "$(drv state "$T - Installing" '#12323' | cut -c3) $(drv state "$T - Installing" '#12324' | cut -c3)"
drv text "$T - Installing" '#1010' | grep -q "^ Z:.*inst1.Files.\(level\|part\)"; check "copying: the destination shown" 0 $?
shot 7-copying
# The box was ticked, and this machine has no DirectX setup library.
drv wait "=$T" 60 && drv shown "=$T" '#65535' 10
check "no DirectX: the message" "DirectX could not be installed." "$(drv text "=$T" '#65535' 2>/dev/null)"
answer "$T" OK
drv wait "$T - Done" 60; check "result dialog" 0 $?
check "result: readme box" "1 1 1" "$(drv state "$T - Done" 'Show the readme')"
check "result: desktop box" "1 1 1" "$(drv state "$T - Done" 'Create a desktop shortcut')"
check "result: a third box hidden" "0 0 0" "$(drv state "$T - Done" '#1025')"
shot 8-result
drv click "$T - Done" OK; check "result: OK" 0 $?
drv wait "readme" 20; check "readme opened" 0 $?
drv close "readme"
wait_setup; check "full install: exit 0" 0 "$setup_rc"
cmp -s files/level60.dat inst1/Files/level60.dat; check "full install: files copied" 0 $?
check "full install: all users ticked" "1" "$(ls "$WINEPREFIX"/drive_c/users/Public/Desktop/*.lnk 2>/dev/null | wc -l)"
lnkinfo "$WINEPREFIX"/drive_c/users/Public/Desktop/Demo\ Game.lnk 2>/dev/null | grep -qi 'game\.exe'
check "full install: desktop shortcut to the game" 0 $?
grep -qi '^F:.*Desktop.*Demo Game.lnk' inst1/Uninstall.log; check "full install: shortcut in the uninstall log" 0 $?
sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
rm -f "$WINEPREFIX"/drive_c/users/Public/Desktop/Demo\ Game.lnk

# ---- 2. not enough space: Next refuses and the page stays
make_wizard_package "$work/huge" 1000000000000000 'Q:welcome:no'
start_setup "$work/huge" "-dir=$(winpath "$work/inst2")"
drv wait "$T - Destination" 30; check "space: destination page first" 0 $?
drv text "$T - Destination" '#1050' | grep -q "(Needed: 1024454.81 GB)$"; check "space: needed shown" 0 $?
drv click "$T - Destination" '#12324' 5
nospace="There is not enough space for Demo Game on this drive."
drv wait "=$T" 20 && drv shown "=$T" "$nospace" 10 && shot 9-not-enough-space-message
check "space: not enough space said" "$nospace" "$(drv text "=$T" "$nospace")"
drv dismiss "=$T" OK 5
drv wait "$T - Destination" 5; check "space: the page stays" 0 $?
shot 9-not-enough-space
drv click "$T - Destination" Cancel 5
answer "$T" OK; check "space: cancelled without a question" 0 $?
wait_setup; check "space: exit 2" 2 "$setup_rc"
check "space: nothing installed" "" "$(ls inst2 2>/dev/null)"

# ---- 3. Cancel on the copying page: No goes on, Yes rolls back
make_wizard_package "$work/cancel" "$TOTAL" 'Q:welcome:no' 'Q:harddest:yes'
# Each file costs the copy a flush of the journal: with this many small
# files the copy still runs when the close box comes (2,000 were seen to
# be copied before it came), even on a machine so busy that each step of
# this scenario takes seconds.
for i in $(seq -w 1 20000); do printf 'part %s\r\n' "$i" >"$work/cancel/files/part$i.txt"; done
start_setup "$work/cancel" "-dir=$(winpath "$work/inst3")"
drv wait "$T - DirectX" 30; check "cancel: the DirectX page first" 0 $?
drv click "$T - DirectX" '#12324' 5
drv wait "$T - Installing" 30; check "cancel: the copying page" 0 $?
for _ in $(seq 50); do [ "$(ls inst3/Files 2>/dev/null | wc -l)" -ge 5 ] && break; sleep 0.1; done
# Escape, as Cancel: the keyboard still works after Next was pressed and
# the copying page disabled it. On a busy machine a key sent while the
# window is still taking the focus can be lost: it is sent again when no
# question comes (the question has no Cancel button, so Escape leaves it).
for _ in 1 2 3; do
  wid=$(timeout 10 xdotool search --onlyvisible --name "^$T - Installing\$" | head -1)
  [ -n "$wid" ] && xdotool windowfocus --sync "$wid" key --clearmodifiers Escape 2>/dev/null
  drv wait "=$T" 10 && break
done
question="Do you really want to cancel the installation of Demo Game?"
# On a busy machine the box may show before its text answers the driver.
drv wait "=$T" 20 && drv shown "=$T" "$question" 10 && shot 10-cancel-question
check "cancel: asked first" "$question" "$(drv text "=$T" "$question")"
drv dismiss "=$T" No 5
before=$(ls inst3/Files 2>/dev/null | wc -l)
sleep 1
after=$(ls inst3/Files 2>/dev/null | wc -l)
check "cancel: No lets the copy go on" 1 "$([ "$after" -gt "$before" ] && echo 1 || echo "$before $after")"
drv close "$T - Installing"
answer "$T" Yes; check "cancel: the close box asks too" 0 $?
answer "$T" OK; check "cancel: cancelled said" 0 $?
wait_setup; check "cancel: exit 2" 2 "$setup_rc"
check "cancel: rollback leaves nothing" "" "$(ls -A inst3 2>/dev/null)"

# ---- 4. German
make_wizard_package "$work/german" "$TOTAL" 'Q:license:yes'
SETUP_LANG=de_DE.UTF-8 start_setup "$work/german"
drv wait "$T - Willkommen" 30; check "German: welcome title" 0 $?
check "German: all-users box" "Für alle Benutzer dieses Computers installieren" "$(drv text "$T - Willkommen" '#1036')"
shot 11-german-welcome
drv click "$T - Willkommen" '#12324' 5
drv wait "$T - Lizenz" 10; check "German: licence title" 0 $?
check "German: licence text" "Lizenz von Demo Game." "$(drv text "$T - Lizenz" '#1049' | head -1)"
shot 12-german-licence
drv click "$T - Lizenz" "Ich stimme den Lizenzbedingungen zu"
drv click "$T - Lizenz" '#12324' 5
drv wait "$T - Zielordner" 10; check "German: destination title" 0 $?
drv text "$T - Zielordner" '#1050' | grep -q '^Freier Speicher: .* GB (Benötigt: 0.02 GB)$'; check "German: space line" 0 $?
shot 13-german-destination
drv click "$T - Zielordner" '#2' 5
answer "$T" OK; check "German: cancelled" 0 $?
wait_setup; check "German: exit 2" 2 "$setup_rc"

# ---- 5. silent: no window, the messages on standard output
# ---- the insert-disc prompt (dialog 140): it names the disc and closes
#      itself once the disc is in (Wine's Z: is the disc, found by its
#      test file, the label not compared)
sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
rel=$(echo "${work#/}" | tr / '\\')
make_wizard_package "$work/disc" "$TOTAL" 'Q:welcome:no' 'Q:harddest:yes' 'Q:testVolumeLabel:no' \
  "C:GAME_CD2:$rel\\disc2.id:$rel\\disc2"
mkdir -p disc2
cp -r files readme.txt game.exe disc2/
start_setup "$work/disc" "-dir=$(winpath "$work/inst6")"
drv wait "$T - DirectX" 30 && drv click "$T - DirectX" '#12324' 5
drv wait "=$T" 60 && drv shown "=$T" '#1035' 10; check "disc: the prompt" 0 $?
check "disc: its text" 'Please insert the disc "GAME_CD2".' "$(drv text "=$T" '#1035' 2>/dev/null)"
shot 14-insert-disc
: >disc2.id
drv gone "=$T" 10; check "disc: the prompt closes itself once the disc is in" 0 $?
# The DirectX box is ticked on its page, and this machine has no setup library.
drv wait "=$T" 60 && drv shown "=$T" '#65535' 10 && answer "$T" OK
drv wait "$T - Done" 60; check "disc: the installation goes on" 0 $?
drv click "$T - Done" OK
wait_setup; check "disc: exit 0" 0 "$setup_rc"
cmp -s files/level60.dat inst6/Files/level60.dat; check "disc: the files copied from the disc" 0 $?
sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1

make_wizard_package "$work/silent" "$TOTAL"
rm "$work/silent/readme.txt"
(cd "$work/silent" && $RUN "$work/silent/Setup.exe" -silent "-dir=$(winpath "$work/inst5")" >"$work/silent.out" 2>&1)
check "silent: exit 3" 3 $?
grep -q "Demo Game Setup: The file .*readme.txt was not found." silent.out; check "silent: the message logged" 0 $?
check "silent: rolled back" "" "$(ls -A inst5 2>/dev/null)"

exec 7>&- 8<&-
eval "exec ${DRV[1]}>&-"
wait "$DRV_PID" 2>/dev/null
stop_screen
finish
