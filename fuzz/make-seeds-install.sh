#!/usr/bin/env bash
# Seed corpus for the install-layout fuzz target: the file list of a package
# built by setupkit, and uninstall logs as the installer writes them.
#   fuzz/make-seeds-install.sh SETUPKIT OUTROOT   (gives OUTROOT/install_layout)
set -euo pipefail
sk=$(realpath "$1")
out=$(realpath -m "$2")/install_layout
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
mkdir -p game/Data
printf 'a' > game/Data/a.pak
printf 'readme' > game/readme.txt
printf 'A:Demo\r\nD::\r\nL:7\r\n' > setup.dat
printf 'LANGUAGE,English\r\n' > Setup.csv
cp /bin/true setup
"$sk" package build --program setup --script setup.dat --texts Setup.csv game package >/dev/null
"$sk" res extract package SETUP_FILE_LIST "$out/file_list"
printf 'Demo\r\nD:C:\\Games\\Demo\r\nF:C:\\Games\\Demo\\a.txt\r\nK:Software\\Demo\r\nU:Software\\Demo:Path\r\n' > "$out/log"
printf 'Demo\r\nC:.dem\r\nV:.sav:REG_SZ:Other.Save\r\nV:Other.Save\\DefaultIcon:REG_EXPAND_SZ:%%SystemRoot%%\\o.dll,-2\r\nV:.cfg\r\n' > "$out/log_v"
printf 'Demo\r\nA:.dem:Demo\r\nG:{12345678-9ABC-DEF0- 123-45 789ABCDEF}:C:\\Games\\Demo\\GameuxInstallHelper.dll\r\n' > "$out/log_g"
