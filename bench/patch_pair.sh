# Shared by the patch benchmarks (source it; SK, UPDRIFT and KEYDIR set):
#
#   make_patch_pair APPNAME
#
# builds, in the current folder, "patch" from old/ (1.00) to new/ (1.02)
# with `setupkit patch build` (its description carries the payload
# manifest), and "unchecked": the same patch with the description as given,
# signed again with the same keys, so that the program checks no manifest.
# old/bin/APPNAME and new/bin/APPNAME are written as the game's program.
make_patch_pair() {
  local app=$1
  mkdir -p old/bin new/bin
  cp /bin/cat "old/bin/$app" && "$SK" res version "old/bin/$app" 1.00 >/dev/null
  cp /bin/cat "new/bin/$app" && "$SK" res version "new/bin/$app" 1.02 >/dev/null
  printf 'configApp="Software\\Bench";displayName="Bench";version="1.02";isPatch=1;appName="bin\\%s";' "$app" >desc.cpp
  "$SK" patch build -q --description desc.cpp --key "$KEYDIR/private.pem" --old 1.00=old --new 1.02=new \
    --program "$UPDRIFT" patch
  "$SK" config binarize desc.cpp plain.cfg >/dev/null
  openssl dgst -sha1 -sign "$KEYDIR/private.pem" -out sig.be plain.cfg
  openssl dgst -sha256 -sign "$KEYDIR/modern-private.pem" -out sig256.be plain.cfg
  python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' sig.be plain.sig
  python3 -c 'import sys; open(sys.argv[2],"wb").write(open(sys.argv[1],"rb").read()[::-1])' sig256.be plain.sig256
  cp patch unchecked
  "$SK" res add unchecked VERSION.CFG=plain.cfg VERSION.CFG.SIGN=plain.sig VERSION.CFG.SIGN256=plain.sig256 >/dev/null
}
