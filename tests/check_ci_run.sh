#!/bin/bash
# .ci/run, on steps of its own (stubs that pass, fail with any status, are
# killed by a signal, or outlive their time): the run must fail whenever a
# step failed, however it failed and whatever ran beside it, name exactly
# the steps that failed, print a failed step's log whole, and pass only when
# every step passed. A failed install fails the run before any step, and a
# run stopped leaves no step's process behind. Each step is told its name.
# Usage: check_ci_run.sh
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/steps" <<'STEPS'
all_steps=(passes also_passes fails fails_with_8 killed too_slow
           status_124 status_126 status_127 status_128 status_129 status_255 long_log sleeper
           knows_its_name)
install() { [ -z "${INSTALL_FAILS:-}" ] || { echo "no such package"; return 100; }; }
run_step() {
  case $1 in
    passes | also_passes) echo "fine" ;;
    fails) false; echo "a step goes on after a failed command" ;;
    fails_with_8) exit 8 ;;
    killed) kill -KILL $$ ;;
    too_slow) sleep 60 ;;
    status_*) exit "${1#status_}" ;;
    long_log) seq 1 5000 | sed 's/^/line /'; exit 1 ;;
    sleeper) sleep 300 & echo $! > "${SLEEPER_PID:?}"; wait ;;
    knows_its_name) [ "$CI_STEP" = knows_its_name ] ;;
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
# Each step is told its name (CI_STEP).
run 0 "" knows_its_name passes
for step in fails fails_with_8 killed too_slow; do
  # Alone, first and last beside a step that passes.
  run non-zero "$step" "$step"
  run non-zero "$step" "$step" passes
  run non-zero "$step" passes "$step"
done
run non-zero "fails fails_with_8 killed too_slow" fails fails_with_8 killed too_slow passes
# Each failure says why.
grep -q "^ci: ---- fails_with_8 FAILED (status 8)" "$work/err" &&
  grep -q "^ci: ---- killed FAILED (killed by signal 9)" "$work/err" &&
  grep -q "^ci: ---- too_slow FAILED (stopped: past its time, 1 s)" "$work/err" ||
  { echo "FAILED: the failures do not say why:" >&2; sed 's/^/  /' "$work/err" >&2; failures=$((failures + 1)); }

# Every other status a step may end with.
for status in 124 126 127 128 129 255; do
  run non-zero "status_$status" "status_$status" passes
done

# A failed step's log, whole, however long.
run non-zero long_log long_log
[ "$(grep -c '^line [0-9]*$' "$work/err")" -eq 5000 ] && grep -q '^line 5000$' "$work/err" ||
  { echo "FAILED: long_log's log was not printed whole" >&2; failures=$((failures + 1)); }

# A failed install fails the run, says why, and no step runs.
INSTALL_FAILS=yes run non-zero "" passes
if ! grep -q "^ci: install FAILED" "$work/err" || ! grep -q "no such package" "$work/err" ||
   grep -q "passes took" "$work/err"; then
  echo "FAILED: after a failed install .ci/run said:" >&2
  sed 's/^/  /' "$work/err" >&2
  failures=$((failures + 1))
fi

# A run stopped (TERM, as CI's time limit or a ^C does) fails, and stops
# every step and what it started.
export SLEEPER_PID=$work/sleeper.pid
rm -f "$SLEEPER_PID"
# (In a session of its own, as CI starts it: the run stops its own process group.)
CI_STEPS=$work/steps CI_LOGS=$work/logs CI_STEP_SECONDS=600 setsid "$root/.ci/run" sleeper passes \
  > "$work/out" 2> "$work/err" < /dev/null &
runner=$!
for _ in $(seq 100); do [ -s "$SLEEPER_PID" ] && break; sleep 0.1; done
kill -TERM "$runner"
status=0
wait "$runner" || status=$?
# Running: a process that is there and not a zombie waiting to be reaped.
running() { ps -o stat= -p "$1" 2> /dev/null | grep -qv '^Z'; }
sleeper=$(cat "$SLEEPER_PID" 2> /dev/null)
for _ in $(seq 50); do [ -n "$sleeper" ] && running "$sleeper" || break; sleep 0.1; done
if [ -z "$sleeper" ] || [ "$status" -eq 0 ] || running "$sleeper"; then
  echo "FAILED: a stopped run ended with status $status, its step's process '$sleeper'" \
       "$(running "$sleeper" && echo "still running" || echo "gone")" >&2
  kill "$sleeper" 2> /dev/null
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: .ci/run fails, naming the step, whenever a step or the install fails, and stops its steps"
