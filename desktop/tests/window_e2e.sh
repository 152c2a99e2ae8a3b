#!/usr/bin/env bash
# The window end to end, headless: start the program on a capability under a
# virtual X server, wait for its window by title, take a screenshot, check it
# shows more than a blank fill, close the window, expect exit status 0.
#   window_e2e.sh <program> <output directory>
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps)"; exit 1; }
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --inside "$@"
fi
shift
program=$1
out=$2
mkdir -p "$out"
shot="$out/window.png"
rm -f "$shot"

"$program" --open electrical_engineering/inverting_amplifier >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

title='"TEMBRO Electrical Engineering"'
found=""
for _ in $(seq 1 300); do
    if xwininfo -root -tree 2>/dev/null | grep -qF "$title"; then found=1; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
done
if [ -z "$found" ]; then
    echo "no window titled $title appeared"
    cat "$out/stderr.txt"
    kill -TERM "$pid" 2>/dev/null || true
    exit 1
fi

# The worked example is computed on a worker and drawn in the frames after
# it; on a loaded machine that can take a while, so look again until the
# page shows or 20 seconds have passed.
colours=0
for _ in $(seq 1 20); do
    sleep 1
    import -window root "$shot"
    colours=$(identify -format '%k' "$shot")
    [ "$colours" -ge 32 ] && break
done
echo "screenshot $shot: $colours distinct colours"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
echo "exit status $status"

if [ "$colours" -lt 32 ]; then
    echo "the screenshot is (nearly) blank"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    cat "$out/stderr.txt"
    exit 1
fi
