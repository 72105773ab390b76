# Sourced: a private, headless Wine prefix for this run. Call wine_cleanup at the end.
wine_setup() {
  WINE_RUN_DIR=$(mktemp -d /tmp/gk-wine.XXXXXX)
  export WINEPREFIX="$WINE_RUN_DIR/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  wineboot -i >/dev/null 2>&1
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
