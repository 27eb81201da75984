#!/usr/bin/env bash
# Whole-program figure: the longest gap of the UI thread while the window is used on a graph.
# Under Xvfb with openbox, `quorimap FILE` opens the graph; once its first paint is done the
# window is resized ten times, 标号 is switched on and the edges turned black, from the keyboard
# through the menu bar. A 10 ms timer on the UI thread (QUORIMAP_UI_PROBE) records the longest
# gap between its ticks, which is printed per run.
#   bench/ui-responsiveness.sh [-n RUNS] [-q QUORIMAP] [-p "taskset -c 0,1"] [-w] [-i] FILE.layout
# With -w the program starts empty and the file is opened from the window (Ctrl+O and the file
# dialog), with the read's progress in the status bar, and each run also gives how long the read
# took from the dialog's Return, how long after the read the new graph's first drawing showed,
# and the peak RSS at that moment. Each run also gives the window's drawings of the graph on the
# view's worker and the process's peak RSS.
# Every run then asks the drawing: the pointer sweeps across the view (the message pane names
# the vertex under it), a click selects, and Edit > 查找顶点 finds the middle vertex. With -i
# the resizes and the menu steps are left out, so that the gap is that of the asking alone.
# QUORIMAP defaults to the release build's program; -p puts a prefix before it (for example
# a CPU pinning). With UI_PROBE_SHOTS=DIR, screenshots of the screen after the resizes, after
# 标号 and after the colour go to DIR. Needs xvfb-run, openbox, xprop and xdotool (scripts/setup.sh
# installs them), and ImageMagick's import for the screenshots.
set -euo pipefail

runs=3
program="$(cd "$(dirname "$0")/.." && pwd)/build/release/src/app/quorimap"
prefix=""
from_window=""
inspect_only=""
while getopts "n:q:p:wi" opt; do
    case $opt in
    n) runs=$OPTARG ;;
    q) program=$OPTARG ;;
    p) prefix=$OPTARG ;;
    w) from_window=-w ;;
    i) inspect_only=-i ;;
    *) echo "usage: $0 [-n RUNS] [-q QUORIMAP] [-p PREFIX] [-w] [-i] FILE.layout" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
file=${1:-}

if [ ! -x "$program" ]; then
    echo "no program at $program (build it, or give -q)" >&2
    exit 2
fi
if [ -z "$file" ] || [ ! -r "$file" ]; then
    echo "usage: $0 [-n RUNS] [-q QUORIMAP] [-p PREFIX] FILE.layout" >&2
    exit 2
fi

if [ -z "${UI_PROBE_INSIDE_XVFB:-}" ]; then
    exec env UI_PROBE_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
        bash "$0" -n "$runs" -q "$program" -p "$prefix" $from_window $inspect_only "$file"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
pid=""
trap 'kill $pid $wm 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

