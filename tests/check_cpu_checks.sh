#!/bin/bash
# The CPU checks' own cases, on stub programs: each promise of
# check_kernel_entries.sh, broken once, must fail it, and kept, pass it; and
# check_cpu.sh must fail when the suite of a kernel the CPU cannot run ends
# with any status but the skip status, 77.
# Usage: check_cpu_checks.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# --- check_kernel_entries.sh: a table of three kernels, its suites' entries,
# the bench's rows and the CPU checks, as CTest and the build would give them.
cat > "$work/divider" <<'STUB'
#!/bin/sh
[ "$1" = --table ] && printf 'wide\nnarrow\nportable\n'
STUB
cat > "$work/ctest" <<'STUB'
#!/bin/sh
# CTest's --show-only=json-v1, made of the lines of $ENTRIES: NAME or
# "on_cpu_NAME MODEL KERNEL ORDER".
printf '{"tests": ['
sep=""
while read -r name model kernel order; do
  [ -n "$name" ] || continue
  if [ -n "$model" ]; then
    command="[\"check_cpu.sh\", \"qemu\", \"$model\", \"$kernel\", \"t\", \"r\", \"d\", \"f\", \"$order\"]"
  else
    command="[\"runner\"]"
  fi
  printf '%s{"name": "%s", "command": %s}' "$sep" "$name" "$command"
  sep=", "
done < "$ENTRIES"
printf ']}\n'
STUB
chmod +x "$work/divider" "$work/ctest"

# entries_case WANTED TYPE ROWS ENTRIES: check_kernel_entries.sh on a
# build of TYPE with the bench's ROWS and CTest's ENTRIES (";" between
# lines) must pass (WANTED 0) or fail (1).
entries_case() {
  local wanted=$1 type=$2 rows=$3 entries=$4 status=0
  mkdir -p "$work/build"
  tr ';' '\n' <<< "$rows" > "$work/build/line_kernels.txt"
  echo "CMAKE_BUILD_TYPE:STRING=$type" > "$work/build/CMakeCache.txt"
  tr ';' '\n' <<< "$entries" > "$work/entries"
  ENTRIES=$work/entries "$here/check_kernel_entries.sh" "" "$work/divider" "$work/ctest" \
    "$work/build" > "$work/out" 2>&1 || status=$?
  [ "$status" -ne 0 ] && status=1
  [ "$status" = "$wanted" ] ||
    fail "check_kernel_entries.sh ended with $status, not $wanted, on a $type build with rows" \
         "'$rows' and entries '$entries': $(cat "$work/out")"
}
suites='line_kernels_wide;line_kernels_narrow;line_kernels_portable'
rows='wide Big;narrow Small;portable -'
checks='on_cpu_Big Big wide yes;on_cpu_Small Small narrow no;on_cpu_Old Old portable no'
unordered='on_cpu_Big Big wide no;on_cpu_Small Small narrow no;on_cpu_Old Old portable no'
entries_case 0 Release "$rows" "$suites;$checks"
entries_case 0 RelWithDebInfo "$rows" "$suites;$checks"
entries_case 0 Debug "$rows" "$suites;$unordered"
entries_case 0 Release "$rows" "$suites"
# Each promise broken alone (in a Debug build, which holds no order): a
# kernel without its suite's entry; the bench's rows in another order, or
# leaving a kernel out; a row on a model that no CPU check holds to its
# kernel.
entries_case 1 Debug "$rows" "line_kernels_wide;line_kernels_portable;$unordered"
entries_case 1 Debug 'portable -;narrow Small;wide Big' "$suites;$unordered"
entries_case 1 Debug 'wide Big;portable -' "$suites;$unordered"
entries_case 1 Debug 'wide Big;narrow Big;portable -' "$suites;$unordered"
# The order held on no model, on another, or in a build not made for speed.
entries_case 1 Release "$rows" "$suites;$unordered"
entries_case 1 RelWithDebInfo "$rows" "$suites;$unordered"
entries_case 1 Release "$rows" "$suites;on_cpu_Big Big wide no;on_cpu_Small Small narrow yes"
entries_case 1 Debug "$rows" "$suites;$checks"

# --- check_cpu.sh: the suite of a kernel listed before the one picked,
# which this CPU cannot run, ends with STATUS. The emulator runs programs
# natively; the test runner says the CPU picks the portable kernel.
cat > "$work/qemu" <<'STUB'
#!/bin/sh
shift 2  # -cpu MODEL
exec "$@"
STUB
cat > "$work/runner" <<'STUB'
#!/bin/sh
case "$*" in
  *names_the_kernel_the_tool_picks*) echo "the tool picks the portable kernel" ;;
  "--run_test=line_kernels -- --kernel=wide") exit "$SKIP_STATUS" ;;
  "--run_test=line_kernels -- --kernel=narrow") exit 77 ;;
esac
STUB
chmod +x "$work/qemu" "$work/runner"
for status in 0 1 2 76 78 134; do
  SKIP_STATUS=$status "$here/check_cpu.sh" "$work/qemu" Old portable "$work/nothing" \
    "$work/runner" "$work/divider" "$here/fixtures" no > "$work/out" 2>&1
  grep -q "cannot run the wide kernel, its suite ended with status $status, not the skip status 77" \
    "$work/out" || fail "check_cpu.sh took status $status for a skip: $(head -n 5 "$work/out")"
done
# With 77 it goes on to the kernel it picked (and fails there, on stubs).
SKIP_STATUS=77 "$here/check_cpu.sh" "$work/qemu" Old portable "$work/nothing" \
  "$work/runner" "$work/divider" "$here/fixtures" no > "$work/out" 2>&1
grep -q "not the skip status" "$work/out" &&
  fail "check_cpu.sh did not take status 77 for a skip: $(head -n 5 "$work/out")"

[ "$failures" -eq 0 ] || exit 1
echo "ok: check_kernel_entries.sh and check_cpu.sh fail on each broken promise"
