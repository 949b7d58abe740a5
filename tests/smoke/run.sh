#!/usr/bin/env bash
# Smoke test of the desktop shell in a real window: starts its own X server (Xvfb), window
# manager (openbox) and session bus, runs tests/smoke's shell_probe twice and checks the main
# window from outside (xdotool, xwininfo, ImageMagick) and the command channel from inside
# (the conformance page). Works as root and without a display.
# Usage: tests/smoke/run.sh [BUILD_DIR]   (default: $VASKEL_BUILD_DIR, else build/gtk)
# Prints one line "smoke: N passed, M failed"; exits non-zero when anything failed.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD_DIR:-$repo/build/gtk}}
probe=$build/tests/smoke/shell_probe

SUITE=smoke
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"

require_tools Xvfb openbox xdotool xwininfo import convert
[ -x "$probe" ] || fail "probe built" "$probe not found"
[ "$failed" -eq 0 ] || finish

x_session_workdir
start_x_session

# A fresh home for the probe; both runs share it, so the second sees the first's storage.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The test's choice, not the product's: no GPU under Xvfb.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1
unset TARN_CDP_PORT

# Reads the probe's "check NAME ok|fail DETAIL" lines into pass/fail.
count_checks() {
  local log=$1 line name verdict detail
  while IFS= read -r line; do
    set -- $line
    name=$2 verdict=$3
    detail=${line#check "$name" "$verdict"}
    if [ "$verdict" = ok ]; then pass "$name"; else fail "$name" "$detail"; fi
  done < <(grep '^check ' "$log")
}

# --- first run: the main window and the conformance page -----------------------------------
storage_value="persist-$$-$RANDOM"
log1="$work/probe1.log"
# A free loopback port for the web inspector that TARN_CDP_PORT asks for.
cdp_port=""
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then cdp_port=$candidate; break; fi
done
export_dir="$work/exports"
mkdir -p "$export_dir"
trigger="$work/dialog-trigger"
main_trigger="$work/main-trigger"
PROBE_MAIN_TRIGGER="$main_trigger" PROBE_DIALOG_TRIGGER="$trigger" PROBE_DIALOG_FOLDER="$export_dir" TARN_CDP_PORT=$cdp_port PROBE_RUN=1 PROBE_STORAGE_VALUE="$storage_value" "$probe" >"$log1" 2>"$work/probe1.err" &
probe_pid=$!
pids+=($probe_pid)

# The window must never be visible before its page has finished loading.
main_id=""
mapped_before_load=""
for _ in $(seq 1 300); do
  main_id=$(xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null | head -n1)
  if [ -n "$main_id" ]; then
    grep -q '^page-finished main' "$log1" || mapped_before_load=yes
    break
  fi
  kill -0 "$probe_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$main_id" ]; then
  fail "main window maps" "no visible window titled Vaskel; $(tail -3 "$work/probe1.err")"
elif [ -n "$mapped_before_load" ]; then
  fail "main window maps only after its page loaded" "visible before page-finished"
else
  pass "main window maps only after its page loaded"
fi

if wait_for 300 grep -q '^probe done' "$log1"; then
  count_checks "$log1"
else
  count_checks "$log1"
  fail "conformance run completes" "$(tail -5 "$work/probe1.err")"
fi

geometry() { xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print w, h, x, y}'; }
if [ -n "$main_id" ]; then
  title=$(xdotool getwindowname "$main_id")
  [ "$title" = "Vaskel" ] && pass "main window titled Vaskel" || fail "main window titled Vaskel" "got '$title'"
  read -r width height x y < <(geometry "$main_id")
  [ "$width" = 1280 ] && [ "$height" = 820 ] && pass "main window is 1280 by 820" \
    || fail "main window is 1280 by 820" "got ${width}x${height}"

  # A screenshot of the window's area shows the page, not a blank surface.
  sleep 0.5
  import -window root "$work/shot.png" 2>/dev/null
  colours=$(convert "$work/shot.png" -crop "${width}x${height}+${x}+${y}" +repage -format %k info: 2>/dev/null)
  if [ "${colours:-0}" -gt 8 ]; then pass "screenshot shows the page ($colours colours)"
  else fail "screenshot shows the page" "${colours:-no} colours"; fi
  cp "$work/shot.png" "$build/tests/smoke/last-screenshot.png" 2>/dev/null

  # The user cannot make it smaller than its minimum size.
  xdotool windowsize "$main_id" 700 450 2>/dev/null
  sleep 0.7
  read -r width height x y < <(geometry "$main_id")
  if [ "$width" -ge 1040 ] && [ "$height" -ge 660 ]; then pass "main window not resizable below 1040 by 660"
  else fail "main window not resizable below 1040 by 660" "got ${width}x${height}"; fi
