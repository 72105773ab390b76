#!/usr/bin/env bash
# Fails when an include runs up the layers:
#   Platform < Es < El < Ui < the programs (Setup, Updrift, Uninstall)
#   < their front ends (Setup/Terminal, Setup/Win32, Updrift/Win32, ...)
#   < their entry points (*/App) < Tools.
# One program never includes another, and the toolkit includes none: what
# both need lives in El/. Tests, fuzzers and benchmarks may include anything.
cd "$(dirname "$0")/.." || exit 1
exec /usr/bin/python3 - "$@" <<'PY'
import os, re, subprocess, sys

PROGRAMS = ("Setup", "Updrift", "Uninstall")
LAYER_NAMES = ["Platform", "Es", "El", "Ui", "program", "front end", "App", "Tools"]

def place(path):
    """(layer, program) of a file, or None when the rules do not apply."""
    parts = path.split("/")
    if "tests" in parts or parts[0] in ("fuzz", "bench", "cmake", "scripts"):
        return None
    top = parts[0]
    if top == "Platform": return (0, None)
    if top == "Es": return (1, None)
    if top == "El": return (2, None)
    if top == "Ui": return (3, None)
    if top == "Tools": return (7, None)
    if top in PROGRAMS:
        if len(parts) == 2: return (4, top)
        if parts[1] == "App": return (6, top)
        return (5, top)
    return None

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                       capture_output=True, text=True, check=True).stdout.split()
bad = []
for path in files:
    if not path.endswith((".h", ".cpp", ".inc", ".rc")):
        continue
    here = place(path)
    if here is None:
        continue
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = include.match(line)
            if not m:
                continue
            name = m.group(1)
            # A name beside the file (or a generated one) stays in its folder.
            if os.path.exists(os.path.join(os.path.dirname(path), name)) or "/" not in name:
                continue
            there = place(name)
            if there is None:
                continue
            why = None
            if there[0] > here[0]:
                why = "%s includes %s" % (LAYER_NAMES[here[0]], LAYER_NAMES[there[0]])
            elif there[1] and here[1] and there[1] != here[1]:
                why = "%s includes %s" % (here[1], there[1])
            elif there[1] and here[0] == 7:
                why = "the toolkit includes a program"
            if why:
                bad.append("%s:%d: %s (%s)" % (path, number, name, why))
for line in bad:
    print(line)
if bad:
    print("check-layers: %d include(s) run against the layers" % len(bad))
    sys.exit(1)
print("check-layers: every include runs downward")
PY
