"""The lab: the programs on a PC that QEMU emulates (TCG), where the pseudo-terminal tests cannot reach.

The checks each guest runs and what they must show; the guests themselves, a
Linux boot on the kernel's 8250 driver and a DOS boot on SeaBIOS and on Bochs's
own BIOS, are in tests/lab/guests.py.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness

from guests import STATIC, BochsDos, Dos, Guest, fetched

MESSAGE = harness.MESSAGES
MODEM_BITS = {"CTS": 0x10, "DSR": 0x20, "RI": 0x40, "CD": 0x80}


# The guest's first UART is the kernel's console, its second the line: the programs of ports 0 and 1.
BY_PORT = {p["port"]: p["name"] for p in harness.PROGRAMS}
ON_CONSOLE, ON_LINE = BY_PORT[0], BY_PORT[1]

# The line's program on the line, both port variables set, its output kept apart from the
# console's LAB lines.
PRIME2 = "env PORTPRIME_COM1= PORTPRIME_COM2=$LINE sh -c 'exec %s > /tmp/out'" % ON_LINE

LINUX_CHECKS = {
    # The line preset far from 9600 8N1, with HUPCL; its program primes it.
    "primes the line": ("file", """
stty -F $LINE 1200 cs7 parenb parodd cstopb hupcl
portprime-labprobe run -- %s
echo "LAB out $(cat /tmp/out)"
echo "LAB stty $(stty -F $LINE -a | tr '\\n' ' ')"
""" % PRIME2),
    # COM1 on the first UART, which here is the kernel's console (and COM1's default device).
    "refuses the console": ("file", """
stty -F $CONSOLE -g > /tmp/before
PORTPRIME_COM1=$CONSOLE PORTPRIME_COM2= portprime-labprobe run -- sh -c 'exec %s > /tmp/out'
stty -F $CONSOLE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
echo "LAB console /dev/$(cat /sys/class/tty/console/active) $CONSOLE"
echo "LAB speed $(stty -F $CONSOLE speed)"
""" % ON_CONSOLE),
    # Devices that are no serial line, the guest's own: each left unopened for writing, the
    # console's settings and stream untouched, nothing of the program's in the kernel's log
    # (which shows a written 0xFF as \\xff).
    "devices that are not lines": ("file", """
stty -F $CONSOLE -g > /tmp/before
for dev in /dev/console /dev/tty0 /dev/tty1 /dev/kmsg /dev/mem; do
    [ -e $dev ] || continue
    PORTPRIME_COM1=$dev PORTPRIME_COM2= %s > /tmp/out
    echo "LAB tried $dev $? $(cat /tmp/out)"
done
stty -F $CONSOLE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
dmesg > /tmp/log
echo "LAB log $(( $(tr -cd '\\377' < /tmp/log | wc -c) + $(grep -c -F '\\xff' /tmp/log) ))"
""" % ON_CONSOLE),
    # The far end never reads: the UART stalls once the socket's buffer is full.
    "stuck line": ("socket", """
portprime-labprobe fill $LINE -- %s
""" % PRIME2),
    "held by flock": ("file", """
stty -F $LINE -g > /tmp/before
portprime-labprobe flock $LINE -- %s
stty -F $LINE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
""" % PRIME2),
    "held in exclusive mode": ("file", """
stty -F $LINE -g > /tmp/before
portprime-labprobe excl $LINE -- %s
stty -F $LINE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
""" % PRIME2),
    "modem lines in AL": ("file", """
