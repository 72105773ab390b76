#!/usr/bin/env bash
# A game at 1.00 patched to 1.02 by a patch that `setupkit patch build`
# made from the folders of 1.00, 1.01 and 1.02: CRC chains, version steps
# (.upd, .new, .del), removed files, whole files of All\, Tmp\ with a
# command and Add\, registry, shortcut and uninstall log; a patch whose
# deltas xdelta3 made; the same patch again verifies; the
# refusals (running game, required version, newer version, a changed
# description, a declined question) and a damaged file answered on the
# terminal.
# Usage: updrift_patch.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/patch.sh"

# ---- the game's versions
seq 1 4000 >base.txt
for v in 100 101 102; do mkdir -p v$v/data; done
make_exe v100/bin/game.exe 1.00
make_exe v101/bin/game.exe 1.01
make_exe v102/bin/game.exe 1.02
cp base.txt v100/data/a.pak
{ cat base.txt; echo "1.01 levels"; } >v101/data/a.pak
{ echo "1.02 intro"; sed 's/^2000$/two thousand/' base.txt; echo "1.02 levels"; } >v102/data/a.pak
for v in 100 101 102; do printf 'same in every version\n' >v$v/data/same.pak; done
printf 'gzip magic first' | gzip >v100/data/packed.gz
printf 'gzip magic second' | gzip >v102/data/packed.gz
printf 'arrives in 1.01\n' >v101/data/late.pak
printf 'changed in 1.02\n' >v102/data/late.pak
printf 'new in 1.02\n' >v102/data/new.pak
# New names keep the game maker's case.
mkdir -p v102/Expansion
printf 'changes\n' >v102/CHANGELOG-v3.70.md
printf 'expansion maps\n' >v102/Expansion/Maps.pak
printf 'dropped in 1.02\n' | tee v100/data/gone.pak >v101/data/gone.pak
# Files the version steps handle, outside the builder's folders.
mkdir -p steps/data
printf 'step source %.0s' $(seq 1 200) >steps/data/step.pak
printf 'step target %.0s' $(seq 1 200) >step-new.pak
printf 'old text\n' >steps/data/replaced.txt
printf 'replacement text\n' >replaced-new.txt
printf 'to be deleted\n' >steps/data/old.txt

if [ -n "$RUN" ]; then
  command_line="cmd /c copy note.txt $GAME_WIN\\from-tmp.txt"
else
  # A quote inside a config text is written twice.
  command_line="sh -c \"\"cp note.txt '$GAME/from-tmp.txt'\"\""
fi
cat >desc.cpp <<DESC
configApp="$REG_KEY";
displayName="Ridge Runner";
version="1.02";
isPatch=1;
appName="bin\\game.exe";
requiredForPatch="1.00";
class UpdateRegistry {
  class Patched { registryUser=0; registryPath="$REG_KEY"; registryName="Patched"; registryValue="1.02"; };
};
class Shortcuts {
  class Play { source="Ridge Runner $$"; destination="bin\\game.exe"; arguments="-window"; workingDirectory="bin\\"; startMenuGroup=""; description="Play"; };
};
class Commands {
  class Note { commandLine="$command_line"; };
};
DESC

sk delta encode steps/data/step.pak step-new.pak step.upd >/dev/null; check "step delta" 0 $?
printf 'note from Tmp\n' >note.txt
printf 'added file\n' >added.txt
: >empty
# The entries the builder does not make itself, signed with the rest.
entries=(--entry '1.00-1.01\data\step.pak.upd'=step.upd --entry '1.01-1.02\data\replaced.txt.new'=replaced-new.txt
  --entry '1.01-1.02\data\old.txt.del'=empty --entry 'TMP\note.txt'=note.txt --entry 'ADD\extras\added.txt'=added.txt)
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --old 1.01=v101 --new 1.02=v102 \
  --program "$UPDRIFT" "${entries[@]}" "$PATCH" >build.txt 2>&1
rc=$?; check "patch built" 0 $rc; [ $rc -eq 0 ] || cat build.txt
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.01=v101 --old 1.00=v100 --new 1.02=v102 \
  --program "$UPDRIFT" "${entries[@]}" again >/dev/null 2>&1
