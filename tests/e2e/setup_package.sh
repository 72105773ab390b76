#!/usr/bin/env bash
# What a game maker and a player do: `setupkit package build` makes an
# installer (with the uninstaller among the game files) from a folder of game
# files, Setup installs it silently, and the installed uninstaller removes
# the game, its folders and its entry in the list of installed programs
# again; once with the volumes appended to the program, once with numbered
# volume files beside it. The game's empty folders are installed and
# removed again, and the entry shows the version and publisher the build
# was given. A package with one changed byte fails against the
# CRC list the builder wrote, and a volume file whose game file was replaced
# by one of the same CRC-32 against the SHA-256 list.
# Usage: setup_package.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/setup.sh"
UNINSTALL_PROGRAM=${GK_UNINSTALL:?the uninstall program}

mkdir -p game/data game/maps/custom/empty
head -c 300000 /dev/urandom >game/data/big.pak
printf 'level one\n' >game/maps/level1.map
printf 'read me\n' >game/readme.txt
cat >setup.dat <<DAT
U:D:Uninstall$EXE:GameKitE2E Package:Demo Game
A:Demo
R:Software\\GameKitE2E\\Package
F:readme.txt:readme.txt
F:data\\big.pak:Data\\big.pak
D:maps\\:Maps\\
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
  [ -d "$dest/Maps/custom/empty" ]; check "$name: the game's empty folder" 0 $?
  local entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Package'
  check "$name: DisplayVersion" "$want_version" \
    "$(sk reg query "$entry" /v DisplayVersion 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ    //p')"
  check "$name: Publisher" "$want_publisher" \
    "$(sk reg query "$entry" /v Publisher 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ    //p')"
  check "$name: product key" "$(dest_arg "$work/$dest")" \
    "$(sk reg query 'HKLM\Software\GameKitE2E\Package' /v MAIN | tr -d '\r' | sed -n 's/.*REG_SZ    //p')"

  # The package format carries no execute bits: a Linux player's uninstaller
  # is made runnable by hand.
  [ -n "$RUN" ] || chmod +x "$dest/Uninstall$EXE"
  (cd "$dest" && $RUN "./Uninstall$EXE" -silent "$(dest_arg "$work/$dest/Uninstall.log")" </dev/null >"$work/un.txt" 2>&1)
  check "$name: uninstalled" 0 $?
  check "$name: nothing left but the running uninstaller" "" \
    "$(find "$dest" -type f ! -name "Uninstall$EXE" 2>/dev/null | sort)"
  check "$name: the game's folders removed" "" "$(find "$dest" -mindepth 1 -type d 2>/dev/null)"
  sk reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GameKitE2E Package' >/dev/null 2>&1
  check "$name: uninstall entry removed" 1 $?
}

want_version=1.00 want_publisher="Demo Games"
install_and_remove appended d1 --version 1.00 --publisher "Demo Games"
# Each volume holds at least the uninstaller; the game files go to another.
# Built without them, the entry has neither value.
want_version= want_publisher=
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

# A volume file beside the program whose copy of a game file is replaced by
# other bytes of the same size and the same CRC-32 (a CRC is easily forged):
# the SHA-256 list inside the installer data catches it, the installation
# fails and leaves nothing.
python3 - game/data/big.pak forged.pak pkg-volumes/setup*.bin <<'PY'
import sys
original = open(sys.argv[1], "rb").read()
n = len(original)
table = []
for i in range(256):
    r = i << 24
    for _ in range(8):
        r = ((r << 1) ^ 0x04C11DB7 if r & 0x80000000 else r << 1) & 0xFFFFFFFF
    table.append(r)
def linear(tail):  # the CRC's linear part over bytes that end the file
    r = 0
    for b in tail:
        r = ((r << 8) & 0xFFFFFFFF) ^ table[((r >> 24) ^ b) & 0xFF]
    return r
# Other bytes at n-100..n-36; the last four bytes then restore the CRC.
evil = b"#!/bin/sh\necho this is not the game file\n".ljust(64, b"#")
change = bytes(a ^ b for a, b in zip(original[n - 100:n - 36], evil))
want = linear(change + bytes(36))
columns = [linear((1 << j).to_bytes(4, "big")) for j in range(32)]
# Gaussian elimination over GF(2): which bits of the last four bytes give `want`.
rows = [(columns[j], 1 << j) for j in range(32)]
basis = {}
for value, combo in rows:
    for bit in range(31, -1, -1):
        if not value >> bit & 1:
            continue
        if bit in basis:
            value ^= basis[bit][0]
            combo ^= basis[bit][1]
        else:
            basis[bit] = (value, combo)
            break
mask, rest = 0, want
for bit in range(31, -1, -1):
    if rest >> bit & 1:
        rest ^= basis[bit][0]
        mask ^= basis[bit][1]
assert rest == 0
forged = bytearray(original)
forged[n - 100:n - 36] = evil
forged[n - 4:] = bytes(a ^ b for a, b in zip(original[n - 4:], mask.to_bytes(4, "big")))
open(sys.argv[2], "wb").write(forged)
for volume in sys.argv[3:]:
    data = open(volume, "rb").read()
    at = data.find(original[1000:1064])
    if at >= 1000 and data[at - 1000:at - 1000 + n] == original:
        open(volume, "wb").write(data[:at - 1000] + bytes(forged) + data[at - 1000 + n:])
        break
else:
    sys.exit("big.pak is in no volume file")
PY
check "forged: a volume file changed" 0 $?
crc_of() { sk crc "$1" | tr -d '\r' | cut -d' ' -f1; }
real_crc=$(crc_of game/data/big.pak)
check "forged: a CRC-32 read" 1 "$([[ $real_crc =~ ^[0-9A-F]{8}$ ]] && echo 1 || echo "$real_crc")"
check "forged: the same CRC-32" "$real_crc" "$(crc_of forged.pak)"
cmp -s game/data/big.pak forged.pak; check "forged: other bytes" 1 $?
run_setup run "$work/pkg-volumes/Setup$EXE" -silent "-dir=$(dest_arg "$work/d5")"
check "forged: the installation fails" 3 $?
grep -q "big.pak is damaged" out.txt; check "forged: the damaged-file message" 0 $?
check "forged: nothing is left" "" "$(find d5 -type f 2>/dev/null)"

sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
finish
