#!/usr/bin/env bash
# Kills a silent installation (kill -9) at random moments over a game folder
# that holds a player's files, some of which the package replaces; after
# each kill one more Setup runs and fails (a package whose first file is
# missing), and the player's folder and the private machine (registry
# store, temporary folder) must be exactly as before the killed run.
# With -u the next program run is the installed Uninstall instead, over an
# earlier installation: afterwards nothing of the game is left but the
# player's own files.
#
#   scripts/setup-kill-sweep.sh SETUPKIT SETUP [-k KILLS] [-s MIB] [-f FILES] [-d WORKDIR] [-u UNINSTALL]
set -uo pipefail
SK=$(realpath "$1")
SETUP=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
shift 2
kills=50
mib=300
count=60
dir="${TMPDIR:-/tmp}/setup_kill_sweep"
uninstall=
while getopts "k:s:f:d:u:" opt; do
  case "$opt" in
  k) kills=$OPTARG ;;
  s) mib=$OPTARG ;;
  f) count=$OPTARG ;;
  d) dir=$OPTARG ;;
  u) uninstall=$(realpath "$OPTARG") ;;
  *) echo "usage: $0 SETUPKIT SETUP [-k KILLS] [-s MIB] [-f FILES] [-d WORKDIR] [-u UNINSTALL]" >&2; exit 2 ;;
  esac
done
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export GK_MACHINE_ROOT="$dir/machine"
mkdir -p machine/drive_c run

echo "creating $count files, $mib MiB in all ..."
python3 - "$mib" "$count" "$uninstall" <<'PY'
import os, struct, sys
mib, count, uninstall = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
size = (mib << 20) // count
block = os.urandom(1 << 20)
listing = b""
n = 0
os.makedirs("src/data", exist_ok=True)
for i in range(count):
    rel = "data\\file%03d.dat" % i
    with open("src/data/file%03d.dat" % i, "wb") as f:
        left = size
        while left > 0:
            f.write(block[: min(left, len(block))])
            left -= min(left, len(block))
    listing += rel.encode() + b"\0" + struct.pack("<IB", size, 1)
    n += 1
if uninstall:
    with open(uninstall, "rb") as f, open("src/Uninstall", "wb") as out:
        out.write(f.read())
    listing += b"Uninstall\0" + struct.pack("<IB", os.path.getsize("src/Uninstall"), 1)
    n += 1
open("list.bin", "wb").write(struct.pack("<I", n) + listing)
total = size * count
# The U line before the A line: the application log list is taken at the A line.
script = ("U:D:Uninstall:GameKitSweep:Sweep Game\r\nA:Sweep\r\nR:Software\\GameKitSweep\r\nL:%d\r\n"
          "Q:directx:no\r\nQ:openAL:no\r\n"
          "Q:registry:Path:string:hklm:Software\\GameKitSweep\\Settings:%%(INSTALL_PATH)\r\n" % total)
if uninstall:
    script += "F:Uninstall:Uninstall\r\n"
script += "D:data:Data\r\n"
open("setup.dat", "w", newline="").write(script)
open("failing.dat", "w", newline="").write(script.replace("D:data:Data", "F:absent.bin:absent.bin\r\nD:data:Data"))
PY
"$SK" bank pack src bank.bin >/dev/null || exit 1
for name in setup failing; do
  cp "$SETUP" "$name.run"
  "$SK" res add "$name.run" SETUP.DAT="$name.dat" SETUP_FILE_LIST=list.bin >/dev/null || exit 1
  python3 "$here/../tests/e2e/lib/setup_package.py" append "$name.run" bank.bin || exit 1
done