cmp -s "$PATCH" again; check "the same inputs give the same patch" 0 $?
sk patch verify "$PATCH" --public-key "$KEYDIR/public.blob" >verify.txt 2>verr.txt; check "patch verifies" 0 $?
grep -q "^signature: valid" verify.txt; check "verify: signature" 0 $?
grep -q "^payload: every payload entry matches the signed manifest" verify.txt; check "verify: manifest" 0 $?
check "verify: deltas of a.pak" 2 "$(grep -c '^delta  DATA\\A.PAK  when its CRC is' verify.txt)"
grep -q '^file   DATA\\NEW.PAK  into every patched installation' verify.txt; check "verify: whole file" 0 $?
sk patch verify "$PATCH" --public-key "$KEYDIR/public.blob" --old 1.00=v100 --old 1.01=v101 \
  >verify.txt 2>verr.txt
check "verify against the older versions" 0 $?
lines <verify.txt | grep -q '^decoded [1-9][0-9]* deltas against the older versions given$'; check "verify: every delta decoded" 0 $?
# A studio signs the Windows patch last (signtool, or osslsigncode): what
# follows runs the signed program.
UNSIGNED=$PATCH
if [ -n "$RUN" ]; then
  cp "$PATCH" unsigned.exe
  UNSIGNED=unsigned.exe
  openssl req -x509 -newkey rsa:2048 -nodes -keyout sign.key -out sign.crt -subj /CN=GameKitE2E -days 2 \
    >/dev/null 2>&1
  osslsigncode sign -certs sign.crt -key sign.key -in "$PATCH" -out signed.exe >/dev/null 2>&1
  check "signed: osslsigncode signs the patch" 0 $?
  mv signed.exe "$PATCH"
  osslsigncode verify -CAfile sign.crt "$PATCH" >/dev/null 2>&1; check "signed: the signature verifies" 0 $?
  sk patch verify "$PATCH" --public-key "$KEYDIR/public.blob" >verify.txt 2>verr.txt
  check "signed: the patch still verifies" 0 $?
fi

# ---- installed at 1.00
install_game v100
cp -r steps/. "$GAME"/

# A running game is refused, after nothing changed.
before=$(game_state)
mkfifo game-input
run_game <game-input >/dev/null 2>&1 &
game_pid=$!
exec 7>game-input
sleep 1
run_patch "$PATCH" -silent </dev/null; check "running game: exit 1" 1 $?
grep -q "Couldn't apply patch, because .*game.exe is running." err.txt; check "running game: message" 0 $?
exec 7>&-
wait $game_pid
check "running game: nothing changed" "$before" "$(game_state)"

# The game's entry in the list of installed programs, as Setup made it.
ENTRY="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ridge Runner $$"
sk reg add "$ENTRY" /v InstallLocation /d "$GAME_WIN" /f >/dev/null
sk reg add "$ENTRY" /v DisplayVersion /d 1.00 /f >/dev/null
run_patch "$PATCH" -silent </dev/null; check "patch applied: exit 0" 0 $?
check "uninstall entry: DisplayVersion" "    DisplayVersion    REG_SZ    1.02" \
  "$(sk reg query "$ENTRY" /v DisplayVersion | lines | sed -n 3p)"
grep -qxF "H:${ENTRY#HKLM\\}:DisplayVersion" <(lines <"$GAME/UnInstall.log")
check "uninstall log: the entry's value" 0 $?
sk reg delete "$ENTRY" /f >/dev/null 2>&1
grep -q "Ridge Runner patch 1.02 has been applied successfully." out.txt; check "success logged" 0 $?
for f in bin/game.exe data/a.pak data/same.pak data/packed.gz data/late.pak data/new.pak; do
  cmp -s "v102/$f" "$GAME/$f"; check "1.02 content: $f" 0 $?
done
check "installed version" "1.02" "$(sk res version "$GAME/bin/game.exe" | lines)"
for f in CHANGELOG-v3.70.md Expansion/Maps.pak; do
  cmp -s "v102/$f" "$GAME/$f"; check "new name in its own case: $f" 0 $?
