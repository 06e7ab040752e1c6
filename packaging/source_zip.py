"""Zips the source tree the same way on every build: its files in order, each dated EPOCH, modes fixed.

    source_zip.py SOURCE_DIR OUTPUT EPOCH

The files are git's list in a clone; in a release tarball every file but those
of a build folder (any holding a CMakeCache.txt) and hidden ones.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import subprocess
import sys
import time
import zipfile


def source_files(source):
    if os.path.exists(os.path.join(source, ".git")):
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True)
        return sorted(f for f in listed.stdout.decode().split("\0") if f)
    files = []
    for top, dirs, names in os.walk(source):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "__pycache__"
                   and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        files += [os.path.relpath(os.path.join(top, n), source) for n in names]
    return sorted(files)


def main():
    source, output, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    date = time.gmtime(max(epoch, 315532800))[:6]  # a zip's dates start in 1980
    with zipfile.ZipFile(output + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in source_files(source):
            path = os.path.join(source, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            info = zipfile.ZipInfo("portprime/" + name, date)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if os.stat(path).st_mode & 0o111 else 0o644) << 16
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
