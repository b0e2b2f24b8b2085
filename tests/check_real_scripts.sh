#!/bin/sh
# Divides real scripts, taken from the files this machine's Debian packages
# installed (bench/make_corpus.pl: shell scripts from /usr/bin, /usr/sbin and
# /etc; Perl, Python and CMake modules), with every line kernel that runs here
# and with the tool itself, and fails unless each writes exactly what the
# per-line definition writes. Their lines are longer than a generated
# script's: one in eight is longer than a kernel window.
# Usage: check_real_scripts.sh "EMULATOR" DIVIDER TOOL
# EMULATOR (may be empty) runs both, e.g. "qemu-s390x -L /usr/s390x-linux-gnu".
set -eu
emulator=$1 divider=$2 tool=$3
corpus=$(cd "$(dirname "$0")/../bench" && pwd)/make_corpus.pl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

perl "$corpus" shell 1000000 /usr/bin /usr/sbin /etc > "$work/shell.script" 2>/dev/null
perl "$corpus" modules 1000000 /usr/share/perl /usr/share/perl5 /usr/lib/python3 \
  /usr/share/cmake-3.25 > "$work/modules.script" 2>/dev/null
for kind in shell modules; do
  script=$work/$kind.script
  lines=$(wc -l < "$script")
  [ "$lines" -gt 1000 ] || { echo "too few $kind lines here: $lines" >&2; exit 1; }
  # shellcheck disable=SC2086
  $emulator "$divider" none "$script" > "$work/expected"
  checked=""
  for kernel in avx2 sse2 neon portable; do
    # shellcheck disable=SC2086
    status=0; $emulator "$divider" "$kernel" "$script" > "$work/out" 2>/dev/null || status=$?
    [ "$status" -eq 2 ] && continue  # not built for this CPU, or not runnable here
    [ "$status" -eq 0 ] || { echo "the $kernel kernel failed on $kind scripts" >&2; exit 1; }
    cmp "$work/out" "$work/expected" || { echo "the $kernel kernel differs on $kind scripts" >&2; exit 1; }
    checked="$checked $kernel"
  done
  # shellcheck disable=SC2086
  $emulator "$tool" "$script" > "$work/out"
  cmp "$work/out" "$work/expected" || { echo "the tool differs on $kind scripts" >&2; exit 1; }
  echo "ok: $lines lines of $kind scripts, the tool and the kernels$checked as the definition"
done