# Waits until the program has logged its first complete paint (up to 120 s).
wait_first_paint() {
    for _ in $(seq 1200); do
        grep -q "first paint done" "$work/log" && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The menu bar from the keyboard: F10 enters it on 文件; 显示 is the last menu.
menu_labels() { xdotool key --delay 80 F10 Left Down Up Return; }
menu_edge_black() { xdotool key --delay 80 F10 Left Down Down Right Return; }

shot() { [ -z "${UI_PROBE_SHOTS:-}" ] || import -window root "$UI_PROBE_SHOTS/run$i-$1.png"; }

# The pointer across the view in a zigzag of 400 steps, 10 ms apart, in one XTest session; then
# a click where it ends.
sweep_pointer() {
    local args=() x y
    for ((k = 0; k < 400; k++)); do
        x=$((200 + (k * 37) % 1400))
        y=$((150 + (k * 13) % 700))
        args+=(mousemove "$x" "$y" sleep 0.01)
    done
    xdotool "${args[@]}" click 1
}
# The vertex count from the header: the first line that is no comment.
vertices=$(awk '!/^%/ { print $1; exit }' "$file")
find_middle() {
    xdotool key ctrl+f
    sleep 1
    xdotool type --delay 20 "$(((vertices + 1) / 2))"
    xdotool key Return
}
sizes=(1500x900 1900x1000 1200x700 1700x1040 1000x600 1800x950 1300x1000 1919x1040 1100x800 1600x900)
for ((i = 1; i <= runs; i++)); do
    : >"$work/log"
    rm -f "$work/probe"
    mkdir -p "$work/config"
    XDG_CONFIG_HOME="$work/config" QUORIMAP_UI_PROBE="$work/probe" QUORIMAP_LOG_FIRST_PAINT=1 \
        $prefix "$program" ${from_window:-"$file"} 2>"$work/log" &
    pid=$!
    if ! wait_first_paint "$pid"; then
        echo "run $i: no first paint" >&2
        cat "$work/log" >&2
        exit 1
    fi
    # The program itself, under whatever prefix.
    qpid=$(pgrep -n -f "^$program" || echo "$pid")
    win=$(xdotool search --sync --onlyvisible --pid "$qpid" | head -n 1)
    if [ -n "$from_window" ]; then
        xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
        xdotool key ctrl+o
        sleep 1
        xdotool type --delay 5 "$(realpath "$file")"
        asked_us=$(($(date +%s%N) / 1000))
        xdotool key Return
        # Read: the title names the file. Then drawn: a drawing finished after that.
        for _ in $(seq 3000); do
            xdotool getwindowname "$win" | grep -qF "$(basename "$file")" && break
            sleep 0.1
        done
        for _ in $(seq 3000); do
            grep -q "read done" "$work/log" && break
            sleep 0.05
        done
        read_us=$(sed -n 's/^quorimap: read done at \([0-9]*\) us$/\1/p' "$work/log" | tail -n 1)
        shown_us=""
        for _ in $(seq 1200); do
            shown_us=$(sed -n 's/^quorimap: drawing shown at \([0-9]*\) us$/\1/p' "$work/log" |
                awk -v r="${read_us:-0}" '$1 > r { print; exit }')
            [ -n "$shown_us" ] && break
            sleep 0.05
        done
        open_hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$qpid/status" 2>/dev/null || echo 0)
        opened="read $(((read_us - asked_us) / 1000)) ms, shown $(((${shown_us:-0} - read_us) / 1000)) ms after it, peak RSS then $((open_hwm_kb / 1024)) MiB; "
        shot opened
    fi
    # The window starts maximised; a double click on its title bar makes it a normal window,
    # which can be resized.
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    if [ -z "$inspect_only" ]; then
        xdotool mousemove 960 8 click --repeat 2 --delay 100 1
        sleep 0.5
        xdotool windowmove "$win" 0 30
        for s in "${sizes[@]}"; do
            xdotool windowsize "$win" "${s%x*}" "${s#*x}"
            sleep 0.4
        done
        shot resized
        # The pointer away from the menu bar, whose hover would take the keyboard's place.
        xdotool mousemove 700 500
        xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
        menu_labels
        sleep 3
        shot labels
        menu_edge_black
        sleep 3
        shot edge-black
    fi
    # The index is built within a second or so of the first paint.
    sleep 2
    sweep_pointer
    sleep 1
    shot pointer
    find_middle
    sleep 4
    shot found
    hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$qpid/status" 2>/dev/null || echo 0)
    # Closed as a user closes it, so that the probe writes its final figures.
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    xdotool key alt+F4 || true
    for _ in $(seq 100); do
        kill -0 "$qpid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    probe=$(sed "s/ *$//" "$work/probe" 2>/dev/null || echo "no probe written")
    drawings=$(sed -n 's/^quorimap: drawing of \(.*\) done in \(.*\) ms$/\2/p' "$work/log" | tr '\n' ' ')
    echo "run $i: $probe; ${opened:-}drawings (ms): $drawings; peak RSS $((hwm_kb / 1024)) MiB"
done
