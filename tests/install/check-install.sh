#!/usr/bin/env bash
# Checks what a build installs: the tree in a DESTDIR, the desktop entry and metainfo against
# the validators, the MIME type as the desktop's database reads it, the thumbnailer run as a
# file manager runs it, the man pages against the programs' options and in the C and a UTF-8
# locale, the installed programs run from the tree, the completion, and the Debian package's
# name, file list, dependencies (a font for the program's texts) and lintian's verdict.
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
usr/share/doc/quorimap/changelog.gz
usr/share/doc/quorimap/copyright
usr/share/doc/quorimap/screenshot.png
usr/share/man/man1/quorimap-render.1.gz
usr/share/man/man1/quorimap.1.gz
usr/share/metainfo/$id.metainfo.xml
usr/share/mime/packages/$id.xml
usr/share/thumbnailers/$id.thumbnailer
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
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu4 --endian=big -j16 -N8 "$1" | xargs | tr ' ' x; }
for side in 16 32 48 64 128 256; do
    got=$(png_size "$usr/share/icons/hicolor/${side}x$side/apps/$id.png")
    [ "$got" = "${side}x$side" ] || fail "icon ${side}x$side is $got"
done

# The MIME type, as the shared MIME database builds it from the package's XML: the *.layout
# glob, text/plain as its parent, a comment in Chinese; the desktop entry opens that type, and
# the metainfo names it.
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$usr/share/mime/packages/$id.xml")
[ -n "$type" ] || fail "no MIME type in $id.xml"
mkdir -p "$work/mime/packages"
cp "$usr/share/mime/packages/$id.xml" "$work/mime/packages/"
said=$(XDG_DATA_HOME="$work" update-mime-database "$work/mime" 2>&1) || fail "update-mime-database: $said"
[ -z "$said" ] || fail "update-mime-database: $said"
grep -qx "50:$type:\*.layout" "$work/mime/globs2" || fail "MIME: no *.layout glob for $type"
grep -qx "$type text/plain" "$work/mime/subclasses" || fail "MIME: $type is no text/plain"
grep -q '<comment xml:lang="zh_CN">..*</comment>' "$work/mime/$type.xml" ||
    fail "MIME: $type has no Chinese comment"
grep -qx "MimeType=$type;" "$usr/share/applications/$id.desktop" || fail "desktop entry: MimeType"
grep -q "<mediatype>$type</mediatype>" "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "metainfo: no mediatype $type"

