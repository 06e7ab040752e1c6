"""The Windows programs under wine: output, the bytes on each COM port, refused ports, the console, the keys.

Every wine process here, wineboot and wineserver included, runs confined
(tests/confine: each /dev/ttyS* covered by /dev/null), since wine maps COM1,
COM2, ... to the machine's /dev/ttyS* on every cold start. The prefix is the
test's own; its HKLM\\Software\\Wine\\Ports points COM1, COM2 and COM10 at
links in the test's folder, and each link at a pseudo-terminal the test has
just opened, never at any other.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import fcntl
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile

import budgets
import harness
import remote_cases

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine-run")
BUILD = os.environ.get("PORTPRIME_BUILD", "build-windows")
OBJDUMP = os.environ.get("PORTPRIME_OBJDUMP", "x86_64-w64-mingw32-objdump")  # the build's own
# Each program's own port, and COM10 for the names of two digits.
COM1_VARIABLE = harness.port_variable(0)
PORTS = tuple(sorted({"COM%d" % (p["port"] + 1) for p in harness.PROGRAMS} | {"COM10"}, key=lambda c: int(c[3:])))


def com_names():
    """The port name table (com_names.txt): (name, device or None), and the README's rule it follows."""
    rows, rule = [], []
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "com_names.txt")) as f:
        for line in f:
            if line.startswith("#   "):
                rule.append(line[4:].strip())
            elif line.startswith('"'):
                name, device = line[1:].split('"', 1)
                device = device.strip()
                rows.append((name, None if device == "-" else device))
    return rows, " ".join(rule)


COM_NAMES, COM_NAME_RULE = com_names()


def exe(name):
    return os.path.join(harness.BIN, name + ".exe")


def version_strings(image):
    """The StringFileInfo of a program's version resource: each String is its length, its value's
    length, its type, the key in UTF-16 and, 32-bit aligned, the value."""
    strings = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                "OriginalFilename", "ProductName", "ProductVersion"):
        at = image.find(key.encode("utf-16-le") + b"\0\0")
        if at < 6:
            continue
        start = at - 6
        value_at = start + (6 + 2 * len(key) + 2 + 3) // 4 * 4
        count = int.from_bytes(image[start + 2:start + 4], "little")  # in UTF-16 units, the NUL too
        strings[key] = image[value_at:value_at + 2 * count].decode("utf-16-le").rstrip("\0")
    return strings


def pe_arch(path):
    """x64 or x86, from the PE header's machine field."""
    with open(path, "rb") as f:
        image = f.read(4096)
    pe = int.from_bytes(image[0x3C:0x40], "little")
    return {0x8664: "x64", 0x14C: "x86"}[int.from_bytes(image[pe + 4:pe + 6], "little")]


