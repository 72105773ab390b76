# Sourced: a private, headless Wine prefix for this run. Call wine_cleanup at the end.
wine_setup() {
  WINE_RUN_DIR=$(mktemp -d /tmp/gk-wine.XXXXXX)
  export WINEPREFIX="$WINE_RUN_DIR/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  # One server and one set of the prefix's services until wine_cleanup.
  # Otherwise the server quits when idle, and the next program under test
  # starts them again with its own output streams, which they then hold
  # open: ctest waits for those streams to close until the test times out.
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1 </dev/null
  wineboot -i >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}
wine_cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  [ -n "${WINE_RUN_DIR:-}" ] && rm -rf "$WINE_RUN_DIR"
  return 0
}
