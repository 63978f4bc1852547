#!/bin/sh
# windows_syntax_check.sh SOURCE_DIR [GENERATED_DIR [FOLDER]] - keeps the tree ready for Windows: every
# source of shell/, book/ and image/, and the window-system layer's header on
# its own and beside <windows.h> (windows_first.cpp, windows_after.cpp),
# compiled for 64-bit Windows with MinGW-w64, syntax only, warnings as errors.
# Given a FOLDER of the tree (image), only its sources, for that room's own
# tests. Without the cross compiler the check fails, saying what to install.
#
# OpenGL comes from MinGW's own headers through platform/gl.h. The decoders'
# libraries (libpng, libjpeg, libtiff, SDL2's BMP reader) have no Windows
# headers on this machine: theirs are searched after MinGW's (-idirafter), so
# the C and C++ libraries and every Windows header are always MinGW's. The
# headers the build generates (the pictures' table) come from GENERATED_DIR.
set -u
src=${1:?usage: windows_syntax_check.sh SOURCE_DIR [GENERATED_DIR [FOLDER]]}
generated=${2:-$src}
room=${3:-}
cxx=${CARD_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "windows_syntax_check: $cxx not found (scripts/install-deps installs g++-mingw-w64-x86-64-posix)" >&2
    exit 1
fi
arch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
flags="-std=c++17 -Wall -Wextra -Werror -fsyntax-only -I$src -I$generated
       -idirafter /usr/include -idirafter /usr/include/$arch -idirafter /usr/include/SDL2"

if [ -n "$room" ]; then
    set -- "$src/$room"/*.cpp
    [ -f "$1" ] || { echo "windows_syntax_check: no sources in $src/$room" >&2; exit 1; }
else
    set -- "$src"/shell/*.cpp "$src"/book/*.cpp "$src"/image/*.cpp "$src"/platform/platform.h \
           "$src"/platform/gl.h "$src"/tests/platform/windows_first.cpp "$src"/tests/platform/windows_after.cpp
fi
failed=0
checked=0
for file in "$@"; do
    checked=$((checked + 1))
    # A header on its own: a file that includes nothing else first.
    case "$file" in
        *.h) unit="-x c++ -"; input="#include \"${file#"$src"/}\"" ;;
        *) unit="$file"; input="" ;;
    esac
    # shellcheck disable=SC2086
    if ! out=$(printf '%s\n' "$input" | "$cxx" $flags $unit 2>&1); then
        echo "FAIL ${file#"$src"/}"
        echo "$out" | head -20
        failed=$((failed + 1))
    fi
done

if [ -n "$room" ]; then
    echo "windows_syntax_check: $room/: $checked files, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi

# OpenGL only through platform/gl.h: elsewhere <GL/gl.h> drags <windows.h> in.
direct=$(cd "$src" && grep -rl --include='*.cpp' --include='*.h' '^#include <GL/gl.h>' \
             platform shell book image tools tests bench | grep -v '^platform/gl.h$')
if [ -n "$direct" ]; then
    echo "FAIL <GL/gl.h> included directly (use platform/gl.h):" $direct
    failed=$((failed + 1))
fi

# The macros platform.h sets aside must be the ones it puts back.
aside=$(sed -n 's/^#pragma push_macro("\(.*\)")$/\1/p' "$src/platform/win32_names_aside.h" | sort)
back=$(sed -n 's/^#pragma pop_macro("\(.*\)")$/\1/p' "$src/platform/win32_names_back.h" | sort)
undone=$(grep -c '^#undef ' "$src/platform/win32_names_aside.h")
if [ "$aside" != "$back" ] || [ "$undone" -ne "$(echo "$aside" | wc -l)" ]; then
    echo "FAIL platform/win32_names_aside.h and win32_names_back.h name different macros"
    failed=$((failed + 1))
fi

echo "windows_syntax_check: $checked files, $failed failed"
[ "$failed" -eq 0 ]
