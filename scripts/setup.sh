#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Quorimap. Idempotent.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-14-dev                       # the fuzz target
    clang-format                                   # the source check's formatting rule
    libgtest-dev libgmock-dev libbenchmark-dev
    locales                                        # locale sources: the reader's locale test
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    fonts-wqy-zenhei                               # CJK glyphs for the Chinese texts
    qt6-translations-l10n                          # Qt's own dialogs in Chinese
    xvfb xauth                                     # a display for whole-program checks
    openbox                                        # a window manager: the About box's placement
    x11-utils                                      # xprop: waiting for that window manager
    xdotool                                        # the responsiveness benchmark's input
    libx11-dev                                     # lock-key state from the X server
    zlib1g-dev                                     # the renderer's PNG writer, gzip layouts
    liblzma-dev libzstd-dev                        # xz and zstd layouts
    xz-utils zstd gzip                             # compressed layouts for the tests, benchmarks
    poppler-utils                                  # pdfinfo, pdftoppm: the printing tests
    desktop-file-utils appstream                   # validators of the desktop entry, metainfo
    dpkg-dev man-db bash-completion                # the package's dependencies, man pages,
                                                   # completion: the install check
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
