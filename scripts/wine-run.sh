#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest, its output passed on
# through a file: a Wine helper the program started (a console host, a
# service) may outlive it, and would otherwise keep ctest's output pipe open
# so that the test never ends.
out=$(mktemp)
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
