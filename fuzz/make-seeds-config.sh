#!/usr/bin/env bash
# Seed corpus for the config fuzzers (fuzz/corpus-config): text configs, and
# their binary form when a built setupkit is given as the first argument.
# Usage: make-seeds-config.sh [SETUPKIT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus-config
mkdir -p "$out"
n=0
seed() { n=$((n + 1)); printf "%s" "$1" > "$out/seed$n.cpp"; }

seed 'version = 2;
class Info { name = "x"; };
'
seed 'x = 5; y = 5.0; z = 0x10; w = 5a; q = "5"; g = db-6; e = @"1+2";
a[] = {1, 2; 3}; n[] = {{1,2},{3}, {}};
'
seed 'class Base { access = 1; v = 1; list[] = {"a", @"b", 1.5}; };
class Fwd;
delete Old;
class Mid: Base { class Deep: Base { t = "say ""hi""" \n "next"; }; };
enum { A, B = 5, C };
__EXEC(x = (1 + 2));
'
seed '#line 10 "other.h"
class A { x = 1 };
y = 2
class B: A {};;
'
seed 'class A { class B { class C { v[] = {{{{1}}}}; }; }; };
}; trailing
'
if [ $# -ge 1 ]; then
  sk=$1
  for f in "$out"/seed*.cpp; do
    "$sk" config binarize "$f" "${f%.cpp}.bin" 2>/dev/null || true
  done
fi
echo "seeds written to $out"
