#!/usr/bin/env bash
# Sets up what building and running the viewer need, builds it (without the tests) and opens a
# bundled sample in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh viewer
cmake -S . -B build/viewer -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIMAP_TESTS=OFF
cmake --build build/viewer --target quorimap
exec build/viewer/src/app/quorimap "${1:-samples/mesh.layout}"
