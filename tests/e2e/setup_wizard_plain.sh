#!/usr/bin/env bash
# The wizard on a pipe: every page as a numbered question (Enter takes the
# first choice), the licence refused until agreed and kept across Back, a
# typed destination folder, the DirectX box, the result dialog's boxes, and
# a folder without enough space that keeps the page until the input ends.
# The Windows program asks in its own window instead: nothing to answer here.
# Usage: setup_wizard_plain.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
if [ -n "$RUN" ]; then
  echo "skip: the Windows Setup asks in its own window; the test build registers this natively only"
  exit 77
fi
source "$here/lib/setup.sh"
source "$here/lib/wizard.sh"

# answer FOLDER INPUT ARGS...: runs the installer in FOLDER with INPUT on
# its standard input; output in out.txt, the exit status the installer's.
answer() {
  local folder=$1 input=$2
  shift 2
  (cd "$folder" && printf '%b' "$input" | $RUN "./Setup$EXE" "$@" >"$work/out.txt" 2>&1)
}
header=('A:Demo' 'R:Software\GameKitE2E\Wizard' 'U:D:Uninstall.exe:GameKitE2E Wizard:Demo')

# 1. Every page.
wizard_package p "${header[@]}" 'L:100' 'Q:info:yes' 'Q:license:yes' 'F:data\a.txt:a.txt' 'F:data\b.txt:sub\b.txt' \
  'E:+:A:nothing|$SETUP_ACTION_SHOW_README' 'E:-:A:createdesktop'
printf 'Read this first.\n' >p/data/info
printf 'Licence of %%0.\n' >p/data/license
# welcome: tick all users, Next; information: Enter; licence: agree (the
# second choice while refused), Back, Next, Next; destination: change the folder, Next; DirectX: untick, Next;
# result dialog: Enter (OK).
d1=$(dest_arg "$work/d1")
answer p "2\n1\n\n2\n4\n1\n1\n2\n$d1\n1\n2\n1\n\n" "-dir=$(dest_arg "$work/unused")"
check "all pages: exit 0" 0 $?
check "all pages: files" "first file|second file" "$(cat d1/a.txt)|$(cat d1/sub/b.txt)"
check "all pages: not in the folder given first" "no" "$([ -e unused ] && echo yes || echo no)"
for text in "Welcome to the installation of Demo." "[ ] Install for all users" "[x] Install for all users" \
  "Read this first." "Licence of Demo." "( ) I accept the licence" "(*) I accept the licence" \
  "Space available: " "[x] Install DirectX" "[ ] Install DirectX" "Demo is installed." "[x] Show the readme of Demo"; do
  grep -qF -- "$text" out.txt; check "all pages: shows '$text'" 0 $?
done
# The refused licence offers no Next, and Enter does not agree.
grep -A2 -F "Licence of Demo." out.txt | head -3 | grep -qF "1) (*) I do not accept"; check "refused licence: no Next" 0 $?
grep -qF '$SETUP' out.txt; check "no unexpanded keys" 1 $?
# A table without the terminal's own words gets them in English.
grep -qF "1) Next" out.txt; check "words: English Next without the keys" 0 $?
grep -qF "Number, or [c]ancel (Enter: 1): " out.txt; check "words: English prompt without the keys" 0 $?
sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1

# 2. More than the folder's volume holds: the page stays; the end of input
# cancels and nothing is left.
wizard_package q "${header[@]}" 'L:0x7fffffffffffff' 'Q:welcome:no' 'Q:directx:no' 'F:data\a.txt:a.txt'
answer q "1\n" "-dir=$(dest_arg "$work/d2")"
check "no space: exit 2" 2 $?
grep -qF "Not enough space in this folder." out.txt; check "no space: message" 0 $?
check "no space: asked again" 2 "$(grep -cF "Install Demo into this folder:" out.txt)"
check "no space: nothing installed" "no" "$([ -e d2 ] && echo yes || echo no)"

# 3. The terminal's own words come from the table: the installer's own
# table in German; a table without them (the one above) gets English.
wizard_package g "${header[@]}" 'L:100' 'Q:directx:no' 'Q:harddest:yes' 'F:data\a.txt:a.txt'
sk res add "g/Setup$EXE" SETUP.CSV="$here/../../Setup/Texts/Setup.csv" >/dev/null
answer g "x\n" -lang=German "-dir=$(dest_arg "$work/d3")"
check "words: end of input cancels" 2 $?
grep -qF "1) Weiter" out.txt; check "words: German Next" 0 $?
grep -qF "Nummer, oder [a]bbrechen (Enter: 1): " out.txt; check "words: German prompt" 0 $?
# "a" answers "abbrechen", and the English "c" still cancels.
answer g "a\n" -lang=German "-dir=$(dest_arg "$work/d3")"
check "words: the German letter cancels" 2 $?
check "words: asked once" 1 "$(grep -cF "Nummer, oder" out.txt)"
answer g "c\n" -lang=German "-dir=$(dest_arg "$work/d3")"
check "words: the English letter cancels" 2 $?
check "words: nothing installed" "no" "$([ -e d3 ] && echo yes || echo no)"

# 4. A Linux player sees the real folder of the script's "C:\" one.
wizard_package r "${header[@]}" 'L:100' 'I:N:C:\Games\Demo' 'Q:welcome:no' 'Q:directx:no' 'F:data\a.txt:a.txt'
answer r ""
check "real folder: cancelled at the end of input" 2 $?
grep -qF "  $GK_MACHINE_ROOT/drive_c/Games/Demo" out.txt; check "real folder: shown" 0 $?
grep -qF 'C:\' out.txt; check "real folder: no Windows path" 1 $?

sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
finish
