#!/usr/bin/env bash
# Builds the Debian package quorimap_VERSION_ARCH.deb into build/package/ (its dependencies
# worked out by dpkg-shlibdeps from the programs) with Debian's hardening flags, and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
# The flags dpkg-buildpackage gives a package, with every hardening feature; CMake reads no
# CPPFLAGS, so the preprocessor's (_FORTIFY_SOURCE) go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIMAP_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_STRIP="$PWD/scripts/debian-strip.sh"
cmake --build build/package
(cd build/package && cpack -G DEB)
deb=$(ls build/package/quorimap_*.deb)
QT_QPA_PLATFORM=offscreen bash tests/install/check-install.sh build/package "$deb"
echo "$deb"
