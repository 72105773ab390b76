#!/usr/bin/env bash
# Seeds of the registry store fuzzers: store files as the store writes them
# (escaped names, every value type, write times) and hives as records.
#   fuzz/make-seeds-reg.sh OUTDIR   (gives OUTDIR/reg_store, OUTDIR/reg_roundtrip)
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out/reg_store" "$out/reg_roundtrip"
head='Windows Registry Editor Version 5.00\n'
end='\n; end of hive\n'
printf "$head"'\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Game]\n;time=18f15dea1574f4dd\n@="default"\n"Path"="C:\\\\Games\\\\\\"Demo\\""\n"Count"=dword:0000002a\n"Bin"=hex:01,ab,ff\n"Exp"=hex(2):25,54,25,00\n"Multi"=hex(7):61,00,62,00,00\n"Odd"=hex(12345678):0a\n'"$end" >"$out/reg_store/values.reg"
printf "$head"'\n[HKEY_LOCAL_MACHINE\\Software\\a%%0ab%%25] ;escaped\n"a\\nb\\r\\t\\0\\x1f"=hex(1):61,00,62,0a,00\n\n[HKEY_LOCAL_MACHINE\\Software\\x] ;escaped]\n"v"=hex:01,02,\\\n  03\n'"$end" >"$out/reg_store/escaped.reg"
printf '\xef\xbb\xbf'"$head"'\r\n[HKEY_CURRENT_USER\\A]\r\n"x"=hex:01,02,\\\r\n  03,04\r\n; a comment\r\n\r\n; end of hive\r\n' >"$out/reg_store/crlf.reg"
printf "$head"'\n[HKEY_LOCAL_MACHINE\\Software\\Cut]\n"v"="x"\n' >"$out/reg_store/cut.reg"
# Records: path, name, type, data (one length byte before each text).
printf '\x0dSoftware\\a\nb\x03a\nb\x01\x011' >"$out/reg_roundtrip/newline"
printf '\x0cSoftware\\nul\x04n\x00\x0a\x01\x01\x05a\x00b\x00\x00' >"$out/reg_roundtrip/zeros"
printf '\x0bSoftware\\%%0\x02@\x22\xff\x12\x34\x56\x78\x02\x0d\x0a\x04Soft\x00\x07\x03abc' >"$out/reg_roundtrip/types"
printf '\x10Software\\x] ;esc\x01"\x04\x04\x01\x02\x03\x04\x01A\x01\\\x02\x00' >"$out/reg_roundtrip/marks"