class Wine:
    """The test prefix, set up once: ports in the registry, a warm wineserver."""

    def __init__(self, enter=list):
        self.enter = enter  # what every wine process is run through: a network namespace's entry
        self.dir = tempfile.mkdtemp(prefix="portprime-wine-")
        self.ports = os.path.join(self.dir, "ports")
        os.mkdir(self.ports)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(self.dir, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko installer
        self.env.pop("DISPLAY", None)
        self.wine(["wineboot", "-i"])
        # The registry takes effect at the next cold start, which a busy machine sometimes meets
        # before the registry is saved: then the ports keep the machine's mapping, and the cold
        # start is made again (each time confined, as every wine process here).
        for attempt in range(3):
            if attempt > 0:  # the prefix's own stale links go, for the cold start to make them anew
                for port in PORTS:
                    link = os.path.join(self.env["WINEPREFIX"], "dosdevices", port.lower())
                    if os.path.lexists(link):
                        os.unlink(link)
            for port in PORTS:
                self.wine(["wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", port, "/t", "REG_SZ",
                           "/d", self.link(port), "/f"])
            self.wine(["wineserver", "-k"], check=False)
            self.wine(["wineserver", "-w"], check=False)
            self.wine(["wineserver", "-p"])
            self.wine(["wine", "cmd", "/c", "exit"])  # brings up wine's services, streams on /dev/null
            wrong = self.wrongly_mapped()
            if not wrong:
                break
        if wrong:
            raise AssertionError("%s is mapped to %s, not to the test's own link" % wrong)

    def wrongly_mapped(self):
        """The first port whose device is not the test's own link, and its target; None if none."""
        devices = os.path.join(self.env["WINEPREFIX"], "dosdevices")
        for port in PORTS:
            target = os.readlink(os.path.join(devices, port.lower()))
            if target != self.link(port):
                return port, target
        return None

    def wine(self, argv, check=True):
        return subprocess.run(harness.confined(self.enter(argv)), env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=check)

    def link(self, port):
        return os.path.join(self.ports, port.lower())

    def point(self, port, target):
        """Points port's link at target (a pty the test just opened, or nothing)."""
        link = self.link(port)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(target, link)

    def close(self):
        self.wine(["wineserver", "-k"], check=False)
        shutil.rmtree(self.dir, True)


class WineTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("wine"):
            raise AssertionError("wine is not installed")
        cls.wine = Wine(cls.enter)

    @staticmethod
    def enter(argv):
        return list(argv)

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def setUp(self):
        self.lines = {}
        for port in PORTS:
            line = harness.Line()
            self.addCleanup(line.close)
            self.lines[port] = line
            self.wine.point(port, line.path)
        self.tmp = tempfile.mkdtemp(prefix="portprime-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def env(self, com1="COM1", com2="COM2", **extra):
        env = dict(self.wine.env, **{harness.port_variable(0): com1, harness.port_variable(1): com2})
        env.update(extra)
        return env

    def run_exe(self, name, env, args=(), timeout=harness.BOUND):
        started = time.monotonic()
        result = subprocess.run(self.wine.enter([WINE_RUN, exe(name)] + list(args)), env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout, start_new_session=True)
        return result, time.monotonic() - started


class PortsTest(WineTestCase):
    def test_each_program_primes_its_own_port(self):
        for name, port in ((p["name"], "COM%d" % (p["port"] + 1)) for p in harness.PROGRAMS):
            with self.subTest(name):
                self.setUp()
                for args, verbose in (((), None), (("COM2", "/X"), "1")):
                    env = self.env() if verbose is None else self.env(PORTPRIME_VERBOSE=verbose)
                    result, _ = self.run_exe(name, env, args)
                    self.assertEqual(result.returncode, 0)
                    self.assertEqual(result.stdout, harness.MESSAGES[name], "no line-end translation")
                    told = "%s: %s %s -> \\\\.\\%s: primed: 9600 baud, no parity, 1 stop bit, 8 data bits; " \
                           "the byte 0xFF left within 1 s\n" % (name, port, port, port)
                    self.assertEqual(result.stderr.decode(), told if verbose else "")
                    self.assertEqual(self.lines[port].received(), b"\xff")
                    for other in (p for p in PORTS if p != port):
                        self.assertEqual(self.lines[other].received(wait=0), b"")
                    attrs = self.lines[port].attrs()  # a pty shows speed and stop bits only
                    self.assertEqual((attrs[4], attrs[5]), (termios.B9600, termios.B9600))
                    self.assertFalse(attrs[2] & termios.CSTOPB)
                    for other in (p for p in PORTS if p != port):
                        self.assertEqual(self.lines[other].attrs(), self.lines[other].initial)

    def test_com10_by_every_spelling_the_table_gives(self):
        # The name table's rows for COM10, as Windows takes a device's plain name: with blanks
        # and dots, and one colon, after it.
        for name in (n for n, device in COM_NAMES if device == "\\\\.\\COM10"):
            with self.subTest(repr(name)):
                result, _ = self.run_exe(harness.FIRST, self.env(com1=name))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.lines["COM10"].received(), b"\xff")

    def test_ports_left_alone(self):
        victim = os.path.join(self.tmp, "file")
        with open(victim, "wb") as f:
            f.write(b"precious")

        def dangling():
            self.wine.point("COM1", os.path.join(self.tmp, "gone"))
            return "COM1"

        def stuck():
            termios.tcflow(self.lines["COM1"].slave, termios.TCOOFF)
            self.addCleanup(termios.tcflow, self.lines["COM1"].slave, termios.TCOON)
            return "COM1"

        # Each with the cause PORTPRIME_VERBOSE gives for it.
        cases = [
            ("empty: no port", lambda: "", r": left alone: %s is set but empty" % COM1_VARIABLE),
            ("a COM port wine has not mapped", lambda: "COM7", r" COM7 -> \\\\\.\\COM7: left alone: cannot open: .+"),
            ("a link that dangles", dangling, r" COM1 -> \\\\\.\\COM1: left alone: (cannot open|not a serial port): .+"),
            ("a file, by path", lambda: "Z:" + victim.replace("/", "\\"), r" Z:\S+: left alone: not a COM port name"),
            ("a device that is not a COM port", lambda: "NUL", r" NUL: left alone: not a COM port name"),
            ("a leading blank", lambda: " COM1", r"  COM1: left alone: not a COM port name"),
            ("two colons", lambda: "COM1::", r" COM1::: left alone: not a COM port name"),
            ("junk after the colon", lambda: "COM1: x", r" COM1: x: left alone: not a COM port name"),
            ("a colon after the \\\\.\\ form", lambda: "\\\\.\\COM1:", r" \S+: left alone: not a COM port name"),
            ("a line that never takes the byte", stuck,
             r" COM1 -> \S+: primed: 9600 baud, no parity, 1 stop bit, 8 data bits; the byte 0xFF did not leave within 1 s"),
            # Look-alikes of another port's name: no code page between them and the name.
            ("COM and a fullwidth two", lambda: "COM\uff12", r": left alone: %s is not a COM port name" % COM1_VARIABLE),
            ("COM in fullwidth letters", lambda: "\uff23\uff2f\uff2d2", r": left alone: %s is not a COM port name" % COM1_VARIABLE),
            ("COM and a subscript two", lambda: "COM\u2082", r": left alone: %s is not a COM port name" % COM1_VARIABLE),
        ]
        for what, make, cause in cases:
            with self.subTest(what):
                self.setUp()
                result, elapsed = self.run_exe(harness.FIRST, self.env(com1=make(), LANG="C.UTF-8",
                                                                      PORTPRIME_VERBOSE="1"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, harness.MESSAGES[harness.FIRST])
                self.assertRegex(result.stderr.decode(), r"\A%s: COM1%s\r?\n\Z" % (harness.FIRST, cause))
                self.assertLess(elapsed, 10, "a refused or stuck port must not hold the run up")
                for line in self.lines.values():
                    self.assertEqual(line.received(wait=0), b"")
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"precious")

    def test_port_another_program_holds(self):
        holder = subprocess.Popen([WINE_RUN, os.path.join(harness.TEST_BIN, "holdport.exe"), "COM1"],
                                  env=self.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: holder.poll() is None and holder.kill())
        answer = holder.stdout.readline().strip()
        if answer == b"shared":
            holder.stdin.close()
            holder.wait(harness.BOUND)
            self.skipTest("this wine does not keep a COM port to one program, as Windows does")
        self.assertEqual(answer, b"held")
        result, _ = self.run_exe(harness.FIRST, self.env(PORTPRIME_VERBOSE="1"))
        holder.stdin.close()
        holder.wait(harness.BOUND)
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stderr.decode(), r": left alone: in use by another program \(.+\)\n\Z")
        self.assertEqual(result.stdout, harness.MESSAGES[harness.FIRST])
        self.assertEqual(self.lines["COM1"].received(wait=0), b"", "the holder's port was primed")
        self.assertEqual(self.lines["COM1"].attrs(), self.lines["COM1"].initial)


