# Shared by the desktop test scripts: their own session bus, X server (Xvfb) and window
# manager (openbox); pass/fail counting with one summary line "SUITE: N passed, M failed,
# K skipped" (skipped: a check left to do, see skip);
# and clean-up of every process they start. A script sets SUITE and sources this file.
# VASKEL_<SUITE>_KEEP=1 keeps the work folder of a failed run, =all of any run.

# Runs the calling script again inside its own session bus (once); returns inside it.
x_session_enter() {
  [ -n "${VASKEL_IN_X_SESSION:-}" ] && return 0
  if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "$SUITE: dbus-run-session is missing (package dbus-daemon)" >&2
    echo "$SUITE: 0 passed, 1 failed"
    exit 1
  fi
  # No accessibility bus; the session daemon's own notices are not ours to show.
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  VASKEL_IN_X_SESSION=1 dbus-run-session -- "$@" 2> >(grep -v '^dbus-daemon' >&2) |
    grep --line-buffered -v '^SpiRegistry'
  exit "${PIPESTATUS[0]}"
}

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "  ok   $1"; }
fail() { failed=$((failed + 1)); echo "  FAIL $1${2:+: $2}"; }
# A check that could not run yet: counted apart, never as a pass.
skip() { skipped=$((skipped + 1)); echo "  todo $1${2:+: $2}"; }
# check NAME DETAIL COMMAND...: passes when the command succeeds.
check() {
  local name=$1 detail=$2
  shift 2
  if "$@"; then pass "$name"; else fail "$name" "$detail"; fi
}
finish() {
  echo "$SUITE: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit $?
}

# require_tools TOOL...: a failed check for each one missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || fail "tool $tool present" "not installed"
  done
}

# Waits up to $1 tenths of a second for the command in the remaining arguments to succeed.
wait_for() {
  local tries=$1
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# Makes $work and arranges for every pid in $pids to be killed (signal $x_session_signal,
# TERM by default) and the folder removed when the script ends.
x_session_workdir() {
  work=$(mktemp -d "/tmp/vaskel-$SUITE.XXXXXX")
  pids=()
  trap x_session_cleanup EXIT
}
x_session_cleanup() {
  local pid keep_var keep
  for pid in "${pids[@]}"; do kill "-${x_session_signal:-TERM}" "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  keep_var="VASKEL_$(tr '[:lower:]-' '[:upper:]_' <<<"$SUITE")_KEEP"
  keep=${!keep_var:-}
  if { [ "$failed" -gt 0 ] && [ -n "$keep" ]; } || [ "$keep" = all ]; then
    echo "$SUITE: kept $work" >&2
  else
    rm -rf "$work"
  fi
}

# Starts Xvfb (1920 by 1080, 24 bits) on a free display and openbox on it; exports DISPLAY.
start_x_session() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  if ! wait_for 100 test -s "$work/display"; then
    fail "Xvfb starts" "$(tail -3 "$work/xvfb.log")"
    finish
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  if ! wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    fail "openbox starts" "$(tail -3 "$work/openbox.log")"
    finish
  fi
}

# --- the program -----------------------------------------------------------------------------
# vaskel_main_window PID: the id of that process's visible window titled exactly Vaskel, its
# main window (the plan editor, made later, has the same title; xdotool's name match alone
# also takes the reminder bar).
vaskel_main_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$1" --name '^Vaskel$' 2>/dev/null); do
    [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = '_NET_WM_NAME = "Vaskel"' ] && { echo "$id"; return 0; }
  done
  return 1
}
# visible_window TITLE: the id of $vaskel_pid's managed window titled exactly TITLE, when it is
# on screen.
visible_window() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
    [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME = \"$1\"" ] || continue
    [ "$(xprop -id "$id" -notype _NET_WM_PID 2>/dev/null)" = "_NET_WM_PID = $vaskel_pid" ] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable || return 1
    echo "$id"
    return 0
  done
  return 1
}
# launch_vaskel LOG [PREFIX...]: starts $vaskel in the background, behind the PREFIX command
# when one is given (env with the variables of a run), its output in LOG.out and LOG.err;
# adds it to $pids and sets $vaskel_pid.
launch_vaskel() {
  local log=$1
  shift
  "$@" "$vaskel" >"$log.out" 2>"$log.err" &
  vaskel_pid=$!
  pids+=("$vaskel_pid")
}
# start_vaskel LOG [PREFIX...]: launch_vaskel, then waits up to 30 s for the main window and
# activates it. Sets $main to its id; returns 1, with $main empty, when none came.
start_vaskel() {
  launch_vaskel "$@"
  main=""
  wait_for 300 vaskel_main_window "$vaskel_pid" || return 1
  main=$(vaskel_main_window "$vaskel_pid")
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  return 0
}
