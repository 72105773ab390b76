#!/usr/bin/env bash
# setupkit as users of file tools expect it: standard input and pipes,
# damaged banks, a full disk, unreadable files, one meaning of -D, the bank
# as it is whatever folder the command runs in, help and messages.
# Usage: setupkit_cli.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
source "$(dirname "$0")/lib/common.sh" "$@"
out() { tr -d '\r' <"$1"; }
native() { [ -z "$RUN" ]; }
# The first line of the error output, without the Windows line end.
msg() { head -n1 "$1" | tr -d '\r'; }

mkdir -p src/Sub
echo "hello" >src/a.txt
echo "world" >src/Sub/b.txt
printf 'class A { x = X; };\n' >cfg.cpp
printf 'LANGUAGE,English,German\nHELLO,"Hello",Hallo\nMULTI,"one\ntwo",x\n' >t.csv
export SOURCE_DATE_EPOCH=1000000000
sk bank pack src p.bank 2>e.txt; check "pack: exit 0" 0 $?

# ---- standard input and pipes ---------------------------------------------
printf 'line one\nline two\n' >text.txt
gzip -c text.txt >text.gz
cat text.gz | sk gunzip - o.txt 2>e.txt; check "gunzip -: exit 0" 0 $?
cmp -s text.txt o.txt; check "gunzip -: whole output" 0 $?
cat text.gz | sk gunzip - >o.txt 2>e.txt; check "gunzip - to stdout" "line one" "$(head -n1 o.txt | tr -d '\r')"
check "preprocess -" "class A { x = 1; };" "$(printf 'class A { x = X; };\n' | sk preprocess -D X - 2>e.txt | tr -d '\r')"
cat cfg.cpp | sk config text -D X=7 - >o.txt 2>e.txt; check "config text -: exit 0" 0 $?
grep -q "x=7;" o.txt; check "config text -: content" 0 $?
check "stringtable -" "Hallo" "$(cat t.csv | sk stringtable get --language German - HELLO 2>e.txt)"
cat p.bank | sk bank list - >o.txt 2>e.txt; check "bank list -: exit 0" 0 $?
check "bank list -: entries" "2" "$(out o.txt | wc -l | tr -d ' ')"
head -c 40 p.bank | sk bank list - >o.txt 2>e.txt; check "damaged bank on a pipe: exit 1" 1 $?
check "damaged bank on a pipe: named" "setupkit: standard input: not a bank, or a bank cut short inside its entry table" "$(msg e.txt)"
check "crc -" "$(sk crc p.bank | cut -c1-8)" "$(cat p.bank | sk crc - | cut -c1-8)"
if native; then
  # Files that report no size: a FIFO and process substitution.
  cat text.gz | sk gunzip /dev/stdin o.txt 2>e.txt; check "gunzip /dev/stdin: exit 0" 0 $?
  cmp -s text.txt o.txt; check "gunzip /dev/stdin: whole output" 0 $?
  mkfifo fifo
  (cat p.bank >fifo &)
  sk bank list fifo >o.txt 2>e.txt; check "bank list FIFO: exit 0" 0 $?
  check "bank list FIFO: entries" "2" "$(wc -l <o.txt | tr -d ' ')"
  check "preprocess <(...)" "class A { x = 1; };" "$(sk preprocess -D X <(cat cfg.cpp) 2>e.txt)"
  check "stringtable <(...)" "Hello" "$(sk stringtable get --language english <(cat t.csv) HELLO 2>e.txt)"
  check "config text <(...)" "1" "$(sk config text -D X <(cat cfg.cpp) 2>e.txt | grep -c 'x=1;')"
fi

# ---- damaged banks: status 1, one message, nothing written -----------------
head -c 5 p.bank >cut.bank
sk bank extract cut.bank cx >o.txt 2>e.txt; check "table cut: extract exit 1" 1 $?
check "table cut: nothing extracted" "" "$(find cx -type f 2>/dev/null)"
grep -q "cut.bank" e.txt; check "table cut: message names the bank" 0 $?
check "table cut: one message" "1" "$(wc -l <e.txt | tr -d ' ')"
head -c $(($(stat -c %s p.bank) - 3)) p.bank >short.bank
sk bank list short.bank >o.txt 2>e.txt; check "data cut: list exit 1" 1 $?
check "data cut: no listing" "" "$(out o.txt)"
check "data cut: one message" "1" "$(wc -l <e.txt | tr -d ' ')"
python3 -c 'import random,sys; random.seed(7); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(3000)))' >random.bin
sk bank list random.bin >o.txt 2>e.txt; check "random file: list exit 1" 1 $?
check "random file: no listing" "" "$(out o.txt)"
sk bank info random.bin >o.txt 2>e.txt; check "random file: info exit 1" 1 $?

