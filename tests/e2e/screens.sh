#!/bin/bash
# Screenshots of the two views: the web view at start (tool bar over the browser) and, after a
# click on btnList, the player view (tool bar, album area, player bar with its buttons and texts).
source "$(dirname "$0")/common.sh" "$1"
e2e_begin
here=$(dirname "$0")

# Takes the client area into $2 until the checks of view $1 hold (the window may still be
# drawing on a busy machine).
shoot_and_check() {
  local view=$1 png=$2
  for _ in 1 2 3 4 5 6; do
    sleep 1
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$png"
    python3 "$here/check_screens.py" "$view" "$png" >"$png.log" && { cat "$png.log"; return 0; }
  done
  cat "$png.log"
  return 1
}

start_player
vlprobe window 30000 || fail "no window"
read -r x y w h <<<"$(vlprobe rect)"
[ "$w" = 836 ] && [ "$h" = 619 ] || fail "client area is ${w}x${h}"
shoot_and_check web "$build/e2e-web.png" || fail "web view"

xdotool mousemove $((x + 135)) $((y + 37)) click 1
# The pointer leaves the window, so no button glows in the picture.
sleep 0.5
xdotool mousemove 1 1
shoot_and_check player "$build/e2e-player.png" || fail "player view"

close_player || fail "the player ended with $?"
echo "PASS"
