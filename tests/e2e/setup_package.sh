#!/usr/bin/env bash
# What a game maker and a player do: `setupkit package build` makes an
# installer (with the uninstaller among the game files) from a folder of game
# files, Setup installs it silently, and the installed uninstaller removes
# the game, its folders and its entry in the list of installed programs
# again; once with the volumes appended to the program, once with numbered
# volume files beside it. A package with one changed byte fails against the
# CRC list the builder wrote.
# Usage: setup_package.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"
UNINSTALL_PROGRAM=${GK_UNINSTALL:?the uninstall program}

mkdir -p game/data game/maps
head -c 300000 /dev/urandom >game/data/big.pak
printf 'level one\n' >game/maps/level1.map
printf 'read me\n' >game/readme.txt
cat >setup.dat <<DAT
U:D:Uninstall$EXE:GameKitE2E Package:Demo Game
A:Demo
R:Software\\GameKitE2E\\Package
F:readme.txt:readme.txt
F:data\\big.pak:Data\\big.pak
F:maps\\level1.map:Maps\\level1.map
F:Uninstall$EXE:Uninstall$EXE
DAT
crlf setup.dat

# install_and_remove NAME DEST BUILD-OPTIONS...
install_and_remove() {
  local name=$1 dest=$2
  shift 2
  mkdir -p "pkg-$name" run
  sk package build --program "$(dest_arg "$SETUP_PROGRAM")" --script setup.dat --texts Setup.csv \
    --uninstaller "$(dest_arg "$UNINSTALL_PROGRAM")" "$@" game "pkg-$name/Setup$EXE" >/dev/null
  check "$name: package built" 0 $?
  chmod +x "pkg-$name/Setup$EXE"
  run_setup run "$work/pkg-$name/Setup$EXE" -silent "-dir=$(dest_arg "$work/$dest")" "-log=$name.log"
  check "$name: installed" 0 $?
  cmp -s game/data/big.pak "$dest/Data/big.pak"; check "$name: large file" 0 $?
  check "$name: small file" "level one" "$(cat "$dest/Maps/level1.map" 2>/dev/null)"
  check "$name: product key" "$(dest_arg "$work/$dest")" \
    "$(sk reg query 'HKLM\Software\GameKitE2E\Package' /v MAIN | tr -d '\r' | sed -n 's/.*REG_SZ    //p')"

  # The package format carries no execute bits: a Linux player's uninstaller
  # is made runnable by hand.
  [ -n "$RUN" ] || chmod +x "$dest/Uninstall$EXE"
  (cd "$dest" && $RUN "./Uninstall$EXE" -silent "$(dest_arg "$work/$dest/Uninstall.log")" </dev/null >"$work/un.txt" 2>&1)
  check "$name: uninstalled" 0 $?
  check "$name: nothing left but the running uninstaller" "" \
    "$(find "$dest" -type f ! -name "Uninstall$EXE" 2>/dev/null | sort)"
  sk reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Package' >/dev/null 2>&1
  check "$name: uninstall entry removed" 1 $?
}

install_and_remove appended d1
# Each volume holds at least the uninstaller; the game files go to another.
install_and_remove volumes d2 --volume-size $(($(stat -c %s "$UNINSTALL_PROGRAM") + 4096))

# A studio signs the Windows installer last (signtool, or osslsigncode):
# the certificate table goes behind the appended volumes, and Setup finds
# them in front of it. A signed program takes no further resources.
if [ -n "$EXE" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout sign.key -out sign.crt -subj /CN=GameKitE2E -days 2 \
    >/dev/null 2>&1
  mkdir -p pkg-signed
  osslsigncode sign -certs sign.crt -key sign.key -in "pkg-appended/Setup$EXE" -out "pkg-signed/Setup$EXE" \
    >/dev/null 2>&1
  check "signed: osslsigncode signs the package" 0 $?
  osslsigncode verify -CAfile sign.crt "pkg-signed/Setup$EXE" >/dev/null 2>&1
  check "signed: the signature verifies" 0 $?
  run_setup run "$work/pkg-signed/Setup$EXE" -silent "-dir=$(dest_arg "$work/d4")"
  check "signed: installed" 0 $?
  cmp -s game/data/big.pak d4/Data/big.pak; check "signed: large file" 0 $?
  sk package check "pkg-signed/Setup$EXE" >/dev/null 2>&1; check "signed: package check reads its volumes" 0 $?
  cp "pkg-signed/Setup$EXE" resigned.exe
  sk res add resigned.exe EXTRA=game/readme.txt >/dev/null 2>err.txt
  check "signed: adding a resource is refused" 1 $?
  grep -q "sign last" err.txt; check "signed: the message says to sign last" 0 $?
fi

# One changed byte of a game file inside the package: Setup checks every
# file against the CRC list the builder wrote, fails and leaves nothing.
python3 - "pkg-appended/Setup$EXE" game/data/big.pak <<'PY'
import sys
package, original = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
at = package.find(original[1000:1064])
assert at > 0
damaged = bytearray(package)
damaged[at] ^= 1
open(sys.argv[1], "wb").write(damaged)
PY
run_setup run "$work/pkg-appended/Setup$EXE" -silent "-dir=$(dest_arg "$work/d3")"
check "damaged: the installation fails" 3 $?
check "damaged: nothing is left" "" "$(find d3 -type f 2>/dev/null)"
ls pkg-volumes/setup01.bin >/dev/null 2>&1; check "volumes: volume files written" 0 $?

sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
finish
