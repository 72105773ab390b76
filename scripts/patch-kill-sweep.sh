#!/usr/bin/env bash
# Kills a native patch run (1.00 -> 1.02 of a generated game) with SIGKILL
# at random moments, runs the patch once more, and checks that the game is
# then exactly 1.02 with nothing of the patch program left behind.
# Usage: scripts/patch-kill-sweep.sh [--wine] [KILLS] [FILES]
# (after a native build; with --wine the Windows program under Wine, after
# the Windows build too: the native toolkit builds and signs the patch)
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
wine_mode=
if [ "${1:-}" == "--wine" ]; then
  wine_mode=1
  shift
fi
kills=${1:-20}
files=${2:-300}
native=$repo/build/native
export GK_PATCH_TEST_KEY=$native/patch-test-key/private.pem
if [ -n "$wine_mode" ]; then
  build=$repo/build/windows
  source "$repo/scripts/wine-env.sh"
  wine_setup
  export GK_UPDRIFT=$build/Updrift/App/UpdriftTerminal.exe
  export GK_NATIVE_SETUPKIT=$native/Tools/setupkit/setupkit
  export GK_PATCH_TEST_KEY=$build/patch-test-key/private.pem
  source "$repo/tests/e2e/lib/common.sh" "$build/Tools/setupkit/setupkit.exe" wine
else
  export GK_UPDRIFT=$native/Updrift/App/Updrift
  source "$repo/tests/e2e/lib/common.sh" "$native/Tools/setupkit/setupkit"
fi
source "$repo/tests/e2e/lib/patch.sh"
[ -z "$wine_mode" ] || trap 'cleanup_game; wine_cleanup' EXIT

# ---- the game: many files, some large, changed, removed and added in 1.02
make_exe v100/bin/game.exe 1.00
make_exe v102/bin/game.exe 1.02
python3 - "$files" <<'PY'
import os, random, sys
random.seed(7)
n = int(sys.argv[1])
for i in range(n):
    size = random.choice([2000, 20000, 200000, 2000000]) if i % 10 else 4000000
    body = bytes(random.getrandbits(8) for _ in range(256)) * (size // 256)
    rel = "data/d%02d/file%03d.pak" % (i % 17, i)
    os.makedirs("v100/" + os.path.dirname(rel), exist_ok=True)
    os.makedirs("v102/" + os.path.dirname(rel), exist_ok=True)
    if i % 7 != 3:
        open("v100/" + rel, "wb").write(body)
    if i % 11 != 5:
        changed = body if i % 3 == 0 else body[: len(body) // 2] + b"1.02" + body[len(body) // 2 :]
        open("v102/" + rel, "wb").write(changed)
PY
cat >desc.cpp <<DESC
configApp="$REG_KEY";
displayName="Sweep";
version="1.02";
isPatch=1;
appName="bin\\\\game.exe";
DESC
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.02=v102 --program "$UPDRIFT" "$PATCH" \
  >build.txt 2>&1 || { cat build.txt; exit 1; }

exactly_102() {  # the game is 1.02 and holds nothing else but its uninstall log
  diff -r -q -x UnInstall.log v102 "$GAME" >diff.txt 2>&1
}
install_game v100
start=$(date +%s%N)
run_patch "$PATCH" -silent </dev/null
whole=$((($(date +%s%N) - start) / 1000000))
exactly_102; check "an uninterrupted run gives 1.02 (${whole} ms)" 0 $?
[ "$whole" -gt 0 ] || whole=1

good=0
midway=0
for i in $(seq 1 "$kills"); do
  install_game v100
  at=$((RANDOM % whole))
  $RUN "$work/$PATCH" -silent </dev/null >out.txt 2>err.txt &
  pid=$!
  sleep "$(awk -v m="$at" 'BEGIN { printf "%.3f", m / 1000 }')"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # Killed while the update was under way (not before or after it).
  [ -f "$GAME/Updrift.journal" ] && midway=$((midway + 1))
  run_patch "$PATCH" -silent </dev/null
  rc=$?
  if [ $rc -eq 0 ] && exactly_102; then
    good=$((good + 1))
  else
    echo "kill $i at ${at} ms: exit $rc"; sed 's/^/    /' diff.txt | head -5; tail -3 out.txt | sed 's/^/    /'
  fi
done
echo "     $midway of the $kills kills came while the update was under way"
check "after a kill at $kills random moments and one more run: exactly 1.02" "$kills" "$good"
finish
