#!/usr/bin/env bash
# setupkit reg against the registry of the build's system: the machine store
# of GK_MACHINE_ROOT natively, Wine's registry for the Windows build (read
# back with Wine's own reg and imported with its regedit).
# Usage: setupkit_reg.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
export GK_MACHINE_ROOT="$work/machine"
norm() { tr -d '\r'; }
# Value lines in a fixed order: Windows lists values as they were set, Wine sorted.
byname() {
  norm | python3 -c '
import sys
out, run = [], []
for line in sys.stdin.read().split("\n"):
    if line.startswith(("    ", "\"", "@")):
        run.append(line)
        continue
    out += sorted(run) + [line]
    run = []
print("\n".join(out + sorted(run)), end="")'
}
K='HKCU\Software\GameKitE2E\Reg'$$
L='HKEY_CURRENT_USER\Software\GameKitE2E\Reg'$$

sk reg add "$K" /v Path /d 'C:\Games\Demo "quoted"' /f >out.txt; check "add exit 0" 0 $?
check "add message" "The operation completed successfully." "$(norm <out.txt)"
sk reg add "$K" /v Count /t REG_DWORD /d 42 /f >/dev/null
sk reg add "$K" /ve /d 'default text' /f >/dev/null
sk reg add "$K" /v Bin /t reg_binary /d 01aBff /f >/dev/null
sk reg add "$K" /v Multi /t REG_MULTI_SZ /d 'a\0b c' /f >/dev/null
sk reg add "$K" /v Exp /t REG_EXPAND_SZ /d '%TEMP%\x' /f >/dev/null
sk reg add "$K\Sub" /v X /d y /f >/dev/null
sk reg add "$K\Empty" /f >/dev/null; check "add a key alone" 0 $?

check "query layout" "
$L
    (Default)    REG_SZ    default text
    Bin    REG_BINARY    01ABFF
    Count    REG_DWORD    0x2a
    Exp    REG_EXPAND_SZ    %TEMP%\\x
    Multi    REG_MULTI_SZ    a\\0b c
    Path    REG_SZ    C:\\Games\\Demo \"quoted\"

$L\\Empty
$L\\Sub" "$(sk reg query "$K" | byname)"
check "query one value, names ignore case" "    count    REG_DWORD    0x2a" "$(sk reg query "${K^^}" /v count | norm | sed -n 3p)"
check "query the default value" "    (Default)    REG_SZ    default text" "$(sk reg query "$K" /ve | norm | sed -n 3p)"
check "query /s" "$L\\Empty

$L\\Sub
    X    REG_SZ    y" "$(sk reg query "$K" /s | norm | tail -5)"
check "query /s /v" "End of search: 1 match(es) found." "$(sk reg query "$K" /v X /s | norm | tail -1)"

sk reg query "$K\Missing" >out.txt 2>err.txt; check "missing key exit 1" 1 $?
grep -q "unable to find the specified registry key" err.txt; check "missing key message" 0 $?
sk reg add "$K" /v N /t REG_DWORD /d nonsense /f >/dev/null 2>&1; check "bad dword data exit 1" 1 $?
sk reg query >/dev/null 2>&1; check "usage: no key" 2 $?
sk reg query "$K" /bogus >/dev/null 2>&1; check "usage: unknown option" 2 $?
sk reg query 'HKXX\Software' >/dev/null 2>&1; check "usage: bad root" 2 $?
echo no | sk reg add "$K" /v Count /t REG_DWORD /d 7 >/dev/null 2>&1; check "no overwrite when not confirmed" 1 $?
check "value kept" "    Count    REG_DWORD    0x2a" "$(sk reg query "$K" /v Count | norm | sed -n 3p)"

if [ "$RUN" = wine ]; then
  # Wine's own reg reads what setupkit wrote.
  check "wine reg reads text" "    Path    REG_SZ    C:\\Games\\Demo \"quoted\"" "$(wine reg query "$K" /v Path | norm | sed -n 3p)"
  check "wine reg reads dword" "    Count    REG_DWORD    0x2a" "$(wine reg query "$K" /v Count | norm | sed -n 3p)"
  wine reg add "$K" /v FromWine /d hello /f >/dev/null 2>&1
  check "setupkit reads what wine reg wrote" "    FromWine    REG_SZ    hello" "$(sk reg query "$K" /v FromWine | norm | sed -n 3p)"
  wine reg delete "$K" /v FromWine /f >/dev/null 2>&1
fi

sk reg export "$K" exported.reg >/dev/null; check "export exit 0" 0 $?
check "export file" "Windows Registry Editor Version 5.00

