"""Every program of the table end to end on pseudo-terminals: what reaches each line, and what they refuse to touch."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import fcntl
import os
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

import harness



class PrimingTest(harness.LineTestCase):
    def test_each_program_primes_its_own_line_only(self):
        for program in harness.PROGRAMS:
            name = program["name"]
            with self.subTest(name=name):
                self.setUp()  # fresh lines for each program
                own = self.lines[program["port"]]
                others = [line for port, line in enumerate(self.lines) if port != program["port"]]
                for args in ((), ("COM2", "--verbose")):  # arguments change nothing
                    status, output = self.run_to_file(name, self.env(), args)
                    self.assertEqual(status, 0)
                    self.assertEqual(output, harness.MESSAGES[name])
                    self.assertEqual(own.received(), b"\xff", "one 0xFF per run")
                    attrs = own.attrs()
                    self.assertEqual(attrs[4], termios.B9600)
                    self.assertEqual(attrs[5], termios.B9600)
                    self.assertFalse(attrs[2] & termios.CSTOPB, "one stop bit")
                    self.assertFalse(attrs[2] & termios.HUPCL, "last close keeps DTR up")
                    self.assertTrue(attrs[2] & termios.CLOCAL)
                    self.assertFalse(attrs[3] & (termios.ICANON | termios.ECHO))
                    for other in others:
                        self.assertEqual(other.received(wait=0), b"")
                        self.assertEqual(other.attrs(), other.initial)

    def test_stuck_line_ends_within_the_bound(self):
        # Output suspended as by flow control: the byte can never leave. The
        # send gives up after about a second, and exit must not wait on it.
        termios.tcflow(self.com1.slave, termios.TCOOFF)
        self.addCleanup(termios.tcflow, self.com1.slave, termios.TCOON)
        started = time.monotonic()
        status, output = self.run_to_file(harness.FIRST, self.env())
        elapsed = time.monotonic() - started
        print("stuck line: %.2f s" % elapsed, file=sys.stderr)
        self.assertLess(elapsed, 10, "a stuck line held the run up (close would wait 30 s)")
        self.assertEqual(status, 0)
        self.assertEqual(output, harness.MESSAGES[harness.FIRST])
        self.assertEqual(self.com1.attrs()[4], termios.B9600, "the settings were still applied")


class RefusalTest(harness.LineTestCase):
    """Port-table entries that are no serial line: nothing written, same run."""

    def check_untouched(self, com1, after=None, **run_kwargs):
        env = self.env(com1=com1)
        if run_kwargs:
            result = harness.run(harness.run_program(harness.FIRST), env, **run_kwargs)
            status = result.returncode
        else:
            status, output = self.run_to_file(harness.FIRST, env)
            self.assertEqual(output, harness.MESSAGES[harness.FIRST])
        self.assertEqual(status, 0)
        self.assertEqual(self.com2.received(wait=0), b"")
        if after:
            after()

    def test_entries_that_are_not_serial_lines(self):
        regular = os.path.join(self.tmp, "file")
        content = bytes(range(256)) * 4
        with open(regular, "wb") as f:
            f.write(content)
        directory = os.path.join(self.tmp, "dir")
        os.mkdir(directory)
        link = os.path.join(self.tmp, "link")
        os.symlink(regular, link)

        def file_intact():
            with open(regular, "rb") as f:
                self.assertEqual(f.read(), content)

        cases = [
            ("regular file", regular, file_intact),
            ("symlink to a regular file", link, file_intact),
            ("directory", directory, None),
            ("/dev/null", "/dev/null", None),
            ("missing path", os.path.join(self.tmp, "absent"), None),
            ("empty value", "", None),
        ]
        for what, path, after in cases:
            with self.subTest(what):
                self.check_untouched(path, after)

    def test_fifo_is_never_opened(self):
        fifo = os.path.join(self.tmp, "fifo")
        writer = harness.blocked_writer(self, fifo)
        self.check_untouched(fifo)
        self.assertEqual(self.com1.received(wait=0), b"")
        self.assertEqual(self.com1.attrs(), self.com1.initial)
        harness.assert_still_blocked(self, writer)

    def test_path_swapped_between_a_line_and_a_fifo(self):
        # Whatever the path names when it is looked at, what is opened is that.
        fifo = os.path.join(self.tmp, "fifo")
        writer = harness.blocked_writer(self, fifo)
        link = os.path.join(self.tmp, "port")
        os.symlink(self.com1.path, link)
        stop = []

        def flip():
            i = 0
            while not stop:
                os.symlink((self.com1.path, fifo)[i % 2], link + ".new")
                os.replace(link + ".new", link)
                i += 1

        flipper = threading.Thread(target=flip)
        flipper.start()
        try:
            for _ in range(40):
                result = harness.run(harness.run_program(harness.FIRST), self.env(com1=link))
                self.assertEqual(result.returncode, 0)
        finally:
            stop.append(True)
            flipper.join()
        harness.assert_still_blocked(self, writer)

    def test_devices_that_are_not_lines_are_never_opened(self):
        # Decided from the device number alone: opening some devices acts on
        # its own (a watchdog arms, a tape rewinds, ptmx makes a new pty).
        # What may be seen: the O_PATH look, and the clear's try at /dev/tty. The console,
        # the virtual consoles, kmsg and mem are the lab's rows: here they are this machine's.
        self.assertTrue(shutil.which("strace"), "strace is not installed")
        for path in ("/dev/zero", "/dev/full", "/dev/urandom", "/dev/tty", "/dev/ptmx", "/dev/pts/ptmx",
                     "/dev/null"):
            if not os.path.exists(path):
                continue
            with self.subTest(path):
                log = os.path.join(self.tmp, "strace")
                # LeakSanitizer cannot work under ptrace: the sanitizer build would fail its exit.
                result = harness.run(["strace", "-f", "-e", "trace=open,openat,openat2", "-o", log,
                                      *harness.run_program(harness.FIRST)], self.env(com1=path, ASAN_OPTIONS="detect_leaks=0"))
                self.assertEqual((result.returncode, result.stdout), (0, harness.MESSAGES[harness.FIRST]))
                with open(log) as f:
                    opens = [line.strip() for line in f if ('"%s"' % path in line or "/proc/self/fd/" in line)
                             and "O_PATH" not in line and "LCK.." not in line
                             and not (path == "/dev/tty" and "O_WRONLY" in line)]
                self.assertEqual(opens, [])

    def test_the_users_own_terminal(self):
        line = self.com1

        def untouched():
            self.assertNotIn(b"\xff", line.received())
            self.assertEqual(line.attrs(), line.initial)

        with self.subTest("terminal on stdout"):
            self.check_untouched(line.path, untouched, stdout=line.slave)

        def make_controlling():
            os.setsid()
            fd = os.open(line.path, os.O_RDWR)  # without O_NOCTTY: becomes the session's terminal
            fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
            os.close(fd)

        with self.subTest("controlling terminal"):
            harness.not_under_emulator(self, "/proc/self/stat is made up, with no tty_nr")
            out_path = os.path.join(self.tmp, "ctty-out")
            with open(out_path, "wb") as out:
                result = subprocess.run(harness.confined(harness.run_program(harness.FIRST)),
                                        env=self.env(com1=line.path), stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=subprocess.PIPE, timeout=harness.BOUND,
                                        preexec_fn=make_controlling)
            self.assertEqual(result.returncode, 0)
            with open(out_path, "rb") as out:
                self.assertEqual(out.read(), harness.MESSAGES[harness.FIRST])
            untouched()

    # Runs the first program on the pty numbered like com1 in a devpts instance of its own, as
    # a container's; with ctty, as the program's controlling terminal, with no stream on it.
    # Gives "status bytes-sent-hex 9600-or--".
    OTHER_INSTANCE = """
