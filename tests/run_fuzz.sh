#!/bin/sh
# Runs the differential fuzz target for a bounded time, on scripts of up to 64 KiB.
# Usage: run_fuzz.sh FUZZER SEED_DIR WORK_DIR DEFAULT_SECONDS
# FUZZ_SECONDS in the environment overrides DEFAULT_SECONDS.
set -eu
fuzzer=$1 seeds=$2 work=$3
seconds=${FUZZ_SECONDS:-$4}
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$seeds"
