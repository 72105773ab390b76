# Sourced by the patch scenarios after common.sh: a game "Ridge Runner" on
# the machine of the build under test (a private machine natively, the Wine
# prefix under Wine), patches made by `setupkit patch build`, and the
# patch program run in it.
UPDRIFT=${GK_UPDRIFT:?the Updrift program}
KEY=${GK_PATCH_TEST_KEY:?the test private key}
KEYDIR=$(dirname "$KEY")
if [ -n "$RUN" ]; then
  # The Windows toolkit cannot sign (no OpenSSL): the Linux one builds the
  # Windows patch, as any host can.
  BUILD_SK=${GK_NATIVE_SETUPKIT:?a native setupkit to build Windows patches}
  DRIVE_C="${WINEPREFIX:?the Wine prefix}/drive_c"
  PATCH=patch.exe
else
  BUILD_SK=$SK
  export GK_MACHINE_ROOT="$work/machine"
  DRIVE_C="$GK_MACHINE_ROOT/drive_c"
  PATCH=patch
fi
# Each scenario has its own game folder and registry key: Wine's prefix is
# shared by the scenarios of one run. KEEP=1 keeps the folders to look at.
GAME_NAME="Ridge$$"
GAME_WIN="C:\\Games\\$GAME_NAME"
GAME="$DRIVE_C/Games/$GAME_NAME"
REG_KEY="Software\\GkTest\\$GAME_NAME"
cleanup_game() {
  [ -n "${KEEP:-}" ] || rm -rf "$GAME"
  sk reg delete "HKLM\\$REG_KEY" /f >/dev/null 2>&1
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup_game EXIT

# A program of the build's system with a file version: the game's executable.
# It reads its standard input to the end (so it runs as long as a test wants).
make_exe() {  # PATH VERSION
  mkdir -p "$(dirname "$1")"
  if [ -n "$RUN" ]; then cp "$SK" "$1"; else cp /bin/cat "$1"; fi
  sk res version "$1" "$2" >/dev/null
}
run_game() {  # runs the installed game with its input from the file descriptor the caller opens
  # Under Wine by its C: path, the path the patch program looks for.
  if [ -n "$RUN" ]; then $RUN "$GAME_WIN\\bin\\game.exe" crc -; else "$GAME/bin/game.exe"; fi
}

# Copies a version folder into the game folder with an uninstall log and
# the registry value "MAIN", as the installer leaves a game.
install_game() {  # FOLDER
  rm -rf "$GAME" && mkdir -p "$GAME" && cp -r "$1"/. "$GAME"/
  {
    printf 'Ridge Runner %s\r\n' "$$"  # the display name, as the installer writes it
    (cd "$GAME" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
      printf 'F:%s\\%s\r\n' "$GAME_WIN" "${f//\//\\}"
    done
  } >"$GAME/UnInstall.log"
  sk reg add "HKLM\\$REG_KEY" /v MAIN /d "$GAME_WIN" /f >/dev/null
}

# Runs the patch program; its output lands in out.txt and err.txt.
run_patch() {  # PATCH ARGS...  (standard input as the caller gives it)
  local p=$1
  shift
  $RUN "$work/$p" "$@" >out.txt 2>err.txt
}

# Fingerprint of every file of the game folder.
game_state() { (cd "$GAME" && find . -type f ! -name patch.log -exec md5sum {} + | sort -k2); }
lines() { tr -d '\r'; }
