#!/usr/bin/env bash
# Without any display the program says it could not open its window and exits 1.
#   window_unavailable.sh <program>
set -uo pipefail
err=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent "$1" --open electrical_engineering/inverting_amplifier 2>&1 >/dev/null)
status=$?
echo "exit status $status; standard error: $err"
[ "$status" -eq 1 ] || exit 1
grep -q "^TEMBRO could not open its window: ." <<<"$err" || exit 1
