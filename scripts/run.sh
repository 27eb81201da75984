#!/usr/bin/env bash
# Sets everything up, builds the viewer and opens a bundled sample in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release --target quorimap
exec build/release/src/app/quorimap "${1:-samples/mesh.layout}"
