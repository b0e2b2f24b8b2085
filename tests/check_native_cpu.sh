#!/bin/sh
# The CPU family each compiler builds for, found as a native build on its
# system finds it: the family table's project (native_cpu/) configured with
# the compiler alone, no toolchain file, whatever this machine's processor.
# Each compiler that cpu_families.txt names must give its line's family,
# the list being written apart from the table, so that a row that asks the
# compiler for the wrong macros fails here. And the table must not go
# quietly wrong:
#  - predefines that match no row, on a processor the table knows, fail
#    configure, naming the processor (planted: this machine's compiler with
#    its own family's macro undefined);
#  - a processor the table does not know builds, and configure says so.
# A compiler not installed here is a skip (status 77) that names it; in a
# step of CI's runner (CI=true, CI_STEP set), whose install step put them
# all on the machine, a failure. (A chroot that a step makes, as the Debian
# 13 step's, has its release's compiler alone: a skip there.)
# Usage: check_native_cpu.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# configure NAME CXX [CMAKE_ARG...]: configures the project with compiler
# CXX into $work/NAME, its output in $work/NAME.out, its status in
# $work/NAME.status. Run in the background.
configure() {
  name=$1 cxx=$2
  shift 2
  status=0
  CXX=$cxx cmake -S "$here/native_cpu" -B "$work/$name" "$@" > "$work/$name.out" 2>&1 ||
    status=$?
  echo "$status" > "$work/$name.status"
}

failures=0 missing=""
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Every listed family's compiler, at once.
sed -e '/^#/d' -e '/^ *$/d' "$here/cpu_families.txt" | awk '{ print $1 " " $2 }' > "$work/families"
while read -r family compiler; do
  if command -v "$compiler" > /dev/null; then
    configure "$family" "$compiler" &
  else
    missing="$missing $compiler"
  fi
done < "$work/families"
host_cxx=${CXX:-c++}
# This machine's compiler with no family's macros left: a misread table.
host_macros=$("$host_cxx" -dM -E -x c++ /dev/null |
  sed -n 's/^#define \(__x86_64__\|__i386__\|__aarch64__\|__arm__\|__powerpc64__\|__s390x__\|__riscv\|__mips__\|__mips64\) .*/-U\1/p' |
  tr '\n' ' ')
# shellcheck disable=SC2086
configure misread "$host_cxx" -DCMAKE_CXX_FLAGS="$host_macros" &
# shellcheck disable=SC2086
configure unknown "$host_cxx" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=vax \
  -DCMAKE_CXX_FLAGS="$host_macros" &
wait

while read -r family compiler; do
  [ -f "$work/$family.status" ] || continue
  found=$(sed -n 's/^-- CPU family: \([^ ]*\)$/\1/p' "$work/$family.out")
  if [ "$(cat "$work/$family.status")" -ne 0 ] || [ "$found" != "$family" ]; then
    fail "$compiler builds for $family, but configure found '$found':"
    sed 's/^/  /' "$work/$family.out" >&2
  else
    echo "ok: $compiler, $family"
  fi
done < "$work/families"

if [ -z "$host_macros" ]; then
  fail "$host_cxx predefines none of the families' macros"
elif [ "$(cat "$work/misread.status")" -eq 0 ] ||
     ! tr '\n' ' ' < "$work/misread.out" | grep -q "the processor is $(uname -m), but the compiler"; then
  fail "with $host_macros, configure did not fail naming the processor:"
  sed 's/^/  /' "$work/misread.out" >&2
else
  echo "ok: predefines that match no family fail configure on a $(uname -m)"
fi
if [ "$(cat "$work/unknown.status")" -ne 0 ] ||
   ! grep -q '^-- CPU family: none known for processor vax: the portable kernel alone' \
     "$work/unknown.out"; then
  fail "a processor of no family did not configure, saying so:"
  sed 's/^/  /' "$work/unknown.out" >&2
else
  echo "ok: a processor of no family builds the portable kernel alone, and says so"
fi

[ "$failures" -eq 0 ] || exit 1
if [ -n "$missing" ]; then
  if [ "${CI:-}" = true ] && [ -n "${CI_STEP:-}" ]; then
    echo "FAILED: not installed:$missing (CI's install step puts every one here)" >&2
    exit 1
  fi
  echo "SKIPPED: not installed:$missing"
  exit 77
fi