done
if [ -z "$RUN" ]; then
  check "the patched executable keeps its mode" 755 "$(stat -c %a "$GAME/bin/game.exe")"
fi
cmp -s step-new.pak "$GAME/data/step.pak"; check "version step .upd" 0 $?
cmp -s replaced-new.txt "$GAME/data/replaced.txt"; check "version step .new" 0 $?
test ! -e "$GAME/data/old.txt"; check "version step .del" 0 $?
test ! -e "$GAME/data/gone.pak"; check "a file 1.02 no longer has is removed" 0 $?
cmp -s added.txt "$GAME/extras/added.txt"; check "Add\\ file" 0 $?
cmp -s note.txt "$GAME/from-tmp.txt"; check "Tmp\\ file used by the command" 0 $?
check "registry value" "    Patched    REG_SZ    1.02" "$(sk reg query "HKLM\\$REG_KEY" /v Patched | lines | sed -n 3p)"
log=$(lines <"$GAME/UnInstall.log")
grep -qxF "F:$GAME_WIN\\data\\new.pak" <<<"$log"; check "uninstall log: new file" 0 $?
grep -qxF "D:$GAME_WIN\\extras" <<<"$log"; check "uninstall log: new folder" 0 $?
link=$(grep "^F:.*Ridge Runner $$" <<<"$log" | cut -c3-)
if [ -n "$RUN" ]; then
  lnkinfo "$(winepath -u "$link" 2>/dev/null)" 2>/dev/null | lines >lnk.txt
  check "shortcut target" "game.exe" "$(sed -n 's/^\tLocal path\t*: .*\\//p' lnk.txt)"
else
  check "shortcut recorded" "$GAME_WIN\\Ridge Runner $$.lnk" "$link"
  grep -q "^Exec=.*/bin/game.exe\"\? -window$" "$GAME/Ridge Runner $$.desktop"; check "shortcut file" 0 $?
fi
check "no patch.log" "" "$(ls "$GAME"/patch.log 2>/dev/null)"

# ---- the same patch again: the version is verified
run_patch "$PATCH" -silent </dev/null; check "same version: exit 0" 0 $?
grep -q "Verifying Ridge Runner, version 1.02..." out.txt; check "same version: verifying" 0 $?
grep -q "Ridge Runner patch 1.02 has been already applied." out.txt; check "same version: already applied" 0 $?

# A game maker's own key pair with the stock patch program: the patch
# carries the public key, and the program checks against the key in its
# own file.
$BUILD_SK patch keys ownkey >/dev/null 2>&1
$BUILD_SK patch build --description desc.cpp --key ownkey/private.pem --old 1.00=v100 --old 1.01=v101 \
  --new 1.02=v102 --program "$UPDRIFT" "own-$PATCH" >/dev/null 2>&1
check "own key: patch built" 0 $?
run_patch "own-$PATCH" -silent </dev/null; check "own key: the patch runs" 0 $?
grep -q "Ridge Runner patch 1.02 has been already applied." out.txt; check "own key: and verifies the game" 0 $?
sk patch verify "own-$PATCH" >/dev/null 2>&1; check "own key: verify takes the key it carries" 0 $?
cp "own-$PATCH" "swapped-$PATCH"
sk res add "swapped-$PATCH" PATCH.KEY="$KEYDIR/public.blob" >/dev/null
run_patch "swapped-$PATCH" -silent </dev/null; check "another key: exit 1" 1 $?
grep -q "Patch file is corrupted, error 7/" err.txt; check "another key: error 7" 0 $?

# A damaged file: Abort/Retry/Ignore answered on the terminal.
printf 'damaged' >>"$GAME/data/a.pak"
run_patch "$PATCH" -silent < <(printf 'a\n'); check "damaged, abort: exit 1" 1 $?
grep -q "Error found in file data.a.pak" out.txt; check "damaged: message 12" 0 $?
grep -q "\[a\]bort / \[r\]etry / \[i\]gnore" err.txt; check "damaged: asked" 0 $?
grep -q "Error in file 1.02, phase 10." out.txt; check "damaged, abort: phase 10" 0 $?
run_patch "$PATCH" -silent < <(printf 'i\n'); check "damaged, ignore: exit 0" 0 $?
grep -q "has been already applied" out.txt; check "damaged, ignore: goes on" 0 $?

