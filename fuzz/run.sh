#!/usr/bin/env bash
# Runs a fuzz target with a fixed seed for a given time on a copy of its seed corpus.
#   bash fuzz/run.sh TARGET SECONDS
# TARGET is a build's layout_fuzzer (seeds: fuzz/corpus/, samples/ and tests/data/) or
# draw_fuzzer (those and fuzz/draw-corpus/). Fails when the fuzzer finds a crash, a leak, a hang,
# undefined behaviour or, for the drawing, a pixel where the parallel image differs from the
# serial one; what it found is left in fuzz/corpus-run/NAME/ (crash-*, leak-*, timeout-*) for
# reproduction: TARGET FILE (with QUORIMAP_FUZZ_VERBOSE=1 the drawing's target also prints what
# it draws).
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: bash fuzz/run.sh TARGET SECONDS" >&2
    exit 2
fi
target="$1"
seconds="$2"
name="$(basename "$target")"
here="$(cd "$(dirname "$0")" && pwd)"
seeds=("$here"/corpus/*.layout "$here"/../samples/*.layout "$here"/../tests/data/*.layout)
max_len=16384
case "$name" in
layout_fuzzer) ;;
draw_fuzzer)
    seeds+=("$here"/draw-corpus/*.layout)
    # Room for more vertices than one task of the drawing takes (4096).
    max_len=32768
    export QT_QPA_PLATFORM=offscreen
    ;;
*)
    echo "fuzz: unknown target $name" >&2
    exit 2
    ;;
esac
run="$here/corpus-run/$name"
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp "${seeds[@]}" "$run/corpus/"
# Qt's fonts and platform keep allocations of the system libraries for the life of the process.
export LSAN_OPTIONS="suppressions=$here/../tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

set +e
"$target" -seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -dict="$here/layout.dict" -print_final_stats=1 -artifact_prefix="$run/artifacts/" \
    "$run/corpus" >"$run/fuzz.log" 2>&1
status=$?
set -e
tail -n 25 "$run/fuzz.log"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$run/artifacts")" ]; then
    echo "fuzz: the fuzzer failed (status $status); see $run/artifacts" >&2
    exit 1
fi
echo "fuzz: no failures in $seconds s"
