# Sourced by the window scenarios after common.sh. start_screen gives a
# scenario a virtual screen of its own (DISPLAY) and, under Wine, a prefix
# of its own whose desktop lives on that screen; stop_screen ends both.
# Wine makes a prefix's desktop with the display of the program that
# starts it, and keeps it a few seconds after the last program ends: in
# the run's shared prefix, the windows of a program started just after one
# without a screen would be made on no screen at all.
start_screen() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display.txt" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display.txt" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display.txt")
  if [ -n "$RUN" ]; then
    source "$here/../../scripts/wine-env.sh"
    wine_setup
    screen_prefix=1
  fi
}
stop_screen() {
  if [ -n "${screen_prefix:-}" ]; then
    wine_cleanup
    screen_prefix=
  fi
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=
  fi
}
