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
#    answers differ; a declined question leaves the value it doubts empty,
#    and the value that a word it does not read is said of, or that is
#    written with a character the reader does not know;
# 4. at the default and at the smallest window size, Page Down, Page Up,
#    Home, End and the arrow keys scroll the page while no text box has the
#    keyboard, and leave it where it is while the search box or a value box
#    has it; the tooltip of the right-hand unit box shows whole inside the
#    window;
# 5. a question card keeps the question that was read while the box is
#    edited; Tab reaches every control of the form, a choice list and the
#    buttons too, and Space or Enter works it;
# 5b. answers, explanations and captions shown whole, for looking at;
# 6. at the smallest window size in the dark theme, a figure with negative
#    numbers (drawn at the size it is shown) and the empty question box with
#    its hint, for looking at; Escape closes the About window;
# 7. at the smallest window size a page opens at its top, and an answer, a
#    refusal and the answer to a question asked in the box come into view
#    when they arrive; a value typed with its unit is computed, and refused
#    when the unit box holds a unit too, or when the value box's unit is not
#    one the calculator reads, the refusal naming the value box as the first
#    does;
# 8. at the smallest window size, the question card stays in view: a
#    declined question given with --ask opens with the card's top, the
#    reason and the other readings in view, the keyboard in the first empty
#    box; a reading picked under "Or read as:" that reads the question's
#    values in full is answered as a question read as it is (here declined,
#    its values in the form); one that takes none of them computes nothing,
#    says so in the colour of a refusal, keeps the card's top in view on a
#    page whose title takes three lines, and the values typed at once go
#    into the first value box;
# 9. at the smallest window size, on a long page scrolled to its end, a
#    question that nothing reads, asked in the top bar, brings its card into
#    view; the product name then shows the Home page at its top, the card
#    still there;
# 10. an answer beside an output below the doubles, that output left out;
# 11. a question asking for that output is refused as the reader refuses it;
# 12. an optional input the question states is needed for Compute; an answer
#     kept after an edit is marked as of the earlier inputs until Compute
#     runs again; on a 1024 x 700 screen the window opens whole on it; a
#     value box holding a minus sign U+2212 beside a filled unit box is
#     computed;
# 13. a value the reader leaves out keeps the unit the question wrote in its
#     unit box: the number typed again is computed in that unit;
# 14. a question holding characters that do not print shows each by its
#     code point on its card;
# 15. an entry of a list output, or a member of an output of named values,
#     left out below the doubles shows as an output left out does.
# Each step is a function step_<n> (a number, and a letter after it for a
# part of a step) that starts the program afresh, so that CTest runs each as
# a test of its own, side by side, each under its own virtual X server
# (desktop/CMakeLists.txt finds the steps in this file): a new step is one
# more such function. The steps named are run, else all of them in turn.
#   window_e2e.sh <program> <output directory> [<step>...]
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

