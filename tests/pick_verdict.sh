# The CPU check's verdicts (sourced by check_cpu.sh, and held to recorded
# emulator output and to counts by check_pick_verdict.sh): on a model's
# pick, passed, skipped because the emulator cannot give the model an
# instruction set that the kernel's own flags name (or the model itself), or
# failed; and on the instructions a line that the kernels and the tool
# execute.

# needed_features FLAGS: the features the emulator would name for the
# instruction sets that the kernel's compile options FLAGS ask for, one a
# line: -mavx2 avx2, -mbmi bmi1, -mbmi2 bmi2, -msse2 sse2, -mfpu=neon neon,
# -march=rv64gc_zbb zbb. Tuning and code-generation options ask for none.
needed_features() {
  for flag in $1; do
    case $flag in
      -mtune=* | -mcpu=* | -mno-* | -mfloat-abi=*) ;;
      -mbmi) echo bmi1 ;;
      -mfpu=*) echo "${flag#-mfpu=}" ;;
      -march=*) echo "${flag#-march=}" | tr _ '\n' | tail -n +2 ;;
      -m*) echo "${flag#-m}" ;;
    esac
  done
}

# cannot_give FLAGS EMULATOR_SAID: the emulator's words, from the file
# EMULATOR_SAID, when it cannot give the model what the kernel needs: that
# it does not know the model or a property of it, or that it lacks a
# feature of FLAGS; nothing when it can. (qemu warns about many features of
# a model it lacks, Haswell's pcid, hle and rtm among them, that no kernel
# asks for: those are no reason.)
cannot_give() {
  grep -i "unable to find CPU model" "$2" || true
  grep "can't apply global .*: Property '.*' not found" "$2" || true
  for feature in $(needed_features "$1"); do
    grep "doesn't support requested feature: .*\.$feature \[" "$2" || true
  done
}

# pick_verdict STATUS PICKED KERNEL FLAGS EMULATOR_SAID RUNS_HERE: the
# verdict on a model that was to pick KERNEL (compiled with FLAGS), where
# the test runner ended with STATUS having named PICKED, and the emulator
# said what the file EMULATOR_SAID holds. RUNS_HERE is yes when this
# machine's own CPU runs KERNEL. Prints why on a skip or a failure, and
# returns 0 (passed), 77 (skipped) or 1 (failed). A wrong pick or a failed
# run is a skip only when the emulator said it cannot give the model what
# the kernel needs; in CI (CI=true) only when this machine's CPU runs the
# kernel instead, so that no kernel lands that no CPU there ran.
pick_verdict() {
  local status=$1 picked=$2 kernel=$3 flags=$4 said=$5 runs_here=$6 reason
  if [ "$status" -eq 0 ] && [ "$picked" = "$kernel" ]; then
    return 0
  fi
  reason=$(cannot_give "$flags" "$said" | sed 's/^[^:]*: //' | sort -u | paste -sd ';' |
    sed 's/;/; /g')
  if [ -z "$reason" ]; then
    if [ "$status" -ne 0 ]; then
      echo "the test runner failed before it named the kernel picked (status $status)"
    else
      echo "the CPU picked the '$picked' kernel, not $kernel"
    fi
    return 1
  fi
  if [ "${CI:-}" != true ]; then
    echo "SKIPPED: the emulator cannot give the CPU what the $kernel kernel needs: $reason"
    return 77
  fi
  if [ "$runs_here" = yes ]; then
    echo "SKIPPED: the emulator cannot give the CPU what the $kernel kernel needs ($reason);" \
         "this machine's own CPU runs it, in the native suites"
    return 77
  fi
  echo "the $kernel kernel runs on no CPU of this CI run: the emulator cannot give the CPU" \
       "what it needs ($reason), and this machine's CPU lacks it too"
  return 1
}

# Verdicts on instructions a line, each true or false:
# faster_than LISTED NEXT: a kernel listed before the next executes at most
# nine tenths of its instructions, so that an entry holding the next
# entry's code shows.
faster_than() { [ $(($1 * 10)) -le $(($2 * 9)) ]; }
# well_below KERNEL PLAIN: the last kernel executes at most eight tenths of
# the per-line code's.
well_below() { [ $(($1 * 10)) -le $(($2 * 8)) ]; }
# same_pass TOOL KERNEL: the tool divides with the kernel: the same pass
# over the same bytes, equal but for a line or two's worth of noise (3%).
same_pass() { [ $(($1 * 100)) -le $(($2 * 103)) ] && [ $(($1 * 103)) -ge $(($2 * 100)) ]; }