class RemoteTest(WineTestCase):
    """rfc2217:// and socket:// through Winsock: wine, its wineserver (which makes the sockets),
    the servers and ser2net all in one network namespace of the test's own."""

    @classmethod
    def setUpClass(cls):
        cls.net = remote_cases.NetNamespace(remote_cases.ClassReporter)
        try:
            super().setUpClass()
        except BaseException:
            cls.net.close()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.net.close()

    @classmethod
    def enter(cls, argv):
        return cls.net.enter(argv)

    def run_url(self, url):
        result, elapsed = self.run_exe(harness.FIRST, self.env(com1=url, PORTPRIME_VERBOSE="1"))
        self.assertEqual(result.stdout, harness.MESSAGES[harness.FIRST])
        return result.returncode, result.stderr.decode().replace("\r\n", "\n"), elapsed

    def test_every_server_behaviour(self):
        remote_cases.every_server_behaviour(self, self.run_url, self.lines.values())

    def test_addresses_and_bad_urls(self):
        # IPv6 in brackets, and a name from Windows' own hosts file (the prefix's).
        hosts = os.path.join(self.wine.env["WINEPREFIX"], "drive_c", "windows", "system32", "drivers", "etc", "hosts")
        with open(hosts, "a") as f:
            f.write("\r\n127.0.0.1 portprime-test.example\r\n")
        for url, listen, device in [("rfc2217://[::1]:{port}", "::1", ""),
                                    ("rfc2217://portprime-test.example:{port}", "127.0.0.1", " -> 127.0.0.1:{port}")]:
            with self.subTest(url):
                out = os.path.join(self.tmp, "sent")
                server = self.net.server(self, "good", listen, out)
                url, device = url.format(port=server.port), device.format(port=server.port)
                status, told, _ = self.run_url(url)
                remote_cases.finish(server)
                self.assertEqual(told, "%s: COM1 %s%s: %s\n" % (harness.FIRST, url, device, remote_cases.PRIMED))
                self.assertEqual(remote_cases.sent_to(out),
                                 remote_cases.OFFERS + remote_cases.SETTINGS + b"\xff\xff" + remote_cases.QUERY)
        for url, why in remote_cases.BAD_URLS:
            with self.subTest(url):
                status, told, _ = self.run_url(url)
                self.assertEqual(status, 0)
                remote_cases.check_refused(self, told, url, why)
                for line in self.lines.values():
                    self.assertEqual(line.received(wait=0), b"")

    def test_ser2net(self):
        if not shutil.which("ser2net"):
            harness.uncovered(self, "remote ports", "ser2net is not installed")
        line = self.lines["COM10"]  # a pty no COM port of this run names
        remote_cases.away_from_9600(line)
        config = remote_cases.ser2net_config(os.path.join(self.tmp, "ser2net.yaml"), line.path)
        ser2net = self.net.ser2net(self, config, (7001, 7002))
        try:
            for url, told in [("rfc2217://127.0.0.1:7001", remote_cases.PRIMED),
                              ("socket://127.0.0.1:7002", remote_cases.RAW_PRIMED)]:
                with self.subTest(url):
                    proc = subprocess.Popen(self.wine.enter([WINE_RUN, exe(harness.FIRST)]),
                                            env=self.env(com1=url, PORTPRIME_VERBOSE="1"),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.PIPE, start_new_session=True)
                    got, attrs = remote_cases.watch_line(line, proc, bound=harness.BOUND)
                    with proc.stderr:
                        said = proc.stderr.read().decode().replace("\r\n", "\n")
                    self.assertEqual(said, "%s: COM1 %s: %s\n" % (harness.FIRST, url, told))
                    self.assertEqual(got, b"\xff")
                    if url.startswith("rfc2217"):
                        self.assertTrue(remote_cases.is_9600_8n1(attrs), "the byte came at 9600 8N1: %s" % attrs)
            # A busy port: ser2net tells a second client so, and closes.
            holder = self.net.client(7001)
            try:
                status, told, _ = self.run_url("rfc2217://127.0.0.1:7001")
            finally:
                remote_cases.end(holder)
            self.assertEqual(told, "%s: COM1 rfc2217://127.0.0.1:7001: %s\n" % (harness.FIRST, remote_cases.BUSY))
            self.assertEqual(line.received(wait=0.1), b"")
        finally:
            remote_cases.end(ser2net)