[$L]
\"Bin\"=hex:01,ab,ff
\"Count\"=dword:0000002a
\"Exp\"=hex(2):25,54,45,4d,50,25,5c,78,00
\"Multi\"=hex(7):61,00,62,20,63,00,00
\"Path\"=\"C:\\\\Games\\\\Demo \\\"quoted\\\"\"
@=\"default text\"

[$L\\Empty]

[$L\\Sub]
\"X\"=\"y\"" "$(byname <exported.reg)"

if [ "$RUN" = wine ]; then
  # The store's own comment lines (write times, end line) do not disturb regedit.
  sk reg delete "$K" /f >/dev/null
  sed -e "s/^\\[$L\\]\$/&\\n;time=18f15dea1574f4dd/" exported.reg > import.reg
  printf '\n; end of hive\n' >> import.reg
  wine regedit /S import.reg >/dev/null 2>&1
  check "regedit imports the format" "    Count    REG_DWORD    0x2a" "$(sk reg query "$K" /v Count | norm | sed -n 3p)"
  check "regedit imports multi texts" "    Multi    REG_MULTI_SZ    a\\0b c" "$(sk reg query "$K" /v Multi | norm | sed -n 3p)"
else
  store="$GK_MACHINE_ROOT/registry/HKEY_CURRENT_USER.reg"
  grep -qx "\\[$(sed 's/\\/\\\\/g' <<<"$L")\\]" "$store"; check "the store is a registry file" 0 $?
  cp "$store" whole.reg
  head -c 200 "$store" > cut.reg; cp cut.reg "$store"
  sk reg query "$K" >out.txt 2>err.txt; check "a cut store fails" 1 $?
  grep -q "damaged.*HKEY_CURRENT_USER.reg" err.txt; check "a cut store is reported" 0 $?
  sk reg add "$K" /v New /d x /f >/dev/null 2>&1; check "a cut store refuses changes" 1 $?
  cmp -s cut.reg "$store"; check "a cut store stays as it was" 0 $?
  cp whole.reg "$store"
fi

# Names and data with line ends in them: they read back, and the rest of the
# registry stays readable.
sk reg add "$K"$'\\Line\nKey' /v $'a\nb' /d $'1\n2' /f >/dev/null; check "add names with line ends" 0 $?
sk reg query "$K"$'\\Line\nKey' /v $'a\nb' >out.txt; check "query names with line ends" 0 $?
check "the value reads back" $'    a\nb    REG_SZ    1\n2' "$(norm <out.txt | sed -n 4,6p)"
check "the other values stay readable" "    Count    REG_DWORD    0x2a" "$(sk reg query "$K" /v Count | norm | sed -n 3p)"
sk reg delete "$K"$'\\Line\nKey' /f >/dev/null; check "delete a key with a line end" 0 $?
if [ "$RUN" != wine ]; then
  sk reg add 'HKLM\Software\GameKitE2E\X' /v $'a\nb' /d 1 /f >/dev/null; check "HKLM: add a name with a line end" 0 $?
  sk reg add 'HKLM\Software\GameKitE2E\Y' /v v /d 2 /f >/dev/null; check "HKLM: the store takes more changes" 0 $?
  check "HKLM: the store stays readable" "    v    REG_SZ    2" "$(sk reg query 'HKLM\Software\GameKitE2E\Y' /v v | norm | sed -n 3p)"
  check "HKLM: the name reads back" "    a" "$(sk reg query 'HKLM\Software\GameKitE2E\X' /v $'a\nb' | norm | sed -n 3p)"
  grep -qx '"a\\nb"="1"' "$GK_MACHINE_ROOT/registry/HKEY_LOCAL_MACHINE.reg"; check "HKLM: the store escapes the name" 0 $?
  sk reg delete 'HKLM\Software\GameKitE2E' /f >/dev/null 2>&1
fi

sk reg delete "$K" /v Path /f >/dev/null; check "delete a value" 0 $?
sk reg query "$K" /v Path >/dev/null 2>&1; check "the value is gone" 1 $?
sk reg delete "$K" /va /f >/dev/null; check "delete all values" 0 $?
check "only subkeys left" "
$L

$L\\Empty
$L\\Sub" "$(sk reg query "$K" | norm)"
echo no | sk reg delete "$K" >/dev/null 2>&1; check "no deletion when not confirmed" 1 $?
sk reg delete "$K" /f >/dev/null; check "delete the key" 0 $?
sk reg query "$K" >/dev/null 2>&1; check "the key is gone" 1 $?
sk reg delete 'HKCU\Software\GameKitE2E' /f >/dev/null 2>&1
finish
