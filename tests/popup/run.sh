#!/usr/bin/env bash
# The reminder pop-up and the reminder bar in a real X session: starts its own X server
# (Xvfb), window manager (openbox) and session bus, runs tests/popup's popup_probe (the GTK
# shell with the reminder back end) and checks the two windows from outside with xprop,
# xwininfo and xdotool: size, place, keep-above, skip-taskbar, no frame, fixed size, reuse of
# the one window, hiding and showing the bar, and its drag along the top edge.
# Works as root and without a display.
# Usage: tests/popup/run.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/popupx)
# Prints one line "popup: N passed, M failed" last; exits non-zero when anything failed.
# VASKEL_POPUP_KEEP=1 keeps the work folder of a failed run, VASKEL_POPUP_KEEP=all of any run.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD:-$repo/build/popupx}}
case $build in
  /*) ;;
  *) if [ -d "$build" ]; then build=$(cd "$build" && pwd); else build=$repo/$build; fi ;;
esac
probe=$build/tests/popup/popup_probe

SUITE=popup
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"

# xprop prints window titles in the locale's encoding.
export LC_ALL=C.UTF-8

require_tools Xvfb openbox xdotool xwininfo xprop python3
[ -x "$probe" ] || fail "probe built" "$probe not found (is tests/popup in the build?)"
[ "$failed" -eq 0 ] || finish

x_session_workdir
start_x_session
# The test's choice, not the product's: no GPU under Xvfb.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
unset TARN_CDP_PORT TARN_REREMIND_MS
# In a sanitizer build, the libraries' own leaks are not ours to report.
export LSAN_OPTIONS="suppressions=$repo/tests/popup/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Where the primary monitor puts the windows (1920 by 1080, scale 1, 56 pixels kept free at
# the bottom): the pop-up 24 pixels from the bottom-right corner, the bar at the top.
readonly screen_width=1920 screen_height=1080 reserve=56
readonly popup_width=460 popup_height=300 popup_margin=24 bar_width=440 bar_height=46
readonly popup_x=$((screen_width - popup_width - popup_margin))
readonly popup_y=$((screen_height - reserve - popup_height - popup_margin))

# --- the probe -----------------------------------------------------------------------------
# start_probe NAME [VAR=VALUE...]: a probe run with a fresh home and data folder.
run_dir="" log="" probe_pid=""
start_probe() {
  local name=$1
  shift
  run_dir="$work/$name"
  log="$run_dir/out"
  mkdir -p "$run_dir/home/.local/share" "$run_dir/home/.config" "$run_dir/home/.cache" "$run_dir/runtime"
  chmod 700 "$run_dir/runtime"
  env HOME="$run_dir/home" XDG_DATA_HOME="$run_dir/home/.local/share" XDG_CONFIG_HOME="$run_dir/home/.config" \
    XDG_CACHE_HOME="$run_dir/home/.cache" XDG_RUNTIME_DIR="$run_dir/runtime" \
    PROBE_COMMANDS="$run_dir/command" "$@" "$probe" >"$log" 2>"$run_dir/err" &
  probe_pid=$!
  pids+=($probe_pid)
  wait_for 150 grep -q '^probe ready' "$log"
}
# log_count PATTERN: lines of the probe's output matching the extended regex.
log_count() { grep -c -E "$1" "$log"; }
# wait_log N PATTERN: waits until at least N lines match.
wait_log() { wait_for 100 sh -c "[ \$(grep -c -E '$2' '$log') -ge $1 ]"; }
# send COMMAND: hands one command to the probe and waits until it has run it.
send() {
  local before
  before=$(log_count "^done $1\$")
  printf '%s\n' "$1" >"$run_dir/command.tmp" && mv "$run_dir/command.tmp" "$run_dir/command"
  wait_log $((before + 1)) "^done $1\$" || { fail "probe runs '$1'" "no answer"; return 1; }
}
# stop_probe: ends the run as the program's quit does; it must end by itself with code 0.
stop_probe() {
  local status
  if kill -0 "$probe_pid" 2>/dev/null; then
    send exit >/dev/null
    wait_for 100 sh -c "! kill -0 $probe_pid" || kill "$probe_pid" 2>/dev/null
  fi
  wait "$probe_pid" 2>/dev/null
  status=$?
  check "probe run $(basename "$run_dir") ends with code 0" "status $status; $(tail -2 "$run_dir/err")" test "$status" -eq 0
}
setting() {
  python3 -c 'import json, sys
try:
    print(json.dumps(json.load(open(sys.argv[1], encoding="utf-8")).get(sys.argv[2])))
except (OSError, ValueError) as error:
    print("unreadable:", error)' "$run_dir/home/.local/share/Vaskel/data/settings.json" "$1"
}
# setting_is KEY JSON: settings.json holds that value under KEY.
setting_is() { [ "$(setting "$1")" = "$2" ]; }

# --- reading windows from outside ----------------------------------------------------------
# find_window TITLE: the managed client window with that _NET_WM_NAME.
find_window() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
    if [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME = \"$1\"" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# geometry ID: "WIDTH HEIGHT X Y MAPSTATE" of the client window.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2}
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Map State:/ {m=$3}
    END {print w, h, x, y, m}'
}
is_viewable() { [ "$(geometry "$1" | awk '{print $5}')" = IsViewable ]; }
is_unmapped() { [ "$(geometry "$1" | awk '{print $5}')" = IsUnMapped ]; }
has_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q "$2"; }
# No decorations asked for (Motif hints: the decorations flag set, decorations 0) and none
# drawn by the window manager.
is_frameless() {
  local motif extents
  motif=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r flags _ decorations _ <<<"$motif"
  [ -n "$motif" ] && [ $((flags & 2)) -ne 0 ] && [ $((decorations)) -eq 0 ] && [ "$extents" = "0,0,0,0" ]
}
# fixed_size ID W H: the size hints keep the user from resizing it.
fixed_size() {
  local hints
  hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null)
  grep -q "minimum size: $2 by $3" <<<"$hints" && grep -q "maximum size: $2 by $3" <<<"$hints"
}
# placed_before_map ID LABEL X Y: the window was mapped with a position of its own in its
# hints, so the window manager did not place it by its own rules, and the shell reported it at
# that place. (An X trace shows GTK moving the window there before the map and openbox mapping
# its frame there.) The window manager's new frame stands unmapped at 0,0 before it is moved,
# so the first moved event the program hears must already be the real place: a moved event
# at 0,0 would hide the main window to the bar.
placed_before_map() {
  local first
  first=$(grep "^moved $2 " "$log" | head -n1)
  [ "$first" = "moved $2 $3 $4" ] || { echo "  first moved event of $2: '$first'"; return 1; }
  xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null | grep -q -E "(program|user) specified location"
}
decimal() { printf '%d' "$1" 2>/dev/null; }
is_active() {
  [ "$(decimal "$(xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*')")" = "$(decimal "$1")" ]
}
not_active() { ! is_active "$1"; }
# above ID OTHER: ID stands above OTHER in the window manager's stacking order.
above() {
  local list index_id=-1 index_other=-1 i=0 id
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*')
  for id in $list; do
    [ "$(decimal "$id")" = "$(decimal "$1")" ] && index_id=$i
    [ "$(decimal "$id")" = "$(decimal "$2")" ] && index_other=$i
    i=$((i + 1))
  done
  [ "$index_id" -ge 0 ] && [ "$index_other" -ge 0 ] && [ "$index_id" -gt "$index_other" ]
}
# close_window ID: asks the window manager to close the window (_NET_CLOSE_WINDOW, as a
# taskbar or the window menu does); it then sends the window WM_DELETE_WINDOW.
close_window() {
  python3 - "$1" <<'PYTHON'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1], 0)
event.xclient.message_type = x11.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
event.xclient.format = 32
event.xclient.data[1] = 2  # the request comes from a pager or taskbar
substructure_notify_and_redirect = (1 << 19) | (1 << 20)
x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, substructure_notify_and_redirect, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
PYTHON
}
describe() {
  echo "$(geometry "$1"); $(xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed 's/.* = //')"
}
# page_payload LABEL EVENT N: the payload of the N-th such event the page saw.
page_payload() { grep "^page $1 $2 " "$log" | sed -n "${3}p" | cut -d' ' -f4-; }
payload_field() { python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1]).get(sys.argv[2])))' "$1" "$2" 2>/dev/null; }

# The checks every look at a window makes; NAME says which one and when.
window_checks() {
  local name=$1 id=$2 width=$3 height=$4 x=$5 y=$6 got
  got=$(geometry "$id")
  read -r w h gx gy _ <<<"$got"
  check "$name: $width by $height" "got ${w}x${h}" test "$w $h" = "$width $height"
  check "$name: at $x,$y" "got $gx,$gy" test "$gx $gy" = "$x $y"
  check "$name: above other windows (_NET_WM_STATE_ABOVE)" "$(describe "$id")" has_state "$id" _NET_WM_STATE_ABOVE
  check "$name: not in the taskbar (_NET_WM_STATE_SKIP_TASKBAR)" "$(describe "$id")" has_state "$id" _NET_WM_STATE_SKIP_TASKBAR
  check "$name: frameless" "$(xprop -id "$id" _MOTIF_WM_HINTS _NET_FRAME_EXTENTS | tr '\n' ' ')" is_frameless "$id"
  check "$name: cannot be resized" "$(xprop -id "$id" WM_NORMAL_HINTS | grep size | tr '\n' ' ')" fixed_size "$id" "$width" "$height"
  # An ordinary window that the user raises stays below it.
  if [ -n "$other" ]; then
    xdotool windowactivate "$other" 2>/dev/null
    wait_for 50 is_active "$other"
    check "$name: stays above an ordinary window that was raised" \
      "stacking $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //')" above "$id" "$other"
  fi
}

# === first run: the pop-up, the bar and an ordinary window ===================================
if ! start_probe main PROBE_MINIBAR_X=99999; then
  fail "probe starts" "$(tail -3 "$run_dir/err")"
  finish
fi
other=""
wait_for 100 find_window probe-other && other=$(find_window probe-other)
[ -n "$other" ] || fail "ordinary window maps" "no window probe-other"

# --- the pop-up: built hidden, shown only once its page can receive the reminder -------------
send "enqueue plan-a"
send "enqueue plan-b"
popup=""
mapped_early=""
for _ in $(seq 1 300); do
  popup=$(find_window "计划提醒 - Vaskel") && is_viewable "$popup" && break
  popup=""
  kill -0 "$probe_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$popup" ]; then
  fail "pop-up maps" "no visible window titled 计划提醒 - Vaskel; $(tail -3 "$run_dir/err")"
else
  [ "$(log_count '^page reminder subscribed')" -ge 1 ] || mapped_early=yes
  check "pop-up maps only once its page has subscribed" "visible before the page was ready" test -z "$mapped_early"
  wait_log 1 '^page reminder show-reminder '
  first=$(page_payload reminder show-reminder 1)
  check "pop-up page receives the first queued reminder" "got '$first'" \
    test "$(payload_field "$first" id)" = '"plan-a"'
  check "pop-up: has the focus when shown" "active $(xprop -root _NET_ACTIVE_WINDOW)" wait_for 50 is_active "$popup"
  window_checks "pop-up" "$popup" $popup_width $popup_height $popup_x $popup_y
  check "pop-up: placed before it was mapped" \
    "$(xprop -id "$popup" WM_NORMAL_HINTS | grep location); $(grep -m1 '^moved reminder' "$log")" \
    placed_before_map "$popup" reminder $popup_x $popup_y
  # A resize asked from outside, as a user's would be, is refused by the window manager.
  xdotool windowsize "$popup" 700 500 2>/dev/null
  sleep 0.5
  read -r w h _ <<<"$(geometry "$popup")"
  check "pop-up: a resize from outside leaves it at $popup_width by $popup_height" "got ${w}x$h" \
    test "$w $h" = "$popup_width $popup_height"
  # Only one reminder at a time: the second waits.
  check "pop-up shows one reminder at a time" "$(grep '^page reminder show-reminder' "$log")" \
    test "$(log_count '^page reminder show-reminder ')" -eq 1
fi

# --- the bar --------------------------------------------------------------------------------
send "show-bar"
bar=""
for _ in $(seq 1 300); do
  bar=$(find_window "Vaskel - 提醒小条") && is_viewable "$bar" && break
  bar=""
  sleep 0.05
done
bar_x=$((screen_width - bar_width))
if [ -z "$bar" ]; then
  fail "bar maps" "no visible window titled Vaskel - 提醒小条; $(tail -3 "$run_dir/err")"
else
  wait_for 30 grep -q '^page minibar minibar-data ' "$log"
  check "bar: shown without taking the focus" "active $(xprop -root _NET_ACTIVE_WINDOW)" not_active "$bar"
  window_checks "bar (miniBarX 99999)" "$bar" $bar_width $bar_height $bar_x 0
  check "bar: placed before it was mapped" \
    "$(xprop -id "$bar" WM_NORMAL_HINTS | grep location); $(grep -m1 '^moved minibar' "$log")" \
    placed_before_map "$bar" minibar $bar_x 0
  data=$(page_payload minibar minibar-data 1)
  # The page reports ready while it is still loading, as the real bar page does: its first
  # data must reach it all the same.
  check "bar page receives the next pending reminder, overdue, in answer to win_ready" \
    "got '$data'; $(grep -m1 '^command win_ready' "$log")" \
    test "$(payload_field "$data" id) $(payload_field "$data" overdue)" = '"plan-a" true'
  check "settings.json: miniBarVisible true once shown" "got $(setting miniBarVisible)" \
    setting_is miniBarVisible true
fi
# A picture of the screen with both windows, for a person to look at.
import -window root "$build/tests/popup/last-screenshot.png" 2>/dev/null

# --- closing the pop-up through the window manager hides it; the next reminder reuses it ----
if [ -n "$popup" ]; then
  close_window "$popup"
  check "closing the pop-up asks the program" "$(grep '^window-event' "$log" | tr '\n' ' ')" \
    wait_log 1 '^window-event close-requested reminder'
  check "the page hears reminder-reset" "$(grep '^page reminder' "$log" | tr '\n' ' ')" \
    wait_log 1 '^page reminder reminder-reset '
  check "the next reminder is delivered to the same page" "$(grep '^page reminder show' "$log" | tr '\n' ' ')" \
    wait_log 2 '^page reminder show-reminder '
  second=$(page_payload reminder show-reminder 2)
  check "the next reminder is the second queued one" "got '$second'" \
    test "$(payload_field "$second" id)" = '"plan-b"'
  check "the pop-up window was not destroyed" "$(grep '^window-event destroyed' "$log")" \
    test "$(log_count '^window-event destroyed reminder')" -eq 0
  again=""
  wait_for 50 sh -c "xwininfo -id $popup | grep -q IsViewable" && again=$(find_window "计划提醒 - Vaskel")
  check "the next reminder shows in the same X window" "first $popup, now '${again:-none visible}'" \
    test "$(decimal "${again:-0}")" = "$(decimal "$popup")"
  if [ -n "$again" ]; then
    check "pop-up reused: has the focus when shown" "active $(xprop -root _NET_ACTIVE_WINDOW)" wait_for 50 is_active "$popup"
    window_checks "pop-up reused" "$popup" $popup_width $popup_height $popup_x $popup_y
  fi

  # The page answers and closes itself: hidden, kept for the next reminder, no reset sent.
  send "page-close"
  check "a page that closes itself hides the pop-up" "$(describe "$popup")" wait_for 50 is_unmapped "$popup"
  check "the hidden pop-up window still exists" "xwininfo fails" sh -c "xwininfo -id $popup >/dev/null 2>&1"
  sleep 0.5  # longer than the 300 ms after which a queued reminder would open
  check "with the queue empty it stays hidden, without a reset" \
    "$(grep -c '^page reminder reminder-reset' "$log") resets, $(describe "$popup")" \
    sh -c "[ $(log_count '^page reminder reminder-reset ') -eq 1 ] && xwininfo -id $popup | grep -q IsUnMapped"
fi

# --- hiding and showing the bar again: the same window at the same place -------------------
if [ -n "$bar" ]; then
  send "hide-bar"
  check "hiding the bar unmaps it" "$(describe "$bar")" wait_for 50 is_unmapped "$bar"
  check "settings.json: miniBarVisible false once hidden" "got $(setting miniBarVisible)" \
    setting_is miniBarVisible false
  data_before=$(log_count '^page minibar minibar-data ')
  send "show-bar"
  check "showing it again maps the same X window" "$(describe "$bar")" wait_for 50 is_viewable "$bar"
  window_checks "bar shown again" "$bar" $bar_width $bar_height $bar_x 0
  check "the bar page receives fresh data when shown again" "$(grep -c '^page minibar minibar-data' "$log") events" \
    wait_log $((data_before + 1)) '^page minibar minibar-data '

  # --- dragging the bar: it follows the pointer along the top edge only ---------------------
  # drag FROM_X TO_X TO_Y: presses on the bar at FROM_X, moves in steps, releases.
  drag() {
    local from=$1 to=$2 to_y=$3 i begun
    begun=$(log_count '^page minibar drag-begun')
    xdotool mousemove "$from" 20
    sleep 0.2
    xdotool mousedown 1
    wait_log $((begun + 1)) '^page minibar drag-begun' || echo "drag not begun" >&2
    for i in 1 2 3 4 5 6; do
      xdotool mousemove $((from + (to - from) * i / 6)) $((20 + (to_y - 20) * i / 6))
      sleep 0.1
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.4
  }
  drag $((bar_x + 220)) $((bar_x + 220 - 600)) 200
  read -r _ _ gx gy _ <<<"$(geometry "$bar")"
  check "a drag moves the bar by the pointer's travel, along the top edge" "at $gx,$gy" \
    test "$gx $gy" = "$((bar_x - 600)) 0"
  check "settings.json: miniBarX holds the dragged x" "got $(setting miniBarX)" \
    wait_for 20 setting_is miniBarX "$((bar_x - 600))"
  drag $((bar_x - 600 + 220)) 0 20
  read -r _ _ gx gy _ <<<"$(geometry "$bar")"
  check "a drag past the left edge stops the bar at the edge" "at $gx,$gy" test "$gx $gy" = "0 0"
  check "settings.json: miniBarX 0 after the drag to the edge" "got $(setting miniBarX)" \
    wait_for 20 setting_is miniBarX 0
fi
stop_probe

# === the bar's place from miniBarX, a fresh data folder each ==================================
centre=$(((screen_width - bar_width) / 2))
for case in "-50:0" "12.5:$centre" "300:300" "unset:$centre"; do
  value=${case%%:*}
  expected=${case#*:}
  if [ "$value" = unset ]; then
    start_probe "bar-$value" PROBE_OTHER_WINDOW=0
  else
    start_probe "bar-$value" PROBE_OTHER_WINDOW=0 PROBE_MINIBAR_X="$value"
  fi || { fail "probe starts (miniBarX $value)" "$(tail -3 "$run_dir/err")"; continue; }
  send "show-bar"
  placed=""
  for _ in $(seq 1 300); do
    placed=$(find_window "Vaskel - 提醒小条") && is_viewable "$placed" && break
    placed=""
    sleep 0.05
  done
  if [ -z "$placed" ]; then
    fail "bar maps (miniBarX $value)" "not visible"
  else
    read -r w h gx gy _ <<<"$(geometry "$placed")"
    check "bar with miniBarX $value: ${bar_width}x$bar_height at $expected,0" "got ${w}x$h at $gx,$gy" \
      test "$w $h $gx $gy" = "$bar_width $bar_height $expected 0"
  fi
  stop_probe
done

# === a monitor at scale 2 (GDK_SCALE): the same logical places, in twice as many pixels =====
# Logical screen 960 by 540: the pop-up at 476,160, the bar centred at 260,0.
if start_probe scale2 PROBE_OTHER_WINDOW=0 GDK_SCALE=2; then
  send "enqueue plan-a"
  send "show-bar"
  scaled_popup="" scaled_bar=""
  for _ in $(seq 1 300); do
    scaled_popup=$(find_window "计划提醒 - Vaskel") && is_viewable "$scaled_popup" &&
      scaled_bar=$(find_window "Vaskel - 提醒小条") && is_viewable "$scaled_bar" && break
    scaled_popup="" scaled_bar=""
    sleep 0.05
  done
  if [ -z "$scaled_popup" ]; then
    fail "scale 2: pop-up and bar map" "not both visible"
  else
    read -r w h gx gy _ <<<"$(geometry "$scaled_popup")"
    check "scale 2: pop-up 920x600 at 952,320 (460x300 at 476,160 logical)" "got ${w}x$h at $gx,$gy" \
      test "$w $h $gx $gy" = "920 600 952 320"
    read -r w h gx gy _ <<<"$(geometry "$scaled_bar")"
    check "scale 2: bar 880x92 at 520,0 (440x46 at 260,0 logical)" "got ${w}x$h at $gx,$gy" \
      test "$w $h $gx $gy" = "880 92 520 0"
  fi
  stop_probe
else
  fail "probe starts (scale 2)" "$(tail -3 "$run_dir/err")"
fi

# GLib reports misuse of GTK or WebKit as CRITICAL lines; there must be none.
criticals=$(cat "$work"/*/err 2>/dev/null | grep -E 'CRITICAL|GLib-GObject-WARNING')
check "no GTK or GLib criticals" "$(head -3 <<<"$criticals")" test -z "$criticals"
errors=$(cat "$work"/*/out 2>/dev/null | grep '^error')
check "the probe met no errors" "$(head -3 <<<"$errors")" test -z "$errors"

finish
