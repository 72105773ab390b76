#!/usr/bin/env bash
# Installs what the build, the tests and the demo need (Debian), only what is missing.
set -euo pipefail
PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev libssl-dev googletest libgtest-dev
          libbenchmark-dev mingw-w64 libz-mingw-w64-dev wine wine64 fonts-wine xvfb xauth xdotool tmux
          gzip pigz xdelta3 hyperfine openssl xxd python3 icoutils python3-pefile binutils
          liblnk-utils desktop-file-utils clang-format imagemagick osslsigncode
          libtsan2  # ThreadSanitizer's runtime, for the tsan preset
          rapidjson-dev nlohmann-json3-dev)  # the last two: reference parsers of the config benchmark
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" fonts-wine >/dev/null
fi