dest="$dir/Games/Sweep"
# The player's folder: a few of the package's files in the player's own
# versions, and files the package does not know.
player() {
  rm -rf "$dir/Games"
  mkdir -p "$dest/Data" "$dest/Saves"
  for i in 000 001 007; do echo "player's file$i" >"$dest/Data/file$i.dat"; done
  echo "saved game" >"$dest/Saves/slot1.sav"
  echo "notes" >"$dest/Data/notes.txt"
}
# Files and folders with their contents; the registry store by what it
# holds, without the keys' last-write times.
snapshot() {
  (cd "$dir" && find Games machine -printf '%y %p\n' | sort &&
    find Games machine -type f ! -path 'machine/registry/*' -print0 | sort -z | xargs -0 sha256sum &&
    cat machine/registry/*.reg | grep -v '^;time=') 2>/dev/null
}

# The length of one whole installation (the package in the page cache, as
# in the runs that are killed), for the moments of the kills; and the game
# folder as a finished installation leaves it.
games() { (cd "$dir" && find Games -printf '%y %p\n' | sort && find Games -type f -print0 | sort -z | xargs -0 sha256sum); }
for round in 1 2; do
  player
  start=$(date +%s%N)
  (cd run && "$dir/setup.run" -silent "-dir=$dest" </dev/null >/dev/null 2>&1)
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ $rc -eq 0 ] || { echo "the installation itself fails ($rc)"; exit 1; }
  installed=$(games)
  rm -rf "$dir/machine" && mkdir -p "$dir/machine/drive_c"
done
echo "one installation: $ms ms"
if [ -n "$uninstall" ]; then
  (cd run && "$dest/Uninstall" -silent "$dest/Uninstall.log" >/dev/null 2>&1)
fi
rm -rf "$dir/machine" && mkdir -p "$dir/machine/drive_c"

good=0
finished=0
for ((k = 1; k <= kills; k++)); do
  player
  if [ -n "$uninstall" ]; then
    # An earlier installation, then a re-installation that is killed.
    (cd run && "$dir/setup.run" -silent "-dir=$dest" </dev/null >/dev/null 2>&1)
  fi
  # The machine as any run of Setup leaves it (its standard folders, the
  # registry store, the Start menu folder a real system always has).
  (cd run && "$dir/failing.run" -silent "-dir=$dir/scratch" </dev/null >/dev/null 2>&1)
  mkdir -p "$dir/machine/applications"
  "$SK" reg add 'HKLM\Software\GameKitSweepOther' /v Other /d kept /f >/dev/null
  before=$(snapshot)
  delay=$(python3 -c "import random; print('%.3f' % (random.random() * $ms / 1000.0))")
  (cd run && exec "$dir/setup.run" -silent "-dir=$dest" </dev/null >/dev/null 2>&1) &
  pid=$!
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ $? -ne 137 ]; then  # it had ended by itself: no kill, another moment
    k=$((k - 1))
    rm -rf "$dir/machine" && mkdir -p "$dir/machine/drive_c"
    continue
  fi
  if [ -n "$uninstall" ]; then
    (cd run && "$dest/Uninstall" -silent "$dest/Uninstall.log" >/dev/null 2>&1)
    rc=$?
    left=$(cd "$dir" && find Games -printf '%p\n' | sort | tr '\n' ' ')
    want="Games Games/Sweep Games/Sweep/Data Games/Sweep/Data/notes.txt Games/Sweep/Saves Games/Sweep/Saves/slot1.sav "
    reg=$("$SK" reg query 'HKLM\Software\GameKitSweep' 2>/dev/null | tr -d '\r')
    if [ $rc -eq 0 ] && [ "$left" == "$want" ] && [ -z "$reg" ]; then
      good=$((good + 1))
    else
      echo "kill $k after ${delay}s: uninstall $rc, left: $left $reg"
    fi
  else
    (cd run && "$dir/failing.run" -silent "-dir=$dest" </dev/null >/dev/null 2>&1)
    rc=$?
    after=$(snapshot)
    if [ $rc -ne 0 ] && [ "$before" == "$after" ]; then
      good=$((good + 1))
    elif [ $rc -ne 0 ] && [ "$(games | grep -v ' Games/Sweep/Uninstall.log$')" == "$(echo "$installed" | grep -v ' Games/Sweep/Uninstall.log$')" ]; then
      # Killed after the run had marked itself done: the installation
      # is whole and stays (its journal said so). A kill during the
      # finishing actions leaves their records out of the uninstall log,
      # as it leaves out what they would have made.
      finished=$((finished + 1))
    else
      echo "kill $k after ${delay}s: second run $rc; differences:"
      diff <(echo "$before") <(echo "$after") | head -10
    fi
  fi
  rm -rf "$dir/machine" && mkdir -p "$dir/machine/drive_c"
done
echo "$good of $kills kills left the player's files exactly as before; $finished came after the run was done and left the whole installation"
[ $((good + finished)) -eq "$kills" ]
