# The day suite's hands and eyes (sourced by tests/program/day.sh after x_session.sh): the
# program's clock, its start and end, its windows, clicks as a hand makes them, captures, and
# what its data folder holds.

# --- the clock -------------------------------------------------------------------------------
# The program runs under libfaketime with its wall clock offset by what $clock_file says,
# re-read every second; the monotonic clock stays real, so timers and animations run as
# usual while the day jumps ahead. Every process of the program (its web processes too)
# reads the same file.
readonly faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
clock_offset=0
clock_file=""
# The program's wall clock now, in seconds.
program_now() { echo $(($(date +%s) + clock_offset)); }
# clock_to EPOCH: the program's wall clock reads EPOCH (seconds) from now on, within a second.
# Each process takes the new offset at its next read of the file, up to a second apart: a
# jump lands a few seconds before a due moment, so that no page times its pop-up's countdown
# on the old clock and sees it run out at the next read.
clock_to() {
  clock_offset=$(($1 - $(date +%s)))
  if [ "$clock_offset" -ge 0 ]; then echo "+$clock_offset"; else echo "$clock_offset"; fi >"$clock_file"
  sleep 1.2
}
# ISO text of the program's clock now (UTC, whole seconds).
program_iso() { date -u -d "@$(program_now)" +%Y-%m-%dT%H:%M:%SZ; }

# --- homes and the program -------------------------------------------------------------------
# A fresh home named $1 with its XDG folders and a free TARN_PORT; sets $home and $data.
fresh_home() {
  home="$work/$1"
  export HOME="$home"
  export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
  export XDG_RUNTIME_DIR="$home/runtime"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  data="$XDG_DATA_HOME/Vaskel/data"
  export GST_DEBUG_FILE="$home/gstreamer.log"
  TARN_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export TARN_PORT
}

starts=0
# Starts the program on the current clock (x_session.sh's start_vaskel with the clock's
# variables); sets $vaskel_pid and, once it shows, $main. Returns 1 when no main window came
# within 30 s.
start_day_vaskel() {
  starts=$((starts + 1))
  start_vaskel "$home/vaskel-$starts" env LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$clock_file" \
    FAKETIME_CACHE_DURATION=1 FAKETIME_DONT_FAKE_MONOTONIC=1 || return 1
  # The page's start-up (its data and first render) after the window maps.
  sleep 1.5
  settle "$main"
}
# Waits up to $2 tenths of a second for our child $1 to end; sets $status to its exit status,
# or to "running".
wait_exit() {
  local pid=$1 tries=$2
  while [ "$tries" -gt 0 ]; do
    case "$(ps -o stat= -p "$pid" 2>/dev/null)" in ""|Z*) break ;; esac
    sleep 0.1
    tries=$((tries - 1))
  done
  case "$(ps -o stat= -p "$pid" 2>/dev/null)" in
    ""|Z*) wait "$pid"; status=$? ;;
    *) status=running ;;
  esac
}

# --- windows ---------------------------------------------------------------------------------
window_gone() { ! visible_window "$1" >/dev/null; }
# The plan editor: the program's other window titled Vaskel (beside $main). It stays mapped
# while hidden, with an empty shape, so that its page keeps running.
editor_window() {
  local id
  for id in $(xdotool search --pid "$vaskel_pid" --name '^Vaskel$' 2>/dev/null); do
    [ $((id)) != $((main)) ] || continue
    [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = '_NET_WM_NAME = "Vaskel"' ] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && { echo "$id"; return 0; }
  done
  return 1
}
editor_shown() { xwininfo -shape -id "$1" 2>/dev/null | grep -q 'No window shape defined'; }
editor_hidden() { ! editor_shown "$1"; }
# "W H X Y" of a window on the screen.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2}
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print w, h, x, y}'
}
# click WINDOW X Y: a press held a moment at X, Y of the window after the pointer has rested
# there (WebKit takes a press that comes with the move as a press where the pointer was).
click() {
  local w h x y
  read -r w h x y <<<"$(geometry "$1")"
  xdotool mousemove $((x + $2)) $((y + $3))
  sleep 0.25
  xdotool mousedown 1
  sleep 0.05
  xdotool mouseup 1
  sleep 0.3
}
# wheel WINDOW X Y N: N turns of the wheel down over that point.
wheel() {
  local w h x y i
  read -r w h x y <<<"$(geometry "$1")"
  xdotool mousemove $((x + $2)) $((y + $3))
  sleep 0.2
  for i in $(seq 1 "$4"); do xdotool click 5; sleep 0.05; done
  # WebKit scrolls smoothly: the layout stands still only after the animation.
  settle "$1"
}
# settle WINDOW: waits (up to about 8 s) until two captures of the window a moment apart agree.
settle() {
  local previous="" current
  for _ in $(seq 1 16); do
    sleep 0.5
    current=$(timeout 10 import -window "$1" rgb:- 2>/dev/null | md5sum)
    [ "$current" = "$previous" ] && return 0
    previous=$current
  done
  return 1
}
# type_text TEXT: typed key by key, slowly enough for the keymap that xdotool rewrites for
# each Chinese character.
type_text() { xdotool type --delay 150 -- "$1"; sleep 0.3; }
key() { xdotool key "$@"; sleep 0.2; }

