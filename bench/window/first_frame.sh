#!/usr/bin/env bash
# Start-up of the window, whole process, under a virtual X server: time from
# launch to the first drawn frame, and resident memory once the worked example
# of one capability has been computed and shown. With a yardstick program (the
# build's bench_window_minimal: SDL2, OpenGL and Dear ImGui showing one label)
# the two run in turn and the differences are printed.
#   first_frame.sh <program> [<yardstick> [runs]]
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --inside "$@"
fi
shift
program=$1
yardstick=${2:-}
runs=${3:-9}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/shim.so" "$here/first_frame_shim.c" -ldl

# measure <command...>: prints "<first frame ms> <resident kB>".
measure() {
    rm -f "$work/frame"
    local t0 pid rss t1
    t0=$(date +%s%3N)
    FIRST_FRAME_OUT="$work/frame" LD_PRELOAD="$work/shim.so" "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do [ -s "$work/frame" ] && break; sleep 0.05; done
    sleep 1.5  # the worked example is computed and drawn by now
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"; wait "$pid" || true
    read -r t1 _ <"$work/frame"
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", b - a}') $rss"
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

frames=() rss=() yframes=() yrss=() dframes=() drss=()
for _ in $(seq 1 "$runs"); do
    read -r f r < <(measure "$program" --open electrical_engineering/inverting_amplifier)
    frames+=("$f") rss+=("$r")
    if [ -n "$yardstick" ]; then
        read -r yf yr < <(measure "$yardstick")
        yframes+=("$yf") yrss+=("$yr") dframes+=("$((f - yf))") drss+=("$((r - yr))")
    fi
done
echo "first frame: median $(median "${frames[@]}") ms over $runs runs (all: ${frames[*]})"
echo "resident after one capability: median $(( $(median "${rss[@]}") / 1024 )) MB"
if [ -n "$yardstick" ]; then
    echo "yardstick first frame: median $(median "${yframes[@]}") ms, resident $(( $(median "${yrss[@]}") / 1024 )) MB"
    echo "above the yardstick, run by run: first frame median $(median "${dframes[@]}") ms," \
         "resident median $(( $(median "${drss[@]}") / 1024 )) MB"
fi