# ---- the bank as it is, whatever the current folder holds ------------------
sk bank pack --prefix data src pre.bank 2>e.txt
mkdir -p data && echo "plain file" >data/a.txt
sk bank extract pre.bank px 2>e.txt; check "prefix bank: extract exit 0" 0 $?
check "plain files never stand in for entries" "hello" "$(cat px/a.txt)"
check "extract restores the entry's time" "1000000000" "$(stat -c %Y px/Sub/b.txt)"

# ---- reports of files that cannot be read or written -----------------------
sk crc missing.bin >o.txt 2>e.txt; check "missing file: exit 1" 1 $?
check "missing file: reason" "setupkit: missing.bin: No such file or directory" "$(msg e.txt)"
sk gunzip src o.txt 2>e.txt; check "folder as input: exit 1" 1 $?
check "folder as input: reason" "setupkit: src: Is a directory" "$(msg e.txt)"
if [ "$(id -u)" = 0 ]; then
  echo "skip unreadable file: running as root, every file can be read"
else
  echo secret >locked.txt && chmod 000 locked.txt
  sk crc locked.txt >o.txt 2>e.txt; check "unreadable file: exit 1" 1 $?
  check "unreadable file: reason" "setupkit: locked.txt: Permission denied" "$(msg e.txt)"
  chmod 600 locked.txt
fi

# A full disk, by a file-size limit: writing the bank fails, not reading.
head -c 600000 /dev/urandom >src/big.bin
(trap '' XFSZ; ulimit -f 200; sk bank pack src full.bank >o.txt 2>e.txt); rc=$?
check "write failure: pack exit 1" 1 $rc
grep -q "full.bank: cannot write" e.txt; check "write failure: blames the bank" 0 $?
check "write failure: no bank left" "" "$(ls full.bank* 2>/dev/null)"
sk bank pack src big.bank 2>e.txt
(trap '' XFSZ; ulimit -f 200; sk bank extract big.bank bx >o.txt 2>e.txt); rc=$?
check "write failure: extract exit 1" 1 $rc
# (counting setupkit's lines: a runner under the same limit may add its own)
check "write failure: extract says it once" "1" "$(grep -c '^setupkit:' e.txt)"
# A real full volume: a small file system, where this run may mount one.
mkdir small
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=256k tmpfs small 2>/dev/null; then
  trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
  sk bank pack src small/full.bank >o.txt 2>e.txt; check "full volume: pack exit 1" 1 $?
  check "full volume: the bank and the reason" "setupkit: small/full.bank: cannot write: No space left on device" "$(msg e.txt)"
  check "full volume: nothing left behind" "" "$(ls small)"
  sk bank extract big.bank small/x >o.txt 2>e.txt; check "full volume: extract exit 1" 1 $?
  grep -q "No space left on device" e.txt; check "full volume: extract gives the reason" 0 $?
  check "full volume: extract says it once" "1" "$(wc -l <e.txt | tr -d ' ')"
  umount small
else
  echo "skip full volume: cannot mount a small file system here (not root, or no permission to mount)"
fi
rm -f src/big.bin
if native; then
  sk gunzip text.gz >/dev/full 2>e.txt; check "full device: gunzip exit 1" 1 $?
  check "full device: reason" "setupkit: standard output: cannot write: No space left on device" "$(msg e.txt)"
fi

# ---- one meaning of -D ------------------------------------------------------
printf 'X\n' >d.h
check "preprocess -D X is 1" "1" "$(sk preprocess -D X d.h | tr -d '\r')"
check "preprocess -DX=2" "2" "$(sk preprocess -DX=2 d.h | tr -d '\r')"
check "config text -D X is 1" "x=1;" "$(sk config text -D X cfg.cpp | tr -d '\r\t' | grep 'x=')"

