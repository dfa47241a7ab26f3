#!/usr/bin/env bash
# Installs what is missing (build packages and the test peers), builds everything under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup-deps.sh --with-test-peers
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXAL_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
