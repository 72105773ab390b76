#!/usr/bin/env bash
# Seed corpora for the program-resource fuzz targets: small Windows and Linux
# programs carrying resources and a file version, written by setupkit itself.
#   fuzz/make-seeds-res.sh SETUPKIT OUTROOT
# gives OUTROOT/pe_resource, OUTROOT/elf_resource and OUTROOT/version.
set -euo pipefail
sk=$(realpath "$1")
out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"/{pe_resource,elf_resource,version}
cd "$work"
printf 'hello' > a.txt
head -c 3000 /dev/urandom > b.bin

# A Linux program: the smallest one the system has.
cp /bin/true elf
cp elf "$out/elf_resource/plain"
"$sk" res add elf A=a.txt LONGER.NAME=b.bin >/dev/null
"$sk" res version elf 1.02 >/dev/null
cp elf "$out/elf_resource/resources"
cp elf "$out/version/elf"

# A Windows program, when the cross compiler is there.
if command -v x86_64-w64-mingw32-gcc >/dev/null; then
  echo 'int main(void) { return 0; }' > tiny.c
  x86_64-w64-mingw32-gcc -s -O1 tiny.c -o pe.exe
  cp pe.exe "$out/pe_resource/plain"
  "$sk" res add pe.exe A=a.txt LONGER.NAME=b.bin >/dev/null
  "$sk" res version pe.exe 2.5.1 >/dev/null
  cp pe.exe "$out/pe_resource/resources"
  cp pe.exe "$out/version/pe"
else
  printf 'MZ' > "$out/pe_resource/stub"
fi
printf '{"type":"deb","version":"9.8-1"}' > "$out/version/note.json"
