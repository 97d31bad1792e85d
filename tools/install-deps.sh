#!/bin/bash
# Installs the Debian packages that building and testing need, when any is missing.
set -e
pkgs=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 xvfb xauth x11-utils xdotool imagemagick
  lame sox twolame python3 valgrind
  fonts-wine fonts-wqy-microhei
  openssl osslsigncode
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
