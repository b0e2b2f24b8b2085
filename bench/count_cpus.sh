#!/bin/bash
# Prints the instructions script_parser executes a line on x86-64, aarch64 and
# s390x, counted under qemu-user, which logs one line per executed guest
# instruction: SCRIPT's first 20,000 lines minus its first 10,000, divided by
# 10,000, so that start-up cancels out. Each other CPU's release build (tool
# only) is made in build/bench-CPU where its cross compiler and qemu-user are
# installed; x86-64 runs TOOL as a Haswell (AVX2) CPU. Target: aarch64 at
# most 110 a line.
# Usage: bench/count_cpus.sh TOOL SCRIPT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1 script=$2
work=${BENCH_DIR:-$here/out}
lines_10k=$work/first_10k.script
lines_20k=$work/first_20k.script
[ -s "$lines_10k" ] || head -n 10000 "$script" > "$lines_10k"
[ -s "$lines_20k" ] || head -n 20000 "$script" > "$lines_20k"

# traced COMMAND...: the instructions it executes (its trace goes to fd 3).
traced() { { "$@" 3>&1 > /dev/null 2>&1 | wc -l; }; }
# per_line QEMU_COMMAND... -- TOOL: instructions a line.
per_line() {
  local short long
  short=$(traced "$@" "$lines_10k")
  long=$(traced "$@" "$lines_20k")
  echo $(((long - short) / 10000))
}
trace=(-singlestep -d exec,nochain -D /dev/fd/3)

for cpu in x86_64 aarch64 s390x; do
  if ! command -v "qemu-$cpu" > /dev/null; then
    echo "instructions on $cpu: skipped, qemu-user missing (scripts/bootstrap qemu-user)"
    continue
  fi
  if [ "$cpu" = x86_64 ]; then
    count=$(per_line "qemu-$cpu" -cpu Haswell "${trace[@]}" "$tool")
  elif ! command -v "$cpu-linux-gnu-g++" > /dev/null; then
    echo "instructions on $cpu: skipped, g++-${cpu}-linux-gnu missing"
    continue
  else
    build=$here/../build/bench-$cpu
    cmake --no-warn-unused-cli -S "$here/.." -B "$build" --toolchain "$here/../cmake/$cpu-linux-gnu.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
    cmake --build "$build" --target script_parser -j2 > /dev/null
    count=$(per_line "qemu-$cpu" -L "/usr/$cpu-linux-gnu" "${trace[@]}" "$build/script_parser")
  fi
  if [ "$cpu" = aarch64 ]; then
    verdict=$([ "$count" -le 110 ] && echo met || echo "NOT met")
    echo "instructions on $cpu (qemu): $count a line; target: at most 110: $verdict"
  else
    echo "instructions on $cpu (qemu): $count a line"
  fi
done
