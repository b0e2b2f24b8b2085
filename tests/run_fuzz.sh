#!/bin/sh
# Runs the differential fuzz target for SECONDS, on scripts of up to 64 KiB,
# starting from the seeds and the corpus kept in WORK_DIR.
# Usage: run_fuzz.sh FUZZER SEED_DIR WORK_DIR SECONDS
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$seeds"