class StdoutTest(WineTestCase):
    """What wine cannot show: a console held in QuickEdit selection, which blocks a write on
    real Windows as this pipe does here."""

    def test_a_stdout_that_takes_nothing_does_not_hold_up_the_priming(self):
        # A pipe already full that nobody reads: the message cannot go, the port is primed.
        write_end = harness.full_pipe(self)
        self.addCleanup(os.close, write_end)
        result = subprocess.run([WINE_RUN, exe(harness.FIRST)], env=self.env(), stdin=subprocess.DEVNULL,
                                stdout=write_end, stderr=subprocess.PIPE, timeout=harness.BOUND,
                                start_new_session=True)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.lines["COM1"].received(), b"\xff")


class ConsoleTest(WineTestCase):
    """wine's console in a terminal (tmux): it draws what the console API does."""

    def in_tmux(self, command, **env):
        done = os.path.join(self.tmp, "done")
        script = ("i=0; while [ $i -lt 30 ]; do printf 'XXXXXXXXXX\\n'; i=$((i+1)); done; "
                  "%s; echo $? > %s; sleep 60" % (command, shlex.quote(done)))
        tmux = harness.Tmux("sh -c " + shlex.quote(script), dict(self.env(), **env), 80, 25)
        self.addCleanup(tmux.close)
        return tmux, done

    def test_console_is_cleared_with_the_message_top_left(self):
        command = " ".join(shlex.quote(a) for a in [WINE_RUN, exe(harness.FIRST)])
        tmux, done = self.in_tmux(command)
        harness.wait_for(lambda: os.path.exists(done) and os.path.getsize(done) > 0, "the program to end", 60)
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0")
        message = harness.MESSAGES[harness.FIRST].decode()
        harness.wait_for(lambda: tmux.screen()[0].startswith(message), "the pane to show the run", 5)
        screen = tmux.screen()
        self.assertEqual(screen[0].rstrip(), message)
        self.assertFalse([row for row in screen[1:] if "X" in row], "the rest cleared")
        self.assertEqual(self.lines["COM1"].received(), b"\xff")

    # What wine's console cannot hand over as a PC would: Home and End from
    # tmux (ESC[1~, ESC[4~) come as key 0. Not in the table either: Esc,
    # which wine gives with character 0 (so Esc does not end the viewer
    # here), and Ctrl-C, which wine turns into a signal even with processed
    # input off.
    WINE_CANNOT = {"Home", "End"}

    def test_keys_give_their_bios_codes(self):
        keys = [k for k in harness.TMUX_KEYS if k[0] not in self.WINE_CANNOT]
        out = os.path.join(self.tmp, "out")
        command = "%s > %s" % (" ".join(shlex.quote(a) for a in [WINE_RUN, exe("portprime-keys")]), shlex.quote(out))
        tmux, done = self.in_tmux(command, LANG="C.UTF-8")

        def lines():
            with open(out, "rb") as f:
                return f.read().decode().split("\r\n")[:-1] if os.path.exists(out) else []

        harness.wait_for(lambda: os.path.exists(out), "portprime-keys to start", 60)
        # wine's console comes up a moment after the process: type a first key
        # until it shows, waiting long enough that no copy is still on its way.
        for _ in range(5):
            tmux.tmux("send-keys", "-t", "0", "a")
            try:
                harness.wait_for(lambda: len(lines()) > 0, "the console to read keys", 10)
                break
            except AssertionError:
                continue
        self.assertEqual(lines(), ["1E 61"])
        got = []
        for key, code in keys:
            count = len(lines())
            tmux.tmux("send-keys", "-t", "0", *key.split(" ", 1))
            harness.wait_for(lambda: len(lines()) > count, "the line for " + key)
            got.append((key, lines()[count], code))
        tmux.tmux("send-keys", "-t", "0", "Escape")
        for key, line, code in got:
            with self.subTest(key=key):
                self.assertEqual(line, code)


