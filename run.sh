#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program
# (for example: ./run.sh bbs://127.0.0.1:2323).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXAL_TESTS=OFF >/dev/null
cmake --build build --target vexal
exec ./build/shell/program/vexal "$@"
