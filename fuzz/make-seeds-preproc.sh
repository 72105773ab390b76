#!/usr/bin/env bash
# Seed corpora for preproc_fuzzer (fuzz/corpus-preproc) and csv_fuzzer
# (fuzz/corpus-csv). A preprocessor seed holds up to four files separated by
# NUL bytes, named "a" to "d"; "a" is processed first.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# Usage: make-seeds-preproc.sh [OUTROOT]: OUTROOT/preproc and OUTROOT/csv
# (by default fuzz/corpus-preproc and fuzz/corpus-csv).
pp=${1:+$1/preproc}
pp=${pp:-$here/corpus-preproc}
csv=${1:+$1/csv}
csv=${csv:-$here/corpus-csv}
mkdir -p "$pp" "$csv"
n=0
seed() { n=$((n + 1)); printf "$2" > "$1/seed$n"; }

seed "$pp" 'a\r\nb\r\n'
seed "$pp" 'a\\\nb\n  indented\n'
seed "$pp" '#define SQ(x) x*x\nSQ(3) SQ (3)\n'
seed "$pp" '#define STR(a) #a\n#define CAT(a,b) a##b\nSTR(hello) CAT(x,y)\n'
seed "$pp" '#define A A+1\nA "A" __FILE__ __LINE__\n'
seed "$pp" '#ifdef U\n#ifdef V\n#endif\n#else\nno\n#endif\n'
seed "$pp" '#ifndef DEF\nx\n#else\ny\n#else\n#endif\n'
seed "$pp" '#include "b"\nmain\n\0sub /* c\n */ // x\n#include <c>\n\0#include "a"\n'
seed "$pp" '#ifndef G\n#define G\n#include "b"\n#endif\n\0#include "a"\nF(1)\n'
seed "$pp" '#define F(a,b) [a|b]\nF((1,2),"x,y")\nF(1\n,2)\nF(\n'
seed "$pp" '#line 1\n#undef\n#include x\n#define F(a\n'
seed "$pp" 'KEY,"multi\nline, text",x // y\n"unterminated\n'

seed "$csv" 'LANGUAGE,English,German\r\nSETUP_DIALOG_OK,OK,OK\r\nCOMMENT,x,y\r\nK,"%%0 directory:",Verzeichnis %%0:\r\n'
seed "$csv" 'junk\nLANGUAGE,English,,German\nA,"q ""x"", y"tail,z\nB\n'
seed "$csv" 'language,German\rK,"line\r\nbreak"\rK,again\r'
seed "$csv" 'LANGUAGE,English\nK,"unterminated'
echo "seeds written to $pp and $csv"
