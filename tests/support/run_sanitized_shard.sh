#!/usr/bin/env bash
# Runs one share of a test program built with AddressSanitizer: run_sanitized_shard.sh
# PROGRAM [ARGUMENTS...].
#
# LeakSanitizer looks for leaks as the process exits, from a tracer thread that stops
# every other thread. On rare loaded runs that tracer crashed after every test had
# passed ("Tracer caught signal 11" then "LeakSanitizer has encountered a fatal
# error"): a fault of the checker, not of a test; no thread of ours is alive by then.
# Such a run, and only such a run, is repeated once: its output stays in the log with a
# line saying so, and the second run's result counts. A leak report, a failed test, a
# sanitizer report of any other kind or a second crash fail as they are.
set -uo pipefail
program="${1:?the test program}"
output="$(mktemp)"
trap 'rm -f "$output"' EXIT

# Ends as the program ended: a program killed by a signal kills the runner with it, so
# ctest still reports the abort or the crash as such.
finish() {
  local code="$1"
  rm -f "$output"
  trap - EXIT
  if [ "$code" -gt 128 ] && [ "$code" -lt 160 ]; then kill -s "$((code - 128))" "$$"; fi
  exit "$code"
}

"$@" 2>&1 | tee "$output"
code=${PIPESTATUS[0]}
if [ "$code" -ne 0 ] &&
   grep -q "LeakSanitizer has encountered a fatal error" "$output" &&
   grep -q "Tracer caught signal" "$output" &&
   grep -q "^\[  PASSED  \]" "$output" &&
   ! grep -q "^\[  FAILED  \]" "$output"; then
  echo "run_sanitized_shard: LeakSanitizer's tracer crashed at the exit of $(basename "$program") after its tests passed; running the share again"
  "$@"
  finish $?
fi
finish "$code"