# The thumbnailer, run as a file manager runs it: %s the size, %i the file, %u its URI, %o the
# PNG to write. A file that cannot be read gives no thumbnail, and one that never ends (a FIFO
# without a writer) none within the time limit.
thumbnailer="$usr/share/thumbnailers/$id.thumbnailer"
[ "$(head -n 1 "$thumbnailer")" = "[Thumbnailer Entry]" ] || fail "thumbnailer: no group"
grep -qx "MimeType=$type;" "$thumbnailer" || fail "thumbnailer: MimeType"
grep -qx "TryExec=quorimap-render" "$thumbnailer" || fail "thumbnailer: TryExec"
read -ra exec_line < <(sed -n 's/^Exec=//p' "$thumbnailer")
[ "${exec_line[0]}" = timeout ] || fail "thumbnailer: no time limit in ${exec_line[*]}"
limit=${exec_line[3]}
thumbnail() { # SIZE FILE OUTPUT
    local argv=() arg
    for arg in "${exec_line[@]}"; do
        arg=${arg//%s/$1}
        arg=${arg//%i/$2}
        arg=${arg//%u/file:\/\/$2}
        argv+=("${arg//%o/$3}")
    done
    PATH="$usr/bin:$PATH" "${argv[@]}" 2> /dev/null
}
mkfifo "$work/endless.layout"
printf 'not a layout\n' > "$work/bad.layout"
while read -r size file expected; do
    rm -f "$work/thumbnail.png"
    start=$SECONDS
    if thumbnail "$size" "$file" "$work/thumbnail.png"; then made=yes; else made=no; fi
    if [ "$expected" = none ]; then
        [ $made = no ] && [ ! -e "$work/thumbnail.png" ] || fail "thumbnail of $file: one was made"
        [ $((SECONDS - start)) -le $((limit + 6)) ] || fail "thumbnail of $file: no time limit"
    else
        [ $made = yes ] || fail "thumbnail of $file at $size failed"
        got=$(png_size "$work/thumbnail.png")
        [ "$got" = "$expected" ] || fail "thumbnail of $file at $size is $got"
    fi
done << EOF
128 $usr/share/doc/quorimap/examples/mesh.layout 128x128
256 $usr/share/doc/quorimap/examples/wheel-crlf.layout 256x256
32 $usr/share/doc/quorimap/examples/square.layout 32x32
128 $work/bad.layout none
128 $work/missing.layout none
128 $work/endless.layout none
EOF

# Man pages: they format without warnings in the C and a UTF-8 locale, the C locale's text is
# ASCII and the UTF-8 one keeps every word of the page that is not, and they name every option
# of the usage text.
for page in quorimap quorimap-render; do
    source_page="$usr/share/man/man1/$page.1.gz"
    for locale in C C.UTF-8; do
        warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings=w -l "$source_page" 2>&1 > "$work/$page.$locale.txt")
        [ -z "$warnings" ] || fail "man page $page in locale $locale: $warnings"
    done
    ! LC_ALL=C grep -n -P '[^\x00-\x7f]' "$work/$page.C.txt" || fail "man page $page: not ASCII in C"
    zcat "$source_page" | LC_ALL=C.UTF-8 grep -oP '[^\x00-\x7f]+' | sort -u > "$work/$page.words" || true
    while read -r word; do
        grep -qF -- "$word" "$work/$page.C.UTF-8.txt" || fail "man page $page lacks $word in UTF-8"
    done < "$work/$page.words"
    cp "$work/$page.C.UTF-8.txt" "$work/$page.txt"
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
# The changelog's newest entry is this version.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quorimap/changelog.gz | gzip -dc > "$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's newest entry is not version $version"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    libqt6svg6 zlib1g liblzma5 libzstd1 qt6-qpa-plugins; do
    tr ',' '\n' <<< "$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$dependency" ||
        fail "Depends lacks $dependency: $depends"
done
# A font is a dependency, not a recommendation, and each alternative of it that is installed
# here has every character of the program's texts.
fonts=$(tr ',' '\n' <<< "$depends" | grep -E '(^| )fonts-' | tr -d ' ' | tr '|' ' ') ||
    fail "Depends names no font: $depends"
texts=$(cd "$source_dir" && git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 2> /dev/null ||
    find src tools -name '*.cpp' -o -name '*.h')
chars=$(cd "$source_dir" && LC_ALL=C.UTF-8 grep -ohP '[^\x00-\x7f]' $texts | sort -u | tr -d '\n' |
    iconv -f UTF-8 -t UTF-32BE | od -An -tx4 --endian=big | xargs -n 1 | sed 's/^0*//' | xargs)
[ -n "$chars" ] || fail "no characters of the program's texts found"
covering=$(fc-list --format '%{file}\n' ":charset=$chars")
checked=0
for font in $fonts; do
    dpkg-query -W -f='${Status}' "$font" 2> /dev/null | grep -q "install ok installed" || continue
    [ -n "$covering" ] && dpkg -L "$font" | grep -qxF -f <(echo "$covering") ||
        fail "font $font lacks some of the program's characters"
    checked=$((checked + 1))
done
[ $checked -gt 0 ] || fail "none of the fonts $fonts is installed to check"

# lintian: no error and no warning; for a build with the package's hardening flags, no
# hardening note either. What remains is shown.
lintian --fail-on error,warning --display-info "$deb" > "$work/lintian" 2>&1 ||
    fail "lintian: $(cat "$work/lintian")"
verdict=$(grep -v 'root privileges' "$work/lintian" || true)
if grep -q -- -D_FORTIFY_SOURCE "$build/CMakeCache.txt" && grep -q hardening- <<< "$verdict"; then
    fail "lintian: $verdict"
fi
[ -z "$verdict" ] || echo "check-install: lintian notes: $(tr '\n' ';' <<< "$verdict")"
echo "check-install: $(wc -l < "$work/expected") files installed and packaged as $(basename "$deb")"
