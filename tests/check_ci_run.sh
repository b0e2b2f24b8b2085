#!/bin/bash
# .ci/run, on steps of its own (stubs that pass, fail with status 1 or 8,
# are killed by a signal, or outlive their time): the run must fail whenever
# a step failed, however it failed and whatever ran beside it, name exactly
# the steps that failed, and pass only when every step passed.
# Usage: check_ci_run.sh
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/steps" <<'STEPS'
all_steps=(passes also_passes fails fails_with_8 killed too_slow)
install() { :; }
run_step() {
  case $1 in
    passes | also_passes) echo "fine" ;;
    fails) false; echo "a step goes on after a failed command" ;;
    fails_with_8) exit 8 ;;
    killed) kill -KILL $$ ;;
    too_slow) sleep 60 ;;
  esac
}
STEPS

failures=0
# run EXPECTED_STATUS EXPECTED_FAILED STEP...: .ci/run on STEPs must end with
# EXPECTED_STATUS (0, or "non-zero") and name EXPECTED_FAILED as the steps
# that failed ("" for none).
run() {
  local expected_status=$1 expected_failed=$2 status=0 named
  shift 2
  CI_STEPS=$work/steps CI_LOGS=$work/logs CI_STEP_SECONDS=1 "$root/.ci/run" "$@" \
    > "$work/out" 2> "$work/err" < /dev/null || status=$?
  named=$(sed -n 's/^ci: FAILED: \(.*\) (all done in .*$/\1/p' "$work/err")
  if { [ "$expected_status" = 0 ] && [ "$status" -ne 0 ]; } ||
     { [ "$expected_status" != 0 ] && [ "$status" -eq 0 ]; } ||
     [ "$named" != "$expected_failed" ]; then
    echo "FAILED: .ci/run $* ended with status $status and named '$named' as failed;" \
         "expected status $expected_status and '$expected_failed'. It said:" >&2
    sed 's/^/  /' "$work/err" >&2
    failures=$((failures + 1))
  fi
}

run 0 "" passes also_passes
for step in fails fails_with_8 killed too_slow; do
  # Alone, first and last beside a step that passes.
  run non-zero "$step" "$step"
  run non-zero "$step" "$step" passes
  run non-zero "$step" passes "$step"
done
run non-zero "fails fails_with_8 killed too_slow"
# Each failure says why.
grep -q "^ci: ---- fails_with_8 FAILED (status 8)" "$work/err" &&
  grep -q "^ci: ---- killed FAILED (killed by signal 9)" "$work/err" &&
  grep -q "^ci: ---- too_slow FAILED (stopped: past its time, 1 s)" "$work/err" ||
  { echo "FAILED: the failures do not say why:" >&2; sed 's/^/  /' "$work/err" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "ok: .ci/run fails, naming the step, whenever a step fails"
