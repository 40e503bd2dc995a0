#!/usr/bin/env bash
# The sanitized share runner repeats a share once only when LeakSanitizer's own tracer
# crashed at exit after the tests passed; every other outcome is the program's own.
# Usage: run_sanitized_shard_test.sh <path to run_sanitized_shard.sh>
set -uo pipefail
runner="${1:?path to run_sanitized_shard.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in test program: each run appends to the run count and prints what its
# script's line for that run says (lines of the file "script", one per run: the exit
# code, then the kind of ending).
cat > "$work/program" <<'PROGRAM'
#!/usr/bin/env bash
count_file="$(dirname "$0")/count"
runs=$(( $(cat "$count_file" 2>/dev/null || echo 0) + 1 ))
echo "$runs" > "$count_file"
read -r code ending < <(sed -n "${runs}p" "$(dirname "$0")/script")
echo "arguments: $*"
case "$ending" in
  passed) echo "[  PASSED  ] 3 tests." ;;
  tracer) echo "[  PASSED  ] 3 tests."
          echo "Tracer caught signal 11: addr=0x7f0000000000 pc=0x7f0000001000 sp=0x7f0000002000" >&2
          echo "==1==LeakSanitizer has encountered a fatal error." >&2 ;;
  leak)   echo "[  PASSED  ] 3 tests."
          echo "==1==ERROR: LeakSanitizer: detected memory leaks" >&2 ;;
  failed) echo "[  FAILED  ] Suite.Case (3 ms)"
          echo "Tracer caught signal 11: addr=0x7f0000000000 pc=0x7f0000001000 sp=0x7f0000002000" >&2
          echo "==1==LeakSanitizer has encountered a fatal error." >&2 ;;
esac
exit "$code"
PROGRAM
chmod +x "$work/program"

# run_case name expected-exit expected-runs script-lines...
run_case() {
  local name="$1" want_code="$2" want_runs="$3"
  shift 3
  rm -f "$work/count"
  printf '%s\n' "$@" > "$work/script"
  local out code runs
  out="$(bash "$runner" "$work/program" --gtest_brief=1 2>&1)"
  code=$?
  runs="$(cat "$work/count")"
  if [ "$code" != "$want_code" ] || [ "$runs" != "$want_runs" ]; then
    echo "FAIL $name: exit $code after $runs runs (wanted exit $want_code after $want_runs runs)"
    echo "$out"
    failures=$((failures + 1))
    return
  fi
  if ! grep -q "arguments: --gtest_brief=1" <<<"$out"; then
    echo "FAIL $name: the program did not get its arguments"
    failures=$((failures + 1))
  fi
  echo "ok   $name"
}

run_case "a passing share runs once" 0 1 "0 passed"
run_case "a tracer crash after passed tests runs again and the second run counts" 0 2 "134 tracer" "0 passed"
run_case "a second tracer crash fails" 134 2 "134 tracer" "134 tracer"
run_case "a leak report fails without a second run" 1 1 "1 leak" "0 passed"
run_case "a failed test fails without a second run even when the tracer crashed" 134 1 "134 failed" "0 passed"
run_case "a tracer crash of a share that exited 0 is left alone" 0 1 "0 tracer" "0 passed"

# The first run's output stays in the log, with the line that says why it ran again.
rm -f "$work/count"
printf '%s\n' "134 tracer" "0 passed" > "$work/script"
out="$(bash "$runner" "$work/program" 2>&1)"
if ! grep -q "Tracer caught signal 11" <<<"$out" || ! grep -q "running the share again" <<<"$out"; then
  echo "FAIL the first run's output and the reason for the second are kept"
  echo "$out"
  failures=$((failures + 1))
else
  echo "ok   the first run's output and the reason for the second are kept"
fi

exit $((failures != 0))