fi
# --- the save dialog, driven by the keyboard as a user would ---------------------------------
# Opens the probe's save dialog, plays the keys given as arguments (xdotool commands separated
# by ";"), and prints the path the probe received ("none" when cancelled).
run_save_dialog() {
  local before dialog
  before=$(grep -c '^dialog-result' "$log1")
  touch "$trigger"
  if ! wait_for 100 xdotool search --onlyvisible --name '^probe-save$'; then echo "no-dialog"; return; fi
  dialog=$(xdotool search --onlyvisible --name '^probe-save$' | head -n1)
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || xdotool windowfocus "$dialog" >/dev/null 2>&1
  sleep 0.6
  local step
  IFS=';' read -ra steps <<<"$1"
  for step in "${steps[@]}"; do
    if [ "$step" = pause ]; then sleep 0.8; else xdotool $step; fi
    sleep 0.2
  done
  if wait_for 100 sh -c "[ \$(grep -c '^dialog-result' '$log1') -gt $before ]"; then
    grep '^dialog-result' "$log1" | tail -n1 | cut -d' ' -f2-
  else
    echo "no-result"
    xdotool key Escape key Escape 2>/dev/null
  fi
}
if grep -q '^probe done' "$log1"; then
  got=$(run_save_dialog "key Return")
  [ "$got" = "$export_dir/plans-export.json" ] && pass "save dialog proposes the name and appends .json" \
    || fail "save dialog proposes the name and appends .json" "got '$got'"
  got=$(run_save_dialog "key ctrl+a;type notes.txt;key Return")
  [ "$got" = "$export_dir/notes.txt" ] && pass "save dialog keeps a typed extension" \
    || fail "save dialog keeps a typed extension" "got '$got'"
  touch "$export_dir/existing.json"
  # Return asks to replace; Escape declines, a second Escape cancels the dialog.
  got=$(run_save_dialog "key ctrl+a;type existing.json;key Return;pause;key Escape;pause;key Escape")
  [ "$got" = "none" ] && pass "save dialog confirms an overwrite" || fail "save dialog confirms an overwrite" "got '$got'"
  # Typed without its extension: the name we complete is an existing file, so the dialog asks
  # again with it; Return there asks to replace, Escape declines, Escape cancels.
  got=$(run_save_dialog "key ctrl+a;type existing;key Return;pause;key Return;pause;key Escape;pause;key Escape")
  [ "$got" = "none" ] && pass "save dialog confirms an overwrite of the name it completed" ||
    fail "save dialog confirms an overwrite of the name it completed" "got '$got'"
fi

# --- drag region and resize border of a frameless window -----------------------------------
drag_id=$(xdotool search --onlyvisible --name '^probe-drag$' 2>/dev/null | head -n1)
if [ -z "$drag_id" ]; then
  fail "frameless window moves from its drag region" "no window probe-drag"
