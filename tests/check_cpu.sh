#!/bin/sh
# Runs the line kernels' tests and the tool itself as on an older or another
# x86-64 CPU, under qemu-user: each kernel that CPU can run must divide as the
# per-line code does, and the tool, choosing its kernel at start-up, must
# write every fixture's expected bytes (and never use an instruction the CPU
# lacks). Usage: check_cpu.sh QEMU CPU TOOL TEST_RUNNER FIXTURE_DIR
set -eu
qemu=$1 cpu=$2 tool=$3 tests=$4 fixtures=$5

"$qemu" -cpu "$cpu" "$tests" --run_test=line_kernel,script_divider --report_level=short \
  --color_output=no 2>/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for script in "$fixtures"/*.script; do
  expected=${script%.script}.expected
  [ "$script" = "$fixtures/worked_example_crlf.script" ] && expected=$fixtures/worked_example.expected
  "$qemu" -cpu "$cpu" "$tool" "$script" > "$out" 2>/dev/null
  cmp "$out" "$expected"
done
# A script long enough for the kernels: the fixtures, many times over.
for i in $(seq 40); do cat "$fixtures/edge_cases.script" "$fixtures/worked_example.script"; done > "$out.in"
for i in $(seq 40); do cat "$fixtures/edge_cases.expected" "$fixtures/worked_example.expected"; done > "$out.want"
"$qemu" -cpu "$cpu" "$tool" "$out.in" > "$out" 2>/dev/null
cmp "$out" "$out.want"
rm -f "$out.in" "$out.want"
echo "ok: the kernels and the tool on a $cpu CPU"
