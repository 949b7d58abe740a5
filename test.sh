#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite: the C++ tests (plain, under
# AddressSanitizer + UndefinedBehaviorSanitizer, and under ThreadSanitizer), clang's check of
# the lock annotations, the page tests in Chromium and WebKitGTK, the desktop suites under Xvfb
# (a person's day among them), brief kill loops of the back end and of the program, and brief
# runs of the libFuzzer harnesses.
# Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test || { echo "test.sh: installing the dependencies failed" >&2; exit 1; }

# VASKEL_JOBS caps the build and test jobs on a shared machine.
jobs=${VASKEL_JOBS:-$(nproc)}
passed=0
failed=0
skipped=0
failed_suites=()

# ctest prints "N% tests passed, F tests failed out of T", where T counts the skipped tests
# too; it lists those as "(Skipped)" under "The following tests did not run". Add its figures
# to ours with the skipped ones apart.
count_ctest() {
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || return 0
  local bad total skips
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  skips=$(grep -cE '^\s*[0-9]+ - .*\(Skipped\)$' "$1")
  passed=$((passed + total - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
}

# cpp_suite NAME BUILD-DIR [cmake options...]: configure, build and run one C++ test build.
cpp_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  local started=$SECONDS log
  log=$(mktemp)
  if ! cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >"$log" 2>&1 || ! cmake --build "$dir" -j "$jobs" >>"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name: build failed"
    failed_suites+=("$name (build)")
    failed=$((failed + 1))
    rm -f "$log"
    return
  fi
  # ThreadSanitizer cannot map its shadow memory under high-entropy address randomisation.
  local runner=()
  [ "$name" = tsan ] && command -v setarch >/dev/null && runner=(setarch "$(uname -m)" -R)
  "${runner[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 >"$log" 2>&1
  local status=$?
  grep -E -A40 '(\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Errors while running)' "$log" | head -n 200
  tail -n 3 "$log"
  count_ctest "$log"
  [ $status -eq 0 ] || failed_suites+=("$name")
  rm -f "$log"
  echo "-- $name took $((SECONDS - started)) s"
}

cpp_suite release build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKEL_DESKTOP=ON
cpp_suite asan build/asan -DCMAKE_BUILD_TYPE=Debug -DVASKEL_SANITIZE=address -DVASKEL_DESKTOP=OFF -DVASKEL_BENCH=OFF
cpp_suite tsan build/tsan -DCMAKE_BUILD_TYPE=Debug -DVASKEL_SANITIZE=thread -DVASKEL_DESKTOP=OFF -DVASKEL_BENCH=OFF

# Script suites print a last line "NAME: P passed, F failed[, K skipped]" and exit non-zero on
# failure.
# count_suite SUITE LOG STATUS: adds the suite's figures to ours.
count_suite() {
  local suite=$1 log=$2 status=$3 line
  line=$(grep -E '^[a-z-]+: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    passed=$((passed + $(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")))
    grep -qE 'skipped$' <<<"$line" && skipped=$((skipped + $(sed -E 's/.* ([0-9]+) skipped$/\1/' <<<"$line")))
  elif [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
  fi
  [ "$status" -eq 0 ] || failed_suites+=("$suite")
}

# The fuzz runs need neither a display nor the wall clock: they run niced beside the day
# suite, which mostly waits on the program it drives, and are told of after the others.
fuzz_suite=tests/fuzz/run.sh
fuzz_log=$(mktemp)
fuzz_pid=
start_fuzz() {
  [ -x "$fuzz_suite" ] || return 0
  fuzz_started=$SECONDS
  nice -n 10 env VASKEL_BUILD=build/release "$fuzz_suite" build/release >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
}

# The first is clang's check of the lock annotations over the libraries of the release build.
for suite in scripts/check_thread_safety.py tests/pages/run.sh tests/smoke/run.sh tests/popup/run.sh tests/program/run.sh tests/program/reminders.sh tests/program/day.sh tests/program/kill_loop.sh tests/reports/run.sh; do
  [ -x "$suite" ] || continue
  [ "$suite" = tests/program/day.sh ] && start_fuzz
  echo "== $suite"
  started=$SECONDS
  log=$(mktemp)
  VASKEL_BUILD=build/release VASKEL_BUILD_DIR=build/release "$suite" build/release 2>&1 | tee "$log"
  count_suite "$suite" "$log" "${PIPESTATUS[0]}"
  rm -f "$log"
  echo "-- $suite took $((SECONDS - started)) s"
done
[ -n "$fuzz_pid" ] || start_fuzz
if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid"
  fuzz_status=$?
  echo "== $fuzz_suite (beside the day suite)"
  cat "$fuzz_log"
  count_suite "$fuzz_suite" "$fuzz_log" "$fuzz_status"
  echo "-- $fuzz_suite ended within $((SECONDS - fuzz_started)) s of its start"
fi
rm -f "$fuzz_log"

if [ ${#failed_suites[@]} -gt 0 ]; then
  echo "failing: ${failed_suites[*]}"
  [ $failed -gt 0 ] || failed=1
fi
echo "($SECONDS s in all)"
echo "total: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ] && [ ${#failed_suites[@]} -eq 0 ]
