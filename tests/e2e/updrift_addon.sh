#!/usr/bin/env bash
# Updrift installs a hand-made add-on: a signed description and one whole
# file carried as resources of a copy of the program, run silently in the
# game's folder on a private machine. A changed description is refused.
# Usage: updrift_addon.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
UPDRIFT=${GK_UPDRIFT:?the Updrift program}
KEY=${GK_PATCH_TEST_KEY:?the test private key}

export GK_MACHINE_ROOT="$work/machine"
mkdir -p machine game
cat >desc.cpp <<'DESC'
configApp="Software\Vendor\Game";
displayName="Test Game";
version="1.00";
isPatch=0;
name="Maps";
class UpdateRegistry {
  class Installed { registryUser=1; registryPath="Software\Vendor\Game"; registryName="maps"; registryValue="1"; };
};
DESC
sk config binarize desc.cpp VERSION.CFG >/dev/null; check "binarize" 0 $?
openssl dgst -sha1 -sign "$KEY" -out sig.be VERSION.CFG; check "sign" 0 $?
# The signature is kept least significant byte first.
python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' sig.be VERSION.CFG.SIGN
# The modern signature the build's patch program requires, made the same way.
openssl dgst -sha256 -sign "$(dirname "$KEY")/modern-private.pem" -out sig256.be VERSION.CFG; check "modern sign" 0 $?
python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' sig256.be VERSION.CFG.SIGN256
printf 'new map\n' >map.pak

make_patch() {  # OUT DESCRIPTION
  cp "$UPDRIFT" "$1"
  sk res add "$1" VERSION.CFG="$2" VERSION.CFG.SIGN=VERSION.CFG.SIGN VERSION.CFG.SIGN256=VERSION.CFG.SIGN256 'ADD\maps\new.pak'=map.pak >/dev/null
}
make_patch patch VERSION.CFG; check "patch built" 0 $?
# Made without the toolkit: no manifest, so its payload is unsigned.
sk patch verify patch --public-key "$(dirname "$KEY")/public.blob" >verify.txt 2>verr.txt; check "verify: accepted" 0 $?
grep -q "warning: .*the payload is unsigned" verr.txt; check "verify: warns that the payload is unsigned" 0 $?

(cd game && $RUN "$work/patch" -silent -inworkingfolder </dev/null >../out.txt 2>../err.txt); check "exit 0" 0 $?
check "file installed" "new map" "$(cat game/maps/new.pak 2>/dev/null)"
grep -q "addon installed: Maps" out.txt; check "success logged" 0 $?
tr -d "\r" <game/UnInstall.log | grep -qx "F:.*maps.new.pak"; check "uninstall log names the file" 0 $?
check "registry updated" "    maps    REG_SZ    1" "$(sk reg query 'HKCU\Software\Vendor\Game' /v maps | tr -d "\r" | sed -n 3p)"

# One byte of the description changed: the signature no longer matches.
cp VERSION.CFG bad.cfg
printf 'X' | dd of=bad.cfg bs=1 seek=20 conv=notrunc 2>/dev/null
make_patch badpatch bad.cfg
rm -rf game2 && mkdir game2
(cd game2 && $RUN "$work/badpatch" -silent -inworkingfolder </dev/null >../out2.txt 2>../err2.txt); check "tampered: exit 1" 1 $?
grep -q "Patch file is corrupted, error 7/" err2.txt; check "tampered: error 7" 0 $?
check "tampered: nothing installed" "" "$(ls game2)"
finish
