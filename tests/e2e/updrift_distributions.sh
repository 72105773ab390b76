#!/usr/bin/env bash
# A patch for two editions of a game that cannot tell which one is
# installed: the user chooses on the terminal, the chosen edition's variant
# of a file and its registry value are installed; cancelling the choice
# changes nothing.
# Usage: updrift_distributions.sh SETUPKIT [RUNNER]   (RUNNER is "wine" for the Windows build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh" "$@"
source "$here/lib/patch.sh"

make_exe v100/bin/game.exe 1.00
make_exe v101/bin/game.exe 1.01
printf 'gold edition\n' >gold.txt
printf 'basic edition\n' >basic.txt
cat >desc.cpp <<DESC
configApp="$REG_KEY";
displayName="Ridge Runner";
version="1.01";
isPatch=1;
appName="bin\\game.exe";
class Distributions {
  class Basic { scope=1; name="Basic Edition"; parent=""; };
  class Gold { scope=1; name="Gold Edition"; parent=""; };
};
class UpdateRegistry {
  class GoldOnly { distributions[]={"Gold"}; registryUser=0; registryPath="$REG_KEY"; registryName="Edition"; registryValue="gold"; };
  class BasicOnly { distributions[]={"Basic"}; registryUser=0; registryPath="$REG_KEY"; registryName="Basic"; registryValue="1"; };
};
DESC
$BUILD_SK patch build --description desc.cpp --key "$KEY" --old 1.00=v100 --new 1.01=v101 --program "$UPDRIFT" \
  --entry 'ALL\data\edition.txt.#GOLD'=gold.txt --entry 'ALL\data\edition.txt.#BASIC'=basic.txt \
  "$PATCH" >build.txt 2>&1; check "patch built with the variants" 0 $?

install_game v100
before=$(game_state)
run_patch "$PATCH" -silent < <(printf 'c\n'); check "cancelled: exit 1" 1 $?
grep -q "1) Basic Edition" err.txt; check "cancelled: the editions were offered" 0 $?
check "cancelled: nothing changed" "$before" "$(game_state)"

run_patch "$PATCH" -silent < <(printf '2\n'); check "chosen: exit 0" 0 $?
grep -qx "Gold Edition" <(lines <out.txt); check "chosen edition logged" 0 $?
cmp -s gold.txt "$GAME/data/edition.txt"; check "the chosen edition's file" 0 $?
check "installed version" "1.01" "$(sk res version "$GAME/bin/game.exe" | lines)"
check "the chosen edition's registry value" "    Edition    REG_SZ    gold" \
  "$(sk reg query "HKLM\\$REG_KEY" /v Edition | lines | sed -n 3p)"
sk reg query "HKLM\\$REG_KEY" /v Basic >/dev/null 2>&1; check "not the other edition's" 1 $?
finish
