#!/usr/bin/env bash
# Builds the Debian package quorimap_VERSION_ARCH.deb into build/package/ (its dependencies
# worked out by dpkg-shlibdeps from the programs) and checks its contents.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIMAP_TESTS=OFF
cmake --build build/package
(cd build/package && cpack -G DEB)
deb=$(ls build/package/quorimap_*.deb)
QT_QPA_PLATFORM=offscreen bash tests/install/check-install.sh build/package "$deb"
echo "$deb"
