"""The run's steps in order with their exact arguments, over the recording platform."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import subprocess

import harness


def fake(name):
    return os.path.join(harness.TEST_BIN, name + "_fake")


class SequenceTest(harness.LineTestCase):
    def check_run(self, name, port, status=None, args=()):
        extra = {"FAKE_STATUS": status} if status else {}
        out_path = os.path.join(self.tmp, "out")
        with open(out_path, "wb") as out:
            result = harness.run(harness.command(fake(name)) + list(args), self.env(**extra), stdout=out)
        with open(out_path, "rb") as out:
            output = out.read()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(output, harness.MESSAGES[name])
        # 0xE3 and 0xFF arrive as char, widened with their sign where char
        # has one (not on ARM); the message is out (29 bytes) before the port is touched.
        signed = harness.SIGNED_CHAR[harness.elf_arch(fake(name))]
        self.assertEqual(result.stderr.decode().splitlines(), [
            "clrscr after 0",
            "bioscom 0 %d %d after 29" % (-29 if signed else 0xE3, port),
            "bioscom 1 %d %d after 29" % (-1 if signed else 0xFF, port),
        ])

    def test_steps(self):
        first, last = harness.PROGRAMS[0], harness.PROGRAMS[-1]
        cases = [(p["name"], p["port"], None, ()) for p in harness.PROGRAMS] + [
            (first["name"], first["port"], "8000", ()),                     # every call times out
            (last["name"], last["port"], "ffff", ()),                       # every status bit set
            (first["name"], first["port"], None, ("--help", "COM2", "-x")),  # arguments are ignored
        ]
        for name, port, status, args in cases:
            with self.subTest(name=name, status=status, args=args):
                self.check_run(name, port, status, args)


if __name__ == "__main__":
    harness.main()