# ---- string tables ---------------------------------------------------------
sk stringtable get --language Klingon t.csv HELLO >o.txt 2>e.txt; check "unknown language: usage error" 2 $?
grep -q "English, German" e.txt; check "unknown language: lists the languages" 0 $?
check "unknown language with --fallback" "Hello" "$(sk stringtable get -q --language Klingon --fallback t.csv HELLO 2>/dev/null)"
check "list escapes line breaks" "MULTI	one\\ntwo" "$(sk stringtable list --language English t.csv | tr -d '\r' | grep MULTI)"

# ---- gunzip of data that is not gzip ----------------------------------------
sk gunzip text.txt o.txt 2>e.txt; check "not gzip: exit 1" 1 $?
grep -q "not in gzip format" e.txt; check "not gzip: says so" 0 $?
sk gunzip --force text.txt o.txt 2>e.txt; check "not gzip --force: exit 0" 0 $?
cmp -s text.txt o.txt; check "not gzip --force: passed through" 0 $?

# ---- bank pack: case, links, the bank itself ---------------------------------
mkdir -p cs/Dir && echo 1 >cs/Dir/A.txt && mkdir -p cs/dir && echo 2 >cs/dir/a.txt && echo 3 >cs/b && echo 4 >cs/B
sk bank pack cs cs.bank >o.txt 2>e.txt; check "case clash: exit 1" 1 $?
grep -q 'Dir\\A.txt, dir\\a.txt' e.txt; check "case clash: real spellings" 0 $?
grep -q 'B, b' e.txt; check "case clash: every group in one message" 0 $?
mkdir -p self && echo x >self/x.txt
sk bank pack self self/self.bank 2>e.txt && sk bank pack self self/self.bank 2>e.txt
check "never packed into itself" "x.txt" "$(sk bank list self/self.bank | tr -d '\r' | cut -d' ' -f6-)"
if native; then
  mkdir -p ln/real && echo r >ln/real/r.txt && ln -s real ln/folderlink && ln -s nowhere ln/dangling
  sk bank pack ln ln.bank >o.txt 2>e.txt; check "links: pack exit 0" 0 $?
  grep -q "folderlink: a link to a folder" e.txt; check "links: folder link reported" 0 $?
  grep -q "dangling: a dangling link" e.txt; check "links: dangling link reported" 0 $?
  sk bank pack -q ln ln.bank >o.txt 2>e.txt; check "links: -q silences warnings" "" "$(cat e.txt)"
  sk bank pack -L ln lnL.bank 2>e.txt
  check "links: -L follows" "folderlink\\r.txt
real\\r.txt" "$(sk bank list lnL.bank | cut -d' ' -f6-)"
fi
sk bank pack -v src v.bank >o.txt 2>e.txt
check "-v lists each file" "Sub\\b.txt" "$(out o.txt | grep b.txt)"
sk bank extract -v v.bank vx >o.txt 2>e.txt
check "-v lists each file extracted" "Sub\\b.txt" "$(out o.txt | grep b.txt)"

# ---- help and version ---------------------------------------------------------
sk --version >o.txt; check "--version" 0 $?
grep -q "^setupkit [0-9]" o.txt; check "--version text" 0 $?
sk bank --help >o.txt; check "group help: exit 0" 0 $?
grep -q "bank extract" o.txt; check "group help lists the group" 0 $?
sk help bank pack >o.txt; check "help COMMAND: exit 0" 0 $?
grep -q "usage: setupkit bank pack" o.txt; check "help COMMAND text" 0 $?
for topic in "script:# The setup script" "texts:# The texts table" "description:# The patch description"; do
  name=${topic%%:*} title=${topic#*:}
  sk help "$name" >o.txt; check "help $name: exit 0" 0 $?
  check "help $name: the reference" "$title" "$(out o.txt | head -1 | cut -c1-${#title})"
done
sk --help >o.txt 2>&1; grep -q "description" o.txt; check "the usage lists the references" 0 $?
printf '#if\n' >bad.h
sk preprocess bad.h >o.txt 2>e.txt
check "preprocessor error explained" "setupkit: bad.h:1: unknown directive (preprocessor error 7)" "$(msg e.txt)"

finish