# dwControlKeyState bits, and the virtual keys the table names.
RIGHT_ALT, LEFT_ALT, LEFT_CTRL, SHIFT, NUMLOCK, ENHANCED = 0x01, 0x02, 0x08, 0x10, 0x20, 0x100
VK_MENU, VK_ESCAPE, VK_NUMPAD0 = 0x12, 0x1B, 0x60


def key(vk, scan, ch=0, state=0, repeat=1):
    """A key pressed and let go, as Windows reports the two events."""
    return ["1:%x:%x:%x:%x:%x" % (vk, scan, ch, state, repeat), "0:%x:%x:%x:%x" % (vk, scan, ch, state)]


def alt_numpad(digits, numlock, composed, repeats=None):
    """Alt held while numpad keys are typed (each with its repeat count): Windows hands over the
    character at the Alt key-up."""
    events = ["1:%x:38:0:%x" % (VK_MENU, LEFT_ALT)]
    by_digit = {"0": (0x2D, 0x52), "1": (0x23, 0x4F), "2": (0x28, 0x50), "3": (0x22, 0x51), "5": (0x0C, 0x4C),
                "6": (0x27, 0x4D), "8": (0x26, 0x48)}
    for d, repeat in zip(digits, repeats or [1] * len(digits)):
        vk, scan = (VK_NUMPAD0 + int(d), by_digit[d][1]) if numlock else by_digit[d]
        events += key(vk, scan, 0, LEFT_ALT | (NUMLOCK if numlock else 0), repeat)
    return events + ["0:%x:38:%x:%x" % (VK_MENU, ord(composed), NUMLOCK if numlock else 0)]


def hex_entry(keys, composed):
    """Windows' hex entry (EnableHexNumpad): Alt held, numpad +, then hex digits; the character at
    the Alt key-up."""
    events = ["1:%x:38:0:%x" % (VK_MENU, LEFT_ALT)] + key(0x6B, 0x4E, ord("+"), LEFT_ALT | NUMLOCK)
    for vk, scan, ch in keys:
        events += key(vk, scan, ch, LEFT_ALT)
    return events + ["0:%x:38:%x:%x" % (VK_MENU, ord(composed), NUMLOCK)]


ESC = key(VK_ESCAPE, 0x01, 0x1B)

