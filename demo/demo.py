#!/usr/bin/env python3
"""Runs portprime1 and portprime2 against two virtual serial lines and shows what each line received."""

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
    lines = {}
    for com in ("COM1", "COM2"):
        master, slave = os.openpty()
        lines[com] = (master, slave, os.ttyname(slave))

    env = dict(os.environ)
    env["PORTPRIME_COM1"] = lines["COM1"][2]
    env["PORTPRIME_COM2"] = lines["COM2"][2]
    # Never the machine's own ports: both variables are set, and the programs
    # run in a private mount namespace where the machine's serial ports and
    # consoles are covered; without one the demo does not run.
    if not shutil.which("unshare") or subprocess.run([CONFINE, "--check"], capture_output=True).returncode != 0:
        sys.exit("demo: cannot cover this machine's serial ports and consoles (tests/confine); not running")
    prefix = [CONFINE]

    print("COM1 is %s, COM2 is %s (pseudo-terminals standing in for serial lines)\n"
          % (lines["COM1"][2], lines["COM2"][2]))
    for prog in ("portprime1", "portprime2"):
        result = subprocess.run(prefix + [os.path.join(BIN, prog)], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        print("$ %s\n  printed: %r, exit status %d" % (prog, result.stdout.decode(errors="replace"),
                                                    result.returncode))
        for com, (master, slave, _) in lines.items():
            print("  %s: %s" % (com, describe(slave, drain(master))))
        print()


if __name__ == "__main__":
    main()