# sized <width> <height>: the window at that size, with the keyboard.
sized() {
    xdotool windowsize --sync "$wid" "$1" "$2"
    for _ in $(seq 1 50); do
        xdotool windowfocus --sync "$wid" 2>/dev/null && break
        sleep 0.2
    done
    sleep 1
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

# central <file> <width> <height> <output>: the central panel alone.
central() {
    convert "$1" -crop "$(($2 - 330))x$(($3 - 60))+330+60" +repage "$4"
}

# unit_box <file>: "x y", the middle of the right-most unit box in the page,
# the top one of those: the box fill of the dark theme (#14131A) in rows of a
# unit box's width (84 points), the formula and value boxes being wider.
unit_box() {
    convert "$1" -crop "+330+0" +repage txt:- | awk -F'[,: ]+' '
        function close_run() { if (run >= 76 && run <= 86) { n++; ry[n] = y; rx0[n] = x0; rx1[n] = px } run = 0 }
        NR > 1 {
            x = $1; y = $2
            if (y != py) close_run()
            if ($0 ~ /#14131A/) { if (run > 0 && x == px + 1) run++; else { close_run(); run = 1; x0 = x } px = x }
            else close_run()
            py = y
        }
        END {
            close_run()
            right = -1
            for (i = 1; i <= n; i++) if (rx1[i] > right) right = rx1[i]
            top = -1
            for (i = 1; i <= n; i++) if (rx1[i] >= right - 1 && (top < 0 || ry[i] < top)) { top = ry[i]; left = rx0[i] }
            if (top < 0) exit 1
            bottom = top
            for (;;) { found = 0; for (i = 1; i <= n; i++) if (ry[i] == bottom + 1 && rx1[i] >= right - 1) found = 1; if (!found) break; bottom++ }
            print int(330 + (left + right) / 2), int((top + bottom) / 2)
        }'
}

# empty_value_boxes <file>: how many value boxes of the page show no value:
# the dark theme's box fill, one line high and wider than a unit box, with
# fewer bright pixels than two characters draw (the text cursor may show).
empty_value_boxes() {
    local empty=0 bright
    while read -r box; do
        bright=$(convert "$1" -crop +330+60 +repage -crop "$box" +repage -colorspace Gray -threshold 60% \
            -format '%[fx:round(mean*w*h)]' info:)
        [ "$bright" -lt 20 ] && empty=$((empty + 1))
    done < <(convert "$1" -crop +330+60 +repage -fuzz 1% -fill white -opaque '#14131A' -fill black +opaque white \
        -define connected-components:verbose=true -define connected-components:area-threshold=400 \
        -connected-components 4 null: |
        awk '$NF == "srgb(255,255,255)" {
            split($2, g, /[x+]/)
            if (g[1] >= 120 && g[2] >= 16 && g[2] <= 30) print $2
        }')
    echo "$empty"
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

keys() {  # keys <key...>: pressed in turn, then a moment for the frames
    xdotool key "$@"
    sleep 0.5
}

# A figure shows when the screenshot holds this many more pixels of the
# figures' green than at the top of the page: a marker, its label and the
# note of the last sweep on the smallest window.
shows=100

# reach_bottom <file> <command...>: the command and a screenshot, again until
# the figures have come from the worker and the bottom of the page shows one
# (clearly more figure pixels than $top in a $w x $h window); sets $bottom.
reach_bottom() {
    local file=$1
    shift
    bottom=0
    for _ in $(seq 1 40); do
        "$@"
        shot "$file"
        bottom=$(figure_pixels "$file" "$w" "$h")
        [ "$bottom" -ge $((top + shows)) ] && return 0
    done
    return 1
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
step_1() {
start plain --open electrical_engineering/inverting_amplifier
drawn "$out/window.png"
stop plain
}

# 2. Every figure of a long page can be reached.
step_2() {
for page in three_phase_load thevenin_equivalent; do
    for size in 1320x860 760x520; do
        w=${size%x*}
        h=${size#*x}
        name="$page-$size"
        start "$name" --open "electrical_engineering/$page"
        sized "$w" "$h"
        shot "$out/$name-top.png"
        top=$(figure_pixels "$out/$name-top.png" "$w" "$h")
        # The wheel, until the figures have come from the worker and the bottom shows one.
        mouse_to $((330 + (w - 330) / 2)) $((h / 2))
        reach_bottom "$out/$name-wheel.png" wheel 40 5 || true
        echo "$name: figure pixels at the top $top, at the bottom by the wheel $bottom"
        [ "$bottom" -ge $((top + shows)) ] || fail "$name: the wheel does not reach the last figure"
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
        [ "$dragged" -ge $((top + shows)) ] || fail "$name: the scroll bar does not reach the last figure"
        stop "$name"
    done
done
}

# 3. A question no capability reads, a documented one, and one whose unit
# after a list is not read: its form is filled with the values read in full
# only, and no number is shown.
unread="What is the capital of France?"
documented="Find the energy stored in an inductor with L = 80 mH, I = 2 A."
trap="A summing amplifier has V = 1, 2, -0.5 V, R = 10, 20, 10 kohm and Rf = 100 kohm. Find the output voltage."
step_3() {
for theme in dark light; do
    for size in 1320x860 760x520; do
        for which in unread documented trap; do
            name="ask-$which-$theme-$size"
            question=$unread
            [ "$which" = documented ] && question=$documented
            [ "$which" = trap ] && question=$trap
            start "$name" --theme "$theme" --ask "$question"
            xdotool windowsize --sync "$wid" "${size%x*}" "${size#*x}"
            drawn "$out/$name.png"
            # The resistors, whose unit after their list is not read, stay
            # empty in the form; the voltages and Rf are filled.
            if [ "$which" = trap ] && [ "$theme" = dark ] && [ "$size" = 1320x860 ]; then
                empty=$(empty_value_boxes "$out/$name.png")
                echo "$name: $empty empty value boxes"
                [ "$empty" = 1 ] || fail "$name: the form holds a value the reading doubts, or no form shows"
            fi
            stop "$name"
        done
        differ=$(compare -metric AE "$out/ask-unread-$theme-$size.png" "$out/ask-documented-$theme-$size.png" null: 2>&1 || true)
        echo "ask, $theme, $size: $differ pixels differ between the two questions"
        [ "$differ" -ge 10000 ] || fail "the page does not show what became of the question"
    done
done
# A value that a word the reader does not read is said of ("Vin = 0.5 V,
# negative"), that is written with a character the reader does not know
# ("±"), or that a known character touches where a value cannot have it (a
# bracket between the minus and the digits) stays empty in the form: Rin and
# Rf are filled, Vin is not.
for case in "ask-signed|Vin = 0.5 V, negative" "ask-unknown-character|Vin = ±0.4 V" \
    "ask-bracketed-minus|Vin = -(0.35 V)"; do
    name="${case%%|*}-dark-1320x860"
    start "$name" --theme dark --ask "An inverting amplifier has Rin = 10 kohm, Rf = 33 kohm and ${case#*|}. Find the output voltage."
    xdotool windowsize --sync "$wid" 1320 860
    drawn "$out/$name.png"
    empty=$(empty_value_boxes "$out/$name.png")
    echo "$name: $empty empty value boxes"
    [ "$empty" = 1 ] || fail "$name: the form holds the value it could not read, or no form shows"
    stop "$name"
done
}

# 4. The page keys, and the unit box's tooltip inside the window.
same() {  # same <a> <b>: no pixel differs
    [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]
}
# end_of_long_page <name>: three_phase_load in the dark theme at $w x $h,
# then End until the figures have come from the worker and the bottom shows
# one, or 40 tries have passed; sets $top and $bottom. Whether they came is
# the caller's to judge: the planner's time limit can leave a slow build
# (the sanitizers on a loaded machine) without figures.
end_of_long_page() {
    start "$1" --theme dark --open electrical_engineering/three_phase_load
    sized "$w" "$h"
    # A click on the page's heading leaves no text box with the keyboard.
    mouse_to $((330 + 60)) 110
    xdotool click 1
    sleep 0.5
    shot "$out/$1-top.png"
    top=$(figure_pixels "$out/$1-top.png" "$w" "$h")
    reach_bottom "$out/$1-end.png" keys End || true
    echo "$1: figure pixels at the top $top, after End $bottom"
}
step_4() {
for size in 1320x860 760x520; do
    w=${size%x*}
    h=${size#*x}
    name="keys-$size"
    end_of_long_page "$name"
    [ "$bottom" -ge $((top + shows)) ] || fail "$name: End does not reach the last figure"
    # Each screenshot after a key waits for the page to settle: on a loaded
    # machine the frame can come later than the moment keys() waits.
    # The toolkit rounds the places of what has scrolled out above the window
    # the other way, so the page grows by a few points once its top is out of
    # sight; one more End reaches the bottom of that.
    keys End
    settle "$out/$name-end.png"
    keys End Down Next
    settle "$out/$name-end-on.png"
    same "$out/$name-end.png" "$out/$name-end-on.png" || fail "$name: the page moved past its bottom"
    keys Home
    settle "$out/$name-home.png"
    central "$out/$name-home.png" "$w" "$h" "$out/$name-home-page.png"
    # Each key moves the page, its opposite brings it back to the top.
    for pair in "Next Prior" "Down Up"; do
        there=${pair% *}
        back=${pair#* }
        keys "$there"
        settle "$out/$name-$there.png"
        central "$out/$name-$there.png" "$w" "$h" "$out/$name-$there-page.png"
        moved=$(compare -metric AE "$out/$name-home-page.png" "$out/$name-$there-page.png" null: 2>&1 || true)
        echo "$name: $there changes $moved pixels of the page"
        [ "$moved" -ge 1000 ] || fail "$name: $there does not scroll the page"
        keys "$back"
        settle "$out/$name-$back.png"
        same "$out/$name-home.png" "$out/$name-$back.png" || fail "$name: $back does not bring the page back"
    done
    # In the search box Up and Down choose a hit and leave the page alone;
    # Escape clears the search.
    mouse_to 160 68
    xdotool click 1
    sleep 0.3
    xdotool type --delay 30 "power"
    sleep 0.5
    shot "$out/$name-typed.png"
    keys Down Down Next
    shot "$out/$name-search.png"
    central "$out/$name-search.png" "$w" "$h" "$out/$name-search-page.png"
    same "$out/$name-home-page.png" "$out/$name-search-page.png" || fail "$name: keys in the search box scroll the page"
    same "$out/$name-typed.png" "$out/$name-search.png" && fail "$name: Down in the search box does not choose a hit"
    xdotool key Escape
    sleep 0.3
    # The unit box's tooltip, whole and inside the window; then the box takes
    # the keyboard and the page keys stay with it.
    read -r bx by < <(unit_box "$out/$name-home.png") || fail "$name: no unit box found"
    # The virtual server lets the program see where the pointer went only at
    # a button event: a turn of the wheel upwards, which at the top of the
    # page moves nothing.
    mouse_to $((330 + 60)) 110
    xdotool click 4
    sleep 0.5
    shot "$out/$name-no-tooltip.png"
    mouse_to "$bx" "$by"
    xdotool click 4
    sleep 0.5
    shot "$out/$name-tooltip.png"
    # The tooltip is what changed: its box must end inside the window's edges.
    changed=$(convert "$out/$name-no-tooltip.png" "$out/$name-tooltip.png" -compose difference -composite \
        -threshold 0 -format '%@' info:)
    echo "$name: unit box at $bx,$by, tooltip in $changed"
    cw=${changed%%x*}
    rest=${changed#*x}
    ch=${rest%%+*}
    cx=$(echo "$changed" | cut -d+ -f2)
    cy=$(echo "$changed" | cut -d+ -f3)
    [ "$cx" -ge 2 ] && [ $((cx + cw)) -le $((w - 2)) ] && [ "$cy" -ge 2 ] && [ $((cy + ch)) -le $((h - 2)) ] ||
        fail "$name: the tooltip is cut at the window's edge"
    [ "$cw" -ge 200 ] || fail "$name: no tooltip shows over the unit box"
    xdotool click 1
    sleep 0.5
    shot "$out/$name-box.png"
    keys Next Down
    shot "$out/$name-box-keys.png"
    same "$out/$name-box.png" "$out/$name-box-keys.png" || fail "$name: keys in a value box scroll the page"
    stop "$name"
done
}

# settle <file>: screenshots until two in a row are the same, so that a
# computation and its figures have been drawn.
settle() {
    shot "$1"
    for _ in $(seq 1 30); do
        sleep 0.5
        shot "$1.next.png"
        if same "$1" "$1.next.png"; then
            rm -f "$1.next.png"
            return 0
        fi
        mv "$1.next.png" "$1"
    done
    fail "$1: the page does not settle"
}
differ_by() {  # differ_by <a> <b>: pixels that differ
    compare -metric AE "$1" "$2" null: 2>&1 || true
}



# Answers, explanations and captions to look at: numbers whole on their lines.
# look <name> <size> <theme> <capability> <keys typed, "|" for Tab, or ->:
# the page computed (after the keys, then Enter) and shown at its top and bottom.
look() {
    local name=$1 size=$2 theme=$3 cap=$4 typed=$5
    local w=${size%x*} h=${size#*x}
    start "$name" --theme "$theme" --open "electrical_engineering/$cap"
    sized "$w" "$h"
    settle "$out/$name-top.png"
    if [ "$typed" != "-" ]; then
        local IFS='|'
        for part in $typed; do
            xdotool key Tab
            sleep 0.2
            [ -n "$part" ] && xdotool type --delay 20 "$part"
        done
        unset IFS
        keys Return
        settle "$out/$name-top.png"
    fi
    keys Next
    settle "$out/$name-middle.png"
    keys End
    settle "$out/$name-bottom.png"
    stop "$name"
}

# 5. The question card keeps the question read while the box is edited;
# Tab goes through three_phase_load's form: three values with units, the
# choice of connection, Compute and Reset.
step_5() {
for run in "1320x860 dark" "760x520 light"; do
    size=${run% *}
    theme=${run#* }
    w=${size%x*}
    h=${size#*x}
    name="card-$theme-$size"
    start "$name" --theme "$theme" --ask "$documented"
    sized "$w" "$h"
    settle "$out/$name-asked.png"
    central "$out/$name-asked.png" "$w" "$h" "$out/$name-asked-page.png"
    # Typed into the question box, without Enter.
    mouse_to 200 22
    xdotool click 1
    sleep 0.3
    xdotool type --delay 30 "hello"
    settle "$out/$name-hello.png"
    central "$out/$name-hello.png" "$w" "$h" "$out/$name-hello-page.png"
    echo "$name: the page changed by $(differ_by "$out/$name-asked-page.png" "$out/$name-hello-page.png") pixels"
    same "$out/$name-asked-page.png" "$out/$name-hello-page.png" || fail "$name: the card follows the box"
    same "$out/$name-asked.png" "$out/$name-hello.png" && fail "$name: nothing was typed into the box"
    stop "$name"

    name="tab-$theme-$size"
    start "$name" --theme "$theme" --open electrical_engineering/three_phase_load
    sized "$w" "$h"
    settle "$out/$name-start.png"
    keys Tab Tab Tab Tab Tab Tab Tab
    settle "$out/$name-choice.png"
    echo "$name: the ring on the choice list changes $(differ_by "$out/$name-start.png" "$out/$name-choice.png") pixels"
    same "$out/$name-start.png" "$out/$name-choice.png" && fail "$name: Tab does not reach the choice list"
    keys space
    settle "$out/$name-list.png"
    same "$out/$name-choice.png" "$out/$name-list.png" && fail "$name: Space does not open the choice list"
    keys Down Return
    keys Tab
    keys Return
    settle "$out/$name-delta.png"
    moved=$(differ_by "$out/$name-start.png" "$out/$name-delta.png")
    echo "$name: delta chosen and computed from the keyboard changes $moved pixels"
    [ "$moved" -ge 3000 ] || fail "$name: the keyboard does not choose and compute"
    keys Tab
    settle "$out/$name-reset-ring.png"
    keys space
    sleep 1
    keys Escape Home
    settle "$out/$name-reset.png"
    back=$(differ_by "$out/$name-start.png" "$out/$name-reset.png")
    echo "$name: after Reset from the keyboard $back pixels differ from the start (the time taken)"
    [ "$back" -lt "$moved" ] || fail "$name: Space on Reset does not go back to the worked example"
    stop "$name"
done
}

# 5b. Answers, explanations and captions to look at.
step_5b() {
look answer-second-order-760 760x520 dark second_order_step -
look explain-controllability-1320 1320x860 dark controllability_observability "|[-1, 1]"
look explain-controllability-760 760x520 light controllability_observability "|[-1, 1]|[1, 1]"
look caption-diode-760 760x520 dark diode_circuit "12000|mV|2.2|kohm||||25.85|mV"
# A balanced bridge (R4 300 ohm) is explained as balanced.
look explain-bridge-balanced-1320 1320x860 light wheatstone_bridge "||||||||300"
# A real power typed in kVA is refused in words, not computed as watts.
look refused-kva-760 760x520 light power_factor_correction "10|kVA"
}

# 6. Minus signs in a figure shown at the smallest size, and the question
# box's hint whole there and at the default size, for looking at.
step_6() {
look figure-poles-760 760x520 dark closed_loop_poles -
convert "$out/figure-poles-760-bottom.png" -crop "$((760 - 330))x$((520 - 60))+330+60" +repage "$out/figure-poles-760-figure.png"
for size in 760x520 1320x860; do
    w=${size%x*}
    h=${size#*x}
    name="hint-dark-$size"
    start "$name" --theme dark --open electrical_engineering/inverting_amplifier
    sized "$w" "$h"
    # The pointer rests on the page's heading (a turn of the wheel upwards
    # tells the program where it is and moves nothing at the top).
    mouse_to $((330 + 60)) 110
    xdotool click 4
    settle "$out/$name.png"
    convert "$out/$name.png" -crop "${w}x48+0+0" +repage "$out/$name-top-bar.png"
    # Escape closes the About window: the page is as before it opened.
    mouse_to $((w - 40)) 22
    xdotool click 1
    settle "$out/$name-about.png"
    same "$out/$name.png" "$out/$name-about.png" && fail "$name: the About button opens nothing"
    keys Escape
    mouse_to $((330 + 60)) 110
    xdotool click 4
    settle "$out/$name-about-closed.png"
    same "$out/$name.png" "$out/$name-about-closed.png" || fail "$name: Escape does not close the About window"
    stop "$name"
done
}

# 7. The outcome comes into view at the smallest window size.
# outcome_pixels <file> <colour>: pixels of an outcome heading's colour in
# the central panel of a 760 x 520 window (the figures' green is further
# from the answer's than the fuzz).
outcome_pixels() {
    convert "$1" -crop "$((760 - 330))x$((520 - 60))+330+60" +repage -fuzz 3% -fill black +opaque "$2" \
        -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
# heading <file> <colour> <what>: the outcome's heading shows.
heading() {
    local n
    n=$(outcome_pixels "$1" "$2")
    echo "$3: $n pixels of the outcome's heading"
    [ "$n" -ge 50 ] || fail "$3: the outcome is not in view"
}
# rin_typed <name> <text> <shot>: inverting_amplifier opened in the light
# theme at 760 x 520, the text typed into the value box of Rin and computed;
# the page then is $out/<name>-<shot>.png. The unit box shows the unit the
# form opened with.
rin_typed() {
    name=$1
    start "$name" --theme light --open electrical_engineering/inverting_amplifier
    sized 760 520
    settle "$out/$name-opened.png"
    xdotool key Tab
    sleep 0.2
    xdotool type --delay 20 "$2"
    keys Return
    settle "$out/$name-$3.png"
}
# unit_box_typed <text> <shot>: from the value box of Rin after rin_typed,
# the text typed into its unit box and computed.
unit_box_typed() {
    xdotool key Tab Tab
    sleep 0.2
    xdotool type --delay 20 "$1"
    keys Return
    settle "$out/$name-$2.png"
}
# colour_rows <file> <colour>: "top bottom left" of each line of text in
# that colour in the central panel, top to bottom (rows with such pixels,
# gaps of a few rows closing a line).
colour_rows() {
    convert "$1" -crop +330+0 +repage -fuzz 3% -fill black +opaque "$2" -fill white -opaque "$2" txt:- |
        awk -F'[,: ]+' 'NR > 1 && $0 ~ /#FFFFFF/ { y = $2; x = $1; if (!(y in left) || x < left[y]) left[y] = x; seen[y] = 1 }
            END {
                top = -1
                for (y = 0; y <= 2000; y++) {
                    if (y in seen) {
                        if (top < 0) { top = y; l = left[y] }
                        if (left[y] < l) l = left[y]
                        last = y
                    } else if (top >= 0 && y - last > 3) { print top, last, 330 + l; top = -1 }
                }
                if (top >= 0) print top, last, 330 + l
            }'
}
# message_start <file> <output>: the start of the first line of a refusal's
# message in the light theme, under its heading: "Rin: the value box holds
# '10 kohm" when it names the value box.
message_start() {
    local top left
    read -r top _ left < <(colour_rows "$1" '#b43a2a' | head -1) || fail "$1: no refusal in view"
    convert "$1" -crop "190x16+$left+$((top + 21))" +repage "$2"
}
step_7() {
name=outcome-light-760x520
start "$name" --theme light --open electrical_engineering/power_factor_correction
sized 760 520
settle "$out/$name-opened.png"
opened=$(outcome_pixels "$out/$name-opened.png" '#128a5e')
echo "$name: $opened pixels of the answer's heading on opening"
[ "$opened" -lt 20 ] || fail "$name: the page does not open at its top"
keys Return
settle "$out/$name-answer.png"
heading "$out/$name-answer.png" '#128a5e' "$name, Enter"
# A power that cannot be read, typed into the first box.
xdotool key Tab
sleep 0.2
xdotool type --delay 20 "abc"
keys Return
settle "$out/$name-refused.png"
heading "$out/$name-refused.png" '#b43a2a' "$name, refused"
stop "$name"
# A value typed with its unit into a value box whose unit box shows the
# unit it opened with is computed, and so it is with the same unit typed
# into the unit box as well: the two boxes agree.
rin_typed unit-in-value-light-760x520 "10 kohm" answer
heading "$out/$name-answer.png" '#128a5e' "$name, 10 kohm in the value box"
unit_box_typed kohm agree
heading "$out/$name-agree.png" '#128a5e' "$name, kohm in both boxes"
stop "$name"
# With another unit of the kind in the unit box, the two boxes disagree and
# the refusal says so (for looking at).
rin_typed unit-disagree-light-760x520 "10 kohm" answer
unit_box_typed Mohm refused
heading "$out/$name-refused.png" '#b43a2a' "$name, kohm and Mohm in the two boxes"
stop "$name"
# A unit the calculator does not read, typed after the number in the value
# box while the unit box shows the unit it opened with: refused naming the
# value box, as two units in the two boxes are, never quoting the two boxes
# joined (for looking at).
both=$name
rin_typed unit-unread-light-760x520 "10 kohms" refused
heading "$out/$name-refused.png" '#b43a2a' "$name, 10 kohms in the value box"
message_start "$out/$both-refused.png" "$out/$both-message.png"
message_start "$out/$name-refused.png" "$out/$name-message.png"
echo "$name: $(differ_by "$out/$both-message.png" "$out/$name-message.png") pixels differ from the start of the refusal of two units"
same "$out/$both-message.png" "$out/$name-message.png" || fail "$name: the refusal does not name the value box"
stop "$name"
# A unit of another kind typed after the number, while the unit box shows
# the unit it opened with: refused as the engine refuses it, naming the kind
# the input takes ("Rin is a resistance: its unit must be like ohm, not
# 'V'."), not as two boxes that disagree.
local unread=$name
rin_typed unit-other-kind-light-760x520 "10 V" refused
heading "$out/$name-refused.png" '#b43a2a' "$name, 10 V in the value box"
message_start "$out/$name-refused.png" "$out/$name-message.png"
echo "$name: $(differ_by "$out/$both-message.png" "$out/$name-message.png") pixels differ from the start of the refusal of two units"
same "$out/$both-message.png" "$out/$name-message.png" && fail "$name: the refusal speaks of the two boxes, not the kind"
same "$out/$unread-message.png" "$out/$name-message.png" && fail "$name: the refusal speaks of the two boxes, not the kind"
stop "$name"
# A question typed into the box once the window is small.
name=outcome-ask-dark-760x520
start "$name" --theme dark --open electrical_engineering/power_factor_correction
sized 760 520
mouse_to 200 22
xdotool click 1
sleep 0.3
xdotool type --delay 20 "$documented"
keys Return
settle "$out/$name-answer.png"
heading "$out/$name-answer.png" '#3dd69b' "$name"
stop "$name"
}

# 8. The question card at the smallest window size.
# card_in_view <file> <what>: the card's first lines at the top of the
# central panel: the page's name after "Read as:" is the first line in the
# accent colour, the line under the question (the reason) in the colour of a
# refusal follows, then at least one other reading; sets $message_end.
card_in_view() {
    local name_top
    name_top=$(colour_rows "$1" '#ff5c93' | awk 'NR == 1 { print $1 }')
    message_end=$(colour_rows "$1" '#ff8a7a' | awk 'NR == 1 { print $2 }')
    local links
    links=$(colour_rows "$1" '#ff5c93' | awk -v after="${message_end:-9999}" '$1 > after' | wc -l)
    echo "$2: the card's name at ${name_top:-none}, its reason ends at ${message_end:-none}, $links lines of other readings below"
    [ -n "$name_top" ] && [ "$name_top" -le 110 ] || fail "$2: the card's top is out of view"
    [ -n "$message_end" ] && [ "$message_end" -gt "$name_top" ] || fail "$2: the reason is out of view"
    [ "$links" -ge 1 ] || fail "$2: the other readings are out of view"
}
# pick <file> <n>: a click on the n-th line of other readings under the reason.
pick() {
    local link_top link_bottom link_left
    read -r link_top link_bottom link_left < <(colour_rows "$1" '#ff5c93' |
        awk -v after="$message_end" -v n="$2" '$1 > after { k++; if (k == n) { print; exit } }') ||
        fail "no other reading $2 offered"
    mouse_to $((link_left + 20)) $(((link_top + link_bottom) / 2))
    xdotool click 1
    sleep 1
}
# same_title <a> <b> <what>: "Read as:" is where it was.
same_title() {
    convert "$1" -crop 90x24+365+68 +repage "$1.title.png"
    convert "$2" -crop 90x24+365+68 +repage "$2.title.png"
    same "$1.title.png" "$2.title.png" || fail "$3: the page scrolled away from the question card"
}

# asked_and_picked <name> <question> <n> <why no answer>: the question given
# with --ask, the card in view, then the n-th other reading picked: the
# title where it was, the card in view, no answer.
asked_and_picked() {
    name=$1
    start "$name" --theme dark --ask "$2"
    sized 760 520
    settle "$out/$name-asked.png"
    card_in_view "$out/$name-asked.png" "$name"
    pick "$out/$name-asked.png" "$3"
    settle "$out/$name-picked.png"
    same_title "$out/$name-asked.png" "$out/$name-picked.png" "$name"
    answer=$(outcome_pixels "$out/$name-picked.png" '#3dd69b')
    echo "$name: $answer pixels of an answer's heading after the pick"
    [ "$answer" -lt 20 ] || fail "$name: $4"
    card_in_view "$out/$name-picked.png" "$name, picked"
}

step_8() {
# A declined question given with --ask: the card's top, its reason and the
# other readings show, and the value typed at once goes into R2, the first
# empty box, and computes.
divider="A voltage divider has Vin = 9 V, R1 = 2 kohm. Find the output voltage."
name=declined-ask-dark-760x520
start "$name" --theme dark --ask "$divider"
sized 760 520
settle "$out/$name-asked.png"
card_in_view "$out/$name-asked.png" "$name"
xdotool type --delay 20 "1"
keys Return
settle "$out/$name-typed.png"
heading "$out/$name-typed.png" '#3dd69b' "$name, typed"
stop "$name"

# A reading that reads the question's values in full is answered as the
# question read as it: here it names no result, so nothing is computed, the
# reason shows and the values are in the form; Enter computes them.
series="Three resistors 100, 220 and 330 ohm are in series. Find the total."
# The first other reading is the series resistors.
asked_and_picked other-reading-dark-760x520 "$series" 1 "a reading the question does not say what it asks of is answered"
keys Return
settle "$out/$name-computed.png"
heading "$out/$name-computed.png" '#3dd69b' "$name, computed"
stop "$name"

# A reading that takes none of the question's values, on a page whose title
# takes three lines: nothing computed, the card's top and its line about the
# values in view, and the values typed at once go into R, the first box.
rlc="A 10 mH inductor and a 100 nF capacitor are in series with 10 ohm. Find the resonant frequency."
# The series RLC resonance is the fourth other reading.
asked_and_picked no-value-reading-dark-760x520 "$rlc" 4 "an answer shows for a reading that took none of the question's values"
# R, then L and C past their unit boxes, in the units the form keeps.
xdotool type --delay 20 "10"
keys Tab Tab
xdotool type --delay 20 "0.01"
keys Tab Tab
xdotool type --delay 20 "1e-07"
keys Return
settle "$out/$name-typed.png"
heading "$out/$name-typed.png" '#3dd69b' "$name, typed"
stop "$name"
}

# 9. The "Not read" card of a question asked at the bottom of a long page.
# The page is long with its figures or without them, so their coming is
# step 4's to check, not this step's.
# reason_pixels <file>: pixels near the dark theme's colour of a refusal in
# the central panel of a 760 x 520 window: the card's reason, in body text.
reason_pixels() {
    convert "$1" -crop "$((760 - 330))x$((520 - 60))+330+60" +repage -fuzz 10% -fill black +opaque '#ff8a7a' \
        -fill white -opaque '#ff8a7a' -format '%[fx:round(mean*w*h)]' info:
}
step_9() {
name=not-read-dark-760x520
w=760
h=520
end_of_long_page "$name"
keys End
settle "$out/$name-end.png"
before=$(reason_pixels "$out/$name-end.png")
echo "$name: $before pixels of a refusal's colour at the bottom of the page"
mouse_to 200 22
xdotool click 1
sleep 0.3
xdotool type --delay 20 "$unread"
keys Return
settle "$out/$name-asked.png"
reason=$(reason_pixels "$out/$name-asked.png")
echo "$name: $reason pixels of the card's reason after asking"
[ "$reason" -ge $((before + 200)) ] || fail "$name: the card of a question not read is out of view"
# The product name: Home at its top, the card above its header.
mouse_to 40 22
xdotool click 1
settle "$out/$name-home.png"
home=$(reason_pixels "$out/$name-home.png")
echo "$name: $home pixels of the card's reason on the Home page"
[ "$home" -ge 200 ] || fail "$name: the Home page does not open at its top"
stop "$name"
}

# 10. An answer beside an output below the doubles: the overshoot of a step
# response damped within 5e-6 of critical lies near 1e-400 %. The answer is
# shown (the heading in the answer's colour) with the message that names
# the outputs left out above its values, which read "too small to show"
# (for looking at).
step_10() {
name=below-doubles-light-1320x860
start "$name" --theme light --ask "A second-order system has zeta = 0.999995 and wn = 2 rad/s. Find the settling time."
sized 1320 860
settle "$out/$name-answer.png"
n=$(convert "$out/$name-answer.png" -crop "$((1320 - 330))x$((860 - 60))+330+60" +repage -fuzz 3% -fill black \
    +opaque '#128a5e' -fill white -opaque '#128a5e' -format '%[fx:round(mean*w*h)]' info:)
echo "$name: $n pixels of the answer's heading"
[ "$n" -ge 50 ] || fail "$name: the answer beside an output below the doubles is not shown"
stop "$name"
}

# 11. A question asking for that overshoot, near 1e-400 %, is refused on the
# page as the reader refuses it: the heading in the colour of a refusal, and
# no answer's heading (its heading and the message, for looking at).
step_11() {
name=below-doubles-asked-light-1320x860
start "$name" --theme light --ask "A second-order system has zeta = 0.999995 and wn = 2 rad/s. Find the percent overshoot."
sized 1320 860
settle "$out/$name-refused.png"
count_in_page() {  # count_in_page <file> <colour>: its pixels in the central panel
    convert "$1" -crop "$((1320 - 330))x$((860 - 60))+330+60" +repage -fuzz 3% -fill black +opaque "$2" -fill white \
        -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
refused=$(count_in_page "$out/$name-refused.png" '#b43a2a')
answered=$(count_in_page "$out/$name-refused.png" '#128a5e')
echo "$name: $refused pixels of a refusal's heading, $answered of an answer's"
[ "$refused" -ge 50 ] || fail "$name: the asked overshoot below the doubles is not refused"
[ "$answered" -lt 20 ] || fail "$name: the asked overshoot below the doubles is answered"
stop "$name"
}

# 12. The form's inputs and the result they give, and the window's first
# size on a small screen (each for looking at).
step_12() {
    # shown_after <shot> <command...>: the command, then the page settled in
    # $out/$name-<shot>.png; $refused and $answered: the pixels of a
    # refusal's and of an answer's colour in its central panel (light theme,
    # 1320 x 860).
    shown_after() {
        local file="$out/$name-$1.png" colour
        shift
        "$@"
        settle "$file"
        for colour in '#b43a2a' '#128a5e'; do
            convert "$file" -crop "$((1320 - 330))x$((860 - 60))+330+60" +repage -fuzz 3% -fill black \
                +opaque "$colour" -fill white -opaque "$colour" -format '%[fx:round(mean*w*h)]\n' info:
        done > "$file.counts"
        { read -r refused; read -r answered; } < "$file.counts"
    }
    # typed <tabs> <text>: the text typed into the box that many Tabs reach.
    typed() {
        xdotool key --delay 50 $(printf 'Tab %.0s' $(seq 1 "$1"))
        sleep 0.2
        xdotool type --delay 20 "$2"
    }
    local before refused answered

    # The question states the offset, which the reader cannot place: the
    # keyboard is in its empty box, whose caption says it is needed, and
    # Enter there says a value is missing, never the answer of its default.
    name=needed-light-1320x860
    start "$name" --theme light --ask "What is the average value of a sawtooth wave with amplitude = 4 V sitting 1 V below zero?"
    sized 1320 860
    shown_after asked true
    before=$refused
    shown_after computed keys Return
    echo "$name: $before pixels of a refusal's colour before Enter, $refused after, $answered of an answer's"
    [ "$answered" -lt 20 ] || fail "$name: the needed offset left empty is computed as its default"
    [ "$refused" -ge $((before + 50)) ] || fail "$name: the needed offset left empty is not said to be missing"
    stop "$name"

    # An answer kept after an edit says it is of the earlier inputs, in the
    # colour of a refusal under the answer's heading, until Compute.
    name=earlier-inputs-light-1320x860
    start "$name" --theme light --open electrical_engineering/inverting_amplifier
    sized 1320 860
    shown_after opened true
    before=$refused
    shown_after edited typed 1 "20000"
    echo "$name: $before pixels of a refusal's colour when opened, $refused after an edit, $answered of an answer's"
    [ "$answered" -ge 50 ] || fail "$name: the answer is not kept after an edit"
    [ "$refused" -ge $((before + 200)) ] || fail "$name: the kept answer is not marked as of the earlier inputs"
    shown_after computed keys Return
    echo "$name: $refused pixels of a refusal's colour once computed again"
    [ "$refused" -le $((before + 20)) ] || fail "$name: the mark stays on the answer of the inputs shown"
    stop "$name"

    # A screen of 1024 x 700 of its own: the window opens on it whole. The
    # server's process id is global, so that the trap that ends it with the
    # step, however the step ends, still has it once this function is left
    # (a server left running keeps the step's output open until its time
    # limit).
    local screen_file="$out/small-screen.txt" main_display=$DISPLAY
    rm -f "$screen_file"
    Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$screen_file" 2>"$out/small-screen-xvfb.log" &
    small_screen_pid=$!
    trap 'kill "$small_screen_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        [ -s "$screen_file" ] && break
        sleep 0.1
    done
    [ -s "$screen_file" ] || fail "no virtual screen of 1024 x 700"
    export DISPLAY=":$(head -1 "$screen_file")"
    # A client is let in once the server answers one: until then a window
    # can fail to open on a loaded machine.
    for _ in $(seq 1 50); do
        [ "$(xdotool getdisplaygeometry 2>/dev/null)" = "1024 700" ] && break
        sleep 0.1
    done
    name=first-size-dark-1024x700
    start "$name" --theme dark --open electrical_engineering/inverting_amplifier
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root "$out/$name-screen.png"
    echo "$name: the window opens at ${WIDTH}x${HEIGHT} placed at ($X, $Y)"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 700 ] ||
        fail "$name: the window does not fit the screen"
    stop "$name"
    kill "$small_screen_pid"
    wait "$small_screen_pid" 2>/dev/null || true
    trap - EXIT
    export DISPLAY=$main_display

    # A minus sign U+2212 typed before the number in Vin's value box, its unit
    # box holding V: the amplifier's answer, no refusal. The sign is typed
    # until the box shows it: xdotool may lose a character that no key of
    # the keyboard holds.
    name=minus-sign-light-1320x860
    start "$name" --theme light --open electrical_engineering/inverting_amplifier
    sized 1320 860
    shown_after opened true
    shown_after unsigned eval 'typed 5 "0.4"; keys Home'
    for _ in 1 2 3 4 5; do
        shown_after signed xdotool type --delay 20 "−"
        same "$out/$name-unsigned.png" "$out/$name-signed.png" || break
    done
    # xdotool cannot always type a character no key holds; the box's reading
    # of U+2212 is then held by the desktop unit tests alone.
    if same "$out/$name-unsigned.png" "$out/$name-signed.png"; then
        echo "$name: xdotool typed no minus sign U+2212 here, so this check is not made"
        stop "$name"
        return 0
    fi
    shown_after computed keys Return
    echo "$name: $answered pixels of an answer's colour, $refused of a refusal's"
    [ "$refused" -lt 20 ] && [ "$answered" -ge 50 ] || fail "$name: a value with a minus sign U+2212 is not computed"
    stop "$name"
}

# 13. A value the reader leaves out ("R2 = ２ kohm", a digit of another
# script) opens with the question's unit in its unit box and the keyboard in
# its empty value box (for looking at). The number typed there alone is
# computed in that unit: the page then shows what it shows for the number
# typed with its unit, but for the value box itself.
step_13() {
    local question="A voltage divider has Vin = 8 V, R1 = 1 kohm and R2 = ２ kohm. What is the output voltage?"
    local which typed file before refused answered colour
    for which in number with-unit; do
        typed=2
        [ "$which" = with-unit ] && typed="2 kohm"
        name=left-out-unit-$which-light-1320x860
        start "$name" --theme light --ask "$question"
        sized 1320 860
        for file in asked computed; do
            [ "$file" = computed ] && { xdotool type --delay 20 "$typed"; keys Return; }
            settle "$out/$name-$file.png"
            # The pixels of a refusal's and of an answer's colour in the central panel.
            for colour in '#b43a2a' '#128a5e'; do
                convert "$out/$name-$file.png" -crop "$((1320 - 330))x$((860 - 60))+330+60" +repage -fuzz 3% \
                    -fill black +opaque "$colour" -fill white -opaque "$colour" -format '%[fx:round(mean*w*h)]\n' info:
            done > "$out/$name-$file.counts"
            { read -r refused; read -r answered; } < "$out/$name-$file.counts"
            [ "$file" = asked ] && before=$refused
        done
        echo "$name: '$typed' typed: $answered pixels of an answer's colour, $refused of a refusal's ($before before)"
        [ "$answered" -ge 50 ] && [ "$refused" -le $((before + 20)) ] || fail "$name: '$typed' is not computed"
        stop "$name"
    done
    # The answer's values, from its heading (the answer's colour) down: the
    # same pixels for the number typed alone as for it typed with its unit.
    local number="$out/left-out-unit-number-light-1320x860-computed.png"
    local with_unit="$out/left-out-unit-with-unit-light-1320x860-computed.png"
    local top differ
    top=$(convert "$number" -crop "$((1320 - 330))x$((860 - 60))+330+60" -fuzz 3% -fill black +opaque '#128a5e' \
        -fill white -opaque '#128a5e' -trim -format '%Y' info:)
    top=${top#+}
    for file in "$number" "$with_unit"; do
        convert "$file" -crop "$((1320 - 330))x130+330+$top" +repage "${file%.png}-values.png"
    done
    differ=$(differ_by "${number%.png}-values.png" "${with_unit%.png}-values.png")
    echo "left-out-unit: the answer's values from row $top differ by $differ pixels between '2' and '2 kohm'"
    [ "$differ" = 0 ] || fail "left-out-unit: the number typed alone is not read in the question's unit"
}


# 14. What the window shows of a question holding characters that do not
# print (a zero-width space, a direction override, a line separator, a
# filler and an escape): each written by its code point. The card's line
# "Your question: ..." (the line above the reason, in a refusal's colour)
# shows the same pixels as for the question typed with those names in
# their places; for looking at too.
step_14() {
    local hidden literal which top file
    hidden=$(printf 'Find the colour of R1 = 2\u200b kohm\u202e and the\u2028sky\u3164\033 today.')
    literal='Find the colour of R1 = 2<U+200B> kohm<U+202E> and the<U+2028>sky<U+3164><U+001B> today.'
    for which in hidden literal; do
        name=shown-$which-light-1320x860
        file="$out/$name.png"
        start "$name" --theme light --ask "${!which}"
        sized 1320 860
        settle "$file"
        stop "$name"
        read -r top _ < <(colour_rows "$file" '#b43a2a' | head -1) || fail "$name: no reason in view"
        convert "$file" -crop "$((1320 - 330 - 40))x22+$((330 + 20))+$((top - 24))" +repage "$out/$name-question.png"
        ink=$(convert "$out/$name-question.png" -colorspace Gray -threshold 70% -negate -format '%[fx:round(mean*w*h)]' info:)
        echo "$name: the question line above row $top holds $ink dark pixels"
        [ "$ink" -ge 400 ] || fail "$name: no question line above the reason"
    done
    differ=$(differ_by "$out/shown-hidden-light-1320x860-question.png" "$out/shown-literal-light-1320x860-question.png")
    echo "question line: $differ pixels differ between the hidden characters and their names"
    [ "$differ" = 0 ] || fail "the question line does not show each hidden character by its code point"
}

# 15. An answer that leaves out an entry of a list output (the mesh
# currents) or a member of an output of named values (a circuit's node
# voltages) below the doubles shows that part in the words an output left
# out shows, "too small to show", the other parts with their numbers, never
# the row as raw JSON. In each answer the ink of the first row's value (the
# text colour of the light theme, to the right of the name, blurred a
# little against where glyphs fall between pixels) holds the ink of the
# value of an output left out, from step 10's answer (the pages, for
# looking at).
# value_ink <file> <output>: the first result row's value, white on black.
value_ink() {
    local heading top last
    read -r heading _ < <(colour_rows "$1" '#128a5e' | head -1) || fail "$1: no answer in view"
    read -r top last _ < <(colour_rows "$1" '#e0306f' | awk -v h="$heading" '$1 > h' | head -1) ||
        fail "$1: no result row in view"
    convert "$1" -crop "$((1320 - 330 - 140))x$((last - top + 12))+$((330 + 20))+$((top - 6))" +repage -fuzz 15% \
        -fill white +opaque '#1D1B26' -fill black -opaque '#1D1B26' -negate -trim +repage -bordercolor black \
        -border 2 -blur 0x1.2 "$2"
}
step_15() {
    local name=left-out-reference-light-1320x860 which found
    start "$name" --theme light --ask "A second-order system has zeta = 0.999995 and wn = 2 rad/s. Find the settling time."
    sized 1320 860
    settle "$out/$name.png"
    stop "$name"
    value_ink "$out/$name.png" "$out/left-out-ink.png"
    look left-out-entry-light-1320 1320x860 light mesh_currents "[[1, 0], [0, 1e300]]|[1, 1e-10]"
    look left-out-member-light-1320 1320x860 light dc_node_voltages "V1 1 0 1; R1 1 0 1; R2 1 2 1e300; R3 2 0 1e-10"
    for which in entry member; do
        name=left-out-$which-light-1320
        value_ink "$out/$name-top.png" "$out/$name-ink.png"
        # Room below and to the right of the row's value, so that the search
        # runs where the value is smaller than the words.
        convert "$out/$name-ink.png" -background black -gravity southeast -splice \
            "$(identify -format '%wx%h' "$out/left-out-ink.png")" "$out/$name-ink.png"
        found=$(compare -metric RMSE -dissimilarity-threshold 1 -subimage-search "$out/$name-ink.png" \
            "$out/left-out-ink.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)) @.*/\1/p' | head -1 || true)
        echo "$name: the words of an output left out found in the row's value at a distance of ${found:-none}"
        [ -n "$found" ] && awk -v d="$found" 'BEGIN { exit !(d < 0.15) }' ||
            fail "$name: the part left out is not shown as an output left out is"
    done
}

shift 2
steps=("$@")
[ ${#steps[@]} -gt 0 ] || mapfile -t steps < <(declare -F | sed -n 's/^declare -f step_//p' | sort -V)
for step in "${steps[@]}"; do
    declare -F "step_$step" >/dev/null || { echo "no step $step"; exit 2; }
    echo "step $step"
    "step_$step"
done
