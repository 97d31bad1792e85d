#!/bin/bash
# Runs a Windows program under the wine64 loader itself (the `wine` wrapper may pick a 32-bit
# loader that cannot run here), with a private prefix and a display.
#   tools/wine-run.sh [--prefix DIR] program.exe [args...]
set -e
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${WINEPREFIX:-}
if [ "${1:-}" = --prefix ]; then
  prefix=$2
  shift 2
fi
[ -n "$prefix" ] || prefix=$PWD/wineprefix
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko downloads: there is no network, and their prompts would wait for a user.
# No debugger on a crash either: it would wait until the test times out.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=d;winedbg.exe=d}
loader=/usr/lib/wine/wine64

source "$here/display.sh"
vl_ensure_display

mkdir -p "$(dirname "$prefix")"
if [ ! -f "$prefix/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      WINEDLLOVERRIDES="mscoree=d;mshtml=d" "$loader" wineboot --init >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w 2>/dev/null || true
    fi
  ) 9>"$prefix.lock"
fi
exec "$loader" "$@"
