#!/usr/bin/env bash
# setupkit config text / binarize / merge: exact binary output, text output,
# the text -> binary -> text round trip, merging, and failures.
# Usage: setupkit_config.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }

# The smallest useful config gives a known 65-byte file.
printf 'version = 2;\nclass Info\n{\n\tname = "x";\n};\n' > small.cpp
sk config binarize small.cpp small.bin >out.txt 2>err.txt; rc=$?
check "binarize exit 0" 0 $rc
check "binarize bytes" "0072615000000000080000003d0000000002010276657273696f6e0002000000004\
96e666f002e0000003d000000000101006e616d650078003d00000000000000" "$(hex small.bin)"

# Declarations and delete markers are written without a word about them.
printf 'class A;\ndelete B;\nx=1;\n' > d.cpp
sk config binarize d.cpp d.bin >out.txt 2>err.txt; rc=$?
check "binarize declarations exit 0" 0 $rc
check "binarize declarations says nothing" "" "$(cat out.txt err.txt)"

sk config text small.bin >out.txt 2>err.txt; rc=$?
check "text exit 0" 0 $rc
check "text of binary" "$(printf 'version=2;\nclass Info\n{\n\tname="x";\n};')" "$(tr -d '\r' <out.txt)"

# A realistic config reaches a fixed point through text -> binary -> text.
cat > game.cpp <<'CFG'
version = 3;
name = "Demo ""game""" \n "second line";
scale = 0.333333;
gain = db-6;
flags = 0xFF00;
expr = @"version * 2";
class Fwd;
delete Removed;
class Base { access = 1; size = 10; list[] = {1, 2, 3}; };
class Mid: Base { size = 20; class Deep { x[] = {{1, {2, "two"}}, {}, @"e", 1.5}; }; };
class Leaf: Mid { text = plain words; class Deep: Base {}; };
CFG
sk config text game.cpp text1.cpp 2>err.txt; check "text to file" 0 $?
sk config binarize text1.cpp game.bin 2>err.txt; check "binarize text" 0 $?
sk config text game.bin text2.cpp 2>err.txt; check "text of binary to file" 0 $?
check "round trip fixed point" "$(tr -d '\r' <text1.cpp)" "$(tr -d '\r' <text2.cpp)"
sk config binarize game.bin game2.bin 2>err.txt; check "binarize binary" 0 $?
check "binary to binary identical" "$(hex game.bin)" "$(hex game2.bin)"
grep -q 'class Mid: Base' text2.cpp; check "bases kept" 0 $?

# Merging.
printf 'a = 1;\nb = 2;\nclass C { x = 1; };\nclass Locked { access = 2; v = 1; };\n' > base.cpp
printf 'b = 20;\nclass C { y = 2; };\n' > add.cpp
sk config merge --text base.cpp add.cpp merged.cpp 2>err.txt; rc=$?
check "merge exit 0" 0 $rc
check "merge result" "$(printf 'a=1;\nclass C\n{\n\tx=1;\n\ty=2;\n};\nclass Locked\n{\n\taccess=2;\n\tv=1;\n};\nb=20;')" \
  "$(tr -d '\r' <merged.cpp)"
sk config merge base.cpp add.cpp merged.bin 2>err.txt; check "merge to binary" 0 $?
sk config text merged.bin >out.txt 2>err.txt
check "binary merge result" "$(tr -d '\r' <merged.cpp)" "$(tr -d '\r' <out.txt)"
printf 'class Locked { v = 5; };\n' > locked.cpp
sk config merge --protect base.cpp locked.cpp refused.bin >out.txt 2>err.txt; rc=$?
check "protected merge refused" 1 $rc
check "nothing written on refusal" "no" "$([ -e refused.bin ] && echo yes || echo no)"
grep -q "not every part of locked.cpp could be applied" err.txt; check "refusal reported" 0 $?
SETUPKIT_VERBOSE=1 sk config merge --protect base.cpp locked.cpp refused.bin >out.txt 2>err.txt
grep -q "Trying to modify read-only entry \*\* Update \*\*, by locked.cpp/Locked/" err.txt; check "refusal explained when verbose" 0 $?
sk config merge base.cpp locked.cpp unprotected.bin 2>err.txt; check "unprotected merge" 0 $?

# Failures: bad input leaves no output and says where.
printf 'a = 1;\nclass B: Missing {};\n' > bad.cpp
sk config binarize bad.cpp bad.bin >out.txt 2>err.txt; rc=$?
check "syntax error exit 1" 1 $rc
check "no output on error" "no" "$([ -e bad.bin ] && echo yes || echo no)"
grep -q "File bad.cpp, line 2: bad.cpp/: Undefined base class 'Missing'" err.txt; check "error position" 0 $?
echo "old" > keep.bin
head -c 40 small.bin > cut.bin
sk config binarize cut.bin keep.bin >out.txt 2>err.txt; check "damaged binary exit 1" 1 $?
check "existing output untouched" "old" "$(cat keep.bin)"
grep -q "cut.bin: binary data damaged or cut short" err.txt; check "damage reported" 0 $?
sk config text missing.bin >out.txt 2>err.txt; check "missing input exit 1" 1 $?
grep -q "missing.bin" err.txt; check "missing input named" 0 $?
printf 'x = 1;\ny = 2\n' > warn.cpp
sk config text warn.cpp >out.txt 2>err.txt; check "warnings still succeed" 0 $?
grep -q "Missing ';' at the end of line" err.txt; check "warning shown" 0 $?
sk config text -D DEMO=1 small.cpp >out.txt 2>err.txt; check "-D accepted" 0 $?

# Usage errors.
sk config text >/dev/null 2>&1; check "text without input" 2 $?
sk config text a b c >/dev/null 2>&1; check "text with too many" 2 $?
sk config binarize small.cpp >/dev/null 2>&1; check "binarize without OUT" 2 $?
sk config merge a b >/dev/null 2>&1; check "merge without OUT" 2 $?
sk config merge --bogus a b c >/dev/null 2>&1; check "unknown option" 2 $?
sk config text --help >help.txt 2>&1; check "--help exit 0" 0 $?
grep -q "usage: setupkit config text" help.txt; check "--help text" 0 $?

finish
