#!/usr/bin/env bash
# Runs the layout fuzzer with a fixed seed for a given time on a copy of the seed corpus
# (fuzz/corpus/, samples/ and tests/data/).
#   bash fuzz/run.sh TARGET SECONDS
# Fails when the fuzzer finds a crash, a leak, a hang or undefined behaviour; what it found is
# left in fuzz/corpus-run/ (crash-*, leak-*, timeout-*) for reproduction: TARGET FILE.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: bash fuzz/run.sh TARGET SECONDS" >&2
    exit 2
fi
target="$1"
seconds="$2"
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/corpus-run"
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
# Seeds: the samples, the test fixtures and a few cases of our own.
cp "$here"/corpus/*.layout "$here"/../samples/*.layout "$here"/../tests/data/*.layout "$run/corpus/"

set +e
"$target" -seed=1 -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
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
