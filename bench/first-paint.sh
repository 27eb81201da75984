#!/usr/bin/env bash
# Whole-program figure: `quorimap FILE` under Xvfb, from the start of the process to the end of
# the first paint of the whole view, and the process's peak RSS (VmHWM) at that moment.
#   bench/first-paint.sh [-n RUNS] [-q QUORIMAP] [-p "taskset -c 0,1"] [FILE.layout]
# Without a file it measures the empty window. QUORIMAP defaults to the release build's
# program; -p puts a prefix before it (for example a CPU pinning). Each run also gives the time
# of the window's first drawing on the view's worker. Needs xvfb-run (scripts/setup.sh
# installs it).
set -euo pipefail

runs=3
program="$(cd "$(dirname "$0")/.." && pwd)/build/release/src/app/quorimap"
prefix=""
while getopts "n:q:p:" opt; do
    case $opt in
    n) runs=$OPTARG ;;
    q) program=$OPTARG ;;
    p) prefix=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-q QUORIMAP] [-p PREFIX] [FILE.layout]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
file=${1:-}

if [ ! -x "$program" ]; then
    echo "no program at $program (build it, or give -q)" >&2
    exit 2
fi
if [ -n "$file" ] && [ ! -r "$file" ]; then
    echo "cannot read $file" >&2
    exit 2
fi

if [ -z "${FIRST_PAINT_INSIDE_XVFB:-}" ]; then
    # A screen the size of the paint benchmark; the window is maximised on it.
    exec env FIRST_PAINT_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
        bash "$0" -n "$runs" -q "$program" -p "$prefix" ${file:+"$file"}
fi

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

for ((i = 1; i <= runs; i++)); do
    log="$config/log"
    : >"$log"
    start_us=$(($(date +%s%N) / 1000))
    XDG_CONFIG_HOME="$config" QUORIMAP_LOG_FIRST_PAINT=1 $prefix "$program" ${file:+"$file"} 2>"$log" &
    pid=$!
    done_us=""
    for ((t = 0; t < 600; t++)); do # up to 60 s
        done_us=$(sed -n 's/^quorimap: first paint done at \([0-9]*\) us$/\1/p' "$log")
        [ -n "$done_us" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$done_us" ]; then
        echo "run $i: no first paint logged" >&2
        cat "$log" >&2
        exit 1
    fi
    ms=$(((done_us - start_us + 500) / 1000))
    drawing=$(sed -n 's/^quorimap: drawing of \(.*\) done in \(.*\) ms$/, drawing \1 in \2 ms/p' "$log" | head -n 1)
    echo "run $i: first paint after $ms ms$drawing, peak RSS $((hwm_kb / 1024)) MiB (${hwm_kb} kB)"
done
