#!/usr/bin/env bash
# Black-box tests of the real program (the `vaskel` executable) under its own X server
# (Xvfb), window manager (openbox) and session bus: the single-instance hand-over, a port
# squatter, the clean end on SIGTERM, and the start-up failure without a display.
# Every test gets a fresh HOME with its own XDG folders and a random TARN_PORT.
# Usage: tests/program/run.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/program)
# Prints one line "program: N passed, M failed"; exits non-zero when anything failed.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD:-build/program}}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
vaskel=$build/vaskel

SUITE=program
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"

require_tools Xvfb openbox xdotool xprop python3 timeout
[ -x "$vaskel" ] || fail "vaskel built" "$vaskel not found"
[ "$failed" -eq 0 ] || finish

x_session_signal=KILL
x_session_workdir
now_ms() { date +%s%3N; }

# --- X server and window manager ---------------------------------------------------------
start_x_session
display=$DISPLAY

# The test's choices, not the product's: no GPU under Xvfb, no inspector.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
unset TARN_CDP_PORT TARN_REREMIND_MS

# A fresh home for test $1: XDG folders, a random free TARN_PORT. Sets $home and $data.
fresh_home() {
  home="$work/$1"
  export HOME="$home"
  export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
  export XDG_RUNTIME_DIR="$home/runtime"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  data="$XDG_DATA_HOME/Vaskel/data"
  TARN_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export TARN_PORT
}

# Waits up to $2 tenths of a second for our child $1 to end; sets $status to its exit status,
# or to "running". (Not in a subshell: only this shell can collect its child's status.)
wait_exit() {
  local pid=$1 tries=$2
  while [ "$tries" -gt 0 ]; do
    # A child that ended but was not collected yet still answers kill -0; ps tells it apart.
    case "$(ps -o stat= -p "$pid" 2>/dev/null)" in ""|Z*) break ;; esac
    sleep 0.1
    tries=$((tries - 1))
  done
  case "$(ps -o stat= -p "$pid" 2>/dev/null)" in
    ""|Z*) wait "$pid"; status=$? ;;
    *) status=running ;;
  esac
}
count_sets() { find "$data/backups" -mindepth 1 -maxdepth 1 -type d -name "$1" 2>/dev/null | wc -l; }

# --- 1. a second start hands over to the first and ends ------------------------------------
fresh_home second-start
launch_vaskel "$home/vaskel"
first_pid=$vaskel_pid
if ! wait_for 300 vaskel_main_window "$first_pid"; then
  fail "first start shows its main window" "$(tail -3 "$home/vaskel.err")"
else
  pass "first start shows its main window"
  main_id=$(vaskel_main_window "$first_pid")
  # The program's icon: what the window manager gets, and the file the tray hands its host.
  icon_size=$(xprop -id "$main_id" -notype -f _NET_WM_ICON 32c '=$0x$1' _NET_WM_ICON 2>/dev/null)
  [ "$icon_size" = "_NET_WM_ICON=256x256" ] && pass "main window carries the 256 px program icon" \
    || fail "main window carries the 256 px program icon" "got '$icon_size'"
  tray_icon="$XDG_RUNTIME_DIR/vaskel-tray/tray-$first_pid.png"
  cmp -s "$tray_icon" "$repo/pages/assets/icon.png" && pass "tray icon file is the program icon" \
    || fail "tray icon file is the program icon" "$(ls -l "$XDG_RUNTIME_DIR/vaskel-tray" 2>&1 | tr '\n' ' ')"
  xdotool windowminimize "$main_id" 2>/dev/null
  if wait_for 50 sh -c "! xdotool search --onlyvisible --pid $first_pid --name '^Vaskel\$' | grep -q ."; then
    startup_sets=$(count_sets 'startup-*')
    started=$(now_ms)
    timeout 10 "$vaskel" >"$home/second.out" 2>"$home/second.err"
    status=$?
    elapsed=$(($(now_ms) - started))
    if [ "$status" -eq 0 ] && [ "$elapsed" -le 1500 ]; then
      pass "second start exits 0 within 1.5 s (${elapsed} ms)"
    else fail "second start exits 0 within 1.5 s" "status $status after ${elapsed} ms; $(tail -2 "$home/second.err")"; fi
    if wait_for 30 vaskel_main_window "$first_pid"; then
      pass "second start brings the first one's main window forward"
    else fail "second start brings the first one's main window forward" "main window still hidden"; fi
    [ "$(count_sets 'startup-*')" = "$startup_sets" ] && [ "$(count_sets '*')" = "$startup_sets" ] \
      && pass "second start writes no backup of its own" \
      || fail "second start writes no backup of its own" "$(ls "$data/backups" | tr '\n' ' ')"
    kill -0 "$first_pid" 2>/dev/null && pass "first start keeps running" || fail "first start keeps running" "it ended"
  else
    fail "main window minimises" "still visible"
  fi
fi
kill -TERM "$first_pid" 2>/dev/null
wait_exit "$first_pid" 100
[ "$status" = 0 ] && pass "first start ends on SIGTERM with exit code 0" \
  || fail "first start ends on SIGTERM with exit code 0" "status $status"
[ "$status" = running ] && kill -KILL "$first_pid" 2>/dev/null

