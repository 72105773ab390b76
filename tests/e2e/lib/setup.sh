# Sourced by the Setup scenarios after common.sh: builds installer packages
# from the Setup program and runs them on the private machine.
SETUP_PROGRAM=${GK_SETUP:?the Setup program}
PKG_TOOL="python3 $(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup_package.py"
export GK_MACHINE_ROOT="$work/machine"
mkdir -p "$work/machine/drive_c"
# The program's name on this system.
case "$SETUP_PROGRAM" in *.exe) EXE=.exe ;; *) EXE= ;; esac
# A destination folder as the program sees it (Wine maps Z: to /).
dest_arg() {
  if [ -n "$RUN" ]; then echo "Z:$(echo "$1" | tr / '\\')"; else echo "$1"; fi
}
# make_package OUT SCRIPT [NAME=FILE]...: a copy of Setup with the script,
# the texts and the given resources.
make_package() {
  local out=$1 script=$2
  shift 2
  cp "$SETUP_PROGRAM" "$out"
  sk res add "$out" SETUP.DAT="$script" SETUP.CSV="$work/Setup.csv" "$@" >/dev/null
}
# run_setup FOLDER PROGRAM ARGS...: runs the installer in FOLDER, output in
# $work/out.txt; the exit status is the installer's.
run_setup() {
  local folder=$1
  shift
  (cd "$folder" && $RUN "$@" </dev/null >"$work/out.txt" 2>&1)
}
# The texts every package carries.
cat >"$work/Setup.csv" <<'CSV'
LANGUAGE,English
SETUP_STR_APP_NAME,"%0 Setup"
SETUP_STR_ERR_FILE_CRC,"The file %1 is damaged."
SETUP_STR_ERR_FILE_NOT_FOUND,"The file %1 was not found."
SETUP_STR_RESULT_ERROR,"The installation of %0 failed."
SETUP_STR_RESULT_INTERERR,"Internal error."
SETUP_STR_RESULT_CANCELUSER,"The installation was cancelled."
SETUP_STR_ALREADY_INSTALLED,"%0 is installed already. Install again?"
CSV
# crlf FILE: turns a file's line ends into CR LF.
crlf() { sed -i 's/$/\r/' "$1"; }
