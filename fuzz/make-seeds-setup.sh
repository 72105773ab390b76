#!/usr/bin/env bash
# Seeds of the setup script fuzzer: scripts with every directive, and a
# package file list.
#   fuzz/make-seeds-setup.sh OUTDIR
set -euo pipefail
out="$1/setup_script"
mkdir -p "$out"
printf 'A:Demo\r\nR:Software\\Demo\r\nL:0x100\r\nI:N:C:\\Games\\Demo\r\nG:Demo\r\nJ:Demo\r\n' >"$out/settings.dat"
printf 'U:D:Uninst\\remove.exe:Demo:Demo Game\r\nF:a.pak.gz:Data\\a.pak\r\nX:b:b\r\nDN:data:Data\r\nU:N\r\nU:P:P:x\r\nU:S:Temp\r\nU:F:x.tmp\r\nU:protect\r\nL:1\r\n' >"$out/logs.dat"
printf 'L:1\r\nC:DISC1:disc1.id:files\r\nF:a:a\r\nD:tree:Tree\r\nSAD:Tool:t.exe:-x\r\nST:Send:s.exe\r\nS:Game:g.exe\r\nP:p.bmp:2\r\nP:q.bmp:0\r\n' >"$out/discs.dat"
printf 'L:1\r\nQ:directx:silent\r\nQ:openAL:no\r\nQ:license:yes\r\nQ:info:yes\r\nQ:allusers:no\r\nQ:forceinstall:silent\r\nQ:registry:V:string:hkcu:Software\\Demo:x\r\nQ:runapp:fix.exe.gz:-q\r\nQ:filetype:.dem:Demo.File:g.exe:0\r\nO:+:D:readme%%L.txt|$SETUP_ACTION\r\nE:-:A:createdesktop|x\r\n// comment\r\n' >"$out/options.dat"
printf '\xef\xbb\xbfI:S:Demo:Software\\Demo:Path:Sub\\\r\nL:077\r\nW:+:S:tool.exe\r\n' >"$out/bom.dat"
python3 - "$out/filelist.bin" <<'PY'
import struct, sys
entries = [(b"data\\a.pak", 10, 1), (b"readme.txt", 3, 255), (b"res.bin", 4, 0)]
data = struct.pack("<I", len(entries)) + b"".join(n + b"\0" + struct.pack("<IB", s, v) for n, s, v in entries)
open(sys.argv[1], "wb").write(data)
PY
