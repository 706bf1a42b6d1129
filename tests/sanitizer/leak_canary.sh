#!/usr/bin/env bash
# The sanitizer run still reports leaks of ours: the canary, run with the options and suppressions
# the run gives every test, must fail with LeakSanitizer's report of both its leaks (one from
# main, one from inside qsort), each stack reaching the library function that allocated.
# CTest runs it in the sanitize build: leak_canary.sh PATH_TO_brimvale-leak-canary
set -uo pipefail
report="$("$1" 2>&1)"
status=$?
fail() { echo "leak_canary: $1" >&2; echo "$report" >&2; exit 1; }
[ "$status" -ne 0 ] || fail "the deliberate leaks did not fail the program (exit 0)"
grep -q 'ERROR: LeakSanitizer: detected memory leaks' <<<"$report" || fail "no leak report (exit $status)"
# Each leak's report is a paragraph: its stack, one frame a line.
stacks="$(awk '/leak of/ { if (s) print s; s = "" } /^ +#/ { s = s " " $0 } END { if (s) print s }' <<<"$report")"
grep 'in platform::fromUtf8' <<<"$stacks" | grep -v compareAndLeak | grep -q 'in main' ||
  fail "no stack from main through platform::fromUtf8"
grep 'in platform::fromUtf8' <<<"$stacks" | grep -q 'in compareAndLeak' ||
  fail "no stack from the qsort callback through platform::fromUtf8"
echo "leak_canary: both leaks reported (exit $status), with the allocating function on their stacks"
