#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the unit and GUI tests, the same tests under
# address + undefined-behaviour sanitizers, the threaded tests under the thread sanitizer, short
# fixed-seed runs of the reader's and the drawing's fuzz targets,
# and a check of the installed tree and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/check-source.sh

export QT_QPA_PLATFORM=offscreen
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
# The tests' temporary files go into a folder of this run; a test removes what it made, so
# after each test run the folder holds at most the one runtime folder that Qt makes there for a
# program started without XDG_RUNTIME_DIR (as the renderer's tests start it).
# Open to every user as /tmp is: a test may read as another user.
run=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME" "$run"' EXIT
chmod 755 "$run"
mkdir -m 1777 "$run/tmp"
mkdir -m 700 "$run/runtime"
tests() {
    TMPDIR="$run/tmp" XDG_RUNTIME_DIR="$run/runtime" ctest "$@"
    left=$(ls -A "$run/tmp" | grep -vx "runtime-$(id -un)" || true)
    if [ -n "$left" ]; then
        echo "The tests left in the temporary folder:" $left >&2
        exit 1
    fi
}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIMAP_BENCH=ON
cmake --build build/release

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIMAP_SANITIZE=ON
cmake --build build/asan

# Thread sanitizer: only the tests labelled "threaded" run in this build.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIMAP_TSAN=ON
cmake --build build/tsan

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUORIMAP_GUI=OFF -DQUORIMAP_TESTS=OFF -DQUORIMAP_FUZZ=ON
cmake --build build/fuzz
bash fuzz/run.sh build/fuzz/fuzz/layout_fuzzer 30
bash fuzz/run.sh build/fuzz/fuzz/draw_fuzzer 30

tests --test-dir build/release --output-on-failure -j "$(nproc)"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    tests --test-dir build/asan --output-on-failure -j "$(nproc)"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp allocator_may_return_null=1 die_after_fork=0" \
    tests --test-dir build/tsan -L threaded --output-on-failure -j "$(nproc)"

# The installed tree, the desktop files' validators, the MIME type, the thumbnailer, the man
# pages, and the Debian package's contents, dependencies and lintian's verdict.
bash tests/install/check-install.sh build/release