import fcntl, os, select, struct, subprocess, sys, termios
TIOCGPTN, TIOCSPTLCK = 0x80045430, 0x40045431
pts, number, result, ctty, program = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4] == "ctty", sys.argv[5:]
subprocess.run(["mount", "-t", "devpts", "-o", "newinstance,ptmxmode=0666", "devpts", pts], check=True)
masters = []
while True:
    m = os.open(os.path.join(pts, "ptmx"), os.O_RDWR | os.O_NOCTTY)
    masters.append(m)
    fcntl.ioctl(m, TIOCSPTLCK, struct.pack("i", 0))
    if struct.unpack("i", fcntl.ioctl(m, TIOCGPTN, struct.pack("i", 0)))[0] == number:
        break
line = os.path.join(pts, str(number))

def controlling_terminal():
    os.setsid()
    os.close(os.open(line, os.O_RDWR))  # the first terminal a session leader opens is its own

env = dict(os.environ, PORTPRIME_COM1=line, PORTPRIME_COM2="")
status = subprocess.run(program, env=env, stdin=subprocess.DEVNULL, timeout=20,
                        preexec_fn=controlling_terminal if ctty else None).returncode
# The send is drained before the program ends: what was sent is there already, unless the
# end of the terminal's session hung it up; the speed set stays all the same.
try:
    got = os.read(m, 16) if select.select([m], [], [], 1)[0] else b""
