#!/bin/sh
# Divides real scripts, taken from the files this machine's Debian packages
# installed (scripts/make_corpus.pl: shell scripts from /usr/bin, /usr/sbin
# and /etc; Perl, Python and CMake modules), with every line kernel that runs
# here and with the tool itself, and fails unless each writes exactly what
# the per-line definition writes. Their lines are longer than a generated
# script's: one in eight is longer than a kernel window.
# Usage: check_real_scripts.sh "EMULATOR" DIVIDER TOOL
# EMULATOR (may be empty) runs both, e.g. "qemu-s390x -L /usr/s390x-linux-gnu".
set -eu
emulator=$1 divider=$2 tool=$3
corpus=$(cd "$(dirname "$0")/../scripts" && pwd)/make_corpus.pl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

perl "$corpus" shell 1000000 /usr/bin /usr/sbin /etc > "$work/shell.script" 2>/dev/null
perl "$corpus" modules 1000000 /usr/share/perl /usr/share/perl5 /usr/lib/python3 \
  /usr/share/cmake-* > "$work/modules.script" 2>/dev/null
# shellcheck disable=SC2086
kernels=$($emulator "$divider" --list)
[ -n "$kernels" ] || { echo "no kernel runs here" >&2; exit 1; }
for kind in shell modules; do
  script=$work/$kind.script
  lines=$(wc -l < "$script")
  [ "$lines" -gt 1000 ] || { echo "too few $kind lines here: $lines" >&2; exit 1; }
  # shellcheck disable=SC2086
  $emulator "$divider" none "$script" > "$work/expected"
  for kernel in $kernels; do
    # shellcheck disable=SC2086
    $emulator "$divider" "$kernel" "$script" > "$work/out" ||
      { echo "the $kernel kernel failed on $kind scripts" >&2; exit 1; }
    cmp "$work/out" "$work/expected" || { echo "the $kernel kernel differs on $kind scripts" >&2; exit 1; }
  done
  # shellcheck disable=SC2086
  $emulator "$tool" "$script" > "$work/out"
  cmp "$work/out" "$work/expected" || { echo "the tool differs on $kind scripts" >&2; exit 1; }
  echo "ok: $lines lines of $kind scripts, the tool and the kernels" $kernels "as the definition"
done
