#!/bin/sh
# Runs the line kernels' tests and the tool itself as on another CPU, under
# qemu-user: each kernel that CPU can run must divide as the per-line code
# does; the tool, choosing its kernel at start-up, must write every fixture's
# expected bytes, and divide real scripts as the per-line definition does
# (and never use an instruction the CPU lacks); the kernel the
# CPU check picks must be KERNEL; and the tool must divide with that kernel.
#
# The last is told from the instructions the tool executes a line
# (scripts/count_instructions.sh): they must match what DIVIDER, the same
# pass with KERNEL named, executes a line. And the kernel table must be true
# to what each entry runs: listed fastest first, each kernel that runs on
# this CPU must execute at most nine tenths of the instructions a line of the
# one after it on real scripts, and the last at most eight tenths of the
# per-line code's, so that an entry holding another entry's code shows.
# That order holds in builds made for speed alone: with SPEED_ORDER "no" (an
# unoptimised build, say) only the kernel picked is counted.
#
# Usage: check_cpu.sh QEMU CPU KERNEL TOOL TEST_RUNNER DIVIDER FIXTURE_DIR SPEED_ORDER
# QEMU may carry options of its own (e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu").
set -eu
qemu=$1 cpu=$2 kernel=$3 tool=$4 tests=$5 divider=$6 fixtures=$7 speed_order=$8
scripts=$(cd "$(dirname "$0")/../scripts" && pwd)

# One run of the suites; its messages name the kernel picked.
# shellcheck disable=SC2086
log=$($qemu -cpu "$cpu" "$tests" --run_test=line_kernels,script_divider --log_level=message \
  --report_level=short --color_output=no 2>/dev/null) ||
  { echo "the kernels' suites failed on $cpu (status $?; an instruction it lacks, say)" >&2; exit 1; }
picked=$(printf '%s\n' "$log" | sed -n 's/^the tool picks the \(.*\) kernel$/\1/p')
[ "$picked" = "$kernel" ] || { echo "picked the '$picked' kernel, not $kernel" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in "$fixtures"/*.script; do
  expected=${script%.script}.expected
  [ "$script" = "$fixtures/worked_example_crlf.script" ] && expected=$fixtures/worked_example.expected
  # shellcheck disable=SC2086
  $qemu -cpu "$cpu" "$tool" "$script" > "$work/out" 2>/dev/null
  cmp "$work/out" "$expected"
done
# Real scripts, whose lines are often longer than a window: the tool, and the
# kernel it should pick, must divide them as the per-line definition does.
perl "$scripts/make_corpus.pl" shell 300000 /usr/bin /usr/sbin /etc \
  > "$work/real.script" 2>/dev/null
# shellcheck disable=SC2086
$qemu -cpu "$cpu" "$divider" none "$work/real.script" > "$work/real.expected"
# shellcheck disable=SC2086
$qemu -cpu "$cpu" "$divider" "$kernel" "$work/real.script" > "$work/out"
cmp "$work/out" "$work/real.expected"
# shellcheck disable=SC2086
$qemu -cpu "$cpu" "$tool" "$work/real.script" > "$work/out" 2>/dev/null
cmp "$work/out" "$work/real.expected"
# Scripts long enough for the kernels: the fixtures, many times over.
repeat() {
  i=0
  while [ "$i" -lt "$1" ]; do cat "$fixtures/edge_cases.$2" "$fixtures/worked_example.$2"; i=$((i + 1)); done
}
repeat 40 script > "$work/long.script"
repeat 40 expected > "$work/long.expected"
# shellcheck disable=SC2086
$qemu -cpu "$cpu" "$tool" "$work/long.script" > "$work/out" 2>/dev/null
cmp "$work/out" "$work/long.expected"

# count PROGRAM [ARG...]: instructions it executes a line of real scripts,
# their first 1,500 lines beyond their first 500.
head -n 500 "$work/real.script" > "$work/real_500.script"
head -n 1500 "$work/real.script" > "$work/real_1500.script"
count() {
  "$scripts/count_instructions.sh" "$work/real_500.script" "$work/real_1500.script" "$qemu -cpu $cpu" "$@"
}
tool_count=$(count "$tool")
# shellcheck disable=SC2086
kernels=$($qemu -cpu "$cpu" "$divider" --list)
counts="" kernel_count="" previous="" previous_count=""
for each in $kernels; do
  [ "$speed_order" = yes ] || [ "$each" = "$kernel" ] || continue
  each_count=$(count "$divider" "$each")
  counts="$counts, $each $each_count"
  [ "$each" = "$kernel" ] && kernel_count=$each_count
  if [ -n "$previous" ] && [ $((previous_count * 10)) -gt $((each_count * 9)) ]; then
    echo "the $previous kernel is listed before the $each kernel but is not faster" \
         "($previous_count against $each_count instructions a line)" >&2
    exit 1
  fi
  previous=$each previous_count=$each_count
done
[ -n "$kernel_count" ] || { echo "the $kernel kernel does not run on a $cpu CPU" >&2; exit 1; }
if [ "$speed_order" = yes ]; then
  plain_count=$(count "$divider" none)
  echo "instructions a line: the tool $tool_count; the kernels that run here, fastest first:" \
       "${counts#, }; the per-line code $plain_count"
  [ $((previous_count * 10)) -le $((plain_count * 8)) ] ||
    { echo "the $previous kernel is not well below the per-line code" >&2; exit 1; }
else
  echo "instructions a line: the tool $tool_count, the $kernel kernel $kernel_count"
fi
# The same pass over the same bytes: equal but for a line or two's worth of noise.
[ $((tool_count * 100)) -le $((kernel_count * 103)) ] &&
  [ $((tool_count * 103)) -ge $((kernel_count * 100)) ] ||
  { echo "the tool does not divide with the $kernel kernel" >&2; exit 1; }
echo "ok: the kernels and the tool on a $cpu CPU, which picks and runs the $kernel kernel"