except OSError:
    got = b""
with open(result, "w") as f:
    f.write("%d %s %s" % (status, got.hex(), "9600" if termios.tcgetattr(m)[4] == termios.B9600 else "-"))
"""

    def run_on_other_instance(self, how):
        result_path = os.path.join(self.tmp, "result")
        pts = os.path.join(self.tmp, "pts")
        os.mkdir(pts)
        number = int(os.path.basename(self.com1.path))
        proc = subprocess.run(harness.confined([sys.executable, "-c", self.OTHER_INSTANCE, pts, str(number),
                                                result_path, how, *harness.run_program(harness.FIRST)]),
                              env=self.env(), stdin=subprocess.DEVNULL, stdout=self.com1.slave,
                              stderr=subprocess.PIPE, timeout=harness.BOUND, start_new_session=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(result_path) as f:
            return f.read()

    def test_a_pty_of_another_devpts_instance_is_not_the_users(self):
        # A container's /dev/pts has ptys of its own with the same numbers: the one numbered
        # like the user's terminal (stdout here) is a line like any other.
        self.assertEqual(self.run_on_other_instance("line"), "0 ff 9600", "the other instance's pty was not primed")
        self.assertEqual(self.com1.attrs(), self.com1.initial, "the user's own terminal changed")

    def test_the_controlling_terminal_in_another_devpts_instance_is_the_users(self):
        # No stream on it, and its number that of com1 here: only the kernel knows it is the caller's.
        self.assertEqual(self.run_on_other_instance("ctty"), "0  -", "the program's own terminal was primed")


class ConsoleTest(harness.LineTestCase):
    """/dev/console as containers make it, a pty bound over it; and the kernel's console list,
    over a sysfs tree of the test's own."""

    def test_a_pty_bound_over_dev_console_is_the_console(self):
        for what, device in (("by /dev/console", "/dev/console"), ("by its own name", None)):
            with self.subTest(what):
                self.setUp()
                setup = "mount --bind %s /dev/console" % shlex.quote(self.com1.path)
                result = harness.run(harness.prepared(setup, harness.run_program(harness.FIRST)),
                                     self.env(com1=device))
                self.assertEqual((result.returncode, result.stdout), (0, harness.MESSAGES[harness.FIRST]))
                self.assertEqual(self.com1.received(), b"")
                self.assertEqual(self.com1.attrs(), self.com1.initial)

    def test_a_pty_is_never_the_kernels_console(self):
        # No console driver is a pty, so the kernel's list is not read for one (the walk through
        # the lists is console_test's): a list that names the pty, as no kernel's can, changes nothing.
        st = os.stat(self.com1.path)
        root = os.path.join(self.tmp, "class-tty")
        for name, dev in (("console", "5:1"), ("tty9", "%d:%d" % (os.major(st.st_rdev), os.minor(st.st_rdev)))):
            os.makedirs(os.path.join(root, name))
            with open(os.path.join(root, name, "dev"), "w") as f:
                f.write(dev + "\n")
        with open(os.path.join(root, "console", "active"), "w") as f:
            f.write("tty9\n")
        setup = "mount --bind %s /sys/class/tty" % root
        result = harness.run(harness.prepared(setup, harness.run_program(harness.FIRST)), self.env())
        self.assertEqual((result.returncode, result.stdout), (0, harness.MESSAGES[harness.FIRST]))
        self.assertEqual(self.com1.received(), b"\xff")


