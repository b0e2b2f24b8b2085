#!/bin/sh
# Runs the line kernels' tests and the tool itself as on another CPU, under
# qemu-user: the kernel that CPU picks must divide as the per-line code
# does, and the divider with each kernel the CPU runs; the tool, choosing
# its kernel at start-up, must write every fixture's expected bytes, and
# divide real scripts as the per-line definition does (and never use an
# instruction the CPU lacks); the kernel the CPU check picks must be KERNEL;
# and the tool must divide with that kernel.
#
# The last is told from the instructions the tool executes a line
# (scripts/count_instructions.sh): they must match what DIVIDER, the same
# pass with KERNEL named, executes a line. And the kernel table must be true
# to what each entry runs: listed fastest first, each kernel that runs on
# this CPU must execute at most nine tenths of the instructions a line of the
# one after it on real scripts, and the last at most eight tenths of the
# per-line code's, so that an entry holding another entry's code shows.
# That order holds in builds made for speed alone, and is the same on every
# model that runs the same kernels: with SPEED_ORDER "no" (an unoptimised
# build, or a model other than the first of its family) only the kernel
# picked is counted.
#
# Where the emulator cannot give the model what KERNEL is built for (a
# feature of FLAGS, the kernel's own compile options, that it says it lacks,
# or a model it does not know), the check is skipped (status 77) with the
# emulator's own words; in CI (CI=true) it fails instead, unless this
# machine's own CPU runs KERNEL (and the native suites test it), so that no
# kernel lands that no CPU there ran (pick_verdict.sh decides). Whatever
# fails, the emulator's messages are shown. The kernels listed before KERNEL
# do not run on this CPU: the suite of each, named, must end with the skip
# status, never pass.
#
# Usage: check_cpu.sh QEMU CPU KERNEL TOOL TEST_RUNNER DIVIDER FIXTURE_DIR SPEED_ORDER [FLAGS]
# QEMU may carry options of its own (e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu").
set -eu
qemu=$1 cpu=$2 kernel=$3 tool=$4 tests=$5 divider=$6 fixtures=$7 speed_order=$8 flags=${9-}
scripts=$(cd "$(dirname "$0")/../scripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
emulator_said=$work/emulator.stderr

# shellcheck source=pick_verdict.sh
. "$(dirname "$0")/pick_verdict.sh"

# fail MESSAGE: says why, with what the emulator said, and fails.
fail() {
  echo "$1" >&2
  if [ -s "$emulator_said" ]; then
    echo "the emulator said:" >&2
    sed 's/^/  /' "$emulator_said" >&2
  fi
  exit 1
}

# Which kernel this CPU picks, as the suite's message names it.
status=0
# shellcheck disable=SC2086
log=$($qemu -cpu "$cpu" "$tests" --run_test=line_kernels/names_the_kernel_the_tool_picks \
  --log_level=message --report_level=short --color_output=no 2> "$emulator_said") || status=$?
picked=$(printf '%s\n' "$log" | sed -n 's/^the tool picks the \(.*\) kernel$/\1/p')
runs_here=no
"$divider" --list 2> /dev/null | grep -qx "$kernel" && runs_here=yes
verdict=0
said=$(pick_verdict "$status" "$picked" "$kernel" "$flags" "$emulator_said" "$runs_here") ||
  verdict=$?
case $verdict in
  0) ;;
  77) echo "$said (a $cpu CPU)"; exit 77 ;;
  *) fail "on a $cpu CPU: $said; its last words:
$(printf '%s\n' "$log" | tail -n 20)" ;;
esac

# A kernel listed before the one picked does not run on this CPU: its suite,
# named, must end with the skip status (77), which CTest reports as skipped,
# never as passed.
# shellcheck disable=SC2086
for each in $($qemu -cpu "$cpu" "$divider" --table); do
  [ "$each" != "$kernel" ] || break
  status=0
  $qemu -cpu "$cpu" "$tests" --run_test=line_kernels -- --kernel="$each" > /dev/null 2>&1 ||
    status=$?
  [ "$status" -eq 77 ] ||
    fail "on a $cpu CPU, which cannot run the $each kernel, its suite ended with status $status, not the skip status 77"
