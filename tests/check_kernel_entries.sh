#!/bin/bash
# What the kernel table holds, held to what tests and measures it, checked
# from the table the tool was built with (DIVIDER --table), not from the
# list that makes them all: each kernel of the table has its suite's CTest
# entry (line_kernels_NAME), and the bench's rows (line_kernels.txt) name
# the table's kernels in its order, each on a CPU model whose CPU check
# holds it to that kernel (or "-", any CPU of the family). In a build made
# for speed (Release, RelWithDebInfo), the CPU check on the model the bench
# counts the first kernel on, which runs every kernel of the family, holds
# the kernels to their order by speed.
# Usage: check_kernel_entries.sh "EMULATOR" DIVIDER CTEST BUILD_DIR
set -eu
emulator=$1 divider=$2 ctest=$3 build=$4
failures=0
failed() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# shellcheck disable=SC2086
table=$($emulator "$divider" --table)
[ -n "$table" ] || failed "the kernel table is empty"
# Each entry's name, and for the CPU checks the model, the kernel it is
# held to and whether it holds the kernels' order: "on_cpu_NAME MODEL
# KERNEL ORDER".
entries=$("$ctest" --test-dir "$build" --show-only=json-v1 | perl -MJSON::PP -e '
  local $/;
  for my $test (@{decode_json(<STDIN>)->{tests}}) {
    my @command = @{$test->{command} // []};
    print $test->{name}, ($test->{name} =~ /^on_cpu_/ ? " @command[2, 3, 8]" : ""), "\n";
  }')

for kernel in $table; do
  grep -qx "line_kernels_$kernel" <<< "$entries" ||
    failed "the $kernel kernel of the table has no suite entry, line_kernels_$kernel"
done

rows=$(cut -d ' ' -f 1 "$build/line_kernels.txt")
[ "$rows" = "$table" ] ||
  failed "the bench's rows name $(echo $rows), not the table's kernels, $(echo $table)"
while read -r kernel model; do
  [ "$model" != - ] || continue
  # Only where the CPU checks run (an emulator for this CPU is installed).
  grep -q '^on_cpu_' <<< "$entries" || break
  grep -q "^on_cpu_[^ ]* $model $kernel " <<< "$entries" ||
    failed "the bench counts the $kernel kernel on a $model CPU, which no CPU check holds to it"
done < "$build/line_kernels.txt"

# The order by speed, where the CPU checks run.
if grep -q '^on_cpu_' <<< "$entries"; then
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  read -r first first_model < "$build/line_kernels.txt"
  ordered=$(grep '^on_cpu_.* yes$' <<< "$entries" | cut -d ' ' -f 2,3 | paste -sd ';')
  case $type in
    Release | RelWithDebInfo) wanted="$first_model $first" ;;
    *) wanted="" ;;
  esac
  [ "$first_model" != - ] || wanted=""
  [ "$ordered" = "$wanted" ] ||
    failed "in a $type build the CPU checks hold the kernels to their order on '$ordered', not" \
           "on '$wanted'"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: every kernel of the table ($(echo $table)) has its suite entry and its bench row"