class LockDirCase(harness.LineTestCase):
    """Runs with the test's own directory in place of the UUCP lock directories."""

    def run_with_locks(self, com1=None, argv=None, **extra):
        """The first program (or argv) with the test's own directory in place of /run/lock and
        /var/lock; extra is added to the environment."""
        return harness.run(harness.prepared(harness.private_lock_dir(self.lock_dir),
                                            argv or harness.run_program(harness.FIRST)), self.env(com1=com1, **extra))

    def setUp(self):
        super().setUp()
        self.lock_dir = os.path.join(self.tmp, "lock")
        os.mkdir(self.lock_dir)

    def lock(self, content, name=None):
        path = os.path.join(self.lock_dir, "LCK.." + (name or os.path.basename(self.com1.path)))
        with open(path, "wb") as f:
            f.write(content)

    def check(self, primed, com1=None):
        before = sorted(os.listdir(self.lock_dir))
        result = self.run_with_locks(com1)
        self.assertEqual(sorted(os.listdir(self.lock_dir)), before, "the lock directory as it was")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, harness.MESSAGES[harness.FIRST])
        if primed:
            self.assertEqual(self.com1.received(), b"\xff")
            self.assertEqual(self.com1.attrs()[4], termios.B9600)
        else:
            self.assertEqual(self.com1.received(), b"")
            self.assertEqual(self.com1.attrs(), self.com1.initial)


