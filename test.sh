#!/usr/bin/env bash
# Installs what is missing (build packages, the test peers, clang), builds everything under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then builds the libFuzzer
# harnesses (tests/fuzz) with clang in build-fuzz and fuzzes each for VEXAL_FUZZ_SECONDS (25).
# Arguments go to both ctest runs (for example: ./test.sh -R ini).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup-deps.sh --with-test-peers
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXAL_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXAL_FUZZ=ON \
  -DVEXAL_TESTS=OFF -DVEXAL_BENCH=OFF -DVEXAL_FUZZ_SECONDS="${VEXAL_FUZZ_SECONDS:-25}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target vexal_fuzzers
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j"$(nproc)" "$@"