# What a key's events look like on Windows, and the lines the viewer prints for them, as a
# PC BIOS gives them.
KEY_EVENTS = [
    ("a letter", key(0x41, 0x1E, 0x61), ["1E 61"]),
    ("Ctrl+[", key(0xDB, 0x1A, 0x1B, LEFT_CTRL), ["1A 1B"]),
    ("Ctrl+Enter", key(0x0D, 0x1C, 0x0A, LEFT_CTRL), ["1C 0A"]),
    ("Ctrl+Backspace", key(0x08, 0x0E, 0x7F, LEFT_CTRL), ["0E 7F"]),
    ("Ctrl+I", key(0x49, 0x17, 0x09, LEFT_CTRL), ["17 09"]),
    ("Ctrl+M", key(0x4D, 0x32, 0x0D, LEFT_CTRL), ["32 0D"]),
    ("Ctrl+H", key(0x48, 0x23, 0x08, LEFT_CTRL), ["23 08"]),
    ("Ctrl+2", key(0x32, 0x03, 0x00, LEFT_CTRL), ["03 00"]),
    ("numpad 8 with Num Lock", key(0x68, 0x48, 0x38, NUMLOCK), ["48 38"]),
    ("numpad +", key(0x6B, 0x4E, 0x2B, NUMLOCK), ["4E 2B"]),
    ("numpad *", key(0x6A, 0x37, 0x2A, NUMLOCK), ["37 2A"]),
    ("numpad -", key(0x6D, 0x4A, 0x2D, NUMLOCK), ["4A 2D"]),
    ("numpad 8 without Num Lock", key(0x26, 0x48), ["48 00"]),
    ("grey Up", key(0x26, 0x48, 0, ENHANCED), ["48 00"]),
    ("Alt+grey Up", key(0x26, 0x48, 0, LEFT_ALT | ENHANCED), ["98 00"]),
    ("the A key of AZERTY (scan 10h)", key(0x41, 0x10, 0x61), ["10 61"]),
    ("German AltGr+Q", key(0x51, 0x10, 0x40, RIGHT_ALT | LEFT_CTRL), ["10 40"]),
    ("German AltGr+7", key(0x37, 0x08, 0x7B, RIGHT_ALT | LEFT_CTRL), ["08 7B"]),
    ("German Ctrl+left Alt+Q, which Windows takes for AltGr", key(0x51, 0x10, 0x40, LEFT_ALT | LEFT_CTRL),
     ["10 40"]),
    ("Ctrl+Alt+A, no character", key(0x41, 0x1E, 0, LEFT_ALT | LEFT_CTRL), ["1E 00"]),
    ("Alt+A", key(0x41, 0x1E, 0x61, LEFT_ALT), ["1E 00"]),
    ("Alt+1", key(0x31, 0x02, 0x31, LEFT_ALT), ["78 00"]),
    ("Shift+Tab", key(0x09, 0x0F, 0x09, SHIFT), ["0F 00"]),
    ("Ctrl+F5", key(0x74, 0x3F, 0, LEFT_CTRL), ["62 00"]),
    ("Alt+numpad 0 6 5, Num Lock on", alt_numpad("065", True, "A"), ["00 41"]),
    ("Alt+numpad 0 6 5, Num Lock off", alt_numpad("065", False, "A"), ["00 41"]),
    # A leading 0 makes Windows compose from the ANSI code page; the BIOS adds the digits up.
    ("Alt+numpad 0 2 3 3", alt_numpad("0233", True, "\u00e9"), ["00 E9"]),
    ("Alt+numpad 0 1 2 8", alt_numpad("0128", False, "\u20ac"), ["00 80"]),
    ("Alt+numpad 3 2 1: modulo 256", alt_numpad("321", True, "A"), ["00 41"]),
    ("Alt+numpad 2 5 6: code 0, no key", alt_numpad("256", True, "\0"), []),
    # A digit held down adds itself once a repeat, as on a PC: 6 6 5 is 665, 99h modulo 256.
    ("Alt+numpad 6 repeated twice, then 5", alt_numpad("65", True, "A", [2, 1]), ["00 99"]),
    ("Alt+numpad 1 repeated three times, Num Lock off", alt_numpad("1", False, "o", [3]), ["00 6F"]),
    # The BIOS sees the keys with Alt, and nothing of what Windows makes of them at the release.
    ("hex entry: Alt, numpad +, E, A", hex_entry([(0x45, 0x12, ord("e")), (0x41, 0x1E, ord("a"))], "\u00ea"),
     ["4E 00", "12 00", "1E 00"]),
    ("a pasted character with no key", ["0:%x:0:e9:0" % VK_MENU], ["00 82"]),
    ("a key held down: repeat count 3", key(0x41, 0x1E, 0x61, 0, 3), ["1E 61"] * 3),
    ("a character code page 437 lacks (euro)", key(0x45, 0x12, 0x20AC, RIGHT_ALT | LEFT_CTRL), []),
    ("a surrogate pair", ["1:0:0:d83d:0", "1:0:0:de00:0"], []),
    ("a media key", key(0xAF, 0x30, 0, ENHANCED), []),
]


