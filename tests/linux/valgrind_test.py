"""The programs' end-to-end runs under valgrind memcheck: no errors, no leaks."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import re
import unittest

import harness

# ioctls valgrind has no wrapper for, and says so once each: TIOCEXCL and TIOCNXCL take no
# argument, and of TIOCGSID only the result is used, so none can hide an error.
UNWRAPPED = re.compile(rb"==\d+== Warning: noted but unhandled ioctl 0x(540c|540d|5429) with no size/direction "
                       rb"hints\.\n(==\d+==    .*\n){2}")

MEMCHECK = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect,possible", "--errors-for-leak-kinds=definite,indirect,possible"]


class MemcheckTest(harness.LineTestCase):
    def memcheck(self, name, stdout):
        result = harness.run(MEMCHECK + [harness.program(name)], self.env(TERM="xterm"), stdout=stdout, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(UNWRAPPED.sub(b"", result.stderr), b"")

    def test_programs(self):
        # On a terminal (the screen is cleared through terminfo) and redirected.
        screen = harness.Line()
        self.addCleanup(screen.close)
        for name in harness.MESSAGES:
            for where, stdout in (("terminal", screen.slave), ("file", None)):
                with self.subTest(name=name, stdout=where):
                    if stdout is None:
                        with open(os.path.join(self.tmp, "out"), "wb") as f:
                            self.memcheck(name, f)
                    else:
                        self.memcheck(name, stdout)
        for p in harness.PROGRAMS:  # once on a terminal, once redirected
            self.assertEqual(self.lines[p["port"]].received(), b"\xff\xff", p["name"])

    def test_key_viewer_without_a_terminal(self):
        self.memcheck("portprime-keys", None)


if __name__ == "__main__":
    harness.main(needs=("valgrind",))
