# Sourced by the demos: stages with their times, quiet commands, and builds
# of chosen targets that show their progress on one line.
stage() {
  local what=$1 start=$SECONDS
  shift
  printf '%s ...\n' "$what"
  "$@"
  printf '%s: done in %ds\n' "$what" $((SECONDS - start))
}
quietly() { "$@" >/dev/null; }
# build PRESET TARGET...: Ninja's [n/m] lines, kept to one updating line on a terminal.
build() {
  local rc=0 preset=$1
  shift
  cmake --build --preset "$preset" -j "${JOBS:-2}" --target "$@" 2>&1 | while IFS= read -r line; do
    case $line in
      \[*/*\]*) if [ -t 1 ]; then printf '\r  %-76.76s' "$line"; else printf '  %s\n' "${line:0:76}"; fi ;;
      *error*|*Error*) printf '\n%s\n' "$line" ;;
    esac
  done || rc=$?
  if [ -t 1 ]; then printf '\n'; fi
  return $rc
}