class KeyEventTest(WineTestCase):
    """Key events written into the console by the tests' injector, shaped as Windows sends them.
    What this cannot show: a real keyboard layout's own events (a German layout's Ctrl+Alt+Q,
    Windows' composing of Alt+numpad codes); the events are written as Windows documents them."""

    def inject(self, events, *options):
        master, slave = os.openpty()  # wine makes a console of a terminal on stdin
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        program = "Z:" + exe("portprime-keys").replace("/", "\\")
        result = subprocess.run([WINE_RUN, os.path.join(harness.TEST_BIN, "injectkeys.exe"), *options, program,
                                 *events], env=self.env(), stdin=slave, capture_output=True,
                                timeout=harness.BOUND, start_new_session=True)
        report = result.stderr.decode(errors="replace").splitlines()
        modes = [line.split()[1:] for line in report if line.startswith("MODE ")]
        self.left = next((int(line.split()[1]) for line in report if line.startswith("LEFT ")), None)
        return result.returncode, result.stdout.decode(errors="replace").split("\r\n")[:-1], modes

    def test_key_events_give_the_bios_codes(self):
        for what, events, lines in KEY_EVENTS:
            with self.subTest(what):
                status, got, _ = self.inject(events + ESC)
                self.assertEqual(status, 0)
                self.assertEqual(got, lines + ["01 1B"])

    def test_a_burst_comes_in_order_and_leaves_what_follows_the_esc(self):
        # More records than one read takes, a repeat count among them.
        burst = key(0x41, 0x1E, 0x61) * 150 + key(0x42, 0x30, 0x62, 0, 5) + key(0x43, 0x2E, 0x63) * 150
        status, got, _ = self.inject(burst + ESC + key(0x41, 0x1E, 0x61))
        self.assertEqual(status, 0)
        self.assertEqual(got, ["1E 61"] * 150 + ["30 62"] * 5 + ["2E 63"] * 150 + ["01 1B"])
        # The Esc's key-up and the key typed after it stay for the next program to read.
        self.assertEqual(self.left, 3)

    def test_a_slow_stdout_gets_every_line_whole_and_in_order(self):
        # The viewer is there for the user: a stdout that takes its time (a full pipe, read late)
        # loses no line and cuts none, where the primers' message is bounded.
        letters = [(0x41 + i, scan, 0x61 + i) for i, scan in enumerate(
            [0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19,
             0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C])]
        keys = letters + [(0x31 + i, 0x02 + i, 0x31 + i) for i in range(4)]
        master, slave = os.openpty()  # wine makes a console of a terminal on stdin
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        r, w = os.pipe()
        self.addCleanup(os.close, r)
        fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: a page, the least a pipe holds
        os.set_blocking(w, False)
        filler = 0
        try:
            while True:
                filler += os.write(w, b"x" * 4096)
        except BlockingIOError:
            pass
        os.set_blocking(w, True)
        program = "Z:" + exe("portprime-keys").replace("/", "\\")
        events = [e for vk, scan, ch in keys for e in key(vk, scan, ch)] + ESC
        injector = subprocess.Popen([WINE_RUN, os.path.join(harness.TEST_BIN, "injectkeys.exe"), program, *events],
                                    env=self.env(), stdin=slave, stdout=w, stderr=subprocess.PIPE,
                                    start_new_session=True)
        self.addCleanup(injector.stderr.close)
        os.close(w)
        self.addCleanup(lambda: injector.poll() is None and injector.kill())

        harness.wait_for(lambda: injector.stderr.readline().strip() == b"WRITTEN", "the keys to be in the console", 60)
        time.sleep(1)  # well past the 0.2 s a primer's message gets: the lines must wait, not go
        out = b""
        while True:
            chunk = os.read(r, 4096)
            if not chunk:
                break
            out += chunk
        self.assertEqual(injector.wait(harness.BOUND), 0)
        self.assertEqual(out[:filler], b"x" * filler)
        self.assertEqual(out[filler:].decode().split("\r\n"),
                         ["%02X %02X" % (scan, ch) for _, scan, ch in keys] + ["01 1B", ""])

    def test_esc_without_its_character_ends_the_viewer(self):
        status, got, _ = self.inject(key(VK_ESCAPE, 0x01, 0) + key(0x41, 0x1E, 0x61))
        self.assertEqual((status, got), (0, ["01 1B"]))

    def test_the_console_as_found(self):
        # Virtual-terminal input on, as a terminal may leave it: off while keys are read, and
        # the mode found put back, at the end and when Ctrl-Break ends the program.
        found = 0x1F7 | 0x200  # the default modes, with ENABLE_VIRTUAL_TERMINAL_INPUT
        for how, options, events in (("at the end", (), ESC), ("on Ctrl-Break", ("--break",), [])):
            with self.subTest(how):
                status, _, modes = self.inject(events, "--mode", "%x" % found, *options)
                if options and (status == 96 or not modes):
                    self.skipTest("this wine does not end a console program on Ctrl-Break (status %d)" % status)
                # injectkeys ends with 90-96 where it gave up (see injectkeys.cpp).
                self.assertEqual(len(modes), 1, "injectkeys ended with status %d and no MODE line" % status)
                before, during, after = (int(m, 16) for m in modes[0])
                if before != found:
                    self.skipTest("this wine's console does not take virtual-terminal input")
                self.assertEqual(after, before, "the console input mode was not put back")
                self.assertFalse(during & 0x200, "virtual-terminal input on while keys are read")


class WhatWineCannotShowTest(unittest.TestCase):
    """What Windows does that wine does not, so that no test here can see it; each is said in
    the run's output rather than passed over in silence."""

    def test_a_com_port_kept_to_one_program(self):
        self.skipTest("wine opens a COM port another program holds (six primers at once all prime), where "
                      "Windows refuses it with access denied: see PortsTest.test_port_another_program_holds")

    def test_ctrl_break(self):
        self.skipTest("wine may not end a console program on Ctrl-Break: KeyEventTest.test_the_console_as_found "
                      "runs it where it does")

    def test_a_real_consoles_repeat_merging(self):
        self.skipTest("wine's console queues each repeat of a held key as a record of its own, where Windows' "
                      "raises the last record's repeat count: the held_key_repeats_once_each test (keyboard_model) "
                      "runs the viewer's keyboard over a console that merges them")

    def test_quickedit(self):
        self.skipTest("wine's console has no QuickEdit selection, which holds up a write on Windows: "
                      "StdoutTest holds one up with a full pipe instead")


