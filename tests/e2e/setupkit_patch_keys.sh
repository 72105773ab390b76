#!/usr/bin/env bash
# setupkit patch keys: two key pairs (RSA-1024 and the modern RSA-3072)
# openssl reads, whose blobs carry the same moduli, and an existing key is
# never overwritten.
# Usage: setupkit_patch_keys.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"

if [ -n "$RUN" ]; then
  # The Windows toolkit is built without OpenSSL and says so.
  sk patch keys keys >out.txt 2>err.txt; check "no signer: exit 1" 1 $?
  grep -q "OpenSSL" err.txt; check "no signer: says why" 0 $?
  finish
  exit
fi

sk patch keys out/keys >out.txt 2>err.txt; check "exit 0" 0 $?
check "blob size" 148 "$(stat -c %s out/keys/public.blob)"
check "private key: owner only" 600 "$(stat -c %a out/keys/private.pem)"
openssl rsa -in out/keys/private.pem -noout -check >/dev/null 2>&1; check "openssl reads the key" 0 $?
bits=$(openssl rsa -in out/keys/private.pem -noout -text 2>/dev/null | head -1)
check "RSA-1024" "Private-Key: (1024 bit, 2 primes)" "$bits"
want=$(openssl rsa -in out/keys/private.pem -noout -modulus | cut -d= -f2)
got=$(python3 -c 'import sys; b=open(sys.argv[1],"rb").read(); print(b[20:][::-1].hex().upper())' out/keys/public.blob)
check "blob modulus" "$want" "$got"
check "blob header" "0602000000240000525341310004000001000100" "$(head -c 20 out/keys/public.blob | xxd -p)"
# The modern pair beside it: RSA-3072, a 404-byte blob of the same form.
check "modern blob size" 404 "$(stat -c %s out/keys/modern-public.blob)"
check "modern private key: owner only" 600 "$(stat -c %a out/keys/modern-private.pem)"
bits=$(openssl rsa -in out/keys/modern-private.pem -noout -text 2>/dev/null | head -1)
check "RSA-3072" "Private-Key: (3072 bit, 2 primes)" "$bits"
want=$(openssl rsa -in out/keys/modern-private.pem -noout -modulus | cut -d= -f2)
got=$(python3 -c 'import sys; b=open(sys.argv[1],"rb").read(); print(b[20:][::-1].hex().upper())' out/keys/modern-public.blob)
check "modern blob modulus" "$want" "$got"
check "modern blob header" "060200000024000052534131000c000001000100" "$(head -c 20 out/keys/modern-public.blob | xxd -p)"

before=$(md5sum < out/keys/private.pem)
sk patch keys out/keys >out.txt 2>err.txt; check "existing key: exit 1" 1 $?
check "existing key kept" "$before" "$(md5sum < out/keys/private.pem)"
sk patch keys >/dev/null 2>&1; check "usage error without folder" 2 $?
finish
