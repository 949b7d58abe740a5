#!/usr/bin/env bash
# The kill loop, briefly: SIGKILLs at random moments while plan changes stream in open loop at
# up to 200 a second; every change confirmed more than 1,000 ms before its kill must be on disk
# and no data file damaged (kill_loop.py). Two programs are killed in turn:
#  - the program's back end (the browser shell), fed by the driver: VASKEL_KILLS, default 50;
#  - the desktop program itself under Xvfb (kill_loop_program), fed from its own main page:
#    VASKEL_PROGRAM_KILLS, default 15.
# A count of 0 leaves that loop out; VASKEL_KILL_LOOP_ARGS adds driver options (-v, --seed).
# Long runs by hand:
#   VASKEL_KILLS=0 VASKEL_PROGRAM_KILLS=1000 VASKEL_KILL_LOOP_ARGS=-v tests/program/kill_loop.sh
#   VASKEL_KILLS=1000 VASKEL_PROGRAM_KILLS=0 VASKEL_KILL_LOOP_ARGS=-v tests/program/kill_loop.sh
# Usage: tests/program/kill_loop.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/release)
# Prints "  ok NAME: SUMMARY" or "  FAIL NAME: ..." a loop and a last line
# "kill-loop: P passed, F failed, K skipped". VASKEL_KILL_LOOP_KEEP=1 keeps the data folders
# of a failed run.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD:-build/release}}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
shell_kills=${VASKEL_KILLS:-50}
program_kills=${VASKEL_PROGRAM_KILLS:-15}

SUITE=kill-loop
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"

x_session_workdir

# run_loop NAME KILLS DRIVER-ARGUMENTS...: one loop; its lines shown as they come (the
# driver's own summary line left out), passed when the driver found nothing wrong.
run_loop() {
  local name=$1 kills=$2 status
  shift 2
  [ "$kills" -gt 0 ] || return 0
  # shellcheck disable=SC2086  # the extra options are words
  python3 -u "$repo/tests/program/kill_loop.py" "$@" --kills "$kills" --work "$work/$name" \
      ${VASKEL_KILL_LOOP_ARGS:-} 2>&1 | tee "$work/$name.log" | grep --line-buffered -v '^kill-loop: '
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ]; then
    pass "$name: $(grep '^seed ' "$work/$name.log")"
  else
    fail "$name" "the driver ended with $status"
  fi
}

# The checks themselves: a program that confirms a change it never writes and leaves a file
# cut short must be caught on both counts.
out=$(python3 "$repo/tests/program/kill_loop.py" --program "$repo/tests/program/kill_loop_fake.py" \
      --kills 1 --min-s 0.2 --max-s 0.3 --work "$work/fake" 2>&1)
check "the checks find a lost change and a damaged file" "$(grep '^seed ' <<<"$out")" \
  grep -q '1 of them missing, 1 damaged files' <<<"$out"

if [ "$shell_kills" -gt 0 ]; then
  if [ -x "$build/vaskel_browser_shell" ]; then
    run_loop browser-shell "$shell_kills" "$build/vaskel_browser_shell"
  else
    fail "browser-shell" "$build/vaskel_browser_shell not found"
  fi
fi

if [ "$program_kills" -gt 0 ]; then
  if [ -x "$build/kill_loop_program" ]; then
    require_tools Xvfb openbox xprop
    [ "$failed" -eq 0 ] || finish
    start_x_session
    run_loop program "$program_kills" --program "$build/kill_loop_program"
  else
    fail "program" "$build/kill_loop_program not found (a desktop build makes it)"
  fi
fi

finish
