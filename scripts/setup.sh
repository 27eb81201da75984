#!/usr/bin/env bash
# Installs the Debian 12 packages that Quorimap needs, in three steps that each take the ones
# before: "viewer" to build and run the viewer (scripts/run.sh), "package" to build and check
# the Debian package (scripts/package.sh), "test" for the whole test command (scripts/test.sh,
# and the default). Idempotent.
#   bash scripts/setup.sh [viewer|package|test]
set -euo pipefail

viewer=(
    cmake ninja-build g++
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libx11-dev                                     # lock-key state from the X server
    zlib1g-dev                                     # the renderer's PNG writer, gzip layouts
    pkg-config liblzma-dev libzstd-dev             # xz and zstd layouts
    fonts-wqy-zenhei                               # CJK glyphs for the Chinese texts
    qt6-translations-l10n                          # Qt's own dialogs in Chinese
)
package=(
    dpkg-dev file                                  # dpkg-shlibdeps and CPack's Debian generator
    lintian                                        # the package's check
    desktop-file-utils appstream shared-mime-info  # validators of the desktop entry, metainfo,
                                                   # MIME type
    man-db bash-completion                         # man pages, completion: the install check
)
test=(
    git                                            # the source check lists the files with git
    clang libclang-rt-14-dev                       # the fuzz target
    clang-format                                   # the source check's formatting rule
    libgtest-dev libgmock-dev libbenchmark-dev
    locales                                        # locale sources: the reader's locale test
    xvfb xauth                                     # a display for whole-program checks
    openbox                                        # a window manager: the About box's placement
    x11-utils                                      # xprop: waiting for that window manager
    xdotool                                        # the responsiveness benchmark's input
    xz-utils zstd gzip                             # compressed layouts for the tests, benchmarks
    poppler-utils                                  # pdfinfo, pdftoppm: the printing tests
)

case "${1:-test}" in
viewer) packages=("${viewer[@]}") ;;
package) packages=("${viewer[@]}" "${package[@]}") ;;
test) packages=("${viewer[@]}" "${package[@]}" "${test[@]}") ;;
*)
    echo "usage: bash scripts/setup.sh [viewer|package|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
        echo "setup: installing packages needs root and there is no sudo: run \"su -c 'bash $(realpath "$0") ${1:-test}'\" (or install sudo), then this command again." >&2
        echo "setup: missing packages: ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
