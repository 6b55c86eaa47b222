#!/usr/bin/env bash
# Runs one test program for ctest: run_test_program.sh <program> [arguments...]
#
# LeakSanitizer's tracer has been seen to crash at exit while Qt's threads wind down, after every
# test had passed. Only that crash earns the program one more run; any other failure, including a
# test that failed in the same run, is reported as it is.
set -uo pipefail

log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_once() {
  "$@" 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

tracer_crashed_after_passing() {
  grep -q 'Tracer caught signal' "$log" &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
    grep -q '^\[  PASSED  \]' "$log" &&
    ! grep -q '^\[  FAILED  \]' "$log"
}

run_once "$@"
status=$?
if [ "$status" -ne 0 ] && tracer_crashed_after_passing; then
  echo "[run_test_program] every test passed but LeakSanitizer's tracer crashed at exit; running once more"
  run_once "$@"
  status=$?
fi
exit "$status"
