#!/bin/sh
# clang-tidy (checks in .clang-tidy) over the Linux build, cppcheck over every source, and every C++ file
# in the house style (.clang-format; data tables fenced off).
#   static_analysis.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
cd "$src"
status=0
echo "clang-tidy:"
out=$(clang-tidy --quiet -p "$build" platform/linux/*.cpp platform/common/*.cpp port/portprime.cpp tools/keycodes.cpp \
    tests/fake/fake_platform.cpp 2>&1) || status=1
printf '%s\n' "$out" | grep -v "warnings generated" || true
echo "cppcheck:"
cppcheck --quiet --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
    --std=c++17 --language=c++ -I platform -I keyboard -I platform/linux -I platform/common -I platform/dos \
    -DPORTPRIME_PORT=0 '-DPORTPRIME_MESSAGE="Wait for initial COM1 port..."' \
    port platform tools tests/dos tests/fake tests/fuzz || status=1
echo "clang-format:"
# Every C++ file the repository holds, whatever folder it is in.
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
# shellcheck disable=SC2086 # one file a word
clang-format --dry-run --Werror $files || status=1
[ "$status" -eq 0 ] && echo "clean"
exit "$status"
