# The window driver's commands for the window scenarios (sourced after
# the driver runs as the coprocess DRV with its streams on 7 and 8).
# shot NAME: a screenshot of the whole screen into $SHOTS.
shot() { import -window root "$SHOTS/$1.png" 2>/dev/null; }

# drv COMMAND ARGS...: one command of the window driver, which runs once
# for the whole scenario (each program start under Wine costs a second).
# The answer is read whole before it is printed, so a reader that stops
# early (grep -q, head) cannot leave lines behind for the next command.
drv() {
  local IFS=$'\t' line rc=1 answer=""
  printf '%s\n' "$*" >&7
  while IFS= read -r -t 120 line <&8; do
    line=${line%$'\r'}
    case $line in
      "rc "*) rc=${line#rc }; break ;;
      *) answer+="$line"$'\n' ;;
    esac
  done
  printf '%s' "$answer"
  return "$rc"
}
