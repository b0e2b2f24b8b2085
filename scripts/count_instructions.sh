#!/bin/sh
# Prints the instructions a program executes a line of LONG beyond SHORT,
# counted under qemu-user, which logs one line per executed guest
# instruction (one instruction a block, -d exec,nochain): the count on LONG minus the
# count on SHORT, over the lines LONG has beyond SHORT, so that start-up
# cancels out. Used by the CPU checks and by bench/run.sh.
# Usage: count_instructions.sh SHORT LONG "QEMU [OPTION...]" PROGRAM [ARG...]
# The script goes after ARG...; QEMU and its options are one word, split at
# spaces (e.g. "qemu-x86_64 -cpu Haswell").
set -eu
short=$1 long=$2 qemu=$3
shift 3

# One instruction a block, so that the log has a line for each: qemu 8.1
# renamed the option, and later releases dropped the old name.
# shellcheck disable=SC2086
if $qemu -h 2>/dev/null | grep -q -- '-one-insn-per-tb'; then
  one_each=-one-insn-per-tb
else
  one_each=-singlestep
fi

# traced SCRIPT: the instructions the program executes on SCRIPT (the trace
# goes to a pipe on descriptor 3, the output nowhere).
traced() {
  # shellcheck disable=SC2086
  { $qemu $one_each -d exec,nochain -D /dev/fd/3 "$@" 3>&1 > /dev/null 2>&1 | wc -l; }
}
short_count=$(traced "$@" "$short")
long_count=$(traced "$@" "$long")
lines=$(($(wc -l < "$long") - $(wc -l < "$short")))
[ "$lines" -gt 0 ] || { echo "count_instructions.sh: $long has no more lines than $short" >&2; exit 1; }
echo $(((long_count - short_count) / lines))