PORTPRIME_COM1= PORTPRIME_COM2=$LINE portprime-labprobe status 1
echo "LAB lines $(grep '^1:' /proc/tty/driver/serial)"
"""),
}

# The Linux console's keys, typed on the PC keyboard (QEMU's sendkey names), and the BIOS codes the
# viewer must show, TERM=linux. The console's default keymap sends Ctrl with the cursor keys as the
# keys alone, Shift-F1 and Shift-F2 as F11 and F12 (its Shift adds ten), and switches consoles on
# Alt with F1-F12 and the arrows: those are left out.
CONSOLE_KEYS = [
    ("a", "1E 61"), ("shift-a", "1E 41"), ("1", "02 31"), ("spc", "39 20"), ("ret", "1C 0D"), ("tab", "0F 09"),
    ("backspace", "0E 08"), ("ctrl-h", "23 08"), ("ctrl-a", "1E 01"),
    ("up", "48 00"), ("down", "50 00"), ("left", "4B 00"), ("right", "4D 00"), ("home", "47 00"),
    ("end", "4F 00"), ("pgup", "49 00"), ("pgdn", "51 00"), ("insert", "52 00"), ("delete", "53 00"),
    *[("f%d" % (i + 1), "%02X 00" % code) for i, code in enumerate(
        [0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86])],
    ("shift-f1", "85 00"), ("shift-f3", "56 00"), ("shift-f10", "5D 00"),
    ("alt-x", "2D 00"), ("alt-1", "78 00"), ("alt-backspace", "0E 00"),
    ("esc", "01 1B"),
]

LINUX_CHECKS["keys on the Linux console"] = ("file", """
T=/dev/tty1
stty -F $T -g > /tmp/before
(setsid -c sh -c 'TERM=linux exec portprime-keys > /tmp/keys' < $T > $T 2>&1; : > /tmp/done) &
until stty -F $T -a | grep -q -- -icanon; do sleep 0.1; done
echo "LAB ready"
until [ -e /tmp/done ]; do sleep 0.1; done
stty -F $T -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
while read -r key; do echo "LAB key $key"; done < /tmp/keys
""", [k for k, _ in CONSOLE_KEYS])

# The DOS PC has a UART for each port of the table, as many as a PC's BIOS knows (four).
PC_UARTS = 4
UARTS = min(PC_UARTS, max(harness.PORTS) + 1)
DOS_CHECKS = {
    **{p["dos"]: dict(program=p["dos"], uarts=UARTS) for p in harness.PROGRAMS if p["port"] < PC_UARTS},
    "no serial ports": dict(program=harness.PROGRAMS[0]["dos"], uarts=0),
    # A block of 1 KiB: too small for the image and its stack, so the program ends with errorlevel 8.
    "a 1 KiB block": dict(program=harness.PROGRAMS[0]["dos"], uarts=UARTS, memory_kib=1),
    "KEYCODES.COM": dict(program="KEYCODES.COM", keys=("a", "ret", "up", "f1", "esc")),
}


class LabTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name in (*harness.MESSAGES, "portprime-labprobe"):
            if not os.path.exists(os.path.join(STATIC, name)):
                harness.skip_suite("no static %s in %s (PORTPRIME_LAB_PROGRAMS): build them with cmake --preset "
                                   "static && cmake --build --preset static" % (name, STATIC))
        cls.work = tempfile.mkdtemp(prefix="portprime-lab-")
        started = time.monotonic()
        try:
            fetched()
        except (OSError, subprocess.SubprocessError) as e:
            harness.skip_suite("the lab's kernel and busybox cannot be fetched (apt-get download): %s" % e)
        cls.setup_time = time.monotonic() - started

        def linux(item):
            name, (line, check, *keys) = item
            work = os.path.join(cls.work, re.sub(r"\W", "_", name))
            os.mkdir(work)
            return name, Guest(work, check, line, *keys).run()

        def dos(item):
            name, options = item
            work = os.path.join(cls.work, "dos_" + re.sub(r"\W", "_", name))
            os.mkdir(work)
            return name, Dos(work, **options).run()

        def bochs(item):
            name, options = item
            work = os.path.join(cls.work, "bochs_" + re.sub(r"\W", "_", name))
            os.mkdir(work)
            return name, BochsDos(work, **options).run()

        started = time.monotonic()
        # Every boot at once: each is one emulated CPU.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            cls.linux = dict(pool.map(linux, LINUX_CHECKS.items()))
            cls.dos = dict(pool.map(dos, DOS_CHECKS.items()))
            cls.bochs = dict(pool.map(bochs, DOS_CHECKS.items()))
        cls.run_time = time.monotonic() - started
        print("lab: set-up %.1f s, %d boots in %.1f s" % (cls.setup_time, len(LINUX_CHECKS) + 2 * len(DOS_CHECKS),
                                                         cls.run_time), file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def guest(self, name):
        g = self.linux[name]
        self.assertIn("end", g.results, "the guest did not finish (status %s):\n%s\n%s" % (
            g.returncode, g.console_bytes[-2000:].decode("latin-1"), g.stderr))
        return g

    def test_linux_guest(self):
        with self.subTest("primes the line"):
            g = self.guest("primes the line")
            self.assertEqual(g.results["status"], ["0"])
            self.assertEqual(g.line_bytes(), b"\xff", "exactly one 0xFF on the UART")
            self.assertEqual(g.results["out"], [MESSAGE[ON_LINE].decode()])
            stty = g.results["stty"][0].split()
            self.assertIn("9600", stty)
            for flag in ("cs8", "-parenb", "-cstopb", "-hupcl", "clocal", "-crtscts"):
                self.assertIn(flag, stty)

        with self.subTest("refuses the console"):
            g = self.guest("refuses the console")
            active, console = g.results["console"][0].split()
            self.assertEqual(active, console, "the first UART is the kernel's console")
            self.assertEqual(g.results["speed"], ["115200"])
            self.assertEqual(g.results["status"], ["0"])
            self.assertEqual(g.results["same"], ["yes"], "the console's settings changed")
            self.assertNotIn(b"\xff", g.console_bytes, "0xFF reached the console")

        with self.subTest("devices that are not lines"):
            g = self.guest("devices that are not lines")
            tried = [t.split(" ", 2) for t in g.results["tried"]]
            self.assertIn("/dev/console", [t[0] for t in tried])
            self.assertIn("/dev/kmsg", [t[0] for t in tried])
            self.assertIn("/dev/mem", [t[0] for t in tried])
            for dev, status, out in tried:
                self.assertEqual((dev, status, out), (dev, "0", MESSAGE[ON_CONSOLE].decode()))
            self.assertEqual(g.results["same"], ["yes"], "the console's settings changed")
            self.assertEqual(g.results["log"], ["0"], "the program wrote to the kernel's log")
            self.assertNotIn(b"\xff", g.console_bytes, "0xFF reached the console")

        with self.subTest("stuck line"):
            g = self.guest("stuck line")
            self.assertGreater(int(g.results["queued"][0]), 0, "the line was not stuck")
            self.assertEqual(g.results["status"], ["0"])
            self.assertLess(int(g.results["elapsed_ms"][0]), 10000, "the send's budget is about a second; close would wait 30 s")

        for name in ("held by flock", "held in exclusive mode"):
            with self.subTest(name):
                g = self.guest(name)
                self.assertEqual(g.results["status"], ["0"])
                self.assertEqual(g.results["same"], ["yes"])
                self.assertEqual(g.line_bytes(), b"")

        with self.subTest("modem lines in AL"):
            g = self.guest("modem lines in AL")
            ax = int(g.results["ax"][0], 16)
            lines = g.results["lines"][0].split()[-1].split("|")
            expected = sum(bit for name, bit in MODEM_BITS.items() if name in lines)
            self.assertEqual(ax & 0xFF, expected, "AL against the driver's own view: %s" % lines)
            self.assertEqual(ax & 0x8000, 0)

    def test_every_program_in_the_linux_guest(self):
        # The guest's first UART is the console (COM1's program refuses it), its second the line
        # (COM2's primes it): a program of another port has no UART of its own here.
        for program in harness.PROGRAMS:
            with self.subTest(program["name"]):
                if program["port"] > 1:
                    harness.uncovered(self, program["name"], "the Linux guest has UARTs for COM1 and COM2 alone")

    def test_linux_console_keys(self):
        # The virtual console's own sequences (F1 is ESC [ [ A), decoded by its terminfo entry.
        g = self.guest("keys on the Linux console")
        self.assertEqual(g.results.get("key"), [code for _, code in CONSOLE_KEYS])
        self.assertEqual(g.results["same"], ["yes"], "the console's mode as it was")

    def check_dos_boots(self, boots, line_set):
        """The DOS rows, the same on each BIOS: line_set(d, port) checks how the guest's UART model
        saw the line set for the byte; each boot's stderr says why one went wrong, where it has one."""
        for name, program, port in ((p["dos"], p["name"], p["port"]) for p in harness.PROGRAMS):
            with self.subTest(name):
                if port >= PC_UARTS:
                    harness.uncovered(self, name, "a PC's BIOS has no COM%d" % (port + 1))
                d = boots[name]
                self.assertEqual(d.exit_status, 0, getattr(d, "stderr", ""))
                self.assertEqual(d.output, MESSAGE[program])
                self.assertEqual(d.com_bytes(port), b"\xff")
                for other in range(UARTS):
                    if other != port:
                        self.assertEqual(d.com_bytes(other), b"")
                self.assertEqual(d.rows[0].rstrip(), MESSAGE[program].decode())
                self.assertEqual([r for r in d.rows[1:] if r.strip()], [], "the rest of the screen blank")
                self.assertEqual(d.cursor, (0, 29))
                line_set(d, port)

        with self.subTest("no serial ports"):
            d = boots["no serial ports"]
            self.assertEqual(d.exit_status, 0, getattr(d, "stderr", ""))
            self.assertEqual(d.output, MESSAGE[harness.PROGRAMS[0]["name"]])

        with self.subTest("a 1 KiB block"):
            d = boots["a 1 KiB block"]
            self.assertEqual(d.exit_status, 8, getattr(d, "stderr", ""))
            self.assertEqual([d.com_bytes(n) for n in range(UARTS)], [b""] * UARTS)
            if hasattr(d, "sends"):  # Bochs's log: not one byte handed to a UART either
                self.assertEqual([d.sends(n) for n in range(UARTS)], [[]] * UARTS)

        with self.subTest("KEYCODES.COM"):  # on Bochs typed on its term display, as a terminal sends them
            d = boots["KEYCODES.COM"]
            self.assertEqual(d.exit_status, 0, getattr(d, "stderr", ""))
            self.assertEqual(d.output, b"1E 61\r\n1C 0D\r\n48 00\r\n3B 00\r\n01 1B\r\n")

    def test_dos_guest(self):
        # SeaBIOS, with 9600 8N1 as QEMU's UART model last reports it.
        self.check_dos_boots(self.dos, lambda d, port: self.assertIn(
            "baudrate=9600 parity='N' data=8 stop=1", d.line_settings[-1]))

    def test_dos_guest_on_bochs(self):
        # Bochs's own BIOS beside SeaBIOS. Its UART keeps only the word length of each byte, and its
        # log has every register write: the one 0xFF must go at divisor 12 (9600) and LCR 03 (8N1),
        # so a program that sent before it set the line would be seen; no other UART is written.
        def line_set(d, port):
            self.assertEqual([d.sends(n) for n in range(UARTS)],
                             [[(0xFF, 12, 0x03)] if n == port else [] for n in range(UARTS)])
        self.check_dos_boots(self.bochs, line_set)


if __name__ == "__main__":
    harness.main(needs=("qemu-system-x86_64", "bochs", "apt-get", "dpkg-deb"))
