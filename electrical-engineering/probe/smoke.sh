#!/bin/sh
# Pipes smoke.in through the engine probe and compares with smoke.expected.
# The JSON reader's own wording after "at byte N" is not part of the check.
set -e
probe="$1"
here=$(dirname "$0")
"$probe" < "$here/smoke.in" > smoke.out
sed -E 's/(at byte [0-9]+):.*","value":/\1","value":/' smoke.out | diff -u "$here/smoke.expected" -
