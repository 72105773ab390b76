#!/usr/bin/env bash
# Seeds of the fuzzers of the patch program's CRC lists, Setup's
# "setup.crc", uninstall logs and patch descriptions.
#   fuzz/make-seeds-lists.sh OUTDIR
#   (gives OUTDIR/crc_list, setup_crc, uninstall_log, patch_description)
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out"/{crc_list,setup_crc,uninstall_log,patch_description}
printf 'Data\\a.pak 11\r\nData\\a.pak.#Gold 12 0x13\r\nData\\A.PAK.#retail 14\r\n+Bin\\opt.dll 15\r\nBin\\game.exe 16 20\r\n' >"$out/crc_list/variants"
# A single file is compared with a line's whole name, variant suffix included.
printf 'Data\\a.p1\r\nData\\a.pak.pak.#Gold 12 0x13\r\nData]A.PAK.#retaile.exe 16 20\r\n' >"$out/crc_list/single_variant"
printf '..\\x 1\r\nC:\\x 2\r\n\\abs 3\r\nnoblank\r\n a 4\r\nx.#gold\\y 5\r\n+ 6\n' >"$out/crc_list/hostile"
printf 'data\\a.pak 1A2B3C4D\r\nnoblank\r\nDATA\\B.PAK.GZ ffffffffzz\r\n -1\r\nx 123456789abc\n' >"$out/setup_crc/lines"
printf 'Demo\r\nD:C:\\Games\\Demo\r\nF:C:\\Games\\Demo\\a.txt\r\nK:Software\\Demo\r\nU:Software\\Demo:Path\r\nf:..\\..\\x\r\nP:\r\n' >"$out/uninstall_log/log"
printf '\xef\xbb\xbfDemo\nA:.dem:Demo\nG:{12345678-9ABC-DEF0-1234-56789ABCDEF0}:C:\\g.dll\nW:C:\\Games\\Demo\\game.exe\r\r\nV:.sav:REG_SZ:Other\n' >"$out/uninstall_log/kinds"
printf 'Demo\r\nK:Software\\Demo\\Sub\r\nK:Software\\Demo\r\nC:.dem\r\nC:Demo.File\\shell\\open\r\nU:Software\\Demo:Path\r\nU:Software\\Demo\\a\nb:x\ry\r\nA:.dem:Demo\r\nV:.sav:REG_SZ:Other.Save\r\nV:.cfg\r\nK:Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo\r\nK:Software\\\\Empty\r\n' >"$out/uninstall_log/registry"
cat >"$out/patch_description/full.cpp" <<'CFG'
configApp = "Software\Vendor\Demo";
displayName = "Demo";
version = "1.02";
isPatch = 1;
targetDirectory = "";
appName[] = {"game.exe", "server.exe"};
requiredForPatch = "1.00";
uninstallLog = "UnInstall.log";
forceDistribution = "";
steamApp = "1"; steamRegKey = "Software\Valve"; steamToZelkPath = "x";
class Distributions {
  class Basic { scope = 1; name = "Basic Edition"; parent = ""; };
  class Gold { scope = 1; name = "Gold Edition"; parent = "Basic"; };
  class Hidden { scope = 0; parent = "Gold"; };
};
class WhatDistribution {
  class GoldFile { file = "gold.id"; crc = 1213927452; distributions[] = {"Gold"}; };
  class Missing { file = "none.id"; crc = 0; distributions = "Basic"; };
};
class UpdateRegistry {
  class Edition { distributions[] = {"Gold"}; registryUser = 0; registryPath = "Software\Vendor\Demo"; registryName = "Edition"; registryValue = "gold"; };
  class User { registryUser = 1; registryPath = "Software\Vendor\Demo\a" \n "b"; registryName = "x" \n "y"; registryValue = "1" \n "2"; };
};
class FileAssociations {
  class Save { extension = ".demosave"; exeName = "game.exe"; registryClass = "Demo.Save"; iconNumber = "2"; productName = "Demo"; fileVersion = 3; };
};
CFG
printf 'configApp = "a"; displayName = "d"; version = "1.00"; isPatch = 0;\nclass UpdateRegistry { class Bad { registryPath = "Software\\\\\\\\Empty"; registryName = ""; registryValue = ""; }; };\nclass Distributions { class A { scope = 1; parent = "A"; }; };\n' >"$out/patch_description/odd.cpp"