# --- 2. a port squatter that never answers ------------------------------------------------
# Without a display the program ends right after the handshake, so the run time shows the
# handshake's cost: compared with a run whose port is free.
fresh_home squatter
run_without_display() {
  local started status
  started=$(now_ms)
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$vaskel" >/dev/null 2>&1
  status=$?
  echo "$status $(($(now_ms) - started))"
}
read -r free_status free_ms < <(run_without_display)
python3 - "$TARN_PORT" >"$home/squatter.log" 2>&1 <<'EOF' &
import socket, sys, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(16)
print("listening", flush=True)
held = []
while True:
    connection, _ = listener.accept()
    held.append(connection)  # read nothing, answer nothing, never close
EOF
squatter_pid=$!
pids+=($squatter_pid)
if ! wait_for 50 grep -q listening "$home/squatter.log"; then
  fail "squatter listens" "$(cat "$home/squatter.log")"
else
  read -r squat_status squat_ms < <(run_without_display)
  delay=$((squat_ms - free_ms))
  if [ "$squat_status" = 1 ] && [ "$free_status" = 1 ] && [ "$delay" -le 1400 ]; then
    pass "a squatter delays the start by at most about 1.3 s (${delay} ms)"
  else fail "a squatter delays the start by at most about 1.3 s" "status $free_status/$squat_status, ${free_ms} ms free, ${squat_ms} ms squatted"; fi
  launch_vaskel "$home/vaskel"
  squatted_pid=$vaskel_pid
  if wait_for 300 vaskel_main_window "$squatted_pid"; then
    pass "with a squatter on the port the program still starts"
  else fail "with a squatter on the port the program still starts" "$(tail -3 "$home/vaskel.err")"; fi
  kill -TERM "$squatted_pid" 2>/dev/null
  wait_exit "$squatted_pid" 100
  [ "$status" = running ] && kill -KILL "$squatted_pid" 2>/dev/null
fi
kill "$squatter_pid" 2>/dev/null

# --- 3. SIGTERM ends the program through the quit path ---------------------------------------
fresh_home sigterm
mkdir -p "$data"
cat >"$data/plans.json" <<'EOF'
{"plans":[{"id":"fixture-one","title":"写周报","status":"pending","importance":3,"remindAt":"2030-01-07T09:00:00.000Z","createdAt":"2029-12-01T08:00:00.000Z","updatedAt":"2029-12-01T08:00:00.000Z"},{"id":"fixture-two","title":"整理会议纪要","status":"pending","importance":4,"remindAt":"2030-01-08T09:00:00.000Z","createdAt":"2029-12-01T08:00:00.000Z","updatedAt":"2029-12-01T08:00:00.000Z"}],"version":1}
EOF
launch_vaskel "$home/vaskel"
if ! wait_for 300 vaskel_main_window "$vaskel_pid"; then
  fail "program starts on the fixture data" "$(tail -3 "$home/vaskel.err")"
fi
kill -TERM "$vaskel_pid"
wait_exit "$vaskel_pid" 100
[ "$status" = 0 ] && pass "SIGTERM ends the program with exit code 0" || fail "SIGTERM ends the program with exit code 0" "status $status"
[ "$status" = running ] && kill -KILL "$vaskel_pid" 2>/dev/null
exit_set=$(find "$data/backups" -mindepth 1 -maxdepth 1 -type d -name 'exit-*' 2>/dev/null | head -n1)
if [ -n "$exit_set" ] && [ "$(count_sets 'exit-*')" = 1 ] &&
   grep -q '"id":"fixture-one"' "$exit_set/plans.json" && grep -q '"id":"fixture-two"' "$exit_set/plans.json" &&
   [ -f "$exit_set/manifest.json" ]; then
  pass "SIGTERM leaves an exit- backup set with the fixture's plans"
else fail "SIGTERM leaves an exit- backup set with the fixture's plans" "$(ls "$data/backups" 2>/dev/null | tr '\n' ' ')"; fi
grep -q '"id":"fixture-two"' "$data/plans.json" && pass "the data folder keeps its plans" \
  || fail "the data folder keeps its plans" "$(head -c 200 "$data/plans.json")"

# --- 4. no display: exit code 1 and the start-up error log -----------------------------------
fresh_home no-display
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$vaskel" >"$home/vaskel.out" 2>"$home/vaskel.err"
status=$?
log="$data/kesto-startup-error.log"
[ "$status" = 1 ] && pass "no display gives exit code 1" || fail "no display gives exit code 1" "status $status"
if [ -f "$log" ] && cmp -s "$log" "$home/vaskel.err" && [ "$(wc -l <"$log")" = 1 ] &&
   grep -q '^\[Vaskel\] 启动失败：无法构建WebKitGTK 应用：' "$log"; then
  pass "kesto-startup-error.log is byte-identical to the one line on standard error"
else fail "kesto-startup-error.log is byte-identical to the one line on standard error" \
  "log: $(cat "$log" 2>/dev/null) | stderr: $(cat "$home/vaskel.err")"; fi
[ ! -s "$home/vaskel.out" ] && pass "nothing on standard output" || fail "nothing on standard output" "$(head -c 200 "$home/vaskel.out")"

# GLib reports misuse of GTK or WebKit as CRITICAL lines; no run may print one.
criticals=$(cat "$work"/*/vaskel.err "$work"/*/second.err 2>/dev/null | grep -E 'CRITICAL|GLib-GObject-WARNING')
[ -z "$criticals" ] && pass "no GTK or GLib criticals" || fail "no GTK or GLib criticals" "$(echo "$criticals" | head -3)"

finish
