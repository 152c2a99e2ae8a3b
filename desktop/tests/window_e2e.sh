#!/usr/bin/env bash
# The window end to end, headless, under a virtual X server:
# 1. start the program on a capability, wait for its window by title, take a
#    screenshot, check it shows more than a blank fill, close the window,
#    expect exit status 0;
# 2. on the longest pages, at the default and at the smallest window size,
#    scroll to the bottom with the wheel and with the scroll bar, and check
#    from screenshots that the last figure is drawn there and that scrolling
#    on does not move the page any more;
# 3. ask a question no capability reads and a documented one, in both themes
#    and at the smallest window size too: the page is drawn, and the two
#    answers differ.
#   window_e2e.sh <program> <output directory>
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps)"; exit 1; }
    done
    # The server's cookie is kept in the output directory, not in a temporary
    # one under /tmp that anything else clearing /tmp could take away mid-run.
    # -noreset: the server does not start over each time the program closes,
    # so the next start never meets it half reset on a loaded machine.
    mkdir -p "$2"
    exec xvfb-run -a -f "$2/Xauthority" -e "$2/xvfb.log" -s "-screen 0 1400x900x24 -noreset" "$0" --inside "$@"
fi
shift
program=$1
out=$2
mkdir -p "$out"
title='TEMBRO Electrical Engineering'
pid=""
wid=""

fail() {
    echo "$*"
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
    exit 1
}

# start <name> <arguments...>: the program in the background, its window found.
start() {
    local name=$1
    shift
    "$program" "$@" >"$out/$name.stdout.txt" 2>"$out/$name.stderr.txt" &
    pid=$!
    wid=""
    for _ in $(seq 1 300); do
        wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$wid" ]; then
        cat "$out/$name.stderr.txt"
        fail "no window titled \"$title\" appeared"
    fi
}

# stop <name>: close the window, expect exit status 0.
stop() {
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    pid=""
    echo "$1: exit status $status"
    if [ "$status" -ne 0 ]; then
        cat "$out/$1.stderr.txt"
        exit 1
    fi
}

# shot <file>: the window's contents.
shot() {
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# figure_pixels <file> <width> <height>: pixels of the figures' green in the
# lower part of the central panel (right of the 330-point side panel).
figure_pixels() {
    local w=$2 h=$3
    convert "$1" -crop "$((w - 350))x$((h * 6 / 10))+330+$((h * 4 / 10))" +repage -fuzz 8% -fill white \
        -opaque '#18a874' -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}

# At the window position, relative to its top-left corner.
mouse_to() {
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + $1)) $((Y + $2))
}

wheel() {  # wheel <clicks> <button: 4 up, 5 down>
    xdotool click --repeat "$1" --delay 15 "$2"
    sleep 0.5
}

# drawn <file>: a screenshot of the window once it shows more than a blank
# fill. A computation runs on a worker and is drawn in the frames after it;
# on a loaded machine that can take a while, so look again until the page
# shows or 20 seconds have passed.
drawn() {
    local colours=0
    for _ in $(seq 1 20); do
        sleep 1
        shot "$1"
        colours=$(identify -format '%k' "$1")
        [ "$colours" -ge 32 ] && break
    done
    echo "screenshot $1: $colours distinct colours"
    [ "$colours" -ge 32 ] || fail "the screenshot is (nearly) blank"
}

# 1. The window opens and draws a page.
start plain --open electrical_engineering/inverting_amplifier
drawn "$out/window.png"
stop plain

# 2. Every figure of a long page can be reached.
for page in three_phase_load thevenin_equivalent; do
    for size in 1320x860 760x520; do
        w=${size%x*}
        h=${size#*x}
        name="$page-$size"
        start "$name" --open "electrical_engineering/$page"
        xdotool windowsize --sync "$wid" "$w" "$h"
        for _ in $(seq 1 50); do
            xdotool windowfocus --sync "$wid" 2>/dev/null && break
            sleep 0.2
        done
        sleep 1
        shot "$out/$name-top.png"
        top=$(figure_pixels "$out/$name-top.png" "$w" "$h")
        # The wheel, until the figures have come from the worker and the bottom shows one.
        mouse_to $((330 + (w - 330) / 2)) $((h / 2))
        bottom=0
        for _ in $(seq 1 20); do
            wheel 40 5
            shot "$out/$name-wheel.png"
            bottom=$(figure_pixels "$out/$name-wheel.png" "$w" "$h")
            [ "$bottom" -ge $((top + 150)) ] && break
        done
        echo "$name: figure pixels at the top $top, at the bottom by the wheel $bottom"
        [ "$bottom" -ge $((top + 150)) ] || fail "$name: the wheel does not reach the last figure"
        wheel 12 5
        shot "$out/$name-wheel-on.png"
        moved=$(compare -metric AE "$out/$name-wheel.png" "$out/$name-wheel-on.png" null: 2>&1 || true)
        echo "$name: pixels changed by scrolling on at the bottom: $moved"
        [ "$moved" = 0 ] || fail "$name: the page moved after reaching its bottom"
        # Back to the top, then the scroll bar dragged to the bottom.
        wheel 120 4
        mouse_to $((w - 6)) 60
        sleep 0.3
        xdotool mousedown 1
        sleep 0.3
        # In steps: the virtual server reports one long jump of a held pointer late.
        for _ in $(seq 1 $((h / 20))); do
            xdotool mousemove_relative 0 20
            sleep 0.05
        done
        sleep 0.3
        xdotool mouseup 1
        sleep 0.5
        shot "$out/$name-bar.png"
        dragged=$(figure_pixels "$out/$name-bar.png" "$w" "$h")
        echo "$name: figure pixels at the bottom by the scroll bar $dragged"
        [ "$dragged" -ge $((top + 150)) ] || fail "$name: the scroll bar does not reach the last figure"
        stop "$name"
    done
done

# 3. A question no capability reads, and a documented one.
unread="What is the capital of France?"
documented="Find the energy stored in an inductor with L = 80 mH, I = 2 A."
for theme in dark light; do
    for size in 1320x860 760x520; do
        for which in unread documented; do
            name="ask-$which-$theme-$size"
            question=$unread
            [ "$which" = documented ] && question=$documented
            start "$name" --theme "$theme" --ask "$question"
            xdotool windowsize --sync "$wid" "${size%x*}" "${size#*x}"
            drawn "$out/$name.png"
            stop "$name"
        done
        differ=$(compare -metric AE "$out/ask-unread-$theme-$size.png" "$out/ask-documented-$theme-$size.png" null: 2>&1 || true)
        echo "ask, $theme, $size: $differ pixels differ between the two questions"
        [ "$differ" -ge 10000 ] || fail "the page does not show what became of the question"
    done
done
