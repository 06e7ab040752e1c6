#!/usr/bin/env python3
"""Runs each program of the build against virtual serial lines and shows what each line received."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import json
import os
import select
import shutil
import subprocess
import sys
import termios

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
CONFINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "confine")

SPEEDS = {getattr(termios, name): name[1:] for name in dir(termios)
          if name.startswith("B") and name[1:].isdigit()}
SIZES = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


def drain(fd):
    data = b""
    while select.select([fd], [], [], 0.2)[0]:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        data += chunk
    return data


def describe(slave, data):
    attrs = termios.tcgetattr(slave)
    stop = 2 if attrs[2] & termios.CSTOPB else 1
    return "%s baud, %d data bits, %d stop bit%s; received: %s" % (
        SPEEDS.get(attrs[4], "?"), SIZES[attrs[2] & termios.CSIZE], stop, "s" if stop > 1 else "",
        " ".join("%02X" % b for b in data) or "nothing")


def main():
    # The build's program table: one virtual line for each program's port.
    with open(os.path.join(os.path.dirname(os.path.abspath(BIN)), "programs.json")) as f:
        programs = json.load(f)
    lines = {}
    for port in sorted({p["port"] for p in programs}):
        master, slave = os.openpty()
        lines["COM%d" % (port + 1)] = (master, slave, os.ttyname(slave))

    env = dict(os.environ)
    for com, (_, _, path) in lines.items():
        env["PORTPRIME_" + com] = path
    # Never the machine's own ports: every variable is set, and the programs
    # run in a private mount namespace where the machine's serial ports and
    # consoles are covered; without one the demo does not run.
    if not shutil.which("unshare") or subprocess.run([CONFINE, "--check"], capture_output=True).returncode != 0:
        sys.exit("demo: cannot cover this machine's serial ports and consoles (tests/confine); not running")
    prefix = [CONFINE]

    print(", ".join("%s is %s" % (com, line[2]) for com, line in lines.items()) +
          " (pseudo-terminals standing in for serial lines)\n")
    for prog in (p["name"] for p in programs):
        result = subprocess.run(prefix + [os.path.join(BIN, prog)], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        print("$ %s\n  printed: %r, exit status %d" % (prog, result.stdout.decode(errors="replace"),
                                                    result.returncode))
        for com, (master, slave, _) in lines.items():
            print("  %s: %s" % (com, describe(slave, drain(master))))
        print()


if __name__ == "__main__":
    main()
