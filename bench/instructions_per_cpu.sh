#!/bin/bash
# Prints the instructions script_parser executes a line with each kernel, on
# each CPU it is built for, counted under qemu-user (scripts/count_instructions.sh):
# for each SCRIPT, its first 20,000 lines beyond its first 10,000, so that
# start-up cancels out. x86-64 runs TOOL (a native release build); every
# other CPU's tool is built with its preset (each preset that inherits
# on-cpu: one for each CPU Debian releases for), where its cross compiler is
# installed. The rows come from
# the kernel list (src/script_parser/line_kernels/CMakeLists.txt): each
# kernel a build made, on the first CPU model the list says must pick it, so
# that a new kernel gets its row. Beside each row: its instructions against
# AVX2's on each SCRIPT, and its target, met only when it holds on every
# SCRIPT.
# Usage: bench/instructions_per_cpu.sh TOOL SCRIPT...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
tool=$1
shift
work=${BENCH_DIR:-$here/out}
mkdir -p "$work"

for script in "$@"; do
  name=$(basename "$script" .script)
  [ -s "$work/$name.10k" ] || head -n 10000 "$script" > "$work/$name.10k"
  [ -s "$work/$name.20k" ] || head -n 20000 "$script" > "$work/$name.20k"
done

# built PRESET TRIPLE: the tool built for TRIPLE's CPU with PRESET, or nothing
# when it cannot be built here: its cross compiler missing, or for riscv64 a
# qemu-user too old for its CPU checks (scripts/bootstrap_qemu_riscv64). Any
# other failure to configure or build stops the bench.
built() {
  local preset=$1 triple=$2
  command -v "$triple-g++" > /dev/null || return 0
  if [ "$preset" = riscv64 ] && ! "$root/scripts/bootstrap_qemu_riscv64" --check; then return 0; fi
  (cd "$root" && cmake --preset "$preset" > /dev/null &&
     cmake --build --preset "$preset" --target script_parser > /dev/null)
  echo "$root/build/$preset/script_parser"
}

avx2=()
# row LABEL KERNEL TARGET QEMU TOOL: one row of the table.
row() {
  local label=$1 kernel=$2 target=$3 qemu=$4 program=$5 counts="" script name count
  local -a column=()
  if ! command -v "${qemu%% *}" > /dev/null; then
    printf '  %-9s %-9s skipped: %s missing (scripts/bootstrap qemu-user)\n' "$label" "$kernel" "${qemu%% *}"
    return
  fi
  for script in "${scripts[@]}"; do
    name=$(basename "$script" .script)
    count=$("$root/scripts/count_instructions.sh" "$work/$name.10k" "$work/$name.20k" "$qemu" "$program")
    column+=("$count")
    counts="$counts$(printf '%8d' "$count")"
  done
  [ "$kernel" = avx2 ] && avx2=("${column[@]}")
  # Against AVX2 script by script; a target is met only on every script.
  local against="" verdict="" met=met i ratio
  for i in "${!column[@]}"; do
    [ ${#avx2[@]} -gt "$i" ] || continue
    ratio=$(perl -e "printf '%.3f', ${column[$i]} / ${avx2[$i]}")
    against="$against${against:+ }$(perl -e "printf '%.2f', $ratio")"
    case $target in
      "") ;;
      *" a line") perl -e "exit(${column[$i]} <= ${target% a line} ? 0 : 1)" || met="NOT met" ;;
      *) perl -e "exit($ratio <= $target ? 0 : 1)" || met="NOT met" ;;
    esac
  done
  case $target in
    "") ;;
    *" a line") verdict="; target: at most $target: $met" ;;
    *) verdict="; target: at most $target x AVX2: $met" ;;
  esac
  printf '  %-9s %-9s%s   %s x AVX2%s\n' "$label" "$kernel" "$counts" "$against" "$verdict"
}

scripts=("$@")
header=""
for script in "${scripts[@]}"; do header="$header$(printf '%8.8s' "$(basename "$script" .script)")"; done
echo "instructions a line (qemu-user, lines 10,001 to 20,000):"
printf '  %-9s %-9s%s\n' CPU kernel "$header"
# target LABEL KERNEL: the row's target, where it has one: against AVX2 (a
# factor) or instructions a line. The CPUs without what their family's fast
# kernel needs (a vector unit; on riscv64, Zbb and fast unaligned access)
# have none: the 2 x is for those with one. A kernel not named here gets a
# row without a target.
target() {
  case "$1 $2" in
    "x86-64 sse2") echo 1.3 ;;
    "aarch64 neon") echo "110 a line" ;;
    "s390x portable" | "ppc64el portable" | "armhf neon" | "i386 sse2" | "riscv64 zbb") echo 2 ;;
  esac
}

# rows LABEL TOOL: a row for each kernel the tool's build made, in the
# kernel list's order, each on the first CPU model that the list says must
# pick it (line_kernels.txt, beside the tool), or on the emulator's default
# model for a family's first kernel that any CPU runs, under the build's
# emulator (emulator.txt, beside it too). (riscv64 picks its kernel by
# Linux's riscv_hwprobe call, which only newer qemu-user answers:
# scripts/bootstrap_qemu_riscv64.)
rows() {
  local label=$1 program=$2 kernel model first=yes qemu
  if [ -z "$program" ]; then
    printf '  %-9s %-9s skipped: not built here (%s)\n' "$label" "(all)" \
      "its cross compiler missing, or for riscv64 a qemu-riscv64 before 8.0"
    return
  fi
  qemu=$(cat "$(dirname "$program")/emulator.txt")
  while read -r kernel model; do
    if [ "$model" != - ]; then
      row "$label" "$kernel" "$(target "$label" "$kernel")" "$qemu -cpu $model" "$program"
    elif [ "$first" = yes ]; then
      row "$label" "$kernel" "$(target "$label" "$kernel")" "$qemu" "$program"
    else
      printf '  %-9s %-9s skipped: no CPU model in the kernel list picks it\n' "$label" "$kernel"
    fi
    first=no
  done < "$(dirname "$program")/line_kernels.txt"
}

rows x86-64 "$tool"
# Then each of Debian's other CPUs, as CMakePresets.json names their cross
# builds (the presets that inherit on-cpu). (Each tool is built in an
# assignment of its own: there, a failed build stops the bench, as it would
# not within a command's arguments.)
cpus=$(perl -MJSON::PP -e 'local $/; my $presets = decode_json(<STDIN>);
  for (@{$presets->{configurePresets}}) {
    print "$_->{name} $_->{cacheVariables}{CROSS_TRIPLE}\n" if ($_->{inherits} // "") eq "on-cpu";
  }' < "$root/CMakePresets.json")
while read -r preset triple; do
  program=$(built "$preset" "$triple")
  rows "$preset" "$program"
done <<< "$cpus"
