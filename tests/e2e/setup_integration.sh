#!/usr/bin/env bash
# What Setup registers, seen from outside: the product key, the entry in
# the list of installed programs, registry values, file types and a
# Start-menu shortcut (read back with the registry tool and, on Windows,
# with lnkinfo), the OpenAL and DirectX installers (stand-ins on Windows;
# on Linux DirectX is absent) with their messages and the exit code 4 of a
# restart answered No; the uninstaller removes it all, and a run that fails
# after the registry step or is cancelled leaves nothing behind, not even
# in a key that existed before; an association that was there before the
# installation took it over is back after the uninstaller and the rollback.
# Usage: setup_integration.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"
UNINSTALL=${GK_UNINSTALL:?the Uninstall program}

has_key() { sk reg query "$1" >/dev/null 2>&1 && echo yes || echo no; }
text() { sk reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
shortcut() {  # the Start-menu shortcut's file, if there is one
  if [ -n "$RUN" ]; then
    find "${WINEPREFIX:-$HOME/.wine}/drive_c" -path '*GameKitE2E Integration*' -name 'Demo Game.lnk' 2>/dev/null
  else
    find machine "${XDG_DATA_HOME:-/nonexistent}" -path '*GameKitE2E Integration*' -name 'Demo Game.desktop' 2>/dev/null
  fi
}
clean_registry() {
  for k in 'HKLM\Software\GameKitE2E' 'HKCU\Software\GameKitE2E' 'HKCR\.gkint' 'HKCR\GameKitE2E.Int' \
           'HKCR\.gkints' 'HKCR\GameKitE2E.IntSave' 'HKCR\.gkold' 'HKCR\GameKitE2E.Old' \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Integration'; do
    sk reg delete "$k" /f >/dev/null 2>&1
  done
}
# Another program's association, which the installation takes over.
earlier_association() {
  sk reg add 'HKCR\.gkold' /ve /d GameKitE2E.Old /f >/dev/null
  sk reg add 'HKCR\.gkold\ShellNew' /v NullFile /d '' /f >/dev/null
  sk reg add 'HKCR\GameKitE2E.Old\shell\open\command' /ve /d 'old.exe "%1"' /f >/dev/null
}
check_earlier_association() {
  check "$1: the earlier association" GameKitE2E.Old "$(text 'HKCR\.gkold' '')"
  check "$1: its subkey" yes "$(has_key 'HKCR\.gkold\ShellNew')"
  check "$1: its command" 'old.exe "%1"' "$(text 'HKCR\GameKitE2E.Old\shell\open\command' '')"
  if [ -n "$RUN" ]; then
    check "$1: wine reg: the earlier association" GameKitE2E.Old \
      "$(wine reg query 'HKCR\.gkold' /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')"
  fi
}
ENTRY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Integration'
# Everything the installation registers is gone.
check_nothing_left() {
  check "$1: product key" no "$(has_key 'HKLM\Software\GameKitE2E\Integration')"
  check "$1: installed-programs entry" no "$(has_key "$ENTRY")"
  check "$1: user value" "" "$(text 'HKCU\Software\GameKitE2E\Integration' Path)"
  check "$1: file types" "no no no no" \
    "$(has_key 'HKCR\.gkint') $(has_key 'HKCR\GameKitE2E.Int') $(has_key 'HKCR\.gkints') $(has_key 'HKCR\GameKitE2E.IntSave')"
  check_earlier_association "$1"
  check "$1: shortcut" "" "$(shortcut)"
}

cat >>Setup.csv <<'CSV'
SETUP_STR_OPEN_AL_REBOOT,"OpenAL asks for a restart."
SETUP_STR_OPEN_AL_ERROR_PATH,"No OpenAL installer."
SETUP_STR_RESULT_DIRECTX_ERROR,"DirectX could not be installed."
SETUP_STR_RESULT_RESTART,"Restart now?"
CSV
mkdir -p src/data src/DirectX
printf 'game\n' >src/data/game.exe
script() {
  {
    printf '%s\r\n' 'R:Software\GameKitE2E\Integration' 'L:100' \
      'U:D:Uninstall.exe:GameKitE2E Integration:Integration Demo' 'A:Demo' 'G:GameKitE2E Integration' \
      'F:data\game.exe:game.exe' 'S:Demo Game:game.exe' 'Q:directx:silent' \
      'Q:registry:Path:string:hkcu:Software\GameKitE2E\Integration:%(INSTALL_PATH)' \
      'Q:registry:Level:string:hklm:Software\GameKitE2E\Values:high' \
      'Q:filetype:.gkint:GameKitE2E.Int:game.exe:0' 'Q:filetype:.gkold:GameKitE2E.Int:game.exe:0' 'Q:filetypeex:.gkints:GameKitE2E.IntSave:game.exe:1:Demo:2' \
      'Q:firewall:Demo Game:game.exe'
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >src/setup.dat
}
cp "$SETUP_PROGRAM" "src/Setup$EXE"
sk res add "src/Setup$EXE" SETUP.CSV=Setup.csv >/dev/null
export GK_FAKE_LOG=$(dest_arg "$work/fake.log")
if [ -n "$RUN" ]; then
  cp "${GK_FAKE_OPENAL:?the OpenAL stand-in}" src/OpenALwEAX.exe
  cp "${GK_FAKE_DSETUP:?the DirectX stand-in}" src/DirectX/dsetup.dll
else
  printf '#!/bin/sh\necho "OpenAL $*" >>"$GK_FAKE_LOG"\nexit ${GK_FAKE_OPENAL_EXIT:-0}\n' >src/OpenALwEAX.exe
  chmod +x src/OpenALwEAX.exe
fi
clean_registry
earlier_association

# 1. An installation: OpenAL asks for a restart (a message only); DirectX
#    asks for one too on Windows (exit 4 once the question is answered No)
#    and is missing on Linux (its message, then success).
script
export GK_FAKE_OPENAL_EXIT=1 GK_FAKE_DX_SETUP=1
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$work/d1")" "-log=$(dest_arg "$work/run.log")"
status=$?
grep -q "OpenAL asks for a restart." out.txt; check "OpenAL message" 0 $?
grep -q "^OpenAL /s /r" fake.log; check "OpenAL run with /s /r" 0 $?
if [ -n "$RUN" ]; then
  check "restart needed: exit 4" 4 $status
  grep -q "Restart now?" out.txt; check "restart question" 0 $?
  check "DirectX setup called" "DirectXSetupA $(dest_arg "$work/src/")DirectX 0x00010018" "$(grep '^DirectXSetupA' fake.log)"
else
  check "no DirectX here: exit 0" 0 $status
  grep -q "DirectX could not be installed." out.txt; check "DirectX message" 0 $?
fi
D1=$(dest_arg "$work/d1")
check "product key" "$D1" "$(text 'HKLM\Software\GameKitE2E\Integration' MAIN)"
check "uninstall entry" "$D1\\Uninstall.exe" "$(text "$ENTRY" UninstallString)"
check "user value" "$D1" "$(text 'HKCU\Software\GameKitE2E\Integration' Path)"
check "machine value" "high" "$(text 'HKLM\Software\GameKitE2E\Values' Level)"
check "file type" "\"$D1\\game.exe\" \"%1\"" "$(text 'HKCR\GameKitE2E.Int\shell\open\command' '')"
check "shared file type" "$D1\\game.exe" "$(text 'HKCR\.gkints\AppsTable\Demo' '')"
check "file type over an earlier one" GameKitE2E.Int "$(text 'HKCR\.gkold' '')"
link=$(shortcut)
check "one shortcut" 1 "$(printf '%s' "$link" | grep -c .)"
if [ -n "$RUN" ]; then
  check "wine reg: product key" "$D1" \
    "$(wine reg query 'HKLM\Software\GameKitE2E\Integration' /v MAIN 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')"
  lnkinfo "$link" 2>/dev/null | tr -d '\r' >lnk.txt
  check "lnkinfo: target" "game.exe" "$(sed -n 's/^\tLocal path\t*: .*\\//p' lnk.txt)"
  check "lnkinfo: description" "Demo Game" "$(sed -n 's/^\tDescription\t*: //p' lnk.txt)"
else
  grep -q "^Exec=.*d1/game.exe" "$link"; check "shortcut target" 0 $?
  grep -q "Windows Firewall not available" run.log; check "firewall not available" 0 $?
fi
tr -d '\r' <d1/Uninstall.log >log.txt
for r in 'K:Software\GameKitE2E\Integration' 'K:Software\GameKitE2E\Values' 'U:Software\GameKitE2E\Integration:Path' \
         'C:.gkint' 'A:.gkints:Demo' 'V:.gkold:REG_SZ:GameKitE2E.Old'; do
  grep -qxF "$r" log.txt; check "log: $r" 0 $?
done
grep -q '^F:.*Demo Game\.\(lnk\|desktop\)$' log.txt; check "log: shortcut" 0 $?
grep -qx 'C:.gkold' log.txt; check "log: the earlier extension is not for removal" 1 $?
# Wine answers the firewall calls: the exception is made and recorded.
grep -q '^W:.*game.exe$' log.txt && fw=yes || fw=no
check "firewall exception recorded" "$([ -n "$RUN" ] && echo yes || echo no)" $fw

# 2. The uninstaller takes it all away.
cp "$UNINSTALL" "d1/Uninstall$EXE"
(cd d1 && $RUN "$work/d1/Uninstall$EXE" -silent </dev/null >"$work/out.txt" 2>&1); check "uninstall: exit 0" 0 $?
check_nothing_left "uninstalled"
check "uninstalled: machine value" no "$(has_key 'HKLM\Software\GameKitE2E\Values')"

# 3. A run that fails after the registry step (Game Explorer without its
#    helper library): everything goes, and a key that was there keeps its
#    own value.
clean_registry
sk reg add 'HKLM\Software\GameKitE2E\Values' /v Other /d stays /f >/dev/null
earlier_association
unset GK_FAKE_OPENAL_EXIT GK_FAKE_DX_SETUP
script 'Q:gameexplorer:game.gdf'
run_setup src "$work/src/Setup$EXE" -silent "-dir=$(dest_arg "$work/d3")" "-log=$(dest_arg "$work/run3.log")"
check "late failure: exit 3" 3 $?
if [ -n "$RUN" ]; then
  grep -q "game.exe is no longer in the firewall" run3.log; check "late failure: firewall exception removed" 0 $?
fi
check_nothing_left "late failure"
check "late failure: the earlier value stays" stays "$(text 'HKLM\Software\GameKitE2E\Values' Other)"
check "late failure: ours goes" "" "$(text 'HKLM\Software\GameKitE2E\Values' Level)"
check "late failure: no files" no "$([ -e d3/game.exe ] && echo yes || echo no)"

# 4. A cancelled run (the wizard's question gets no answer) leaves nothing.
clean_registry
earlier_association
script
run_setup src "$work/src/Setup$EXE" "-dir=$(dest_arg "$work/d4")"; check "cancelled: exit 2" 2 $?
check_nothing_left "cancelled"

clean_registry
finish