# ---- refusals
before=$(game_state)
sk res version "$GAME/bin/game.exe" 0.90 >/dev/null
run_patch "$PATCH" -silent </dev/null; check "required version: exit 1" 1 $?
grep -q "Game version 1.00 required." err.txt; check "required version: message 19" 0 $?
sk res version "$GAME/bin/game.exe" 1.05 >/dev/null
run_patch "$PATCH" -silent </dev/null; check "newer version: exit 1" 1 $?
grep -q "The version of Ridge Runner (1.05)" err.txt; check "newer version: message 5" 0 $?
sk res version "$GAME/bin/game.exe" 1.01 >/dev/null
before=$(game_state)
run_patch "$PATCH" </dev/null; check "declined: exit 10" 10 $?
grep -q "Do you want to continue?" err.txt; check "declined: asked" 0 $?
check "declined: nothing changed" "$before" "$(game_state)"

sk res extract "$PATCH" VERSION.CFG desc.bin >/dev/null
printf 'X' | dd of=desc.bin bs=1 seek=30 conv=notrunc 2>/dev/null
cp "$UNSIGNED" "bad-$PATCH"  # resources go in before signing
sk res add "bad-$PATCH" VERSION.CFG=desc.bin >/dev/null
run_patch "bad-$PATCH" -silent </dev/null; check "changed description: exit 1" 1 $?
grep -q "Patch file is corrupted, error 7/" err.txt; check "changed description: error 7" 0 $?
sk patch verify "bad-$PATCH" >/dev/null 2>verr.txt; check "verify refuses it" 1 $?
check "nothing changed by refusals" "$before" "$(game_state)"

# ---- plain deltas (--secondary none; zlib sections are the default), as xdelta3 reads them
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.02=v102 --program "$UPDRIFT" \
  --secondary none "plain-$PATCH" >/dev/null 2>&1; check "plain patch built" 0 $?
install_game v100
run_patch "plain-$PATCH" -silent </dev/null; check "plain patch applied: exit 0" 0 $?
for f in bin/game.exe data/a.pak data/late.pak data/new.pak; do
  cmp -s "v102/$f" "$GAME/$f"; check "plain patch: $f" 0 $?
done
XD=$(command -v xdelta3)
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.02=v102 --program "$UPDRIFT" \
  --secondary lzma bad >/dev/null 2>&1; check "--secondary lzma: usage" 2 $?
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.02=v102 --program "$UPDRIFT" \
  --xdelta3 "$XD" --secondary zlib bad >/dev/null 2>&1; check "--secondary zlib with --xdelta3: usage" 2 $?

# ---- deltas made by xdelta3, which the patch then carries to apply them
if [ -n "$RUN" ]; then
  $BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.02=v102 --program "$UPDRIFT" \
    --xdelta3 "$XD" x-patch.exe >/dev/null 2>err.txt; check "a Linux xdelta3 in a Windows patch: refused" 1 $?
  grep -q "cannot run beside the Windows patch program" err.txt; check "refusal says why" 0 $?
else
  $BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --old 1.01=v101 --new 1.02=v102 \
    --program "$UPDRIFT" --xdelta3 "$XD" x-patch >/dev/null 2>&1; check "xdelta3 patch built" 0 $?
  $BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --old 1.01=v101 --new 1.02=v102 \
    --program "$UPDRIFT" --xdelta3 "$XD" x-again >/dev/null 2>&1
  cmp -s x-patch x-again; check "xdelta3 patch: the same bytes again" 0 $?
  sk res list x-patch | grep -q " XDELTA3.EXE$"; check "xdelta3 carried" 0 $?
  install_game v100
  run_patch x-patch -silent </dev/null; check "xdelta3 patch applied: exit 0" 0 $?
  for f in bin/game.exe data/a.pak data/packed.gz data/late.pak data/new.pak; do
    cmp -s "v102/$f" "$GAME/$f"; check "xdelta3 patch: $f" 0 $?
  done
fi
finish
