#!/usr/bin/env bash
# The kill loop, briefly: 50 SIGKILLs of the program's back end (the browser shell) at random
# moments while plan changes stream in at up to 200 a second; every change confirmed more than
# 1,000 ms before its kill must be on disk and no data file damaged. Run it long by hand:
#   tests/program/kill_loop.py build/release/vaskel_browser_shell --kills 1000 -v
# Usage: tests/program/kill_loop.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/release)
# Prints a last line "kill-loop: P passed, F failed".
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD:-build/release}}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
shell="$build/vaskel_browser_shell"
if [ ! -x "$shell" ]; then
  echo "kill-loop: $shell not found"
  echo "kill-loop: 0 passed, 1 failed"
  exit 1
fi
exec python3 "$repo/tests/program/kill_loop.py" "$shell" --kills "${VASKEL_KILLS:-50}"
