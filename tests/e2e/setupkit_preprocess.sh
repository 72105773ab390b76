#!/usr/bin/env bash
# setupkit preprocess and setupkit stringtable: macros, includes, blocks,
# failures, and a string table as a spreadsheet program exports it.
# Usage: setupkit_preprocess.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
sk_in() { local e=$1; shift; env "$e" $RUN "$SK" "$@"; }  # sk_in VAR=VALUE ARGS...
out() { tr -d '\r' <out.txt; }

# --- preprocess -----------------------------------------------------------
mkdir data
printf '#define SQ(x) x*x\r\n#define STR(a) #a\r\n#define CAT(a,b) a##b\r\n#include "sub.cfg"\r\n  value = SQ(3); // squared\r\nname = STR(hello); id = CAT(x,y);\r\nlong = a\\\r\nb;\r\n#ifdef MODE\r\nmode = MODE;\r\n#else\r\nmode = "none";\r\n#endif\r\n' > data/main.cfg
printf 'version = VER; /* from\nthe command line */ file = __FILE__;\n' > data/sub.cfg
sk preprocess data/main.cfg -D VER=3 -DMODE=demo >out.txt 2>err.txt; rc=$?
check "preprocess exit 0" 0 $rc
check "preprocessed text" '


version = 3; 
 file = "sub.cfg";

value = 3*3; 
name = "hello"; id = xy;
long = ab;


mode = demo;



.' "$(out; echo .)"

sk preprocess data/main.cfg >out.txt 2>err.txt
check "without -D" 'version = VER; ' "$(out | sed -n 4p)"
check "else part" 'mode = "none";' "$(out | sed -n 14p)"

sk preprocess data/main.cfg result.cfg -D VER=1 --line-markers >out.txt 2>err.txt; rc=$?
check "to a file: exit 0" 0 $rc
check "to a file: nothing on stdout" "" "$(out)"
check "to a file: LF line ends only" 0 "$(tr -cd '\r' <result.cfg | wc -c | tr -d ' ')"
check "line markers" '#line 1 "data/main.cfg"|#line 1 "data/sub.cfg"|#line 4 "data/main.cfg"' \
  "$(tr -d '\r' <result.cfg | grep '^#line' | paste -sd'|' -)"

# Failures exit 1 with the preprocessor's message and leave OUT alone.
printf 'keep me' > kept.cfg
printf 'a\n#ifdef X\n#else\n#else\n#endif\n' > bad.cfg
sk preprocess bad.cfg kept.cfg >out.txt 2>err.txt; rc=$?
check "error 12 exits 1" 1 $rc
check "error 12 message" "setupkit: bad.cfg:4: a second #else in one block (preprocessor error 12)" "$(tr -d '\r' <err.txt)"
check "output file untouched" "keep me" "$(cat kept.cfg)"

sk preprocess missing.cfg >out.txt 2>err.txt; rc=$?
check "missing input exits 1" 1 $rc
check "missing input message" "setupkit: missing.cfg: No such file or directory" "$(tr -d '\r' <err.txt)"

printf '#include "sub.cfg"\n' > data/bad_inc.cfg
sk preprocess data/bad_inc.cfg >out.txt 2>err.txt
grep -q 'Include file data/sub.cfg not found.' err.txt; check "missing include: resolved name" 1 $?
printf '#include "nosuch.cfg"\n' > data/bad_inc.cfg
sk preprocess data/bad_inc.cfg >out.txt 2>err.txt; rc=$?
check "missing include exits 1" 1 $rc
grep -q 'Include file data/nosuch.cfg not found.' err.txt; check "missing include message" 0 $?
grep -q 'Cannot include file nosuch.cfg' err.txt; check "missing include as written" 0 $?

printf '#include "b.cfg"\n' > data/a.cfg
printf '#include "a.cfg"\n' > data/b.cfg
sk preprocess data/a.cfg >out.txt 2>err.txt; rc=$?
check "include cycle exits 1" 1 $rc
grep -q 'includes itself' err.txt; check "include cycle message" 0 $?

printf '#define F(a) a\nF (1)\n' > e10.cfg
sk preprocess e10.cfg >out.txt 2>err.txt; check "error 10 exits 1" 1 $?
grep -q 'e10.cfg:2: a macro is given fewer arguments than it takes (preprocessor error 10)' err.txt; check "error 10 message" 0 $?

sk preprocess >/dev/null 2>&1; check "usage: no input" 2 $?
sk preprocess a b c >/dev/null 2>&1; check "usage: too many files" 2 $?
sk preprocess data/main.cfg -D >/dev/null 2>&1; check "usage: -D without a name" 2 $?
sk preprocess data/main.cfg --bogus >/dev/null 2>&1; check "usage: unknown option" 2 $?
sk preprocess --help >out.txt 2>&1; check "--help" 0 $?

# --- string tables --------------------------------------------------------
# As a spreadsheet program exports it: CR LF, quotes only where needed.
printf 'LANGUAGE,English,French,German\r\n' > texts.csv
printf 'SETUP_A,"One, two","Un, deux","Eins, zwei"\r\n' >> texts.csv
printf 'SETUP_B,"He said ""go""","Il a dit ""va""","Er sagte ""los"""\r\n' >> texts.csv
printf 'SETUP_C,"Line one\r\nline two","Ligne un\r\nligne deux","Zeile eins\r\nZeile zwei"\r\n' >> texts.csv
printf 'COMMENT,not a text,,\r\n' >> texts.csv
printf 'setup_d,%%0 directory:,Dossier %%0 :,Verzeichnis %%0:\r\n' >> texts.csv

