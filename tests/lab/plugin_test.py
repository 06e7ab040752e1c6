"""The package on a real systemd and udev: priming at boot and at plug-in, a USB adapter in and out.

Each row boots its own Debian guest (lab/systemd_guest.py) with the build's
.deb installed and the row's units enabled or the example udev rule in
place, then plugs and unplugs QEMU's FTDI adapter as the row says. The bytes
are counted on the files QEMU writes for the built-in UART and the adapter.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import concurrent.futures
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

import systemd_guest

UNIT = "portprime@%s.service"
# The guest kernel's names for its second UART and the first USB serial
# adapter: the instances a user there would enable.
BUILTIN, ADAPTER = "ttyS1", "ttyUSB0"
SERIAL = "lab1"  # the adapter's serial number, in its by-id name
BY_ID = systemd_guest.ADAPTER_LINK % SERIAL
DYNAMIC_UIDS = range(61184, 65520)  # systemd's range for DynamicUser=
CS8, CSTOPB, PARENB = 0o60, 0o100, 0o400
# The unit's verbose lines for a primed port and for one minicom's lock keeps.
PRIMED = r"^%s: COM1 /dev/\S+( -> /dev/tty\S+)?: primed: 9600 baud, no parity, 1 stop bit, 8 data bits; " \
         r"the byte 0xFF left within 1 s$" % harness.FIRST
LOCKED = r"^%s: COM1 /dev/\S+: left alone: locked by /run/lock/LCK\.\.serial_by-id_\S+, held by pid 1( \(.*\))?$" % harness.FIRST


def by_id_unit():
    escaped = subprocess.run(["systemd-escape", "--path", BY_ID], capture_output=True, text=True,
                             check=True, timeout=60).stdout.strip()
    return UNIT % escaped


# name: (units enabled, rule installed, adapter in at power-on, steps, units that run,
#        bytes on (built-in, adapter) at each settle and at the end[, runs that refused the line])
ROWS = {
    "built-in UART enabled: primed at boot": (
        [UNIT % BUILTIN], False, False, [], [UNIT % BUILTIN], [(1, 0)]),
    "adapter enabled, absent at boot: no wait; primed at each plug-in": (
        [UNIT % ADAPTER], False, False, ["plug", "unplug", "plug"], [UNIT % ADAPTER],
        [(0, 1), (0, 1), (0, 2), (0, 2)]),
    "adapter in from power-on, unit enabled: primed once": (
        [UNIT % ADAPTER], False, True, [], [UNIT % ADAPTER], [(0, 1)]),
    "adapter in from power-on, the rule: primed once": (
        [], True, True, [], [UNIT % ADAPTER], [(0, 1)]),
    "adapter in from power-on, unit and rule: primed once": (
        [UNIT % ADAPTER], True, True, [], [UNIT % ADAPTER], [(0, 1)]),
    "the rule alone: primed at each plug-in": (
        [], True, False, ["plug", "unplug", "plug"], [UNIT % ADAPTER], [(0, 1), (0, 1), (0, 2), (0, 2)]),
    "enabled by its by-id path: primed at plug-in": (
        [by_id_unit], False, False, ["plug"], [by_id_unit], [(0, 1), (0, 1)]),
    "adapter enabled, minicom's lock through its by-id link: left alone": (
        [UNIT % ADAPTER], False, False, ["lock-by-id", "plug"], [UNIT % ADAPTER], [(0, 0), (0, 0)], 1),
    "the package removed, purged, installed again and started: nothing of it left between": (
        [UNIT % BUILTIN], False, False, ["cycle"], [UNIT % BUILTIN], [(2, 0)]),
    "nothing enabled, no rule: nothing sent": (
        [], False, True, ["unplug", "plug"], [], [(0, 0), (0, 0), (0, 0)]),
}


class PluginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="portprime-plugin-")
        # The build's package, or one named by PORTPRIME_PLUGIN_DEB (a distribution's own, say).
        cls.deb = os.environ.get("PORTPRIME_PLUGIN_DEB")
        if not cls.deb:
            debs = [p for p in harness.cpack("DEB", os.path.join(cls.tmp, "deb")) if p.endswith(".deb")]
            assert len(debs) == 1, debs
            cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def boot(self, row):
        """One row's machine, made and booted: its report, or what went wrong on the way."""
        enable, rule, at_boot, steps = row[:4]
        work = tempfile.mkdtemp(dir=self.tmp)  # its lines' files are read after; the folder goes with the class's
        try:
            enable = [u() if callable(u) else u for u in enable]
            boot = systemd_guest.Boot(work, self.deb, enable=enable, rule=rule, steps=steps,
                                      adapter_at_boot=at_boot, serial=SERIAL)
            try:
                return boot.run()
            finally:
                os.remove(boot.disk)
        except (AssertionError, OSError, subprocess.SubprocessError) as e:
            return e

    def test_rows(self):
        # Every row's machine at once, each one emulated CPU; as many as half the cores.
        systemd_guest.fetched()  # the cached root, made once before them
        workers = max(1, min(len(ROWS), (os.cpu_count() or 2) // 2))
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            reports = dict(zip(ROWS, pool.map(self.boot, ROWS.values())))
        for name, (enable, rule, at_boot, steps, units, sent, *refused) in ROWS.items():
            with self.subTest(name):
                report = reports[name]
                if isinstance(report, Exception):
                    raise report
                units = [u() if callable(u) else u for u in units]
                self.check(report, units, sent, sum(refused))
                if "cycle" in steps:
                    self.check_cycle(report)

    def check(self, report, units, sent, refused):
        text = report.text()
        self.assertIn("DONE", report.lines, text)
        # The boot: no failed unit, no wait for a device, nothing left queued.
        self.assertEqual(report.first("BOOT"), "running", text)
        self.assertEqual(report.first("FAILED"), "", text)
        self.assertEqual(report.first("TIMEOUTS"), "0", text)
        self.assertEqual(report.first("JOBS"), "0", text)
        got = report.boot.settles + [(len(report.boot.sent("builtin")), len(report.boot.sent("adapter")))]
        self.assertEqual(got, sent, text)
        for which in ("builtin", "adapter"):
            self.assertEqual(set(report.boot.sent(which)) - {0xFF}, set(), "only 0xFF reaches a line")
        runs = sum(sent[-1]) + refused
        self.assertEqual({e["_SYSTEMD_UNIT"] for e in report.journal if e.get("_TRANSPORT") == "stdout"},
                         set(units), text)
        for unit in units:
            self.check_runs(report, unit, text)
        message = harness.MESSAGES[harness.FIRST].decode()
        self.assertEqual(sum(len(report.runs(u, message)) for u in units), runs, text)
        # The verbose line the unit asks for, one a run, each in an entry of its own.
        told = [line for u in units for line in report.told(u, harness.FIRST)]
        self.assertEqual(len(told), runs, text)
        self.assertEqual(len([t for t in told if re.search(PRIMED, t)]), sum(sent[-1]), told)
        self.assertEqual(len([t for t in told if re.search(LOCKED, t)]), refused, told)
        for unit in units:
            self.assertEqual(len(report.output(unit)), 2 * len(report.runs(unit, message)), "nothing else written")
        for which, primed in (("builtin", sent[-1][0]), ("adapter", sent[-1][1])):
            if primed:
                self.check_line(report, which, text)

    def check_cycle(self, report):
        """Removed: systemd has let the unit go, the enabled instance stays; purged: no link to it
        left, none dangling; installed again: systemd has the unit, up to date, and it primes."""
        self.assertEqual(report.first("REMOVED"), "links 1 dangling 1 LoadState=not-found NeedDaemonReload=no",
                         report.text())
        self.assertEqual(report.first("PURGED"), "links 0 dangling 0 LoadState=not-found NeedDaemonReload=no")
        self.assertEqual(report.first("INSTALLED"), "links 0 dangling 0 LoadState=loaded NeedDaemonReload=no")
        self.assertEqual(report.first("STARTED"), "success")

    def check_runs(self, report, unit, text):
        """Each run: the program's message, from a dynamic user with no capabilities, and exit 0."""
        runs = report.runs(unit, harness.MESSAGES[harness.FIRST].decode())
        self.assertTrue(runs, text)
        for entry in runs:
            self.assertEqual(entry["_COMM"], harness.FIRST)
            self.assertIn(int(entry["_UID"]), DYNAMIC_UIDS, "not a dynamic user")
            self.assertEqual(entry["_CAP_EFFECTIVE"], "0", "capabilities left")
        self.assertEqual(report.results(unit), ["done"] * len(runs), text)

    def check_line(self, report, which, text):
        """The line (builtin or adapter) reads back as 9600 8N1."""
        line = [l for l in report.fields.get("LINE", []) if l.startswith(which + " ")]
        mode = [m for m in report.fields.get("MODE", []) if m.startswith(which + " ")]
        self.assertTrue(line and mode, text)
        self.assertIn("speed 9600 baud", line[0])
        cflag = int(mode[0].split()[1].split(":")[2], 16)
        self.assertEqual((cflag & CS8, cflag & CSTOPB, cflag & PARENB), (CS8, 0, 0), mode[0])


if __name__ == "__main__":
    if os.geteuid() != 0:
        harness.skip_suite("the guest's root is made and set up with chroot, which needs root")
    harness.main(needs=("qemu-system-x86_64", "mmdebstrap", "mke2fs", "chroot", "apt-get", "cpack",
                        "systemd-escape"))
