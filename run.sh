#!/usr/bin/env bash
# Installs what is missing, builds Vaskel and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKEL_DESKTOP=ON >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/vaskel ]; then
  exec build/release/vaskel "$@"
fi
echo "Built the libraries and tests; the program itself (build/release/vaskel) is not there yet."
echo "Run ./test.sh to build and run every test suite."
