"""Zips the source tree the same way on every build: its files in order, each dated EPOCH, modes fixed.

    source_zip.py SOURCE_DIR OUTPUT EPOCH
    source_zip.py --list SOURCE_DIR     the files it would zip, one a line, relative to SOURCE_DIR
                                        (the build's dependencies, the suites' list of the source)

The files are git's list in a clone; in a release tarball every file but those
of a build folder (any holding a CMakeCache.txt or CMakeFiles) and hidden ones.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import subprocess
import sys
import tempfile
import time
import zipfile


def source_files(source):
    if os.path.exists(os.path.join(source, ".git")):
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True)
        return sorted(f for f in listed.stdout.decode().split("\0") if f)
    files = []
    for top, dirs, names in os.walk(source):
        # A build folder holds CMakeFiles from the start of its configure, CMakeCache.txt from its end.
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "__pycache__"
                   and not any(os.path.exists(os.path.join(top, d, n)) for n in ("CMakeCache.txt", "CMakeFiles"))]
        files += [os.path.relpath(os.path.join(top, n), source) for n in names]
    return sorted(files)


def main():
    if sys.argv[1] == "--list":
        print("\n".join(source_files(sys.argv[2])))
        return
    source, output, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    date = time.gmtime(max(epoch, 315532800))[:6]  # a zip's dates start in 1980
    # Written under a name of its own and renamed into place: two builds at once never share it.
    fd, part = tempfile.mkstemp(prefix=os.path.basename(output) + ".", dir=os.path.dirname(output))
    os.close(fd)
    try:
        write(source, part, date)
        os.chmod(part, 0o644)
        os.replace(part, output)
    finally:
        if os.path.exists(part):
            os.remove(part)


def write(source, output, date):
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in source_files(source):
            path = os.path.join(source, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            info = zipfile.ZipInfo("portprime/" + name, date)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if os.stat(path).st_mode & 0o111 else 0o644) << 16
            with open(path, "rb") as f:
                z.writestr(info, f.read())


if __name__ == "__main__":
    main()
