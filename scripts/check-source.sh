#!/usr/bin/env bash
# House rules that the compiler cannot see: every C++ file formatted with the project's
# .clang-format, no include that climbs out of its folder with "../" (the library include
# paths are what keeps the layers apart, and a relative include walks around them), and each
# package named once in setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
mapfile -t files < <(git ls-files '*.cpp' '*.h')

unformatted=()
for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted with .clang-format (run: clang-format -i FILE):"
    printf '  %s\n' "${unformatted[@]}"
    status=1
fi

if climbing=$(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./' \
        -- "${files[@]}"); then
    echo "Includes that leave their folder through \"../\" (include from the library's root):"
    printf '%s\n' "$climbing" | sed 's/^/  /'
    status=1
fi

if qt_below=$(git ls-files 'src/core/*' 'src/raster/*' | xargs grep -n -E '#[[:space:]]*include[[:space:]]*<Q'); then
    echo "Qt included in a library that links no Qt:"
    printf '%s\n' "$qt_below" | sed 's/^/  /'
    status=1
fi

# Each package once in setup.sh's lists, whose steps take the ones before them.
if twice=$(sed -n '/^[a-z]*=($/,/^)$/p' scripts/setup.sh | grep -v -e '=($' -e '^)$' | sed 's/#.*//' |
        tr -s ' ' '\n' | grep . | sort | uniq -d | grep .); then
    echo "Packages named twice in scripts/setup.sh:" $twice
    status=1
fi

[ $status -eq 0 ] && echo "Source checks: ${#files[@]} files formatted, no climbing includes"
exit $status
