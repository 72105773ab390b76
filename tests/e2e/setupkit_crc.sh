#!/usr/bin/env bash
# setupkit crc against known values, unreadable files and usage errors.
# Usage: setupkit_crc.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"

printf 123456789 > check.txt
: > empty.bin
head -c 1000000 /dev/zero | tr '\0' 'x' > big.bin
sk crc check.txt empty.bin >out.txt 2>err.txt; rc=$?; out=$(tr -d '\r' <out.txt)
check "known values" "FC891918  check.txt
00000000  empty.bin" "$out"
check "exit 0" 0 $rc

sk crc missing.bin check.txt >out.txt 2>err.txt; rc=$?; out=$(tr -d '\r' <out.txt)
check "other files still printed" "FC891918  check.txt" "$out"
check "exit 1 on unreadable file" 1 $rc
grep -q "missing.bin" err.txt; check "message names the file" 0 $?

sk crc >/dev/null 2>&1; check "usage error without files" 2 $?
sk crc --bogus check.txt >/dev/null 2>&1; check "usage error on unknown option" 2 $?
sk nosuchcommand >/dev/null 2>&1; check "unknown command" 2 $?
sk crc --help >help.txt 2>&1; check "--help exit 0" 0 $?
grep -q "usage: setupkit crc" help.txt; check "--help text" 0 $?
sk --help >help.txt 2>&1; check "toolkit --help" 0 $?

# A large file agrees with a straightforward bytewise implementation.
python3 - big.bin > want.txt <<'PY'
import sys
t = []
for i in range(256):
    c = i << 24
    for _ in range(8):
        c = ((c << 1) ^ 0x04C11DB7) if c & 0x80000000 else (c << 1)
    t.append(c & 0xFFFFFFFF)
r = 0xFFFFFFFF
data = open(sys.argv[1], 'rb').read()
for b in data:
    r = ((r << 8) & 0xFFFFFFFF) ^ t[(r >> 24) ^ b]
print("%08X  big.bin" % (r ^ 0xFFFFFFFF))
PY
check "1 MB file" "$(cat want.txt)" "$(sk crc big.bin | tr -d '\r')"

finish
