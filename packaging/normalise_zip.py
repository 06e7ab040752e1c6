"""Rewrites a zip so that it depends on its contents alone: one date for every entry, no owner.

    normalise_zip.py ARCHIVE EPOCH

Each entry keeps its name, order, bytes and compression; its date becomes
EPOCH in UTC (the DOS date field has no time zone, so a builder's own would
show), its mode 0644, or 0755 where any execute bit was set, and the extra
fields (the Unix uid and gid, the local time stamps) are left out.
"""

import os
import sys
import time
import zipfile


def normalise(path, epoch):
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
    normalise(sys.argv[1], int(sys.argv[2]))
