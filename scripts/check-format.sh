#!/usr/bin/env bash
# Fails when a tracked C or C++ source is not laid out the way clang-format lays it out with the
# repository's .clang-format, and shows where. The code is formatted with Debian 12's
# clang-format (version 14): another version may lay some lines out otherwise. Files the build
# makes are not tracked, so they are not read.
#   scripts/check-format.sh [tree]    (default: the repository this script belongs to)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if ! clang-format --version | grep -q 'version 14\.'; then
  echo "format: $(clang-format --version) is not version 14; its layout may differ" >&2
fi
if ! git ls-files -z -- '*.h' '*.hh' '*.hpp' '*.inc' '*.c' '*.cc' '*.cpp' '*.cxx' |
    xargs -0 --no-run-if-empty clang-format --dry-run -Werror; then
  echo "format: the lines above are not as clang-format lays them out" \
    "(clang-format -i FILE lays a file out)" >&2
  exit 1
fi
echo "format: every C and C++ source is laid out as clang-format lays it out"