else
  # Presses a button at (x, y), moves by (dx, dy) in steps, releases.
  drag_by() {
    local x=$1 y=$2 dx=$3 dy=$4 i
    xdotool mousemove "$x" "$y"; sleep 0.2
    xdotool mousedown 1; sleep 0.3
    for i in 1 2 3 4 5; do xdotool mousemove "$((x + dx * i / 5))" "$((y + dy * i / 5))"; sleep 0.1; done
    sleep 0.2; xdotool mouseup 1; sleep 0.5
  }
  read -r width height x y < <(geometry "$drag_id")
  drag_by $((x + 40)) $((y + 50)) 200 -100
  read -r width2 height2 x2 y2 < <(geometry "$drag_id")
  if [ $((x2 - x)) -ge 190 ] && [ $((x2 - x)) -le 210 ] && [ $((y - y2)) -ge 90 ] && [ $((y - y2)) -le 110 ]; then
    pass "frameless window moves from its drag region"
  else fail "frameless window moves from its drag region" "from $x,$y to $x2,$y2"; fi
  # Neither a button inside the region nor the page below it moves the window.
  drag_by $((x2 + 200)) $((y2 + 40)) 100 100
  drag_by $((x2 + 100)) $((y2 + 150)) 100 100
  read -r width3 height3 x3 y3 < <(geometry "$drag_id")
  [ "$x3" = "$x2" ] && [ "$y3" = "$y2" ] && pass "outside the drag region nothing moves" \
    || fail "outside the drag region nothing moves" "from $x2,$y2 to $x3,$y3"
  # The right edge resizes it.
  drag_by $((x3 + width3 - 2)) $((y3 + 150)) 120 0
  read -r width4 height4 x4 y4 < <(geometry "$drag_id")
  [ $((width4 - width3)) -ge 100 ] && pass "frameless resizable window has a resize border" \
    || fail "frameless resizable window has a resize border" "width $width3 -> $width4"
fi

# --- maximised, closed to the tray and opened again from "打开主界面": back at its normal size -
# Has the probe do one thing to the main window as the program does it, and waits until done.
main_action() {
  local before
  before=$(grep -c "^main-action $1\$" "$log1")
  echo "$1" >"$main_trigger.new" && mv "$main_trigger.new" "$main_trigger"
  wait_for 100 sh -c "[ \$(grep -c '^main-action $1\$' '$log1') -gt $before ]"
}
maximized() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
main_visible() { xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null | grep -qx "$main_id"; }
if [ -n "$main_id" ] && grep -q '^probe done' "$log1"; then
  main_action maximize && wait_for 50 maximized "$main_id"
  read -r width height x y < <(geometry "$main_id")
  if maximized "$main_id" && [ "$width" -gt 1280 ]; then pass "the main window maximises"
  else fail "the main window maximises" "${width}x${height}, $(xprop -id "$main_id" _NET_WM_STATE)"; fi
  main_action close
  if wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Vaskel\$' | grep -qx $main_id"; then
    pass "closing hides the maximised main window to the tray"
  else fail "closing hides the maximised main window to the tray" "still visible"; fi
  main_action open
  wait_for 50 main_visible
  # The size correction after a show runs in steps of 140 ms.
  wait_for 30 sh -c "xwininfo -id $main_id | grep -q 'Width: 1280'"
  read -r width height x y < <(geometry "$main_id")
  if main_visible && ! maximized "$main_id" && [ "$width" = 1280 ] && [ "$height" = 820 ]; then
    pass "opened from the tray it comes back unmaximised at 1280 by 820"
  else
    fail "opened from the tray it comes back unmaximised at 1280 by 820" \
      "${width}x${height}, $(xprop -id "$main_id" _NET_WM_STATE)"
  fi
fi

# --- the tray icon's secondary activation (what a StatusNotifier host sends on a middle click,
# standing in for the double click) reaches the icon callback, not a menu item --------------
bus_name=""
for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
                --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -o "':1\.[0-9]*'" | tr -d "'"); do
  owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -n1)
  [ "$owner" = "$probe_pid" ] && bus_name=$name
done
if [ -z "$bus_name" ]; then
  fail "tray secondary activation" "the probe has no session-bus name"
else
  gdbus call --session --dest "$bus_name" --object-path /org/ayatana/NotificationItem/tray \
    --method org.kde.StatusNotifierItem.SecondaryActivate 0 0 >/dev/null 2>&1
  if wait_for 30 grep -q '^tray-icon secondary' "$log1" && ! grep -q '^tray-menu' "$log1"; then
    pass "tray secondary activation reaches the icon callback"
  else fail "tray secondary activation reaches the icon callback" "$(grep '^tray-' "$log1" | tr '\n' ' ')"; fi
