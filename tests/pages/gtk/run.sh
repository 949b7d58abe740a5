#!/usr/bin/env bash
# Runs the bridge conformance suite in WebKitGTK: its own X server (Xvfb), session bus and
# data folder; works as root and without a display.
# Usage: tests/pages/gtk/run.sh BUILD_DIR   (the desktop build holding pages_bridge_gtk)
# Prints the checks as "  ok NAME", "  FAIL NAME: DETAIL" or "  todo NAME: DETAIL" and one
# last line "pages-gtk: N passed, M failed"; exits non-zero when anything failed.
set -u
build=${1:?usage: run.sh BUILD_DIR}
runner=$build/pages_bridge_gtk

if [ -z "${VASKEL_PAGES_GTK_IN_SESSION:-}" ]; then
  if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "pages-gtk: dbus-run-session is missing"
    echo "pages-gtk: 0 passed, 1 failed"
    exit 1
  fi
  # The session bus talks on standard error; the checks are on standard output.
  VASKEL_PAGES_GTK_IN_SESSION=1 exec dbus-run-session -- "$0" "$build" 2>/dev/null
fi

passed=0
failed=0
finish() {
  echo "pages-gtk: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}
[ -x "$runner" ] || { echo "  FAIL runner built: $runner not found"; failed=1; finish; }
command -v Xvfb >/dev/null 2>&1 || { echo "  FAIL Xvfb present"; failed=1; finish; }

work=$(mktemp -d /tmp/vaskel-pages-gtk.XXXXXX)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "  FAIL Xvfb starts"; failed=1; finish; }
export DISPLAY=":$(head -n1 "$work/display")"

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No GPU under Xvfb; the single-instance port is this run's own.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
export TARN_PORT=$((20000 + RANDOM % 20000))
unset TARN_CDP_PORT

timeout 90 "$runner" >"$work/out.log" 2>"$work/err.log"
status=$?
while IFS= read -r line; do
  set -- $line
  name=$2 verdict=$3
  detail=${line#check "$name" "$verdict"}
  detail=${detail# }
  case $verdict in
    ok) passed=$((passed + 1)); echo "  ok   $name" ;;
    pending) echo "  todo $name: $detail" ;;
    *) failed=$((failed + 1)); echo "  FAIL $name: $detail" ;;
  esac
done < <(grep '^check ' "$work/out.log")
if ! grep -q '^bridge done' "$work/out.log"; then
  failed=$((failed + 1))
  echo "  FAIL suite completes: $(tail -n 5 "$work/err.log")"
elif [ "$status" -ne 0 ]; then
  failed=$((failed + 1))
  echo "  FAIL runner quits with 0: status $status"
fi
finish
