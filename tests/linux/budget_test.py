"""The size and system-call budgets of tests/budgets.txt, and the figures the documents give of them."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import budgets
import harness

STATIC_BIN = os.environ.get("PORTPRIME_STATIC_BIN", "")
BUILD_TYPE = os.environ.get("PORTPRIME_BUILD_TYPE", "")
WITH_DOS = os.environ.get("PORTPRIME_BUILD_DOS", "ON") == "ON"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NATIVE = [*harness.MESSAGES, "portprime-keys"]
# The builds the budgets are set for: the default preset's and --preset static's.
KINDS = {"dynamic": (harness.BIN, ("RelWithDebInfo",)), "static": (STATIC_BIN, ("Release", "RelWithDebInfo"))}


def stripped_size(path, where):
    """The size of path as a package ships it: stripped."""
    out = os.path.join(where, os.path.basename(path))
    subprocess.run(["strip", "-o", out, path], check=True, capture_output=True, timeout=60)
    return os.path.getsize(out)


class BudgetTest(harness.LineTestCase):
    def build_of(self, kind):
        """(folder, budget key) of a Linux build, or skips where no budget is held for it."""
        folder, types = KINDS[kind]
        if not folder or not os.path.exists(os.path.join(folder, harness.FIRST)):
            self.skipTest("no %s build here (--preset static, as PORTPRIME_LAB_PROGRAMS)" % kind)
        if harness.EMULATOR or (kind == "dynamic" and BUILD_TYPE not in types):
            self.skipTest("budgets are held for the default preset's build and --preset static's")
        key = "linux-%s-%s" % (harness.elf_arch(os.path.join(folder, harness.FIRST)), kind)
        if key not in budgets.builds("size"):
            self.skipTest("no budget for %s" % key)
        return folder, key

    def test_linux_programs_fit_their_size_budgets(self):
        where = tempfile.mkdtemp(prefix="portprime-strip-")
        self.addCleanup(shutil.rmtree, where, True)
        for kind in KINDS:
            for name in NATIVE:
                with self.subTest(kind=kind, program=name):
                    folder, key = self.build_of(kind)
                    self.assertLessEqual(stripped_size(os.path.join(folder, name), where),
                                         budgets.budget("size", key, name), "tests/budgets.txt")

    def test_a_priming_run_makes_its_budget_of_system_calls(self):
        self.assertTrue(shutil.which("strace"), "strace is not installed")
        for kind in KINDS:
            with self.subTest(kind):
                folder, key = self.build_of(kind)
                lock_dir = tempfile.mkdtemp(dir=self.tmp)
                log = os.path.join(self.tmp, "strace")
                # /run of its own: no utmp, and the lock directory the test's; stdout a file, as
                # a unit's journal or a script's log is, which takes the message with no timer.
                setup = "mount -t tmpfs none /run && mkdir /run/lock && " + harness.private_lock_dir(lock_dir)
                with open(os.path.join(self.tmp, "out"), "w+b") as out:
                    result = harness.run(harness.prepared(setup, ["strace", "-o", log,
                                                                  os.path.join(folder, harness.FIRST)]),
                                         self.env(), stdout=out)
                    out.seek(0)
                    self.assertEqual((result.returncode, out.read()), (0, harness.MESSAGES[harness.FIRST]))
                self.assertEqual(self.com1.received(), b"\xff", "a run that primed")
                with open(log) as f:
                    calls = [line for line in f if not line.startswith(("+++", "---"))]
                self.assertLessEqual(len(calls), budgets.budget("syscalls", key, "priming"),
                                     "tests/budgets.txt; the calls:\n" + "".join(calls))

    @unittest.skipUnless(WITH_DOS, "the DOS programs are not built here")
    def test_dos_programs_fit_their_budget_and_the_guide_gives_their_sizes(self):
        coms = sorted(n for n in os.listdir(harness.DOS) if n.endswith(".COM"))
        with open(os.path.join(SOURCE, "docs", "DEVELOPING.md")) as f:
            guide = " ".join(f.read().split())
        # "`PORTPRM1.COM` and `PORTPRM2.COM` 508 bytes each, `KEYCODES.COM` 492 bytes"
        stated = {}
        for names, size in re.findall(r"((?:`[A-Z0-9_]+\.COM`(?: and |, )?)+) (\d+) bytes", guide):
            for name in re.findall(r"`([A-Z0-9_]+\.COM)`", names):
                stated.setdefault(name, int(size))
        for name in coms:
            with self.subTest(name):
                size = os.path.getsize(os.path.join(harness.DOS, name))
                self.assertLessEqual(size, budgets.budget("size", "dos", name), "tests/budgets.txt")
                self.assertEqual(stated.get(name), size, "docs/DEVELOPING.md's size of it")


if __name__ == "__main__":
    harness.main(needs=("strip", "strace"))
