#!/usr/bin/env bash
# The full-screen wizard at a terminal, driven through tmux as a person
# would: every page of an installation (the all-users box, a text that
# scrolls, the licence refused and then accepted and kept across Back, an
# edited folder, the DirectX box, the result dialog); a folder without
# enough space; Cancel on the copying page answered No and then Yes, which
# rolls everything back; and a German run where Ctrl+C (the close box)
# asks first. The Windows program has its own
# window instead: nothing to drive here.
# Usage: setup_wizard_terminal.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
if [ -n "$RUN" ]; then
  echo "skip: the Windows Setup asks in its own window; the test build registers this natively only"
  exit 77
fi
source "$here/lib/setup.sh"
source "$here/lib/wizard.sh"
command -v tmux >/dev/null || { echo "FAIL tmux is missing (scripts/deps.sh installs it)"; exit 1; }

T=(tmux -u -L "gk-wizard-$$" -f /dev/null)
trap '"${T[@]}" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# start FOLDER ENV ARGS...: the installer of FOLDER in a 100 x 30 terminal,
# with ENV (such as LC_ALL=C); the pane keeps its exit code as "EXIT=n".
start() {
  local folder=$1 env=$2
  shift 2
  "${T[@]}" kill-server 2>/dev/null
  # A server still going away refuses the new session: wait and try again.
  for _ in $(seq 50); do
    "${T[@]}" new-session -d -x 100 -y 30 -c "$work/$folder" \
      "env GK_MACHINE_ROOT='$GK_MACHINE_ROOT' $env ./Setup $*; echo EXIT=\$?; sleep 600" 2>/dev/null &&
      "${T[@]}" has-session 2>/dev/null && return 0
    sleep 0.2
  done
  echo "FAIL tmux does not start a session"
}
keys() { "${T[@]}" send-keys "$@"; }
# wait_for TEXT: true once the screen shows TEXT (10 s at most); the last
# screen stays in screen.txt.
wait_for() {
  for _ in $(seq 100); do
    "${T[@]}" capture-pane -p >screen.txt
    grep -qF -- "$1" screen.txt && return 0
    sleep 0.1
  done
  return 1
}
# wait_gone TEXT: true once the screen no longer shows TEXT.
wait_gone() {
  for _ in $(seq 100); do
    "${T[@]}" capture-pane -p >screen.txt
    grep -qF -- "$1" screen.txt || return 0
    sleep 0.1
  done
  return 1
}
shows() { grep -qF -- "$1" screen.txt && echo yes || echo no; }
# The packages ship no OpenAL installer, so they do not ask for one.
header=('A:Demo' 'R:Software\GameKitE2E\WizardTerminal' 'U:D:Uninstall.exe:GameKitE2E Wizard:Demo' 'Q:openAL:no')

# 1. Every page, as a person goes through them.
wizard_package full "${header[@]}" 'L:100' 'Q:info:yes' 'Q:license:yes' 'F:data\a.txt:a.txt' \
  'F:data\b.txt:sub\b.txt' 'E:+:A:nothing|$SETUP_ACTION_SHOW_README' 'E:-:A:createdesktop|$SETUP_ACTION_SHOW_README'
for i in $(seq -w 1 60); do echo "info line $i of %0"; done >full/data/info
printf 'The licence of %%0.\n' >full/data/license
start full LC_ALL=C "-dir=$work/unused"
wait_for "Welcome to the installation of Demo."; check "welcome page" 0 $?
check "welcome: the box" yes "$(shows "[ ] Install for all users")"
check "welcome: no Back on the first page" no "$(shows "< Back")"
keys Space
wait_for "[x] Install for all users"; check "welcome: Space ticks the box" 0 $?
keys Enter
wait_for "info line 01 of Demo"; check "information page, %0 expanded" 0 $?
check "information: the rest below" no "$(shows "info line 30")"
keys PgDn
wait_for "info line 26 of Demo"; check "information: PgDn" 0 $?
keys End
wait_for "info line 60 of Demo"; check "information: End" 0 $?
keys Up Home
wait_for "info line 01 of Demo"; check "information: Home" 0 $?
keys Enter
wait_for "The licence of Demo."; check "licence page" 0 $?
check "licence: disagree chosen" yes "$(shows "(*) I do not accept the licence")"
check "licence: no Next while refused" no "$(shows "Next >")"
keys Enter
sleep 0.3
wait_for "The licence of Demo."; check "licence: Enter does not leave it" 0 $?
keys a
wait_for "[ Next > ]"; check "licence: agree offers Next" 0 $?
keys d
wait_gone "[ Next > ]"; check "licence: disagree takes it back" 0 $?
keys a C-b
wait_for "info line 01"; check "licence: Back" 0 $?
keys Enter
wait_for "(*) I accept the licence"; check "licence: the choice is kept" 0 $?
keys Enter
wait_for "Install Demo into this folder:"; check "destination page" 0 $?
check "destination: the folder" yes "$(shows "> $work/unused")"
check "destination: the space line" yes "$(shows "Space available: ")"
keys BSpace BSpace BSpace BSpace BSpace BSpace
keys -l "d1"
wait_for "> $work/d1"; check "destination: the folder is edited" 0 $?
keys Enter
wait_for "Demo needs DirectX."; check "DirectX page" 0 $?
check "DirectX: the version" yes "$(shows "Installed: not found")"
check "DirectX: the box" yes "$(shows "[x] Install DirectX")"
keys Space
wait_for "[ ] Install DirectX"; check "DirectX: Space unticks" 0 $?
keys Enter
wait_for "Demo is installed."; check "result dialog" 0 $?
check "result dialog: ticked action" yes "$(shows "[x] Show the readme of Demo")"
check "result dialog: unticked action" yes "$(shows "[ ] Show the readme of Demo")"
check "no unexpanded keys" no "$(shows '$SETUP')"
keys Enter
wait_for "EXIT=0"; check "full: exit 0" 0 $?
check "full: files" "first file|second file" "$(cat d1/a.txt 2>&1)|$(cat d1/sub/b.txt 2>&1)"
check "full: not in the first folder" no "$([ -e unused ] && echo yes || echo no)"
sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1

