"""Rewrites a package so that it depends on its contents alone: one date for every member, no owner, fixed modes.

    normalise_package.py PACKAGE EPOCH

A zip: each entry keeps its name, order, bytes and compression; its date
becomes EPOCH in UTC (the DOS date field has no time zone, so a builder's own
would show), its mode 0644, or 0755 where any execute bit was set, and the
extra fields (the Unix uid and gid, the local time stamps) are left out.

A Debian package (an ar archive): each member's header gets EPOCH, owner 0:0
and mode 0644, which cpack otherwise takes from the files it wrote, and so
from the builder's umask.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import sys
import time
import zipfile


def normalise_ar(path, epoch):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        raise SystemExit("%s: not an ar archive" % path)
    out, at = [data[:8]], 8
    while at < len(data):
        header = data[at:at + 60]
        if len(header) != 60 or header[58:60] != b"`\n":
            raise SystemExit("%s: a damaged member header at %d" % (path, at))
        size = int(header[48:58])
        fields = b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (header[:16].rstrip(), epoch, 0, 0, b"100644", size)
        body = data[at + 60:at + 60 + size + (size & 1)]
        out += [fields, body]
        at += 60 + size + (size & 1)
    with open(path + ".tmp", "wb") as f:
        f.write(b"".join(out))
    os.replace(path + ".tmp", path)


def normalise_zip(path, epoch):
    date = time.gmtime(max(epoch, 315532800))[:6]  # the DOS date starts in 1980
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as new:
        for info, data in entries:
            mode = (info.external_attr >> 16) & 0o777
            clean = zipfile.ZipInfo(info.filename, date_time=date)
            clean.create_system = 3  # Unix, so that the mode is read
            clean.external_attr = (0o100755 if mode & 0o111 else 0o100644) << 16
            if info.is_dir():
                clean.external_attr = (0o40755 << 16) | 0x10
            clean.compress_type = info.compress_type
            new.writestr(clean, data)
    os.replace(tmp, path)


if __name__ == "__main__":
    package, when = sys.argv[1], int(sys.argv[2])
    if package.endswith(".deb"):
        normalise_ar(package, when)
    else:
        normalise_zip(package, when)
