#!/bin/sh
# Runs the line kernels' tests and the tool itself as on an older or another
# x86-64 CPU, under qemu-user: each kernel that CPU can run must divide as the
# per-line code does, and the tool, choosing its kernel at start-up, must
# write every fixture's expected bytes (and never use an instruction the CPU
# lacks); and the kernel picked must be KERNEL, the fastest that CPU has.
# Usage: check_cpu.sh QEMU CPU KERNEL TOOL TEST_RUNNER FIXTURE_DIR
set -eu
qemu=$1 cpu=$2 kernel=$3 tool=$4 tests=$5 fixtures=$6

# One run of the suites; its messages name the kernel picked.
log=$("$qemu" -cpu "$cpu" "$tests" --run_test=line_kernel,script_divider --log_level=message \
  --report_level=short --color_output=no 2>/dev/null)
picked=$(printf '%s\n' "$log" | sed -n 's/^the tool picks the \(.*\) kernel$/\1/p')
[ "$picked" = "$kernel" ] || { echo "picked the '$picked' kernel, not $kernel" >&2; exit 1; }

out=$(mktemp)
trap 'rm -f "$out" "$out.in" "$out.want"' EXIT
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
echo "ok: the kernels and the tool on a $cpu CPU, which picks the $kernel kernel"