done

# The kernels' suite on the kernel picked, and the divider's on every kernel
# that runs here. The other kernels this CPU runs are the same code as on
# the CPUs that pick them, where their suite runs, and on this machine. So
# is the kernel picked: of its suite, the differential test of 100,000
# generated scripts, which takes most of the emulator's time, is left to its
# suite's own entry (line_kernels_NAME); the cases that put every byte value
# and line end at every edge, which tell a missing instruction as surely,
# run here.
# shellcheck disable=SC2086
log=$($qemu -cpu "$cpu" "$tests" --run_test=line_kernels,script_divider \
  --run_test='!line_kernels/every_kernel_divides_100000_generated_scripts_as_the_definition_does' \
  --log_level=message --report_level=short --color_output=no -- --kernel="$kernel" \
  2> "$emulator_said") ||
  fail "the kernels' suites failed on a $cpu CPU with the $kernel kernel (status $?); their last words:
$(printf '%s\n' "$log" | tail -n 20)"

# divides_as PROGRAM [ARG...] SCRIPT EXPECTED: PROGRAM, run on this CPU, must
# write EXPECTED's bytes for SCRIPT.
divides_as() {
  eval "expected=\${$#}"
  args=""
  while [ $# -gt 1 ]; do args="$args $1"; shift; done
  # shellcheck disable=SC2086
  $qemu -cpu "$cpu" $args > "$work/out" 2> "$emulator_said" ||
    fail "on a $cpu CPU,$args failed (status $?)"
  cmp -s "$work/out" "$expected" ||
    fail "on a $cpu CPU,$args wrote other bytes than $expected: $(cmp "$work/out" "$expected" 2>&1 || true)"
}

for script in "$fixtures"/*.script; do
  expected=${script%.script}.expected
  [ "$script" = "$fixtures/worked_example_crlf.script" ] && expected=$fixtures/worked_example.expected
  divides_as "$tool" "$script" "$expected"
done
# Real scripts, whose lines are often longer than a window: the tool, and the
# kernel it should pick, must divide them as the per-line definition does.
perl "$scripts/make_corpus.pl" shell 300000 /usr/bin /usr/sbin /etc \
  > "$work/real.script" 2>/dev/null
# shellcheck disable=SC2086
$qemu -cpu "$cpu" "$divider" none "$work/real.script" > "$work/real.expected" 2> "$emulator_said" ||
  fail "on a $cpu CPU, the per-line code failed on real scripts"
divides_as "$divider" "$kernel" "$work/real.script" "$work/real.expected"
divides_as "$tool" "$work/real.script" "$work/real.expected"
# Scripts long enough for the kernels: the fixtures, 40 times over.
for kind in script expected; do
  cat "$fixtures/edge_cases.$kind" "$fixtures/worked_example.$kind" |
    perl -0777 -ne 'print $_ x 40' > "$work/long.$kind"
done
divides_as "$tool" "$work/long.script" "$work/long.expected"

# count PROGRAM [ARG...]: instructions it executes a line of real scripts,
# their first 400 lines beyond their first 100. 300 lines tell the kernels
# apart with room to spare (they differ by a fifth or more, and the tool
# from its kernel by a line or two's worth), and each traced line costs
# the emulator a log line.
head -n 100 "$work/real.script" > "$work/real_100.script"
head -n 400 "$work/real.script" > "$work/real_400.script"
count() {
  "$scripts/count_instructions.sh" "$work/real_100.script" "$work/real_400.script" "$qemu -cpu $cpu" "$@"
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
  if [ -n "$previous" ] && ! faster_than "$previous_count" "$each_count"; then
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
  well_below "$previous_count" "$plain_count" ||
    { echo "the $previous kernel is not well below the per-line code" >&2; exit 1; }
else
  echo "instructions a line: the tool $tool_count, the $kernel kernel $kernel_count"
fi
same_pass "$tool_count" "$kernel_count" ||
  { echo "the tool does not divide with the $kernel kernel" >&2; exit 1; }
echo "ok: the kernels and the tool on a $cpu CPU, which picks and runs the $kernel kernel"
