#!/usr/bin/env bash
# Runs one libFuzzer harness for a bounded time, for ctest.
# usage: run-fuzzer.sh HARNESS SECONDS WORKDIR SEED_FOLDER...
# VEXAL_FUZZ_UNIT_SECONDS (10) is how long one input may run before it counts as a hang.
# New inputs gather in WORKDIR/corpus (kept between runs, never in the source tree); a crash,
# hang or runaway memory leaves WORKDIR/crash-*, timeout-* or oom-* and fails the test (leaks
# are left to the ordinary tests: Qt and fontconfig keep their caches for the process). Rerun a
# find with: HARNESS WORKDIR/crash-...
set -euo pipefail
harness=$1 seconds=$2 work=$3
shift 3
mkdir -p "$work/corpus"
seeds=()
for d in "$@"; do [ -d "$d" ] && seeds+=("$d"); done
exec "$harness" -max_total_time="$seconds" -timeout="${VEXAL_FUZZ_UNIT_SECONDS:-10}" -rss_limit_mb=2048 -max_len=65536 -detect_leaks=0 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}"