class PackageTest(unittest.TestCase):
    def test_each_program_links_only_what_it_calls(self):
        # From the import tables: the primers no console input, the key viewer no serial port;
        # and no debug sections in the release build.
        def linked(name):
            dump = subprocess.run([OBJDUMP, "-p", "-h", exe(name)], capture_output=True,
                                  text=True, check=True, timeout=60).stdout
            imports = {m.group(1) for m in re.finditer(r"^\t[0-9a-f]+\t +\d+  (\w+)$", dump, re.M)}
            sections = set(re.findall(r"^ +\d+ (\.\w+)", dump, re.M))
            return imports, sections

        for name, needs, never in [(n, "SetCommState", "ReadConsoleInputW") for n in harness.MESSAGES] + [
                ("portprime-keys", "ReadConsoleInputW", "SetCommState")]:
            with self.subTest(name):
                imports, sections = linked(name)
                self.assertIn(needs, imports)
                self.assertNotIn(never, imports)
                self.assertEqual(sorted(s for s in sections if s.startswith(".debug")), [], "not stripped")

    def test_each_program_fits_its_size_budget_and_the_readme_gives_its_size(self):
        # Built without exceptions throughout, each program is a few pages; the C++ exception
        # runtime, pulled in by one object built with them, made them four times that.
        arch = pe_arch(exe(harness.FIRST))
        limit = budgets.budget("size", "windows-" + arch, "*")
        sizes = {}
        for name in list(harness.MESSAGES) + ["portprime-keys"]:
            with self.subTest(name):
                sizes[name] = os.path.getsize(exe(name))
                self.assertLessEqual(sizes[name], limit, "tests/budgets.txt")
        # The README's figures, in KB as it rounds them: the primers (one size), then the key viewer.
        kb = {name: "%d KB" % int(size / 1024 + 0.5) for name, size in sizes.items()}
        primers = {kb[name] for name in harness.MESSAGES}
        self.assertEqual(len(primers), 1, "the primers are one size: %s" % kb)
        names = ["`%s.exe`" % n for n in harness.MESSAGES]
        listed = names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]
        primer = primers.pop()
        said = {"x64": "%s are %s, `portprime-keys.exe` %s" % (listed, primer, kb["portprime-keys"]),
                "x86": "(%s and %s for 32-bit Windows)" % (primer, kb["portprime-keys"])}
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = " ".join(f.read().split())
        for text in (said[arch], "the suite holds each under %d KiB" % (limit // 1024)):
            self.assertTrue(text in readme, "the README does not say: " + text)

    def test_each_program_carries_its_version_resource(self):
        version = os.environ.get("PORTPRIME_VERSION", "")
        for p in harness.PROGRAMS + [{"name": "portprime-keys"}]:
            with self.subTest(p["name"]):
                with open(exe(p["name"]), "rb") as f:
                    strings = version_strings(f.read())
                self.assertEqual({k: strings.get(k) for k in ("ProductName", "ProductVersion", "FileVersion",
                                                              "OriginalFilename")},
                                 {"ProductName": "portprime", "ProductVersion": version, "FileVersion": version,
                                  "OriginalFilename": p["name"] + ".exe"})
                self.assertIn("MIT License", strings.get("LegalCopyright", ""))
                if "port" in p:  # what it does, from its row
                    self.assertIn("COM%d" % (p["port"] + 1), strings.get("FileDescription", ""))
                else:
                    self.assertIn("keys", strings.get("FileDescription", ""))

    def test_the_readme_states_the_name_tables_rule(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = " ".join(f.read().split())
        self.assertIn(COM_NAME_RULE, readme)

    def test_windows_zip(self):
        where = tempfile.mkdtemp(prefix="portprime-zip-")
        self.addCleanup(shutil.rmtree, where, True)
        subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", where], check=True,
                       capture_output=True, timeout=300)
        zips = [os.path.join(where, f) for f in os.listdir(where) if f.endswith(".zip")]
        self.assertEqual(len(zips), 1)
        with zipfile.ZipFile(zips[0]) as z:
            programs = ["portprime-keys.exe"] + [n + ".exe" for n in harness.MESSAGES]
            self.assertEqual(sorted(z.namelist()), sorted(["README.TXT", "LICENSE.TXT", "SHA256SUMS"] + programs))
            files = {name: z.read(name) for name in z.namelist()}
        readme = files["README.TXT"]
        for name in ("README.TXT", "LICENSE.TXT"):
            self.assertNotIn(b"\n", files[name].replace(b"\r\n", b""), "CR LF line ends only: " + name)
        self.assertIn(b"Permission is hereby granted", files["LICENSE.TXT"])
        # Every other file, by its SHA-256, as sha256sum -c reads them.
        sums = [line.split("  ", 1) for line in files["SHA256SUMS"].decode().splitlines()]
        self.assertEqual(sorted(name for _, name in sums), sorted(n for n in files if n != "SHA256SUMS"))
        for digest, name in sums:
            self.assertEqual(digest, hashlib.sha256(files[name]).hexdigest(), name)
        for p in harness.PROGRAMS:  # each program of the table, by its name and its port
            self.assertIn(("%s.exe  primes COM%d" % (p["name"], p["port"] + 1)).encode(), readme)


if __name__ == "__main__":
    harness.main(needs=("wine", "tmux", OBJDUMP))