sk stringtable get texts.csv SETUP_A --language English >out.txt 2>err.txt; rc=$?
check "get: exit 0" 0 $rc
check "get: quoted comma" "One, two" "$(out)"
check "get: no line end added" "8" "$(out | wc -c | tr -d ' ')"
sk stringtable get texts.csv SETUP_B --language english >out.txt; check "get: doubled quotes" 'He said "go"' "$(out)"
sk stringtable get texts.csv SETUP_C --language GERMAN >out.txt; check "get: line break" 'Zeile eins
Zeile zwei' "$(out)"
sk stringtable get texts.csv SETUP_D --language French >out.txt; check "get: any case key" 'Dossier %0 :' "$(out)"

sk stringtable list texts.csv --language French >out.txt 2>err.txt; rc=$?
check "list: exit 0" 0 $rc
check "list: sorted, tab separated" "SETUP_A	Un, deux
SETUP_B	Il a dit \"va\"
SETUP_C	Ligne un\\nligne deux
setup_d	Dossier %0 :" "$(out)"
check "list: no messages" "" "$(cat err.txt)"

sk stringtable get texts.csv NOPE --language English >out.txt 2>err.txt; rc=$?
check "missing key exits 1" 1 $rc
check "missing key message" "setupkit: String NOPE not found" "$(tr -d '\r' <err.txt)"
check "missing key prints nothing" "" "$(out)"

sk stringtable get texts.csv SETUP_A --language Czech >out.txt 2>err.txt; rc=$?
check "unsupported language: usage error" 2 $rc
check "unsupported language: nothing printed" "" "$(out)"
sk stringtable get texts.csv SETUP_A --language Czech --fallback >out.txt 2>err.txt; rc=$?
check "unsupported language with --fallback: exit 0" 0 $rc
check "unsupported language with --fallback: first column" "One, two" "$(out)"
check "unsupported language message" "setupkit: Unsupported language Czech in stringtable" "$(tr -d '\r' <err.txt)"

# The user's default language, as the installer maps it.
sk_in LC_ALL=de_DE.UTF-8 stringtable get texts.csv SETUP_A >out.txt 2>err.txt
check "default language German" "Eins, zwei" "$(out)"
sk_in LC_ALL=fr_FR.UTF-8 stringtable get texts.csv SETUP_A >out.txt 2>err.txt
check "default language French" "Un, deux" "$(out)"
sk_in LC_ALL=pt_BR.UTF-8 stringtable get texts.csv SETUP_A >out.txt 2>err.txt
check "Portuguese gets English" "One, two" "$(out)"

# Tables go through the preprocessor.
printf 'SHARED,Shared PRODUCT\n' > common.csv
printf '#define PRODUCT Game\nLANGUAGE,English\n#include "common.csv"\n#ifdef DEMO\nMODE,Demo\n#else\nMODE,Full\n#endif\n' > pre.csv
sk stringtable list pre.csv --language English >out.txt 2>err.txt
check "preprocessed table" "MODE	Full
SHARED	Shared Game" "$(out)"

sk stringtable get nosuch.csv K >out.txt 2>err.txt; check "missing table exits 1" 1 $?
grep -q "nosuch.csv" err.txt; check "missing table message" 0 $?
printf 'LANGUAGE,English\n#endif\n' > badpre.csv
sk stringtable list badpre.csv >out.txt 2>err.txt; check "table with a preprocessor error exits 1" 1 $?
grep -q "Stringtable badpre.csv: preprocessor error" err.txt; check "table preprocessor message" 0 $?
sk stringtable get texts.csv >/dev/null 2>&1; check "usage: get without key" 2 $?
sk stringtable list texts.csv --language >/dev/null 2>&1; check "usage: --language without value" 2 $?

# --- configs read through the preprocessor --------------------------------
printf '#define VER 3\n#include "inc.h"\nclass A {\n  v = VER;\n#ifdef DEMO\n  demo = 1;\n#endif\n  name = NAME;\n};\n' > cfg.cpp
printf '#define NAME "x"\n' > inc.h
sk config text cfg.cpp -D DEMO >out.txt 2>err.txt; rc=$?
check "config text with -D: exit 0" 0 $rc
check "config text with -D" "v=3;|demo=1;|name=\"x\";" "$(out | tr -d '\t' | grep '=' | paste -sd'|' -)"
sk config binarize cfg.cpp cfg.bin >out.txt 2>err.txt; rc=$?
check "config binarize: exit 0" 0 $rc
sk config text cfg.bin >out.txt 2>err.txt
check "binarized without -D" "v=3;|name=\"x\";" "$(out | tr -d '\t' | grep '=' | paste -sd'|' -)"
printf 'class A {};\n#ifdef X\n' > badcfg.cpp
sk config text badcfg.cpp >out.txt 2>err.txt; check "config with a preprocessor error exits 1" 1 $?
grep -q "the file ends inside an #ifdef or #ifndef block (preprocessor error 0)" err.txt; check "config preprocessor message" 0 $?

finish
