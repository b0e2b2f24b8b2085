#!/bin/bash
# CI's steps (.ci/steps) must fail whenever a command they run fails: each
# step, and the install, is run with every command it calls replaced by a
# stub (the programs found on PATH, and the project's own scripts), once
# with every stub passing and then once for each call, that call failing.
# Each run with a failing call must fail, so that no step loses a failure
# to `|| true`, a pipe or a `;` unseen. And CI must build every CPU family
# of tests/cpu_families.txt: its STEP must be a step, and one that runs
# `cmake --workflow --preset STEP`.
# Usage: check_ci_steps.sh
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stub: counts the call, writes it to the log, fails the one it is told to.
cat > "$work/stub" <<'STUB'
#!/bin/bash
read -r n < "$STUB_COUNT"
n=$((n + 1))
echo "$n" > "$STUB_COUNT"
# Called as a script of the project, or for a program on PATH (named first).
case $0 in
  */stub) echo "$*" >> "$STUB_LOG" ;;
  *) echo "$0 $*" >> "$STUB_LOG" ;;
esac
[ "$n" != "$STUB_FAIL_AT" ]
STUB
chmod +x "$work/stub"
# A tree where each of the project's scripts is the stub, and no program on PATH.
mkdir -p "$work/tree" "$work/empty"
(cd "$root" && find scripts tests -maxdepth 1 -type f -perm -u+x) | while read -r file; do
  mkdir -p "$work/tree/$(dirname "$file")"
  ln -s "$work/stub" "$work/tree/$file"
done

# run STEP FAIL_AT: runs STEP ("install" for the install) as .ci/run does,
# with call FAIL_AT failing (0: none); its calls in $work/calls. Returns
# its status.
run() {
  echo 0 > "$work/count"
  : > "$work/calls"
  (cd "$work/tree" && PATH=$work/empty CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=2 STUB_COUNT=$work/count STUB_LOG=$work/calls \
    STUB_FAIL_AT=$2 /bin/bash -c '
      set -euo pipefail
      command_not_found_handle() { "$STUB" "$@"; }
      source "$1"
      if [ "$2" = install ]; then install; else run_step "$2"; fi' \
    step "$root/.ci/steps" "$1") > /dev/null 2>&1 < /dev/null
}
export STUB=$work/stub

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# shellcheck source=../.ci/steps
steps=$(source "$root/.ci/steps" && echo "${all_steps[@]}")
for step in install $steps; do
  if ! run "$step" 0; then
    fail "$step fails with every command passing"
    continue
  fi
  calls=$(wc -l < "$work/calls")
  [ "$calls" -gt 0 ] || { fail "$step runs no command"; continue; }
  cp "$work/calls" "$work/calls.$step"
  lost=""
  for at in $(seq "$calls"); do
    if run "$step" "$at"; then
      lost="$lost; $(sed -n "${at}p" "$work/calls.$step")"
    fi
  done
  if [ -n "$lost" ]; then
    fail "$step passes when one of these fails: ${lost#; }"
  else
    echo "ok: $step fails when any of its $calls commands fails"
  fi
done

while read -r family _ step _; do
  if [ ! -f "$work/calls.$step" ]; then
    fail "CI has no step $step, which builds the $family CPU family (tests/cpu_families.txt)"
  elif ! grep -qx "cmake --workflow --preset $step" "$work/calls.$step"; then
    fail "CI's step $step does not build the $family CPU family with its preset: it runs" \
         "$(paste -sd ';' "$work/calls.$step")"
  fi
done < <(sed -e '/^#/d' -e '/^ *$/d' "$root/tests/cpu_families.txt")

[ "$failures" -eq 0 ] || exit 1
echo "ok: every step fails with any command it runs, and CI builds every CPU family"
