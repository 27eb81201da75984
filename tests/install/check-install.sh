#!/usr/bin/env bash
# Checks what a build installs: the tree in a DESTDIR, the desktop entry and metainfo against
# the validators, the man pages against the programs' options, the installed programs run from
# the tree, the completion, and the Debian package's name, file list and dependencies.
#   check-install.sh BUILD_DIR [PACKAGE.deb]   (without a package, cpack makes one)
set -euo pipefail
build=$(cd "$1" && pwd)
deb=${2:+$(realpath "$2")}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
id=$(sed -n 's/^set(QUORIMAP_APP_ID \([^)]*\))$/\1/p' "$source_dir/CMakeLists.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

expected() {
    cat <<EOF
usr/bin/quorimap
usr/bin/quorimap-render
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/quorimap-render
usr/libexec/quorimap/quorimap-render-painter
usr/share/doc/quorimap/screenshot.png
usr/share/man/man1/quorimap-render.1.gz
usr/share/man/man1/quorimap.1.gz
usr/share/metainfo/$id.metainfo.xml
EOF
    for side in 16 32 48 64 128 256; do
        echo "usr/share/icons/hicolor/${side}x$side/apps/$id.png"
    done
    (cd "$source_dir/samples" && find . -type f | sed 's|^\./|usr/share/doc/quorimap/examples/|')
}
expected | LC_ALL=C sort > "$work/expected"

# The tree
DESTDIR="$work/root" cmake --install "$build" --prefix /usr > /dev/null
(cd "$work/root" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort > "$work/installed"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ from the list"
usr="$work/root/usr"

desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$id.metainfo.xml"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "desktop entry: icon is not $id"
grep -qx 'Exec=quorimap %f' "$usr/share/applications/$id.desktop" || fail "desktop entry: Exec"
for side in 16 32 48 64 128 256; do
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$usr/share/icons/hicolor/${side}x$side/apps/$id.png")
    [ "$w $h" = "$side $side" ] || fail "icon ${side}x$side is ${w}x$h"
done

# Man pages: they format without warnings and name every option of the usage text.
for page in quorimap quorimap-render; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 > "$work/$page.txt")
    [ -z "$warnings" ] || fail "man page $page: $warnings"
done
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config"
"$usr/bin/quorimap-render" --help > "$work/usage"
for option in $(grep -oE '(^|[ [(|])-(-[a-z-]+|[a-z])' "$work/usage" | tr -d ' [(|' | sort -u); do
    grep -qF -- "$option" "$work/quorimap-render.txt" || fail "quorimap-render(1) lacks $option"
done
for code in 0 1 2; do
    grep -qE "^ {7}$code( |$)" "$work/quorimap-render.txt" || fail "quorimap-render(1) lacks exit code $code"
done
for switch in /p /pt /Unregister /Unregserver /Embedding /Automation /dde; do
    grep -qF -- "$switch" "$work/quorimap.txt" || fail "quorimap(1) lacks $switch"
done

# The installed programs, from the tree alone
"$usr/bin/quorimap-render" -o "$work/square.png" "$usr/share/doc/quorimap/examples/square.layout"
[ -s "$work/square.png" ] || fail "quorimap-render drew nothing"
# What needs Qt goes to the installed painter.
"$usr/bin/quorimap-render" -o "$work/square.svg" "$usr/share/doc/quorimap/examples/square.layout"
grep -q '<svg' "$work/square.svg" || fail "quorimap-render drew no SVG"
"$usr/bin/quorimap-render" --labels -o "$work/labels.png" "$usr/share/doc/quorimap/examples/square.layout"
[ -s "$work/labels.png" ] || fail "quorimap-render drew no labels"
"$usr/bin/quorimap" /Unregister /Embedding || fail "quorimap did not start"

if [ -f /usr/share/bash-completion/bash_completion ]; then
    got=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
        COMP_WORDS=(quorimap-render --edge-color b); COMP_CWORD=2
        COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _quorimap_render; echo "${COMPREPLY[*]}"' _ "$usr/share/bash-completion/completions/quorimap-render")
    [ "$got" = "black blue" ] || fail "completion of --edge-color b gave '$got'"
fi

# The package
if [ -z "$deb" ]; then
    cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" > /dev/null
    deb=$(echo "$work"/package/*.deb)
fi
[ "$(basename "$deb")" = "quorimap_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "package named $(basename "$deb")"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort > "$work/packaged"
diff -u "$work/expected" "$work/packaged" || fail "the package's files differ from the list"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6 \
    zlib1g liblzma5 libzstd1; do
    [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib: $depends"
done
echo "check-install: $(wc -l < "$work/expected") files installed and packaged as $(basename "$deb")"
