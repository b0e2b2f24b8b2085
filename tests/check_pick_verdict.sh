#!/bin/bash
# The CPU check's verdict (pick_verdict.sh) on recorded emulator output
# (emulator_output/): a right pick passes whatever the emulator warned; a
# wrong pick or a failed run is skipped only when the emulator said it
# cannot give what the kernel's own flags name (or the model), and in CI
# only when this machine's CPU runs the kernel; otherwise it fails. On x86,
# ARM and RISC-V flags alike. And the verdicts on instructions a line, at
# each bound.
# Usage: check_pick_verdict.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=pick_verdict.sh
. "$here/pick_verdict.sh"
said=$here/emulator_output
failures=0

# The features each kernel's flags ask of the emulator.
features_are() {
  local got
  got=$(needed_features "$1" | paste -sd ' ')
  [ "$got" = "$2" ] || { echo "FAILED: flags '$1' need '$got', not '$2'" >&2; failures=$((failures + 1)); }
}
features_are "-mavx2 -mbmi -mbmi2" "avx2 bmi1 bmi2"
features_are "-msse2" "sse2"
features_are "-mfpu=neon" "neon"
features_are "-march=rv64gc_zbb -mno-strict-align -mtune=thead-c906" "zbb"

# VERDICT CI STATUS PICKED KERNEL FLAGS RECORDED RUNS_HERE, one case a line.
cases='
0  no   0 avx2     avx2     -mavx2,-mbmi,-mbmi2          x86_haswell.stderr              no
1  no   0 sse2     avx2     -mavx2,-mbmi,-mbmi2          x86_haswell.stderr              no
1  yes  0 sse2     avx2     -mavx2,-mbmi,-mbmi2          x86_haswell.stderr              yes
1  no   1 -        avx2     -mavx2,-mbmi,-mbmi2          x86_haswell.stderr              no
1  no   0 portable sse2     -                            x86_haswell.stderr              no
77 no   0 avx2     avx512   -mavx512f,-mavx512bw         x86_haswell_avx512.stderr       no
77 no   1 -        avx512   -mavx512f,-mavx512bw         x86_haswell_avx512.stderr       no
77 yes  0 avx2     avx512   -mavx512f,-mavx512bw         x86_haswell_avx512.stderr       yes
1  yes  0 avx2     avx512   -mavx512f,-mavx512bw         x86_haswell_avx512.stderr       no
1  no   0 avx2     avx512   -mavx512vbmi                 x86_haswell_avx512.stderr       no
77 no   1 -        avx2     -mavx2,-mbmi,-mbmi2          x86_unknown_model.stderr        no
1  yes  1 -        avx2     -mavx2,-mbmi,-mbmi2          x86_unknown_model.stderr        no
0  no   0 neon     neon     -mfpu=neon                   arm_cortex_r5f.stderr           no
1  no   0 portable neon     -mfpu=neon                   arm_cortex_r5f.stderr           no
1  no   1 -        neon     -mfpu=neon                   arm_cortex_r5f.stderr           no
77 no   1 -        zbb      -march=rv64gc_zbb,-mno-strict-align riscv64_unknown_property.stderr no
1  yes  1 -        zbb      -march=rv64gc_zbb,-mno-strict-align riscv64_unknown_property.stderr no
1  no   0 portable zbb      -march=rv64gc_zbb,-mno-strict-align arm_cortex_r5f.stderr no
'
while read -r expected ci status picked kernel flags recorded runs_here; do
  [ -n "$expected" ] || continue
  [ "$picked" != - ] || picked=""
  [ "$flags" != - ] || flags=""
  flags=${flags//,/ }
  verdict=0
  words=$(CI=$([ "$ci" = yes ] && echo true) pick_verdict "$status" "$picked" "$kernel" "$flags" \
    "$said/$recorded" "$runs_here") || verdict=$?
  if [ "$verdict" -ne "$expected" ]; then
    echo "FAILED: CI $ci, status $status, picked '$picked', kernel $kernel ($flags), emulator" \
         "output $recorded, runs here: $runs_here: verdict $verdict, not $expected ($words)" >&2
    failures=$((failures + 1))
  fi
done <<< "$cases"

# The verdicts on instructions a line: VERDICT A B, a case a line; each
# bound, and one instruction a line past it.
counts='
faster_than  yes 90  100
faster_than  no  91  100
faster_than  no  100 100
faster_than  no  200 100
well_below   yes 80  100
well_below   no  81  100
same_pass    yes 100 100
same_pass    yes 103 100
same_pass    no  104 100
same_pass    no  200 100
same_pass    yes 98  100
same_pass    no  97  100
'
while read -r verdict wanted a b; do
  [ -n "$verdict" ] || continue
  got=no
  "$verdict" "$a" "$b" && got=yes
  [ "$got" = "$wanted" ] ||
    { echo "FAILED: $verdict $a $b is $got, not $wanted" >&2; failures=$((failures + 1)); }
done <<< "$counts"

[ "$failures" -eq 0 ] || exit 1
echo "ok: the CPU check passes, skips and fails as the emulator's words and the counts say"