class InUseTest(LockDirCase):
    """A line another program holds is left alone; a stale claim is not a claim."""

    def hold_flock(self):
        fd = os.open(self.com1.path, os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return lambda: os.close(fd)

    def exclusive(self):
        fcntl.ioctl(self.com1.slave, termios.TIOCEXCL)
        return lambda: fcntl.ioctl(self.com1.slave, termios.TIOCNXCL)

    def test_claims_on_the_line(self):
        for what, claim in (("flock held", self.hold_flock), ("exclusive mode", self.exclusive)):
            with self.subTest(what):
                if claim == self.exclusive:
                    harness.not_under_emulator(self, "TIOCGEXCL is not implemented (ENOSYS)")
                self.setUp()
                release = claim()
                try:
                    self.check(primed=False)
                finally:
                    release()

    def test_uucp_lock_files(self):
        dead = subprocess.Popen(["true"])  # its PID names no process once reaped
        dead.wait()
        live = os.getpid()
        cases = [
            ("ASCII, live", b"%10d\n" % live, False),
            ("ASCII in four bytes, live", b"  1\n", False),  # not the binary form for being 4 bytes long
            ("ASCII without a newline, live", b"%d" % live, False),
            ("ASCII with the locker's name and user, live", b"%10d minicom someone\n" % live, False),
            ("zero-padded with a name, no newline, live", b"%05d cu someone" % live, False),
            ("ASCII with the locker's name and user, dead", b"%10d minicom someone\n" % dead.pid, True),
            ("binary, live", struct.pack("=i", live), False),
            ("ASCII, dead", b"%10d\n" % dead.pid, True),
            ("binary, dead", struct.pack("=i", dead.pid), True),
            ("pid 0", b"%10d\n" % 0, True),
            ("negative pid", b"%10d\n" % -1, True),
            ("binary -1", struct.pack("=i", -1), True),
            ("above pid_max", b"%10d\n" % 99999999, True),
            ("wraps to 1 in 32 bits", b"4294967297\n", True),
            ("wraps to -1 in 32 bits", b"4294967295\n", True),
            ("not a lock", b"hello, world\n", True),
            ("empty", b"", True),
        ]
        for what, content, primed in cases:
            with self.subTest(what):
                self.setUp()
                self.lock(content)
                self.check(primed)

    def test_lock_files_that_cannot_be_read_count_as_held(self):
        def name():
            return "LCK.." + os.path.basename(self.com1.path)

        def symlink():
            target = os.path.join(self.tmp, "target")
            with open(target, "wb") as f:
                f.write(b"%10d\n" % 999999)  # stale, were it followed
            os.symlink(target, os.path.join(self.lock_dir, name()))

        def directory():
            os.mkdir(os.path.join(self.lock_dir, name()))

        for what, make in (("a symlink", symlink), ("a directory", directory)):
            with self.subTest(what):
                self.setUp()
                make()
                self.check(primed=False)

        with self.subTest("a FIFO, never opened"):
            self.setUp()
            writer = harness.blocked_writer(self, os.path.join(self.lock_dir, name()))
            self.check(primed=False)
            harness.assert_still_blocked(self, writer)

    def test_locks_under_the_link_and_the_device_it_names(self):
        for what, name, primed in (("the link's name", "modem", False), ("the device's name", None, False),
                                   ("minicom's name for the device", "minicom", False), ("no lock", "", True)):
            with self.subTest(what):
                self.setUp()
                if name == "minicom":  # pts_3: the path under /dev, with '/' written as '_'
                    name = self.com1.path[len("/dev/"):].replace("/", "_")
                link = os.path.join(self.tmp, "modem")
                os.symlink(self.com1.path, link)
                if name != "":
                    self.lock(b"%10d\n" % os.getpid(), name)
                self.check(primed, com1=link)


NO_ASAN_SIGNALS = ("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                   "handle_sigtrap=0:detect_leaks=0")


def running(pid, program, session):
    """Whether process pid runs the program at that path, in the session named."""
    try:
        return os.readlink("/proc/%d/exe" % pid) == program and os.getsid(pid) == session
    except OSError:
        return False


class OwnLockTest(LockDirCase):
    """While the line is ours it is locked for everyone: exclusive mode and LCK..<device> of our own."""

    def own_lock(self):
        return os.path.join(self.lock_dir, "LCK.." + self.com1.path[len("/dev/"):].replace("/", "_"))

    def exclusive_now(self):
        return struct.unpack("i", fcntl.ioctl(self.com1.slave, TIOCGEXCL, b"\0" * 4))[0]

    def start_stuck(self):
        """The first program, its send held up by flow control, once it holds the line."""
        termios.tcflow(self.com1.slave, termios.TCOOFF)  # the byte queues: the send waits about a second
        self.addCleanup(termios.tcflow, self.com1.slave, termios.TCOON)
        argv = harness.confined(harness.prepared(harness.private_lock_dir(self.lock_dir),
                                                 harness.run_program(harness.FIRST)))
        # AddressSanitizer answers the faults with a report of its own: in its build, the run's own
        # handler is the one tried (the variable means nothing to the others).
        proc = subprocess.Popen(argv, env=self.env(ASAN_OPTIONS=NO_ASAN_SIGNALS), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stderr.close)
        harness.wait_for(lambda: all(os.path.exists(os.path.join(self.lock_dir, n)) for n in self.own_locks())
                         or proc.poll() is not None, "the locks")
        return proc

    def own_locks(self):
        """Every name a locker of the test's pty looks under: pts_N (minicom, ours) and N (C-Kermit)."""
        return sorted(["LCK.." + self.com1.path[len("/dev/"):].replace("/", "_"),
                       "LCK.." + os.path.basename(self.com1.path)])

    # Every signal that ends a run: those that wait while the line is held, and those that cannot
    # (the faults), which let go first.
    # SIGHUP, SIGPIPE and SIGXFSZ the programs hold back from the start: a run goes on to its end.
    ENDING = ("SIGTERM", "SIGINT", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGXCPU", "SIGVTALRM", "SIGPROF",
              "SIGRTMIN", "SIGABRT", "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGTRAP", "SIGSYS", "SIGALRM")
    IGNORED = ("SIGHUP", "SIGPIPE", "SIGXFSZ")

    def test_the_line_is_locked_while_it_is_ours(self):
        harness.not_under_emulator(self, "TIOCGEXCL is not implemented (ENOSYS)")
        for how in ("to its end",) + self.ENDING + self.IGNORED:
            with self.subTest(how):
                self.setUp()
                proc = self.start_stuck()
                for name in self.own_locks():
                    with open(os.path.join(self.lock_dir, name), "rb") as f:
                        self.assertEqual(f.read(), b"%10d\n" % proc.pid, "the HDB form, with its pid")
                self.assertEqual(self.exclusive_now(), 1, "exclusive mode while it holds the line")
                self.assertEqual(sorted(os.listdir(self.lock_dir)), self.own_locks(),
                                 "under each name, with no temporary file left beside them")
                sig = getattr(signal, how, None)
                if sig is not None:
                    proc.send_signal(sig)
                proc.wait(harness.BOUND)
                self.assertEqual(proc.returncode, -sig if how in self.ENDING else 0, "ended as the signal ends it")
                self.assertEqual(os.listdir(self.lock_dir), [], "the locks are gone")
                self.assertEqual(self.exclusive_now(), 0, "exclusive mode is off again")
                if how not in self.ENDING:
                    termios.tcflow(self.com1.slave, termios.TCOON)
                    self.assertEqual(self.com1.received(), b"", "the stuck byte thrown away at exit")

    def test_c_kermit_finds_the_line_locked(self):
        # C-Kermit locks a pty by its number alone (LCK..9), where ours is by its path (pts_9): a
        # run holds the line under both, and C-Kermit, as root past exclusive mode, is kept off.
        self.assertTrue(shutil.which("kermit"), "C-Kermit (ckermit) is not installed")
        proc = self.start_stuck()
        kermit = self.run_with_locks(argv=[
            "kermit", "-Y", "-C", "set line %s, if fail exit 3, echo OPENED, exit 0" % self.com1.path])
        self.assertIn(b"Locked by process %d" % proc.pid, kermit.stdout + kermit.stderr)
        self.assertEqual(kermit.returncode, 3, "C-Kermit opened the held line")
        proc.wait(harness.BOUND)
        self.assertEqual(os.listdir(self.lock_dir), [])

    def test_ser2net_finds_the_line_locked_by_its_by_id_name(self):
        # ser2net given a by-id path looks for LCK..serial_by-id_<name>: a run that holds the line
        # holds it under that name too, and ser2net, as root past exclusive mode, refuses its client.
        # Everything in a /dev of the test's own, with the link in it, and a network namespace with
        # loopback alone; ser2net is a plain process of the test's, ended by its pid.
        for tool in ("ser2net", "ip"):
            self.assertTrue(shutil.which(tool), "%s is not installed" % tool)
        by_id = "usb-portprime_test_0001-if00-port0"
        config = os.path.join(self.tmp, "ser2net.yaml")
        with open(config, "w") as f:
            f.write("%%YAML 1.1\n---\nconnection: &line\n  accepter: tcp,127.0.0.1,7000\n"
                    "  connector: serialdev,/dev/serial/by-id/%s,9600n81,local\n" % by_id)
        termios.tcflow(self.com1.slave, termios.TCOOFF)  # the primer's byte waits: it holds the line a second
        self.addCleanup(termios.tcflow, self.com1.slave, termios.TCOON)
        dev = os.path.join(self.tmp, "dev")
        primer = " ".join(shlex.quote(a) for a in harness.run_program(harness.FIRST))
        client = shlex.quote(os.path.join(os.path.dirname(os.path.abspath(__file__)), "ser2net_client.py"))
        script = """set -e
mkdir {dev}; mount -t tmpfs tmpfs {dev}
for d in null zero full random urandom tty ptmx; do touch {dev}/$d; mount --bind /dev/$d {dev}/$d; done
mkdir {dev}/pts; mount --bind /dev/pts {dev}/pts
mkdir -p {dev}/serial/by-id; ln -s {pty} {dev}/serial/by-id/{by_id}
mount --rbind {dev} /dev
{locks}
ip link set lo up; ip addr add 127.0.0.2/8 dev lo
{primer} > /dev/null & primer=$!
i=0; while [ ! -e /run/lock/LCK..serial_by-id_{by_id} ] && kill -0 $primer 2>/dev/null && [ $i -lt 500 ]; do
    i=$((i+1)); sleep 0.01; done
ser2net -n -d -c {config} > /dev/null 2>&1 & server=$!
{python} {client} 127.0.0.1 7000 5
kill $server; wait $primer
""".format(dev=shlex.quote(dev), pty=shlex.quote(self.com1.path), by_id=by_id, locks=harness.private_lock_dir(self.lock_dir),
           primer=primer, config=shlex.quote(config), python=shlex.quote(sys.executable), client=client)
        result = harness.run(["unshare", "--net", "sh", "-c", script], self.env(), timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        told = result.stdout.decode()
        self.assertIn("already in use", told, "ser2net took the line the run held")
        termios.tcflow(self.com1.slave, termios.TCOON)
        self.assertEqual(self.com1.received(wait=0), b"", "only the primer's byte, thrown away at its exit")
        self.assertEqual(os.listdir(self.lock_dir), [])

    def test_a_signal_before_the_line_is_held(self):
        # The moment between the first claim on the line and its locks, widened with strace to two
        # seconds after the flock: an ending signal then waits for the run to let go.
        harness.not_under_emulator(self, "TIOCGEXCL is not implemented (ENOSYS)")
        self.assertTrue(shutil.which("strace"), "strace is not installed")
        for name in ("SIGTERM", "SIGINT", "SIGQUIT", "SIGUSR1"):
            with self.subTest(name):
                self.setUp()
                log = os.path.join(self.tmp, "strace")
                program = harness.program(harness.FIRST)
                argv = harness.confined(harness.prepared(harness.private_lock_dir(self.lock_dir), [
                    "strace", "-o", log, "-e", "trace=ioctl,flock", "-e", "inject=flock:delay_exit=2000000",
                    *harness.run_program(harness.FIRST)]))
                proc = subprocess.Popen(argv, env=self.env(ASAN_OPTIONS=NO_ASAN_SIGNALS), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                self.addCleanup(lambda: proc.poll() is None and proc.kill())

                def line_opened():  # its TCGETS on the line, which comes just before the flock
                    return os.path.exists(log) and "TCGETS" in open(log).read()

                harness.wait_for(line_opened, "the run to open the line")
                pids = [pid for pid in (int(p) for p in os.listdir("/proc") if p.isdigit())
                        if running(pid, os.path.realpath(program), proc.pid)]
                self.assertEqual(len(pids), 1, "the run's own process")
                time.sleep(0.3)  # into the two seconds the flock is held up by
                os.kill(pids[0], getattr(signal, name))
                proc.wait(harness.BOUND)
                self.assertEqual(os.listdir(self.lock_dir), [], "a lock left behind")
                self.assertEqual(self.exclusive_now(), 0, "the line left in exclusive mode")

    def test_a_refused_primer_leaves_the_holders_exclusive_mode(self):
        # Exclusive mode is the line's: a run that finds the line another's never sets or clears
        # it. Another primer's flock, held by the test here, with no lock file and no exclusive
        # mode yet: the run is refused without one TIOCEXCL or TIOCNXCL.
        self.assertTrue(shutil.which("strace"), "strace is not installed")
        holder = os.open(self.com1.path, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX)
        log = os.path.join(self.tmp, "strace")
        result = self.run_with_locks(argv=["strace", "-e", "trace=ioctl,flock", "-o", log,
                                           *harness.run_program(harness.FIRST)],
                                     PORTPRIME_VERBOSE="1", ASAN_OPTIONS="detect_leaks=0")  # no leak check under ptrace
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stderr.decode(), r"left alone: flock held by pid %d" % os.getpid())
        with open(log) as f:
            touched = [line for line in f if "TIOCEXCL" in line or "TIOCNXCL" in line]
        self.assertEqual(touched, [], "exclusive mode touched by a run refused the line")
        # Two primers: the second is refused, and the first's exclusive mode holds while it has the line.
        harness.not_under_emulator(self, "TIOCGEXCL is not implemented (ENOSYS)")
        fcntl.flock(holder, fcntl.LOCK_UN)
        first = self.start_stuck()
        second = self.run_with_locks(PORTPRIME_VERBOSE="1")
        self.assertRegex(second.stderr.decode(), r"left alone: (locked by \S+, held|flock held) by pid %d" % first.pid)
        self.assertEqual(self.exclusive_now(), 1, "the holder's exclusive mode cleared by the refused run")
        first.wait(harness.BOUND)
        self.assertEqual(self.exclusive_now(), 0)

    def test_a_lock_of_anothers_is_left_alone(self):
        # A stale lock is no claim, but it is not ours to remove; a lock directory that cannot be
        # written leaves flock and exclusive mode to guard the line.
        dead = subprocess.Popen(["true"])
        dead.wait()
        self.lock(b"%10d\n" % dead.pid, os.path.basename(self.own_lock())[len("LCK.."):])
        self.check(primed=True)
        with open(self.own_lock(), "rb") as f:
            self.assertEqual(f.read(), b"%10d\n" % dead.pid)
        self.setUp()
        setup = harness.private_lock_dir(self.lock_dir) + " && mount -o remount,bind,ro /run/lock"
        result = harness.run(harness.prepared(setup, harness.run_program(harness.FIRST)), self.env())
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.com1.received(), b"\xff")
        self.assertEqual(os.listdir(self.lock_dir), [])


class UnprivilegedTest(LockDirCase):
    """The checks as a caller who is not root makes them: another user's live process, and a
    lock it may not read, are claims all the same."""

    def setUp(self):
        super().setUp()
        if os.getuid() != 0:
            self.skipTest("needs root to run as another user")
        os.chmod(self.tmp, 0o755)
        os.chmod(self.lock_dir, 0o1777)
        os.chmod(self.com1.path, 0o666)  # the test's own pty, which the caller may open

    def run_as_nobody(self, setup):
        program = harness.reachable_program(self, harness.FIRST)
        return harness.run(harness.prepared(setup, ["setpriv", "--reuid=nobody", "--regid=nogroup",
                                                    "--clear-groups", *program]),
                           self.env(), cwd=harness.ANYONE_CWD)

    def test_claims_the_caller_cannot_look_into(self):
        def name():
            return "LCK.." + os.path.basename(self.com1.path)

        def lock(content, mode=0o644):
            def make():
                path = os.path.join(self.lock_dir, name())
                with open(path, "wb") as f:
                    f.write(content)
                os.chmod(path, mode)
                return harness.private_lock_dir(self.lock_dir)
            return make

        def getty_of_root():
            utmp = os.path.join(self.tmp, "utmp")
            with open(utmp, "wb") as f:
                f.write(utmp_entry(LOGIN_PROCESS, 1, self.com1.path[len("/dev/"):]))
            return "mount -t tmpfs tmpfs /run && cp %s /run/utmp" % shlex.quote(utmp)

        cases = [
            ("no claim", lambda: harness.private_lock_dir(self.lock_dir), True),
            ("a lock naming another user's live process (init)", lock(b"%10d\n" % 1), False),
            ("a lock the caller may not read", lock(b"%10d\n" % 999999, 0), False),
            ("a getty of another user's in utmp (init)", getty_of_root, False),
        ]
        for what, make, primed in cases:
            with self.subTest(what):
                self.setUp()
                result = self.run_as_nobody(make())
                self.assertEqual((result.returncode, result.stdout), (0, harness.MESSAGES[harness.FIRST]),
                                 result.stderr)
                self.assertEqual(self.com1.received(), b"\xff" if primed else b"")
                self.assertEqual(os.listdir(self.lock_dir), [name()] if what.startswith("a lock") else [],
                                 "the lock directory as it was")


# TIOCGEXCL, as asm-generic/ioctls.h numbers it.
TIOCGEXCL = 0x80045440


# utmp's entry types (utmp.h).
INIT_PROCESS, LOGIN_PROCESS, USER_PROCESS, DEAD_PROCESS = 5, 6, 7, 8


# struct utmp as glibc lays it out for the programs' architecture: 384 bytes where
# ut_session and ut_tv are 32-bit (x86-64 keeps them so for its 32-bit peers),
# 400 on arm64, where they are long.
UTMP_LAYOUT = {"aarch64": ("<h2xi32s4s32s256shhq2q4i20s4x", 400)}
UTMP_COMPAT = ("<h2xi32s4s32s256shhi2i4i20s", 384)


def utmp_entry(kind, pid, line, user=b"someone"):
    """One struct utmp for the programs' architecture."""
    layout, size = UTMP_LAYOUT.get(harness.elf_arch(harness.program(harness.FIRST)), UTMP_COMPAT)
    entry = struct.pack(layout, kind, pid, line.encode(), b"", user, b"", 0, 0, 0,
                        0, 0, 0, 0, 0, 0, b"")
    assert len(entry) == size
    return entry


class LoginTest(harness.LineTestCase):
    """A line with a getty or a login on it is in use: utmp says so, with a live process."""

    def test_utmp_entries(self):
        dead = subprocess.Popen(["true"])
        dead.wait()
        live = os.getpid()
        cases = [
            ("a getty waits on it", LOGIN_PROCESS, live, 1, False),
            ("someone is logged in on it", USER_PROCESS, live, 1, False),
            ("init started a getty on it", INIT_PROCESS, live, 1, False),
            ("the login has ended", DEAD_PROCESS, live, 1, True),
            ("the login's process is gone", USER_PROCESS, dead.pid, 1, True),
            ("a login on the other line", USER_PROCESS, live, 2, True),
            # Dead entries stay until reboot, and new ones are appended after them.
            ("a getty after 1000 dead entries", LOGIN_PROCESS, live, 1, False, 1000),
        ]
        for what, kind, pid, on, primed, *dead_entries in cases:
            with self.subTest(what):
                self.setUp()
                line = (self.com1 if on == 1 else self.com2).path[len("/dev/"):]
                utmp = os.path.join(self.tmp, "utmp")
                with open(utmp, "wb") as f:
                    f.write(utmp_entry(DEAD_PROCESS, 0, "tty62") * (dead_entries or [0])[0])
                    f.write(utmp_entry(USER_PROCESS, live, "tty63") + utmp_entry(kind, pid, line))
                setup = "mount -t tmpfs tmpfs /run && cp %s /run/utmp" % shlex.quote(utmp)
                result = harness.run(harness.prepared(setup, harness.run_program(harness.FIRST)), self.env())
                self.assertEqual((result.returncode, result.stdout), (0, harness.MESSAGES[harness.FIRST]))
                self.assertEqual(self.com1.received(), b"\xff" if primed else b"")
                if not primed:
                    self.assertEqual(self.com1.attrs(), self.com1.initial, "its settings changed")


if __name__ == "__main__":
    harness.main(needs=("strace",))