# snap NAME: the whole screen into $shots/NAME.png (one capture: the pop-up's countdown
# never stands still).
snap() { timeout 20 import -window root "$shots/$1.png" 2>/dev/null; }
# pixel WINDOW X Y: "R G B" of one pixel of the window.
pixel() {
  import -window "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | head -n1 | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
# primary_button WINDOW: "X Y" of the lowest button drawn in the accent colour of the light
# theme (#9C6310): a dialog's main action, its place following the dialog's content.
primary_button() {
  import -window "$1" -depth 8 txt:- 2>/dev/null | python3 -c '
import re, sys
points = []
for line in sys.stdin:
    found = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if found:
        x, y, r, g, b = map(int, found.groups())
        if abs(r - 0x9C) <= 10 and abs(g - 0x63) <= 10 and abs(b - 0x10) <= 10:
            points.append((x, y))
if not points:
    sys.exit(1)
low = max(y for _, y in points)
button = [(x, y) for x, y in points if y > low - 30]
print(sum(x for x, _ in button) // len(button), sum(y for _, y in button) // len(button))'
}
# red_pixels WINDOW X Y W H: how many pixels of that part of the window are a strong red.
red_pixels() {
  import -window "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- 2>/dev/null | python3 -c '
import re, sys
count = 0
for line in sys.stdin:
    found = re.search(r"\((\d+),(\d+),(\d+)", line)
    if found and not line.startswith("#"):
        r, g, b = map(int, found.groups())
        count += r >= 150 and r - g >= 90 and b <= 110
print(count)'
}
# capture WINDOW FILE [CROP]: the window (or the WxH+X+Y part of it) into FILE.
capture() { timeout 10 import -window "$1" ${3:+-crop "$3" +repage} "$2" 2>/dev/null; }
# differ A B: how many pixels of two captures of one size differ.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d. -f1; }
# brightness WINDOW: the window's mean brightness, 0 to 100.
brightness() { timeout 10 import -window "$1" -colorspace Gray -format '%[fx:int(100*mean)]' info: 2>/dev/null; }
is_red() { [ "$1" -ge 150 ] && [ $(($1 - $2)) -ge 90 ] && [ "$3" -le 110 ]; }

# --- the data folder -------------------------------------------------------------------------
field() { /usr/bin/python3 "$here/day_data.py" "$data" plan "$1" "$2"; }
# field_is TITLE FIELD JSON: the stored field of that plan is exactly that JSON.
has_plan() { field "$1" id >/dev/null; }
field_is() { [ "$(field "$1" "$2")" = "$3" ]; }
count_sets() { find "$data/backups" -mindepth 1 -maxdepth 1 -type d -name "$1" 2>/dev/null | wc -l; }
rings_played() { grep -c '<vaskel-ring> completed state change to PLAYING' "$GST_DEBUG_FILE" 2>/dev/null; }
rings_more_than() { [ "$(rings_played)" -gt "$1" ]; }

# --- the tray ----------------------------------------------------------------------------------
tray() { /usr/bin/python3 "$here/tray.py" "$vaskel_pid" "$@"; }
