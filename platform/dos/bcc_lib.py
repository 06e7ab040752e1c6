#!/usr/bin/env python3
"""Turns bcc's assembly output into an ld86 archive of one module per exported symbol.

ld86 links whole modules and leaves out any that nothing refers to, so one
module per function lets it drop the functions a program never calls, as
GNU ld does with --gc-sections. Each piece starts in the section that was
current where it began; the code, data and local labels that bcc emits for
a function follow its export line, so they stay with it. A file with a
static function stays one module: its pieces could not reach that function.

usage: bcc_lib.py <as86> <ar86> <input.s> <output.a>
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import re
import subprocess
import sys

SECTION = re.compile(r"^\.(text|data|bss)\s*$")
EXPORT = re.compile(r"^export\s+(\S+)")
LABEL = re.compile(r"^(_\w+):")


def split(lines):
    """[(symbol, lines)] for each exported symbol, in the order bcc wrote them."""
    exported = {m.group(1) for m in map(EXPORT.match, lines) if m}
    labels = {m.group(1) for m in map(LABEL.match, lines) if m}
    if labels - exported:
        return [("all", [line for line in lines if not line.startswith("!")])]
    pieces, section, current = [], ".text", None
    for line in lines:
        if line.startswith("!"):  # bcc's comments: the source lines
            continue
        exported = EXPORT.match(line)
        if exported:
            current = (exported.group(1), [section + "\n"])
            pieces.append(current)
        elif current is None and line.strip() and not SECTION.match(line.strip()):
            sys.exit("bcc_lib: code before the first export: " + line.strip())
        if SECTION.match(line.strip()):
            section = line.strip()
        if current is not None:
            current[1].append(line)
    return pieces


def main():
    as86, ar86, source, archive = sys.argv[1:5]
    folder = archive + ".d"
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    with open(source) as f:
        pieces = split(f.readlines())
    if not pieces:
        sys.exit("bcc_lib: nothing exported in " + source)
    # as86 takes only short paths and ar86 short member names: work in the
    # folder, with the number first to keep the names apart.
    objects = []
    for i, (symbol, text) in enumerate(pieces):
        stem = "%02d%.11s" % (i, symbol)
        with open(os.path.join(folder, stem + ".s"), "w") as f:
            f.writelines(text)
        # -u: symbols defined elsewhere are imports; -w: no warnings; -0: 8086 only.
        subprocess.run([as86, "-u", "-w", "-0", "-o", stem + ".o", stem + ".s"], check=True, cwd=folder)
        objects.append(stem + ".o")
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run([ar86, "rc", os.path.abspath(archive)] + objects, check=True, cwd=folder)


if __name__ == "__main__":
    main()