# 2. A folder without enough space: the message, the page stays; Esc
# cancels at once before the copying page.
wizard_package big "${header[@]}" 'L:0x7fffffffffffff' 'Q:welcome:no' 'Q:directx:no' 'F:data\a.txt:a.txt'
start big LC_ALL=C "-dir=$work/d2"
wait_for "Install Demo into this folder:"; check "no space: destination page" 0 $?
keys Enter
wait_for "Not enough space in this folder."; check "no space: message" 0 $?
keys Enter
wait_gone "Not enough space in this folder."; check "no space: message closed" 0 $?
check "no space: the page stays" yes "$(shows "Install Demo into this folder:")"
keys Escape
wait_for "The installation was cancelled."; check "no space: cancelled" 0 $?
keys Enter
wait_for "EXIT=2"; check "no space: exit 2" 0 $?
check "no space: nothing installed" no "$([ -e d2 ] && echo yes || echo no)"

# 3. Cancel on the copying page. The second file is a pipe that gives its
# bytes only when the scenario writes them, so the copy waits for us.
wizard_package slow "${header[@]}" 'L:100' 'Q:welcome:no' 'Q:directx:no' 'Q:harddest:yes' \
  'F:data\a.txt:a.txt' 'F:data\pipe.bin:pipe.bin'
mkfifo slow/data/pipe.bin
start slow LC_ALL=C "-dir=$work/d3"
wait_for "pipe.bin"; check "cancel: copying page shows the file" 0 $?
check "cancel: the progress bar" yes "$(shows "[#")"
check "cancel: no Back or Next" no "$(shows "Next >")"
keys Escape
wait_for "Cancel the installation?"; check "cancel: asks" 0 $?
check "cancel: No is the default" yes "$(shows "[ No ]")"
keys Enter
wait_gone "Cancel the installation?"; check "cancel: No goes on" 0 $?
check "cancel: still copying" yes "$(shows "pipe.bin")"
check "cancel: first file copied" "first file" "$(cat d3/a.txt 2>&1)"
keys Escape
wait_for "Cancel the installation?"; check "cancel: asks again" 0 $?
keys y
sleep 0.3
printf 'late' >slow/data/pipe.bin  # lets the waiting copy end
wait_for "The installation was cancelled."; check "cancel: cancelled" 0 $?
keys Enter
wait_for "EXIT=2"; check "cancel: exit 2" 0 $?
check "cancel: rolled back" no "$([ -e d3 ] && echo yes || echo no)"

# 4. German, from the user's locale, with the terminal's own words from
# the table too.
cp "$work/Wizard.csv" "$work/Wizard-de.csv"
cat >>"$work/Wizard-de.csv" <<'CSV'
SETUP_TERM_NEXT,"Next","Weiter"
SETUP_TERM_CANCEL,"Cancel","Abbrechen"
SETUP_TERM_YES,"Yes","Ja"
SETUP_TERM_NO,"No","Nein"
CSV
sk res add "big/Setup$EXE" SETUP.CSV="$work/Wizard-de.csv" >/dev/null
start big LC_ALL=de_DE.UTF-8 "-dir=$work/d4"
wait_for "Demo in diesen Ordner installieren:"; check "German: destination page" 0 $?
check "German: caption" yes "$(shows "Zielordner")"
check "German: space line" yes "$(shows "Freier Speicher: ")"
check "German: buttons" yes "$(shows "[ Weiter > ]")"
check "German: keys" yes "$(shows "Enter: Weiter  Esc: Abbrechen")"
keys Enter
wait_for "Nicht genug Speicher in diesem Ordner."; check "German: message" 0 $?
keys Enter C-c
wait_for "Installation abbrechen?"; check "German: Ctrl+C asks first" 0 $?
check "German: question buttons" yes "$(shows " Ja    [ Nein ]     (J/N, Enter: Nein)")"
keys n
wait_gone "Installation abbrechen?"; check "German: No stays" 0 $?
check "German: on the page" yes "$(shows "Demo in diesen Ordner installieren:")"
keys Escape
wait_for "Die Installation wurde abgebrochen."; check "German: cancelled" 0 $?
keys Enter
wait_for "EXIT=2"; check "German: exit 2" 0 $?

sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
finish
