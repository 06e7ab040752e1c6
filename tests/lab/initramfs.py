"""Writes a gzipped newc cpio archive, the initramfs format the kernel unpacks, from a file table."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import gzip
import io
import os
import stat


def _entry(out, ino, name, mode, data=b"", target=None):
    body = target.encode() if target is not None else data
    fields = [ino, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(name) + 1, 0]
    header = b"070701" + b"".join(b"%08X" % f for f in fields)
    out.write(header + name.encode() + b"\0")
    out.write(b"\0" * (-(110 + len(name) + 1) % 4))
    out.write(body)
    out.write(b"\0" * (-len(body) % 4))


def write(path, files):
    """files: {archive path: host file path, or ("symlink", target), or ("dir",)}."""
    buf = io.BytesIO()
    dirs = set()
    for name in files:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            dirs.add("/".join(parts[:i]))
    ino = 1
    for d in sorted(dirs):
        _entry(buf, ino, d, stat.S_IFDIR | 0o755)
        ino += 1
    for name, source in sorted(files.items()):
        if isinstance(source, tuple) and source[0] == "symlink":
            _entry(buf, ino, name, stat.S_IFLNK | 0o777, target=source[1])
        elif isinstance(source, tuple) and source[0] == "dir":
            _entry(buf, ino, name, stat.S_IFDIR | 0o755)
        else:
            with open(source, "rb") as f:
                data = f.read()
            mode = 0o755 if os.access(source, os.X_OK) else 0o644
            _entry(buf, ino, name, stat.S_IFREG | mode, data)
        ino += 1
    _entry(buf, ino, "TRAILER!!!", 0)
    with open(path, "wb") as f:
        f.write(gzip.compress(buf.getvalue(), compresslevel=1))
