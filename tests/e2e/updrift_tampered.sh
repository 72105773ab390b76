#!/usr/bin/env bash
# A genuine signed patch changed after it was built, one way per row: each
# is refused before anything is written (game folder and registry as they
# were), with the error of a payload that does not match the manifest the
# description signs (8), of the signature when the manifest itself was
# edited (7), of a missing modern signature (9) or of one that does not
# match (17), and `patch verify` refuses it too. The genuine patch applies.
# Usage: updrift_tampered.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/patch.sh"

mkdir -p v100/data v101/data
make_exe v100/bin/game.exe 1.00
make_exe v101/bin/game.exe 1.01
seq 1 3000 >v100/data/a.pak
{ seq 1 3000; echo "1.01 levels"; } >v101/data/a.pak
printf 'old b\n' >v100/data/b.pak
printf 'new b\n' >v101/data/b.pak
printf 'new in 1.01\n' >v101/data/new.pak
cat >desc.cpp <<DESC
configApp="$REG_KEY";
displayName="Ridge Runner";
version="1.01";
isPatch=1;
appName="bin\\game.exe";
class FileAssociations {
  class Save { extension=".rrsave"; exeName="bin\\game.exe"; registryClass="RidgeRunner$$.Save"; iconNumber="0"; productName="Ridge Runner"; fileVersion=1; };
};
DESC
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.01=v101 --program "$UPDRIFT" \
  "$PATCH" >build.txt 2>&1
rc=$?; check "patch built" 0 $rc; [ $rc -eq 0 ] || cat build.txt
sk patch verify "$PATCH" --public-key "$KEYDIR/public.blob" >verify.txt 2>&1; check "genuine: verifies" 0 $?
grep -q "^payload: every payload entry matches the signed manifest" verify.txt; check "genuine: manifest checked" 0 $?

printf '#!/bin/sh\necho owned\n' >evil.txt
printf 'data\\a.pak 12345678\nbin\\game.exe 12345678\n' >fake.crc
sk res extract "$PATCH" 'DFF\data\b.pak.!'"$(sk crc v100/data/b.pak | lines | cut -c1-8 | tr a-f A-F)" b.delta >/dev/null
check "a delta of another file to swap in" 0 $?
a_delta=$(sk res list "$PATCH" | lines | grep -o 'DFF\\DATA\\A\.PAK\.![0-9A-F]*' | head -1)
sk res extract "$PATCH" VERSION.CFG desc.bin >/dev/null
# One hexadecimal digit of the manifest's first digest, changed.
python3 - desc.bin <<'PY'
import sys, re
data = bytearray(open(sys.argv[1], 'rb').read())
m = re.search(rb'e0\x00([0-9a-f]{64}) ', bytes(data))
at = m.start(1)
data[at] = ord('0') if data[at] != ord('0') else ord('1')
open(sys.argv[1], 'wb').write(bytes(data))
PY

# The genuine description signed by a modern key of someone else.
sk res extract "$PATCH" VERSION.CFG genuine.cfg >/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out other.pem 2>/dev/null
openssl dgst -sha256 -sign other.pem -out other.be genuine.cfg; check "another modern key signs" 0 $?
python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' other.be other.sig

# name | how the copy is changed | the error expected
tamper() {  # CASE
  cp "$PATCH" "bad-$PATCH"
  case $1 in
    replaced) sk res add "bad-$PATCH" 'ALL\data\new.pak'=evil.txt ;;
    added) sk res add "bad-$PATCH" 'ALL\bin\evil.exe'=evil.txt ;;
    removed) sk res remove "bad-$PATCH" 'ALL\data\new.pak' ;;
    swapped) sk res add "bad-$PATCH" "$a_delta"=b.delta ;;
    crc-list) sk res add "bad-$PATCH" 'CRC\1.01\CRC.CRC'=fake.crc ;;
    manifest) sk res add "bad-$PATCH" VERSION.CFG=desc.bin ;;
    modern-removed) sk res remove "bad-$PATCH" VERSION.CFG.SIGN256 ;;
    modern-other-key) sk res add "bad-$PATCH" VERSION.CFG.SIGN256=other.sig ;;
  esac
}
install_game v100
before=$(game_state)
registry() { sk reg query "HKLM\\$REG_KEY" /s 2>&1 | lines; sk reg query "HKCR\\.rrsave" /s 2>&1 | lines; }
reg_before=$(registry)
for row in "replaced|error 8." "added|error 8." "removed|error 8." "swapped|error 8." "crc-list|error 8." \
  "manifest|error 7/" "modern-removed|error 9." "modern-other-key|error 17/"; do
  name=${row%%|*}
  expected=${row#*|}
  tamper "$name" >/dev/null; check "$name: changed" 0 $?
  run_patch "bad-$PATCH" -silent </dev/null; check "$name: exit 1" 1 $?
  grep -q "Patch file is corrupted, $expected" err.txt; check "$name: Patch file is corrupted, $expected" 0 $?
  check "$name: nothing written" "$before" "$(game_state)"
  check "$name: registry untouched" "$reg_before" "$(registry)"
  sk patch verify "bad-$PATCH" --public-key "$KEYDIR/public.blob" >/dev/null 2>verr.txt
  check "$name: verify refuses it" 1 $?
done

run_patch "$PATCH" -silent </dev/null; check "genuine: exit 0" 0 $?
cmp -s v101/data/a.pak "$GAME/data/a.pak"; check "genuine: data/a.pak" 0 $?
cmp -s v101/data/new.pak "$GAME/data/new.pak"; check "genuine: data/new.pak" 0 $?
[ "$(registry)" != "$reg_before" ]; check "genuine: the registry probe sees the file type" 0 $?
finish
