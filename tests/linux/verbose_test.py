"""PORTPRIME_VERBOSE: one line on stderr for each port, with the cause of every refusal; nothing at all without it."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import fcntl
import os
import re
import shlex
import subprocess
import sys
import termios
import time

import harness
import ports_test

PRIMED = "primed: 9600 baud, no parity, 1 stop bit, 8 data bits; the byte 0xFF left within 1 s"


class VerboseTest(ports_test.LockDirCase):
    def run_first(self, env, setup=None, stdout=None):
        argv = harness.run_program(harness.FIRST)
        argv = harness.prepared(harness.private_lock_dir(self.lock_dir) + ("\n" + setup if setup else ""), argv)
        return harness.run(argv, env, **({"stdout": stdout} if stdout is not None else {}))

    def flock(self):
        fd = os.open(self.com1.path, os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.addCleanup(os.close, fd)

    def exclusive(self):
        harness.not_under_emulator(self, "TIOCGEXCL is not implemented (ENOSYS)")
        fcntl.ioctl(self.com1.slave, termios.TIOCEXCL)
        self.addCleanup(fcntl.ioctl, self.com1.slave, termios.TIOCNXCL)

    def stuck(self):
        termios.tcflow(self.com1.slave, termios.TCOOFF)
        self.addCleanup(termios.tcflow, self.com1.slave, termios.TCOON)

    def on_stdout(self):
        self.stdout = self.com1.slave

    def dead_exclusive(self):
        # Set by a process that is gone, while the test still has the line open.
        harness.not_under_emulator(self, "TIOCGEXCL is not implemented (ENOSYS)")
        subprocess.run([sys.executable, "-c", "import fcntl, os, termios; fd = os.open(%r, os.O_RDWR | os.O_NOCTTY); "
                        "fcntl.ioctl(fd, termios.TIOCEXCL)" % self.com1.path], check=True, timeout=harness.BOUND)
        self.addCleanup(fcntl.ioctl, self.com1.slave, termios.TIOCNXCL)

    def flock_by_a_c1_name(self):
        # A holder whose name carries CSI (U+009B) and NEL (U+0085), in UTF-8 and as raw bytes.
        ready = os.path.join(self.tmp, "ready")
        holder = subprocess.Popen([sys.executable, "-c", "import fcntl, os, sys, time\n"
                                   "open('/proc/self/comm', 'wb').write(b'x\\xc2\\x9b2J\\x9b\\xc2\\x85y')\n"
                                   "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                                   "fcntl.flock(fd, fcntl.LOCK_EX)\nopen(sys.argv[2], 'w').close()\ntime.sleep(60)",
                                   self.com1.path, ready])
        self.addCleanup(holder.wait, harness.BOUND)
        self.addCleanup(holder.kill)
        harness.wait_for(lambda: os.path.exists(ready), "the holder to take its flock")
        self.c1_holder = holder.pid

    def utmp(self, kind, user=b"someone"):
        path = os.path.join(self.tmp, "utmp")
        with open(path, "wb") as f:
            f.write(ports_test.utmp_entry(kind, os.getpid(), self.com1.path[len("/dev/"):], user))
        return "mount -t tmpfs tmpfs /run && mkdir /run/lock && mount --bind %s /run/lock && cp %s /run/utmp" % (
            shlex.quote(self.lock_dir), shlex.quote(path))

    def test_each_outcome_has_its_line(self):
        me = r"pid %d \(python3?[^)]*\)" % os.getpid()
        # Who has the line open is read from each process's fds, which a run in a user namespace of
        # its own (confine as non-root, a package build's) may not look into: then none is named.
        open_in = "; open in " + me if os.geteuid() == 0 else "(?:; open in %s)?" % me
        pty = "{pty}"  # each row's own line, once it is made
        cases = [
            # what, the port's entry (None: the line), what to do first, a setup snippet, the line, primed
            ("primed", None, None, None, " " + pty + ": " + re.escape(PRIMED), True),
            ("primed by a link", "link", None, None, r" \S+/modem -> " + pty + ": primed: 9600 .*", True),
            ("the byte never leaves", None, self.stuck, None,
             " " + pty + r": primed: 9600 baud.*; the byte 0xFF did not leave within 1 s", False),
            ("an empty variable", "", None, None, r": left alone: %s is set but empty" % harness.port_variable(0), False),
            ("a name that would end the line", "/nonexistent/a\nportprime1: COM1 /nonexistent/b: primed", None, None,
             r" /nonexistent/a\\x0aportprime1: COM1 /nonexistent/b: primed: left alone: cannot open: No such file or "
             r"directory", False),
            ("a missing path", "/nonexistent/tty", None, None,
             r" /nonexistent/tty: left alone: cannot open: No such file or directory", False),
            ("a regular file", "file", None, None, r" \S+: left alone: not a serial line: a regular file", False),
            ("a directory", "/", None, None, r" /: left alone: not a serial line: a directory", False),
            ("/dev/null", "/dev/null", None, None,
             r" \S+: left alone: not a serial line: character device 1:3 \(mem\)", False),
            ("/dev/tty", "/dev/tty", None, None,
             r" \S+: left alone: not a serial line: a terminal with no hardware behind it \(5:0\)", False),
            ("a UUCP lock", None, lambda: self.lock(b"%10d\n" % os.getpid()), None,
             r" \S+: left alone: locked by /run/lock/LCK\.\.\S+, held by " + me, False),
            ("a lock that cannot be read", None,
             lambda: os.mkdir(os.path.join(self.lock_dir, "LCK.." + os.path.basename(self.com1.path))), None,
             r" \S+: left alone: locked by /run/lock/LCK\.\.\S+ \(a lock that cannot be read\)", False),
            ("a flock", None, self.flock, None, r" \S+: left alone: flock held by " + me, False),
            # Exclusive mode names nobody: who set it may be gone while others have the line open.
            ("exclusive use", None, self.exclusive, None,
             r" \S+: left alone: in exclusive use \(TIOCEXCL\) by another program" + open_in, False),
            ("a dead exclusive holder", None, self.dead_exclusive, None,
             r" \S+: left alone: in exclusive use \(TIOCEXCL\) by another program" + open_in, False),
            # C1 controls, in UTF-8 and as raw bytes, are written as \xNN like C0's; printable UTF-8 stays.
            ("C1 in a path", "/nonexistent/a\u009b2J\u0085\udc9bb\u00e9", None, None,
             r" /nonexistent/a\\xc2\\x9b2J\\xc2\\x85\\x9bb\u00e9: left alone: cannot open: No such file or directory",
             False),
            ("C1 in a holder's name", None, self.flock_by_a_c1_name, None,
             r" \S+: left alone: flock held by pid \d+ \(x\\xc2\\x9b2J\\x9b\\xc2\\x85y\)", False),
            ("C1 in a login's user", None, None, lambda: self.utmp(ports_test.USER_PROCESS, b"a\xc2\x9b2Jb"),
             r" \S+: left alone: in use by a login of a\\xc2\\x9b2Jb, " + me, False),
            # A name no lock file can have (LCK.. and 255 bytes): no lock, and the line says so.
            ("a link of 255 bytes", "longlink", None, None,
             r" \S+ -> " + pty + r": primed: 9600 baud.*; 1 of its 3 lock names could not be taken", True),
            ("the console", None, None, lambda: "mount --bind %s /dev/console" % shlex.quote(self.com1.path),
             r" \S+: left alone: the system console", False),
            ("the user's own terminal", None, self.on_stdout, None, r" \S+: left alone: the user's own terminal", False),
            ("a getty", None, None, lambda: self.utmp(ports_test.LOGIN_PROCESS),
             r" \S+: left alone: in use by a getty, " + me, False),
            ("a login", None, None, lambda: self.utmp(ports_test.USER_PROCESS),
             r" \S+: left alone: in use by a login of someone, " + me, False),
        ]
        for what, com1, before, setup, line, primed in cases:
            with self.subTest(what):
                self.setUp()
                if com1 == "link":
                    com1 = os.path.join(self.tmp, "modem")
                    os.symlink(self.com1.path, com1)
                elif com1 == "longlink":
                    com1 = os.path.join(self.tmp, "l" * 255)
                    os.symlink(self.com1.path, com1)
                elif com1 == "file":
                    com1 = os.path.join(self.tmp, "file")
                    open(com1, "wb").close()
                self.stdout = None
                if before:
                    before()
                snippet = setup() if setup else None
                line = line.replace("{pty}", re.escape(self.com1.path))
                quiet = {}
                for value in ("1", "yes", "", "0", None):
                    env = self.env(com1=com1) if value is None else self.env(com1=com1, PORTPRIME_VERBOSE=value)
                    result = self.run_first(env, snippet, self.stdout)
                    if self.stdout is None:
                        self.assertEqual(result.stdout, harness.MESSAGES[harness.FIRST])
                    self.assertEqual(result.returncode, 0)
                    sent = self.com1.received(wait=0.2 if primed else 0).replace(harness.MESSAGES[harness.FIRST], b"")
                    if value in ("1", "yes"):
                        self.assertRegex(result.stderr.decode(), r"\A%s: COM1%s\n\Z" % (harness.FIRST, line))
                    else:
                        self.assertEqual(result.stderr, b"", "stderr stays empty without the lines")
                    quiet.setdefault("sent", sent)
                    self.assertEqual(sent, quiet["sent"], "the lines change nothing on the port")

    def test_each_port_looked_at_has_a_line_of_its_own_program(self):
        for program in harness.PROGRAMS:
            with self.subTest(program["name"]):
                self.setUp()
                line = self.lines[program["port"]]
                result = harness.run(harness.run_program(program["name"]), self.env(PORTPRIME_VERBOSE="1"))
                self.assertEqual(result.stderr.decode(), "%s: COM%d %s: %s\n" % (
                    program["name"], program["port"] + 1, line.path, PRIMED))
                self.assertEqual(line.received(), b"\xff")

    def test_stdout_and_stderr_one_stream_the_line_starts_its_own(self):
        # As under systemd, whose journal stream is both: the message leaves its line open.
        result = subprocess.run(harness.confined(harness.run_program(harness.FIRST)),
                                env=self.env(PORTPRIME_VERBOSE="1"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=harness.BOUND,
                                start_new_session=True)
        self.assertEqual(result.stdout.decode(), "%s\n%s: COM1 %s: %s\n" % (
            harness.MESSAGES[harness.FIRST].decode(), harness.FIRST, self.com1.path, PRIMED))

    def test_a_stderr_that_takes_nothing_does_not_hold_up_the_priming(self):
        # A pipe filled to the brim and never read: the line is dropped, the port primed all the same.
        write_end = harness.full_pipe(self)
        started = time.monotonic()
        with open(os.path.join(self.tmp, "out"), "wb") as out:
            result = subprocess.run(harness.confined(harness.run_program(harness.FIRST)),
                                    env=self.env(PORTPRIME_VERBOSE="1"), stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=write_end, timeout=harness.BOUND, start_new_session=True)
        os.close(write_end)
        self.assertEqual(result.returncode, 0)
        self.assertLess(time.monotonic() - started, harness.BOUND / 2)
        self.assertEqual(self.com1.received(), b"\xff")


if __name__ == "__main__":
    harness.main()
