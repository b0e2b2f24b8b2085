#!/bin/bash
# Prints the instructions script_parser executes a line on x86-64, aarch64 and
# s390x, counted under qemu-user, which logs one line per executed guest
# instruction: for each SCRIPT, its first 20,000 lines minus its first
# 10,000, divided by 10,000, so that start-up cancels out. Each other CPU's
# release build (tool only) is made in build/bench-CPU where its cross
# compiler and qemu-user are installed; x86-64 runs TOOL as a Haswell (AVX2)
# CPU. Target: aarch64 at most 110 a line on the first SCRIPT.
# Usage: bench/count_cpus.sh TOOL SCRIPT...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
shift
work=${BENCH_DIR:-$here/out}

# traced COMMAND...: the instructions it executes (its trace goes to fd 3).
traced() { { "$@" 3>&1 > /dev/null 2>&1 | wc -l; }; }
# per_line SCRIPT QEMU_COMMAND... -- TOOL: instructions a line of SCRIPT.
per_line() {
  local script=$1 short long
  shift
  local name
  name=$(basename "$script" .script)
  [ -s "$work/$name.10k" ] || head -n 10000 "$script" > "$work/$name.10k"
  [ -s "$work/$name.20k" ] || head -n 20000 "$script" > "$work/$name.20k"
  short=$(traced "$@" "$work/$name.10k")
  long=$(traced "$@" "$work/$name.20k")
  echo $(((long - short) / 10000))
}
trace=(-singlestep -d exec,nochain -D /dev/fd/3)

for cpu in x86_64 aarch64 s390x; do
  if ! command -v "qemu-$cpu" > /dev/null; then
    echo "instructions on $cpu: skipped, qemu-user missing (scripts/bootstrap qemu-user)"
    continue
  fi
  if [ "$cpu" = x86_64 ]; then
    run=("qemu-$cpu" -cpu Haswell "${trace[@]}" "$tool")
  elif ! command -v "$cpu-linux-gnu-g++" > /dev/null; then
    echo "instructions on $cpu: skipped, g++-${cpu}-linux-gnu missing"
    continue
  else
    build=$here/../build/bench-$cpu
    cmake --no-warn-unused-cli -S "$here/.." -B "$build" --toolchain "$here/../cmake/$cpu-linux-gnu.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
    cmake --build "$build" --target script_parser -j2 > /dev/null
    run=("qemu-$cpu" -L "/usr/$cpu-linux-gnu" "${trace[@]}" "$build/script_parser")
  fi
  counts=""
  first_count=""
  for script in "$@"; do
    count=$(per_line "$script" "${run[@]}")
    first_count=${first_count:-$count}
    counts="$counts, $count a line of $(basename "$script" .script) scripts"
  done
  if [ "$cpu" = aarch64 ]; then
    verdict=$([ "$first_count" -le 110 ] && echo met || echo "NOT met")
    echo "instructions on $cpu (qemu): ${counts#, }; target: at most 110 on the first: $verdict"
  else
    echo "instructions on $cpu (qemu): ${counts#, }"
  fi
done
