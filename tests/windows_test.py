"""The Windows programs under wine: output, the bytes on each COM port, refused ports, the console, the keys.

Every wine process here, wineboot and wineserver included, runs confined
(tests/confine: each /dev/ttyS* covered by /dev/null), since wine maps COM1,
COM2, ... to the machine's /dev/ttyS* on every cold start. The prefix is the
test's own; its HKLM\\Software\\Wine\\Ports points COM1, COM2 and COM10 at
links in the test's folder, and each link at a pseudo-terminal the test has
just opened, never at any other.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile

import harness
import keys_test

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows", "wine-run")
BUILD = os.environ.get("PORTPRIME_BUILD", "build-windows")
PORTS = ("COM1", "COM2", "COM10")


def exe(name):
    return os.path.join(harness.BIN, name + ".exe")


class Wine:
    """The test prefix, set up once: ports in the registry, a warm wineserver."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="portprime-wine-")
        self.ports = os.path.join(self.dir, "ports")
        os.mkdir(self.ports)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(self.dir, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko installer
        self.env.pop("DISPLAY", None)
        self.wine(["wineboot", "-i"])
        for port in PORTS:
            self.wine(["wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", port, "/t", "REG_SZ",
                       "/d", self.link(port), "/f"])
        # The registry takes effect at the next cold start.
        self.wine(["wineserver", "-k"], check=False)
        self.wine(["wineserver", "-w"], check=False)
        self.wine(["wineserver", "-p"])
        self.wine(["wine", "cmd", "/c", "exit"])  # brings up wine's services, streams on /dev/null
        devices = os.path.join(self.env["WINEPREFIX"], "dosdevices")
        for port in PORTS:
            target = os.readlink(os.path.join(devices, port.lower()))
            if target != self.link(port):
                raise AssertionError("%s is mapped to %s, not to the test's own link" % (port, target))

    def wine(self, argv, check=True):
        return subprocess.run(harness.confined(argv), env=self.env, stdin=subprocess.DEVNULL,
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
        cls.wine = Wine()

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
        env = dict(self.wine.env, PORTPRIME_COM1=com1, PORTPRIME_COM2=com2)
        env.update(extra)
        return env

    def run_exe(self, name, env, args=(), timeout=harness.BOUND):
        started = time.monotonic()
        result = subprocess.run([WINE_RUN, exe(name)] + list(args), env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout, start_new_session=True)
        return result, time.monotonic() - started


class PortsTest(WineTestCase):
    def test_each_program_primes_its_own_port(self):
        for name, port, other in (("portprime1", "COM1", "COM2"), ("portprime2", "COM2", "COM1")):
            with self.subTest(name):
                self.setUp()
                for args in ((), ("COM2", "/X")):
                    result, _ = self.run_exe(name, self.env(), args)
                    self.assertEqual(result.returncode, 0)
                    self.assertEqual(result.stdout, harness.MESSAGES[name], "no line-end translation")
                    self.assertEqual(self.lines[port].received(), b"\xff")
                    self.assertEqual(self.lines[other].received(wait=0), b"")
                    attrs = self.lines[port].attrs()  # a pty shows speed and stop bits only
                    self.assertEqual((attrs[4], attrs[5]), (termios.B9600, termios.B9600))
                    self.assertFalse(attrs[2] & termios.CSTOPB)
                    self.assertEqual(self.lines[other].attrs(), self.lines[other].initial)

    def test_com10_by_name(self):
        for name in ("COM10", "\\\\.\\COM10", "com10"):
            with self.subTest(name):
                result, _ = self.run_exe("portprime1", self.env(com1=name))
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

        cases = [
            ("empty: no port", lambda: ""),
            ("a COM port wine has not mapped", lambda: "COM7"),
            ("a link that dangles", dangling),
            ("a file, by path", lambda: "Z:" + victim.replace("/", "\\")),
            ("a device that is not a COM port", lambda: "NUL"),
            ("a line that never takes the byte", stuck),
        ]
        for what, make in cases:
            with self.subTest(what):
                self.setUp()
                result, elapsed = self.run_exe("portprime1", self.env(com1=make()))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, harness.MESSAGES["portprime1"])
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
        result, _ = self.run_exe("portprime1", self.env())
        holder.stdin.close()
        holder.wait(harness.BOUND)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, harness.MESSAGES["portprime1"])
        self.assertEqual(self.lines["COM1"].received(wait=0), b"", "the holder's port was primed")
        self.assertEqual(self.lines["COM1"].attrs(), self.lines["COM1"].initial)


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
        command = " ".join(shlex.quote(a) for a in [WINE_RUN, exe("portprime1")])
        tmux, done = self.in_tmux(command)
        harness.wait_for(lambda: os.path.exists(done) and os.path.getsize(done) > 0, "the program to end", 60)
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0")
        message = harness.MESSAGES["portprime1"].decode()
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
        keys = [k for k in keys_test.KEYS if k[0] not in self.WINE_CANNOT]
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


class PackageTest(unittest.TestCase):
    def test_windows_zip(self):
        where = tempfile.mkdtemp(prefix="portprime-zip-")
        self.addCleanup(shutil.rmtree, where, True)
        subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", where], check=True,
                       capture_output=True, timeout=300)
        zips = [os.path.join(where, f) for f in os.listdir(where) if f.endswith(".zip")]
        self.assertEqual(len(zips), 1)
        with zipfile.ZipFile(zips[0]) as z:
            self.assertEqual(sorted(z.namelist()),
                             ["README.TXT", "portprime-keys.exe", "portprime1.exe", "portprime2.exe"])
            readme = z.read("README.TXT")
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""), "CR LF line ends only")


if __name__ == "__main__":
    harness.main()
