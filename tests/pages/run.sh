#!/usr/bin/env bash
# The page tests: the Node unit tests of the page scripts and the Chromium tests that drive
# the browser shell (the real back end). Installs the npm packages when node_modules is
# missing or older than package-lock.json.
# Usage: tests/pages/run.sh   (VASKEL_BUILD: the build folder holding vaskel_browser_shell,
#                              default build/release)
# Prints one last line "pages: N passed, M failed, K skipped" (skipped: the checks to do while
# their commands are still on tests/support/unregistered_commands.json); exits non-zero when
# anything failed.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
export VASKEL_BUILD=${VASKEL_BUILD:-build/release}

failed=0
summary() {
  echo "pages: $1 passed, $2 failed, ${3:-0} skipped"
  [ "$2" -eq 0 ]
  exit $?
}

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "pages: node and npm are needed" >&2
  summary 0 1
fi

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "pages: npm ci"
  if ! npm ci --no-audit --no-fund >/tmp/vaskel-npm-ci.$$ 2>&1; then
    tail -n 20 /tmp/vaskel-npm-ci.$$ >&2
    rm -f /tmp/vaskel-npm-ci.$$
    summary 0 1
  fi
  rm -f /tmp/vaskel-npm-ci.$$
fi
node tests/pages/copy_vendor.mjs || failed=$((failed + 1))

# The Chromium tests skip themselves without the browser shell; here that is a failure.
shell="$VASKEL_BUILD/vaskel_browser_shell"
[[ "$shell" = /* ]] || shell="$repo/$shell"
if [ ! -x "$shell" ]; then
  echo "pages: $shell is not built" >&2
  failed=$((failed + 1))
fi

log=$(mktemp)
mapfile -t test_files < <(find tests/pages/unit tests/pages/browser -name "*.test.mjs" | sort)
node --test --test-reporter=tap "${test_files[@]}" >"$log" 2>&1
status=$?
# Failures in full; the rest as one line a test.
grep -E '^ *(not ok|ok) ' "$log" | sed -E 's/^ +/  /'
if [ $status -ne 0 ]; then
  grep -E -A30 '^ *not ok ' "$log" | grep -vE '^\s+(duration_ms|type):' | head -n 200
fi
pass=$(grep -E '^# pass [0-9]+' "$log" | tail -n 1 | awk '{print $3}')
fail=$(grep -E '^# fail [0-9]+' "$log" | tail -n 1 | awk '{print $3}')
todo=$(grep -E '^# todo [0-9]+' "$log" | tail -n 1 | awk '{print $3}')
node_skipped=$(grep -E '^# skipped [0-9]+' "$log" | tail -n 1 | awk '{print $3}')
cancelled=$(grep -E '^# cancelled [0-9]+' "$log" | tail -n 1 | awk '{print $3}')
rm -f "$log"
pass=${pass:-0}
fail=$(( ${fail:-0} + ${cancelled:-0} + failed ))
skipped=$(( ${todo:-0} + ${node_skipped:-0} ))
[ $status -eq 0 ] || [ "$fail" -gt 0 ] || fail=1

# The same bridge suite in WebKitGTK, when this build has the desktop shell.
gtk_runner="$VASKEL_BUILD/pages_gtk"
[[ "$gtk_runner" = /* ]] || gtk_runner="$repo/$gtk_runner"
if [ -x "$gtk_runner" ]; then
  echo "pages: the smoke suites in WebKitGTK"
  gtk_log=$(mktemp)
  tests/pages/gtk/run.sh "$(dirname "$gtk_runner")" >"$gtk_log" 2>&1
  gtk_status=$?
  grep -vE '^pages-gtk: [0-9]+ passed' "$gtk_log"
  line=$(grep -E '^pages-gtk: [0-9]+ passed, [0-9]+ failed' "$gtk_log" | tail -n 1)
  rm -f "$gtk_log"
  if [ -n "$line" ]; then
    pass=$((pass + $(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")))
    fail=$((fail + $(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")))
    grep -qE 'skipped$' <<<"$line" && skipped=$((skipped + $(sed -E 's/.* ([0-9]+) skipped$/\1/' <<<"$line")))
  fi
  [ $gtk_status -eq 0 ] || [ "$fail" -gt 0 ] || fail=1
fi
[ "$skipped" -eq 0 ] || echo "pages: ${skipped} to do (their commands are still on tests/support/unregistered_commands.json)"
summary "$pass" "$fail" "$skipped"
