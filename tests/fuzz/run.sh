#!/usr/bin/env bash
# The libFuzzer harnesses (tests/fuzz/*_fuzzer.cpp) in a clang-14 build of their own
# (build/fuzz: libFuzzer coverage, ASan and UBSan), each run over its corpus in
# tests/fuzz/corpus/NAME. Briefly by default (VASKEL_FUZZ_SECONDS, 10 s each); long by hand:
#   VASKEL_FUZZ_RUNS=10000000 tests/fuzz/run.sh
# VASKEL_FUZZ_SANITIZERS=undefined leaves AddressSanitizer out (build/fuzz-undefined), for
# about five times the executions a second in long runs.
# New inputs go to a scratch copy of the corpus, never into the repository; a crash leaves its
# input in build/fuzz/crashes/NAME. Prints "fuzz: P passed, F failed".
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
sanitizers=${VASKEL_FUZZ_SANITIZERS:-address,undefined}
build=$repo/build/fuzz
[ "$sanitizers" = address,undefined ] || build=$repo/build/fuzz-${sanitizers//,/-}
passed=0
failed=0
finish() {
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 not installed"
  failed=1
  finish
fi
log=$(mktemp)
if ! CC=clang-14 CXX=clang++-14 cmake -S "$repo" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVASKEL_SANITIZE=fuzzer -DVASKEL_FUZZ_SANITIZERS="$sanitizers" -DVASKEL_DESKTOP=OFF -DVASKEL_BENCH=OFF >"$log" 2>&1 ||
   ! cmake --build "$build" -j "${VASKEL_JOBS:-6}" --target fuzz_load fuzz_import fuzz_commands fuzz_json >>"$log" 2>&1; then
  tail -n 40 "$log"
  rm -f "$log"
  echo "fuzz: build failed"
  failed=1
  finish
fi
rm -f "$log"

for name in load import commands json; do
  scratch=$(mktemp -d)
  cp "$repo/tests/fuzz/corpus/$name/"* "$scratch/"
  mkdir -p "$build/crashes/$name"
  if [ -n "${VASKEL_FUZZ_RUNS:-}" ]; then limit=(-runs="$VASKEL_FUZZ_RUNS")
  else limit=(-max_total_time="${VASKEL_FUZZ_SECONDS:-10}"); fi
  out=$("$build/fuzz_$name" "${limit[@]}" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$build/crashes/$name/" "$scratch" 2>&1)
  status=$?
  summary=$(grep -E '^#[0-9]+.*DONE|Done [0-9]+ runs' <<<"$out" | tail -n 2 | tr '\n' ' ')
  if [ $status -eq 0 ]; then
    echo "  ok   $name: $summary"
    passed=$((passed + 1))
  else
    echo "  FAIL $name:"
    grep -E 'ERROR|SUMMARY|fuzzer:|Test unit written' <<<"$out" | head -n 20
    failed=$((failed + 1))
  fi
  rm -rf "$scratch"
done
finish
