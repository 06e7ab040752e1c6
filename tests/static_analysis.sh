#!/bin/sh
# clang-tidy (checks in .clang-tidy) over every product file a build compiles, as its
# compile_commands.json lists them; then, unless told "tidy-only", cppcheck over every source and
# every C++ file in the house style (.clang-format; data tables fenced off).
#   static_analysis.sh SOURCE_DIR BUILD_DIR [tidy-only [CLANG_TIDY_ARG...]]
# A cross build passes the arguments that give clang its compiler's target and headers.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set -eu
src=$1
build=$2
shift 2
only=${1:-}
[ $# -gt 0 ] && shift
cd "$src"
status=0
echo "clang-tidy:"
# The build's own files: the tests' sources apart, but for the fake platform.
files=$(python3 -c '
import json, os, sys
src = os.path.realpath(sys.argv[1])
seen = set()
for entry in json.load(open(os.path.join(sys.argv[2], "compile_commands.json"))):
    path = os.path.relpath(os.path.realpath(os.path.join(entry["directory"], entry["file"])), src)
    if (not path.startswith(("..", "tests/")) or path.startswith("tests/fake/")) and path not in seen:
        seen.add(path)
        print(path)
' "$src" "$build")
[ -n "$files" ] || { echo "no files in $build/compile_commands.json"; exit 1; }
# One file a process, as many at once as PORTPRIME_JOBS says (scripts/test: the cores);
# one at a time otherwise, as one test of a ctest -j that knows nothing of more.
out=$(printf '%s\n' "$files" | xargs -P "${PORTPRIME_JOBS:-1}" -n 1 clang-tidy --quiet -p "$build" "$@" 2>&1) || status=1
printf '%s\n' "$out" | grep -v "warnings\? generated" || true
echo "$(printf '%s\n' "$files" | wc -l) files"
if [ "$only" != "tidy-only" ]; then
    echo "cppcheck:"
    cppcheck --quiet --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
        --std=c++17 --language=c++ -I platform -I keyboard -I platform/posix -I platform/linux -I platform/common \
        -I platform/dos -DPORTPRIME_PORT=0 '-DPORTPRIME_MESSAGE="Wait for initial COM1 port..."' \
        port platform tools tests/dos tests/fake tests/posix/fuzz || status=1
    echo "clang-format:"
    # Every C++ file the source holds, whatever folder it is in, as the source zip lists them
    # (git's list in a clone; in a release tarball every file but a build folder's).
    files=$(python3 packaging/source_zip.py --list . | grep -E '\.(cpp|h)$')
    # shellcheck disable=SC2086 # one file a word
    clang-format --dry-run --Werror $files || status=1
fi
[ "$status" -eq 0 ] && echo "clean"
exit "$status"