fi

# The debugging port answers on the loopback interface, and only there.
if [ -n "$cdp_port" ]; then
  if curl -s -m 5 "http://127.0.0.1:$cdp_port/" | grep -qi "inspect"; then pass "TARN_CDP_PORT opens the inspector on 127.0.0.1"
  else fail "TARN_CDP_PORT opens the inspector on 127.0.0.1" "no answer on port $cdp_port"; fi
  others=$(ss -ltnH 2>/dev/null | awk -v p=":$cdp_port" '$4 ~ p"$" && $4 !~ /^127\.0\.0\.1:/' | wc -l)
  [ "$others" -eq 0 ] && pass "inspector bound to loopback only" || fail "inspector bound to loopback only" "$(ss -ltnH | grep ":$cdp_port")"
fi
# A web process that dies takes its window with it.
web_processes=$(pgrep -P "$probe_pid" -f WebKitWebProcess | tr '\n' ' ')
if [ -z "$web_processes" ]; then
  fail "a dead web process destroys its window" "no web process of the probe"
else
  kill -9 $web_processes 2>/dev/null
  if wait_for 50 grep -q '^window-event destroyed main' "$log1" && ! xdotool search --onlyvisible --name '^Vaskel$' >/dev/null 2>&1; then
    pass "a dead web process destroys its window"
  else fail "a dead web process destroys its window" "main still there"; fi
fi
kill "$probe_pid" 2>/dev/null
wait "$probe_pid" 2>/dev/null

# --- second run: local storage survived the restart; the program ends itself --------------
log2="$work/probe2.log"
PROBE_RUN=2 PROBE_STORAGE_VALUE="$storage_value-2" PROBE_PREVIOUS="$storage_value" PROBE_EXIT_WHEN_DONE=1 \
  timeout 60 "$probe" >"$log2" 2>"$work/probe2.err"
status=$?
count_checks "$log2"
grep -q '^probe done' "$log2" || fail "second run completes" "$(tail -5 "$work/probe2.err")"
[ "$status" -eq 0 ] && pass "exit request with a code ends the run loop" || fail "exit request with a code ends the run loop" "status $status"

# --- the program itself opens its main window ------------------------------------------------
if [ -x "$build/vaskel" ]; then
  "$build/vaskel" >"$work/vaskel.out" 2>"$work/vaskel.err" &
  vaskel_pid=$!
  pids+=($vaskel_pid)
  if wait_for 300 sh -c "xdotool search --onlyvisible --pid $vaskel_pid --name '^Vaskel\$' | grep -q ."; then
    pass "vaskel shows its main window"
  else fail "vaskel shows its main window" "$(tail -3 "$work/vaskel.err")"; fi
  kill "$vaskel_pid" 2>/dev/null
  wait "$vaskel_pid" 2>/dev/null
  # Without a display the shell cannot be built: one line on standard error, exit code 1.
  (unset DISPLAY; "$build/vaskel" >/dev/null 2>"$work/vaskel-nodisplay.err")
  status=$?
  message=$(cat "$work/vaskel-nodisplay.err")
  if [ "$status" -eq 1 ] && [ "$message" = "[Vaskel] 启动失败：无法构建WebKitGTK 应用：cannot open the X display" ]; then
    pass "vaskel without a display exits with code 1 and says why"
  else fail "vaskel without a display exits with code 1 and says why" "status $status: $message"; fi
else
  fail "vaskel built" "$build/vaskel not found"
fi

# GLib reports misuse of GTK or WebKit as CRITICAL lines; there must be none.
criticals=$(cat "$work"/probe*.err "$work"/vaskel.err 2>/dev/null | grep -c -E 'CRITICAL|GLib-GObject-WARNING')
[ "$criticals" -eq 0 ] && pass "no GTK or GLib criticals" \
  || fail "no GTK or GLib criticals" "$(cat "$work"/probe*.err "$work"/vaskel.err 2>/dev/null | grep -m3 -E 'CRITICAL|GLib-GObject-WARNING')"

finish
