#!/bin/bash
# Screenshots of the two views: the web view at start (tool bar over the browser) and, after a
# click on btnList, the player view (tool bar, album area, player bar with its buttons and texts).
source "$(dirname "$0")/common.sh" "$1"
e2e_begin
here=$(dirname "$0")

start_player
vlprobe window 30000 || fail "no window"
read -r x y w h <<<"$(vlprobe rect)"
[ "$w" = 836 ] && [ "$h" = 619 ] || fail "client area is ${w}x${h}"
sleep 1
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$build/e2e-web.png"
python3 "$here/check_screens.py" web "$build/e2e-web.png" || fail "web view"

xdotool mousemove $((x + 135)) $((y + 37)) click 1
sleep 1
# The pointer leaves the window, so no button glows in the picture.
xdotool mousemove 1 1
sleep 0.5
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$build/e2e-player.png"
python3 "$here/check_screens.py" player "$build/e2e-player.png" || fail "player view"

close_player || fail "the player ended with $?"
echo "PASS"
