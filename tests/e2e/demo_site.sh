#!/bin/bash
# The player against the demo site (tools/demo-site) on a loopback server: at start it fetches
# the manifest and sends the browser to the manifest's home page; an album handed over with
# command 2, whose song entries are names relative to the site, plays from the manifest's song
# base, with its title shown and its time running.
source "$(dirname "$0")/common.sh" "$1"
exe=$build/tests/e2e/vlapp-test.exe
# In the build folder: what a failed run leaves stays there to look at, until the next run.
work=$build/e2e-demo-site
rm -rf "$work"
mkdir -p "$work/site" "$work/xdg/alsa"
# Without a sound card the player plays to a silent device, so its time still runs.
printf 'pcm.!default {\n  type null\n}\n' >"$work/xdg/alsa/asoundrc"
export XDG_CONFIG_HOME=$work/xdg
writer_exe=$build/tools/album-writer/album-writer.exe
writer() { "$loader" "$writer_exe" "$@" 2>&1 | tr -d "\r"; return "${PIPESTATUS[0]}"; }
log=$work/http.log

# The site's server logs each request; its port is picked by the system, and the site is made
# for that port while the display and the wine prefix start.
trap 'kill "${pids[@]}" 2>/dev/null' EXIT
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$log" 2>&1 &
pids+=($!)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "no web server"
python3 "$top/tools/demo-site/make_site.py" "$work" "$port" --albums 2 --seconds 6 &
site_maker=$!
pids+=($site_maker)
e2e_begin
wait "$site_maker" || fail "the demo site was not made"
# What the manifest gives, read back from it, and the album that the check plays.
manifest=$work/site/vlup/update.xml
value() { sed -n "s/.*<$1 value=\"\([^\"]*\)\".*/\1/p" "$manifest"; }
home=$(value host)
songbase=$(value murl)
[ -n "$home" ] && [ -n "$songbase" ] || fail "the manifest gives no home page or song base"
IFS=$'\t' read -r id title picture songs <<<"$(sed -n 2p "$work/albums.tsv")"

# The path part of an address on the site, as the server logs it.
site_path() { echo "/${1#http://127.0.0.1:"$port"/}"; }
# Waits up to $2 tenths of a second for a request line matching $1 in the server's log.
requested() {
  for _ in $(seq "$2"); do
    grep -q "\"GET $1 HTTP/1\.[01]\" 200 " "$log" && return 0
    sleep 0.1
  done
  return 1
}

export VL_TEST_UPDATE_HOST=127.0.0.1:$port
start_player
vlprobe window 30000 >/dev/null || fail "no window"
read -r x y _ h <<<"$(vlprobe rect)"
requested /vlup/update.xml 300 || fail "the manifest was not fetched"
requested "$(site_path "$home")" 300 || fail "the browser did not open the home page $home"
echo "home page $home opened"

# The player bar's title, at its left, and time text beside it.
shot() {
  import -window root -crop "$3x28+$((x + $2))+$((y + h - 49))" +repage "$work/$1.png"
}
same() { compare -metric AE "$work/$1.png" "$work/$2.png" null: >/dev/null 2>&1; }
# Light text on the bar's dark: some of the pixels are light, most are not.
has_text() {
  local m
  m=$(convert "$work/$1.png" -colorspace gray -threshold 60% -format '%[fx:mean]' info:)
  python3 -c 'import sys; sys.exit(not 0.005 < float(sys.argv[1]) < 0.5)' "$m"
}
# The player view through its tool button, to see the title the player shows before it plays.
xdotool mousemove $((x + 135)) $((y + 37)) click 1
sleep 0.5
xdotool mousemove 1 1
for _ in $(seq 20); do
  sleep 0.5
  shot idle 10 300
  has_text idle && break
done
has_text idle || fail "the player bar shows no title"

writer --command 2 --id "$id" --title "$title" --picture "$picture" --songs "$songs" ||
  fail "command 2 not delivered"
requested "$(site_path "$home")$picture" 300 || fail "the cover was not fetched at the home page address"
# Each entry is "/" and a name; the player drops the first character and joins the rest to the
# song base, where the first song is fetched.
first=${songs%%,*}
first=${first%%|*}
requested "$(site_path "$songbase")${first#/}" 300 || fail "the first song was not fetched"
echo "song $(site_path "$songbase")${first#/} fetched"

# Playing: the title is no longer the one shown before, and the time runs.
ok=
for _ in $(seq 20); do
  shot time1 320 110
  sleep 1
  shot time2 320 110
  shot title 10 300
  if has_text title && ! same idle title && ! same time1 time2; then
    ok=1
    break
  fi
done
cp "$work/title.png" "$build/e2e-demo-title.png"
[ -n "$ok" ] || fail "the song's title and running time were not shown"

# Every song the player fetched lies at the song base under a name the album gave.
names=$(echo "$songs" | tr ',' '\n' | sed 's/|.*//; s|^/||')
while read -r path; do
  name=${path#"$(site_path "$songbase")"}
  [ "$name" != "$path" ] && echo "$names" | grep -qxF "$name" ||
    fail "a song was fetched from $path"
done < <(grep -o '"GET /[^ ]*\.mp3 HTTP' "$log" | sed 's/^"GET //; s/ HTTP$//')

close_player || fail "the player ended with $?"
rm -rf "$work"
echo "PASS"
