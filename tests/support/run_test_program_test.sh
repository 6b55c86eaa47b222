#!/usr/bin/env bash
# Checks which failures of a test program the ctest runner reruns: only LeakSanitizer's tracer
# crashing at exit after every test passed; every other failure stays red.
set -uo pipefail
runner="$(cd "$(dirname "$0")" && pwd)/run_test_program.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in test program: its n-th run behaves as its n-th argument says.
cat >"$work/fake_program" <<'FAKE'
#!/usr/bin/env bash
counter="$1"; shift
run=$(( $(cat "$counter" 2>/dev/null || echo 0) + 1 ))
echo "$run" >"$counter"
outcome="${!run:-pass}"
passed() { echo "[==========] 3 tests ran."; echo "[  PASSED  ] $1 tests."; }
case "$outcome" in
  pass) passed 3; exit 0 ;;
  fail) passed 2; echo "[  FAILED  ] 1 test, listed below:"; echo "[  FAILED  ] Suite.Case"; exit 1 ;;
  tracer_crash)
    passed 3
    echo "Tracer caught signal 11: addr=0x0 pc=0x7f0000000000 sp=0x7f0000001000" >&2
    echo "==42==LeakSanitizer has encountered a fatal error." >&2
    exit 1 ;;
  fail_and_tracer_crash)
    passed 2; echo "[  FAILED  ] Suite.Case"
    echo "Tracer caught signal 11: addr=0x0 pc=0x7f0000000000 sp=0x7f0000001000" >&2
    echo "==42==LeakSanitizer has encountered a fatal error." >&2
    exit 1 ;;
  leak)
    passed 3
    echo "==42==ERROR: LeakSanitizer: detected memory leaks" >&2
    exit 1 ;;
  crash_midway)
    echo "[ RUN      ] Suite.Case"
    echo "Tracer caught signal 11: addr=0x0 pc=0x7f0000000000 sp=0x7f0000001000" >&2
    echo "==42==LeakSanitizer has encountered a fatal error." >&2
    exit 1 ;;
esac
FAKE
chmod +x "$work/fake_program"

failures=0
# outcomes of the program's runs | the runner's expected status (0 or failed) | runs expected
while read -r outcomes expected runs; do
  counter="$work/counter-$outcomes"
  # shellcheck disable=SC2086
  "$runner" "$work/fake_program" "$counter" ${outcomes//,/ } >"$work/output" 2>&1
  status=$?
  actual_runs=$(cat "$counter")
  verdict=0; [ "$status" -ne 0 ] && verdict=failed
  if [ "$verdict" != "$expected" ] || [ "$actual_runs" != "$runs" ]; then
    echo "FAIL $outcomes: status $status after $actual_runs runs, expected $expected after $runs"
    sed 's/^/    /' "$work/output"
    failures=$((failures + 1))
  else
    echo "ok   $outcomes: $verdict after $runs runs"
  fi
done <<'CASES'
pass                    0      1
fail,pass               failed 1
tracer_crash,pass       0      2
tracer_crash,fail       failed 2
tracer_crash,tracer_crash failed 2
fail_and_tracer_crash,pass failed 1
leak,pass               failed 1
crash_midway,pass       failed 1
CASES
[ "$failures" -eq 0 ]
